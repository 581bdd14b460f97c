// The characters a label or a plane's name takes while it is typed: which code points are
// accepted, appending one in UTF-8 and removing the last whole character.
#pragma once

#include <cstdint>
#include <string>

namespace tools::detail {

/// Printable: at least 32, not 127, below 0x110000 and outside the surrogates.
[[nodiscard]] bool IsTypableCodePoint(std::uint32_t codePoint);
/// Appends `codePoint` (typable) in one to four UTF-8 bytes.
void AppendUtf8(std::string& text, std::uint32_t codePoint);
/// Removes the last byte and the continuation bytes (0x80 to 0xBF) before it, so that one
/// whole character goes; false when `text` was empty.
bool RemoveLastCharacter(std::string& text);

}  // namespace tools::detail
