// The typed fields' shared frame (display text, red frame, activation, commit from the
// active or pending slot), the sliders, the check box and the switch.
#include "gui/ValueFields.h"

#include <fmt/format.h>
#include <imgui_stdlib.h>

#include <cmath>
#include <functional>

#include "gui/Theme.h"
#include "gui/WidgetKit.h"
#include "model/Units.h"

namespace gui {
namespace {

// The edit in progress, shared by all typed fields because ImGui has one active item at a time. An
// id of 0 means the slot is empty.
FieldEditState& ActiveSlot() {
  static FieldEditState slot;
  return slot;
}

// Holds an edit pushed out of the active slot by another field until its own field is drawn and
// commits it.
FieldEditState& PendingSlot() {
  static FieldEditState slot;
  return slot;
}

void Clear(FieldEditState& slot) { slot = FieldEditState{}; }

/// How one kind of field reads its text and commits.
struct FieldKind {
  // Returns the value to store, or an error whose text becomes the field's tooltip.
  std::function<ParsedValue(std::string_view)> parse;
  bool isLength = false;
  // Writes while the user types instead of waiting until the field is left.
  bool live = false;
};

// NaN on either side counts as a difference, so replacing a NaN is reported as a change.
bool Differs(double a, double b) { return a != b || std::isnan(a) || std::isnan(b); }

/// One frame of a typed field over a double; the caller converts its own value type.
bool TypedField(std::string_view label, double* value, const std::string& displayText, const FieldKind& kind) {
  PropertyLabel(label, true);
  // The label's id scope, closed by the PopID at the end, lets every field use the same
  // "##control" name and still get its own id.
  const ImGuiID id = ImGui::GetID("##control");
  FieldEditState& active = ActiveSlot();
  const bool editing = active.id == id;
  // During an edit the typed text is shown, not the reformatted value; otherwise a live write
  // would rewrite the text under the cursor.
  std::string text = editing ? active.editText : displayText;
  const std::string shown = text;

  const ParsedValue parsed = kind.parse(text);
  const bool refused = editing && !parsed;
  if (refused) {
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Border, ThemeColorVec(17));
  }
  (void)ImGui::InputText("##control", &text, ImGuiInputTextFlags_AutoSelectAll);
  if (refused) {
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::SetItemTooltip("%s", parsed.error().c_str());
  }
  if (ImGui::IsItemActivated()) {
    // When the user clicks from a lower field to a higher one, the higher is drawn first and
    // activates while the slot still holds the lower one's edit. Moving that edit aside lets the
    // lower field commit it when it is drawn.
    if (active.id != 0 && active.id != id) {
      PendingSlot() = std::move(active);
    }
    // `shown` was taken before InputText ran, so a change made in the activation frame still
    // differs from the initial text.
    active = FieldEditState{id, shown, text, *value};
  } else if (active.id == id) {
    active.editText = text;
  }

  bool wrote = false;
  const auto write = [&](double result) {
    // Equal results are skipped, so a true return from the field means the value really changed in
    // this frame.
    if (Differs(result, *value)) {
      *value = result;
      wrote = true;
    }
  };
  if (ImGui::IsItemDeactivated()) {
    FieldEditState* slot = active.id == id ? &active : PendingSlot().id == id ? &PendingSlot() : nullptr;
    if (slot != nullptr) {
      // Only the active slot takes `text`. For a pending edit `text` began as the display text,
      // and copying it would lose what was typed.
      if (slot == &active) {
        slot->editText = text;
      }
      // Unchanged text restores the exact starting value instead of parsing the rounded display:
      // 1.23456 shown as "1.23" stays 1.23456.
      if (slot->editText == slot->initialText) {
        write(slot->initialValue);
      } else if (const ParsedValue result = kind.parse(slot->editText)) {
        write(*result);
      } else if (kind.isLength && kind.live) {
        // Live typing may already have written a partial value, so unreadable final text brings
        // the starting value back. A field that isn't live wrote nothing and keeps its value.
        write(slot->initialValue);
      }
      Clear(*slot);
    }
  } else if (kind.live && active.id == id) {
    // Typing "12" writes 1 and then 12. Text that doesn't parse leaves the last good value, and
    // returning to the initial text undoes the live writes.
    if (active.editText == active.initialText) {
      write(active.initialValue);
    } else if (const ParsedValue result = kind.parse(active.editText)) {
      write(*result);
    }
  }
  ImGui::PopID();
  return wrote;
}

// fmt rejects a negative precision, so negative decimals count as 0.
int Shown(int decimals) { return decimals < 0 ? 0 : decimals; }

}  // namespace

const FieldEditState& ActiveEditSlot() { return ActiveSlot(); }
const FieldEditState& PendingEditSlot() { return PendingSlot(); }

bool NumberField(std::string_view label, double* value, const NumberFieldOptions& options) {
  const FieldKind kind{[&](std::string_view text) { return ParseNumberText(text, options); }};
  return TypedField(label, value, fmt::format("{:.{}f}", *value, Shown(options.decimals)), kind);
}

bool IntegerField(std::string_view label, int* value, const IntegerFieldOptions& options) {
  const FieldKind kind{[&](std::string_view text) { return ParseWholeNumberText(text, options); }};
  // A double holds every 32-bit int exactly, so the round trip through TypedField loses nothing.
  double asDouble = *value;
  if (!TypedField(label, &asDouble, fmt::format("{}", *value), kind)) {
    return false;
  }
  *value = static_cast<int>(std::trunc(asDouble));
  return true;
}

bool LengthField(std::string_view label, double* value, const model::UnitSettings& units,
                 const LengthFieldOptions& options) {
  const FieldKind kind{[&](std::string_view text) { return ParseLengthText(text, units, options); }, true,
                       options.live};
  return TypedField(label, value, model::FormatLength(*value, units), kind);
}

bool AngleField(std::string_view label, double* value, const NumberFieldOptions& options) {
  const FieldKind kind{[&](std::string_view text) { return ParseAngleText(text, options); }};
  // The value is in radians and shown in degrees: pi/2 with one decimal reads "90.0°".
  return TypedField(label, value, fmt::format("{:.{}f}°", *value * kDegreesPerRadian, Shown(options.decimals)), kind);
}

// Builds a printf format, in which a literal percent sign must be doubled. One decimal and the
// suffix "%" give "%.1f%%", which shows 50 as "50.0%".
std::string PercentSliderFormat(const PercentSliderOptions& options) {
  std::string format = fmt::format("%.{}f", Shown(options.decimals));
  for (const char c : options.suffix) {
    format.push_back(c);
    if (c == '%') {
      format.push_back('%');
    }
  }
  return format;
}

bool PercentSlider(std::string_view label, double* value, double min, double max, const PercentSliderOptions& options) {
  PropertyLabel(label, true);
  const std::string format = PercentSliderFormat(options);
  // AlwaysClamp holds values typed into the slider to min and max too, not just dragged ones.
  const bool changed = ImGui::SliderScalar("##control", ImGuiDataType_Double, value, &min, &max, format.c_str(),
                                           ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopID();
  return changed;
}

bool IntegerSlider(std::string_view label, int* value, int min, int max) {
  PropertyLabel(label, true);
  const bool changed = ImGui::SliderInt("##control", value, min, max, "%d", ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopID();
  return changed;
}

bool Checkbox(std::string_view label, bool* value) {
  ValueOnlyRowStart(label);
  // ImGui hides what follows "##", so the user sees just the visible label.
  const std::string control = std::string(VisibleLabel(label)) + "##control";
  const bool changed = ImGui::Checkbox(control.c_str(), value);
  ImGui::PopID();
  return changed;
}

// Draws a track and knob over an invisible button. A frame height of 20 gives a track 14 high and
// round(25.2) = 25 wide.
bool Switch(std::string_view label, bool* value) {
  ValueOnlyRowStart(label);
  const std::string_view visible = VisibleLabel(label);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float h = ImGui::GetFrameHeight();
  const float t = std::round(0.7f * h);
  const float w = std::round(1.8f * t);
  const float lw = ImGui::CalcTextSize(visible.data(), visible.data() + visible.size()).x;
  // The button spans the label as well, so clicking the text also toggles the switch.
  const float total = w + (lw > 0 ? style.ItemInnerSpacing.x + lw : 0.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##control", {total, h}, 0);
  if (clicked) {
    *value = !*value;
  }
  const bool hovered = ImGui::IsItemHovered(0);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 trackMin{p.x, p.y + (h - t) / 2};
  const ImVec2 trackMax{trackMin.x + w, trackMin.y + t};
  // Chosen after the toggle above, so a click shows the new state in the same frame.
  const std::uint8_t track = *value ? (hovered ? 12 : 11) : (hovered ? 4 : 3);
  draw->AddRectFilled(trackMin, trackMax, ThemeColorU32(track, style.Alpha), t / 2);
  const float knobX = *value ? trackMax.x - t / 2 : trackMin.x + t / 2;
  // The radius leaves a rim of 2 around the knob: a track 14 high gets a radius of 5.
  draw->AddCircleFilled({knobX, trackMin.y + t / 2}, t / 2 - 2, ThemeColorU32(*value ? 13 : 10, style.Alpha));
  if (lw > 0) {
    draw->AddText({trackMax.x + style.ItemInnerSpacing.x, p.y + style.FramePadding.y},
                  ImGui::GetColorU32(ImGuiCol_Text), visible.data(), visible.data() + visible.size());
  }
  ImGui::PopID();
  return clicked;
}

}  // namespace gui
