// Fuzz entry point: the "shortcuts" of "preferences.json" over arbitrary bytes, one
// "command path<TAB>shortcut text" a line. Every text that parses must read back from its
// own normal form, and resolving the map against the commands must name only those commands.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gui/Shortcuts.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "shortcut_text_fuzz: %s\n", what);
  std::abort();
}

// Text that neither parser takes is a valid outcome. A chord from either one must read back
// through ParseShortcutText, so the menu form has to share the same normal form.
void CheckText(std::string_view text) {
  for (const auto parse : {gui::ParseShortcutText, gui::ParseMenuShortcut}) {
    const std::optional<gui::KeyChord> chord = parse(text);
    if (!chord) continue;
    const std::string normal = gui::KeyChordToText(*chord);
    if (gui::ParseShortcutText(normal) != chord) Fail("a chord does not read back from its text");
    // The dereference relies on the check above: Fail does not return, so the text is known to
    // parse here.
    if (gui::KeyChordToText(*gui::ParseShortcutText(normal)) != normal) Fail("the normal form is not stable");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  gui::ShortcutMap shortcuts;
  // The bound includes the end of the text, so empty input still gives one empty line, and "a\n"
  // gives "a" and then an empty line. The last step sets `at` to size + 1, which ends the loop.
  for (std::size_t at = 0; at <= text.size();) {
    // Without a further newline, find returns npos, and the minimum turns that into the end of the
    // text.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    const std::size_t tab = line.find('\t');
    CheckText(tab == std::string_view::npos ? line : line.substr(tab + 1));
    // The first tab splits the line; later tabs stay in the shortcut text. When a command path is
    // repeated, the last line wins.
    if (tab != std::string_view::npos) shortcuts[std::string(line.substr(0, tab))] = std::string(line.substr(tab + 1));
    at = end + 1;
  }
  // Covers commands with and without a default shortcut, and one path listed twice with different
  // flags. The vector has to outlive the loop below, whose results point into it.
  const std::vector<gui::ShortcutCommand> commands = {
      {"File > Open", "Ctrl+O", true, [] {}},   {"Edit > Undo", "Ctrl+Z", true, [] {}},
      {"Tools > Line", "", true, [] {}},        {"Tools > Line", "", false, {}},
      {"View > Zoom Extents", "", true, [] {}},
  };
  for (const gui::ResolvedShortcut& resolved : gui::ImShortcuts::ResolveUserShortcuts(commands, shortcuts)) {
    // The pointer must lie within the vector itself, so a pointer to a copy of a command fails
    // too.
    if (resolved.command == nullptr || resolved.command < commands.data() ||
        resolved.command >= commands.data() + commands.size()) {
      Fail("a shortcut names no command");
    }
    if (!gui::ParseShortcutText(gui::KeyChordToText(resolved.chord))) Fail("a shortcut in force has no text");
  }
  return 0;
}
