// The dialogs' shared pieces: the footer row of confirm/cancel dialogs, placing a dialog
// next to the point the user acted on, and the card that covers the window while a model
// loads.
#pragma once

#include <imgui.h>

#include <optional>
#include <string_view>

namespace gui {

struct DialogButtonsSpec {
  const char* confirmLabel = "OK";
  bool confirmEnabled = true;
  bool cancelEnabled = true;
  const char* secondaryLabel = nullptr;  ///< an optional third button between the two
};
struct DialogButtonsResult {
  bool confirmed = false;
  bool cancelled = false;
  bool secondary = false;
};

inline constexpr float kDialogButtonWidth = 110.0f;

/// Confirm, optional secondary, then "Cancel", each 110 points wide, pushed to the right
/// (never left of the line's start). Neither closes the popup nor reads keys.
[[nodiscard]] DialogButtonsResult DialogButtons(const DialogButtonsSpec& spec);
/// The next window opens with its top-left corner at anchor + (16, 16); nothing without one.
void PlaceDialogNearAnchor(const std::optional<ImVec2>& anchor);

/// What the loading card shows.
struct LoadingCard {
  bool loading = false;
  std::string_view fileName;  ///< the display text of the file being loaded
};
/// While loading: hides the 3D view behind the windows and shows the "Loading model" modal
/// card, centred and 360 points wide; closes it (drawn transparent) in the first frame after.
void DrawLoadingOverlay(const LoadingCard& card);

/// The trace's brightness of a point `position` (0..1 along the logo outline) at phase
/// `phase` (0..1): 1 at the head, falling to 0 over the 18 % of the outline behind it.
[[nodiscard]] float TraceBrightness(float phase, float position);

}  // namespace gui
