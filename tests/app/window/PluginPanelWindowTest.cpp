// A plugin's panel in the real window, drawn from its widgets by the application's own plugin
// coordinator: it opens at 320 by 420, a typed width reaches the plugin, and its button adds a
// face of that width that one undo takes back.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/support/PluginFolders.h"
#include "app/support/PluginWindowFixture.h"
#include "app/support/WindowHarness.h"

namespace {

class PluginPanelWindowTest : public app_testing::PluginWindowFixture {
 protected:
  PluginPanelWindowTest() : PluginWindowFixture("plugin-panel-window") {}
  void WritePlugin(const std::string& name, const std::string& entry) {
    app_testing::WritePluginFolder(Plugins(), name, app_testing::PluginManifest(name), entry);
  }
};

TEST_F(PluginPanelWindowTest, APanelsButtonAddsAFaceOfTheTypedWidthThatOneUndoRemoves) {
  WritePlugin("facer",
              "let width = 1;\n"
              "export function activate(context) {\n"
              "  const panel = context.addPanel({ id: 'main', title: 'Face Maker', draw(ui) {\n"
              "    width = ui.number('Width', width, { decimals: 2 });\n"
              "    ui.checkbox('Keep', true);\n"
              "    if (ui.button('Add face')) {\n"
              "      const m = plenora.activeModel;\n"
              "      m.operation('Add Plugin Face',\n"
              "          () => m.entities.addFace([[0, 0, 2], [width, 0, 2], [width, 1, 2], [0, 1, 2]]));\n"
              "    }\n"
              "  } });\n"
              "  panel.show();\n"
              "}\n");
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(ReadyWith(app, "Add face"));
  const std::optional<std::array<double, 4>> panel = app.WindowRect("Face Maker###plugin:facer/main");
  ASSERT_TRUE(panel);
  EXPECT_EQ((*panel)[2], 320.0);
  EXPECT_EQ((*panel)[3], 420.0);

  const std::set<std::string> before = Faces(app);
  // The width typed as a user does, committed with Enter: its field is the row above the
  // check box, in the same value column.
  const std::optional<std::array<double, 4>> keep = app.ItemRect("Keep");
  ASSERT_TRUE(keep);
  const int fieldX = static_cast<int>((*keep)[0] + 40);
  const int fieldY = static_cast<int>((*keep)[1] - (*keep)[3] / 2 - 4);
  ASSERT_TRUE(app.MoveTo(fieldX, fieldY));
  ASSERT_TRUE(app.Burst("click --repeat 2 --delay 80 1"));
  ASSERT_TRUE(app.Key("ctrl+a"));
  ASSERT_TRUE(app.Type("3"));
  ASSERT_TRUE(app.Key("Return"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.ClickItem("Add face"));
  std::set<std::string> after;
  for (int attempt = 0; attempt < 50 && after.size() <= before.size(); ++attempt) {
    ASSERT_TRUE(app.Sync());
    after = Faces(app);
  }
  ASSERT_EQ(after.size(), before.size() + 1) << app.Ask("message").value_or("");
  std::string added;
  for (const std::string& face : after) {
    if (!before.contains(face)) added = face;
  }
  EXPECT_NE(added.find("3 1 2"), std::string::npos) << added;
  EXPECT_EQ(app.Ask("message").value_or("?"), "");
  EXPECT_TRUE(app.Ask("steps").value_or("").ends_with("Add Plugin Face"));

  ASSERT_TRUE(app.Key("ctrl+z"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(Faces(app), before);
  Quit(app);
}

}  // namespace
