// Plugin surfaces drawn headless: identities a plugin cannot bend into another window's, sizes
// and column counts ImGui takes, the widgets' events, panels, dialogs (modal ones stacked),
// tool options in the view's corner and the Window menu's toggles.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gui/PluginSurfaces.h"
#include "gui/support/GuiHarness.h"
#include "platform/KeyCodes.h"

namespace {

using gui_test::GuiHarness;
using plugincontract::PluginWidget;
using plugincontract::PluginWidgetKind;

// The tests describe surfaces as plain data, draw them for a few frames in a headless harness and
// then look at ImGui's own windows, tables and popup stack or at the requests that came back. A
// surface's window is found again by the name the drawing code gives it, so both sides depend on
// the same naming function. Drawing does not alter the state: a click or Escape only yields
// requests, and a test shows the plugin's answer by passing a new state. Windows take a frame or
// more to settle, hence the repeated frames before sizes are read.
PluginWidget Widget(PluginWidgetKind kind, std::string key, std::string label = {}) {
  PluginWidget widget;
  widget.kind = kind;
  widget.key = std::move(key);
  widget.label = std::move(label);
  return widget;
}

// Gives an open surface of plugin p at generation 7, the value the event test expects back. Width
// and height are left alone, so a panel opens at its default size. The widget list is shared and
// constant, so copies of the view point to the same widgets.
extensions::PluginSurfaceView Surface(std::string surfaceId, std::string title, std::vector<PluginWidget> widgets,
                                      extensions::PluginSurfaceKind kind = extensions::PluginSurfaceKind::Panel) {
  extensions::PluginSurfaceView view;
  view.pluginId = "p";
  view.generation = 7;
  view.surfaceId = std::move(surfaceId);
  view.title = std::move(title);
  view.kind = static_cast<std::uint32_t>(kind);
  view.open = true;
  view.widgets = std::make_shared<const std::vector<PluginWidget>>(std::move(widgets));
  return view;
}

application::PresentationState WithSurfaces(std::vector<extensions::PluginSurfaceView> surfaces) {
  application::PresentationState state;
  state.pluginSurfaces = std::move(surfaces);
  return state;
}

// Gives null until the surface has been drawn at least once, so callers draw first. The pointer
// belongs to the current ImGui context and must not be kept beyond its harness.
ImGuiWindow* Window(const extensions::PluginSurfaceView& surface) {
  return ImGui::FindWindowByName(gui::PluginSurfaceWindowName(surface).c_str());
}

// Collects what widgets sent, in order, and leaves out requests of other types such as a surface
// asking to be closed.
std::vector<application::PluginUiInputAction> WidgetEvents(const std::vector<gui::AppRequest>& requests) {
  std::vector<application::PluginUiInputAction> events;
  for (const gui::AppRequest& request : requests) {
    if (const auto* event = std::get_if<application::PluginUiInputAction>(&request)) events.push_back(*event);
  }
  return events;
}

// Collects requests to open or close a surface. Each carries the state being asked for, so a close
// request has open set to false.
std::vector<application::SetPluginSurfaceOpenAction> OpenRequests(const std::vector<gui::AppRequest>& requests) {
  std::vector<application::SetPluginSurfaceOpenAction> found;
  for (const gui::AppRequest& request : requests) {
    if (const auto* open = std::get_if<application::SetPluginSurfaceOpenAction>(&request)) found.push_back(*open);
  }
  return found;
}

TEST(PluginSurfaceBoundsTest, IdentitiesSizesAndWholeNumbersArePinned) {
  EXPECT_EQ(gui::EscapePluginIdentity("x###Extensions"), "x%23%23%23Extensions");
  // The percent sign is escaped too, which keeps two different ids from ending up alike: a literal
  // %23 becomes %2523, while # becomes %23.
  EXPECT_EQ(gui::EscapePluginIdentity("50%#"), "50%25%23");
  extensions::PluginSurfaceView view;
  view.pluginId = "p";
  view.surfaceId = "x###InstallPlugin";
  view.title = "Install ###Looks";
  // ImGui restarts a name's hash at each ###, so only what follows the last one counts. The title
  // may therefore contain ### without harm, while the surface id must not, and its marks are
  // escaped.
  EXPECT_EQ(gui::PluginSurfaceWindowName(view), "Install ###Looks###plugin:p/x%23%23%23InstallPlugin");

  // Extents are held between 0 and 16384. NaN and negative values become 0, infinity becomes the
  // upper bound, and ordinary sizes pass through without rounding.
  EXPECT_EQ(gui::PluginExtent(1e38f), 16384.0f);
  EXPECT_EQ(gui::PluginExtent(std::numeric_limits<float>::infinity()), 16384.0f);
  EXPECT_EQ(gui::PluginExtent(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(gui::PluginExtent(-5.0f), 0.0f);
  EXPECT_EQ(gui::PluginExtent(320.5f), 320.5f);

  using Size = std::pair<float, float>;
  // A side given as 0 follows from the picture's proportions: width 100 gives 50 * 100 / 200 = 25,
  // and height 100 gives 200 * 100 / 50 = 400. With both sides given the proportions are ignored,
  // as in 30 by 40.
  EXPECT_EQ(gui::PluginImageSize(200, 50, 100, 0), (Size{100, 25}));
  EXPECT_EQ(gui::PluginImageSize(200, 50, 0, 100), (Size{400, 100}));
  EXPECT_EQ(gui::PluginImageSize(200, 50, 0, 0), (Size{200, 50}));
  EXPECT_EQ(gui::PluginImageSize(200, 50, 30, 40), (Size{30, 40}));
  EXPECT_EQ(gui::PluginImageSize(1, 1000, 1e38f, 0), (Size{16384, 16384}));  // kept finite

  // Halves round away from zero on both sides. Values beyond the range of int stop at its limit,
  // and NaN gives 0, since converting either directly to int would be undefined.
  EXPECT_EQ(gui::PluginWholeNumber(2.5), 3);
  EXPECT_EQ(gui::PluginWholeNumber(-2.5), -3);
  EXPECT_EQ(gui::PluginWholeNumber(2.4), 2);
  EXPECT_EQ(gui::PluginWholeNumber(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(gui::PluginWholeNumber(std::nan("")), 0);
}

TEST(PluginSurfacesTest, AHostileSurfaceIdStaysInItsOwnWindowAndHugeCountsAndSizesDoNotStopTheProgram) {
  GuiHarness harness;
  PluginWidget columns = Widget(PluginWidgetKind::Columns, "cols");
  // More columns than ImGui accepts in one table. Each holds a button of its own, so that a column
  // that was drawn can be recognised by its label.
  for (int i = 0; i < 600; ++i) {
    PluginWidget column = Widget(PluginWidgetKind::Column, "c" + std::to_string(i));
    column.children = {Widget(PluginWidgetKind::Button, "b" + std::to_string(i), "B" + std::to_string(i))};
    columns.children.push_back(column);
  }
  PluginWidget table = Widget(PluginWidgetKind::Table, "table");
  for (int i = 0; i < 600; ++i) table.columns.push_back({"T" + std::to_string(i), false});
  table.rows = {{"r", {"a"}}};
  PluginWidget canvas = Widget(PluginWidgetKind::Canvas, "canvas");
  canvas.number = 1e38;
  PluginWidget box = Widget(PluginWidgetKind::TextBox, "box", "Box");
  box.index = 2000000000;
  PluginWidget deep = Widget(PluginWidgetKind::Section, "s0", "Level 0");
  deep.flag = true;
  // Wraps the section built so far in another one, giving 64 nested levels with s0 innermost and
  // s63 outermost. The copy into children must come before deep is overwritten.
  for (int level = 1; level < 64; ++level) {
    PluginWidget outer = Widget(PluginWidgetKind::Section, "s" + std::to_string(level), "Level");
    outer.flag = true;
    outer.children = {deep};
    deep = outer;
  }
  extensions::PluginSurfaceView hostile =
      Surface("x###Extensions", "Hostile", {columns, table, canvas, box, deep});
  hostile.width = 1e38f;
  hostile.height = 1e38f;
  const application::PresentationState state = WithSurfaces({hostile});
  for (int frame = 0; frame < 3; ++frame) harness.Frame(state);

  ImGuiWindow* window = Window(hostile);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(std::isfinite(window->Size.x));
  EXPECT_LE(window->SizeFull.x, 16384.0f);
  // No window may exist under the bare id that the surface id tried to smuggle in.
  EXPECT_EQ(ImGui::FindWindowByName("###Extensions"), nullptr);
  // The grid and the table hold the first 511 columns; the 512th would stop ImGui.
  const ImGuiTable* grid = ImGui::TableFindByID(window->GetID("cols"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->ColumnsCount, 511);
  // Table ids are hashed with the window's id as seed, so the lookup goes through this window's
  // GetID and the widget's key.
  const ImGuiTable* list = ImGui::TableFindByID(window->GetID("table"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ColumnsCount, 511);
  // The first column's button is still drawn, so too many columns shorten the grid and do not drop
  // it.
  EXPECT_FALSE(gui_test::ItemsLabelled("B0").empty());
}

TEST(PluginSurfacesTest, APanelOpensAt320By420AndItsButtonSendsOneEventWithItsGeneration) {
  GuiHarness harness;
  PluginWidget button = Widget(PluginWidgetKind::Button, "add", "Add face");
  PluginWidget field = Widget(PluginWidgetKind::TextField, "width", "Width");
  field.text = "2";
  const extensions::PluginSurfaceView panel = Surface("main", "Faces", {field, button});
  const application::PresentationState state = WithSurfaces({panel});
  harness.Frame(state);
  harness.Frame(state);
  ImGuiWindow* window = Window(panel);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->SizeFull.x, 320.0f);
  EXPECT_EQ(window->SizeFull.y, 420.0f);

  const std::vector<application::PluginUiInputAction> events = WidgetEvents(harness.Click("Add face", state));
  // The press and release of one click must give a single event, not one per frame. The field
  // beside the button was not touched and sends nothing.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].pluginId, "p");
  EXPECT_EQ(events[0].surfaceId, "main");
  // The number set in Surface comes back unchanged, which ties the event to the drawing it was
  // made on.
  EXPECT_EQ(events[0].generation, 7u);
  EXPECT_EQ(events[0].event.key, "add");
  EXPECT_EQ(std::get<bool>(events[0].event.value), true);
  EXPECT_NE(events[0].event.interaction, 0u);
}

TEST(PluginSurfacesTest, EscapeClosesAFocusedDialogAndTwoModalDialogsStackThenTheSecondStaysAlone) {
  GuiHarness harness;
  extensions::PluginSurfaceView dialog =
      Surface("ask", "Question", {Widget(PluginWidgetKind::Text, "t")}, extensions::PluginSurfaceKind::Dialog);
  application::PresentationState state = WithSurfaces({dialog});
  harness.Frame(state);
  // Escape is meant for the focused window, so the dialog is focused and drawn once more before
  // the key is sent.
  ImGui::FocusWindow(Window(dialog));
  harness.Frame(state);
  const std::vector<application::SetPluginSurfaceOpenAction> closed =
      OpenRequests(harness.Key(platform::key::kEscape, state));
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].surfaceId, "ask");
  EXPECT_FALSE(closed[0].open);

  extensions::PluginSurfaceView first = dialog;
  first.surfaceId = "first";
  first.modal = true;
  // Both dialogs share a title and a widget list and differ only in surface id, which is enough to
  // give them separate windows.
  extensions::PluginSurfaceView second = first;
  second.surfaceId = "second";
  state = WithSurfaces({first, second});
  harness.Frame(state);
  harness.Frame(state);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // ImGui keeps open popups as a stack with the oldest at the bottom, so the order of the surfaces
  // in the state decides which dialog lies on top.
  ASSERT_EQ(g.OpenPopupStack.Size, 2);
  EXPECT_EQ(g.OpenPopupStack[0].Window, Window(first));
  EXPECT_EQ(g.OpenPopupStack[1].Window, Window(second));
  // The plugin closed the first: both popups close and the second opens again alone.
  state = WithSurfaces({second});
  harness.Frame(state);
  harness.Frame(state);
  ASSERT_EQ(g.OpenPopupStack.Size, 1);
  EXPECT_EQ(g.OpenPopupStack[0].Window, Window(second));
}

TEST(PluginSurfacesTest, ToolOptionsSit12PxInsideTheViewAndKeepTheirWidthBounds) {
  // The long title asks for more width than allowed, so the bounds decide. In the 200 px view the
  // inner room is 200 - 24 = 176, yet the window keeps its least width of 220. In the 1000 px view
  // it stops at 360.
  for (const auto& [viewWidth, widest] : std::vector<std::pair<float, float>>{{200, 220}, {1000, 360}}) {
    GuiHarness harness(gui_test::PanelOnly());
    const extensions::PluginSurfaceView options =
        Surface("@tool/pen", std::string(200, 'W'), {Widget(PluginWidgetKind::Text, "t")},
                extensions::PluginSurfaceKind::ToolOptions);
    const application::PresentationState state = WithSurfaces({options});
    std::vector<gui::AppRequest> requests;
    harness.extra = [&] { gui::ImPluginSurfaces::DrawToolOptions(state, 40, 30, 40 + viewWidth, 630, requests); };
    // ImGui sizes a window from contents measured in an earlier frame, so the first frame's width
    // is not yet final.
    for (int frame = 0; frame < 3; ++frame) harness.Frame();
    ImGuiWindow* window = Window(options);
    ASSERT_NE(window, nullptr);
    // The view starts at 40, 30, and 12 px further in on both axes is 52, 42.
    EXPECT_EQ(window->Pos.x, 52.0f);
    EXPECT_EQ(window->Pos.y, 42.0f);
    EXPECT_EQ(window->Size.x, widest) << viewWidth;
  }
}

TEST(PluginSurfacesTest, TheWindowMenuTogglesPanelsOnlyAndAsksForTheOtherState) {
  extensions::PluginSurfaceView open = Surface("a", "Open Panel", {});
  extensions::PluginSurfaceView shut = Surface("b", "Shut Panel", {});
  shut.open = false;
  const extensions::PluginSurfaceView dialog = Surface("c", "Dialog", {}, extensions::PluginSurfaceKind::Dialog);
  const application::PresentationState state = WithSurfaces({open, shut, dialog});
  std::vector<gui::AppRequest> requests;
  std::vector<gui::MenuEntry> entries = gui::ImPluginSurfaces::MenuEntries(state, requests);
  // Three surfaces give two entries, since the dialog is passed over. The panels keep their order,
  // so entry 1 belongs to surface b.
  ASSERT_EQ(entries.size(), 2u);
  entries[0].action();
  entries[1].action();
  const std::vector<application::SetPluginSurfaceOpenAction> asked = OpenRequests(requests);
  ASSERT_EQ(asked.size(), 2u);
  // Each entry asks for the opposite of what its panel shows: the open one asks to close and the
  // shut one to open.
  EXPECT_FALSE(asked[0].open);
  EXPECT_EQ(asked[1].surfaceId, "b");
  EXPECT_TRUE(asked[1].open);
}

}  // namespace
