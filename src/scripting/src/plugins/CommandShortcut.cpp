// Checking a plugin command's shortcut and writing its normal form.
#include "scripting/CommandShortcut.h"

#include <fmt/format.h>

namespace scripting {
namespace {

// Reads a shortcut such as "shift+ctrl+k" part by part between plus signs, ignoring ASCII case,
// and returns it in one fixed spelling, here "Ctrl+Shift+K". Modifiers may come in any order but
// must precede the single key, and each part is upper-cased before it is compared.
std::string UpperAscii(std::string_view part) {
  std::string upper(part);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

/// "[A-Z0-9]|F([1-9]|1[0-2])" over an upper-cased part.
bool IsKey(std::string_view part) {
  if (part.size() == 1) return (part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= '0' && part[0] <= '9');
  if (part.size() == 2) return part[0] == 'F' && part[1] >= '1' && part[1] <= '9';
  return part.size() == 3 && part[0] == 'F' && part[1] == '1' && part[2] >= '0' && part[2] <= '2';
}

}  // namespace

std::expected<std::string, std::string> ParseShortcut(std::string_view text) {
  const auto refuse = [text] {
    return std::unexpected(fmt::format(
        "'{}' is not a shortcut: use Ctrl, Alt or Shift with a letter, digit or F1 to F12, such as \"Ctrl+Shift+K\"; "
        "letters and digits need Ctrl or Alt",
        text));
  };
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  std::string key;
  for (std::size_t at = 0;;) {
    const std::size_t plus = text.find('+', at);
    // An empty part, as in "Ctrl++K" or after a trailing plus, is neither a modifier nor a key and
    // is refused below.
    const std::string part = UpperAscii(text.substr(at, plus == std::string_view::npos ? plus : plus - at));
    bool* modifier = part == "CTRL" ? &ctrl : part == "ALT" ? &alt : part == "SHIFT" ? &shift : nullptr;
    if (modifier != nullptr) {
      if (*modifier || !key.empty()) return refuse();
      *modifier = true;
    } else {
      if (!key.empty() || !IsKey(part)) return refuse();
      key = part;
    }
    if (plus == std::string_view::npos) break;
    at = plus + 1;
  }
  // A key longer than one character is a function key, so "F5" and "Shift+F5" pass while "K" and
  // "Shift+K" don't.
  if (key.empty() || !(ctrl || alt || key.size() > 1)) return refuse();
  return std::string(ctrl ? "Ctrl+" : "") + (alt ? "Alt+" : "") + (shift ? "Shift+" : "") + key;
}

}  // namespace scripting
