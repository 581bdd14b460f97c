// The product's marks drawn from data (the logo mark and the wordmark), and the About dialog
// with the version, "Copy build info" and the open-source components the build is made of.
#pragma once

#include <imgui.h>

#include <span>
#include <string>
#include <string_view>

namespace gui {

/// @name Marks
/// @{
/// The logo with design point p (in its 512-unit square) at origin + p × scale.
void DrawLogo(ImDrawList* draw, ImVec2 origin, float scale);
/// One filled shape grown by `radius` pixels with round corners.
void DrawRoundedPolygon(ImDrawList* draw, std::span<const ImVec2> vertices, ImVec2 origin, float scale, float radius,
                        ImU32 colour);
/// The wordmark, `width` points wide, into the current window's draw list.
void DrawWordmark(ImVec2 topLeft, float width);
/// The height the wordmark's area reserves at `width`.
[[nodiscard]] float WordmarkHeight(float width);
/// @}

/// One component of the build, its licence as its own licence or Debian copyright file
/// states, where to read that licence, and the build dependency it stands for.
struct OpenSourceComponent {
  std::string_view name;
  std::string_view licence;
  std::string_view link;
  std::string_view dependency;  ///< the CMake package, third_party folder or font package
};
/// Every component the build uses, by name.
[[nodiscard]] std::span<const OpenSourceComponent> OpenSourceComponents();

/// The text "Copy build info" puts on the clipboard: "Plenora" and the version.
[[nodiscard]] std::string BuildInfoText();

/// Opens "About Plenora" when `*requested` is set (then clears it and `*linkFailure`) and draws
/// it while open; a licence link that cannot be opened leaves its message in `*linkFailure`,
/// shown above the Close button.
void DrawAbout(bool* requested, std::string* linkFailure);

}  // namespace gui
