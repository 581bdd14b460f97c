// The dark and light palettes and how a theme rewrites ImGui's style.
#include "gui/Theme.h"

#include <array>

#include "base/Check.h"

namespace gui {
namespace {

using Palette = std::array<std::uint32_t, kPaletteSize>;

// Holds two colour palettes and copies the chosen one into ImGui's style. Both palettes are
// 0xRRGGBB values in the same index order, and callers name a colour by its index, so a reordering
// must be made in both arrays, in the row table and at the callers. ApplyTheme switches the active
// palette first and then fills the style from it. ThemeColor and its two variants read the active
// palette directly, for drawing outside ImGui's own colours.
constexpr Palette kDark = {0x0D0E12, 0x14151B, 0x1C1E26, 0x22242E, 0x2B2E3A, 0x263E66, 0x6CB6EE, 0x3A3D4B,
                           0x23252E, 0xEEEFF4, 0xAAAEBC, 0x8D7FF7, 0xA99EFA, 0x130F2E, 0x25243A, 0xF2D35B,
                           0x8CD6AB, 0xFFADAD, 0xEBEBEB, 0x646464, 0xFF9307, 0xFFC766, 0xC25A00};
// The last five entries, 18 to 22, equal the dark ones, so those colours do not change with the
// theme.
constexpr Palette kLight = {0xE6E9EE, 0xF6F7F9, 0xFFFFFF, 0xEBEEF2, 0xDFE3E9, 0xD2E3FA, 0x2470D6, 0xC2C9D2,
                            0xDCE1E7, 0x191C21, 0x59626E, 0x5B4BDB, 0x7062E6, 0xFFFFFF, 0xE3E2F5, 0x8A5A00,
                            0x1D7346, 0xB42F25, 0xEBEBEB, 0x646464, 0xFF9307, 0xFFC766, 0xC25A00};

// Starts on the dark palette, so colours can be read before ApplyTheme has run. ApplyTheme sets
// this and g_theme together, and they must keep agreeing.
const Palette* g_palette = &kDark;
int g_theme = 0;

/// Which ImGui colours take which palette entry, and at which alpha. ImGui 1.90 names the
/// selected and dimmed tabs TabActive, TabUnfocused and TabUnfocusedActive, and the
/// navigation cursor NavHighlight; colours it lacks are drawn by the GUI itself.
struct ColorRow {
  ImGuiCol color;
  std::uint8_t entry;
  float alpha;
};
// ImGui colours without a row keep whatever the style already had. Were a colour listed twice, the
// later row would win, since ApplyTheme writes them in order.
constexpr ColorRow kColorRows[] = {
    {ImGuiCol_MenuBarBg, 0, 1.0f},
    {ImGuiCol_ScrollbarBg, 0, 1.0f},
    {ImGuiCol_BorderShadow, 0, 0.0f},
    {ImGuiCol_NavWindowingDimBg, 0, 0.65f},
    {ImGuiCol_ModalWindowDimBg, 0, 0.72f},
    {ImGuiCol_WindowBg, 1, 1.0f},
    {ImGuiCol_ChildBg, 1, 1.0f},
    {ImGuiCol_TitleBgActive, 1, 1.0f},
    {ImGuiCol_TitleBgCollapsed, 1, 1.0f},
    {ImGuiCol_TabActive, 1, 1.0f},
    {ImGuiCol_TabUnfocused, 1, 1.0f},
    {ImGuiCol_TabUnfocusedActive, 1, 1.0f},
    {ImGuiCol_TableRowBg, 1, 1.0f},
    {ImGuiCol_PopupBg, 2, 1.0f},
    {ImGuiCol_TitleBg, 2, 1.0f},
    {ImGuiCol_Tab, 2, 1.0f},
    {ImGuiCol_TableHeaderBg, 2, 1.0f},
    {ImGuiCol_TableRowBgAlt, 2, 1.0f},
    {ImGuiCol_FrameBg, 3, 1.0f},
    {ImGuiCol_Button, 3, 1.0f},
    {ImGuiCol_FrameBgHovered, 4, 1.0f},
    {ImGuiCol_ButtonHovered, 4, 1.0f},
    {ImGuiCol_HeaderHovered, 4, 1.0f},
    {ImGuiCol_TabHovered, 4, 1.0f},
    {ImGuiCol_FrameBgActive, 5, 1.0f},
    {ImGuiCol_ButtonActive, 5, 1.0f},
    {ImGuiCol_Header, 5, 1.0f},
    {ImGuiCol_HeaderActive, 5, 1.0f},
    {ImGuiCol_TextSelectedBg, 5, 1.0f},
    {ImGuiCol_ScrollbarGrab, 7, 1.0f},
    {ImGuiCol_ResizeGrip, 7, 1.0f},
    {ImGuiCol_TableBorderStrong, 7, 1.0f},
    {ImGuiCol_Border, 8, 1.0f},
    {ImGuiCol_Separator, 8, 1.0f},
    {ImGuiCol_TableBorderLight, 8, 1.0f},
    {ImGuiCol_Text, 9, 1.0f},
    {ImGuiCol_PlotHistogramHovered, 9, 1.0f},
    {ImGuiCol_TextDisabled, 10, 1.0f},
    {ImGuiCol_ScrollbarGrabHovered, 10, 1.0f},
    {ImGuiCol_ScrollbarGrabActive, 11, 1.0f},
    {ImGuiCol_CheckMark, 11, 1.0f},
    {ImGuiCol_SliderGrab, 11, 1.0f},
    {ImGuiCol_SeparatorHovered, 11, 1.0f},
    {ImGuiCol_ResizeGripHovered, 11, 1.0f},
    {ImGuiCol_PlotLines, 11, 1.0f},
    {ImGuiCol_DragDropTarget, 11, 1.0f},
    {ImGuiCol_NavHighlight, 11, 1.0f},
    {ImGuiCol_NavWindowingHighlight, 11, 1.0f},
    {ImGuiCol_SliderGrabActive, 12, 1.0f},
    {ImGuiCol_SeparatorActive, 12, 1.0f},
    {ImGuiCol_ResizeGripActive, 12, 1.0f},
    {ImGuiCol_PlotLinesHovered, 12, 1.0f},
    {ImGuiCol_PlotHistogram, 15, 1.0f},
};

}  // namespace

std::uint32_t ThemeColor(std::uint8_t index) {
  // The array's operator[] does no range check of its own, so the index is checked here for all
  // three colour functions.
  CHECK(index < kPaletteSize, "palette index past the palette");
  return (*g_palette)[index];
}

ImVec4 ThemeColorVec(std::uint8_t index, float alpha) {
  const std::uint32_t rgb = ThemeColor(index);
  // Red sits in the highest of the three bytes: 0x6CB6EE splits into 108, 182 and 238, or about
  // 0.424, 0.714 and 0.933.
  return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
          static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}

ImU32 ThemeColorU32(std::uint8_t index, float alpha) {
  // Leaves the packing to ImGui, so the byte order is the one its draw lists expect.
  return ImGui::ColorConvertFloat4ToU32(ThemeColorVec(index, alpha));
}

int CurrentTheme() { return g_theme; }

void ApplyTheme(int theme) {
  // Any value other than 1 selects the dark theme, so CurrentTheme returns just 0 or 1.
  g_theme = theme == 1 ? 1 : 0;
  g_palette = theme == 1 ? &kLight : &kDark;
  ImGuiStyle& style = ImGui::GetStyle();
  style.Alpha = 1.0f;
  style.DisabledAlpha = 0.65f;
  // The sizes here are absolute, so any scaling applied to these fields earlier is overwritten.
  style.WindowPadding = {18, 16};
  style.WindowRounding = 6;
  style.WindowBorderSize = 1;
  style.ChildRounding = 6;
  style.ChildBorderSize = 1;
  style.PopupRounding = 8;
  style.PopupBorderSize = 1;
  style.FramePadding = {8, 5};
  style.FrameRounding = 5;
  style.FrameBorderSize = 0;
  style.ItemSpacing = {8, 8};
  style.ItemInnerSpacing = {6, 4};
  style.CellPadding = {8, 5};
  style.IndentSpacing = 18;
  style.ScrollbarSize = 10;
  style.ScrollbarRounding = 7;
  style.GrabMinSize = 12;
  style.GrabRounding = 4;
  style.TabRounding = 5;
  style.TabBorderSize = 0;
  style.TabBarBorderSize = 1;
  // Must come after the palette switch, because ThemeColorVec reads through g_palette. The style
  // holds copies, so a change of theme reaches ImGui only through this loop.
  for (const ColorRow& row : kColorRows) style.Colors[row.color] = ThemeColorVec(row.entry, row.alpha);
}

void ApplyDefaultTheme() { ApplyTheme(0); }

void ApplyFrameStyle(bool dim) {
  // Without dimming the colour stays but its alpha is 0, so a modal leaves what is behind it
  // unshaded. The 0.72 repeats the table's row, and ApplyTheme puts that row back, so an undimmed
  // setting has to be applied again after it.
  ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ThemeColorVec(0, dim ? 0.72f : 0.0f);
}

}  // namespace gui
