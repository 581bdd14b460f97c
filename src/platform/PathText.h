// Paths as UTF-8 text: a path's name converted for messages and JSON, and UTF-8 text turned
// back into a path, both checking the UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
[[nodiscard]] bool IsValidUtf8(std::string_view text);

/// `text` with every ill-formed sequence replaced by U+FFFD, one per maximal ill-formed part
/// (so a stray byte, a cut character or a surrogate each give one replacement).
[[nodiscard]] std::string ReplaceInvalidUtf8(std::string_view text);

/// The path's native text as UTF-8. File names are bytes here, so those that are not UTF-8
/// come back with U+FFFD in place of their ill-formed parts; never throws.
[[nodiscard]] std::string ToUtf8(const std::filesystem::path& path);

/// The path whose text is `text`. Throws std::system_error (illegal byte sequence) when the
/// text is not UTF-8.
[[nodiscard]] std::filesystem::path PathFromUtf8(std::string_view text);

}  // namespace platform
