// What the 3D text builder and editor share: their error values and the extrusion of the
// text's faces.
#pragma once

#include <expected>
#include <string>

#include "cgmath/Vector3.h"
#include "document/DocumentError.h"
#include "model/Entities.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"

namespace application {

/// A code 5 error with `message` as it stands.
[[nodiscard]] document::DocumentError Text3dError(std::string message);

/// A model refusal as "Could not build 3D text: " and its message, code 5.
[[nodiscard]] document::DocumentError Text3dBuildError(const model::ModelError& error);

/// Extrudes every face of `root` by `depth` (above zero) so that each solid grows from the
/// text plane toward +`axis`, whichever way the face is wound. Nothing happens for a depth of
/// 0. A model refusal is wrapped by Text3dBuildError.
[[nodiscard]] std::expected<void, document::DocumentError> ExtrudeTextFaces(const model::Entities& root,
                                                                          model::ModelOperation& operation,
                                                                          double depth,
                                                                          const cgmath::Vector3<double>& axis);

}  // namespace application
