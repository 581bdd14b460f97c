// Plugin tools as tools of the window: the registration of every running plugin's tools in the
// session, renewed when a plugin starts again (the active tool stays active) and undone when a
// tool goes away; the inputs each frame hands the plugins; the tool a command or a plugin's
// request selects.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/PluginServices.h"
#include "scripting/PluginRecord.h"
#include "scripting/PluginTools.h"
#include "tools/ToolId.h"

namespace extensions {

/// One tool a plugin declares.
struct PluginToolDeclaration {
  std::string id;
  std::string title;
  bool snap = false;
};

/// What the registration reads of one plugin.
struct PluginToolSource {
  std::string pluginId;
  /// The user's switch is on and the plugin loaded.
  bool running = false;
  /// Raised each time the host starts the plugin.
  std::uint64_t generation = 0;
  std::vector<PluginToolDeclaration> tools;
};

/// The tools of each status: a tool only of an enabled plugin without a load error.
[[nodiscard]] std::vector<PluginToolSource> ToolSourcesOf(std::span<const scripting::PluginStatus> statuses);

/// What the registration asks of the document session.
class PluginToolSession {
 public:
  virtual ~PluginToolSession() = default;
  /// A fresh tool id, or why the tool could not be registered.
  virtual std::expected<tools::ToolId, std::string> Register(const std::string& pluginId, const std::string& toolId,
                                                             const std::string& title, bool snap) = 0;
  virtual void Unregister(tools::ToolId id) = 0;
  [[nodiscard]] virtual tools::ToolId ActiveToolId() const = 0;
  virtual std::expected<void, std::string> Select(tools::ToolId id) = 0;
};

/// The select tool, which an empty tool request asks for.
inline constexpr tools::ToolId kSelectToolId = 3;

/// The registered plugin tools, keyed by (plugin id, tool id).
class PluginTools {
 public:
  using Key = std::pair<std::string, std::string>;

  /// Registers the tools of running plugins, registers a tool again under a new id when its
  /// plugin started again since (selecting it again when it was active), and unregisters the
  /// tools no longer declared by a running plugin. A failed registration is logged once per
  /// error text and tried again at the next call.
  void Restart(PluginToolSession& session, std::span<const PluginToolSource> plugins);

  [[nodiscard]] std::optional<tools::ToolId> Find(std::string_view pluginId, std::string_view toolId) const;
  [[nodiscard]] const std::map<Key, tools::ToolId, std::less<>>& Registered() const { return ids_; }

  /// The frame's tool inputs: the queued ones in their order; with none queued and `refresh`
  /// set, one input without events for each registered tool that is `active`, so that it draws
  /// its state again.
  [[nodiscard]] std::vector<scripting::ToolInput> FrameInputs(std::vector<application::PluginToolInput> queued,
                                                              bool refresh, tools::ToolId active) const;

  /// The tool a plugin's request selects: the select tool for an empty id, else that plugin's
  /// registered tool; none for a tool that is not registered.
  [[nodiscard]] std::optional<tools::ToolId> RequestedTool(std::string_view pluginId, std::string_view toolId) const;

 private:
  std::map<Key, tools::ToolId, std::less<>> ids_;
  std::map<Key, std::uint64_t, std::less<>> generations_;
  /// The failure texts already logged per tool, until it registers.
  std::map<Key, std::set<std::string>, std::less<>> loggedFailures_;
};

}  // namespace extensions
