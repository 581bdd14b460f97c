// Windows and popups in the real 960 × 640 window: the Script Editor and the Widget Gallery
// open whole inside it at their sizes where those fit and move inside again when it shrinks,
// the error box is as wide as its message; and a renderer that cannot start leaves the menus
// working while the view says why, the window closing with exit code 0.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/support/ScreenPixels.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "app/window/CloseWindow.h"
#include "render/src/renderer/ModelShaderSources.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Rect = std::array<double, 4>;

constexpr Rect kMainWindow{0, 0, 960, 640};
constexpr const char* kEditorEntry = "\xEE\x80\x87  Script Editor";
constexpr const char* kEditorWindow = "\xEE\x80\x87  Script Editor###Script Editor";
constexpr const char* kGalleryWindow = "Widget Gallery###Widget Gallery";

std::string Text(const std::optional<Rect>& rect) {
  if (!rect) return "none";
  return std::to_string((*rect)[0]) + " " + std::to_string((*rect)[1]) + " " + std::to_string((*rect)[2]) + " " +
         std::to_string((*rect)[3]);
}

/// Whether `inner` lies whole inside `outer` (half a pixel of rounding allowed).
bool Inside(const std::optional<Rect>& inner, const Rect& outer) {
  if (!inner) return false;
  const Rect& r = *inner;
  return r[2] > 0 && r[3] > 0 && r[0] >= outer[0] - 0.5 && r[1] >= outer[1] - 0.5 &&
         r[0] + r[2] <= outer[0] + outer[2] + 0.5 && r[1] + r[3] <= outer[1] + outer[3] + 0.5;
}

::testing::AssertionResult WholeInside(const std::optional<Rect>& inner, const Rect& outer, const char* what) {
  if (Inside(inner, outer)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << " at " << Text(inner) << " is not inside " << Text(outer);
}

/// A folder of shader replacements for Mesa (MESA_SHADER_READ_PATH), which finds each by the
/// SHA-1 of the source it replaces: the model's vertex shader becomes one that does not
/// compile, so the renderer cannot start while the interface's own shaders still work.
fs::path BreakTheModelShader(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path source = folder / "model.vert";
  std::ofstream(source, std::ios::binary) << render::detail::kModelVertexShader;
  const std::string sum = app_testing::CommandOutput("sha1sum '" + source.string() + "'");
  EXPECT_GE(sum.size(), 40u) << sum;
  std::ofstream(folder / ("VS_" + sum.substr(0, 40) + ".glsl"), std::ios::binary) << "#version 410\nnot a shader\n";
  return folder;
}

class WindowFitTest : public ::testing::Test {
 protected:
  app_testing::WindowHarness::Environment Environment() const {
    return app_testing::ScratchEnvironment(scratch_.path());
  }
  fs::path Channel(const std::string& name) const {
    const fs::path channel = scratch_.path() / name;
    fs::create_directories(channel);
    return channel;
  }
  /// Opens the Scripting menu's entry `entry`; the window it opens must then draw `item`.
  static void OpenFromScripting(app_testing::WindowHarness& app, const std::string& entry, const std::string& item) {
    ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Scripting", entry}));
    ASSERT_TRUE(app.WaitForItem(item)) << item;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
  }
  testing_support::ScratchFolder scratch_{"window-fit"};
};

TEST_F(WindowFitTest, TheScriptEditorAndTheWidgetGalleryOpenWholeInsideAndStayInsideWhenTheWindowShrinks) {
  const fs::path channel = Channel("channel");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");

  // The editor at its 700 × 500, which fits, with its whole tool row.
  OpenFromScripting(app, kEditorEntry, "Run");
  const std::optional<Rect> editor = app.WindowRect(kEditorWindow);
  EXPECT_TRUE(WholeInside(editor, kMainWindow, "the Script Editor"));
  ASSERT_TRUE(editor);
  EXPECT_NEAR((*editor)[2], 700, 0.5);
  EXPECT_NEAR((*editor)[3], 500, 0.5);
  for (const char* button : {"Run", "Run Selection", "Save As..."}) {
    EXPECT_TRUE(WholeInside(app.ItemRect(button), *editor, button));
  }

  // The gallery is 640 tall, more than the room under the menu bar: as tall as that room.
  OpenFromScripting(app, "Widget Gallery", "Widget Gallery");
  const std::optional<Rect> gallery = app.WindowRect(kGalleryWindow);
  EXPECT_TRUE(WholeInside(gallery, kMainWindow, "the Widget Gallery"));
  ASSERT_TRUE(gallery);
  EXPECT_NEAR((*gallery)[2], 380, 0.5);
  EXPECT_GT((*gallery)[3], 560) << "the gallery keeps the room it is given";

  // A smaller window: both windows come back inside it, shrunk where they are wider.
  const Rect smaller{0, 0, 640, 420};
  const std::string id = app_testing::PlenoraWindow();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(app.Burst("windowsize " + id + " 640 420"));
  bool fitted = false;
  for (int i = 0; i < 200 && !fitted; ++i) {
    ASSERT_TRUE(app.Sync());
    fitted = Inside(app.WindowRect(kEditorWindow), smaller) && Inside(app.WindowRect(kGalleryWindow), smaller);
  }
  EXPECT_TRUE(WholeInside(app.WindowRect(kEditorWindow), smaller, "the Script Editor"));
  EXPECT_TRUE(WholeInside(app.WindowRect(kGalleryWindow), smaller, "the Widget Gallery"));
  EXPECT_EQ(app.Ask("quit"), "ok");
}

TEST_F(WindowFitTest, AWindowTheLayoutFileLeftPastTheEdgeOpensWholeInside) {
  // Saved by a larger window: the editor's right part and its Run button would lie outside.
  fs::create_directories(scratch_.path() / "data");
  std::ofstream(scratch_.path() / "data" / "plenora_gui.ini", std::ios::binary)
      << "[Window][###Script Editor]\nPos=620,90\nSize=700,500\nCollapsed=0\n\n"
         "[PlenoraScriptEditor][State]\nOpen=1\n\n";
  const fs::path channel = Channel("channel");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(app.WaitForItem("Run"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
  const std::optional<Rect> editor = app.WindowRect(kEditorWindow);
  EXPECT_TRUE(WholeInside(editor, kMainWindow, "the Script Editor"));
  EXPECT_TRUE(WholeInside(app.ItemRect("Run"), kMainWindow, "its Run button"));
  ASSERT_TRUE(editor);
  EXPECT_NEAR((*editor)[2], 700, 0.5) << "it keeps its saved size, which fits";
  EXPECT_EQ(app.Ask("quit"), "ok");
}

TEST_F(WindowFitTest, TheErrorBoxIsAsWideAsItsMessage) {
  const fs::path channel = Channel("channel");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"File", "Export glTF..."}));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  app_testing::EnterName(app, (scratch_.path() / "model.glb").string());
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  ASSERT_TRUE(app.WaitForItem("OK"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
  // An empty model has nothing to export, and the export says so on the message line.
  EXPECT_EQ(app.Ask("message"), "The model has no visible faces to export.");

  const std::optional<Rect> box = app.WindowRect("Application error");
  EXPECT_TRUE(WholeInside(box, kMainWindow, "the error box"));
  const std::optional<Rect> ok = app.ItemRect("OK");
  EXPECT_TRUE(WholeInside(ok, box.value_or(Rect{}), "its OK button"));
  ASSERT_TRUE(box && ok);
  // The message is one line: the box is far wider than its button, and the button sits
  // right under the title bar and that line.
  EXPECT_GT((*box)[2], 2.0 * (*ok)[2]) << Text(box);
  EXPECT_LT((*ok)[1] - (*box)[1], 3.2 * (*ok)[3]) << Text(box) << " / " << Text(ok);
  ASSERT_TRUE(app.ClickItem("OK"));
  EXPECT_TRUE(app.WaitForItemGone("OK"));
  EXPECT_EQ(app.Ask("quit"), "ok");
}

TEST_F(WindowFitTest, ARendererThatCannotStartLeavesTheMenusWorkingAndTheViewSaysWhy) {
  auto environment = Environment();
  environment["MESA_SHADER_READ_PATH"] = BreakTheModelShader(scratch_.path() / "shaders").string();
  const fs::path channel = Channel("channel");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, environment);
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");

  // The reason, in the error box and across the view.
  ASSERT_TRUE(app.WaitForItem("OK"));
  EXPECT_EQ(app.Ask("message"), "failed to create the model shader");
  const std::optional<Rect> view = app.ViewRect();
  ASSERT_TRUE(view);
  const std::optional<Rect> notice = app.WindowRect("##View unavailable");
  ASSERT_TRUE(notice);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR((*notice)[i], (*view)[i], 1.0) << i;
  ASSERT_TRUE(app.ClickItem("OK"));
  ASSERT_TRUE(app.WaitForItemGone("OK"));
  const fs::path grabPath = scratch_.path() / "view.ppm";
  ASSERT_TRUE(app.Grab(grabPath));
  const std::optional<app_testing::GrabImage> grab = app_testing::ReadGrab(grabPath);
  ASSERT_TRUE(grab);
  const int x0 = static_cast<int>((*view)[0]);
  const int y0 = static_cast<int>((*view)[1]);
  const int x1 = static_cast<int>((*view)[0] + (*view)[2]);
  const int y1 = static_cast<int>((*view)[1] + (*view)[3]);
  const int area = (x1 - x0) * (y1 - y0);
  // The dark theme's window colour fills the view; its text and muted text colours write
  // the two lines across its middle.
  EXPECT_GT(app_testing::CountNear(*grab, x0, y0, x1, y1, app_testing::PixelOf(0x0D0E12)), area * 9 / 10);
  const int midTop = (y0 + y1) / 2 - 40;
  const int midBottom = (y0 + y1) / 2 + 40;
  EXPECT_GT(app_testing::CountNear(*grab, x0, midTop, x1, midBottom, app_testing::PixelOf(0xEEEFF4), 40), 60);
  EXPECT_GT(app_testing::CountNear(*grab, x0, midTop, x1, midBottom, app_testing::PixelOf(0xAAAEBC), 24), 60);

  // The model still takes edits, and a menu opens its window.
  app_testing::DrawALine(app);
  EXPECT_NE(app.Ask("edges").value_or(""), "");
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(app.Ask("modified"), "0");
  OpenFromScripting(app, kEditorEntry, "Run");
  EXPECT_TRUE(WholeInside(app.WindowRect(kEditorWindow), kMainWindow, "the Script Editor"));

  // Closed by the window system's close button: nothing unsaved, exit code 0.
  const std::string title = app_testing::PlenoraTitle();
  ASSERT_FALSE(title.empty());
  ASSERT_TRUE(RequestClose(title));
  const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(30));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("failed to create the model shader"), std::string::npos) << run.out;
}

}  // namespace
