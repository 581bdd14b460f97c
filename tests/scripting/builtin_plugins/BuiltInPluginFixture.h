// The program's built-in plugins loaded into a plugin host over the real plugin natives,
// against a model made by model::ModelBuilder: commands, surface draws with widget events and
// tool events by plugin id, with the model's validator, dump and volume at hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/validation/ModelValidator.h"
#include "plugincontract/PluginToolEvents.h"
#include "plugincontract/PluginWidgetEvents.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginSurface.h"
#include "scripting/PluginTools.h"
#include "scripting/support/BuiltInPluginSupport.h"
#include "scripting/support/PluginHostTesting.h"
#include "scripting/support/ScriptingFixture.h"

namespace scripting_testing {

/// An empty model in metres.
inline model::Model EmptyBuiltModel() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  return std::move(*builder.Finish());
}

class BuiltInPluginTest : public ScriptingTest {
 protected:
  static scripting::RunOptions Limited(std::int64_t milliseconds) { return scripting_testing::Limited(milliseconds); }
  using Widgets = std::vector<plugincontract::PluginWidget>;

  /// Loads every built-in plugin against `model`.
  void LoadBuiltIns(model::Model model = EmptyBuiltModel()) {
    // A fresh host for each model, so a test may load several in turn.
    pluginHost_ = std::make_unique<scripting::PluginHost>(&runtime_, std::filesystem::path(), std::filesystem::path(),
                                                          std::filesystem::path());
    document_ = std::make_unique<FakeTaskHost>(std::move(model));
    pluginHost_->SetViewportState(viewport_);
    pluginHost_->Load(*document_, scripting::BuiltInPluginFolders(), Limited(60000));
    for (const auto& record : Impl().plugins) {
      ASSERT_FALSE(record->status.error) << record->status.manifest.id << ": " << *record->status.error;
    }
  }

  scripting::PluginHost::Impl& Impl() { return scripting::PluginHostTesting::Impl(*pluginHost_); }
  scripting::PluginRecord& Record(const std::string& id) {
    for (auto& record : Impl().plugins) {
      if (record->status.manifest.id == id) return *record;
    }
    ADD_FAILURE() << "no plugin " << id;
    return *Impl().plugins.front();
  }

  model::Model& Model() { return document_->Model(); }
  model::Selection& Selection() { return document_->Selection(); }

  /// Runs a command; the first line of its error, or nothing.
  std::optional<std::string> Command(const std::string& plugin, const std::string& command,
                                     std::int64_t milliseconds = 60000) {
    pluginHost_->BeginFrame();
    const auto ran = pluginHost_->RunCommand(*document_, plugin, command, Limited(milliseconds));
    if (ran) return std::nullopt;
    return ran.error().message.substr(0, ran.error().message.find('\n'));
  }

  /// Draws the plugin's surfaces, handing `events` to `surface`, and gives that surface's widgets.
  Widgets Draw(const std::string& plugin, const std::string& surface,
               std::vector<plugincontract::PluginWidgetEvent> events = {}, std::int64_t milliseconds = 60000) {
    pluginHost_->BeginFrame();
    pluginHost_->SetViewportState(viewport_);
    std::vector<scripting::SurfaceInput> inputs;
    if (!events.empty()) inputs.push_back({plugin, surface, Record(plugin).status.generation, std::move(events)});
    (void)pluginHost_->DrawSurfaces(*document_, inputs, Limited(milliseconds));
    for (const scripting::PluginSurface& drawn : Record(plugin).status.surfaces) {
      if (drawn.id != surface) continue;
      if (drawn.error) lastSurfaceError_ = *drawn.error;
      return drawn.widgets ? *drawn.widgets : Widgets{};
    }
    return {};
  }
  /// Whether the plugin's surface is open.
  bool IsOpen(const std::string& plugin, const std::string& surface) {
    for (const scripting::PluginSurface& drawn : Record(plugin).status.surfaces) {
      if (drawn.id == surface) return drawn.open;
    }
    return false;
  }

  /// Every widget in order, children after their parent.
  static std::vector<const plugincontract::PluginWidget*> Flatten(const Widgets& widgets) {
    std::vector<const plugincontract::PluginWidget*> all;
    std::vector<const plugincontract::PluginWidget*> stack;
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) stack.push_back(&*it);
    while (!stack.empty()) {
      const plugincontract::PluginWidget* widget = stack.back();
      stack.pop_back();
      all.push_back(widget);
      for (auto it = widget->children.rbegin(); it != widget->children.rend(); ++it) stack.push_back(&*it);
    }
    return all;
  }
  /// The first widget labelled `label`, or null.
  static const plugincontract::PluginWidget* Find(const Widgets& widgets, const std::string& label) {
    for (const plugincontract::PluginWidget* widget : Flatten(widgets)) {
      if (widget->label == label) return widget;
    }
    return nullptr;
  }
  /// The texts of the text widgets, in order.
  static std::vector<std::string> Texts(const Widgets& widgets) {
    std::vector<std::string> texts;
    for (const plugincontract::PluginWidget* widget : Flatten(widgets)) {
      if (widget->kind == plugincontract::PluginWidgetKind::Text) texts.push_back(widget->text);
    }
    return texts;
  }
  /// An event setting the widget labelled `label` in `widgets` to `value`.
  static plugincontract::PluginWidgetEvent Set(const Widgets& widgets, const std::string& label,
                                               plugincontract::PluginWidgetValue value) {
    const plugincontract::PluginWidget* widget = Find(widgets, label);
    EXPECT_NE(widget, nullptr) << "no widget " << label;
    return {widget == nullptr ? std::string() : widget->key, std::move(value), 0};
  }

  /// Runs the tool's events and gives its state.
  std::optional<plugincontract::PluginToolState> Tool(const std::string& plugin, const std::string& tool,
                                                      std::vector<plugincontract::PluginToolEvent> events,
                                                      std::int64_t milliseconds = 60000) {
    pluginHost_->BeginFrame();
    pluginHost_->SetViewportState(viewport_);
    const std::vector<scripting::ToolInput> inputs{{plugin, tool, std::move(events)}};
    const std::vector<scripting::ToolOutput> outputs = pluginHost_->RunTools(*document_, inputs, Limited(milliseconds));
    if (outputs.empty()) return std::nullopt;
    return outputs.front().state;
  }
  /// The change events of one frame, as the coordinator runs them.
  void Notify() {
    pluginHost_->BeginFrame();
    pluginHost_->SetViewportState(viewport_);
    (void)pluginHost_->NotifyChanges(*document_, Limited(60000));
  }
  static plugincontract::PluginToolEvent Event(plugincontract::PluginToolEventKind kind) {
    plugincontract::PluginToolEvent event;
    event.kind = kind;
    return event;
  }
  static plugincontract::PluginToolEvent Typed(const std::string& text) {
    plugincontract::PluginToolEvent event = Event(plugincontract::PluginToolEventKind::Value);
    event.text = text;
    return event;
  }
  static plugincontract::PluginToolEvent Key(const std::string& key) {
    plugincontract::PluginToolEvent event = Event(plugincontract::PluginToolEventKind::KeyDown);
    event.key = key;
    return event;
  }
  /// A button release over `leaf` inside the containers `path`.
  static plugincontract::PluginToolEvent Release(const model::Entity& leaf, std::vector<model::Entity> path = {}) {
    plugincontract::PluginToolEvent event = Event(plugincontract::PluginToolEventKind::Up);
    plugincontract::PluginPickedEntity picked;
    picked.leaf = leaf.Id();
    for (const model::Entity& container : path) picked.path.push_back(container.Id());
    event.picked = picked;
    return event;
  }
  static plugincontract::PluginToolEvent At(plugincontract::PluginToolEventKind kind, cgmath::Point3<double> point) {
    plugincontract::PluginToolEvent event = Event(kind);
    plugincontract::PluginToolPoint at;
    at.position = point;
    event.point = at;
    return event;
  }

  /// The messages shown and the notices since the last call.
  std::vector<std::string> TakeNotices() { return std::exchange(Impl().notices, {}); }

  /// The model's first unsoundness by the validator, or nothing.
  std::optional<std::string> Invalid() {
    const auto error = model::detail::ValidateModel(*Model().State(), model::detail::HoleCheck::Complete);
    if (!error) return std::nullopt;
    return error->message;
  }
  /// The model's live state, without the tombstones that aborted and undone operations leave.
  std::string Dump() { return LiveDump(Model()); }
  /// Undoes the newest step and checks the dump is `before` again.
  void ExpectOneUndoRestores(const std::string& before) {
    ASSERT_TRUE(Model().Undo().has_value());
    EXPECT_EQ(Dump(), before);
  }

  std::unique_ptr<FakeTaskHost> document_;
  scripting::ViewportState viewport_{model::Camera{}, 800, 600};
  std::unique_ptr<scripting::PluginHost> pluginHost_;
  std::string lastSurfaceError_;
};

}  // namespace scripting_testing
