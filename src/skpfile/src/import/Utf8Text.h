// Texts of the file made valid UTF-8 before they reach the model.
#pragma once

#include <string>
#include <string_view>

namespace skpimport::detail {

/// A surrogate pair written as two three-byte forms becomes its character; any other
/// invalid sequence becomes U+FFFD.
[[nodiscard]] std::string ValidUtf8(std::string_view text);

/// Appends the UTF-8 form of a code point (at most 0x10FFFF).
void AppendUtf8(std::string& out, char32_t code);

}  // namespace skpimport::detail
