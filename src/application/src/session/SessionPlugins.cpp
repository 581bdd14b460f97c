// Plugin tools in the session's tool registry, their queued events and returned states, the
// plugins' viewport drawings in the session and its view, and deletions of plugin items.
#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "application/DocumentSession.h"
#include "application/src/session/SessionData.h"
#include "tools/SelectTool.h"

namespace application {

// The joined name is the key under which the view holds and selects a plugin's item, so equal item
// ids of two plugins stay apart. SplitPluginItemName cuts at the first separator, so the round
// trip holds only while the plugin id contains none; the item id may.
std::string PluginItemName(std::string_view pluginId, std::string_view itemId) {
  std::string name;
  name.reserve(pluginId.size() + 1 + itemId.size());
  name.append(pluginId);
  name.push_back(kPluginItemSeparator);
  name.append(itemId);
  return name;
}

// A name without a separator comes back whole in both halves, so neither is lost.
std::pair<std::string, std::string> SplitPluginItemName(std::string_view name) {
  const std::size_t separator = name.find(kPluginItemSeparator);
  if (separator == std::string_view::npos) return {std::string(name), std::string(name)};
  return {std::string(name.substr(0, separator)), std::string(name.substr(separator + 1))};
}

// ---- Session-private steps --------------------------------------------------------------------

void DocumentSession::Data::DropPluginToolInputEvents() {
  // The test relies on the declaration order of PluginToolEventKind: Down and the kinds after it
  // are dropped, the kinds before it stay queued. A new enumerator has to go on the right side of
  // Down.
  std::erase_if(pluginToolEvents, [](const QueuedPluginToolEvent& queued) {
    return queued.event.kind >= plugincontract::PluginToolEventKind::Down;
  });
}

// Looks each image up anew under the id of the plugin that drew it and writes the result into the
// shape itself. Without a resolver the image data is reset, so no earlier picture lingers. Shapes
// of other kinds are left as they are.
void DocumentSession::Data::ResolvePluginImages(std::string_view pluginId,
                                                std::span<plugincontract::PluginToolShape> shapes) const {
  for (plugincontract::PluginToolShape& shape : shapes) {
    if (shape.kind != plugincontract::PluginShapeKind::Image) continue;
    if (pluginCallback) {
      shape.imageData = pluginCallback(pluginId, shape.image);
    } else {
      shape.imageData.reset();
    }
  }
}

// Gathers the selected items into one entry per plugin, which waits for TakeQueuedDeletions. If an
// entry for the plugin is still waiting, the ids join it and it keeps the generation it was
// created with.
void DocumentSession::Data::QueueSelectedPluginItemDeletions() {
  for (const std::string& name : view.SelectedPickables()) {
    auto [pluginId, itemId] = SplitPluginItemName(name);
    auto entry = std::find_if(queuedDeletions.begin(), queuedDeletions.end(),
                              [&](const PluginItemDeletion& queued) { return queued.pluginId == pluginId; });
    if (entry == queuedDeletions.end()) {
      // The generation is the one the last SetPluginViewports recorded; a plugin absent from that
      // call gets 0.
      const auto generation = pluginMap.find(pluginId);
      queuedDeletions.push_back({pluginId, generation == pluginMap.end() ? 0 : generation->second, {}});
      entry = std::prev(queuedDeletions.end());
    }
    entry->itemIds.push_back(std::move(itemId));
  }
  // With the selection emptied, a second delete does not queue the same ids again.
  view.SetSelectedPickables({});
}

void DocumentSession::Data::InvertSelectedPluginItems() {
  const std::vector<std::string>& selected = view.SelectedPickables();
  // The set holds views into the selected names, so the selection must stay untouched until the
  // loop is done. The inverted names are therefore collected in a vector of their own and handed
  // over last.
  const std::unordered_set<std::string_view> was(selected.begin(), selected.end());
  std::vector<std::string> inverted;
  for (const plugincontract::PluginPickable& item : view.PluginPickables()) {
    if (!was.contains(item.id)) inverted.push_back(item.id);
  }
  view.SetSelectedPickables(std::move(inverted));
}

// ---- Public operations ------------------------------------------------------------------------

std::expected<tools::ToolId, document::DocumentError> DocumentSession::RegisterPluginTool(std::string pluginId,
                                                                                          std::string toolId,
                                                                                          std::string label,
                                                                                          bool snap) {
  Data& d = *data_;
  // The id is used up whatever the registry answers.
  const tools::ToolId id = d.nextPluginToolId++;
  // The adapter is given the address of the session's queue, so that vector must stay where it is
  // while the tool exists. TakePluginToolInputs empties its contents and leaves the object in
  // place.
  auto adapter = std::make_unique<PluginToolAdapter>(std::move(pluginId), std::move(toolId), snap, &d.pluginToolEvents);
  // Taken before the move below gives the adapter away; pluginTools keeps this plain pointer and
  // owns nothing.
  PluginToolAdapter* registered = adapter.get();
  tools::ToolDescriptor descriptor;
  descriptor.id = id;
  descriptor.label = std::move(label);
  if (auto done = d.tools.Register(std::move(descriptor), std::move(adapter)); !done) {
    return Fail(document::DocumentErrorCode::kInvalidArgument, std::move(done.error().message));
  }
  // Entered only once the registry has accepted the tool, so a refused one leaves no pointer
  // behind.
  d.pluginTools.emplace(id, registered);
  return id;
}

void DocumentSession::UnregisterPluginTool(tools::ToolId id) {
  Data& d = *data_;
  const auto found = d.pluginTools.find(id);
  if (found == d.pluginTools.end()) return;
  // Copies, because the ids are still needed for the queue after the registry has let the adapter
  // go.
  const std::string pluginId = found->second->PluginId();
  const std::string toolId = found->second->ToolId();
  // The entry goes before the registry's tool does, so the map never points at a removed adapter.
  d.pluginTools.erase(found);
  // An error of the registry leaves nothing to do.
  (void)d.tools.Unregister(d.MakeToolContext(), id, tools::SelectTool::kId);
  // Done last, so that anything queued while the tool is being unregistered goes as well.
  std::erase_if(d.pluginToolEvents, [&](const QueuedPluginToolEvent& queued) {
    return queued.pluginId == pluginId && queued.toolId == toolId;
  });
}

// Empties the queue and merges only neighbouring events of the same tool, which keeps the order
// between tools. Events of tools A, A, B, A give three inputs with two, one and one events.
std::vector<PluginToolInput> DocumentSession::TakePluginToolInputs() {
  std::vector<QueuedPluginToolEvent> queued = std::exchange(data_->pluginToolEvents, {});
  std::vector<PluginToolInput> inputs;
  for (QueuedPluginToolEvent& event : queued) {
    if (inputs.empty() || inputs.back().pluginId != event.pluginId || inputs.back().toolId != event.toolId) {
      inputs.push_back({std::move(event.pluginId), std::move(event.toolId), {}});
    }
    inputs.back().events.push_back(std::move(event.event));
  }
  return inputs;
}

// The state goes to the first adapter with both ids; if there is none, for instance after the tool
// was unregistered, it is dropped. Images are resolved first, so the adapter receives shapes that
// are ready.
void DocumentSession::ApplyPluginToolState(std::string_view pluginId, std::string_view toolId,
                                           plugincontract::PluginToolState state) {
  Data& d = *data_;
  for (const auto& [id, adapter] : d.pluginTools) {
    if (adapter->PluginId() != pluginId || adapter->ToolId() != toolId) continue;
    d.ResolvePluginImages(pluginId, state.shapes);
    adapter->SetState(std::move(state));
    return;
  }
}

void DocumentSession::SetPluginViewports(std::span<const PluginViewportOutput> outputs) {
  Data& d = *data_;
  // The shapes are rebuilt every frame, so that images registered since resolve.
  d.pluginToolShapes.clear();
  // Plugins missing from this call lose their generation here.
  d.pluginMap.clear();
  for (const PluginViewportOutput& output : outputs) {
    // Recorded before the viewport test, so a plugin that draws nothing still has its generation
    // known.
    d.pluginMap.insert_or_assign(output.pluginId, output.generation);
    if (!output.viewport) continue;
    // Marks where this plugin's shapes begin, since its images must be looked up under its own id.
    // With three shapes already gathered, first is 3 and the subspan covers only those added after
    // them. The span is made after the insertion, which may move the vector's storage.
    const std::size_t first = d.pluginToolShapes.size();
    d.pluginToolShapes.insert(d.pluginToolShapes.end(), output.viewport->shapes.begin(), output.viewport->shapes.end());
    d.ResolvePluginImages(output.pluginId, std::span(d.pluginToolShapes).subspan(first));
  }
  // The same drawing objects as last time: the view keeps its snap targets and named items.
  const bool same = std::equal(
      outputs.begin(), outputs.end(), d.pluginOverlays.begin(), d.pluginOverlays.end(),
      [](const PluginViewportOutput& output, const std::shared_ptr<const plugincontract::PluginViewport>& kept) {
        // Compares the pointers, not what they point to; the number and order of the outputs count
        // too.
        return output.viewport == kept;
      });
  if (same) return;
  d.pluginOverlays.clear();
  d.pluginOverlays.reserve(outputs.size());
  std::vector<plugincontract::PluginSnap> snaps;
  std::vector<plugincontract::PluginPickable> items;
  for (const PluginViewportOutput& output : outputs) {
    // Null viewports are kept as well, so the list lines up with the outputs at the next
    // comparison.
    d.pluginOverlays.push_back(output.viewport);
    if (!output.viewport) continue;
    snaps.insert(snaps.end(), output.viewport->snaps.begin(), output.viewport->snaps.end());
    for (const plugincontract::PluginPickable& item : output.viewport->items) {
      // Items enter the view under the joined name, which the selection functions above split
      // again.
      items.push_back({PluginItemName(output.pluginId, item.id), item.segments, item.points});
    }
  }
  d.view.SetPluginSnaps(std::move(snaps));
  // The view keeps the selection of the items whose names stay.
  d.view.SetPluginPickables(std::move(items));
}

std::vector<PluginItemDeletion> DocumentSession::TakeQueuedDeletions() {
  return std::exchange(data_->queuedDeletions, {});
}

std::vector<PluginItemRef> DocumentSession::SelectedPluginItems() const {
  std::vector<PluginItemRef> selected;
  for (const std::string& name : data_->view.SelectedPickables()) {
    auto [pluginId, itemId] = SplitPluginItemName(name);
    selected.push_back({std::move(pluginId), std::move(itemId)});
  }
  return selected;
}

// Shapes already resolved keep their images until their next pass through ResolvePluginImages.
void DocumentSession::SetPluginCallback(PluginImageResolver resolver) { data_->pluginCallback = std::move(resolver); }

// The span looks into the session's own vector; the next SetPluginViewports invalidates it.
std::span<const plugincontract::PluginToolShape> DocumentSession::PluginToolShapes() const {
  return data_->pluginToolShapes;
}


tools::ToolId DocumentSession::DefaultToolId() { return tools::SelectTool::kId; }

}  // namespace application
