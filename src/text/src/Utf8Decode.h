// Strict UTF-8 decoding for layout (private to the text layer).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace text::detail {

/// Code points of `text`; a sequence that is cut short, overlong, a surrogate, past U+10FFFF or
/// that starts with a byte no sequence starts with gives U+FFFD and moves on by one byte.
[[nodiscard]] std::vector<std::uint32_t> DecodeUtf8(std::string_view text);

}  // namespace text::detail
