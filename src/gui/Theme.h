// The interface's colour themes, ImGui's style, the fonts in ImGui's atlas, and the two
// small drawing helpers built on them (an icon, an icon with a title and subtitle).
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string_view>

namespace gui {

/// @name Palettes
/// @{
inline constexpr std::uint8_t kPaletteSize = 23;
/// 0xRRGGBB of entry `index` (0..22) of the active palette; a larger index is a bug.
[[nodiscard]] std::uint32_t ThemeColor(std::uint8_t index);
/// The entry as an ImGui colour with `alpha`.
[[nodiscard]] ImVec4 ThemeColorVec(std::uint8_t index, float alpha = 1.0f);
[[nodiscard]] ImU32 ThemeColorU32(std::uint8_t index, float alpha = 1.0f);
/// The theme last applied: 1 light, 0 dark.
[[nodiscard]] int CurrentTheme();
/// Makes the light palette active for 1 and the dark one for any other value, and rewrites
/// ImGui's style sizes and colours from it (needs a current ImGui context).
void ApplyTheme(int theme);
void ApplyDefaultTheme();
/// Modal dimming: palette entry 0 at alpha 0.72 when `dim`, else transparent.
void ApplyFrameStyle(bool dim);
/// @}

/// @name Fonts
/// @{
/// Atlas order: 0 text (Inter with the icon glyphs), 1 heading (Inter SemiBold with the icon
/// glyphs), 2 logo lettering, 3 ImGui's default; further sizes of the text and heading fonts
/// follow. Data stays owned by the program.
enum class FontRole : std::uint8_t { Text, Heading, Lettering, Default };
inline constexpr float kBaseFontSize = 14.0f;
/// The lettering's size in the widest wordmark (the About dialog's, 340 points wide).
inline constexpr float kLetteringSize = 211.2f * 340.0f / 902.56f;
/// Adds the GUI's fonts to the current context's (empty) atlas; the lettering's pixels are
/// made at `density` pixels a point, the display's scale.
void LoadFonts(float density = 1.0f);
/// The baked font of `role` at `size` points (the atlas holds 14 for the text, heading and
/// default fonts, 16 and 20 for the heading, 20 for the text and kLetteringSize for the
/// lettering); the nearest baked size otherwise; null (ImGui's default)
/// when the fonts are not loaded.
[[nodiscard]] ImFont* FontFor(FontRole role, float size = kBaseFontSize);
/// @}

/// @name Icons
/// @{
/// Built-in icon numbers of DrawIcon: 0 group, 1 component, 2 selection, 3 material, 4 model,
/// 5 warning, 6 feedback, 7 robot, 8 more. Another number draws nothing.
void DrawIcon(int icon, ImVec2 position, float size, ImU32 color);
/// An icon with a title and a muted subtitle: one compact line in a window below 160 points
/// high, a tile with a large title otherwise.
void IconLabel(int icon, std::string_view title, std::string_view subtitle);
/// @}

}  // namespace gui
