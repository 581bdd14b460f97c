// The program's own plugins in the real window, end to end: a box from Extensions > Shapes,
// a rail sweep made by clicks on a profile and two rails, and the model written through
// File > Export STL Model and the file browser. The same steps through a plugin host over
// the same project give the same model and the same file, and admesh reads the file with the
// model's volume.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "document/ProjectFile.h"
#include "document/TaskHost.h"
#include "document/support/OpenDocumentHost.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/EditSupport.h"
#include "plugincontract/PluginToolEvents.h"
#include "plugincontract/PluginWidgetEvents.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginSurface.h"
#include "scripting/PluginTools.h"
#include "scripting/Runtime.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;
using plugincontract::PluginToolEvent;
using plugincontract::PluginToolEventKind;

constexpr const char* kStartProfile = "Click the start profile: a face, curve or chain of edges.";
constexpr const char* kEndProfile =
    "Click the end profile, or click the start profile again or press Enter to sweep one profile.";
constexpr const char* kRail1 = "Click rail 1: a curve or chain of edges.";
constexpr const char* kReady = "Press Enter or double-click to add the sweep. Type a number of sections like 24s.";

/// A unit square standing in y = 0 at x = 4..5, and two 2 m rails from its lower corners
/// towards -y.
model::Model ProfileAndRails() {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  const std::array<P3, 4> corners{{{4, 0, 0}, {5, 0, 0}, {5, 0, 1}, {4, 0, 1}}};
  std::vector<model::Vertex> v;
  for (const P3& p : corners) v.push_back(b.AddVertex(root, p));
  std::vector<model::EdgeUse> uses;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const model::Edge edge = b.AddEdge(root, v[i], v[(i + 1) % v.size()], std::nullopt, {});
    uses.push_back(b.AddEdgeUse(root, edge, model::UseDirection::Forward));
  }
  const model::Loop loop = b.AddLoop(root, uses);
  b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  b.AddEdge(root, v[0], b.AddVertex(root, {4, -2, 0}), std::nullopt, {});
  b.AddEdge(root, v[1], b.AddVertex(root, {5, -2, 0}), std::nullopt, {});
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

/// The model's live rows and its validity, as the harness's dump writes them, without the
/// tombstones that aborted operations leave.
std::string LiveRows(const std::string& dump) {
  std::string live;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with(": deleted") || line.ends_with(" dead") || line.starts_with("entities ")) continue;
    live += line + "\n";
  }
  return live;
}
using OpenDocument = document_testing::OpenDocumentHost;

scripting::RunOptions Limited() {
  scripting::RunOptions options;
  options.timeLimit = std::chrono::milliseconds(60000);
  return options;
}

/// The same steps through a plugin host over the project at `project`: its dump, as the
/// harness writes it, once the STL file is written to `stl`.
std::string HostPath(const fs::path& project, const fs::path& stl) {
  auto read = document::ReadProjectFile(project);
  if (!read) {
    ADD_FAILURE() << read.error();
    return {};
  }
  OpenDocument document(std::move(read->model));
  auto runtime = scripting::Runtime::Create();
  if (!runtime) {
    ADD_FAILURE() << "no runtime";
    return {};
  }
  scripting::PluginHost host(&*runtime, {}, {}, {});
  host.Load(document, scripting::BuiltInPluginFolders(), Limited());
  const auto widgets = [&](const std::string& plugin, const std::string& surface) {
    std::shared_ptr<const std::vector<plugincontract::PluginWidget>> found;
    host.ForEachPlugin([&](const scripting::PluginStatus& status) {
      if (status.manifest.id != plugin) return;
      for (const scripting::PluginSurface& drawn : status.surfaces) {
        if (drawn.id == surface) found = drawn.widgets;
      }
    });
    return found;
  };
  const std::uint64_t modelId = document.Model().GetId();

  host.BeginFrame();
  EXPECT_TRUE(host.RunCommand(document, "shapes", "box", Limited()));
  // Draws the plugin's surfaces, then sets the widget labelled `label` in `surface` to `value`.
  const auto press = [&](const std::string& plugin, const std::string& surface, const std::string& label,
                         plugincontract::PluginWidgetValue value) {
    host.BeginFrame();
    (void)host.DrawSurfaces(document, {}, Limited());
    std::string found;
    std::vector<const plugincontract::PluginWidget*> stack;
    if (const auto drawn = widgets(plugin, surface)) {
      for (const auto& widget : *drawn) stack.push_back(&widget);
    }
    while (!stack.empty()) {
      const plugincontract::PluginWidget* widget = stack.back();
      stack.pop_back();
      if (widget->label == label && found.empty()) found = widget->key;
      for (const auto& child : widget->children) stack.push_back(&child);
    }
    EXPECT_FALSE(found.empty()) << plugin << " " << surface << " has no " << label;
    const std::vector<scripting::SurfaceInput> input{
        {plugin, surface, host.OriginOf(plugin, modelId).generation, {{found, std::move(value), 0}}}};
    host.BeginFrame();
    (void)host.DrawSurfaces(document, input, Limited());
  };
  press("shapes", "add", "Add", true);

  const model::Entities root = document.Model().RootContext();
  const auto release = [](const model::Entity& entity) {
    PluginToolEvent event;
    event.kind = PluginToolEventKind::Up;
    plugincontract::PluginPickedEntity picked;
    picked.leaf = entity.Id();
    event.picked = picked;
    return event;
  };
  const auto key = [](const std::string& name) {
    PluginToolEvent event;
    event.kind = PluginToolEventKind::KeyDown;
    event.key = name;
    return event;
  };
  std::optional<model::Face> profile;
  std::vector<model::Edge> rails;
  for (const model::Face& face : root.Faces()) profile = face;
  for (const model::Edge& edge : root.Edges()) {
    if (edge.Faces().empty()) rails.push_back(edge);
  }
  EXPECT_TRUE(profile.has_value());
  EXPECT_EQ(rails.size(), 2u);
  if (!profile || rails.size() != 2) return {};
  // Rail 1 runs from x = 4.
  if (rails[0].Start().Position().x > 4.5) std::swap(rails[0], rails[1]);
  EXPECT_TRUE(host.SetSurfaceOpen(document, "rail-sweep", "@tool/rail-sweep", true, Limited()));
  PluginToolEvent activate;
  activate.kind = PluginToolEventKind::Activate;
  const std::vector<scripting::ToolInput> sweep{
      {"rail-sweep", "rail-sweep",
       {activate, release(*profile), key("enter"), release(rails[0]), release(rails[1]), key("enter")}}};
  host.BeginFrame();
  (void)host.RunTools(document, sweep, Limited());
  EXPECT_EQ(document.Model().GetUndoName(), "Rail Sweep");

  // The sweep, which stays selected, alone: the profile face it started from lies on its cap.
  host.BeginFrame();
  EXPECT_TRUE(host.RunCommand(document, "stl", "options", Limited()));
  press("stl", "options", "Export only the selection", true);
  press("stl", "options", "OK", true);
  host.BeginFrame();
  EXPECT_TRUE(host.RunFileFormat(document, host.OriginOf("stl", modelId), "stl", true, stl, Limited()));
  EXPECT_EQ(host.TakeNotices(), std::vector<std::string>{"Exported 12 triangles to sweep.stl, in meters"});

  const model::detail::ModelState& state = *document.Model().State();
  std::string text = model::edit_testing::ExactDump(state, state.EntityCount());
  const auto error = model::detail::ValidateModel(state, model::detail::HoleCheck::Complete);
  text += error ? "invalid: " + error->message + "\n" : std::string("valid\n");
  return text;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// admesh's facet count, volume and backwards edges for an STL file.
std::map<std::string, double> Admesh(const fs::path& path) {
  std::string text;
  if (FILE* pipe = ::popen(("admesh '" + path.string() + "' 2>&1").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    EXPECT_EQ(::pclose(pipe), 0) << text;
  }
  std::map<std::string, double> figures;
  const std::vector<std::pair<std::string, std::regex>> patterns = {
      {"facets", std::regex(R"(Number of facets\s*:\s*(\d+))")},
      {"volume", std::regex(R"(Volume\s*:\s*(-?[0-9.]+))")},
      {"backwards", std::regex(R"(Backwards edges\s*:\s*(\d+))")},
      {"normals fixed", std::regex(R"(Normals fixed\s*:\s*(\d+))")},
  };
  for (const auto& [name, pattern] : patterns) {
    std::smatch match;
    if (std::regex_search(text, match, pattern)) figures[name] = std::stod(match[1]);
    else ADD_FAILURE() << "admesh gave no " << name << ":\n" << text;
  }
  return figures;
}

class BuiltInPluginsWindowTest : public ::testing::Test {
 protected:
  /// Frames pass until the status bar shows `text`; the last status seen.
  static std::string WaitForStatus(app_testing::WindowHarness& app, const std::string& text) {
    std::string status;
    for (int i = 0; i < 300 && status != text; ++i) {
      if (!app.Sync()) break;
      status = app.Ask("status").value_or("");
    }
    return status;
  }
  /// Frames pass until the newest undo step is `name`; all the steps.
  static std::string WaitForStep(app_testing::WindowHarness& app, const std::string& name) {
    std::string steps;
    for (int i = 0; i < 300 && !steps.ends_with(name); ++i) {
      if (!app.Sync()) break;
      steps = app.Ask("steps").value_or("");
    }
    return steps;
  }
  static void ClickAt(app_testing::WindowHarness& app, const P3& p) {
    const auto at = app.ScreenOf(p.x, p.y, p.z);
    ASSERT_TRUE(at.has_value());
    ASSERT_TRUE(app.MoveTo((*at)[0], (*at)[1]));
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.Burst("click 1"));
  }

  testing_support::ScratchFolder scratch_{"builtin-plugins-window"};
};

TEST_F(BuiltInPluginsWindowTest, ABoxARailSweepByClicksAndAnStlExportMatchTheHostPath) {
  const fs::path project = scratch_.path() / "sweep.plen";
  app_testing::WriteProjectAt(project, ProfileAndRails(),
                              // The tool's options cover the view's left half.
                              model::Camera({3, -6, 3.5}, {3, -1, 0.4}, {0, 0, 1}, true, 45.0));
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  fs::create_directories(scratch_.path() / "host");
  const fs::path hostStl = scratch_.path() / "host" / "sweep.stl";
  const std::string expected = HostPath(project, hostStl);
  ASSERT_NE(expected.find("valid\n"), std::string::npos) << expected;
  ASSERT_EQ(expected.find("invalid"), std::string::npos) << expected;

  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, project,
                                 app_testing::ScratchEnvironment(scratch_.path()));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");

  // Extensions > Shapes > Box..., then Add at the dialog's defaults.
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Extensions", {"Shapes", 600}, "Box..."}))
      << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(app.WaitForItem("Add"));
  ASSERT_TRUE(app.ClickItem("Add"));
  ASSERT_TRUE(WaitForStep(app, "Add Box").ends_with("Add Box")) << app.Ask("message").value_or("");

  // Extensions > Rail Sweep > Rail Sweep; the profile, Enter for one profile, the two rails.
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Extensions", "Rail Sweep"}));
  // The submenu's tool has the plugin's name too: the innermost of the two.
  for (int i = 0; i < 200 && app.Ask("itemcount", "Rail Sweep") != "2"; ++i) ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("itemcount", "Rail Sweep"), "2");
  ASSERT_TRUE(app.ClickLastItem("Rail Sweep"));
  ASSERT_EQ(WaitForStatus(app, kStartProfile), kStartProfile);
  ClickAt(app, {4.5, 0, 0.5});
  ASSERT_EQ(WaitForStatus(app, kEndProfile), kEndProfile);
  ASSERT_TRUE(app.Key("Return"));
  ASSERT_EQ(WaitForStatus(app, kRail1), kRail1);
  ClickAt(app, {4, -1, 0});
  const std::string rail2 = "Click rail 2: a curve or chain of edges.";
  ASSERT_EQ(WaitForStatus(app, rail2), rail2);
  ClickAt(app, {5, -1, 0});
  ASSERT_EQ(WaitForStatus(app, kReady), kReady);
  ASSERT_TRUE(app.Key("Return"));
  ASSERT_TRUE(WaitForStep(app, "Rail Sweep").ends_with("Add Box|Rail Sweep")) << app.Ask("steps").value_or("");

  // Extensions > STL > STL Options...: only the selection, the sweep.
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Extensions", "STL", "STL Options..."}));
  ASSERT_TRUE(app.WaitForItem("Export only the selection"));
  ASSERT_TRUE(app.ClickItem("Export only the selection"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.ClickItem("OK"));
  ASSERT_TRUE(app.WaitForItemGone("Export only the selection"));

  // File > Export STL Model... through the file browser.
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"File", "Export STL Model..."}));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  const fs::path stl = scratch_.path() / "sweep.stl";
  app_testing::EnterName(app, stl.string());
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  for (int i = 0; i < 300 && !fs::exists(stl); ++i) ASSERT_TRUE(app.Sync());

  const fs::path dump = scratch_.path() / "window.dump";
  ASSERT_TRUE(app.Ask("dump", dump.string()).value_or("").starts_with("ok"));
  EXPECT_EQ(app.Ask("quit"), "ok");

  EXPECT_EQ(LiveRows(Bytes(dump)), LiveRows(expected));
  ASSERT_TRUE(fs::exists(stl));
  EXPECT_EQ(Bytes(stl), Bytes(hostStl));
  // The sweep of a unit square along 2 m.
  std::map<std::string, double> figures = Admesh(stl);
  EXPECT_NEAR(figures["volume"], 2.0, 1e-6);
  EXPECT_EQ(figures["facets"], 12);
  EXPECT_EQ(figures["backwards"], 0);
  EXPECT_EQ(figures["normals fixed"], 0);
}

}  // namespace
