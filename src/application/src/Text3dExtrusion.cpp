// Extruding the faces of built 3D text along the text's axis.
#include "application/src/Text3dExtrusion.h"

#include "application/src/Text3dErrors.h"

namespace application {

std::expected<void, document::DocumentError> ExtrudeTextFaces(const model::Entities& root,
                                                              model::ModelOperation& operation, double depth,
                                                              const cgmath::Vector3<double>& axis) {
  (void)root;
  (void)operation;
  (void)axis;
  if (!(depth > 0.0)) return {};
  // Face extrusion is not in the model yet; refuse rather than hand back flat text.
  return std::unexpected(Text3dBuildError(model::MakeModelError("face extrusion is not available yet")));
}

}  // namespace application
