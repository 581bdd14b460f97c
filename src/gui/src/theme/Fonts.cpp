// The GUI's fonts in ImGui's atlas: Inter with the icon glyphs merged in, each size baked.
#include <cmath>
#include <cstddef>
#include <vector>

#include "gui/Theme.h"

namespace gui::detail {
extern const unsigned char kGuiFont_regular[];
extern const std::size_t kGuiFont_regular_size;
extern const unsigned char kGuiFont_heading[];
extern const std::size_t kGuiFont_heading_size;
extern const unsigned char kGuiFont_lettering[];
extern const std::size_t kGuiFont_lettering_size;
extern const unsigned char kGuiFont_icons[];
extern const std::size_t kGuiFont_icons_size;
extern const unsigned char kGuiFont_replacement[];
extern const std::size_t kGuiFont_replacement_size;
}  // namespace gui::detail

namespace gui {
namespace {

// Latin, punctuation, currency, arrows, the tick of finished steps and granted permissions,
// and the cross of refused ones; the private-use area is left to the icon font.
constexpr ImWchar kTextRanges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2190,
                                   0x21FF, 0x2713, 0x2713, 0x2717, 0x2717, 0};
constexpr ImWchar kIconRanges[] = {0xE000, 0xE016, 0};
// The lettering's letters: ASCII and the dotless i its dot sits on.
constexpr ImWchar kLetteringRanges[] = {0x0020, 0x007E, 0x0131, 0x0131, 0};
// The replacement character that stands for bytes that are not UTF-8 (Inter has none).
constexpr ImWchar kReplacementRange[] = {0xFFFD, 0xFFFD, 0};

struct BakedFont {
  FontRole role;
  float size;
  ImFont* font;
};
struct LoadedFonts {
  ImFontAtlas* atlas = nullptr;
  std::vector<BakedFont> fonts;
};
LoadedFonts g_loaded;

void* Data(const unsigned char* bytes) { return const_cast<unsigned char*>(bytes); }

ImFont* AddFace(ImFontAtlas& atlas, const unsigned char* bytes, std::size_t size, float pixels, const ImWchar* ranges,
                bool withIcons) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  ImFont* font = atlas.AddFontFromMemoryTTF(Data(bytes), static_cast<int>(size), pixels, &config, ranges);
  if (withIcons) {
    ImFontConfig icons;
    icons.FontDataOwnedByAtlas = false;
    icons.MergeMode = true;
    icons.GlyphMinAdvanceX = pixels;
    atlas.AddFontFromMemoryTTF(Data(detail::kGuiFont_icons), static_cast<int>(detail::kGuiFont_icons_size), pixels,
                               &icons, kIconRanges);
    ImFontConfig replacement;
    replacement.FontDataOwnedByAtlas = false;
    replacement.MergeMode = true;
    atlas.AddFontFromMemoryTTF(Data(detail::kGuiFont_replacement), static_cast<int>(detail::kGuiFont_replacement_size),
                               pixels, &replacement, kReplacementRange);
  }
  return font;
}

/// The lettering at the wordmark's largest size, its pixels at the display's density, placed
/// on whole pixels: drawn about one texel to a pixel, it stays sharp.
ImFont* AddLettering(ImFontAtlas& atlas, float density) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.PixelSnapH = true;
  config.RasterizerDensity = density;
  return atlas.AddFontFromMemoryTTF(Data(detail::kGuiFont_lettering), static_cast<int>(detail::kGuiFont_lettering_size),
                                    kLetteringSize, &config, kLetteringRanges);
}

}  // namespace

void LoadFonts(float density) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  g_loaded = {&atlas, {}};
  const auto text = [&](float pixels) {
    return AddFace(atlas, detail::kGuiFont_regular, detail::kGuiFont_regular_size, pixels, kTextRanges, true);
  };
  const auto heading = [&](float pixels) {
    return AddFace(atlas, detail::kGuiFont_heading, detail::kGuiFont_heading_size, pixels, kTextRanges, true);
  };
  g_loaded.fonts.push_back({FontRole::Text, kBaseFontSize, text(kBaseFontSize)});
  g_loaded.fonts.push_back({FontRole::Heading, kBaseFontSize, heading(kBaseFontSize)});
  g_loaded.fonts.push_back({FontRole::Lettering, kLetteringSize, AddLettering(atlas, density)});
  ImFontConfig defaults;
  defaults.SizePixels = kBaseFontSize;
  g_loaded.fonts.push_back({FontRole::Default, kBaseFontSize, atlas.AddFontDefault(&defaults)});
  g_loaded.fonts.push_back({FontRole::Heading, 16.0f, heading(16.0f)});
  g_loaded.fonts.push_back({FontRole::Heading, 20.0f, heading(20.0f)});
  g_loaded.fonts.push_back({FontRole::Text, 20.0f, text(20.0f)});
}

ImFont* FontFor(FontRole role, float size) {
  if (ImGui::GetCurrentContext() == nullptr || g_loaded.atlas != ImGui::GetIO().Fonts) return nullptr;
  ImFont* best = nullptr;
  float bestDistance = 0;
  for (const BakedFont& baked : g_loaded.fonts) {
    if (baked.role != role) continue;
    const float distance = std::fabs(baked.size - size);
    if (best == nullptr || distance < bestDistance) {
      best = baked.font;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace gui
