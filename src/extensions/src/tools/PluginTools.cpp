/*
 * Turns plugin statuses into tool declarations and keeps a session's registered tools in step with
 * them. Restart is the only writer of the shared maps, which are keyed by plugin id and tool id.
 * The lookups and FrameInputs read the ids it stored, so they reflect its latest run.
 */
#include "extensions/PluginTools.h"

#include <spdlog/spdlog.h>


namespace extensions {

std::vector<PluginToolSource> ToolSourcesOf(std::span<const scripting::PluginStatus> statuses) {
  std::vector<PluginToolSource> sources;
  sources.reserve(statuses.size());
  for (const scripting::PluginStatus& status : statuses) {
    PluginToolSource source;
    source.pluginId = status.manifest.id;
    // An enabled plugin with an error counts as not running. It still gets a source, but Restart
    // skips it and so unregisters its tools.
    source.running = status.enabled && !status.error.has_value();
    source.generation = status.generation;
    for (const scripting::PluginCommand& command : status.commands) {
      if (command.isTool) source.tools.push_back({command.id, command.title, command.snap});
    }
    sources.push_back(std::move(source));
  }
  return sources;
}

// ---- Registration ------------------------------------------------------------------------------

void PluginTools::Restart(PluginToolSession& session, std::span<const PluginToolSource> plugins) {
  std::set<Key> seen;
  for (const PluginToolSource& plugin : plugins) {
    if (!plugin.running) continue;
    for (const PluginToolDeclaration& tool : plugin.tools) {
      Key key{plugin.pluginId, tool.id};
      // Marked before registration is tried, so a tool that fails to register keeps its logged
      // failures through the cleanup at the end.
      seen.insert(key);
      bool wasActive = false;
      if (const auto registered = ids_.find(key); registered != ids_.end()) {
        const std::uint64_t generation = generations_.try_emplace(key, 0).first->second;
        // An unchanged generation keeps the registration and its id. A tool registered at
        // generation 3 is left alone while the plugin reports 3, and is registered anew when it
        // reports 4.
        if (generation == plugin.generation) continue;
        // Started again since: a new registration replaces the old one.
        wasActive = session.ActiveToolId() == registered->second;
        session.Unregister(registered->second);
        // This invalidates the iterator, so the active check and Unregister have to come first.
        ids_.erase(registered);
      }
      auto id = session.Register(plugin.pluginId, tool.id, tool.title, tool.snap);
      if (!id) {
        // Retried at every synchronisation; each distinct failure reaches the log once.
        if (loggedFailures_[key].insert(id.error()).second) {
          spdlog::warn("Plugin tool '{}' did not load: {}", tool.title, id.error());
        }
        continue;
      }
      // After a success, a later failure with the same message is logged again.
      loggedFailures_.erase(key);
      ids_.insert_or_assign(key, *id);
      generations_.insert_or_assign(key, plugin.generation);
      if (!wasActive) continue;
      // The new registration has its own id, so a tool that was active must be selected again; if
      // that fails, it stays registered.
      if (auto selected = session.Select(*id); !selected) {
        spdlog::warn("Plugin tool '{}' did not restart: {}", tool.title, selected.error());
      }
    }
  }
  for (auto it = ids_.begin(); it != ids_.end();) {
    if (seen.contains(it->first)) {
      ++it;
      continue;
    }
    session.Unregister(it->second);
    // Must precede the erase from ids_, which destroys the key that the iterator refers to.
    generations_.erase(it->first);
    it = ids_.erase(it);
  }
  std::erase_if(loggedFailures_, [&](const auto& entry) { return !seen.contains(entry.first); });
}

std::optional<tools::ToolId> PluginTools::Find(std::string_view pluginId, std::string_view toolId) const {
  const auto found = ids_.find(Key{std::string(pluginId), std::string(toolId)});
  if (found == ids_.end()) return std::nullopt;
  return found->second;
}

// ---- Frames and requests -----------------------------------------------------------------------

std::vector<scripting::ToolInput> PluginTools::FrameInputs(std::vector<application::PluginToolInput> queued,
                                                           bool refresh, tools::ToolId active) const {
  std::vector<scripting::ToolInput> inputs;
  inputs.reserve(queued.size());
  for (application::PluginToolInput& input : queued) {
    inputs.push_back({std::move(input.pluginId), std::move(input.toolId), std::move(input.events)});
  }
  // A refresh matters only when nothing is queued: the active plugin tool then gets one input
  // without events. If the active id is not in ids_, the result stays empty.
  if (!inputs.empty() || !refresh) return inputs;
  for (const auto& [key, id] : ids_) {
    if (id == active) inputs.push_back({key.first, key.second, {}});
  }
  return inputs;
}

std::optional<tools::ToolId> PluginTools::RequestedTool(std::string_view pluginId, std::string_view toolId) const {
  // An empty tool id means the select tool whatever the plugin id, whereas an unknown one yields
  // nullopt.
  if (toolId.empty()) return kSelectToolId;
  return Find(pluginId, toolId);
}

}  // namespace extensions
