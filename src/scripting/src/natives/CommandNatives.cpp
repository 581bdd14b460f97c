// The plugin's commands and messages: registerCommand, setCommandState and showMessage.
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>

#include "scripting/CommandShortcut.h"
#include "scripting/LimitedFiles.h"
#include "scripting/PluginPath.h"
#include "scripting/src/natives/PluginCalls.h"
#include "svg/Svg.h"

namespace scripting {
namespace {

// Lets a plugin register commands, update their enabled and checked state, and queue short
// messages. Each native first finds its calling plugin and then works on the command or notice
// list that the plugin's context points to. Commands are matched by id, so registering an id again
// replaces the command, and SetCommandState affects only ids already registered. The limits below
// bound what one plugin can make the host hold.
constexpr std::size_t kMostCommands = 1000;
constexpr std::uint64_t kIconBytes = 262144;
constexpr std::size_t kMostNotices = 100;
constexpr std::size_t kMessageBytes = 4096;
constexpr std::uint64_t kIdBytes = 256;
constexpr std::uint64_t kTextBytes = 65536;

std::vector<PluginCommand>& CommandsOf(const PluginNativeContext& plugin) {
  if (plugin.commands == nullptr) throw MakeReferenceError("The plugin's commands are no longer available");
  return *plugin.commands;
}

/// The text of the icon file `path` (as the plugin gave it), checked to be a usable SVG file
/// inside the plugin folder.
std::string ReadIcon(const PluginNativeContext& plugin, const std::string& path) {
  const auto refused = [&] {
    return MakeTypeError(fmt::format("Command icons must be .svg files inside the plugin folder, not '{}'", path));
  };
  const PluginPath normal = NormalPluginPath(path);
  // The path is normalized before it is judged, so the folder and extension tests see the same
  // form that is then read.
  if (!IsPathInside(normal)) throw refused();
  if (PluginPathExtension(normal) != ".svg") throw refused();
  std::string text =
      ReadFileWithin(plugin, std::filesystem::path(PluginPathText(normal)), kIconBytes, "command icon '" + path + "'");
  // The parse serves as a check only; its result is dropped and the original text is what the
  // command keeps.
  if (auto parsed = svg::Parse(text); !parsed) {
    throw MakeTypeError(fmt::format("The command icon '{}' is not a usable SVG: {}", path, parsed.error()));
  }
  return text;
}

/// Drops the bytes of a character cut in two at the end, then the lead byte of that character.
void CutToCharacter(std::string& text, std::size_t size) {
  // The text must be longer than `size`, since resize would otherwise pad it with NUL bytes. For a
  // three-byte character E2 82 AC cut after 82, the loop removes 82 and the last line removes E2.
  text.resize(size);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
}

}  // namespace

namespace natives {

// Builds the command in a local and stores it only after every argument has passed, so a refused
// registration leaves an earlier command of the same id as it was.
JSValue RegisterCommand(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "register commands");
  PluginCommand command;
  command.shortcut = call.ArgString(5);
  if (!command.shortcut.empty()) {
    auto parsed = ParseShortcut(command.shortcut);
    if (!parsed) throw MakeTypeError(std::move(parsed.error()));
    // The parser's form of the shortcut replaces the text the plugin wrote; an empty string means
    // no shortcut and skips the parser.
    command.shortcut = std::move(*parsed);
  }
  const std::string iconPath = call.ArgString(8);
  if (!iconPath.empty()) command.icon = ReadIcon(plugin, iconPath);
  command.toolbar = call.ArgBool(9);
  // This relies on the icon having been read above: an empty `icon` here means that no path was
  // given.
  if (command.toolbar && command.icon.empty()) throw MakeTypeError("Commands shown in the toolbar need an icon");
  command.id = call.ArgString(0);
  RequireAtMost(command.id, kIdBytes, "A command's id");
  command.title = call.ArgString(1);
  RequireAtMost(command.title, kTextBytes, "A command's title");
  command.tip = call.ArgString(2);
  RequireAtMost(command.tip, kTextBytes, "A command's tip");
  // Any text other than "selection" selects 0 without an error.
  command.when = call.ArgString(3) == "selection" ? 1 : 0;
  command.contextMenu = call.ArgBool(4);
  command.stateful = call.ArgBool(6);
  // Gives the command a check state that starts off. Without it `checked` stays unset, and
  // SetCommandState leaves it alone.
  if (call.ArgBool(7)) command.checked = false;
  command.isTool = call.ArgBool(10);
  command.snap = call.ArgBool(11);

  std::vector<PluginCommand>& commands = CommandsOf(plugin);
  const auto same =
      std::find_if(commands.begin(), commands.end(), [&](const PluginCommand& held) { return held.id == command.id; });
  // Replacement is tried before the limit is tested, so a plugin holding 1000 commands can still
  // update one of them; only a new id is refused.
  if (same != commands.end()) {
    *same = std::move(command);
  } else if (commands.size() >= kMostCommands) {
    throw MakeRangeError(fmt::format("A plugin may register at most {} commands", kMostCommands));
  } else {
    commands.push_back(std::move(command));
  }
  return JS_UNDEFINED;
}

JSValue SetCommandState(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "change command state");
  const std::string id = call.ArgString(0);
  std::vector<PluginCommand>& commands = CommandsOf(plugin);
  const auto found =
      std::find_if(commands.begin(), commands.end(), [&](const PluginCommand& held) { return held.id == id; });
  // An unknown id is ignored silently, and the remaining arguments are then not checked.
  if (found == commands.end()) return JS_UNDEFINED;
  found->enabled = call.ArgBool(1);
  if (found->checked) found->checked = call.ArgBool(2);
  return JS_UNDEFINED;
}

JSValue ShowMessage(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "show messages");
  // With no list, or with 100 notices already held, the message is dropped without an error and
  // its argument is not read.
  if (plugin.notices == nullptr || plugin.notices->size() >= kMostNotices) return JS_UNDEFINED;
  std::string text = call.ArgString(0);
  if (text.size() > kMessageBytes) {
    CutToCharacter(text, kMessageBytes);
    // The three bytes are an ellipsis in UTF-8. They come on top of the cut text, so a stored
    // notice can reach 4099 bytes.
    text += "\xE2\x80\xA6";
  }
  plugin.notices->push_back(std::move(text));
  return JS_UNDEFINED;
}

}  // namespace natives
}  // namespace scripting
