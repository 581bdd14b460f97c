// The project writer with its size limit as a parameter, so that the refusal can be tried
// without a 2 GiB model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "model/Camera.h"
#include "model/Model.h"

namespace document::detail {

/// WriteProject refusing any buffer that could grow past `maxBytes`.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> WriteProject(
    const model::Model& model, const std::optional<model::Camera>& camera, std::size_t maxBytes);

}  // namespace document::detail
