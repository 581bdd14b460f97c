// The icon atlas: built-in icon texts, rasterising per size and stroke, tinted drawing.
#include "gui/IconAtlas.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace gui {
namespace {

// Keeps SVG icons by name and turns them into textures on demand, one for each combination of
// name, pixel size and stroke. ParseIcon stores or replaces an icon's document and drops the
// textures made from the old one; RasterizeIcon fills the texture cache through the uploader. Draw
// is the static way in: it works on the atlas last given to Publish, converts interface units to
// framebuffer pixels and tints the white texture with the wanted colour. The pointer is not owned,
// so an atlas must be unpublished before it is destroyed.
IconAtlas* g_published = nullptr;

// Each icon shares this 20 by 20 box, so at 40 pixels the 1.5 stroke becomes 3 pixels wide unless
// the caller overrides it.
#define PLENORA_ICON_HEAD                                                                                         \
  "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20' width='20' height='20' fill='none' stroke='#000' " \
  "stroke-width='1.5'>"

// The name carries an "icons/" prefix that the constructor cuts off; lookups use the bare name.
struct BuiltInIcon {
  const char* name;
  const char* text;
};
constexpr BuiltInIcon kBuiltInIcons[] = {
    {"icons/component",
     PLENORA_ICON_HEAD "<polyline points='10,2 18,6 18,14 10,18 2,14 2,6 10,2'/><polyline points='2,6 10,10 18,6'/>"
                       "<polyline points='10,10 10,18'/></svg>"},
    {"icons/eye-hidden", PLENORA_ICON_HEAD
     "<ellipse cx='10' cy='10' rx='9' ry='5' stroke-width='1.2'/><circle cx='10' cy='10' r='2.4' fill='#000' "
     "stroke='none'/><polyline points='2,18 18,2' stroke-width='1.8'/></svg>"},
    {"icons/eye", PLENORA_ICON_HEAD
     "<ellipse cx='10' cy='10' rx='9' ry='5' stroke-width='1.2'/><circle cx='10' cy='10' r='2.4' fill='#000' "
     "stroke='none'/></svg>"},
    {"icons/feedback",
     PLENORA_ICON_HEAD "<polyline points='3,3 17,3 17,13 9,13 5,17 5,13 3,13 3,3'/><polyline points='10,5.5 10,8.5'/>"
                       "<circle cx='10' cy='10.75' r='1.125' fill='#000' stroke='none'/></svg>"},
    {"icons/group", PLENORA_ICON_HEAD "<polyline points='2,6 2,4 8,4 10,6 18,6 18,16 2,16 2,6 18,6'/></svg>"},
    {"icons/material", PLENORA_ICON_HEAD
     "<circle cx='10' cy='10' r='7.5'/><path d='M15.3033 4.6967 A7.5 7.5 0 0 1 4.6967 15.3033 C10.8989 14.4344 "
     "14.4344 10.8989 15.3033 4.6967 Z' fill='#000' stroke='none'/></svg>"},
    {"icons/model", PLENORA_ICON_HEAD "<polyline points='3,3 9,3 9,9 3,9 3,3'/><polyline points='6,9 6,15 11,15'/>"
                                      "<polyline points='11,12 17,12 17,18 11,18 11,12'/></svg>"},
    {"icons/more", PLENORA_ICON_HEAD
     "<circle cx='4' cy='10' r='1.5' fill='#000' stroke='none'/><circle cx='10' cy='10' r='1.5' fill='#000' "
     "stroke='none'/><circle cx='16' cy='10' r='1.5' fill='#000' stroke='none'/></svg>"},
    {"icons/robot", PLENORA_ICON_HEAD
     "<g stroke-linecap='round' stroke-linejoin='round'><rect x='4' y='6' width='12' height='11' rx='2'/>"
     "<path d='M10 6 L10 3 M8.5 3 L11.5 3 M2 10 L2 13 M18 10 L18 13 M8 14 L12 14 M7 10 L7 11 M13 10 L13 11'/>"
     "</g></svg>"},
    {"icons/selection", PLENORA_ICON_HEAD
     "<polyline points='6,2 2,2 2,6'/><polyline points='14,2 18,2 18,6'/><polyline points='2,14 2,18 6,18'/>"
     "<polyline points='7,6 16,11 12,12 10,16 7,6'/><polyline points='12,12 16,17'/></svg>"},
    {"icons/warning",
     PLENORA_ICON_HEAD "<polyline points='10,2.5 18.5,17 1.5,17 10,2.5'/><polyline points='10,7.5 10,11.5'/>"
                       "<circle cx='10' cy='14.25' r='1.125' fill='#000' stroke='none'/></svg>"},
};
#undef PLENORA_ICON_HEAD

// Widths are keyed in 64ths of a pixel, cut to a whole number: 1.5 gives 96 and 1.65 gives 105, so
// widths that fall in the same 64th share a texture. The -1 keeps icons with their own stroke
// apart from any given width of zero or more.
std::int64_t StrokeKey(IconStroke stroke) {
  return stroke.given ? static_cast<std::int64_t>(64.0 * static_cast<double>(stroke.width)) : -1;
}

}  // namespace

IconAtlas::IconAtlas(TextureUploader* uploader) : uploader_(uploader) {
  for (const BuiltInIcon& icon : kBuiltInIcons) {
    const std::string_view name = std::string_view(icon.name).substr(std::string_view("icons/").size());
    const auto parsed = ParseIcon(name, icon.text);
    (void)parsed;  // the built-in texts are ours; the icon tests parse each of them
  }
}

// A text equal to the stored one costs nothing and keeps its textures. When a new text fails to
// parse, the error is returned but the previous icon and its textures stay in use.
std::expected<void, std::string> IconAtlas::ParseIcon(std::string_view name, std::string_view text) {
  const auto found = icons_.find(name);
  if (found != icons_.end() && found->second.text == text) return {};
  // A text that failed once fails again: it is not parsed a second time.
  const auto failed = failed_.find(name);
  if (failed != failed_.end() && failed->second.first == text) return std::unexpected(failed->second.second);
  ++parses_;
  std::expected<svg::Document, std::string> document = svg::Parse(text);
  if (!document) {
    // Keeps the text with its error, so the same text gets the same answer without parsing, while
    // a different text is tried again.
    failed_.insert_or_assign(std::string(name), std::pair{std::string(text), document.error()});
    return std::unexpected(document.error());
  }
  // Nothing was inserted since the lookup, so the iterator is still valid here.
  if (failed != failed_.end()) failed_.erase(failed);
  // The name is the last part of the key, so the textures of one icon are not neighbours and the
  // whole map is searched.
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (std::get<2>(it->first) == name) {
      if (uploader_ != nullptr) uploader_->Destroy(it->second);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  icons_.insert_or_assign(std::string(name), Icon{std::string(text), std::move(*document)});
  return {};
}

// Gives nothing for an unknown name, a missing uploader or a size below 1. Failures are not
// remembered, so a later call tries again.
std::optional<TextureHandle> IconAtlas::RasterizeIcon(std::string_view name, int pixelSize, IconStroke stroke) {
  const auto icon = icons_.find(name);
  if (icon == icons_.end() || uploader_ == nullptr || pixelSize < 1) return std::nullopt;
  TextureKey key{StrokeKey(stroke), pixelSize, std::string(name)};
  if (const auto made = textures_.find(key); made != textures_.end()) return made->second;
  const svg::Document::Extent extent = icon->second.document.Size();
  // The longer side fills the square: a 20 by 10 icon at 40 pixels gets a scale of 2 and covers 40
  // by 20.
  const double side = std::max(extent.width, extent.height);
  // Written as a negation so that NaN is refused as well as zero, before the division below.
  if (!(side > 0)) return std::nullopt;
  svg::RasterizeOptions options;
  options.scale = pixelSize / side;
  options.strokeWidth = stroke.width;
  options.overrideStrokeWidth = stroke.given;
  drawing::ImageBitmap image;
  image.pixels = svg::Rasterize(icon->second.document, pixelSize, pixelSize, options);
  if (image.pixels.empty()) return std::nullopt;
  image.width = static_cast<std::uint32_t>(pixelSize);
  image.height = static_cast<std::uint32_t>(pixelSize);
  // Makes the colour white and leaves alpha alone, so the tint at drawing time gives exactly the
  // wanted colour and one texture serves all colours.
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = 255;
  }
  const std::optional<TextureHandle> handle = uploader_->Upload(image);
  if (handle) textures_.emplace(std::move(key), *handle);
  return handle;
}

// The parsed documents stay, so the next RasterizeIcon makes the textures anew. The handles are
// destroyed before the map forgets them.
void IconAtlas::ClearTextures() {
  if (uploader_ != nullptr) {
    for (const auto& [key, handle] : textures_) uploader_->Destroy(handle);
  }
  textures_.clear();
}

void IconAtlas::Publish(IconAtlas* atlas) { g_published = atlas; }
IconAtlas* IconAtlas::Published() { return g_published; }

void IconAtlas::Draw(ImDrawList& drawList, std::string_view name, ImVec2 position, float size, ImU32 color,
                     IconStroke stroke) {
  if (g_published == nullptr || ImGui::GetCurrentContext() == nullptr) return;
  float scale = ImGui::GetIO().DisplayFramebufferScale.x;
  if (!(scale > 0)) scale = 1.0f;
  // Rounded up to whole pixels: size 17 at a scale of 1.25 is 21.25 and gives a 22 pixel texture,
  // still drawn 17 units wide.
  const double pixels = std::ceil(static_cast<double>(size) * scale);
  // The bound comes before the cast to int, which could not hold a huge value; the negated test
  // also stops NaN.
  if (!(pixels >= 1) || pixels > 1 << 20) return;
  // The width arrives in interface units, while RasterizeIcon expects pixels.
  if (stroke.given) stroke.width *= scale;
  const std::optional<TextureHandle> texture = g_published->RasterizeIcon(name, static_cast<int>(pixels), stroke);
  if (!texture) return;
  drawList.AddImage(ToImTextureId(*texture), position, {position.x + size, position.y + size}, {0, 0}, {1, 1}, color);
}

}  // namespace gui
