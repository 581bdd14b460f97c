// Reaches into a document session's private state where a test must set up what no public
// operation can: a tool registered under a given id, events queued as an adapter queues them.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "application/DocumentSession.h"
#include "application/src/session/SessionData.h"
#include "tools/SelectTool.h"

namespace application {

struct DocumentSessionTesting {
  static DocumentSession::Data& DataOf(DocumentSession& session) { return *session.data_; }

  /// Occupies `id` in the session's tool registry with a tool of no plugin.
  static bool Occupy(DocumentSession& session, tools::ToolId id) {
    tools::ToolDescriptor descriptor;
    descriptor.id = id;
    descriptor.label = "Occupied";
    return DataOf(session).tools.Register(std::move(descriptor), std::make_unique<tools::SelectTool>()).has_value();
  }

  /// The adapter of a registered plugin tool; null when none has the id.
  static const PluginToolAdapter* PluginTool(DocumentSession& session, tools::ToolId id) {
    const auto& tools = DataOf(session).pluginTools;
    const auto found = tools.find(id);
    return found == tools.end() ? nullptr : found->second;
  }

  static void QueueToolEvent(DocumentSession& session, std::string pluginId, std::string toolId,
                             plugincontract::PluginToolEventKind kind) {
    plugincontract::PluginToolEvent event;
    event.kind = kind;
    DataOf(session).pluginToolEvents.push_back({std::move(pluginId), std::move(toolId), std::move(event)});
  }
};

}  // namespace application
