// The user's own shortcuts: paths, texts and chords, the shortcuts in force and their dispatch,
// and the Keyboard Shortcuts window that assigns them by capturing keys.
#include "gui/Shortcuts.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <unordered_map>
#include <unordered_set>

#include "gui/WidgetKit.h"
#include "gui/WindowFit.h"

namespace gui {
namespace {

// Clearing these bits from a chord leaves the bare key, which the range checks below rely on.
constexpr KeyChord kModMask = ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiMod_Alt | ImGuiMod_Super;

// Checked both when a shortcut is assigned and when the stored map is resolved, so a stored entry
// cannot take one of these either. The match is exact, modifiers included: Ctrl+A is reserved,
// Ctrl+Shift+A is not.
constexpr std::array<KeyChord, 14> kReserved = {ImGuiMod_Ctrl | ImGuiKey_A,
                                                ImGuiMod_Ctrl | ImGuiKey_C,
                                                ImGuiMod_Ctrl | ImGuiKey_X,
                                                ImGuiMod_Ctrl | ImGuiKey_V,
                                                ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_V,
                                                ImGuiMod_Ctrl | ImGuiKey_G,
                                                ImGuiMod_Ctrl | ImGuiKey_N,
                                                ImGuiMod_Ctrl | ImGuiKey_O,
                                                ImGuiMod_Ctrl | ImGuiKey_S,
                                                ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_S,
                                                ImGuiMod_Ctrl | ImGuiKey_Z,
                                                ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_Z,
                                                ImGuiMod_Ctrl | ImGuiKey_Y,
                                                ImGuiMod_Alt | ImGuiKey_F4};

bool IsReserved(KeyChord chord) { return std::find(kReserved.begin(), kReserved.end(), chord) != kReserved.end(); }

// Modifiers are ignored, so Shift+F5 counts as well as F5.
bool IsFunctionKey(KeyChord chord) {
  const int key = chord & ~kModMask;
  return key >= ImGuiKey_F1 && key <= ImGuiKey_F12;
}

// Shift alone is not enough, since Shift with a letter is ordinary typing.
bool HasCtrlOrAlt(KeyChord chord) { return (chord & (ImGuiMod_Ctrl | ImGuiMod_Alt)) != 0; }

// Accepts the upper-case letters, the digits and F1 to F12, the same keys that KeyChordToText can
// write. For "F12" the loop builds 1, then 1 * 10 + 2 = 12, and returns ImGuiKey_F1 + 11.
std::optional<int> ParseKeyToken(std::string_view token) {
  if (token.size() == 1 && token[0] >= 'A' && token[0] <= 'Z') return ImGuiKey_A + (token[0] - 'A');
  if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') return ImGuiKey_0 + (token[0] - '0');
  // A lone "F" has already returned as the letter key. Refusing a leading zero leaves one spelling
  // per key, so "F05" fails while "F5" parses.
  if (token.size() < 2 || token.size() > 3 || token[0] != 'F' || token[1] == '0') return std::nullopt;
  int number = 0;
  for (const char c : token.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 12) return std::nullopt;
  return ImGuiKey_F1 + (number - 1);
}

/// The chords of every command's own shortcut that parses.
std::unordered_set<KeyChord> OwnChords(const std::vector<ShortcutCommand>& commands) {
  std::unordered_set<KeyChord> chords;
  for (const ShortcutCommand& command : commands) {
    if (const auto chord = ParseMenuShortcut(command.shortcut)) chords.insert(*chord);
  }
  return chords;
}

// Paths are built with JoinCommandPath just as CollectMenuCommands builds them; if the two
// differed, no lookup would match. An entry that already has a shortcut text keeps it.
void WriteShortcuts(std::vector<MenuEntry>& entries, std::string_view prefix,
                    const std::unordered_map<std::string, std::string>& texts) {
  for (MenuEntry& entry : entries) {
    if (entry.kind == MenuEntry::kSeparator) continue;
    const std::string path = JoinCommandPath(prefix, entry.label);
    if (entry.kind == MenuEntry::kSubmenu) {
      WriteShortcuts(entry.children, path, texts);
    } else if (entry.shortcut.empty()) {
      if (const auto it = texts.find(path); it != texts.end()) entry.shortcut = it->second;
    }
  }
}

// Only ASCII letters are folded; other bytes, such as those of accented UTF-8 letters, must match
// exactly.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// The false argument ignores key repeat, so a key held down from before does not count. If several
// keys go down in one frame, digits win over letters and letters over function keys.
std::optional<int> FirstPressedKey() {
  const auto pressed = [](int key) { return ImGui::IsKeyPressed(static_cast<ImGuiKey>(key), false); };
  for (int key = ImGuiKey_0; key <= ImGuiKey_9; ++key) {
    if (pressed(key)) return key;
  }
  for (int key = ImGuiKey_A; key <= ImGuiKey_Z; ++key) {
    if (pressed(key)) return key;
  }
  for (int key = ImGuiKey_F1; key <= ImGuiKey_F12; ++key) {
    if (pressed(key)) return key;
  }
  return std::nullopt;
}

}  // namespace

// Cuts modifiers off the front until no plus sign is left: "Ctrl+Shift+V" loses "Ctrl", then
// "Shift", and "V" goes to ParseKeyToken. Names are case-sensitive but may come in any order.
// Empty text and "Ctrl+" give nullopt. A bare "V" parses, so callers that need a modifier must
// check for it themselves.
std::optional<KeyChord> ParseShortcutText(std::string_view text) {
  KeyChord modifiers = 0;
  while (true) {
    const std::size_t plus = text.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view token = text.substr(0, plus);
    if (token == "Ctrl") {
      modifiers |= ImGuiMod_Ctrl;
    } else if (token == "Alt") {
      modifiers |= ImGuiMod_Alt;
    } else if (token == "Shift") {
      modifiers |= ImGuiMod_Shift;
    } else {
      return std::nullopt;
    }
    text.remove_prefix(plus + 1);
  }
  const auto key = ParseKeyToken(text);
  if (!key) return std::nullopt;
  return modifiers | *key;
}

// Dear ImGui swaps Cmd and Ctrl on macOS, so "Cmd+S" has to become the Ctrl chord. Only a leading
// "Cmd+" is handled. The user's own map is read with ParseShortcutText instead, where "Cmd+K" does
// not parse.
std::optional<KeyChord> ParseMenuShortcut(std::string_view text) {
  constexpr std::string_view kCmd = "Cmd+";
  if (text.starts_with(kCmd)) return ParseShortcutText("Ctrl+" + std::string(text.substr(kCmd.size())));
  return ParseShortcutText(text);
}

// The fixed order Ctrl, Alt, Shift gives each chord one text, which ParseShortcutText reads back
// to the same chord. Super is left out, and a key outside the three ranges yields the modifiers
// alone.
std::string KeyChordToText(KeyChord chord) {
  std::string text;
  if ((chord & ImGuiMod_Ctrl) != 0) text += "Ctrl+";
  if ((chord & ImGuiMod_Alt) != 0) text += "Alt+";
  if ((chord & ImGuiMod_Shift) != 0) text += "Shift+";
  const int key = chord & ~kModMask;
  if (key >= ImGuiKey_A && key <= ImGuiKey_Z) {
    text += static_cast<char>('A' + (key - ImGuiKey_A));
  } else if (key >= ImGuiKey_0 && key <= ImGuiKey_9) {
    text += static_cast<char>('0' + (key - ImGuiKey_0));
  } else if (key >= ImGuiKey_F1 && key <= ImGuiKey_F12) {
    text += fmt::format("F{}", key - ImGuiKey_F1 + 1);
  }
  return text;
}

// The result is the key under which a user shortcut is stored, so renaming or moving a command
// detaches its entry. The ImGui ID suffix, a leading icon glyph and spaces are dropped: prefix
// "File" with an icon and " Export##main" gives "File > Export".
std::string JoinCommandPath(std::string_view prefix, std::string_view label) {
  label = label.substr(0, label.find("##"));
  // A private-use glyph U+E000..U+F8FF is EE 80 80 .. EF A3 BF.
  if (label.size() >= 3) {
    const auto b0 = static_cast<unsigned char>(label[0]);
    const auto b1 = static_cast<unsigned char>(label[1]);
    const auto b2 = static_cast<unsigned char>(label[2]);
    if ((b0 == 0xEE || b0 == 0xEF) && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
      // Joins the payload bits of a three-byte UTF-8 sequence. EF A3 BF gives 0xF000 | 0x8C0 |
      // 0x3F = 0xF8FF, the last private-use code. The range check is still needed, because lead
      // byte EF also covers ordinary characters above that.
      const unsigned code = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      if (code >= 0xE000 && code <= 0xF8FF) label.remove_prefix(3);
    }
  }
  while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
  if (prefix.empty()) return std::string(label);
  return fmt::format("{} > {}", prefix, label);
}

// Appends to commands without clearing it. A disabled submenu disables everything below it,
// however deep. Separators and items without an action are left out.
void CollectMenuCommands(const std::vector<MenuEntry>& entries, std::string_view prefix, bool parentEnabled,
                         std::vector<ShortcutCommand>& commands) {
  for (const MenuEntry& entry : entries) {
    if (entry.kind == MenuEntry::kSubmenu) {
      CollectMenuCommands(entry.children, JoinCommandPath(prefix, entry.label), parentEnabled && entry.enabled,
                          commands);
    } else if (entry.kind == MenuEntry::kItem && entry.action) {
      commands.push_back(
          {JoinCommandPath(prefix, entry.label), entry.shortcut, parentEnabled && entry.enabled, entry.action});
    }
  }
}

// The order matters: commands are collected before any user text is written into the menus.
// Otherwise a written text would pass for the command's own shortcut, and ResolveUserShortcuts
// would reject the entry it came from. Commands already in the list take part in resolving but are
// not checked for repeated paths.
void ImShortcuts::UpdateCommands(std::vector<MenuEntry>& menus, const ShortcutMap& shortcuts,
                                 std::vector<ShortcutCommand>& commands) {
  const std::size_t first = commands.size();
  CollectMenuCommands(menus, {}, true, commands);
  // The keys are views into the paths held by commands, so that vector must not grow while counts
  // is in use.
  std::unordered_map<std::string_view, int> counts;
  for (std::size_t i = first; i < commands.size(); ++i) ++counts[commands[i].path];
  for (std::size_t i = first; i < commands.size(); ++i) {
    // A path that occurs twice cannot say which command is meant. Without an action, neither can
    // take a user shortcut or appears in the window, yet their own shortcuts still block those
    // chords.
    if (counts[commands[i].path] > 1) commands[i].action = nullptr;
  }
  std::unordered_map<std::string, std::string> texts;
  for (const ResolvedShortcut& resolved : ResolveUserShortcuts(commands, shortcuts)) {
    texts.emplace(resolved.command->path, KeyChordToText(resolved.chord));
  }
  if (!texts.empty()) WriteShortcuts(menus, {}, texts);
}

// The result points into commands, so that vector must not be resized or destroyed while the
// result is in use. When two entries hold the same chord, the one met first in the map keeps it.
std::vector<ResolvedShortcut> ImShortcuts::ResolveUserShortcuts(const std::vector<ShortcutCommand>& commands,
                                                                const ShortcutMap& shortcuts) {
  std::vector<ResolvedShortcut> resolved;
  if (shortcuts.empty()) return resolved;
  const std::unordered_set<KeyChord> own = OwnChords(commands);
  // The first command of each path, found once for all entries.
  std::unordered_map<std::string_view, const ShortcutCommand*> byPath;
  for (const ShortcutCommand& command : commands) byPath.try_emplace(command.path, &command);
  std::unordered_set<KeyChord> taken;
  for (const auto& [path, text] : shortcuts) {
    const auto chord = ParseShortcutText(text);
    // The map may hold entries that never passed ValidateShortcut, so the same rules are applied
    // again here.
    if (!chord || !(HasCtrlOrAlt(*chord) || IsFunctionKey(*chord))) continue;
    if (IsReserved(*chord) || own.contains(*chord) || taken.contains(*chord)) continue;
    const auto it = byPath.find(path);
    // The path may name no present command, one with its own shortcut, or one whose action was
    // cleared; its entry then stays in the map without effect.
    if (it == byPath.end() || !it->second->shortcut.empty() || !it->second->action) continue;
    // The chord is claimed only after all checks, so an entry that cannot take effect does not
    // block a later one with the same keys.
    taken.insert(*chord);
    resolved.push_back({it->second, *chord});
  }
  return resolved;
}

// A disabled command still holds its chord; the keys do nothing instead of passing to another
// entry. The action needs no null check, since resolving drops commands without one. It must not
// change commands, which the loop still points into.
void ImShortcuts::RunPressedShortcuts(const std::vector<ShortcutCommand>& commands, const ShortcutMap& shortcuts,
                                      int flags) {
  for (const ResolvedShortcut& resolved : ResolveUserShortcuts(commands, shortcuts)) {
    if (resolved.command->enabled && ImGui::Shortcut(resolved.chord, 0, flags)) resolved.command->action();
  }
}

// Chords of other user entries are not refused here, because CaptureKeys takes them over.
std::expected<void, std::string> ImShortcuts::ValidateShortcut(KeyChord chord,
                                                               const std::vector<ShortcutCommand>& commands) {
  if (!HasCtrlOrAlt(chord) && !IsFunctionKey(chord)) {
    return std::unexpected(std::string(
        "Shortcuts need Ctrl or Alt, or a function key, so they don't take keys from tools and typed values."));
  }
  for (const ShortcutCommand& command : commands) {
    // Text that does not parse gives nullopt, which never equals a chord. This loop runs before
    // the reserved check so that the message can name the command that has the keys.
    if (ParseMenuShortcut(command.shortcut) == chord) {
      return std::unexpected(fmt::format("{} is already the shortcut of {}.", KeyChordToText(chord), command.path));
    }
  }
  if (IsReserved(chord)) return std::unexpected(fmt::format("Plenora already uses {}.", KeyChordToText(chord)));
  return {};
}

// Drops a capture or message left from earlier use. The focus call brings the window forward if it
// is already open.
void ImShortcuts::Open() {
  open = true;
  capturingPath.reset();
  message.clear();
  messageIsError = false;
  ImGui::SetWindowFocus(kKeyboardShortcutsWindow);
}

// Needs capturingPath to be set, as it is moved from below. Escape is tested first and so always
// cancels.
void ImShortcuts::CaptureKeys(const std::vector<ShortcutCommand>& commands, ShortcutMap& shortcuts,
                              RequestList& requests) {
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    capturingPath.reset();
    message.clear();
    return;
  }
  const auto key = FirstPressedKey();
  // Modifiers alone are not a key, so the capture waits on over later frames until one joins them.
  if (!key) return;
  const ImGuiIO& io = ImGui::GetIO();
  KeyChord chord = *key;
  if (io.KeyCtrl) chord |= ImGuiMod_Ctrl;
  if (io.KeyShift) chord |= ImGuiMod_Shift;
  if (io.KeyAlt) chord |= ImGuiMod_Alt;
  // A refused chord leaves capturingPath set, so the user can press other keys straight away.
  if (auto valid = ValidateShortcut(chord, commands); !valid) {
    message = std::move(valid.error());
    messageIsError = true;
    return;
  }
  const std::string path = std::move(*capturingPath);
  // Moving out of an optional leaves it engaged, so it must be reset to end the capture.
  capturingPath.reset();
  message.clear();
  messageIsError = false;
  // Takes the chord from other commands, so that at most one entry holds it. Chords are compared
  // instead of texts, so "Shift+Ctrl+K" also matches Ctrl+Shift+K. Going on from the iterator that
  // erase returns keeps the loop valid.
  for (auto it = shortcuts.begin(); it != shortcuts.end();) {
    if (it->first != path && ParseShortcutText(it->second) == chord) {
      message = fmt::format("{} no longer runs {}.", it->second, it->first);
      it = shortcuts.erase(it);
    } else {
      ++it;
    }
  }
  shortcuts[path] = KeyChordToText(chord);
  // Sent only after the old holders are erased and the new entry is in, so the request describes
  // the finished map.
  requests.emplace_back(application::SetCustomShortcutsAction{shortcuts});
}

void ImShortcuts::Draw(const std::vector<ShortcutCommand>& commands, ShortcutMap& shortcuts, RequestList& requests) {
  if (!open) {
    // A closed or collapsed window must not go on waiting for keys.
    capturingPath.reset();
    return;
  }
  FitNextWindow(kKeyboardShortcutsWindow, {560, 520});
  if (!ImGui::Begin(kKeyboardShortcutsWindow, &open)) {
    capturingPath.reset();
    // ImGui needs End even when Begin returned false, unlike menus and tables.
    ImGui::End();
    return;
  }
  if (capturingPath) {
    // Asks for the keyboard again on each frame of the capture, so the application can see through
    // WantCaptureKeyboard that the keys are meant for this window.
    ImGui::SetNextFrameWantCaptureKeyboard(true);
    // Runs before the rows are drawn and inForce is built, so a new shortcut shows in the same
    // frame.
    CaptureKeys(commands, shortcuts, requests);
  }
  Text(
      "Give menu commands and tools that have no shortcut one of your own. Shortcuts use Ctrl or Alt, or a "
      "function key.",
      TextTone::Muted);
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##Filter", "Search commands", &filter);
  if (!message.empty()) Text(message, messageIsError ? TextTone::Error : TextTone::Muted);

  // Holds addresses of elements of commands, so the rows below must loop by reference for contains
  // to match.
  std::unordered_set<const ShortcutCommand*> inForce;
  for (const ResolvedShortcut& resolved : ResolveUserShortcuts(commands, shortcuts)) inForce.insert(resolved.command);
  constexpr ImGuiTableFlags kFlags =
      ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
  if (ImGui::BeginTable("Shortcuts", 3, kFlags)) {
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Command", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Shortcut", ImGuiTableColumnFlags_WidthFixed, 130);
    ImGui::TableSetupColumn("##Change", ImGuiTableColumnFlags_WidthFixed, 130);
    ImGui::TableHeadersRow();
    // Rows erase or start a capture only after the loop, so the map stays as the rows read it.
    std::optional<std::string> startCapture;
    std::optional<std::string> clear;
    bool cancel = false;
    for (const ShortcutCommand& command : commands) {
      // Also hides the commands whose action UpdateCommands cleared because their path is not
      // unique.
      if (!command.action) continue;
      if (!filter.empty() && !ContainsIgnoringCase(command.path, filter)) continue;
      ImGui::PushID(command.path.c_str());
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(command.path.c_str());
      ImGui::TableNextColumn();
      // An empty capturingPath equals no path, so no row is marked when nothing is being captured.
      const bool capturing = capturingPath == command.path;
      const auto entry = shortcuts.find(command.path);
      if (capturing) {
        ImGui::TextUnformatted("Press keys...");
      } else if (!command.shortcut.empty()) {
        ImGui::TextDisabled("%s", command.shortcut.c_str());
      } else if (entry != shortcuts.end()) {
        // Only the first command of a path takes its entry; a later one shows it unused.
        if (inForce.contains(&command)) {
          ImGui::TextUnformatted(entry->second.c_str());
        } else {
          ImGui::TextDisabled("%s (unused)", entry->second.c_str());
          ItemTooltip("Another command or Plenora itself uses these keys.");
        }
      }
      ImGui::TableNextColumn();
      // Commands with a shortcut of their own get no buttons, as ResolveUserShortcuts would ignore
      // an entry for them.
      if (command.shortcut.empty()) {
        if (capturing) {
          if (ImGui::SmallButton("Cancel")) cancel = true;
        } else if (ImGui::SmallButton(entry == shortcuts.end() ? "Assign" : "Change")) {
          startCapture = command.path;
        }
        if (entry != shortcuts.end()) {
          ImGui::SameLine();
          if (ImGui::SmallButton("Clear")) clear = command.path;
        }
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
    if (cancel) {
      capturingPath.reset();
      message.clear();
    }
    if (startCapture) {
      // Replaces a capture running for another row. Keys are read from the next frame on, since
      // CaptureKeys has already had its turn in this one.
      capturingPath = std::move(startCapture);
      message.clear();
    }
    if (clear) {
      shortcuts.erase(*clear);
      requests.emplace_back(application::SetCustomShortcutsAction{shortcuts});
    }
  }
  ImGui::End();
}

}  // namespace gui
