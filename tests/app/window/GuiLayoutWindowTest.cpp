// The interface's frame in the real window: the menu row and 60-pixel tool strip at the top
// and the 34-pixel status strip at the bottom hold the interface's bars, the panel column at the
// right shows its two tabbed areas, and the 3D view with the box lies in between. The menus,
// the tool buttons, the status bar's pill and its units are drawn in their rows, and a refused typed
// value outlines the status bar's value box and caret in the error colour. A first start shows
// the default tabs whole, every tab shows its panel at the first quick click, and a folder saved
// into just before File > Exit is where the next start's Open begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using app_testing::CountNear;
using app_testing::GrabImage;
using app_testing::PixelOf;

constexpr int kWidth = 960;
constexpr int kHeight = 640;
// The menu row is one frame height (14-point text, 5 points of padding above and below).
constexpr int kMenuRow = 24;
constexpr int kTopRows = kMenuRow + 60;
constexpr int kStatusRows = 34;
constexpr int kStatusTop = kHeight - kStatusRows;

constexpr std::uint32_t kWindowBackground = 0x0D0E12;
constexpr std::uint32_t kPanelBackground = 0x14151B;
constexpr std::uint32_t kPillBackground = 0x263E66;
constexpr std::uint32_t kText = 0xEEEFF4;
constexpr std::uint32_t kMutedText = 0xAAAEBC;
constexpr std::uint32_t kError = 0xFFADAD;

/// The application in its window on `project` (an empty model without one), with a scratch
/// data folder.
class GuiLayoutWindow : public ::testing::Test {
 protected:
  void Start(const std::optional<fs::path>& project) {
    const fs::path channel = scratch_.path() / "channel";
    fs::create_directories(channel);
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel, project,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
    ASSERT_TRUE(app_->Started());
    ASSERT_TRUE(app_->WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
    ASSERT_TRUE(app_->Sync());
  }
  /// The screen as it is now.
  GrabImage Grab(const std::string& name) {
    const fs::path path = scratch_.path() / name;
    EXPECT_TRUE(app_->Grab(path));
    std::optional<GrabImage> grab = app_testing::ReadGrab(path);
    EXPECT_TRUE(grab) << "unreadable grab " << name;
    if (!grab || grab->width < kWidth || grab->height < kHeight) {
      ADD_FAILURE() << "a grab smaller than the window";
      return {kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3)};
    }
    return *grab;
  }
  void TearDown() override {
    if (app_) (void)app_->Ask("quit");
  }

  testing_support::ScratchFolder scratch_{"gui-layout-window"};
  std::unique_ptr<app_testing::WindowHarness> app_;
};

struct Rect {
  int x0, y0, x1, y1;
};
Rect Whole(const std::array<double, 4>& r) {
  return {static_cast<int>(std::floor(r[0])), static_cast<int>(std::floor(r[1])),
          static_cast<int>(std::ceil(r[0] + r[2])), static_cast<int>(std::ceil(r[1] + r[3]))};
}

/// Pixels of the rectangle that stand out from `background` by more than 60 in a channel.
int Marked(const GrabImage& grab, const Rect& r, std::uint32_t background) {
  int count = 0;
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) count += app_testing::Distance(grab.At(x, y), PixelOf(background)) > 60 ? 1 : 0;
  }
  return count;
}

TEST_F(GuiLayoutWindow, TheBarsRowsThePanelColumnAndTheViewHoldTheirRectangles) {
  const fs::path box = scratch_.path() / "box.plen";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                              model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  ASSERT_NO_FATAL_FAILURE(Start(box));
  const GrabImage grab = Grab("grab.ppm");
  const auto count = [&](int x0, int y0, int x1, int y1, std::uint32_t color) {
    return CountNear(grab, x0, y0, x1, y1, PixelOf(color));
  };

  // The column is 340 / 960 of the width, right of a 3-pixel splitter.
  const int columnLeft = static_cast<int>(std::floor(kWidth - kWidth * (340.0 / kWidth)));
  const int viewRight = columnLeft - 3;
  const int rows = kHeight - kTopRows - kStatusRows;

  // The menu row (window background behind its texts), the tool strip and the status strip
  // (panel background behind their buttons and texts) span the window.
  EXPECT_GT(count(0, 0, kWidth, kMenuRow, kWindowBackground), kWidth * kMenuRow * 8 / 10);
  EXPECT_LT(count(0, 0, kWidth, kMenuRow, kWindowBackground), kWidth * kMenuRow) << "the menus are drawn";
  EXPECT_GT(count(0, kMenuRow + 1, kWidth, kTopRows - 1, kPanelBackground),
            kWidth * (kTopRows - kMenuRow - 2) * 8 / 10);
  EXPECT_GT(count(0, kStatusTop + 1, kWidth, kHeight, kPanelBackground), kWidth * (kStatusRows - 1) * 8 / 10);
  EXPECT_LT(count(0, kStatusTop + 1, kWidth, kHeight, kPanelBackground), kWidth * (kStatusRows - 1))
      << "the status bar's pill and units are drawn";
  // The panel column: mostly panel background (tab titles and the area split aside).
  const int column = (kWidth - columnLeft) * rows;
  EXPECT_GT(count(columnLeft, kTopRows, kWidth, kStatusTop, kPanelBackground), column * 8 / 10);
  // The 3D view holds neither interface colour, and the box is drawn in it.
  const int view = viewRight * rows;
  EXPECT_EQ(count(0, kTopRows, viewRight, kStatusTop, kPanelBackground), 0);
  EXPECT_LT(count(0, kTopRows, viewRight, kStatusTop, kWindowBackground), view / 100);
  int red = 0;
  double sumX = 0.0;
  double sumY = 0.0;
  for (int y = kTopRows; y < kStatusTop; ++y) {
    for (int x = 0; x < viewRight; ++x) {
      const std::uint32_t c = grab.Rgb(x, y);
      if (((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60) {
        ++red;
        sumX += x + 0.5;
        sumY += y + 0.5;
      }
    }
  }
  EXPECT_GT(red, 1000) << "the box shows in the 3D view";

  // The session lays the view out in that rectangle, and the box, seen head on, sits at its
  // centre rather than at the window's.
  std::istringstream area(app_->Ask("viewrect").value_or(""));
  double x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(area >> x >> y >> width >> height);
  EXPECT_NEAR(x, 0.0, 1.0);
  EXPECT_NEAR(y, kTopRows, 1.0);
  EXPECT_NEAR(x + width, viewRight, 1.0);
  EXPECT_NEAR(y + height, kStatusTop, 1.0);
  ASSERT_GT(red, 0);
  EXPECT_NEAR(sumX / red, x + width / 2, 2.0);
  EXPECT_NEAR(sumY / red, y + height / 2, 2.0);
}

TEST_F(GuiLayoutWindow, TheMenusToolButtonsPillAndUnitsAreDrawnInTheirRows) {
  ASSERT_NO_FATAL_FAILURE(Start(std::nullopt));
  const GrabImage grab = Grab("bars.ppm");

  // The menu names, left to right in the menu row, each drawn in the text colour.
  int previousRight = 0;
  for (const char* menu : {"File", "Edit", "View", "Window", "Help"}) {
    SCOPED_TRACE(menu);
    const std::optional<std::array<double, 4>> item = app_->ItemRect(menu);
    ASSERT_TRUE(item);
    const Rect r = Whole(*item);
    EXPECT_GE(r.y0, 0);
    EXPECT_LE(r.y1, kMenuRow);
    EXPECT_GE(r.x0, previousRight);
    previousRight = r.x1;
    EXPECT_GE(CountNear(grab, r.x0, r.y0, r.x1, r.y1, PixelOf(kText), 40), 6) << "the name is drawn";
  }

  // The tool buttons: 40 × 40 in the tool strip, left to right, each with its icon drawn; the
  // ones that do not fit go under "More tools" at the end of the row.
  const std::vector<std::array<double, 4>> tools = app_->ItemRects("##tool");
  ASSERT_GE(tools.size(), 5u);
  previousRight = 0;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    SCOPED_TRACE(i);
    const Rect r = Whole(tools[i]);
    EXPECT_NEAR(tools[i][2], 40.0, 1.0);
    EXPECT_GE(r.y0, kMenuRow);
    EXPECT_LE(r.y1, kTopRows);
    EXPECT_GE(r.x0, previousRight);
    previousRight = r.x1;
    EXPECT_GE(Marked(grab, {r.x0 + 8, r.y0 + 7, r.x0 + 32, r.y0 + 31}, kPanelBackground), 10) << "the icon is drawn";
  }
  const std::optional<std::array<double, 4>> more = app_->ItemRect("##more");
  if (more) {
    const Rect r = Whole(*more);
    EXPECT_GE(r.x0, previousRight);
    EXPECT_GE(r.y0, kMenuRow);
    EXPECT_LE(r.y1, kTopRows);
  }

  // The pill at the status bar's left end reads the tool the window starts with, its text in
  // the text colour on the pill's.
  EXPECT_EQ(app_->Ask("tool"), "3") << "the Select tool";
  {
    std::istringstream in(app_->Ask("itemexact", "Select##pill").value_or(""));
    std::array<double, 4> pill{};
    ASSERT_TRUE(in >> pill[0] >> pill[1] >> pill[2] >> pill[3]) << "the pill reads Select";
    EXPECT_GE(Whole(pill).y0, kStatusTop);
    EXPECT_LE(Whole(pill).x1, 120);
  }
  const int pillPixels = CountNear(grab, 0, kStatusTop, 120, kHeight, PixelOf(kPillBackground));
  EXPECT_GE(pillPixels, 300) << "the pill";
  EXPECT_GE(CountNear(grab, 0, kStatusTop, 120, kHeight, PixelOf(kText), 40), 10) << "its text";
  EXPECT_EQ(CountNear(grab, 120, kStatusTop, kWidth / 2, kHeight, PixelOf(kPillBackground)), 0);

  // "Units: …" at the right end of the status row, muted, clickable where it is drawn.
  const std::optional<std::array<double, 4>> units = app_->ItemRect("Units");
  ASSERT_TRUE(units);
  const Rect u = Whole(*units);
  EXPECT_GE(u.y0, kStatusTop);
  EXPECT_LE(u.y1, kHeight);
  EXPECT_GT(u.x0, kWidth / 2);
  EXPECT_LE(u.x1, kWidth - 9);
  EXPECT_GE(CountNear(grab, u.x0, u.y0, u.x1, u.y1, PixelOf(kMutedText), 40), 10) << "the units are drawn";
}

/// The pixels of the status row in the error colour, as (x, y).
std::vector<std::array<int, 2>> ErrorPixels(const GrabImage& grab) {
  std::vector<std::array<int, 2>> pixels;
  for (int y = kStatusTop; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (app_testing::Distance(grab.At(x, y), PixelOf(kError)) <= 24) pixels.push_back({x, y});
    }
  }
  return pixels;
}

TEST_F(GuiLayoutWindow, ARefusedTypedValueOutlinesTheValueBoxAndCaretInTheErrorColour) {
  ASSERT_NO_FATAL_FAILURE(Start(std::nullopt));
  const std::optional<std::array<int, 2>> centre = app_->ViewCentre();
  ASSERT_TRUE(centre);
  ASSERT_TRUE(app_->Key("l"));
  ASSERT_TRUE(app_->Sync());
  ASSERT_TRUE(app_->MoveTo((*centre)[0], (*centre)[1]));
  ASSERT_TRUE(app_->Sync());
  ASSERT_TRUE(app_->Press(1));
  ASSERT_TRUE(app_->Release(1));
  ASSERT_TRUE(app_->MoveTo((*centre)[0] + 60, (*centre)[1] + 20));
  ASSERT_TRUE(app_->Sync());
  const GrabImage showing = Grab("showing.ppm");
  EXPECT_TRUE(ErrorPixels(showing).empty()) << "a length being shown is not an error";

  // "0" is no positive length: the box and the caret turn to the error colour.
  ASSERT_TRUE(app_->Key("0"));
  ASSERT_TRUE(app_->Sync());
  ASSERT_EQ(app_->Ask("value"), "0");
  const GrabImage refused = Grab("refused.ppm");
  const std::vector<std::array<int, 2>> error = ErrorPixels(refused);
  ASSERT_FALSE(error.empty());
  int left = kWidth, right = 0, top = kHeight, bottom = 0;
  for (const auto& [x, y] : error) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  // The box: at least 140 wide in the right part of the row, its top and bottom edges drawn.
  EXPECT_GT(left, kWidth / 2);
  EXPECT_GE(right - left, 130);
  EXPECT_GE(bottom - top, 15);
  const auto row = [&](int y) {
    return std::count_if(error.begin(), error.end(), [&](const auto& p) { return std::abs(p[1] - y) <= 1; });
  };
  EXPECT_GE(row(top), (right - left) * 8 / 10) << "the top edge";
  EXPECT_GE(row(bottom), (right - left) * 8 / 10) << "the bottom edge";
  // The caret: a column inside the box, away from its sides, right after the typed "0" and
  // before the refusal that follows it at 16 pixels.
  int caretColumns = 0;
  for (int x = left + 4; x <= std::min(right - 4, left + 28); ++x) {
    const auto column = std::count_if(error.begin(), error.end(),
                                      [&](const auto& p) { return p[0] == x && p[1] > top + 1 && p[1] < bottom - 1; });
    caretColumns += column >= 8 ? 1 : 0;
  }
  EXPECT_GE(caretColumns, 1) << "the caret";
  EXPECT_LE(caretColumns, 3) << "one caret";
}

TEST_F(GuiLayoutWindow, TheFileAndEditMenusOpenTheExportAnd3dTextDialogs) {
  // A model with two scenes, so that an animation can be exported.
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 1, 0, {});
  auto built = builder.Finish();
  ASSERT_TRUE(built.has_value());
  model::Model model = std::move(*built);
  {
    auto op = model.BeginOperation("Scenes");
    ASSERT_TRUE(op.has_value());
    const model::Camera camera({10, -10, 10}, {0, 0, 0}, {0, 0, 1}, true, 35);
    ASSERT_TRUE(model.SetScenes(*op, {model::Scene{"One", camera}, model::Scene{"Two", camera}}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  const fs::path project = scratch_.path() / "scenes.plen";
  ASSERT_NO_FATAL_FAILURE(app_testing::WriteProjectAt(project, model, std::nullopt));
  ASSERT_NO_FATAL_FAILURE(Start(project));

  // The 3D Text dialog opens with its text field holding the keyboard: the first Escape
  // leaves the field, the second closes the dialog.
  struct Row {
    const char* menu;
    const char* entry;
    const char* shown;  ///< an item only the dialog draws
    int escapes;
  };
  for (const Row& row :
       {Row{"File", "Save to Image...", "Keep aspect ratio", 1}, Row{"File", "Export Animation...", "Width", 1},
        Row{"Edit", "Add 3D Text...", "Stand upright", 2}}) {
    SCOPED_TRACE(row.entry);
    ASSERT_FALSE(app_->ItemRect(row.shown));
    ASSERT_TRUE(app_testing::ClickMenuPath(*app_, {row.menu, row.entry}));
    EXPECT_TRUE(app_->WaitForItem(row.shown)) << "opened by the menu";
    for (int i = 1; i < row.escapes; ++i) {
      for (int j = 0; j < 100 && app_->Ask("activefield").value_or("none") == "none"; ++j) ASSERT_TRUE(app_->Sync());
      ASSERT_NE(app_->Ask("activefield").value_or("none"), "none");
      ASSERT_TRUE(app_->Key("Escape"));
      for (int j = 0; j < 100 && app_->Ask("activefield").value_or("none") != "none"; ++j) ASSERT_TRUE(app_->Sync());
      EXPECT_TRUE(app_->ItemRect(row.shown)) << "the first Escape leaves the field, not the dialog";
    }
    ASSERT_TRUE(app_->Sync());
    ASSERT_TRUE(app_->Key("Escape"));
    EXPECT_TRUE(app_->WaitForItemGone(row.shown)) << "closed by Escape";
  }
  EXPECT_EQ(app_->Ask("steps"), "") << "opening and closing changes nothing";
}

}  // namespace

namespace {

constexpr std::uint32_t kTabBackground = 0x1C1E26;  // an unselected tab; the selected one is the panel's

/// A docked panel: the visible label of its tab and its window's name.
struct DockedTab {
  const char* label;
  const char* window;
};
constexpr DockedTab kUpperTabs[] = {{"\xEE\x80\x84  Outliner", "###Outliner"},
                                    {"\xEE\x80\x81  Diagnostics", "###Model viewer"},
                                    {"\xEE\x80\x94  Scenes", "###Scenes"},
                                    {"\xEE\x80\x95  Layers", "###Layers"}};
constexpr DockedTab kLowerTabs[] = {{"\xEE\x80\x82  Properties", "###Properties"},
                                    {"\xEE\x80\x96  Soften Edges", "###Soften Edges"}};

/// The first item with that label: a tab comes before the window of the same title.
std::optional<std::array<double, 4>> TabRect(app_testing::WindowHarness& app, const DockedTab& tab) {
  return app.ItemRect(tab.label);
}

TEST_F(GuiLayoutWindow, AFirstStartShowsTheDefaultTabsWholeInBothAreas) {
  ASSERT_NO_FATAL_FAILURE(Start(std::nullopt));
  const int columnLeft = static_cast<int>(std::floor(kWidth - 340.0));
  double upperBottom = 0;
  for (const std::span<const DockedTab> tabs :
       {std::span<const DockedTab>(kUpperTabs), std::span<const DockedTab>(kLowerTabs).first(1)}) {
    double right = columnLeft;
    for (const DockedTab& tab : tabs) {
      SCOPED_TRACE(tab.label);
      const std::optional<std::array<double, 4>> rect = TabRect(*app_, tab);
      ASSERT_TRUE(rect) << "the tab is shown";
      // Tabs keep their labels' widths, so one that lies whole inside the column shows its
      // label whole.
      EXPECT_GE((*rect)[0], right - 0.5) << "after the tab before";
      right = (*rect)[0] + (*rect)[2];
      EXPECT_LE(right, kWidth) << "inside the column";
      EXPECT_GT((*rect)[2], 60.0);
      if (&tabs.front() == &kUpperTabs[0]) upperBottom = std::max(upperBottom, (*rect)[1] + (*rect)[3]);
    }
  }
  EXPECT_LE(upperBottom, kTopRows + 30) << "the upper tabs share one row";
  EXPECT_TRUE(app_->WindowRect("###Outliner"));
  EXPECT_TRUE(app_->WindowRect("###Properties"));
  EXPECT_FALSE(app_->WindowRect("###Scenes"));
}

TEST_F(GuiLayoutWindow, EveryTabShowsItsPanelAtTheFirstFastClick) {
  ASSERT_NO_FATAL_FAILURE(Start(std::nullopt));
  // Window > Soften Edges: its tab comes up selected.
  ASSERT_TRUE(app_testing::ClickMenuPath(*app_, {"Window", kLowerTabs[1].label}));
  for (int i = 0; i < 100 && !app_->WindowRect(kLowerTabs[1].window); ++i) ASSERT_TRUE(app_->Sync());
  EXPECT_TRUE(app_->WindowRect(kLowerTabs[1].window)) << "the opened panel shows";
  EXPECT_FALSE(app_->WindowRect(kLowerTabs[0].window));

  const auto clickEveryTab = [&](const std::string& when) {
    SCOPED_TRACE(when);
    // Twice round, so that every tab is clicked while another of its area is selected.
    for (int round = 0; round < 2; ++round) {
      for (const std::span<const DockedTab> tabs :
           {std::span<const DockedTab>(kUpperTabs), std::span<const DockedTab>(kLowerTabs)}) {
        for (const DockedTab& tab : tabs) {
          SCOPED_TRACE(tab.label);
          const std::optional<std::array<double, 4>> rect = TabRect(*app_, tab);
          ASSERT_TRUE(rect);
          const int x = static_cast<int>((*rect)[0] + (*rect)[2] / 2);
          const int y = static_cast<int>((*rect)[1] + (*rect)[3] / 2);
          // The move and the click in one instant, no pause between.
          ASSERT_TRUE(app_->Burst("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
          ASSERT_TRUE(app_->Sync());
          for (const DockedTab& other : tabs) {
            EXPECT_EQ(app_->WindowRect(other.window).has_value(), &other == &tab) << other.label;
          }
          // The highlight: only the unselected tabs of the area wear the tab colour.
          const GrabImage grab = Grab("tabs.ppm");
          for (const DockedTab& other : tabs) {
            const std::optional<std::array<double, 4>> r = TabRect(*app_, other);
            ASSERT_TRUE(r);
            const Rect whole = Whole(*r);
            const int area = (whole.x1 - whole.x0) * (whole.y1 - whole.y0);
            const int tinted = CountNear(grab, whole.x0, whole.y0, whole.x1, whole.y1, PixelOf(kTabBackground), 2);
            if (&other == &tab) {
              EXPECT_LT(tinted, area / 10) << other.label << " is highlighted";
            } else {
              EXPECT_GT(tinted, area / 2) << other.label << " is not";
            }
          }
        }
      }
    }
  };
  clickEveryTab("after the start");

  // The reset-layout action: the default tabs, then every tab again.
  ASSERT_TRUE(app_testing::ClickMenuPath(*app_, {"Window", "Reset workspace layout"}));
  ASSERT_TRUE(app_->WaitForItemGone("Reset workspace layout"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app_->Sync());
  EXPECT_TRUE(app_->WindowRect("###Outliner"));
  EXPECT_TRUE(app_->WindowRect("###Properties"));
  clickEveryTab("after the reset");

  // The splitter between the areas moved up.
  const std::optional<std::array<double, 4>> lower = TabRect(*app_, kLowerTabs[0]);
  ASSERT_TRUE(lower);
  const int gripY = static_cast<int>((*lower)[1]) - 2;
  const int gripX = kWidth - 100;
  // Each step waited for, so that the last move does not come with the release.
  ASSERT_TRUE(app_->MoveTo(gripX, gripY) && app_->Sync() && app_->Press(1) && app_->Sync());
  for (int step = 1; step <= 4; ++step) ASSERT_TRUE(app_->MoveTo(gripX, gripY - 15 * step) && app_->Sync());
  ASSERT_TRUE(app_->Release(1) && app_->Sync());
  const std::optional<std::array<double, 4>> moved = TabRect(*app_, kLowerTabs[0]);
  ASSERT_TRUE(moved);
  ASSERT_LT((*moved)[1], (*lower)[1] - 30) << "the splitter moved";
  clickEveryTab("after the splitter moved");
}

/// What a test saves before it exits: the Save As of a model or of a script.
enum class SaveKind { Model, Script };

TEST_F(GuiLayoutWindow, AFolderSavedIntoRightBeforeExitIsWhereTheNextOpenStarts) {
  for (const SaveKind kind : {SaveKind::Model, SaveKind::Script}) {
    SCOPED_TRACE(kind == SaveKind::Model ? "model" : "script");
    const fs::path folder = scratch_.path() / (kind == SaveKind::Model ? "new models" : "new scripts");
    fs::create_directories(folder);
    ASSERT_NO_FATAL_FAILURE(Start(std::nullopt));
    fs::path saved;
    if (kind == SaveKind::Model) {
      saved = folder / "house.plen";
      ASSERT_TRUE(app_->Key("ctrl+shift+s"));
    } else {
      saved = folder / "tool.js";
      ASSERT_TRUE(app_testing::ClickMenuPath(*app_, {"Scripting", "\xEE\x80\x87  Script Editor"}));
      ASSERT_TRUE(app_->WaitForItem("Save As..."));
      ASSERT_TRUE(app_->ClickItem("Save As..."));
    }
    ASSERT_TRUE(app_->WaitForItem("Cancel"));
    ASSERT_NO_FATAL_FAILURE(app_testing::EnterName(*app_, saved.string()));
    ASSERT_TRUE(app_->WaitForItemGone("Cancel"));
    const auto chosen = std::chrono::steady_clock::now();
    for (int i = 0; i < 200 && !fs::exists(saved); ++i) ASSERT_TRUE(app_->Sync());
    ASSERT_TRUE(fs::exists(saved));
    // File > Exit at once, well inside the layout file's saving delay of 5 s.
    ASSERT_TRUE(app_testing::ClickMenuPath(*app_, {"File", "Exit"}));
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - chosen, std::chrono::seconds(4)) << "the exit came too late to tell";
    const std::string ini = app_testing::ReadFile(scratch_.path() / "data" / "plenora_gui.ini");
    EXPECT_NE(ini.find("Directory=" + folder.string() + "\n"), std::string::npos) << ini;

    // The next start: File > Open begins in that folder.
    app_.reset();
    fs::remove_all(scratch_.path() / "channel");
    ASSERT_NO_FATAL_FAILURE(Start(std::nullopt));
    ASSERT_TRUE(app_->Key("ctrl+o"));
    ASSERT_TRUE(app_->WaitForItem("Cancel"));
    std::optional<app_testing::BrowserState> browser;
    for (int i = 0; i < 100; ++i) {
      browser = app_->Browser();
      if (browser && browser->folder == folder) break;
      ASSERT_TRUE(app_->Sync());
    }
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->folder, folder);
    ASSERT_TRUE(app_->Key("Escape"));
    ASSERT_TRUE(app_->WaitForItemGone("Cancel"));
    EXPECT_EQ(app_->Ask("quit"), "ok");
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
    app_.reset();
    fs::remove_all(scratch_.path() / "channel");
  }
}

}  // namespace

namespace {

TEST_F(GuiLayoutWindow, TheWindowAsksForAMinimumSizeThatKeepsTheStripsReadable) {
  ASSERT_NO_FATAL_FAILURE(Start(std::nullopt));
  const std::string id = app_testing::PlenoraWindow();
  ASSERT_FALSE(id.empty());
  // A window manager keeps the window at least this large; the display alone does not.
  const std::string hints = app_testing::CommandOutput("xprop -id " + id + " WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("program specified minimum size: 480 by 320"), std::string::npos) << hints;
}

}  // namespace
