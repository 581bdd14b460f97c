// The layout file: panel flags read and written, the fixed layout's ratios and tabs, one
// write after ImGui's delay and the last at shutdown, none under an agent; the default tabs
// and tab clicks that reach their panel at once.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>
#include <iterator>
#include <span>

#include "gui/DockLayout.h"
#include "gui/PanelState.h"
#include "gui/support/GuiHarness.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"

namespace {

using gui_test::GuiHarness;
using gui_test::HarnessOptions;

// Builds a section the way ImGui's ini files write one: a type and a name in brackets, the lines,
// then a blank line.
std::string Section(const std::string& line) { return "[PlenoraPanels][State]\n" + line + "\n\n"; }

TEST(GuiPanelState, LinesOpenOnlyWithTheValueOne) {
  struct Row {
    const char* line;
    bool outlinerOpen;
  };
  // Just the exact value 1 opens the panel: "10", "yes" and an empty value all close it. A line
  // without an equals sign, a name in the wrong case and an unknown name are ignored, so the
  // Outliner stays open as it is by default.
  const Row kRows[] = {{"Outliner=1", true}, {"Outliner=0", false}, {"Outliner=10", false}, {"Outliner=yes", false},
                       {"Outliner=", false}, {"Outliner", true},    {"outliner=0", true},   {"Unknown=0", true}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.line);
    HarnessOptions options;
    options.layoutText = Section(row.line);
    GuiHarness harness(options);
    // PanelFlag() gives a pointer to the live flag. The tests below open and close panels by
    // writing through it, as the interface's own controls would.
    EXPECT_EQ(*harness.gui.PanelFlag("Outliner"), row.outlinerOpen);
    EXPECT_FALSE(*harness.gui.PanelFlag("Materials"));
  }
}

TEST(GuiPanelState, TheSectionListsEveryPanelInOrder) {
  // A first start opens the default layout's tabs.
  GuiHarness harness;
  EXPECT_EQ(harness.gui.Panels().Write(),
            "[PlenoraPanels][State]\nProperties=1\nMaterials=0\nOutliner=1\nScenes=1\nLayers=1\nSoften Edges=0\n\n");
  // A file that names the open panels keeps them, with or without a layout section.
  HarnessOptions options;
  // Layers is not named here and yet ends up closed, while a first start opens it. The default
  // tabs are opened just when no panel section was read; with one, an unnamed panel keeps its
  // built-in state, which is open for Properties and Outliner.
  options.layoutText = Section("Scenes=0");
  GuiHarness kept(options);
  EXPECT_EQ(kept.gui.Panels().Write(),
            "[PlenoraPanels][State]\nProperties=1\nMaterials=0\nOutliner=1\nScenes=0\nLayers=0\nSoften Edges=0\n\n");
}

/// The layout file a first start writes.
std::string FirstStartLayout() {
  GuiHarness first;
  // Twenty frames of one second each outlast the saving delay without any real waiting.
  for (int frame = 0; frame < 20; ++frame) first.Frame({}, 1.0);
  // An empty result means that nothing was written. The caller's check for "Outliner=1" then fails
  // before the text is used any further.
  return first.writes.empty() ? std::string() : first.writes.back();
}

TEST(GuiPanelState, ClosingAPanelWritesTheFileOnceAfterTheDelay) {
  HarnessOptions options;
  // Starting from a complete saved file leaves the interface nothing to add at start. A write seen
  // later must therefore come from the closed panel.
  options.layoutText = FirstStartLayout();
  ASSERT_NE(options.layoutText.find("Outliner=1"), std::string::npos);
  GuiHarness harness(options);
  for (int frame = 0; frame < 20; ++frame) harness.Frame({}, 1.0);
  EXPECT_TRUE(harness.writes.empty()) << "reading the file at start does not write it";
  *harness.gui.PanelFlag("Outliner") = false;
  // This short frame lets the change be noticed and the delay begin. Half a second is too little
  // for the write to fall due.
  harness.Frame({}, 0.5);
  EXPECT_TRUE(harness.writes.empty()) << "written only after ImGui's saving delay";
  for (int frame = 0; frame < 20; ++frame) harness.Frame({}, 1.0);
  // The loop runs far past the delay, so a count of one also shows that an unchanged state isn't
  // written again.
  ASSERT_EQ(harness.writes.size(), 1u);
  EXPECT_NE(harness.writes[0].find("Outliner=0"), std::string::npos);
  EXPECT_NE(harness.writes[0].find("[PlenoraLayout][Layout]"), std::string::npos);
}

TEST(GuiPanelState, UnderAnAgentTheFileIsReadButNeverWritten) {
  HarnessOptions options;
  options.saveLayout = false;
  options.layoutText = Section("Outliner=0");
  GuiHarness harness(options);
  EXPECT_FALSE(*harness.gui.PanelFlag("Outliner"));
  *harness.gui.PanelFlag("Scenes") = true;
  // The flag was changed just before, so there is something to save during these twenty simulated
  // seconds, and still nothing may be written.
  for (int frame = 0; frame < 20; ++frame) harness.Frame({}, 1.0);
  EXPECT_TRUE(harness.writes.empty());
}

TEST(GuiPanelState, TheDefaultWriterReplacesTheFileThroughASibling) {
  testing_support::ScratchFolder folder("plenora_gui_layout");
  const std::filesystem::path path = folder.path() / "plenora_gui.ini";
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before Initialize() reads the file.
  std::ofstream(path) << "[PlenoraPanels][State]\nScenes=1\n\n";
  {
    // Uses the Gui directly because the harness collects the written texts in memory, while this
    // test needs a real file in a real folder.
    gui::Gui gui;
    gui.Initialize(4, {}, path, true, nullptr);
    EXPECT_TRUE(*gui.PanelFlag("Scenes"));
    *gui.PanelFlag("Scenes") = false;
    for (int frame = 0; frame < 20; ++frame) {
      gui.NewFrame({800, 600, 1.0, 1.0f});
      (void)gui.Draw({}, std::nullopt);
      gui.Render();
    }
    // Shutdown comes before the file is opened for reading, so a change still waiting for its
    // delay has been written by then.
    gui.Shutdown();
  }
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Scenes=0"), std::string::npos);
  std::size_t files = 0;
  // The scratch folder started with the layout file alone. A sibling left over from the
  // replacement would raise the count to two.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left beside the layout file";
}

TEST(GuiDockLayout, TheColumnIs340PointsClampedTo02Through04) {
  // 340 / 800 is 0.425 and is held at 0.4, 340 / 1000 is 0.34 and stays, and 340 / 2000 is 0.17
  // and is raised to 0.2.
  const std::pair<int, float> kRows[] = {{800, 0.4f}, {1000, 0.34f}, {2000, 0.2f}};
  for (const auto& [width, ratio] : kRows) {
    SCOPED_TRACE(width);
    HarnessOptions options;
    options.width = width;
    GuiHarness harness(options);
    harness.Frame();
    EXPECT_FLOAT_EQ(harness.gui.Layout().ColumnRatio(), ratio);
    const gui::ViewportRect view = harness.gui.GetViewportRect();
    EXPECT_TRUE(view.valid);
    // The view ends where the splitter begins. At a width of 1000 the column takes 340, which
    // leaves 660 less the splitter's size. One point of tolerance allows for rounding.
    EXPECT_NEAR(view.x + view.width, width * (1 - ratio) - gui::DockLayout::kSplitterSize, 1.0f);
  }
}

TEST(GuiDockLayout, ADraggedSplitterIsKeptAcrossARestartAndResetRestoresTheDefaults) {
  // Declared outside the block so that the saved text outlives the first harness, which is gone
  // before the second one starts.
  std::string saved;
  {
    GuiHarness harness;
    harness.Frame();
    harness.Frame();
    const gui::ViewportRect view = harness.gui.GetViewportRect();
    // The splitter starts at the view's right edge, so a point slightly beyond that edge lands on
    // it.
    const float x = view.x + view.width + 1.5f;  // on the column's splitter
    const float y = view.y + view.height / 2;
    using platform::EventType;
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseMove, x, y));
    // A frame follows each mouse event so that hovering, pressing, dragging and releasing are seen
    // as separate steps. The splitter has to be hovered before the press can take hold of it.
    harness.Frame();
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseDown, x, y));
    harness.Frame();
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseMove, x - 200, y));
    harness.Frame();
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseUp, x - 200, y));
    harness.Frame();
    // Dragging 200 points to the left widens the column from 340 to about 540, and 540 / 1280 is
    // roughly 0.42. A dragged column may thus pass the 0.4 that limits the default one.
    EXPECT_GT(harness.gui.Layout().ColumnRatio(), 0.4f);
    for (int frame = 0; frame < 10; ++frame) harness.Frame({}, 1.0);
    ASSERT_FALSE(harness.writes.empty());
    saved = harness.writes.back();
  }
  HarnessOptions options;
  options.layoutText = saved;
  GuiHarness restarted(options);
  restarted.Frame();
  const float kept = restarted.gui.Layout().ColumnRatio();
  // The restored ratio must not be pressed back to the default's upper limit of 0.4 when the file
  // is read.
  EXPECT_GT(kept, 0.4f);
  restarted.gui.ResetLayout();
  restarted.Frame();
  EXPECT_FLOAT_EQ(restarted.gui.Layout().ColumnRatio(), 340.0f / 1280.0f);
  EXPECT_FLOAT_EQ(restarted.gui.Layout().SplitRatio(), gui::DockLayout::kDefaultSplit);
}

TEST(GuiDockLayout, AnAreaWithoutOpenPanelsYieldsItsRoom) {
  GuiHarness harness;
  harness.Frame();
  const gui::DockRect upper = harness.gui.Layout().AreaRect(gui::DockArea::Upper);
  const gui::DockRect lower = harness.gui.Layout().AreaRect(gui::DockArea::Lower);
  EXPECT_LT(upper.max.y, lower.min.y);
  // The lower area takes 0.56 of the height from the top of the upper area to the bottom of the
  // lower one, with the splitter between them counted in.
  EXPECT_NEAR(lower.Height() / (lower.max.y - upper.min.y), 0.56f, 0.01f);
  for (const char* panel : {"Properties", "Materials"}) *harness.gui.PanelFlag(panel) = false;
  // Areas are laid out while a frame is drawn, so the closed panels show in the rectangles after
  // this frame.
  harness.Frame();
  const gui::DockRect alone = harness.gui.Layout().AreaRect(gui::DockArea::Upper);
  // With its neighbour empty, the upper area reaches down to the bottom edge that the lower one
  // had.
  EXPECT_EQ(alone.max.y, lower.max.y);
  for (const char* panel : {"Outliner", "Diagnostics", "Scenes", "Layers"}) *harness.gui.PanelFlag(panel) = false;
  harness.Frame();
  const gui::ViewportRect view = harness.gui.GetViewportRect();
  EXPECT_EQ(view.width, 1280.0f) << "no column without open panels";
}

TEST(GuiDockLayout, ClosingATabClosesItsPanel) {
  GuiHarness harness;
  harness.Frame();
  harness.Frame();
  // The label is matched whole, so the icon's bytes and the two spaces before the name belong to
  // the search text.
  const std::optional<gui::RegisteredItem> tab = gui::FindItemByLabel("\xEE\x80\x82  Properties");
  ASSERT_TRUE(tab);
  // The close box shows while the tab is hovered; it is the other item inside the tab.
  (void)harness.Event(gui_test::MouseEvent(platform::EventType::MouseMove, tab->max.x - 12, tab->Centre().y));
  harness.Frame();
  harness.Frame();
  std::optional<gui::RegisteredItem> close;
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    // Looks for a different item that lies inside the tab's rectangle, with a point of slack on
    // three sides. If several fit, the one registered last is taken.
    if (item.id != tab->id && item.min.x >= tab->min.x && item.max.x <= tab->max.x + 1 &&
        item.min.y >= tab->min.y - 1 && item.max.y <= tab->max.y + 1) {
      close = item;
    }
  }
  ASSERT_TRUE(close);
  (void)harness.ClickAt(close->Centre());
  EXPECT_FALSE(*harness.gui.PanelFlag("Properties"));
  // A panel in the other area stays open, so the click closed its own tab and not the whole
  // column.
  EXPECT_TRUE(*harness.gui.PanelFlag("Outliner"));
}

}  // namespace

namespace {

/// The docked panels' tabs: visible label, id, area.
struct Tab {
  // The label is what FindItemByLabel() matches, and the id is what SelectedId() returns and the
  // window is named by. They can differ: the tab labelled Diagnostics has the id "Model viewer",
  // while its flag is reached as "Diagnostics".
  const char* label;
  const char* id;
  gui::DockArea area;
};
// Listed from left to right, since the first-start test checks the positions in this order.
constexpr Tab kUpperTabs[] = {{"\xEE\x80\x84  Outliner", "Outliner", gui::DockArea::Upper},
                              {"\xEE\x80\x81  Diagnostics", "Model viewer", gui::DockArea::Upper},
                              {"\xEE\x80\x94  Scenes", "Scenes", gui::DockArea::Upper},
                              {"\xEE\x80\x95  Layers", "Layers", gui::DockArea::Upper}};
// Soften Edges comes last because it is closed at a first start. Taking the first entry alone then
// gives the tabs that are open by default.
constexpr Tab kLowerTabs[] = {{"\xEE\x80\x82  Properties", "Properties", gui::DockArea::Lower},
                              {"\xEE\x80\x96  Soften Edges", "Soften Edges", gui::DockArea::Lower}};

/// The whole interface over an empty model, so that Properties is drawn as well.
struct DockedInterface {
  // Declared before the harness, which keeps a pointer to it, so the model is destroyed after the
  // harness. That pointer also means that this struct must stay where it was built.
  model::Model model = [] {
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    return std::move(*builder.Finish());
  }();
  application::PresentationState state;
  GuiHarness harness;

  explicit DockedInterface(const HarnessOptions& options = {}) : harness(options) {
    state.activeContext.selection = std::make_shared<model::Selection>(*model::InstancePath::Root(model));
    harness.model = &model;
    // Draws before any test step, so that the tabs and area rectangles of a last frame exist to be
    // looked up.
    Frames(2);
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) (void)harness.Frame(state);
  }
  /// A pointer that moves onto the point and presses in the same frame, released in the next.
  void FastClick(ImVec2 at) {
    using platform::EventType;
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseMove, at.x, at.y));
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseDown, at.x, at.y));
    // The move and the press are both queued before this one frame, so the tab gets no frame in
    // which it is merely hovered.
    Frames(1);
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseUp, at.x, at.y));
    Frames(1);
  }
  /// The panel window of that id drew in the last frame.
  static bool Shown(const char* id) {
    // ImGui takes a window's identity from the part after "###", so the id finds it whatever label
    // stands before. A window that has not been drawn yet is null and counts as not shown.
    const ImGuiWindow* window = ImGui::FindWindowByName((std::string("###") + id).c_str());
    return window != nullptr && window->Active;
  }
};

TEST(GuiDockLayout, AFirstStartShowsTheDefaultTabsWholeInBothAreas) {
  HarnessOptions options;
  // At this width the column's 340 points are about 0.354 of the window, which is within the
  // limits. The four upper tabs have to fit into that width.
  options.width = 960;
  options.height = 640;
  DockedInterface ui(options);
  for (const std::span<const Tab> tabs : {std::span<const Tab>(kUpperTabs), std::span<const Tab>(kLowerTabs).first(1)}) {
    const gui::DockRect area = ui.harness.gui.Layout().AreaRect(tabs.front().area);
    // Starts at the area's left edge and moves on to the end of each tab, so a tab that overlaps
    // the one before it, or is out of order, fails.
    float right = area.min.x;
    for (const Tab& tab : tabs) {
      SCOPED_TRACE(tab.label);
      const std::optional<gui::RegisteredItem> item = gui::FindItemByLabel(tab.label);
      ASSERT_TRUE(item) << "the tab is shown";
      EXPECT_GE(item->min.x, right) << "after the tab before";
      right = item->max.x;
      EXPECT_LE(item->max.x, area.max.x) << "inside its area";
      // The tab must be at least ten points wider than its text, which rules out a shortened
      // label.
      EXPECT_GE(item->max.x - item->min.x, ImGui::CalcTextSize(tab.label).x + 10.0f) << "its label whole";
    }
  }
  EXPECT_EQ(ui.harness.gui.Layout().SelectedId(gui::DockArea::Upper), "Outliner");
  EXPECT_EQ(ui.harness.gui.Layout().SelectedId(gui::DockArea::Lower), "Properties");
  EXPECT_TRUE(DockedInterface::Shown("Outliner"));
  EXPECT_TRUE(DockedInterface::Shown("Properties"));
  EXPECT_FALSE(DockedInterface::Shown("Scenes"));

  // The reset-layout action reopens the tabs that were closed and selects the first again.
  for (const char* panel : {"Diagnostics", "Scenes", "Layers"}) *ui.harness.gui.PanelFlag(panel) = false;
  ui.harness.gui.Layout().SelectPanel("Outliner");
  ui.Frames(2);
  // Makes sure that the tab is really gone. Otherwise finding it after the reset would prove
  // nothing.
  EXPECT_FALSE(gui::FindItemByLabel(kUpperTabs[2].label));
  ui.harness.gui.ResetLayout();
  ui.Frames(3);
  for (const Tab& tab : kUpperTabs) EXPECT_TRUE(gui::FindItemByLabel(tab.label)) << tab.label;
  EXPECT_EQ(ui.harness.gui.Layout().SelectedId(gui::DockArea::Upper), "Outliner");
}

TEST(GuiDockLayout, APanelOpenedFromTheMenuComesUpAsItsTab) {
  DockedInterface ui;
  *ui.harness.gui.PanelFlag("Soften Edges") = true;
  ui.Frames(2);
  // Setting the flag is enough: the new tab is selected without a click and takes the place of
  // Properties, since an area shows one panel at a time.
  EXPECT_EQ(ui.harness.gui.Layout().SelectedId(gui::DockArea::Lower), "Soften Edges");
  EXPECT_TRUE(DockedInterface::Shown("Soften Edges"));
  EXPECT_FALSE(DockedInterface::Shown("Properties"));
}

TEST(GuiDockLayout, EveryTabShowsItsPanelAtTheFirstFastClick) {
  enum class Before { FirstStart, Reset, SplitterMoved };
  for (const Before before : {Before::FirstStart, Before::Reset, Before::SplitterMoved}) {
    SCOPED_TRACE(static_cast<int>(before));
    // Built anew for each case, so a reset or a moved splitter doesn't carry over into the next
    // one.
    DockedInterface ui;
    *ui.harness.gui.PanelFlag("Soften Edges") = true;
    ui.Frames(2);
    if (before == Before::Reset) {
      ui.harness.gui.ResetLayout();
      ui.Frames(2);
    } else if (before == Before::SplitterMoved) {
      const gui::DockRect lower = ui.harness.gui.Layout().AreaRect(gui::DockArea::Lower);
      // The splitter lies just above the lower area, so a point 1.5 above its top edge, halfway
      // across, takes hold of it.
      const ImVec2 grip{(lower.min.x + lower.max.x) / 2, lower.min.y - 1.5f};
      (void)ui.harness.Event(gui_test::MouseEvent(platform::EventType::MouseMove, grip.x, grip.y));
      ui.Frames(1);
      (void)ui.harness.Event(gui_test::MouseEvent(platform::EventType::MouseDown, grip.x, grip.y));
      ui.Frames(1);
      (void)ui.harness.Event(gui_test::MouseEvent(platform::EventType::MouseMove, grip.x, grip.y - 80));
      ui.Frames(1);
      (void)ui.harness.Event(gui_test::MouseEvent(platform::EventType::MouseUp, grip.x, grip.y - 80));
      ui.Frames(1);
      // Confirms that the drag moved the splitter. If it had missed, this case would merely repeat
      // the first start.
      ASSERT_NE(ui.harness.gui.Layout().SplitRatio(), gui::DockLayout::kDefaultSplit);
    }
    // Twice round, so that every tab is clicked while another of its area is selected.
    for (int round = 0; round < 2; ++round) {
      for (const std::span<const Tab> tabs : {std::span<const Tab>(kUpperTabs), std::span<const Tab>(kLowerTabs)}) {
        for (const Tab& tab : tabs) {
          SCOPED_TRACE(tab.label);
          const std::optional<gui::RegisteredItem> item = gui::FindItemByLabel(tab.label);
          ASSERT_TRUE(item);
          ui.FastClick(item->Centre());
          ui.Frames(1);
          EXPECT_EQ(ui.harness.gui.Layout().SelectedId(tab.area), tab.id);
          // The addresses are compared, so just the clicked entry may be shown and the others in
          // its area must not be. This works because both loops refer to the elements of the same
          // array.
          for (const Tab& other : tabs) EXPECT_EQ(DockedInterface::Shown(other.id), &other == &tab) << other.label;
        }
      }
    }
  }
}

TEST(GuiPanelState, ChangesWaitingForTheDelayAreWrittenAtShutdown) {
  for (const bool saveLayout : {true, false}) {
    SCOPED_TRACE(saveLayout);
    std::vector<std::string> writes;
    HarnessOptions options;
    options.saveLayout = saveLayout;
    options.layoutText = Section("Scenes=1");
    {
      GuiHarness harness(options);
      for (int frame = 0; frame < 3; ++frame) harness.Frame({}, 1.0);
      // Drops whatever the start itself caused to be written, so the count at the end covers the
      // change alone.
      harness.writes.clear();
      *harness.gui.PanelFlag("Scenes") = false;
      // A tenth of a second is enough for the change to be noticed but not for the write to fall
      // due, so it is still pending at shutdown.
      harness.Frame({}, 0.1);
      ASSERT_TRUE(harness.writes.empty()) << "not yet due";
      harness.gui.Shutdown();
      // Copied while the harness still exists, because its own list goes away at the end of this
      // block.
      writes = harness.writes;
    }
    if (saveLayout) {
      ASSERT_EQ(writes.size(), 1u);
      EXPECT_NE(writes[0].find("Scenes=0"), std::string::npos);
    } else {
      EXPECT_TRUE(writes.empty()) << "under an agent the file is never written";
    }
  }
}

}  // namespace
