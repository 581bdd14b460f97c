// The 3D text errors and the extrusion of the text's faces along the text axis.
#include "application/src/Text3dExtrusion.h"

#include <utility>

namespace application {

document::DocumentError Text3dError(std::string message) {
  return document::DocumentError{document::DocumentErrorCode::kFailed, std::move(message)};
}

document::DocumentError Text3dBuildError(const model::ModelError& error) {
  return Text3dError("Could not build 3D text: " + error.message);
}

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
