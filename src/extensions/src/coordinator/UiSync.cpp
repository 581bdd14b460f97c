// The coordinator's picture of the plugins, rebuilt from the host's statuses when something
// may have changed, with the plugins' shortcut clashes settled and the host's notices taken.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <set>
#include <utility>

#include "extensions/PluginCoordinator.h"
#include "scripting/PluginPermissionChecks.h"

namespace extensions {
namespace {

PluginEntry MakeEntry(const scripting::PluginStatus& status) {
  PluginEntry entry;
  entry.id = status.manifest.id;
  entry.name = status.manifest.name;
  entry.version = status.manifest.version;
  entry.description = status.manifest.description;
  entry.author = status.manifest.author;
  entry.builtIn = status.builtIn;
  entry.enabled = status.enabled;
  entry.error = status.error.value_or("");
  for (const scripting::PluginFileFormat& format : status.fileFormats) {
    entry.fileFormats.push_back({format.id, format.name, format.extensions, format.exporter});
  }
  entry.digest = status.filesDigest;
  const std::uint32_t standing = status.catalogStanding;
  // Standings 1 to 3 are kept and any other number becomes 0, so the window meets no value outside
  // 0 to 3.
  entry.catalogStatus = standing >= 1 && standing <= 3 ? standing : 0;
  // The permissions the manifest asks for are split so that each gets its own line and its own
  // granted flag, the flag being tested against the permissions in the status. A permission
  // without a description keeps an empty line.
  for (const scripting::PluginPermissions& single : scripting::SplitPermissions(status.manifest.permissions)) {
    const std::vector<std::string> lines = scripting::DescribePermissions(single);
    entry.permissions.push_back(
        {lines.empty() ? std::string() : lines.front(), scripting::CoversPermissions(status.permissions, single)});
  }
  for (const scripting::PluginCommand& command : status.commands) {
    PluginCommandEntry copy;
    copy.id = command.id;
    copy.title = command.title;
    copy.tip = command.tip;
    copy.needsSelection = command.when == 1;
    copy.contextMenu = command.contextMenu;
    copy.shortcut = command.shortcut;
    copy.enabled = command.enabled;
    copy.checked = command.checked;
    copy.icon = command.icon;
    copy.toolbar = command.toolbar;
    entry.commands.push_back(std::move(copy));
  }
  return entry;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Shortcuts are compared as exact text, so "Shift+Ctrl+V" would not match
// "Ctrl+Shift+V".
const std::vector<std::string>& ReservedShortcuts() {
  static const std::vector<std::string> reserved = {
      "Ctrl+A", "Ctrl+C", "Ctrl+X",       "Ctrl+V", "Ctrl+Shift+V", "Ctrl+G", "Ctrl+N",
      "Ctrl+O", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y", "Alt+F4"};
  return reserved;
}

// The first command to claim a shortcut keeps it, in entry order and then command order; the
// reserved ones count as claimed from the start. If two plugins both ask for "Ctrl+K", the second
// loses it and yields a message, while "Ctrl+S" is refused to both.
std::vector<std::string> ResolveShortcutConflicts(std::vector<PluginEntry>& entries) {
  std::set<std::string> taken(ReservedShortcuts().begin(), ReservedShortcuts().end());
  std::vector<std::string> messages;
  for (PluginEntry& entry : entries) {
    for (PluginCommandEntry& command : entry.commands) {
      // Commands without a shortcut are passed over, or the second of them would clash with the
      // first over the empty text.
      if (command.shortcut.empty()) continue;
      if (taken.insert(command.shortcut).second) continue;
      messages.push_back(
          fmt::format("{} can't use {} for {}: it is already taken", entry.name, command.shortcut, command.title));
      command.shortcut.clear();
    }
  }
  return messages;
}

void PluginCoordinator::SyncPluginUi() {
  // The flag is cleared before the work, so a change marked during the rebuild causes another one
  // at the next call. With nothing dirty the call costs next to nothing, which lets callers sync
  // freely.
  if (!std::exchange(uiDirty_, false)) return;
  entries_.clear();
  {
    const std::vector<scripting::PluginStatus> statuses = host_.Statuses();
    entries_.reserve(statuses.size());
    for (const scripting::PluginStatus& status : statuses) entries_.push_back(MakeEntry(status));
    // The tools are restarted from the same statuses as the entries, so that both describe the
    // same plugins.
    RestartPluginTools(statuses);
  }
  // Needs the complete list, since clashes are settled across plugins. It clears the losing
  // shortcuts in entries_ itself.
  for (std::string& message : ResolveShortcutConflicts(entries_)) {
    // Every rebuild copies the shortcuts afresh from the host and finds the same clashes again;
    // the set keeps each message to one warning.
    if (loggedConflicts_.contains(message)) continue;
    spdlog::warn("{}", message);
    loggedConflicts_.insert(std::move(message));
  }
  for (std::string& notice : host_.TakeNotices()) {
    // Only the last notice's text is kept, while the count covers all: three notices at once raise
    // it by 3.
    latestNotice_ = std::move(notice);
    ++noticeCount_;
  }
}

}  // namespace extensions
