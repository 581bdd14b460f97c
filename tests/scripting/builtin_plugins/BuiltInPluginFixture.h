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
#include "model/support/Dump.h"
#include "plugincontract/PluginToolEvents.h"
#include "plugincontract/PluginWidgetEvents.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginSurface.h"
#include "scripting/PluginTools.h"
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

  static scripting::RunOptions Limited(std::int64_t milliseconds) {
    scripting::RunOptions options;
    options.timeLimit = std::chrono::milliseconds(milliseconds);
    return options;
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
  std::string Dump() {
    const std::string full = model::testing::Dump(*Model().State());
    std::string live;
    for (std::size_t start = 0; start < full.size();) {
      const std::size_t end = std::min(full.find('\n', start), full.size());
      const std::string_view line(full.data() + start, end - start);
      if (!line.ends_with(": deleted") && !line.ends_with(" dead") && !line.starts_with("entities ")) live.append(line).append("\n");
      start = end + 1;
    }
    return live;
  }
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

namespace scripting_testing {

/// Polygons over shared points, counter-clockwise around their fronts.
struct MeshInput {
  std::vector<cgmath::Point3<double>> points;
  std::vector<std::vector<std::uint32_t>> polygons;
};

/// The closed box from `lo` to `hi` with its fronts outward.
inline MeshInput BoxInput(const cgmath::Point3<double>& lo, const cgmath::Point3<double>& hi) {
  MeshInput mesh;
  for (int i = 0; i < 8; ++i) {
    mesh.points.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  }
  mesh.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return mesh;
}

/// Both meshes as one: points at exactly the same place become one point.
inline MeshInput Joined(MeshInput a, const MeshInput& b) {
  std::vector<std::uint32_t> index;
  for (const auto& point : b.points) {
    const auto it = std::find(a.points.begin(), a.points.end(), point);
    index.push_back(static_cast<std::uint32_t>(it - a.points.begin()));
    if (it == a.points.end()) a.points.push_back(point);
  }
  for (auto polygon : b.polygons) {
    for (std::uint32_t& i : polygon) i = index[i];
    a.polygons.push_back(polygon);
  }
  return a;
}

/// The mesh's faces in `context`: one vertex per point and one edge per pair of neighbouring
/// points, shared by the faces that use it.
inline std::vector<model::Face> AddMeshFaces(model::ModelBuilder& builder, const model::Entities& context,
                                             const MeshInput& mesh,
                                             model::Visibility visibility = model::Visibility::Visible) {
  std::vector<model::Vertex> vertices;
  for (const auto& point : mesh.points) vertices.push_back(builder.AddVertex(context, point));
  std::map<std::pair<std::uint32_t, std::uint32_t>, model::Edge> edges;
  std::vector<model::Face> faces;
  for (const auto& polygon : mesh.polygons) {
    std::vector<model::EdgeUse> uses;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const std::uint32_t a = polygon[i];
      const std::uint32_t b = polygon[(i + 1) % polygon.size()];
      const auto key = std::minmax(a, b);
      auto found = edges.find(key);
      if (found == edges.end()) {
        found = edges.emplace(key, builder.AddEdge(context, vertices[key.first], vertices[key.second], std::nullopt,
                                                   {})).first;
      }
      uses.push_back(builder.AddEdgeUse(context, found->second,
                                        a == key.first ? model::UseDirection::Forward : model::UseDirection::Reversed));
    }
    const std::vector<model::Loop> loops{builder.AddLoop(context, uses)};
    faces.push_back(builder.AddFace(context, loops, std::nullopt, visibility, std::nullopt));
  }
  return faces;
}

/// A group in the root holding `meshes`, built by `build` in its context, placed by `placement`.
inline model::Group AddMeshGroup(model::ModelBuilder& builder, const std::vector<MeshInput>& meshes,
                                 const cgmath::Affine3<double>& placement = cgmath::Affine3<double>{}) {
  const model::ComponentDefinition definition = builder.AddDefinition("", {});
  for (const MeshInput& mesh : meshes) AddMeshFaces(builder, definition.Entities(), mesh);
  return builder.AddGroup(builder.RootContext(), "", definition, placement, std::nullopt, model::Visibility::Visible);
}

}  // namespace scripting_testing
