// The widget kit's text, layout and property rows: labels in a muted label column, text in
// tones, text fields, buttons, sections, grids, tabs, the progress bar and a disabled stack.
// Labels follow ImGui's "##" rule: the text before the first "##" shows, the whole label is
// the row's id, and a row's own control is named "##control".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gui {

enum class TextTone : std::uint32_t { Plain = 0, Muted = 1, Success = 2, Warning = 3, Error = 4 };
enum class ButtonKind : std::uint32_t { Normal = 0, Primary = 1 };

struct TextFieldOptions {
  std::string_view hint;
  bool enterReturnsTrue = false;
};

/// The label column's width in most windows, and the indent of the inline layout.
inline constexpr float kLabelWidth = 92.0f;

/// The visible part of a label: before the first "##" (the whole label without one).
[[nodiscard]] std::string_view VisibleLabel(std::string_view label);

/// @name Text and layout
/// @{
/// Wrapped text; tones past 4 draw as Error.
void Text(std::string_view text, TextTone tone = TextTone::Plain);
/// Unwrapped text in the heading font at the current size.
void Heading(std::string_view text);
/// A separator; with a label, a separator with that text.
void SectionSeparator(std::string_view label);
void Spacing();
/// The last item's tooltip while it is hovered.
void ItemTooltip(std::string_view text);
/// An error message under a field (in a property table, in the value column of a new row).
void TextWithColor(std::string_view text);
/// @}

/// @name Property table
/// @{
[[nodiscard]] bool BeginPropertyTable(std::string_view id, float labelWidth = kLabelWidth);
/// Ends a property table or a grid whose begin returned true.
void EndPropertyTable();
/// Starts a labelled row and pushes the whole label as an id; the caller pops it after its
/// control. In a property table: the label cell, then the value column; elsewhere (no table,
/// or a grid) the label inline and the control kLabelWidth further on.
void PropertyLabel(std::string_view label, bool alignToFramePadding);
/// Starts a row whose control shows its own text (a check box, a switch) and pushes the whole
/// label as an id; the caller pops it after its control. In a property table the label cell
/// stays empty and the control takes the value column; elsewhere the control starts inline.
void ValueOnlyRowStart(std::string_view label);
/// A read-only row.
void ValueRow(std::string_view label, std::string_view value);
/// Whether a row now lies in a property table (not in a grid or outside any table).
[[nodiscard]] bool InPropertyTable();
/// @}

/// @name Text fields
/// @{
/// True in each frame the text changed, or with enterReturnsTrue only when Enter is pressed.
[[nodiscard]] bool TextField(std::string_view label, std::string* value, const TextFieldOptions& options = {});
/// At least one line high; true in each frame the text changed. Lines do not wrap.
[[nodiscard]] bool MultilineTextField(std::string_view label, std::string* value, int lines);
/// @}

/// @name Buttons, sections, grids, tabs, progress
/// @{
/// Width 0 fits the label; Primary draws in the accent colours.
[[nodiscard]] bool Button(std::string_view label, ButtonKind kind = ButtonKind::Normal, float width = 0.0f);
/// A collapsible header in the heading font; true while open.
[[nodiscard]] bool BeginSection(std::string_view label, bool defaultOpen);
/// A table of max(columns, 1) equal columns, at its first cell.
[[nodiscard]] bool BeginGrid(std::string_view id, int columns);
void NextCell();
[[nodiscard]] bool BeginTabs(std::string_view id);
void EndTabs();
[[nodiscard]] bool BeginTab(std::string_view label);
void EndTab();
/// The fraction clamped to 0..1 over the whole width; ImGui's percentage without a label.
void ProgressBar(float fraction, std::string_view label);
/// @}

/// @name Disabled stack
/// @{
/// Pushes the flag; only a true flag disables ImGui's items.
void BeginDisabled(bool disabled);
/// Pops the last flag (nothing on an empty stack).
void EndDisabled();
/// @}

}  // namespace gui
