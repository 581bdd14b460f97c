// Reading a project whose bytes the caller can free once the model is built, before it is
// validated: the validation of a large model is the read's highest point of memory.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "document/ProjectReader.h"

namespace document::detail {

/// ReadProject of `bytes`, which `release` may free: it is called once, when nothing reads
/// the bytes any more (after the build, before the builder validates the model), and not at
/// all when a check refuses the bytes first.
[[nodiscard]] std::expected<ProjectContents, std::string> ReadProjectReleasing(std::span<const std::uint8_t> bytes,
                                                                               const std::function<void()>& release);

}  // namespace document::detail
