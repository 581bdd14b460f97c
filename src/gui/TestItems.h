// The item registry behind ImGui's item hooks: while enabled, every item a frame submits is
// recorded with its id, label and rectangle, so tests find and click widgets by label.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

struct RegisteredItem {
  ImGuiID id = 0;
  std::string label;  ///< as submitted, "##" suffix included; empty for unlabelled items
  ImVec2 min{0, 0};   ///< screen points
  ImVec2 max{0, 0};
  bool disabled = false;  ///< drawn inside a disabled block
  [[nodiscard]] ImVec2 Centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};

/// Turns recording on or off for the current ImGui context (off by default).
void SetItemRegistryEnabled(bool enabled);
/// Records the item just drawn, a line of text that has no id of its own, under `text` while
/// recording is on; does nothing otherwise.
void RegisterTextItem(std::string_view text);
/// The items of the last complete frame.
[[nodiscard]] const std::vector<RegisteredItem>& LastFrameItems();
/// The last complete frame's first item whose visible label (before any "##") is `label`.
[[nodiscard]] std::optional<RegisteredItem> FindItemByLabel(std::string_view label);

}  // namespace gui
