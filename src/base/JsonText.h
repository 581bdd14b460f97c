// JSON text from outside the program, read under one nesting limit by every reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace base {

/// The deepest nesting of arrays and objects any JSON reader of the program takes; deeper
/// text is refused before a value is built, so nothing recursive walks a hostile tree.
inline constexpr std::size_t kJsonDepthLimit = 512;

/// Whether arrays and objects in `text` nest deeper than `limit`; brackets inside strings do
/// not count. Linear and without recursion; text that is not JSON may give either answer.
[[nodiscard]] bool JsonNestsDeeperThan(std::string_view text, std::size_t limit);

/// `text` parsed strictly (no comments, no exceptions, UTF-8): a discarded value
/// (`is_discarded()`) when it is not one JSON value or nests deeper than kJsonDepthLimit.
[[nodiscard]] nlohmann::json ParseJson(std::string_view text);
[[nodiscard]] nlohmann::json ParseJson(std::span<const std::uint8_t> bytes);

}  // namespace base
