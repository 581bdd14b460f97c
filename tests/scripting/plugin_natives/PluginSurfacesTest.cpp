// Plugin panels, dialogs, Properties sections and tool options through the real natives, the
// real runtime and a real document session, frames run in the coordinator's order: adding
// surfaces and their limits, panels kept open in the state file, widget lists kept, refused
// and retried, a Properties section following the selection, gestures that merge into one
// undo step, the document refusing a draw, hostile draws and failed restarts, and dialogs the
// user closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "HostRun.h"
#include "PluginRun.h"

namespace {

using scripting_testing::HostRunTest;
using scripting_testing::NativeCallTest;
using Heard = std::vector<std::string>;

constexpr std::int64_t kSecond = 1'000'000'000;

/// Passes every task to the session but refuses the next `refusals` read tasks, as a document
/// that is busy does.
class RefusingHost : public document::TaskHost {
 public:
  explicit RefusingHost(document::TaskHost& inner) : inner_(inner) {}
  document::TaskResult RunTask(const document::Task& task) override { return inner_.RunTask(task); }
  document::TaskResult ReadTask(const document::Task& task) override {
    if (refusals > 0) {
      --refusals;
      return std::unexpected(
          document::DocumentError{document::DocumentErrorCode::kUnavailable, "The document is busy"});
    }
    return inner_.ReadTask(task);
  }
  document::TaskResult RunQuietTask(const document::Task& task) override { return inner_.RunQuietTask(task); }
  document::TaskResult RunBackgroundTask(const document::Task& task) override { return inner_.RunBackgroundTask(task); }
  int refusals = 0;

 private:
  document::TaskHost& inner_;
};

class PluginSurfacesTest : public HostRunTest {
 protected:
  /// One frame in the coordinator's order as far as the surfaces: the frame start, the view,
  /// change events, then the draw (5000 ms, or 60000 ms with widget events).
  bool DrawFrame(const std::vector<scripting::SurfaceInput>& inputs = {}) { return DrawFrameOn(session_, inputs); }
  bool DrawFrameOn(document::TaskHost& taskHost, const std::vector<scripting::SurfaceInput>& inputs = {}) {
    session_.Update(kWidth, kHeight, 1.0f);
    plugins_.BeginFrame();
    plugins_.SetViewportState(View());
    (void)plugins_.NotifyChanges(taskHost, Limited(5000));
    return plugins_.DrawSurfaces(taskHost, inputs, Limited(inputs.empty() ? 5000 : 60000));
  }

  /// The surface `id` of the plugin at `index`, or null.
  const scripting::PluginSurface* Surface(std::uint64_t index, const std::string& id) {
    for (const scripting::PluginSurface& surface : Record(index).status.surfaces) {
      if (surface.id == id) return &surface;
    }
    return nullptr;
  }
  std::shared_ptr<const std::vector<plugincontract::PluginWidget>> Widgets(std::uint64_t index, const std::string& id) {
    const scripting::PluginSurface* surface = Surface(index, id);
    return surface == nullptr ? nullptr : surface->widgets;
  }
  std::string Error(std::uint64_t index, const std::string& id) {
    const scripting::PluginSurface* surface = Surface(index, id);
    return surface == nullptr || !surface->error ? std::string("-") : *surface->error;
  }

  /// A click on the button `label` of the plugin's surface, in its current generation.
  scripting::SurfaceInput Click(std::uint64_t index, const std::string& surfaceId, const std::string& label,
                                std::uint64_t interaction) {
    return {Record(index).status.manifest.id,
            surfaceId,
            Record(index).status.generation,
            {plugincontract::PluginWidgetEvent{"/" + label, true, interaction}}};
  }

  static Heard Sorted(Heard heard) {
    std::ranges::sort(heard);
    return heard;
  }

  void SetSetting(std::uint64_t index, const std::string& key, nlohmann::json value) {
    Record(index).settings.value[key] = std::move(value);
  }

  /// Frames read this clock from now on, in steady-clock nanoseconds.
  void UseFakeClock() {
    Impl().steadyNow = [this] { return clock_; };
  }
  std::int64_t clock_ = 1000 * kSecond;
};

/// Activation code that makes `answer()` the text the next draw of any surface returns: the
/// draw replaces JSON.stringify once, just before the prelude writes its widgets.
const char* const kAnswering =
    "globalThis.answerNext = (text) => { const real = JSON.stringify;\n"
    "  JSON.stringify = () => { JSON.stringify = real; return text; }; };\n";

// The 200th surface is accepted, tool options counting, and the 201st refused; re-adding with
// the same kind changes title, modal flag and size and keeps the rest; another kind is
// refused and changes nothing.
TEST_F(PluginSurfacesTest, AddingSurfacesTheirLimitAndAddingAgain) {
  Load({Plugin("a",
               "const report = (f) => { try { f(); } catch (e) { context.showMessage(`${e.name}: ${e.message}`); } };\n"
               "context.registerTool({ id: 't', title: 'T', options(ui) { ui.text('o'); } });\n"
               "for (let i = 3; i < 200; ++i) context.addPanel({ id: `p${i}`, title: 'P', draw() {} });\n"
               "const p = context.addPanel({ id: 'p', title: 'First', modal: true, width: 10, height: 20,\n"
               "  draw(ui) { ui.text('x'); } });\n"
               "context.showDialog({ id: 'd', title: 'D', modal: true, width: 5, draw(ui) { ui.text('d'); } });\n"
               "report(() => context.addPanel({ id: 'p200', title: 'P', draw() {} }));\n"
               "p.show();\n"
               "context.registerCommand({ id: 'again', title: 'A', run() {\n"
               "  context.addPanel({ id: 'p', title: 'Second', modal: true, width: -5, height: 30,\n"
               "    draw(ui) { ui.text('x'); } });\n"
               "  report(() => context.showDialog({ id: 'p', title: 'Other', draw() {} }));\n"
               "  report(() => context.addPropertiesSection({ id: 'd', title: 'Other', draw() {} }));\n"
               "} });")});
  ASSERT_FALSE(Record(0).status.error) << *Record(0).status.error;
  EXPECT_EQ(TakeHeard(), Heard{"RangeError: A plugin may add at most 200 panels and dialogs"});
  ASSERT_EQ(Record(0).status.surfaces.size(), 200u);
  EXPECT_EQ(Record(0).status.surfaces.front().id, "@tool/t");
  EXPECT_EQ(Record(0).status.surfaces.front().kind, scripting::SurfaceKind::ToolOptions);
  EXPECT_FALSE(Surface(0, "p200"));
  ASSERT_TRUE(Surface(0, "d"));
  EXPECT_TRUE(Surface(0, "d")->modal);
  EXPECT_TRUE(Surface(0, "d")->open);
  EXPECT_EQ(Surface(0, "d")->width, 5.0f);

  DrawFrame();
  const scripting::PluginSurface* panel = Surface(0, "p");
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->modal);  // modal is for dialogs
  EXPECT_EQ(panel->title, "First");
  const auto widgets = panel->widgets;
  ASSERT_TRUE(widgets);
  Record(0).status.surfaces.back().error = "kept";  // the dialog's; re-adding another keeps it

  ASSERT_TRUE(plugins_.RunCommand(session_, "a", "again", Limited(5000)));
  EXPECT_EQ(TakeHeard(), (Heard{"TypeError: 'p' is already a panel; panels, dialogs and Properties sections need ids "
                                "of their own",
                                "TypeError: 'd' is already a dialog; panels, dialogs and Properties sections need "
                                "ids of their own"}));
  ASSERT_EQ(Record(0).status.surfaces.size(), 200u);
  panel = Surface(0, "p");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->kind, scripting::SurfaceKind::Panel);
  EXPECT_EQ(panel->title, "Second");
  EXPECT_FALSE(panel->modal);
  EXPECT_EQ(panel->width, 0.0f);
  EXPECT_EQ(panel->height, 30.0f);
  EXPECT_TRUE(panel->open);
  EXPECT_EQ(panel->widgets, widgets);
  EXPECT_EQ(Surface(0, "d")->kind, scripting::SurfaceKind::Dialog);
  EXPECT_EQ(Surface(0, "d")->title, "D");
  EXPECT_EQ(Error(0, "d"), "kept");
}

// A panel whose key is kept in the state file opens as it is added, a dialog or Properties
// section with a kept key does not; closing the panel takes its key out of the file, opening
// it puts it back.
TEST_F(PluginSurfacesTest, PanelsKeptOpenInTheStateFile) {
  const std::filesystem::path statePath = scratch_ / "extensions.json";
  std::ofstream(statePath) << R"({"openPanels": ["a/p", "a/s", "b/other"]})";
  scripting::PluginHost host(&runtime_, {}, statePath, {});
  host.SetViewportState(View());
  host.Load(session_,
            std::vector{Plugin("a",
                               "context.addPanel({ id: 'p', title: 'P', draw(ui) {} });\n"
                               "context.addPanel({ id: 'q', title: 'Q', draw(ui) {} });\n"
                               "context.addPropertiesSection({ id: 's', title: 'S', draw(ui) {} });")},
            Limited(60000));
  const std::vector<scripting::PluginStatus> statuses = host.Statuses();
  ASSERT_EQ(statuses.size(), 1u);
  ASSERT_EQ(statuses[0].surfaces.size(), 3u);
  EXPECT_TRUE(statuses[0].surfaces[0].open);
  EXPECT_FALSE(statuses[0].surfaces[1].open);
  EXPECT_FALSE(statuses[0].surfaces[2].open);

  const auto kept = [&] {
    std::ifstream in(statePath);
    return nlohmann::json::parse(in, nullptr, false).value("openPanels", nlohmann::json::array());
  };
  struct Step {
    const char* surface;
    bool open;
    nlohmann::json file;
  };
  const Step steps[] = {
      {"p", false, {"a/s", "b/other"}},
      {"p", true, {"a/p", "a/s", "b/other"}},
      {"q", true, {"a/p", "a/q", "a/s", "b/other"}},
      {"q", false, {"a/p", "a/s", "b/other"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.surface) + (step.open ? " opened" : " closed"));
    ASSERT_TRUE(host.SetSurfaceOpen(session_, "a", step.surface, step.open, Limited(5000)));
    EXPECT_EQ(kept(), step.file);
  }
  // The section's open flag follows its draws alone.
  ASSERT_TRUE(host.SetSurfaceOpen(session_, "a", "s", true, Limited(5000)));
  EXPECT_EQ(kept(), (nlohmann::json{"a/p", "a/s", "b/other"}));
}

// A Properties section is drawn every frame, open or not; "null" leaves it closed without
// widgets and forgets the text kept for it.
TEST_F(PluginSurfacesTest, APropertiesSectionAnsweringNull) {
  Load({Plugin("a", "context.addPropertiesSection({ id: 's', title: 'S', draw(ui) { ui.text('never'); } });")});
  ASSERT_TRUE(Surface(0, "s"));
  scripting::PluginSurface& section = Record(0).status.surfaces.front();
  section.open = true;
  section.widgets = std::make_shared<const std::vector<plugincontract::PluginWidget>>(1);
  Record(0).instance.surfaceJson["s"] = "[{}]";
  Record(0).retryAfter["s"] = 0;  // long past
  DrawFrame();
  EXPECT_FALSE(Surface(0, "s")->open);
  EXPECT_FALSE(Surface(0, "s")->widgets);
  EXPECT_FALSE(Record(0).instance.surfaceJson.contains("s"));
  EXPECT_FALSE(Record(0).retryAfter.contains("s"));
  EXPECT_EQ(Error(0, "s"), "-");
}

// A Properties section drawn through the prelude for the selected group that holds the
// plugin's data: open with the tree its draw gives; closed without widgets while nothing that
// holds data is selected; open again, with the data as it stands, when the group is selected
// again; closed while a second group with data is selected beside it.
TEST_F(PluginSurfacesTest, APropertiesSectionShowsForTheSelectedGroupAndReopens) {
  Load({Plugin("a",
               "const m = () => plenora.activeModel;\n"
               "context.addPropertiesSection({ id: 's', title: 'S',\n"
               "  draw(ui, container) { ui.text(context.entityData.get(container).name); } });\n"
               "const group = () => m().entities.ofType('Group')[0];\n"
               "context.registerCommand({ id: 'make', title: 'M', run() {\n"
               "  m().operation('Make', () => { const g = m().entities.addGroup();\n"
               "    context.entityData.set(g, { name: 'first' }); m().selection.add(g); });\n"
               "} });\n"
               "context.registerCommand({ id: 'plain', title: 'P', run() {\n"
               "  m().operation('Plain', () => {\n"
               "    m().selection.clear(); m().selection.add(m().entities.addGroup()); });\n"
               "} });\n"
               "context.registerCommand({ id: 'rename', title: 'R', run() {\n"
               "  context.entityData.set(group(), { name: 'second' });\n"
               "  m().selection.clear(); m().selection.add(group());\n"
               "} });\n"
               "context.registerCommand({ id: 'two', title: 'T', run() {\n"
               "  m().operation('Two', () => { const g = m().entities.addGroup();\n"
               "    context.entityData.set(g, { name: 'other' }); m().selection.add(g); });\n"
               "} });\n"
               "context.registerCommand({ id: 'one', title: 'O', run() {\n"
               "  m().selection.clear(); m().selection.add(group());\n"
               "} });")});
  ASSERT_FALSE(Record(0).status.error) << *Record(0).status.error;
  const auto shown = [&]() -> std::string {
    const scripting::PluginSurface* section = Surface(0, "s");
    if (section == nullptr) return "missing";
    if (!section->widgets) return section->open ? "open without widgets" : "closed";
    if (!section->open) return "closed with widgets";
    std::string texts;
    for (const plugincontract::PluginWidget& widget : *section->widgets) texts += widget.text + ";";
    return texts;
  };
  DrawFrame();
  EXPECT_EQ(shown(), "closed");
  ASSERT_TRUE(plugins_.RunCommand(session_, "a", "make", Limited(5000)));
  DrawFrame();
  EXPECT_EQ(shown(), "first;");
  EXPECT_EQ(Error(0, "s"), "-");
  // A group without the plugin's data selected instead: the section shows nothing.
  ASSERT_TRUE(plugins_.RunCommand(session_, "a", "plain", Limited(5000)));
  DrawFrame();
  EXPECT_EQ(shown(), "closed");
  EXPECT_FALSE(Record(0).instance.surfaceJson.contains("s"));
  ASSERT_TRUE(plugins_.RunCommand(session_, "a", "rename", Limited(5000)));
  DrawFrame();
  EXPECT_EQ(shown(), "second;");
  EXPECT_EQ(Error(0, "s"), "-");
  // Two groups with data selected: the section is for one selected container only.
  ASSERT_TRUE(plugins_.RunCommand(session_, "a", "two", Limited(5000)));
  DrawFrame();
  EXPECT_EQ(shown(), "closed");
  ASSERT_TRUE(plugins_.RunCommand(session_, "a", "one", Limited(5000)));
  DrawFrame();
  EXPECT_EQ(shown(), "second;");
}

// The same text in two frames is read once and the widgets are shared; a new text is read.
TEST_F(PluginSurfacesTest, TheSameWidgetTextKeepsItsWidgets) {
  Load({Plugin("a",
               "let draws = 0;\n"
               "context.addPanel({ id: 'p', title: 'P', draw(ui) { ui.text(String(Math.floor(draws++ / 2))); } })"
               ".show();")});
  DrawFrame();
  const auto first = Widgets(0, "p");
  ASSERT_TRUE(first);
  DrawFrame();
  EXPECT_EQ(Widgets(0, "p"), first);
  DrawFrame();
  const auto third = Widgets(0, "p");
  ASSERT_TRUE(third);
  EXPECT_NE(third, first);
  ASSERT_EQ(third->size(), 1u);
  EXPECT_EQ(third->front().text, "1");
}

// Widget texts up to 8 MiB are read; one byte more is refused and retried after 1 s with the
// widgets kept, as is a malformed text, which is read (and refused) again after the wait.
TEST_F(PluginSurfacesTest, WidgetTextsTooLongOrMalformed) {
  UseFakeClock();
  Load({Plugin("a", std::string(kAnswering) +
                        "const head = '[{\"kind\":\"text\",\"key\":\"/t\",\"text\":\"';\n"
                        "context.addPanel({ id: 'p', title: 'P', draw(ui) {\n"
                        "  context.showMessage('drawn');\n"
                        "  const size = context.settings.get('size', 0);\n"
                        "  const text = context.settings.get('text', null);\n"
                        "  if (size > 0) answerNext(head + 'x'.repeat(size - head.length - 3) + '\"}]');\n"
                        "  else if (text !== null) answerNext(text);\n"
                        "  else ui.text('small');\n"
                        "} }).show();")});
  DrawFrame();
  ASSERT_TRUE(Widgets(0, "p"));
  EXPECT_EQ(TakeHeard(), Heard{"drawn"});

  struct Row {
    const char* what;
    nlohmann::json size;
    nlohmann::json text;
    const char* error;  ///< "-" for none
    bool widgetsKept;
  };
  const Row rows[] = {
      {"exactly 8 MiB", 8388608, nullptr, "-", false},
      {"one byte more", 8388609, nullptr, "The panel's widgets take more than 8 MiB", true},
      {"not a list", 0, R"({"kind":"text"})", "Malformed widgets: The widget list is not a JSON array", true},
      {"a bad widget", 0, R"([{"kind":"nonsense"}])", "Malformed widgets: ", true},
      {"small again", 0, nullptr, "-", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetSetting(0, "size", row.size);
    SetSetting(0, "text", row.text);
    clock_ += 5 * kSecond;
    const auto before = Widgets(0, "p");
    DrawFrame();
    EXPECT_EQ(TakeHeard(), Heard{"drawn"});
    EXPECT_EQ(Error(0, "p").rfind(row.error, 0), 0u) << Error(0, "p");
    if (row.widgetsKept) {
      EXPECT_EQ(Widgets(0, "p"), before);
      // Not drawn again without user input until a second after the frame that failed.
      clock_ += kSecond - 1;
      DrawFrame();
      EXPECT_EQ(TakeHeard(), Heard{});
      clock_ += 1;
      DrawFrame();
      EXPECT_EQ(TakeHeard(), Heard{"drawn"});
      EXPECT_EQ(Error(0, "p").rfind(row.error, 0), 0u) << Error(0, "p");
      EXPECT_EQ(Widgets(0, "p"), before);
    } else {
      ASSERT_TRUE(Widgets(0, "p"));
      EXPECT_NE(Widgets(0, "p"), before);
      ASSERT_EQ(Widgets(0, "p")->size(), 1u);
      if (row.size > 0) {
        // All but the 38 bytes of the widget around it.
        EXPECT_EQ(Widgets(0, "p")->front().text.size(), row.size.get<std::size_t>() - 38);
      }
    }
  }
}

// Widget events of one nonzero interaction in two frames, each committing, are one undo step;
// another interaction, another model, another edit or an undo between make a new step, and
// no edit is lost.
TEST_F(PluginSurfacesTest, OneGestureIsOneUndoStep) {
  const std::string panel =
      "context.addPanel({ id: 'p', title: 'P', draw(ui) {\n"
      "  ui.button('Other');\n"
      "  if (!ui.button('Add')) return;\n"
      "  const m = plenora.activeModel;\n"
      "  const k = globalThis.edits = (globalThis.edits ?? 0) + 1;\n"
      "  const x = 10 * context.settings.get('row', 0);\n"
      "  m.operation(`Add ${k}`, () => m.entities.addEdges([[x, k, 0], [x + 1, k, 0]]));\n"
      "} }).show();";
  enum class Between { Nothing, OtherModel, UserEdit, UserEditUndone, GestureWithoutEdit };
  struct Row {
    const char* what;
    std::uint64_t first;
    std::uint64_t second;
    Between between;
    /// New undo steps and edges of the model the second frame edits: counted from before the
    /// first frame in the session, from before the second frame in the other model.
    std::uint64_t steps;
    std::uint64_t edges;
    bool merged;  ///< the second click's edge joined the first click's step
  };
  const Row rows[] = {
      {"one interaction", 7, 7, Between::Nothing, 1, 2, true},
      {"another interaction", 7, 8, Between::Nothing, 2, 2, false},
      {"no interaction", 0, 0, Between::Nothing, 2, 2, false},
      {"another model", 7, 7, Between::OtherModel, 1, 1, false},
      {"an edit between", 7, 7, Between::UserEdit, 3, 3, false},
      {"an undo between", 7, 7, Between::UserEditUndone, 2, 2, false},
      {"another gesture that edits nothing between", 7, 7, Between::GestureWithoutEdit, 2, 2, false},
  };
  const auto userEdit = [](model::Model& model, double y) {
    auto op = model.BeginOperation("User");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(model.RootContext().AddEdge(*op, {5, y, 0}, {6, y, 0}, std::nullopt, model::FaceFill{}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A host of its own for each row: no gesture of an earlier row is remembered.
    scripting::PluginHost host(&runtime_, {}, {}, {});
    host.SetViewportState(View());
    host.Load(session_, std::vector{Plugin("a", panel)}, Limited(60000));
    scripting::PluginRecord& record = *scripting::PluginHostTesting::Impl(host).plugins.at(0);
    // Each row draws where no edge of an earlier row lies.
    const double rowY = 100.0 + static_cast<double>(&row - rows);
    record.settings.value["row"] = &row - rows;
    const auto click = [&](std::uint64_t interaction) {
      return std::vector<scripting::SurfaceInput>{
          {"a", "p", record.status.generation, {plugincontract::PluginWidgetEvent{"/Add", true, interaction}}}};
    };
    scripting_testing::FakeTaskHost other;
    document::TaskHost* second = &session_;
    model::Model& session = session_.GetModel();
    std::uint64_t steps = session.GetUndoCount();
    std::uint64_t edges = session.RootContext().Edges().size();
    host.BeginFrame();
    EXPECT_TRUE(host.DrawSurfaces(session_, click(row.first), Limited(60000)));
    EXPECT_EQ(session.RootContext().Edges().size(), edges + 1);
    switch (row.between) {
      case Between::Nothing:
        break;
      case Between::OtherModel:
        // The other model's newest step has the revision the gesture's edit left, so only the
        // model's identity tells them apart.
        for (double y = 0; other.Model().GetRevision() < session.GetRevision() && y < 1000; ++y) {
          userEdit(other.Model(), y);
        }
        ASSERT_EQ(other.Model().GetRevision(), session.GetRevision());
        second = &other;
        steps = other.Model().GetUndoCount();
        edges = other.Model().RootContext().Edges().size();
        break;
      case Between::UserEdit:
        userEdit(session, rowY);
        break;
      case Between::UserEditUndone:
        userEdit(session, rowY);
        ASSERT_TRUE(session.Undo());
        break;
      case Between::GestureWithoutEdit:
        host.BeginFrame();
        EXPECT_TRUE(host.DrawSurfaces(session_,
                                      std::vector<scripting::SurfaceInput>{
                                          {"a", "p", record.status.generation, {{"/Other", true, row.first + 1}}}},
                                      Limited(60000)));
        break;
    }
    model::Model& edited = second == &session_ ? session : other.Model();
    const std::uint64_t edgesBefore = edited.RootContext().Edges().size();
    host.BeginFrame();
    EXPECT_TRUE(host.DrawSurfaces(*second, click(row.second), Limited(60000)));
    EXPECT_FALSE(record.status.surfaces.front().error) << *record.status.surfaces.front().error;
    EXPECT_EQ(edited.GetUndoCount(), steps + row.steps);
    EXPECT_EQ(edited.RootContext().Edges().size(), edges + row.edges);
    // The second click's edge is there, whichever step holds it.
    EXPECT_EQ(edited.RootContext().Edges().size(), edgesBefore + 1);
    EXPECT_EQ(edited.GetUndoName(), row.merged ? "Add 1" : "Add 2");
  }
}

// Events made for an earlier run of the plugin are not user input: the surface is drawn
// read-only and nothing is edited; events for a closed panel are dropped.
TEST_F(PluginSurfacesTest, EventsOfAnEarlierRunOrAClosedPanelAreDropped) {
  Load({Plugin("a",
               "const draw = (ui) => { if (ui.button('Add')) {\n"
               "  const m = plenora.activeModel; m.operation('Add', () => m.entities.addEdges([[0, 0, 0], [1, 0, 0]]));"
               " } };\n"
               "context.addPanel({ id: 'p', title: 'P', draw }).show();\n"
               "context.addPanel({ id: 'closed', title: 'C', draw });")});
  scripting::SurfaceInput stale = Click(0, "p", "Add", 3);
  --stale.generation;
  EXPECT_FALSE(DrawFrame({stale, Click(0, "closed", "Add", 3)}));
  EXPECT_EQ(session_.GetModel().RootContext().Edges().size(), 0u);
  EXPECT_EQ(Error(0, "p"), "-");
  EXPECT_FALSE(Widgets(0, "closed"));
  EXPECT_TRUE(DrawFrame({Click(0, "p", "Add", 3)}));
  EXPECT_EQ(session_.GetModel().RootContext().Edges().size(), 1u);
}

// Draws with user input edit, quietly for tool options; draws without it only read.
TEST_F(PluginSurfacesTest, TheDocumentAccessOfEachDraw) {
  Load({Plugin("a",
               "context.addPanel({ id: 'p', title: 'P', draw(ui) { ui.button('B'); } });\n"
               "context.registerTool({ id: 't', title: 'T', options(ui) { ui.button('B'); } });")});
  struct Row {
    const char* surface;
    bool input;
    const char* entry;
  };
  const Row rows[] = {
      {"p", true, "RunTask"},
      {"@tool/t", true, "RunQuietTask"},
      {"p", false, "ReadTask"},
      {"@tool/t", false, "ReadTask"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.surface) + (row.input ? " with input" : ""));
    for (scripting::PluginSurface& surface : Record(0).status.surfaces) surface.open = surface.id == row.surface;
    host_.lastEntry.clear();
    plugins_.BeginFrame();
    std::vector<scripting::SurfaceInput> inputs;
    if (row.input) inputs.push_back(Click(0, row.surface, "B", 0));
    EXPECT_EQ(plugins_.DrawSurfaces(host_, inputs, Limited(5000)), row.input);
    EXPECT_EQ(host_.lastEntry, row.entry);
    EXPECT_TRUE(Widgets(0, row.surface));
  }
}

// When the document refuses a draw, no later surface is drawn in that frame and the refused
// surface keeps its error and widgets.
TEST_F(PluginSurfacesTest, TheDocumentRefusingADrawEndsTheFrame) {
  const auto counting = [](const std::string& id) {
    return "context.addPanel({ id: 'p', title: 'P', draw(ui) { context.showMessage('" + id +
           "'); ui.text('t'); } }).show();\n"
           "context.addPanel({ id: 'q', title: 'Q', draw(ui) { context.showMessage('" +
           id + "/q'); ui.text('t'); } }).show();";
  };
  Load({Plugin("a", counting("a")), Plugin("b", counting("b"))});
  DrawFrame();
  EXPECT_EQ(TakeHeard().size(), 4u);
  Record(0).status.surfaces.front().error = "earlier";
  Record(1).status.surfaces.front().error = "earlier";
  const auto widgets = std::vector{Widgets(0, "p"), Widgets(1, "p")};
  for (int frame = 0; frame < 2; ++frame) {  // each plugin goes first once
    SCOPED_TRACE(frame);
    RefusingHost refusing(session_);
    refusing.refusals = 1;
    session_.Update(kWidth, kHeight, 1.0f);
    plugins_.BeginFrame();
    plugins_.SetViewportState(View());
    EXPECT_FALSE(plugins_.DrawSurfaces(refusing, {}, Limited(5000)));
    EXPECT_EQ(TakeHeard(), Heard{});
    EXPECT_EQ(Error(0, "p"), "earlier");
    EXPECT_EQ(Error(1, "p"), "earlier");
    EXPECT_EQ((std::vector{Widgets(0, "p"), Widgets(1, "p")}), widgets);
  }
  DrawFrame();
  EXPECT_EQ(TakeHeard().size(), 4u);
  EXPECT_EQ(Error(0, "p"), "-");
}

// A draw nobody asked for that runs past 1 s stops its surface and restarts the plugin; the
// other surfaces and plugins are drawn in the same frame. The stopped surface shows why on
// every frame until it is opened again, by the user or the plugin; user input draws it.
TEST_F(PluginSurfacesTest, ADrawPastOneSecondStopsItsSurface) {
  Load({Plugin("a",
               "context.addPanel({ id: 'slow', title: 'S', draw(ui) {\n"
               "  context.showMessage('slow'); ui.text('s');\n"
               "  if (context.settings.get('loop', false)) for (;;) {}\n"
               "} }).show();\n"
               "for (let i = 0; i < 20; ++i) context.addPanel({ id: `p${i}`, title: 'P', draw(ui) { ui.text('p'); } })"
               ".show();\n"
               "const again = context.addPanel({ id: 'slow', title: 'S', draw(ui) {\n"
               "  context.showMessage('slow'); ui.text('s');\n"
               "  if (context.settings.get('loop', false)) for (;;) {}\n"
               "} });\n"
               "context.registerCommand({ id: 'reopen', title: 'R', run() { again.hide(); again.show(); } });"),
        Plugin("b",
               "context.addPanel({ id: 'other', title: 'O', draw(ui) { context.showMessage('other'); ui.text('o'); } })"
               ".show();")});
  DrawFrame();
  const auto slowWidgets = Widgets(0, "slow");
  ASSERT_TRUE(slowWidgets);
  TakeHeard();

  SetSetting(0, "loop", true);
  const std::uint64_t generation = Record(0).status.generation;
  EXPECT_FALSE(DrawFrame());
  EXPECT_EQ(Record(0).status.generation, generation + 1);
  ASSERT_TRUE(Record(0).instance.engine);
  EXPECT_EQ(Error(0, "slow").substr(0, Error(0, "slow").find('\n')),
            "Script stopped: it ran longer than its 1 s time limit");
  EXPECT_NE(Error(0, "slow").find("\nThe plugin was restarted, so its earlier state is gone"), std::string::npos);
  // The restarted plugin's other panels and the other plugin were drawn in the same frame.
  EXPECT_TRUE(Widgets(0, "p19"));
  EXPECT_EQ(Sorted(TakeHeard()), (Heard{"other", "slow"}));
  EXPECT_TRUE(Record(0).stoppedSurfaces.contains("slow"));

  const std::string stopped = "Stopped: it took longer than 1 s to draw. Close and reopen it to try again.";
  SetSetting(0, "loop", false);
  for (int frame = 0; frame < 2; ++frame) {
    DrawFrame();
    EXPECT_EQ(Sorted(TakeHeard()), Heard{"other"});
    EXPECT_EQ(Error(0, "slow"), stopped);
  }
  // User input draws it even while stopped.
  EXPECT_TRUE(DrawFrame({Click(0, "slow", "s", 0)}));
  EXPECT_EQ(Sorted(TakeHeard()), (Heard{"other", "slow"}));
  EXPECT_EQ(Error(0, "slow"), "-");
  DrawFrame();
  EXPECT_EQ(Error(0, "slow"), stopped);
  EXPECT_EQ(Sorted(TakeHeard()), Heard{"other"});

  // Opened again by the user.
  ASSERT_TRUE(plugins_.SetSurfaceOpen(session_, "a", "slow", false, Limited(5000)));
  ASSERT_TRUE(plugins_.SetSurfaceOpen(session_, "a", "slow", true, Limited(5000)));
  DrawFrame();
  EXPECT_EQ(Sorted(TakeHeard()), (Heard{"other", "slow"}));
  EXPECT_EQ(Error(0, "slow"), "-");
  EXPECT_FALSE(Record(0).stoppedSurfaces.contains("slow"));

  // Opened again by the plugin.
  Record(0).stoppedSurfaces.insert("slow");
  DrawFrame();
  EXPECT_EQ(Sorted(TakeHeard()), Heard{"other"});
  ASSERT_TRUE(plugins_.RunCommand(session_, "a", "reopen", Limited(5000)));
  DrawFrame();
  EXPECT_EQ(Sorted(TakeHeard()), (Heard{"other", "slow"}));
  EXPECT_EQ(Error(0, "slow"), "-");
}

// A draw past 1 s whose plugin then fails to start again asks for a synchronisation: the
// plugin is stopped with the start's error, while the other plugin is still drawn that frame.
// A frame after that, with nothing drawn for the stopped plugin, asks for none.
TEST_F(PluginSurfacesTest, ADrawWhosePluginFailsToRestartAsksForASynchronisation) {
  Load({Plugin("a",
               "if (context.settings.get('refuse', false)) throw new Error('not again');\n"
               "context.addPanel({ id: 'slow', title: 'S', draw(ui) {\n"
               "  ui.text('s'); if (context.settings.get('loop', false)) for (;;) {}\n"
               "} }).show();"),
        Plugin("b",
               "context.addPanel({ id: 'other', title: 'O', draw(ui) { context.showMessage('other'); ui.text('o'); } })"
               ".show();")});
  EXPECT_FALSE(DrawFrame());
  TakeHeard();
  SetSetting(0, "loop", true);
  SetSetting(0, "refuse", true);
  const std::uint64_t generation = Record(0).status.generation;
  EXPECT_TRUE(DrawFrame());
  EXPECT_FALSE(Record(0).instance.engine);
  ASSERT_TRUE(Record(0).status.error);
  EXPECT_NE(Record(0).status.error->find("not again"), std::string::npos) << *Record(0).status.error;
  EXPECT_EQ(Record(0).status.generation, generation + 1);
  EXPECT_EQ(TakeHeard(), Heard{"other"});
  EXPECT_FALSE(DrawFrame());
  EXPECT_EQ(TakeHeard(), Heard{"other"});
}

// A draw that edits without user input, or throws, shows the run's error, keeps its widgets
// and is retried after 1 s; the model is left as it was.
TEST_F(PluginSurfacesTest, DrawsThatEditWithoutInputOrThrowAreRetried) {
  UseFakeClock();
  Load({Plugin("a",
               "context.addPanel({ id: 'p', title: 'P', draw(ui) {\n"
               "  context.showMessage('drawn'); ui.text('t');\n"
               "  const m = plenora.activeModel;\n"
               "  if (context.settings.get('edit', false)) m.operation('Edit', () => m.entities.addEdges([[0, 0, 0], "
               "[1, 0, 0]]));\n"
               "  if (context.settings.get('throw', false)) throw new Error('broken draw');\n"
               "} }).show();")});
  struct Row {
    const char* setting;
    const char* error;
  };
  const Row rows[] = {
      {"edit", "ModelError: Listeners, isEnabled, isChecked and draw functions only read the model"},
      {"throw", "Error: broken draw"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setting);
    SetSetting(0, row.setting, false);
    clock_ += 5 * kSecond;
    DrawFrame();
    const auto widgets = Widgets(0, "p");
    ASSERT_TRUE(widgets);
    TakeHeard();
    SetSetting(0, row.setting, true);
    clock_ += 5 * kSecond;
    DrawFrame();
    EXPECT_EQ(TakeHeard(), Heard{"drawn"});
    EXPECT_NE(Error(0, "p").find(row.error), std::string::npos) << Error(0, "p");
    EXPECT_EQ(Widgets(0, "p"), widgets);
    EXPECT_FALSE(Record(0).stoppedSurfaces.contains("p"));
    clock_ += kSecond / 2;
    DrawFrame();
    EXPECT_EQ(TakeHeard(), Heard{});
    clock_ += kSecond / 2;
    DrawFrame();
    EXPECT_EQ(TakeHeard(), Heard{"drawn"});
    EXPECT_EQ(Widgets(0, "p"), widgets);
    EXPECT_EQ(session_.GetModel().RootContext().Edges().size(), 0u);
    SetSetting(0, row.setting, false);
  }
}

// The user closing a dialog runs its onClose with edit access and returns its error; the
// dialog stays closed. The plugin closing it runs no onClose. Unknown plugins and surfaces
// are refused.
TEST_F(PluginSurfacesTest, DialogsClosedByTheUser) {
  Load({Plugin("a",
               "context.showDialog({ id: 'bad', title: 'B', draw(ui) { ui.text('b'); },\n"
               "  onClose() { throw new Error('cannot close'); } });\n"
               "const good = context.showDialog({ id: 'good', title: 'G', draw(ui) { ui.text('g'); }, onClose() {\n"
               "  context.showMessage('closed');\n"
               "  const m = plenora.activeModel; m.operation('Close', () => m.entities.addEdges([[0, 0, 0], [1, 0, "
               "0]]));\n"
               "} });\n"
               "context.registerCommand({ id: 'shut', title: 'S', run() { good.close(); } });\n"
               "context.registerCommand({ id: 'open', title: 'O', run() { context.showDialog({ id: 'good', title: "
               "'G', draw() {} }); } });")});
  DrawFrame();

  const auto closed = plugins_.SetSurfaceOpen(session_, "a", "bad", false, Limited(5000));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().kind, 4u);
  EXPECT_NE(closed.error().message.find("cannot close"), std::string::npos) << closed.error().message;
  EXPECT_FALSE(Surface(0, "bad")->open);
  // Closing what is closed runs nothing.
  EXPECT_TRUE(plugins_.SetSurfaceOpen(session_, "a", "bad", false, Limited(5000)));

  ASSERT_TRUE(plugins_.SetSurfaceOpen(session_, "a", "good", false, Limited(5000)));
  EXPECT_EQ(TakeHeard(), Heard{"closed"});
  EXPECT_EQ(session_.GetModel().RootContext().Edges().size(), 1u);
  ASSERT_TRUE(plugins_.RunCommand(session_, "a", "open", Limited(5000)));
  EXPECT_TRUE(Surface(0, "good")->open);
  ASSERT_TRUE(plugins_.RunCommand(session_, "a", "shut", Limited(5000)));
  EXPECT_FALSE(Surface(0, "good")->open);
  EXPECT_EQ(TakeHeard(), Heard{});

  struct Refusal {
    const char* plugin;
    const char* surface;
    const char* message;
  };
  const Refusal refusals[] = {
      {"zz", "bad", "No plugin 'zz' is running"},
      {"a", "nope", "The plugin 'Plugin a' has no panel or dialog 'nope'"},
  };
  for (const Refusal& refusal : refusals) {
    const auto refused = plugins_.SetSurfaceOpen(session_, refusal.plugin, refusal.surface, true, Limited(5000));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, 4u);
    EXPECT_EQ(refused.error().message, refusal.message);
  }
}

// The natives called straight: the kind words, sizes, the id and title limits, kept panels
// of each kind, and unknown ids.
class SurfaceNativesTest : public NativeCallTest {
 protected:
  void SetUp() override {
    NativeCallTest::SetUp();
    record_.status.manifest.id = "a";
    plugin_.record = &record_;
    plugin_.surfaces = &record_.status.surfaces;
    plugin_.openPanels = &openPanels_;
    plugin_.saveState = [this] { ++saves_; };
    state_.plugin = &plugin_;
  }
  static std::string Text(const std::string& text) { return nlohmann::json(text).dump(); }

  scripting::PluginRecord record_;
  std::set<std::string> openPanels_ = {"a/panel", "a/dialog", "a/section", "a/@tool/t"};
  int saves_ = 0;
  scripting::PluginNativeContext plugin_;
};

TEST_F(SurfaceNativesTest, AddingReadsKindSizeAndLimits) {
  struct Row {
    std::string arguments;
    const char* error;  ///< null: added
    scripting::SurfaceKind kind;
    bool open;
    float width;
  };
  const std::string longId(256, 'i');
  const std::string longTitle(65536, 't');
  const Row rows[] = {
      {R"(["panel", "P", "panel", true, 3.5, 1])", nullptr, scripting::SurfaceKind::Panel, true, 3.5f},
      {R"(["dialog", "D", "dialog", true, -1, 1])", nullptr, scripting::SurfaceKind::Dialog, false, 0.0f},
      {R"(["section", "S", "properties", false, NaN, 1])", nullptr, scripting::SurfaceKind::Properties, false, 0.0f},
      {R"(["other", "S", "anything", false, 1, 1])", nullptr, scripting::SurfaceKind::Properties, false, 1.0f},
      {R"(["@tool/t", "T", "toolOptions", false, 0, 0])", nullptr, scripting::SurfaceKind::ToolOptions, false, 0.0f},
      {R"(["@tool/t", "T", "panel", false, 0, 0])",
       "'@tool/t' is already a tool's options; panels, dialogs and Properties sections need ids of their own",
       scripting::SurfaceKind::Panel, false, 0.0f},
      {R"(["section", "T", "dialog", false, 0, 0])",
       "'section' is already a Properties section; panels, dialogs and Properties sections need ids of their own",
       scripting::SurfaceKind::Panel, false, 0.0f},
      {"[" + Text(longId) + ", " + Text(longTitle) + R"(, "panel", false, 0, 0])", nullptr,
       scripting::SurfaceKind::Panel, false, 0.0f},
      {"[" + Text(longId + "i") + R"(, "T", "panel", false, 0, 0])",
       "A panel or dialog's id can't be longer than 256 bytes", scripting::SurfaceKind::Panel, false, 0.0f},
      {R"(["x", )" + Text(longTitle + "t") + R"(, "panel", false, 0, 0])",
       "A panel or dialog's title can't be longer than 65536 bytes", scripting::SurfaceKind::Panel, false, 0.0f},
      {R"(["x", "T", "panel", false, "wide", 0])", "Expected a number", scripting::SurfaceKind::Panel, false, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.substr(0, 40));
    const std::size_t before = record_.status.surfaces.size();
    const Outcome outcome = CallNative("addSurface", row.arguments);
    if (row.error != nullptr) {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->message, row.error);
      EXPECT_EQ(record_.status.surfaces.size(), before);
      continue;
    }
    ASSERT_FALSE(outcome.error) << outcome.error->message;
    EXPECT_TRUE(outcome.undefined);
    ASSERT_EQ(record_.status.surfaces.size(), before + 1);
    const scripting::PluginSurface& added = record_.status.surfaces.back();
    EXPECT_EQ(added.kind, row.kind);
    EXPECT_EQ(added.open, row.open);
    EXPECT_EQ(added.width, row.width);
    EXPECT_EQ(added.modal, row.kind == scripting::SurfaceKind::Dialog);
  }
  EXPECT_EQ(saves_, 0);
}

TEST_F(SurfaceNativesTest, OpeningAndAskingByIdAndTheSavedPanels) {
  ASSERT_FALSE(CallNative("addSurface", R"(["p", "P", "panel", false, 0, 0])").error);
  ASSERT_FALSE(CallNative("addSurface", R"(["d", "D", "dialog", false, 0, 0])").error);
  record_.stoppedSurfaces = {"p", "d"};
  record_.retryAfter = {{"p", 1}, {"d", 1}};
  struct Step {
    const char* native;
    const char* arguments;
    const char* error;  ///< null: none
    std::optional<bool> answer;
    int saves;
    bool kept;  ///< "a/p" is among the open panels
  };
  const Step steps[] = {
      {"isSurfaceOpen", R"(["p"])", nullptr, false, 0, false},
      {"setSurfaceOpen", R"(["p", true])", nullptr, std::nullopt, 1, true},
      {"isSurfaceOpen", R"(["p"])", nullptr, true, 1, true},
      {"isSurfaceOpen", R"(["d"])", nullptr, false, 1, true},
      {"setSurfaceOpen", R"(["p", true])", nullptr, std::nullopt, 1, true},  // the key is there already
      {"setSurfaceOpen", R"(["d", true])", nullptr, std::nullopt, 1, true},  // dialogs are not kept
      {"isSurfaceOpen", R"(["d"])", nullptr, true, 1, true},
      {"setSurfaceOpen", R"(["p", false])", nullptr, std::nullopt, 2, false},
      {"setSurfaceOpen", R"(["nope", true])", "This plugin has no panel or dialog 'nope'", std::nullopt, 2, false},
      {"isSurfaceOpen", R"(["nope"])", "This plugin has no panel or dialog 'nope'", std::nullopt, 2, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.native) + step.arguments);
    const Outcome outcome = CallNative(step.native, step.arguments);
    if (step.error != nullptr) {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->message, step.error);
    } else {
      ASSERT_FALSE(outcome.error) << outcome.error->message;
    }
    if (step.answer) {
      EXPECT_EQ(outcome.flag, step.answer);
    }
    EXPECT_EQ(saves_, step.saves);
    EXPECT_EQ(openPanels_.contains("a/p"), step.kept);
  }
  EXPECT_TRUE(record_.stoppedSurfaces.empty());
  EXPECT_TRUE(record_.retryAfter.empty());
  // Only the panel's key came and went.
  EXPECT_EQ(openPanels_, (std::set<std::string>{"a/panel", "a/dialog", "a/section", "a/@tool/t"}));
  EXPECT_FALSE(record_.status.surfaces[0].open);
  EXPECT_TRUE(record_.status.surfaces[1].open);
}

}  // namespace
