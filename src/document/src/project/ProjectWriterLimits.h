// The project writer with its size limit as a parameter, so that the refusal can be tried
// without a 2 GiB model, and its two steps, encoding and checking, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/src/project/ProjectEncoder.h"
#include "model/Camera.h"
#include "model/Model.h"

namespace document::detail {

/// The bytes WriteProject returns, before the reader's checks of them, with its refusals
/// other than the checks' (and the same "Could not encode project: " for an exception).
/// Without `inPlace` every record goes through the builder's own calls, for the same bytes;
/// `storage` says where the bytes are built, which does not change them either. `forecast`,
/// when given, hears how large the buffer is expected to grow as the encoding goes.
[[nodiscard]] std::expected<EncodedBytes, std::string> EncodeProject(
    const model::Model& model, const std::optional<model::Camera>& camera, std::size_t maxBytes,
    bool inPlace = true, BufferStorage storage = BufferStorage::Vector, SizeForecast* forecast = nullptr);

/// The reader's checks of encoded bytes: the first one's sentence, as WriteProject gives it.
[[nodiscard]] std::expected<void, std::string> CheckEncodedProject(std::span<const std::uint8_t> bytes);

/// WriteProject refusing any buffer that could grow past `maxBytes`: EncodeProject, then
/// CheckEncodedProject.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> WriteProject(
    const model::Model& model, const std::optional<model::Camera>& camera, std::size_t maxBytes);

}  // namespace document::detail
