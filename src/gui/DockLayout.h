// The fixed dock layout: the 3D view beside a right-hand panel column of two tabbed areas
// with movable splitters, panels placed through BeginPanel, and its "PlenoraLayout"
// section in the layout file.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

enum class DockArea : std::uint8_t { Upper, Lower };

/// A rectangle in screen points.
struct DockRect {
  ImVec2 min{0, 0};
  ImVec2 max{0, 0};
  [[nodiscard]] float Width() const { return max.x - min.x; }
  [[nodiscard]] float Height() const { return max.y - min.y; }
  friend bool operator==(const DockRect& a, const DockRect& b) {
    return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
  }
};

class DockLayout {
 public:
  static constexpr float kSplitterSize = 3.0f;
  static constexpr float kDefaultSplit = 0.56f;
  static constexpr float kColumnPoints = 340.0f;

  /// Whether the default layout opens a panel as one of its area's tabs.
  enum class DefaultTab : std::uint8_t { Open, Unchanged };

  /// A panel with a home area, named as its window: glyph, two spaces, title, "###", id.
  void AddPanel(std::string windowName, bool* open, DockArea home, DefaultTab tab = DefaultTab::Unchanged);
  /// Adds the "PlenoraLayout" settings handler to the current ImGui context.
  void RegisterIniHandler();
  /// Forgets the user's ratios and tabs: the next Arrange takes the defaults again, with
  /// each area's first panel selected. With `openTabs` the panels added with
  /// DefaultTab::Open are opened as well.
  void Reset(bool openTabs);
  /// Whether the layout file held this layout's section.
  [[nodiscard]] bool SettingsRead() const { return settingsRead_; }

  /// Lays the dock rectangle out (the default column ratio, 340 / viewport width clamped to
  /// 0.2..0.4, when none is set), draws the areas' tab strips and the splitters, and returns
  /// the 3D view's rectangle. An area without open panels yields its room; a panel opened
  /// since the last Arrange becomes its area's selected tab.
  DockRect Arrange(const DockRect& dock, float viewportWidth);

  /// Begins a panel's window: in its area, without title bar, move, resize or saved
  /// settings, and skipped (false) while another tab of that area is selected; a window the
  /// layout does not know floats. EndPanel must follow either way.
  bool BeginPanel(const char* name, bool* open, ImGuiWindowFlags flags = 0);
  void EndPanel();
  /// Selects a docked panel's tab (focusing a docked panel).
  void SelectPanel(std::string_view id);

  [[nodiscard]] float ColumnRatio() const { return columnRatio_; }
  [[nodiscard]] float SplitRatio() const { return splitRatio_; }
  /// Sets the ratios as a splitter drag does (clamped to 0.05..0.95) and marks the layout
  /// file dirty.
  void SetRatios(float column, float split);
  [[nodiscard]] DockRect AreaRect(DockArea area) const { return areas_[Index(area)].rect; }
  [[nodiscard]] const std::string& SelectedId(DockArea area) const { return areas_[Index(area)].selected; }

  // The settings section, for the handler and for tests.
  void ReadLine(std::string_view line);
  [[nodiscard]] std::string Write() const;

 private:
  struct Panel {
    std::string windowName;
    std::string id;
    bool* open;
    DockArea home;
    DefaultTab tab;
    bool wasOpen = false;  ///< open at the last Arrange
  };
  struct Area {
    DockRect rect;     ///< the whole area, tab strip included
    DockRect content;  ///< below the tab strip
    std::string selected;
    std::string forceSelect;  ///< asked for by SelectPanel or the settings, applied once
    bool visible = false;
  };
  static std::size_t Index(DockArea area) { return area == DockArea::Upper ? 0 : 1; }
  const Panel* FindByName(std::string_view name) const;
  void DrawArea(Area& area, DockArea which);
  void DrawSplitters(const DockRect& dock, float columnLeft);

  std::vector<Panel> panels_;
  Area areas_[2];
  float columnRatio_ = 0;  ///< 0 until set by the settings, a splitter or the first Arrange
  float splitRatio_ = kDefaultSplit;
  std::vector<bool> begun_;
  DockRect dock_;
  bool settingsRead_ = false;
  bool arranged_ = false;
};

}  // namespace gui
