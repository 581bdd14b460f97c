// The coordinator's surface step: the widget events the window queued go to their surfaces,
// the host draws, and every panel, dialog, Properties section and tool's options is described
// for the window, its widget list shared from a cache while the host's list is unchanged.
#include <spdlog/spdlog.h>

#include <set>
#include <string_view>
#include <utility>

#include "extensions/PluginCoordinator.h"

namespace extensions {
namespace {

/// The surface that holds the options of a plugin tool.
constexpr std::string_view kToolOptionsPrefix = "@tool/";

}  // namespace

// An image widget names its picture in its text, which is looked up among the plugin's own images.
// The walk goes down through the children, so images nested in other widgets are resolved too.
void PluginCoordinator::ResolveWidgetImages(const std::string& pluginId,
                                            std::vector<plugincontract::PluginWidget>& widgets) const {
  for (plugincontract::PluginWidget& widget : widgets) {
    if (widget.kind == plugincontract::PluginWidgetKind::Image) widget.image = host_.FindImage(pluginId, widget.text);
    ResolveWidgetImages(pluginId, widget.children);
  }
}

void PluginCoordinator::DrawSurfaces() {
  // Events queued before loading stay in widgetEvents_ for the first step that draws.
  if (!loaded_) return;
  // The queue is emptied before plugin code runs, so input queued during the drawing waits for the
  // next step instead of changing the list being worked on.
  std::vector<application::PluginUiInputAction> events = std::exchange(widgetEvents_, {});
  std::vector<scripting::SurfaceInput> inputs;
  for (application::PluginUiInputAction& event : events) {
    scripting::SurfaceInput* input = nullptr;
    // Events are gathered into one input per plugin, surface and generation, keeping their order.
    // Events for A, B, A become two inputs, with A holding its first and third event. The
    // generation keeps input meant for an earlier load apart from that for the current one.
    for (scripting::SurfaceInput& candidate : inputs) {
      if (candidate.pluginId == event.pluginId && candidate.surfaceId == event.surfaceId &&
          candidate.generation == event.generation) {
        input = &candidate;
        break;
      }
    }
    // The pointer is looked up anew for each event, because adding an input may move the vector's
    // elements.
    if (input == nullptr) input = &inputs.emplace_back(event.pluginId, event.surfaceId, event.generation);
    // Input to a tool's options may change how that tool behaves, so the tools are flagged for a
    // refresh.
    if (event.surfaceId.starts_with(kToolOptionsPrefix)) refreshTools_ = true;
    input->events.push_back(std::move(event.event));
  }
  // A step without input gets just the short limit, since it comes round with every draw; handling
  // events may take the long one.
  if (WithScope(inputs.empty() ? kShortRunLimit : kLongRunLimit,
                [&](const scripting::RunOptions& options) { return host_.DrawSurfaces(inputs, options); })) {
    uiDirty_ = true;
  }

  surfaceViews_.clear();
  std::set<std::string> seen;
  host_.ForEachPlugin([&](const scripting::PluginStatus& status) {
    for (const scripting::PluginSurface& surface : status.surfaces) {
      PluginSurfaceView& view = surfaceViews_.emplace_back();
      view.pluginId = status.manifest.id;
      view.generation = status.generation;
      view.surfaceId = surface.id;
      view.title = surface.title;
      const auto kind = static_cast<std::uint32_t>(surface.kind);
      // Kinds 1 to 3 pass through and anything else becomes 0, so a 7 reaches the window as 0.
      view.kind = kind >= 1 && kind <= 3 ? kind : 0;
      view.modal = surface.modal;
      view.open = surface.open;
      view.width = surface.width;
      view.height = surface.height;
      view.error = surface.error.value_or("");
      std::string key = status.manifest.id + "/" + surface.id;
      // A closed surface gets no widgets and is not marked as seen, so its cached list is dropped
      // at the end of the step.
      if (surface.open && surface.widgets) {
        CachedSurfaceWidgets& cached = widgetCache_[key];
        // The copy is reused while the host still holds the same list object for the same
        // generation. The generation counts because images are resolved into the copy, and a
        // reloaded plugin may have other ones.
        if (cached.source != surface.widgets || cached.plugin != status.generation) {
          std::vector<plugincontract::PluginWidget> copy = *surface.widgets;
          ResolveWidgetImages(status.manifest.id, copy);
          cached.source = surface.widgets;
          cached.plugin = status.generation;
          cached.resolved = std::make_shared<const std::vector<plugincontract::PluginWidget>>(std::move(copy));
        }
        view.widgets = cached.resolved;
        // Must come before the key is moved into the drawErrors_ lookup below.
        seen.insert(key);
      }
      // Remembers the last error per surface so that one repeated at every draw is logged once. An
      // empty error is remembered too: the sequence "x", "x", "", "x" logs twice.
      std::string& logged = drawErrors_[std::move(key)];
      if (logged != view.error) {
        logged = view.error;
        if (!view.error.empty()) {
          spdlog::warn("Plugin '{}' could not draw '{}': {}", status.manifest.name, surface.title, view.error);
        }
      }
    }
  });
  std::erase_if(widgetCache_, [&seen](const auto& cached) { return !seen.contains(cached.first); });
}

}  // namespace extensions
