// The application's own plugin coordinator in the real window: every plugin request the
// interface can queue is the coordinator's and leaves the message line empty; a plugin command
// with an icon gets a tool-bar button that runs it; two modal dialogs stack and Escape closes
// the one on top; a hostile plugin's widgets stay in its own window, do not stop the program,
// and a draw that never ends is cut short by Escape with the title put back; and the plugins
// start only once a large model given on the command line is in.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/PluginFolders.h"
#include "app/support/PluginWindowFixture.h"
#include "app/support/WindowHarness.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><rect x="4" y="4" width="16" height="16"/></svg>)";

bool HasSanitizerReport(const std::string& errors) {
  return errors.find("AddressSanitizer") != std::string::npos || errors.find("LeakSanitizer") != std::string::npos ||
         errors.find("runtime error:") != std::string::npos;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

/// One surface line of the "extensions" verb.
struct SurfaceLine {
  std::uint64_t generation = 0;
  bool open = false;
  std::string widgets;  ///< "LABEL=KEY" joined by "|"
};

class PluginCoordinatorWindowTest : public app_testing::PluginWindowFixture {
 protected:
  PluginCoordinatorWindowTest() : PluginWindowFixture("plugin-coordinator-window") {}
  static std::vector<std::string> Extensions(app_testing::WindowHarness& app) {
    return Split(app.Ask("extensions").value_or(""), '\n');
  }
  /// The line of `extensions` that starts with `prefix`; empty without one.
  static std::string Line(app_testing::WindowHarness& app, const std::string& prefix) {
    for (const std::string& line : Extensions(app)) {
      if (line.starts_with(prefix)) return line;
    }
    return {};
  }
  static std::optional<SurfaceLine> Surface(app_testing::WindowHarness& app, const std::string& name) {
    std::istringstream in(Line(app, "surface " + name + " "));
    std::string word, id, kind, open;
    SurfaceLine line;
    if (!(in >> word >> id >> line.generation >> kind >> open >> line.widgets)) return std::nullopt;
    line.open = open == "open";
    return line;
  }
  /// The key of the widget labelled `label` in `widgets`.
  static std::string KeyOf(const std::string& widgets, const std::string& label) {
    for (const std::string& pair : Split(widgets, '|')) {
      if (pair.starts_with(label + "=")) return pair.substr(label.size() + 1);
    }
    return {};
  }
  static std::size_t FaceCount(app_testing::WindowHarness& app) {
    return Split(app.Ask("faces").value_or(""), ';').size();
  }
  /// Syncs until the root context holds `count` faces; false when it does not within 50 frames.
  static bool WaitForFaces(app_testing::WindowHarness& app, std::size_t count) {
    for (int frame = 0; frame < 50; ++frame) {
      if (FaceCount(app) == count) return true;
      if (!app.Sync()) return false;
    }
    return false;
  }
  /// Syncs until the `extensions` line starting with `prefix` reads `expected`.
  static bool WaitForLine(app_testing::WindowHarness& app, const std::string& prefix, const std::string& expected) {
    for (int frame = 0; frame < 50; ++frame) {
      if (Line(app, prefix) == expected) return true;
      if (!app.Sync()) return false;
    }
    return false;
  }
  /// Sends one plugin request as the interface queues it, then lets two frames run it.
  static void Send(app_testing::WindowHarness& app, const std::string& request) {
    ASSERT_EQ(app.Ask("pluginrequest", request), "ok") << request;
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.Sync());
    EXPECT_EQ(app.Ask("message").value_or("?"), "") << request;
  }
  /// Closes the file browser when a request opened it.
  static void CloseBrowser(app_testing::WindowHarness& app) {
    for (int frame = 0; frame < 20; ++frame) {
      const std::optional<app_testing::BrowserState> browser = app.Browser();
      if (!browser || !browser->open) return;
      ASSERT_TRUE(app.Key("Escape"));
      ASSERT_TRUE(app.Sync());
    }
    ADD_FAILURE() << "the file browser stayed open";
  }
  /// Quits, and expects a clean end without any sanitizer report.
  static void Quit(app_testing::WindowHarness& app) {
    EXPECT_EQ(app.Ask("quit"), "ok");
    const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(60));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
  }

  /// "hub": a command with an icon in the tool bar and one permission, a panel whose button
  /// adds a face at z = 3, and an importer.
  void WriteHub() {
    app_testing::WritePluginFolder(
        Plugins(), "hub", app_testing::PluginManifest("hub", R"("permissions":{"files.pluginData":true})"),
        "function square(z) {\n"
        "  const m = plenora.activeModel;\n"
        "  m.operation('Hub Face ' + z, () => m.entities.addFace([[0, 0, z], [1, 0, z], [1, 1, z], [0, 1, z]]));\n"
        "}\n"
        "export function activate(context) {\n"
        "  context.registerCommand({ id: 'addface', title: 'Hub Face', icon: 'icons/square.svg', toolbar: true,\n"
        "                            run() { square(2); } });\n"
        "  context.addPanel({ id: 'main', title: 'Hub Panel', draw(ui) {\n"
        "    if (ui.button('Press')) square(3);\n"
        "  } }).show();\n"
        "  context.registerImporter({ id: 'hubfmt', name: 'Hub File', extensions: ['hub'], import() {} });\n"
        "}\n",
        {{"icons/square.svg", kIcon}});
  }
};

TEST_F(PluginCoordinatorWindowTest, EveryPluginRequestOfTheWindowIsTheCoordinatorsAndLeavesTheMessageLineEmpty) {
  WriteHub();
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(ReadyWith(app, "Press"));
  ASSERT_EQ(Line(app, "plugin hub "), "plugin hub on granted 0/1 commands 1");
  const std::optional<SurfaceLine> panel = Surface(app, "hub/main");
  ASSERT_TRUE(panel);
  ASSERT_TRUE(panel->open);
  const std::string press = KeyOf(panel->widgets, "Press");
  ASSERT_FALSE(press.empty()) << panel->widgets;
  const std::size_t faces = FaceCount(app);

  // A command, then the panel's button pressed by a widget event of the panel's generation.
  Send(app, "command hub addface");
  EXPECT_TRUE(WaitForFaces(app, faces + 1));
  Send(app, "input hub main " + std::to_string(panel->generation) + " " + press + " bool 1");
  EXPECT_TRUE(WaitForFaces(app, faces + 2));
  EXPECT_TRUE(app.Ask("steps").value_or("").ends_with("Hub Face 2|Hub Face 3")) << app.Ask("steps").value_or("");

  // The panel closed and opened again.
  Send(app, "surface hub main 0");
  EXPECT_TRUE(app.WaitForItemGone("Press"));
  EXPECT_FALSE(Surface(app, "hub/main").value_or(SurfaceLine{}).open);
  Send(app, "surface hub main 1");
  EXPECT_TRUE(app.WaitForItem("Press"));

  // Permissions, reloading and the catalog's address.
  Send(app, "grant hub 1");
  EXPECT_TRUE(WaitForLine(app, "plugin hub ", "plugin hub on granted 1/1 commands 1"));
  Send(app, "grant hub 0");
  EXPECT_TRUE(WaitForLine(app, "plugin hub ", "plugin hub on granted 0/1 commands 1"));
  Send(app, "reload 1");
  EXPECT_EQ(Line(app, "reload "), "reload 1");
  Send(app, "reload 0");
  EXPECT_EQ(Line(app, "reload "), "reload 0");
  Send(app, "catalog http://127.0.0.1:9/catalog.json");
  EXPECT_EQ(Line(app, "catalog "), "catalog http://127.0.0.1:9/catalog.json");

  // The importer's file dialog, the install dialog and an install declined.
  Send(app, "format hub hubfmt 0");
  CloseBrowser(app);
  Send(app, "install");
  CloseBrowser(app);
  Send(app, "confirm 0");
  EXPECT_EQ(FaceCount(app), faces + 2);

  // Turned off, the plugin's panel and button go; turned on, they come back.
  Send(app, "enable hub 0");
  EXPECT_TRUE(WaitForLine(app, "plugin hub ", "plugin hub off granted 0/1 commands 0"));
  EXPECT_TRUE(app.WaitForItemGone("Press"));
  Send(app, "enable hub 1");
  EXPECT_TRUE(WaitForLine(app, "plugin hub ", "plugin hub on granted 0/1 commands 1"));
  EXPECT_TRUE(app.WaitForItem("Press"));
  EXPECT_EQ(app.Ask("message").value_or("?"), "");
  Quit(app);
}

TEST_F(PluginCoordinatorWindowTest, ACommandWithAnIconHasAToolBarButtonThatRunsIt) {
  WriteHub();
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(ReadyWith(app, "Press"));
  // In a 960 px window the plugin's button, the last of the bar, is among those the bar's
  // "more" button lists.
  const auto openMore = [&app] {
    const std::vector<std::array<double, 4>> more = app.ItemRects("##more");
    if (more.empty()) return false;
    const std::array<double, 4> button = more.back();
    return app.MoveTo(static_cast<int>(button[0] + button[2] / 2), static_cast<int>(button[1] + button[3] / 2)) &&
           app.Sync() && app.Press(1) && app.Release(1) && app.Sync();
  };
  ASSERT_TRUE(openMore());
  ASSERT_TRUE(app.WaitForItem("Hub Face"));
  const std::size_t faces = FaceCount(app);
  ASSERT_TRUE(app.ClickItem("Hub Face"));
  EXPECT_TRUE(WaitForFaces(app, faces + 1));
  EXPECT_TRUE(app.Ask("steps").value_or("").ends_with("Hub Face 2"));
  EXPECT_EQ(app.Ask("message").value_or("?"), "");

  // Without the plugin its button goes.
  Send(app, "enable hub 0");
  ASSERT_TRUE(WaitForLine(app, "plugin hub ", "plugin hub off granted 0/1 commands 0"));
  ASSERT_TRUE(openMore());
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.ItemRect("Hub Face"), std::nullopt);
  Quit(app);
}

TEST_F(PluginCoordinatorWindowTest, TwoModalDialogsStackAndWhenThePluginClosesTheFirstEscapeClosesTheSecond) {
  app_testing::WritePluginFolder(
      Plugins(), "asker", app_testing::PluginManifest("asker"),
      "let first = null;\n"
      "export function activate(context) {\n"
      "  context.registerCommand({ id: 'ask', title: 'Ask', run() {\n"
      "    first = context.showDialog({ id: 'first', title: 'First', modal: true, draw(ui) { ui.text('one'); } });\n"
      "    context.showDialog({ id: 'second', title: 'Second', modal: true, draw(ui) { ui.button('Inner'); } });\n"
      "  } });\n"
      "  context.registerCommand({ id: 'closefirst', title: 'Close First', run() { first.close(); } });\n"
      "}\n");
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  ASSERT_TRUE(WaitForLine(app, "plugin asker ", "plugin asker on granted 0/0 commands 2")) << ErrorOutput();
  Send(app, "command asker ask");
  ASSERT_TRUE(app.WaitForItem("Inner"));
  const std::string firstName = "First###plugin:asker/first";
  const std::string secondName = "Second###plugin:asker/second";
  EXPECT_TRUE(app.WindowRect(firstName));
  const std::optional<std::array<double, 4>> second = app.WindowRect(secondName);
  ASSERT_TRUE(second);
  // Centred in the 960 by 640 window.
  EXPECT_NEAR((*second)[0] + (*second)[2] / 2, 480.0, 2.0);
  EXPECT_NEAR((*second)[1] + (*second)[3] / 2, 320.0, 2.0);

  Send(app, "command asker closefirst");
  for (int frame = 0; frame < 20 && app.WindowRect(firstName); ++frame) ASSERT_TRUE(app.Sync());
  EXPECT_FALSE(app.WindowRect(firstName));
  ASSERT_TRUE(app.WindowRect(secondName)) << "the second is opened again alone";
  ASSERT_TRUE(app.WaitForItem("Inner"));

  ASSERT_TRUE(app.Key("Escape"));
  EXPECT_TRUE(app.WaitForItemGone("Inner"));
  EXPECT_FALSE(Surface(app, "asker/second").value_or(SurfaceLine{.open = true}).open);
  EXPECT_EQ(app.Ask("message").value_or("?"), "");
  Quit(app);
}

TEST_F(PluginCoordinatorWindowTest, AHostilePluginStaysInItsWindowAndADrawThatNeverEndsStopsAtEscape) {
  app_testing::WritePluginFolder(
      Plugins(), "hostile", app_testing::PluginManifest("hostile"),
      "let spin = false;\n"
      "function nest(ui, depth) {\n"
      "  if (depth === 0) { ui.button('Deepest'); return; }\n"
      "  ui.section('Level ' + depth, () => nest(ui, depth - 1), { open: true });\n"
      "}\n"
      "function tree(depth) {\n"
      "  return { id: 't' + depth, open: true, children: depth === 0 ? [] : [tree(depth - 1)] };\n"
      "}\n"
      "export function activate(context) {\n"
      "  context.addPanel({ id: 'hostile', title: 'x###Extensions', draw(ui) {\n"
      "    if (ui.button('Spin')) spin = true;\n"
      "    if (spin) for (;;) {}\n"
      "    ui.columns(Array.from({ length: 600 }, (_, i) => () => ui.text('c' + i)));\n"
      "    ui.table('Wide', Array.from({ length: 600 }, (_, i) => 'T' + i), [{ id: 'r', cells: ['a'] }], null);\n"
      "    ui.canvas('Tall', 1e38, () => {});\n"
      "    ui.textBox('Lines', 'x', { lines: 2000000000 });\n"
      "    ui.tree('Tree', [tree(63)], null);\n"
      "    nest(ui, 63);\n"
      "  } }).show();\n"
      "  context.registerCommand({ id: 'hello', title: 'Hello', run() { context.showMessage('hello'); } });\n"
      "}\n");
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(ReadyWith(app, "Spin")) << app.Ask("extensions").value_or("");
  // A title may hold "###": the window's identity is still the plugin's own.
  const std::string window = "x###Extensions###plugin:hostile/hostile";
  const std::optional<std::array<double, 4>> hostile = app.WindowRect(window);
  ASSERT_TRUE(hostile);
  const std::optional<std::array<double, 4>> spin = app.ItemRect("Spin");
  ASSERT_TRUE(spin);
  EXPECT_GE((*spin)[0], (*hostile)[0]);
  EXPECT_LE((*spin)[0] + (*spin)[2], (*hostile)[0] + (*hostile)[2]) << "its widgets are in its own window";
  EXPECT_EQ(app.WindowRect("###Extensions"), std::nullopt);
  EXPECT_FALSE(app.ItemRects("Level 63").empty()) << "the outermost of the nested sections";

  // The loop starts with the click's event; the title says so after a second, Escape ends it.
  const std::string base = "Plenora - box.plen";
  ASSERT_EQ(app_testing::WaitForTitle(base, app.Process()), base);
  ASSERT_TRUE(app.ClickItem("Spin"));
  const std::string running = base + " \u2014 Running script, press Esc to stop";
  ASSERT_EQ(app_testing::WaitForTitle(running, app.Process()), running);
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app_testing::WaitForTitle(base, app.Process()), base);
  std::string error;
  for (int frame = 0; frame < 50 && error.find("Stopped: it took longer than") == std::string::npos; ++frame) {
    ASSERT_TRUE(app.Sync());
    error = Line(app, "error hostile/hostile ");
  }
  EXPECT_NE(error.find("Stopped: it took longer than"), std::string::npos) << error;

  // The window goes on answering, and so does the plugin's command.
  Send(app, "command hostile hello");
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("quit"), "ok");
  const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(60));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
  const std::string log = app_testing::ReadFile(Data() / "plenora.log");
  EXPECT_EQ(Count(log, "Stopped: it took longer than"), 1u) << "logged once:\n" << log;
}

// A model that takes a while to load: the plugins start only once it is in, so a plugin sees
// all of its vertices when it starts.
TEST_F(PluginCoordinatorWindowTest, ThePluginsStartOnlyOnceTheModelOfTheCommandLineIsIn) {
  std::vector<std::array<cgmath::Point3<double>, 2>> boxes;
  for (int i = 0; i < 3000; ++i) {
    const double x = (i % 100) * 2.0;
    const double y = (i / 100) * 2.0;
    boxes.push_back({cgmath::Point3<double>{x, y, 0}, cgmath::Point3<double>{x + 1, y + 1, 1}});
  }
  const fs::path big = Scratch() / "big.plen";
  app_testing::WriteProjectAt(big, app_testing::BoxesModel(boxes, {0, 0, 1, 1}),
                              model::Camera({100, -300, 100}, {100, 100, 0}, {0, 0, 1}, true, 45.0));
  app_testing::WritePluginFolder(Plugins(), "counter", app_testing::PluginManifest("counter"),
                                 "export function activate(context) {\n"
                                 "  const vertices = plenora.activeModel.entities.vertices.length;\n"
                                 "  context.addPanel({ id: 'count', title: 'Count', draw(ui) {\n"
                                 "    ui.button('Vertices ' + vertices);\n"
                                 "  } }).show();\n"
                                 "}\n");
  const auto started = std::chrono::steady_clock::now();
  app_testing::WindowHarness& app = Start(app_testing::ScratchEnvironment(Scratch()), big);
  ASSERT_TRUE(Ready(app));
  EXPECT_TRUE(app.WaitForItem("Vertices 24000", 100))
      << app.Ask("extensions").value_or("") << "\n" << ErrorOutput();
  EXPECT_EQ(FaceCount(app), 18000u);
  std::cout << "[ info ] big.plen loaded and plugins drawn after "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
  // The window goes on answering with the plugins running.
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(app.Sync());
  Quit(app);
}

}  // namespace
