// Plugin tools and viewport hooks: selectTool and setViewportHooks, and the bounded notice list
// the host's tool and viewport runs add to.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>

#include "scripting/src/natives/PluginCalls.h"

namespace scripting {
namespace {

// Records which tool a plugin asks for and whether it draws over the viewport, and keeps a list of
// notices within bounds. SelectTool doesn't switch tools itself: once its checks pass, it stores a
// request that replaces any earlier one. AppendNotice works apart from both, on a list its caller
// owns.
constexpr const char* kReadOnlySelect =
    "Listeners, isEnabled, isChecked and draw functions can't select tools; select one in a command, a tool's "
    "handler, or a draw when a widget reports a change";

}  // namespace

bool AppendNotice(std::vector<std::string>& notices, std::string text) {
  // False means the list was full and the text was dropped; a text that is only shortened still
  // returns true.
  if (notices.size() >= kMostPluginNotices) return false;
  if (text.size() > kPluginNoticeBytes) {
    text.resize(kPluginNoticeBytes);
    // Drops the bytes of a character cut in two, then its lead byte.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    // A whole multi-byte character at the cut goes too: for C3 A9 the loop removes A9 and this
    // line C3. An ASCII byte at the end stays.
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    // Added after the cut, so a shortened notice can be up to three bytes longer than
    // kPluginNoticeBytes.
    text += "\xE2\x80\xA6";
  }
  notices.push_back(std::move(text));
  return true;
}

namespace natives {

JSValue SelectTool(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "select tools");
  if (const AccessRestriction* frame = call.AccessFrame(); frame != nullptr) {
    // An empty text means no restriction; if both are set, the script sees the mutation message.
    if (!frame->mutation.empty()) throw MakeModelError(frame->mutation);
    if (!frame->tool.empty()) throw MakeModelError(frame->tool);
  }
  const Lease& lease = call.Document();
  if (lease.readOnly) throw MakeModelError(kReadOnlySelect);
  std::string toolId = call.ArgString(0);
  // An empty id skips the lookup and is stored in the request as it is.
  if (!toolId.empty()) {
    const bool known =
        plugin.commands != nullptr && std::ranges::any_of(*plugin.commands, [&](const PluginCommand& command) {
          // A plain command with the same id doesn't count as a tool.
          return command.isTool && command.id == toolId;
        });
    if (!known) throw MakeTypeError(fmt::format("The plugin has no tool '{}'", toolId));
  }
  if (plugin.toolRequest == nullptr || plugin.record == nullptr) {
    throw MakeReferenceError("The plugin's tools are no longer available");
  }
  *plugin.toolRequest = PluginToolRequest{
      std::move(toolId), PluginOrigin{plugin.record->status.manifest.id, plugin.generation, lease.task.model.GetId()}};
  return JS_UNDEFINED;
}

JSValue SetViewportHooks(Call& call) {
  const bool on = call.ArgBool(0);
  const PluginNativeContext& plugin = CallingPlugin(call, "draw over the viewport");
  if (plugin.record == nullptr) throw MakeReferenceError("The plugin is no longer available");
  plugin.record->instance.viewportHooks = on;
  return JS_UNDEFINED;
}

}  // namespace natives
}  // namespace scripting
