// The keyboard shortcuts plugins give their commands and tools, checked and written in the one
// normal form the rest of the program stores, shows and compares.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace scripting {

/// `text` such as "shift+ctrl+k" in normal form ("Ctrl+Shift+K"): the modifiers Ctrl, Alt and
/// Shift in that order, each once, then the key upper-cased. Parts split at every "+" and are
/// compared with ASCII letters upper-cased; the key is one letter or digit, which needs Ctrl or
/// Alt, or F1 to F12. Anything else gives the one message that quotes `text` as written.
[[nodiscard]] std::expected<std::string, std::string> ParseShortcut(std::string_view text);

}  // namespace scripting
