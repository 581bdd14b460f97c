// Character tests for the values that tools take from typed input.
#pragma once

namespace tools {

/// True for the printable ASCII characters, space to tilde.
[[nodiscard]] constexpr bool IsPrintableAscii(char32_t c) { return c >= 32 && c < 127; }

}  // namespace tools
