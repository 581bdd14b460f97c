// Writing a project file: a whole model, and the camera of the view, as the file's bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "model/Camera.h"
#include "model/Model.h"

namespace document {

/// The complete file (size prefix, root offset, "PLEN", tables), checked by every check the
/// reader makes, so what this returns always reads back. Refusals are sentences starting
/// "Cannot save" (bad names, textures, camera, a file of 2 GiB or more) or the reader's
/// "Project contains ..." sentence. The same model gives the same bytes. The model must
/// stay unchanged during the call; it is never changed.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> WriteProject(
    const model::Model& model, const std::optional<model::Camera>& camera);

}  // namespace document
