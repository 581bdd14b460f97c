// The fixed dock layout: areas, tab strips, splitters, panel placement and its settings.
#include "gui/DockLayout.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "gui/src/layout/SettingsSection.h"

namespace gui {
namespace {

// Splits a dock rectangle into a right-hand column of one or two stacked tab areas and returns the
// space left beside it. Arrange runs first in a frame: it decides which areas show, draws their
// tab strips and splitters, and records each area's selected tab and content rectangle. BeginPanel
// then uses those records to place a panel's window or skip it, and EndPanel has to follow it
// whatever it returned. The ratios and selected tabs also pass through ReadLine and Write to the
// layout file.
constexpr const char* kTypeName = "PlenoraLayout";
// A host window covers its whole area, panel content included, so NoBringToFrontOnFocus keeps a
// click on its tabs from raising it over the panel shown there.
constexpr ImGuiWindowFlags kHostFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoScrollWithMouse;
constexpr ImGuiWindowFlags kDockedFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus;

const char* HostName(DockArea area) { return area == DockArea::Upper ? "##DockAreaUpper" : "##DockAreaLower"; }

// "Log (3)###log" gives "log", and a name without the marker is its own id, so the saved tab does
// not depend on the visible title.
std::string IdOf(std::string_view windowName) {
  const std::size_t marker = windowName.find("###");
  return std::string(marker == std::string_view::npos ? windowName : windowName.substr(marker + 3));
}

// The whole text must be one number strictly between 0 and 1: "0.25" passes, while "", "0.25x" and
// "1" give none. Writing the range test as a negated "inside" also turns away NaN. The copy is
// there because strtof needs a terminated string.
std::optional<float> ParseRatio(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const float value = std::strtof(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || !(value > 0.0f && value < 1.0f)) return std::nullopt;
  return value;
}

// An array, not a pointer, because it is passed as a template argument, which cannot point at a
// string literal directly.
constexpr char kEntryName[] = "Layout";

}  // namespace

// The `open` pointer is kept and read in every Arrange, so the flag must outlive that use; null
// means the panel is always open. The order of registration is the order of the tabs within an
// area.
void DockLayout::AddPanel(std::string windowName, bool* open, DockArea home, DefaultTab tab) {
  // Taken before the move below, which may leave windowName empty.
  std::string id = IdOf(windowName);
  panels_.push_back({std::move(windowName), std::move(id), open, home, tab});
}

// ImGui's handler keeps `this`, so the layout must stay at its address while the context can still
// load or save settings.
void DockLayout::RegisterIniHandler() {
  detail::AddSettingsSection<kEntryName, &DockLayout::ReadLine, &DockLayout::Write>(kTypeName, this);
}

void DockLayout::Reset(bool openTabs) {
  // Zero means no width chosen yet: the next Arrange derives one from the viewport, and Write
  // leaves the line out.
  columnRatio_ = 0;
  splitRatio_ = kDefaultSplit;
  for (Area& area : areas_) {
    area.selected.clear();
    area.forceSelect.clear();
  }
  // The default tabs: the first panel registered for each area is selected.
  for (const Panel& panel : panels_) {
    if (openTabs && panel.tab == DefaultTab::Open && panel.open != nullptr) *panel.open = true;
    Area& area = areas_[Index(panel.home)];
    // The loop above emptied forceSelect, so the first panel of an area fills it and later ones
    // find it taken. Setting both fields makes ImGui's tab bar follow the new selection.
    if (area.forceSelect.empty()) area.selected = area.forceSelect = panel.id;
  }
  if (ImGui::GetCurrentContext() != nullptr) ImGui::MarkIniSettingsDirty();
}

// `column` is the column's share of the dock's width, `split` the lower area's share of the
// column's height. The clamp keeps a drag to the very edge from shrinking a side to nothing.
void DockLayout::SetRatios(float column, float split) {
  columnRatio_ = std::clamp(column, 0.05f, 0.95f);
  splitRatio_ = std::clamp(split, 0.05f, 0.95f);
  if (ImGui::GetCurrentContext() != nullptr) ImGui::MarkIniSettingsDirty();
}

// Only records the wish, which waits until the area is next drawn. It does not open a closed
// panel, and an unknown id changes nothing.
void DockLayout::SelectPanel(std::string_view id) {
  for (const Panel& panel : panels_) {
    if (panel.id == id) areas_[Index(panel.home)].forceSelect = panel.id;
  }
}

const DockLayout::Panel* DockLayout::FindByName(std::string_view name) const {
  for (const Panel& panel : panels_) {
    if (panel.windowName == name) return &panel;
  }
  return nullptr;
}

DockRect DockLayout::Arrange(const DockRect& dock, float viewportWidth) {
  dock_ = dock;
  // Turns the default width into a share that later frames keep. For 340 points, a viewport of
  // 1360 gives 0.25, while 800 gives 0.425, clamped to 0.4. The inner max avoids a division by
  // zero.
  if (columnRatio_ <= 0) columnRatio_ = std::clamp(kColumnPoints / std::max(viewportWidth, 1.0f), 0.2f, 0.4f);
  bool open[2] = {false, false};
  for (const Panel& panel : panels_) {
    if (panel.open == nullptr || *panel.open) open[Index(panel.home)] = true;
  }
  // Stored before the early return below, because BeginPanel relies on it to skip the panels of an
  // area whose rectangle was not updated this frame.
  areas_[0].visible = open[0];
  areas_[1].visible = open[1];
  // A panel opened since the last frame comes up as its area's tab, unless a tab was asked for.
  for (Panel& panel : panels_) {
    const bool isOpen = panel.open == nullptr || *panel.open;
    Area& area = areas_[Index(panel.home)];
    // The first Arrange has no earlier frame to compare with, so arranged_ holds this back and a
    // tab read from the settings stays. When two panels of an area open in one frame, the first
    // registered wins.
    if (arranged_ && isOpen && !panel.wasOpen && area.forceSelect.empty()) area.forceSelect = panel.id;
    panel.wasOpen = isOpen;
  }
  arranged_ = true;
  if (!open[0] && !open[1]) return dock;
  // A dock from x 100 to 1100 with a ratio of 0.25 puts the column at 850; floor keeps the edge on
  // a whole coordinate. The splitter's strip lies left of this edge and is taken from the returned
  // rectangle.
  const float columnLeft = std::floor(dock.max.x - dock.Width() * columnRatio_);
  const DockRect column{{columnLeft, dock.min.y}, dock.max};
  if (open[0] && open[1]) {
    const float splitY = std::floor(column.max.y - column.Height() * splitRatio_);
    areas_[0].rect = {column.min, {column.max.x, splitY - kSplitterSize}};
    areas_[1].rect = {{column.min.x, splitY}, column.max};
  } else {
    // A lone area takes the full column; splitRatio_ is left alone for when both are open again.
    areas_[open[0] ? 0 : 1].rect = column;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  // A 3-point splitter must not grow to ImGui's smallest window and cover the tabs beside it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  if (open[0]) DrawArea(areas_[0], DockArea::Upper);
  if (open[1]) DrawArea(areas_[1], DockArea::Lower);
  DrawSplitters(dock, columnLeft);
  ImGui::PopStyleVar(4);
  return {dock.min, {columnLeft - kSplitterSize, dock.max.y}};
}

// Submits the area's open panels as tabs of one host window, takes the tab ImGui reports as
// visible for the selection, and leaves the space under the strip as the content rectangle.
void DockLayout::DrawArea(Area& area, DockArea which) {
  ImGui::SetNextWindowPos(area.rect.min, ImGuiCond_Always);
  ImGui::SetNextWindowSize({area.rect.Width(), area.rect.Height()}, ImGuiCond_Always);
  ImGui::Begin(HostName(which), nullptr, kHostFlags);
  // Four tabs fit the default 340-point column whole: the close box, and the room for it,
  // only on the selected tab; narrower columns scroll their tabs.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {5, 6});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, {2, ImGui::GetStyle().ItemInnerSpacing.y});
  std::string selected;
  if (ImGui::BeginTabBar("##Tabs", ImGuiTabBarFlags_FittingPolicyScroll)) {
    for (const Panel& panel : panels_) {
      if (panel.home != which || (panel.open != nullptr && !*panel.open)) continue;
      const ImGuiTabItemFlags flags = area.forceSelect == panel.id ? ImGuiTabItemFlags_SetSelected : 0;
      // ImGui writes false through this pointer when the close box is pressed, and the next
      // frame's loop then skips the panel.
      bool* close = area.selected == panel.id ? panel.open : nullptr;
      const bool visible = ImGui::BeginTabItem(panel.windowName.c_str(), close, flags);
      // ImGui takes a tab's press only when the pointer hovered it in the frame before, so a
      // pointer that moves onto a tab and presses at once would be lost: select it here.
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
          ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlappedByItem)) {
        ImGuiTabBar* bar = ImGui::GetCurrentTabBar();
        if (ImGuiTabItem* tab = ImGui::TabBarFindTabByID(bar, ImGui::GetItemID())) ImGui::TabBarQueueFocus(bar, tab);
      }
      if (visible) {
        selected = panel.id;
        ImGui::EndTabItem();
      }
    }
    ImGui::EndTabBar();
  }
  ImGui::PopStyleVar(2);
  // A request lasts for one draw; kept longer, it would undo the user's own tab clicks in each
  // frame. One for a closed panel matched no tab and ends here too.
  area.forceSelect.clear();
  if (!selected.empty() && selected != area.selected) {
    // The tab ImGui selects at first is no choice of the user's.
    if (!area.selected.empty()) ImGui::MarkIniSettingsDirty();
    area.selected = selected;
  }
  const float top = ImGui::GetCursorScreenPos().y;
  // The min keeps the content's height from going negative when the strip is taller than the area.
  area.content = {{area.rect.min.x, std::min(top, area.rect.max.y)}, area.rect.max};
  ImGui::End();
}

void DockLayout::DrawSplitters(const DockRect& dock, float columnLeft) {
  const ImGuiIO& io = ImGui::GetIO();
  // Gives each grip a window of its own and returns whether it is held.
  const auto splitter = [&](const char* name, ImVec2 min, ImVec2 size, ImGuiMouseCursor cursor) {
    ImGui::SetNextWindowPos(min, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::Begin(name, nullptr, kHostFlags | ImGuiWindowFlags_NoBackground);
    ImGui::InvisibleButton("##grip", size);
    const bool active = ImGui::IsItemActive();
    if (ImGui::IsItemHovered() || active) ImGui::SetMouseCursor(cursor);
    const ImU32 color = ImGui::GetColorU32(active                   ? ImGuiCol_SeparatorActive
                                           : ImGui::IsItemHovered() ? ImGuiCol_SeparatorHovered
                                                                    : ImGuiCol_Separator);
    ImGui::GetWindowDrawList()->AddRectFilled(min, {min.x + size.x, min.y + size.y}, color);
    ImGui::End();
    return active;
  };
  // The call stands first in the condition so that the splitter is drawn even when the mouse
  // rests. The delta test keeps a mere press from changing the ratio and marking the settings for
  // saving.
  if (splitter("##DockSplitterColumn", {columnLeft - kSplitterSize, dock.min.y}, {kSplitterSize, dock.Height()},
               ImGuiMouseCursor_ResizeEW) &&
      io.MouseDelta.x != 0) {
    // Computed from the pointer's position, not from summed deltas, so clamping builds up no
    // drift: in a dock from 0 to 1000, a pointer at 700 gives 0.3. The next Arrange applies it.
    SetRatios((dock.max.x - io.MousePos.x) / std::max(dock.Width(), 1.0f), splitRatio_);
  }
  if (areas_[0].visible && areas_[1].visible) {
    const float splitY = areas_[1].rect.min.y;
    if (splitter("##DockSplitterRows", {columnLeft, splitY - kSplitterSize}, {dock.max.x - columnLeft, kSplitterSize},
                 ImGuiMouseCursor_ResizeNS) &&
        io.MouseDelta.y != 0) {
      SetRatios(columnRatio_, (dock.max.y - io.MousePos.y) / std::max(dock.Height(), 1.0f));
    }
  }
}

// Each path pushes one entry to begun_, which tells the matching EndPanel whether an ImGui window
// was really begun. A name that was not registered becomes an ordinary floating window.
bool DockLayout::BeginPanel(const char* name, bool* open, ImGuiWindowFlags flags) {
  const Panel* panel = FindByName(name);
  if (panel == nullptr) {
    // True even if Begin returns false, since ImGui wants End after Begin in either case.
    begun_.push_back(true);
    return ImGui::Begin(name, open, flags);
  }
  const Area& area = areas_[Index(panel->home)];
  if ((open != nullptr && !*open) || !area.visible || area.selected != panel->id) {
    // What the caller set for this window (place, size, focus) must not reach the next one.
    ImGui::GetCurrentContext()->NextWindowData.ClearFlags();
    begun_.push_back(false);
    return false;
  }
  ImGui::SetNextWindowPos(area.content.min, ImGuiCond_Always);
  ImGui::SetNextWindowSize({area.content.Width(), area.content.Height()}, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  // Null instead of `open`, as the close box sits on the tab.
  const bool shown = ImGui::Begin(name, nullptr, flags | kDockedFlags);
  ImGui::PopStyleVar();
  // ImGui puts a new window that never comes to the front behind all others, so a panel
  // first shown after its area would lie under it and never get the pointer.
  ImGuiWindow* host = ImGui::FindWindowByName(HostName(panel->home));
  ImGuiWindow* self = ImGui::GetCurrentWindow();
  // A higher display index is nearer the front, so the order is touched only when the host lies
  // above the panel.
  if (host != nullptr && ImGui::FindWindowDisplayIndex(host) > ImGui::FindWindowDisplayIndex(self)) {
    ImGui::BringWindowToDisplayBehind(host, self);
  }
  begun_.push_back(true);
  return shown;
}

void DockLayout::EndPanel() {
  if (begun_.empty()) return;
  const bool begun = begun_.back();
  begun_.pop_back();
  if (begun) ImGui::End();
}

// Any line marks the settings as read, even one that sets nothing. Unknown keys and bad ratios
// leave the current values as they are.
void DockLayout::ReadLine(std::string_view line) {
  settingsRead_ = true;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  if (key == "Column") {
    if (const auto ratio = ParseRatio(value)) columnRatio_ = std::clamp(*ratio, 0.05f, 0.95f);
  } else if (key == "Split") {
    if (const auto ratio = ParseRatio(value)) splitRatio_ = std::clamp(*ratio, 0.05f, 0.95f);
  } else if (key == "Upper" || key == "Lower") {
    Area& area = areas_[key == "Upper" ? 0 : 1];
    area.selected = std::string(value);
    // Without this request ImGui would choose a tab itself, and DrawArea would overwrite the one
    // just read.
    area.forceSelect = area.selected;
  }
}

std::string DockLayout::Write() const {
  // The entry in this header must match kEntryName, or the lines are not handed back to ReadLine
  // on load.
  std::string text = fmt::format("[{}][Layout]\n", kTypeName);
  if (columnRatio_ > 0) text += fmt::format("Column={:.4f}\n", columnRatio_);
  text += fmt::format("Split={:.4f}\n", splitRatio_);
  if (!areas_[0].selected.empty()) text += "Upper=" + areas_[0].selected + "\n";
  if (!areas_[1].selected.empty()) text += "Lower=" + areas_[1].selected + "\n";
  text += "\n";
  return text;
}

}  // namespace gui
