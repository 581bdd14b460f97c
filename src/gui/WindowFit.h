// Floating windows and popups kept whole inside the main window.
#pragma once

#include <imgui.h>

namespace gui {

/// The main window's work area (below the menu bar), in screen points.
struct WorkArea {
  ImVec2 min{0, 0};
  ImVec2 max{0, 0};
};
[[nodiscard]] WorkArea MainWorkArea();

/// Where a window of `size` at `position` lies once moved (and, past the work area, shrunk)
/// to lie whole inside `area`; the top-left corner comes first.
struct FittedRect {
  ImVec2 position{0, 0};
  ImVec2 size{0, 0};
};
[[nodiscard]] FittedRect FitInside(const WorkArea& area, ImVec2 position, ImVec2 size);

/// Call just before beginning the window (or modal popup) named `name`. It opens at `size`
/// on first use where that fits, else at the work area's size; never grows past the work
/// area (nor shrinks below `minimum`, itself limited to the work area); and is moved back
/// inside whenever it appears, the main window changes size or its own size changes. A size
/// of 0 on an axis leaves that axis to the window's content. A position the caller set for
/// this frame stands while the window it gives lies inside.
void FitNextWindow(const char* name, ImVec2 size = {0, 0}, ImVec2 minimum = {0, 0});

}  // namespace gui
