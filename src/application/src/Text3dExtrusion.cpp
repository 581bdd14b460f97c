// Extruding the faces of built 3D text along the text's axis.
#include "application/src/Text3dExtrusion.h"

#include <optional>

#include "application/src/Text3dErrors.h"
#include "model/Entity.h"

namespace application {

// Gives flat text its thickness by pushing every valid face that has a normal along one shared
// axis. It stops at the first model refusal, leaving the operation uncommitted for the caller.
std::expected<void, document::DocumentError> ExtrudeTextFaces(const model::Entities& root,
                                                              model::ModelOperation& operation, double depth,
                                                              const cgmath::Vector3<double>& axis) {
  if (!(depth > 0.0)) return {};
  for (const model::Face& face : root.Faces()) {
    if (!face.IsValid()) continue;
    const std::optional<cgmath::Vector3<double>> normal = face.Normal();
    if (!normal) continue;
    // The distance is signed along the face's own normal. With axis +z and depth 0.5, a face whose
    // normal is -z gets -0.5 and still grows upward.
    const double distance = cgmath::Dot(*normal, axis) >= 0.0 ? depth : -depth;
    auto extruded = face.Extrude(operation, distance, cgmath::Affine3<double>::Identity());
    if (!extruded) return std::unexpected(Text3dBuildError(extruded.error()));
  }
  return {};
}

}  // namespace application
