// A plugin's tool in the real window, run by the application's own plugin coordinator: chosen
// from the plugin's submenu of the Extensions menu, it shows its status and measurement in the
// status bar, takes a click and a typed width, adds its face in one undo step, and is ticked in
// the menu while it is active. Its options sit in the view's top-left corner within their
// width bounds, in a narrow view and in a wide one.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/support/PluginFolders.h"
#include "app/support/PluginWindowFixture.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"

namespace {

/// A tool that takes one click, then a typed width, and adds a face that wide at z = 3.
constexpr const char* kRectangler =
    "let clicked = false;\n"
    "export function activate(context) {\n"
    "  const tool = context.registerTool({ id: 'rect', title: 'Plugin Rectangle', snap: true,\n"
    "    activate() { clicked = false; },\n"
    "    onMouseUp(event) { if (event.point !== null) clicked = true; },\n"
    "    onValue(text) {\n"
    "      const width = Number(text);\n"
    "      if (!clicked || !(width > 0)) return;\n"
    "      const m = plenora.activeModel;\n"
    "      m.operation('Plugin Rectangle',\n"
    "          () => m.entities.addFace([[0, 0, 3], [width, 0, 3], [width, 1, 3], [0, 1, 3]]));\n"
    "      clicked = false;\n"
    "    },\n"
    "    onCancel() { clicked = false; },\n"
    "    draw(view) {\n"
    "      tool.status = clicked ? 'Type the width.' : 'Click the first corner.';\n"
    "      tool.measurement = { label: 'Width', value: '' };\n"
    "    },\n"
    "  });\n"
    "}\n";

class PluginToolWindowTest : public app_testing::PluginWindowFixture {
 protected:
  PluginToolWindowTest() : PluginWindowFixture("plugin-tool-window") {}
  void SetUp() override {
    PluginWindowFixture::SetUp();
    app_testing::WritePluginFolder(Plugins(), "rectangler",
                                   R"({"id":"rectangler","name":"Rectangler","version":"1.0","apiVersion":1})",
                                   kRectangler);
  }
};

TEST_F(PluginToolWindowTest, AToolFromTheExtensionsMenuTakesAClickAndATypedWidthAndOneUndoRemovesItsFace) {
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  const std::string builtInTool = app.Ask("tool").value_or("");

  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Extensions", {"Rectangler", 600}, "Plugin Rectangle"}))
      << ErrorOutput();
  ASSERT_EQ(WaitForStatus(app, "Click the first corner."), "Click the first corner.");
  EXPECT_NE(app.Ask("tool").value_or(""), builtInTool);
  EXPECT_NE(app.Ask("valuebox").value_or("").find("Width"), std::string::npos) << app.Ask("valuebox").value_or("");

  const std::set<std::string> before = Faces(app);
  ASSERT_TRUE(app.MoveTo(app_testing::kDefaultViewCentre[0], app_testing::kDefaultViewCentre[1]));
  ASSERT_TRUE(app.Burst("click 1"));
  ASSERT_TRUE(app.MoveTo(app_testing::kDefaultViewCentre[0] + 40, app_testing::kDefaultViewCentre[1]));
  ASSERT_EQ(WaitForStatus(app, "Type the width."), "Type the width.");
  ASSERT_TRUE(app.Type("2"));
  ASSERT_TRUE(app.Key("Return"));
  std::set<std::string> after = before;
  for (int i = 0; i < 200 && after.size() == before.size(); ++i) {
    ASSERT_TRUE(app.Sync());
    after = Faces(app);
  }
  ASSERT_EQ(after.size(), before.size() + 1) << app.Ask("message").value_or("");
  std::string added;
  for (const std::string& face : after) {
    if (!before.contains(face)) added = face;
  }
  EXPECT_NE(added.find("2 1 3"), std::string::npos) << added;
  EXPECT_TRUE(app.Ask("steps").value_or("").ends_with("Plugin Rectangle"));
  EXPECT_EQ(WaitForStatus(app, "Click the first corner."), "Click the first corner.");

  ASSERT_TRUE(app.Key("ctrl+z"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(Faces(app), before);
  Quit(app);
}

/// A tool with options whose heading, the tool's title, is wider than any options window.
constexpr const char* kOptioner =
    "export function activate(context) {\n"
    "  context.registerTool({ id: 'opts', title: kTitle, options(ui) { ui.button('Apply options'); } });\n"
    "}\n"
    "const kTitle = 'Options tool whose long title is much wider than an options window may grow';\n";

TEST_F(PluginToolWindowTest, ItsOptionsSit12PxInsideTheViewAndAre220PxWideIn200PxAnd360PxIn1000Px) {
  app_testing::WritePluginFolder(Plugins(), "optioner",
                                 R"({"id":"optioner","name":"Optioner","version":"1.0","apiVersion":1})", kOptioner);
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  const std::string title = "Options tool whose long title is much wider than an options window may grow";
  const std::string options = title + "###plugin:optioner/@tool/opts";
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Extensions", {"Optioner", 600}, title})) << ErrorOutput();
  ASSERT_TRUE(app.WaitForItem("Apply options")) << app.Ask("message").value_or("");

  for (const auto& [viewWidth, width] : {std::pair{200, 220.0}, std::pair{1000, 360.0}}) {
    SCOPED_TRACE(viewWidth);
    ASSERT_TRUE(app_testing::ResizeViewTo(app, viewWidth)) << "the view is " << (*app.ViewRect())[2] << " wide";
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
    const std::optional<std::array<double, 4>> view = app.ViewRect();
    const std::optional<std::array<double, 4>> window = app.WindowRect(options);
    ASSERT_TRUE(view && window);
    EXPECT_NEAR((*window)[0], (*view)[0] + 12, 0.5);
    EXPECT_NEAR((*window)[1], (*view)[1] + 12, 0.5);
    EXPECT_EQ((*window)[2], width);
    // The options' own widget is drawn inside that window.
    const std::optional<std::array<double, 4>> button = app.ItemRect("Apply options");
    ASSERT_TRUE(button);
    EXPECT_GE((*button)[0], (*window)[0]);
    EXPECT_LE((*button)[1] + (*button)[3], (*window)[1] + (*window)[3]);
  }
  Quit(app);
}

}  // namespace
