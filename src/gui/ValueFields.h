// Typed value fields (number, whole number, length, angle) that write the caller's value only
// when an edit is committed, two sliders, a check box and a switch. Each returns true in the
// frame in which it wrote a new value.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>

#include "gui/ValueEntry.h"
#include "model/UnitSettings.h"

namespace gui {

struct PercentSliderOptions {
  int decimals = 0;  ///< below 0 counts as 0
  std::string_view suffix;
};

/// One field's edit: the text and value when editing began and the text being typed.
struct FieldEditState {
  ImGuiID id = 0;  ///< 0: empty
  std::string initialText;
  std::string editText;
  double initialValue = 0;
};

[[nodiscard]] bool NumberField(std::string_view label, double* value, const NumberFieldOptions& options);
[[nodiscard]] bool IntegerField(std::string_view label, int* value, const IntegerFieldOptions& options);
[[nodiscard]] bool LengthField(std::string_view label, double* value, const model::UnitSettings& units,
                               const LengthFieldOptions& options);
/// Radians in `*value`, degrees in the text.
[[nodiscard]] bool AngleField(std::string_view label, double* value, const NumberFieldOptions& options);

[[nodiscard]] bool PercentSlider(std::string_view label, double* value, double min, double max,
                                 const PercentSliderOptions& options);
[[nodiscard]] bool IntegerSlider(std::string_view label, int* value, int min, int max);

[[nodiscard]] bool Checkbox(std::string_view label, bool* value);
[[nodiscard]] bool Switch(std::string_view label, bool* value);

/// The slider's display format: "%.{decimals}f" then the suffix with each '%' doubled.
[[nodiscard]] std::string PercentSliderFormat(const PercentSliderOptions& options);

/// The kit's shared edit slots, for tests: the field being edited, and the previous one in
/// the frame in which it has not yet seen its deactivation.
[[nodiscard]] const FieldEditState& ActiveEditSlot();
[[nodiscard]] const FieldEditState& PendingEditSlot();

}  // namespace gui
