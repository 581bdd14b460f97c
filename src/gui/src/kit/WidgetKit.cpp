// The widget kit's text, layout and property-row functions.
#include "gui/WidgetKit.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "gui/Theme.h"

namespace gui {
namespace {

// Wraps ImGui widgets in theme colours and lays out label and value rows. Two static stacks carry
// state between calls: one holds the kind of each open table, the other the flag of each open
// disabled scope. PropertyLabel reads the top of the table stack to choose between a new table row
// and a label beside the control, and it leaves an ID pushed that the row functions pop after
// their widget. Begin and End calls must therefore pair up, or later rows take the wrong layout or
// ID.
enum class TableKind : int { Property = 0, Grid = 1 };

std::vector<int>& TableKinds() {
  static std::vector<int> kinds;
  return kinds;
}
std::vector<bool>& DisabledFlags() {
  static std::vector<bool> flags;
  return flags;
}

std::uint8_t ToneColor(TextTone tone) {
  switch (tone) {
    case TextTone::Plain:
      return 9;
    case TextTone::Muted:
      return 10;
    case TextTone::Success:
      return 16;
    case TextTone::Warning:
      return 15;
    case TextTone::Error:
      return 17;
  }
  return 17;  // any other value draws as an error
}

// Passing the length lets a view without a terminating null be printed, and percent signs in the
// text stay literal.
void WrappedText(std::string_view text) { ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data()); }

}  // namespace

// Drops what ImGui treats as ID only: "Name##3" gives "Name" and "##x" gives an empty view. Under
// two characters there is no room for the marker.
std::string_view VisibleLabel(std::string_view label) {
  if (label.size() < 2) return label;
  const std::size_t marker = label.find("##");
  return marker == std::string_view::npos ? label : label.substr(0, marker);
}

void Text(std::string_view text, TextTone tone) {
  if (tone == TextTone::Plain) {
    // Plain pushes no colour, so the text takes whichever one the caller has in force.
    WrappedText(text);
    return;
  }
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(ToneColor(tone)));
  WrappedText(text);
  ImGui::PopStyleColor();
}

void Heading(std::string_view text) {
  ImGuiIO& io = ImGui::GetIO();
  // A font is pushed in both cases, null when fewer than two are loaded, so that PopFont stays
  // balanced.
  ImGui::PushFont(io.Fonts->Fonts.Size >= 2 ? FontFor(FontRole::Heading, ImGui::GetFontSize()) : nullptr);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopFont();
}

void SectionSeparator(std::string_view label) {
  if (label.empty()) {
    ImGui::Separator();
    return;
  }
  const std::string text(label);
  ImGui::SeparatorText(text.c_str());
}

void Spacing() { ImGui::Spacing(); }

// Refers to the item submitted just before, so call it directly after that widget.
void ItemTooltip(std::string_view text) { ImGui::SetItemTooltip("%.*s", static_cast<int>(text.size()), text.data()); }

bool InPropertyTable() {
  const std::vector<int>& kinds = TableKinds();
  // Only the innermost table counts: inside a grid nested in a property table this is false, and
  // labels are drawn beside their controls.
  return !kinds.empty() && kinds.back() == static_cast<int>(TableKind::Property);
}

namespace {

/// In a property table, a new row at the value column; elsewhere nothing.
void StartValueCell() {
  if (InPropertyTable()) {
    ImGui::TableNextRow(0, 0);
    ImGui::TableSetColumnIndex(1);
  }
}

}  // namespace

// The label serves only as an ID and is not drawn. The ID stays pushed, so the caller must call
// PopID after its widget.
void ValueOnlyRowStart(std::string_view label) {
  ImGui::PushID(label.data(), label.data() + label.size());
  StartValueCell();
}

void TextWithColor(std::string_view text) {
  StartValueCell();
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(17));
  WrappedText(text);
  ImGui::PopStyleColor();
}

// When this returns false nothing has been opened or recorded, so EndPropertyTable must be called
// only after true.
bool BeginPropertyTable(std::string_view id, float labelWidth) {
  const std::string name(id);
  if (!ImGui::BeginTable(name.c_str(), 2, ImGuiTableFlags_SizingStretchProp, {0, 0}, 0)) return false;
  ImGui::TableSetupColumn("Label", ImGuiTableColumnFlags_WidthFixed, labelWidth);
  ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch, 0.0f);
  TableKinds().push_back(static_cast<int>(TableKind::Property));
  return true;
}

void EndPropertyTable() {
  // Calling pop_back on an empty vector is undefined, hence the test.
  if (!TableKinds().empty()) TableKinds().pop_back();
  ImGui::EndTable();
}

void PropertyLabel(std::string_view label, bool alignToFramePadding) {
  // The whole label is the ID, including the part after "##", so rows with the same visible text
  // stay distinct. The caller pops it.
  ImGui::PushID(label.data(), label.data() + label.size());
  const std::string_view visible = VisibleLabel(label);
  if (InPropertyTable()) {
    ImGui::TableNextRow(0, 0);
    ImGui::TableSetColumnIndex(0);
    if (alignToFramePadding) ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
    WrappedText(visible);
    ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(1);
  } else if (!visible.empty()) {
    // Taken before the label is drawn, since drawing moves the cursor. Controls then line up at
    // one x however long their labels are.
    const float x = ImGui::GetCursorPosX() + kLabelWidth + ImGui::GetStyle().ItemSpacing.x;
    if (alignToFramePadding) ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
    ImGui::TextUnformatted(visible.data(), visible.data() + visible.size());
    ImGui::PopStyleColor();
    ImGui::SameLine(x, -1.0f);
  }
  // A tiny negative width stretches the next item, and only that one, to the right edge.
  ImGui::SetNextItemWidth(-FLT_MIN);
}

void ValueRow(std::string_view label, std::string_view value) {
  PropertyLabel(label, false);
  WrappedText(value);
  ImGui::PopID();
}

bool TextField(std::string_view label, std::string* value, const TextFieldOptions& options) {
  PropertyLabel(label, true);
  const std::string hint(options.hint);
  // The fixed "##control" ID is unique because PropertyLabel has pushed the label's ID. With
  // enterReturnsTrue the result reports the Enter key instead of each edit.
  const bool changed = ImGui::InputTextWithHint(
      "##control", hint.c_str(), value,
      options.enterReturnsTrue ? ImGuiInputTextFlags_EnterReturnsTrue : ImGuiInputTextFlags_None);
  ImGui::PopID();
  return changed;
}

bool MultilineTextField(std::string_view label, std::string* value, int lines) {
  PropertyLabel(label, true);
  const float height =
      static_cast<float>(std::max(lines, 1)) * ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y;
  const bool changed = ImGui::InputTextMultiline("##control", value, {-FLT_MIN, height});
  ImGui::PopID();
  return changed;
}

bool Button(std::string_view label, ButtonKind kind, float width) {
  const bool primary = kind == ButtonKind::Primary;
  if (primary) {
    ImGui::PushStyleColor(ImGuiCol_Button, ThemeColorVec(11));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ThemeColorVec(12));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ThemeColorVec(12));
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(13));
  }
  const std::string text(label);
  const bool clicked = ImGui::Button(text.c_str(), {width, 0});
  // The count must match the four colours pushed above.
  if (primary) ImGui::PopStyleColor(4);
  return clicked;
}

bool BeginSection(std::string_view label, bool defaultOpen) {
  // Zero alpha hides the header bar until the mouse is over it.
  ImGui::PushStyleColor(ImGuiCol_Header, ThemeColorVec(1, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ThemeColorVec(4));
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, ThemeColorVec(4));
  ImGui::PushFont(ImGui::GetIO().Fonts->Fonts.Size >= 2 ? FontFor(FontRole::Heading, ImGui::GetFontSize()) : nullptr);
  ImGuiTreeNodeFlags flags =
      ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth;
  if (defaultOpen) flags |= ImGuiTreeNodeFlags_DefaultOpen;
  const std::string text(label);
  const bool open = ImGui::CollapsingHeader(text.c_str(), flags);
  // Font and colours are restored before returning, so the section's contents are not drawn in the
  // heading style.
  ImGui::PopFont();
  ImGui::PopStyleColor(3);
  return open;
}

bool BeginGrid(std::string_view id, int columns) {
  const std::string name(id);
  // ImGui requires at least one column, hence the max.
  if (!ImGui::BeginTable(name.c_str(), std::max(columns, 1), ImGuiTableFlags_SizingStretchSame, {0, 0}, 0)) {
    return false;
  }
  TableKinds().push_back(static_cast<int>(TableKind::Grid));
  // Enters the first cell at once, so NextCell belongs between cells; calling it before the first
  // would leave that one empty. After the last column it wraps to a new row.
  ImGui::TableNextColumn();
  return true;
}

void NextCell() { ImGui::TableNextColumn(); }

bool BeginTabs(std::string_view id) {
  // EndTabs may follow only when this returned true, and the same holds for BeginTab and EndTab.
  const std::string name(id);
  return ImGui::BeginTabBar(name.c_str(), 0);
}
void EndTabs() { ImGui::EndTabBar(); }
bool BeginTab(std::string_view label) {
  const std::string text(label);
  return ImGui::BeginTabItem(text.c_str(), nullptr, 0);
}
void EndTab() { ImGui::EndTabItem(); }

void ProgressBar(float fraction, std::string_view label) {
  ImGui::PushStyleColor(ImGuiCol_PlotHistogram, ThemeColorVec(11));
  const std::string overlay(label);
  // A null overlay makes ImGui print the percentage, such as "42%" for 0.42, whereas an empty
  // string would show no text.
  ImGui::ProgressBar(std::clamp(fraction, 0.0f, 1.0f), {-FLT_MIN, 0}, label.empty() ? nullptr : overlay.c_str());
  ImGui::PopStyleColor();
}

void BeginDisabled(bool disabled) {
  // The flag is recorded even when false, so that each EndDisabled finds its own entry. After true
  // then false, the first EndDisabled leaves ImGui alone and the second ends the disabled scope.
  DisabledFlags().push_back(disabled);
  if (disabled) ImGui::BeginDisabled(true);
}

void EndDisabled() {
  std::vector<bool>& flags = DisabledFlags();
  if (flags.empty()) return;
  // Copied to a plain bool before the pop, because back() on a vector<bool> returns a proxy into
  // the element about to be removed.
  const bool disabled = flags.back();
  flags.pop_back();
  if (disabled) ImGui::EndDisabled();
}

}  // namespace gui
