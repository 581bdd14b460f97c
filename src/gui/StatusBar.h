// The status bar along the window's bottom: the active tool's pill and switches, its guidance
// fitted to the room left, the selection summary, the measurement box or the units, Feedback.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

#include "application/PresentationState.h"
#include "tools/Tool.h"

namespace gui {

struct StatusBarResult {
  bool feedbackClicked = false;
  bool unitsClicked = false;
};

/// Draws the bar; `feedback` shows the Feedback button. Queues nothing.
StatusBarResult DrawStatusBar(const application::PresentationState& state, bool feedback);

/// "50cm, 2m or 10'": the examples joined by ", " with " or " before the last.
[[nodiscard]] std::string ValuePlaceholder(const std::vector<application::ValueSample>& samples);

/// @name The guidance's parts; each measure form gives the width its draw form takes.
/// @{
[[nodiscard]] float MeasureGuidanceSteps(const std::vector<std::string>& steps, std::size_t current, bool compact);
void DrawGuidanceSteps(ImDrawList& list, ImVec2 at, const std::vector<std::string>& steps, std::size_t current,
                       bool compact);
[[nodiscard]] float MeasureValueExample(const application::ValueSample& sample);
void DrawValueExample(ImDrawList& list, ImVec2 at, const application::ValueSample& sample);
[[nodiscard]] float MeasureKeyHint(const tools::KeyHint& hint);
void DrawKeyHint(ImDrawList& list, ImVec2 at, const tools::KeyHint& hint);
/// @}

/// What the guidance keeps when it must fit in `room`: the key hints and examples that stay
/// (leading ones kept) and whether the steps are compact.
struct GuidanceFit {
  std::size_t keyHints = 0;
  std::size_t examples = 0;
  bool compact = false;
  bool reduced = false;  ///< something was dropped or compacted, or even that does not fit
};
[[nodiscard]] GuidanceFit FitGuidance(const application::ToolGuidanceText& guidance, float room);

}  // namespace gui
