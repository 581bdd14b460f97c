// The script windows in the real window: a file the editor reopens from the layout file runs
// against the model from its "Run" button, Save As gives a bare name the script extension,
// lines typed into the console run and show their output in its transcript, the editor
// colours keywords, strings, comments and line numbers in the theme's palette, and a click
// and the keys place the caret in a long script.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/support/ScreenPixels.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

/// The Scripting menu's entry for the console: its icon glyph, two spaces and the name.
constexpr const char* kConsoleEntry = "\xEE\x80\x85  Script Console";

class ScriptWindowsWindowTest : public ::testing::Test {
 protected:
  app_testing::WindowHarness::Environment Environment() const {
    return app_testing::ScratchEnvironment(scratch_.path());
  }
  fs::path Write(const std::string& name, const std::string& text) const {
    const fs::path path = scratch_.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  /// The layout file that reopens the editor on `script` at start.
  void OpenEditorAtStart(const fs::path& script) const {
    fs::create_directories(scratch_.path() / "data");
    Write("data/plenora_gui.ini", "[PlenoraScriptEditor][State]\nOpen=1\nFile=" + script.string() + "\n\n");
  }
  /// A new folder for a harness's channel.
  fs::path Channel(const std::string& name) const {
    const fs::path channel = scratch_.path() / name;
    fs::create_directories(channel);
    return channel;
  }
  /// Waits, frame by frame, until the console's transcript holds `text`; the transcript.
  static std::string WaitForTranscript(app_testing::WindowHarness& app, const std::string& text) {
    std::string transcript;
    for (int i = 0; i < 200; ++i) {
      transcript = app.Ask("console").value_or("");
      if (transcript.find(text) != std::string::npos || !app.Sync()) break;
    }
    return transcript;
  }
  /// Opens the script console from the Scripting menu and waits until its field takes input.
  static bool OpenConsole(app_testing::WindowHarness& app) {
    if (!app_testing::ClickMenuPath(app, {"Scripting", kConsoleEntry}) || !app.WaitForItem("##Input")) {
      return false;
    }
    for (int i = 0; i < 3; ++i) {
      if (!app.Sync()) return false;
    }
    return true;
  }
  testing_support::ScratchFolder scratch_{"script-windows"};
};


TEST_F(ScriptWindowsWindowTest, TheEditorRunsItsFileAgainstTheModel) {
  const fs::path script = Write("square.js",
                                "const model = plenora.activeModel;\n"
                                "model.operation('Square', () =>\n"
                                "  model.entities.addFace([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]));\n");
  OpenEditorAtStart(script);
  const fs::path channel = Channel("channel");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(app.WaitForItem("Run Selection"));
  EXPECT_EQ(app.Ask("modified"), "0");
  EXPECT_EQ(app.Ask("faces"), "");
  ASSERT_TRUE(app.ClickItem("Run"));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("modified"), "1") << app.Ask("message").value_or("");
  EXPECT_NE(app.Ask("faces").value_or(""), "");
}

TEST_F(ScriptWindowsWindowTest, SaveAsAddsTheScriptExtensionOnlyToANameWithoutOne) {
  const std::string text = "console.log('kept');\n";
  const fs::path script = Write("first.js", text);
  fs::create_directories(scratch_.path() / "out");
  OpenEditorAtStart(script);
  const fs::path channel = Channel("channel");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  for (const char* name : {"tool", "tool.mjs"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(app.WaitForItem("Run Selection"));
    ASSERT_TRUE(app.ClickItem("Save As..."));
    ASSERT_TRUE(app.WaitForItem("Cancel"));
    app_testing::EnterName(app, (scratch_.path() / "out" / name).string());
    ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  }
  for (int i = 0; i < 100 && !fs::exists(scratch_.path() / "out" / "tool.mjs"); ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app_testing::ReadFile(scratch_.path() / "out" / "tool.js"), text);
  EXPECT_EQ(app_testing::ReadFile(scratch_.path() / "out" / "tool.mjs"), text);
  EXPECT_FALSE(fs::exists(scratch_.path() / "out" / "tool"));
  EXPECT_FALSE(fs::exists(scratch_.path() / "out" / "tool.mjs.js"));
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

TEST_F(ScriptWindowsWindowTest, LinesTypedIntoTheConsoleRunAndTheirOutputShows) {
  const fs::path channel = Channel("channel");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(OpenConsole(app));

  // One complete line runs at once.
  ASSERT_TRUE(app.Type("console.log(\"sum\", 1 + 2)"));
  ASSERT_TRUE(app.Key("Return"));
  std::string transcript = WaitForTranscript(app, "sum 3\n");
  EXPECT_NE(transcript.find("> console.log(\"sum\", 1 + 2)\nsum 3\n"), std::string::npos) << transcript;

  // An open entry gathers lines until an empty one ends it; the field keeps the focus.
  ASSERT_TRUE(app.Type("if (true) {"));
  ASSERT_TRUE(app.Key("Return"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("console.log(\"inside\")"));
  ASSERT_TRUE(app.Key("Return"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("}"));
  ASSERT_TRUE(app.Key("Return"));
  transcript = WaitForTranscript(app, "inside\n");
  EXPECT_NE(transcript.find("> if (true) {\n... console.log(\"inside\")\n... }\ninside\n"), std::string::npos)
      << transcript;
  EXPECT_EQ(app.Ask("modified"), "0");
  EXPECT_EQ(app.Ask("quit"), "ok");
}

// A loop of promise reactions never returns to the frame; Escape ends it as it ends a plain
// loop, long before its memory limit, and the console takes the next line.
TEST_F(ScriptWindowsWindowTest, EscapeStopsAMicrotaskLoopTypedIntoTheConsole) {
  struct EscapeReleased {
    ~EscapeReleased() { [[maybe_unused]] const int ignored = std::system("xdotool keyup Escape >/dev/null 2>&1"); }
  } release;
  const fs::path channel = Channel("channel");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(OpenConsole(app));

  ASSERT_TRUE(app.Type("const spin = () => Promise.resolve().then(spin); spin();"));
  ASSERT_TRUE(app.Key("Return"));
  // The title says a script runs once it has run for a second.
  const std::string suffix = " \u2014 Running script, press Esc to stop";
  std::string title;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && !title.ends_with(suffix)) {
    title = app_testing::PlenoraTitle();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(title.ends_with(suffix)) << title;
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(app.KeyDown("Escape"));
  std::string transcript = WaitForTranscript(app, "Script canceled");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  ASSERT_TRUE(app.KeyUp("Escape"));
  EXPECT_NE(transcript.find("Script canceled"), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("memory limit"), std::string::npos) << "Escape, not the memory limit, ends it";
  EXPECT_LT(seconds, 10.0) << "the run stops soon after the press";

  // The window answers and the console runs the next line (Escape also left its field).
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.ClickItem("##Input"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("console.log(\"after\", 2 * 3)"));
  ASSERT_TRUE(app.Key("Return"));
  transcript = WaitForTranscript(app, "after 6\n");
  EXPECT_NE(transcript.find("after 6\n"), std::string::npos) << transcript;
  EXPECT_EQ(app.Ask("quit"), "ok");
}

/// Where in a rectangle a colour shows: how many pixels, the mean x and the extreme ys.
struct ColourSpots {
  int count = 0;
  double meanX = 0.0;
  int top = 1 << 20;
  int bottom = -1;
};
ColourSpots Find(const app_testing::GrabImage& grab, int x0, int y0, int x1, int y1, std::uint32_t rgb, int tolerance) {
  ColourSpots spots;
  double sumX = 0.0;
  for (int y = std::max(y0, 0); y < std::min(y1, grab.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, grab.width); ++x) {
      if (app_testing::Distance(grab.At(x, y), app_testing::PixelOf(rgb)) > tolerance) continue;
      ++spots.count;
      sumX += x;
      spots.top = std::min(spots.top, y);
      spots.bottom = std::max(spots.bottom, y);
    }
  }
  if (spots.count > 0) spots.meanX = sumX / spots.count;
  return spots;
}

/// `a` at `alpha` over `b`, both 0xRRGGBB.
std::uint32_t Over(std::uint32_t a, double alpha, std::uint32_t b) {
  std::uint32_t out = 0;
  for (const int shift : {16, 8, 0}) {
    const double c = alpha * ((a >> shift) & 0xFF) + (1.0 - alpha) * ((b >> shift) & 0xFF);
    out |= static_cast<std::uint32_t>(std::lround(c)) << shift;
  }
  return out;
}

TEST_F(ScriptWindowsWindowTest, TheEditorColoursKeywordsStringsCommentsAndLineNumbers) {
  struct Case {
    const char* theme;
    std::uint32_t keyword, string, comment;
    std::uint32_t number;         ///< the theme's muted text colour
    std::uint32_t currentNumber;  ///< the theme's text colour
    std::uint32_t gutter;
  };
  const Case cases[] = {
      {"dark", 0x569CD6, 0xCE9178, 0x6A9955, 0xAAAEBC, 0xEEEFF4, 0x1E1E1E},
      {"light", 0x0000C8, 0xA31515, 0x008000, 0x59626E, 0x191C21, 0xF3F3F3},
  };
  const fs::path script = Write("colours.js", "const s = \"a\"; // c\ns;\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    OpenEditorAtStart(script);
    Write("data/preferences.json", std::string("{\"theme\": \"") + c.theme + "\"}\n");
    const fs::path channel = Channel(std::string("channel-") + c.theme);
    app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
    ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
    ASSERT_TRUE(app.WaitForItem("Run Selection"));
    const std::optional<std::array<double, 4>> text = app.ItemRect("##text");
    ASSERT_TRUE(text);
    const fs::path grabPath = scratch_.path() / (std::string("editor-") + c.theme + ".ppm");
    ASSERT_TRUE(app.Grab(grabPath));
    const std::optional<app_testing::GrabImage> grab = app_testing::ReadGrab(grabPath);
    ASSERT_TRUE(grab);
    const int left = static_cast<int>((*text)[0]);
    const int top = static_cast<int>((*text)[1]);

    // The gutter left of the text: "1" on the cursor's line in the text colour, "2" below it in
    // the muted colour at 60 % over the gutter.
    const ColourSpots current = Find(*grab, left - 60, top, left, top + 40, c.currentNumber, 12);
    ASSERT_GE(current.count, 3) << "the current line's number";
    const ColourSpots number =
        Find(*grab, left - 60, current.bottom + 1, left, top + 60, Over(c.number, 0.6, c.gutter), 8);
    EXPECT_GE(number.count, 3) << "the second line's number";
    EXPECT_EQ(Find(*grab, left - 60, current.bottom + 1, left, top + 60, c.number, 8).count, 0)
        << "the number is not drawn at full strength";

    // The first line: the keyword, then the string, then the comment, each in its colour (the
    // thin glyphs cover few pixels whole, so the match is loose).
    const int lineTop = current.top - 4;
    const int lineBottom = current.bottom + 4;
    const int right = left + static_cast<int>((*text)[2]);
    const ColourSpots keyword = Find(*grab, left, lineTop, right, lineBottom, c.keyword, 40);
    const ColourSpots string = Find(*grab, left, lineTop, right, lineBottom, c.string, 40);
    const ColourSpots comment = Find(*grab, left, lineTop, right, lineBottom, c.comment, 40);
    EXPECT_GE(keyword.count, 2) << "const";
    EXPECT_GE(string.count, 2) << "\"a\"";
    EXPECT_GE(comment.count, 2) << "// c";
    EXPECT_LT(keyword.meanX, string.meanX);
    EXPECT_LT(string.meanX, comment.meanX);
    EXPECT_EQ(app.Ask("quit"), "ok");
    EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
  }
}

TEST_F(ScriptWindowsWindowTest, AClickInALongScriptPlacesTheCaretAndKeysReachItsEnd) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "v" + std::to_string(100000 + i) + "=" + std::to_string(i) + ";\n";
  const fs::path script = Write("long.js", text);
  OpenEditorAtStart(script);
  const fs::path channel = Channel("channel");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(app.WaitForItem("Run Selection"));
  const std::optional<std::array<double, 4>> area = app.ItemRect("##text");
  ASSERT_TRUE(area);
  // The text starts 8 by 5 pixels into the input, 14 pixels a line: the start of line 11.
  ASSERT_TRUE(app.MoveTo(static_cast<int>((*area)[0]) + 9, static_cast<int>((*area)[1]) + 5 + 14 * 10 + 7));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("X"));
  ASSERT_TRUE(app.Key("ctrl+End"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("Y"));
  ASSERT_TRUE(app.Key("ctrl+Home"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("Z"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Key("ctrl+s"));
  std::string expected = text;
  expected.insert(expected.find("v100010="), "X");
  expected = "Z" + expected + "Y";
  std::string saved;
  for (int i = 0; i < 200 && (saved = app_testing::ReadFile(script)) != expected; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(saved.substr(0, 40), expected.substr(0, 40));
  EXPECT_EQ(saved.size(), expected.size());
  EXPECT_TRUE(saved == expected) << "the saved script differs from the typed edits";
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
