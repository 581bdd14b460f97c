// Model Settings (units, precision, the units of new models, scene transitions), the Backdrop
// Color window, and the "Application error" popup.
#pragma once

#include <cstdint>

#include "application/PresentationState.h"
#include "gui/MenuEntry.h"
#include "render/Environment.h"

namespace gui {

/// The default studio backdrop colour.
inline constexpr drawing::StudioColor kDefaultStudioColor{201, 204, 207};

/// Draws Model Settings while `open`; edits become requests.
void DrawModelSettings(bool& open, const application::PresentationState& state, RequestList& requests);

/// The Backdrop Color window while `open`, and the environment's change request, sent once
/// `changed` is set and no item is active (a drag in the picker sends one request at its end).
void DrawBackdropColor(bool& open, bool& changed, drawing::Environment& environment, RequestList& requests);

/// The "Application error" popup for the newest error. It opens only while no other popup is
/// open, so that it never closes a dialog, and then shows the newest message.
void DrawErrorPopup(std::uint64_t& lastShown, const application::PresentationState& state);

}  // namespace gui
