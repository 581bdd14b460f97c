// Extruding the faces of built 3D text along the text's axis.
#pragma once

#include <expected>

#include "cgmath/Vector3.h"
#include "document/DocumentError.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"

namespace application {

/// Extrudes every face of `root` by `depth` (above zero) so that each solid grows from the
/// text plane toward +`axis`, whichever way the face is wound. Nothing happens for a depth of
/// 0. A model refusal is wrapped by Text3dBuildError.
[[nodiscard]] std::expected<void, document::DocumentError> ExtrudeTextFaces(const model::Entities& root,
                                                                          model::ModelOperation& operation,
                                                                          double depth,
                                                                          const cgmath::Vector3<double>& axis);

}  // namespace application
