/*
 * Turns the catalogue's SVG text into the pixels of a tool's palette icon and mouse pointer. A
 * maker function loads and parses the picture by name, rasterises it in white for the palette,
 * then places it in one or more layers that ComposeToolCursor blends into a two-tone pointer with
 * a hot spot. Pointer tools use their own picture as the pointer, while precision tools pair a
 * shared crosshair with a small copy of it. The crosshair document is the only shared state that
 * rasterising changes, so it is guarded by a mutex. A picture that is absent or does not parse
 * aborts the program, so the makers have no failure result.
 */
#include "tools/ToolIcons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace tools {

namespace {

// Twice the 24 units of the tool drawings, matching the scale of 2.0 in PaletteIcon; change the
// two together or the drawing no longer fills the icon.
constexpr std::int32_t kIconSide = 48;
// Equals the crosshair's 32-unit view box, so the crosshair is drawn at scale 1 with no offset.
constexpr std::int32_t kCursorSide = 32;
// One side is widened before multiplying so the product, 1024, is computed as std::size_t. This
// counts pixels, not bytes; the RGBA buffer is four times as long.
constexpr std::size_t kCursorPixels = static_cast<std::size_t>(kCursorSide) * kCursorSide;
/// The small picture of a precision pointer: its scale and the square it is centred in.
constexpr double kBadgeScale = 0.625;
// Start and side add up to 32, so the square reaches the right and bottom edges of the pointer and
// leaves the upper left to the crosshair, whose arms end at 16.
constexpr double kBadgeStart = 15;
constexpr double kBadgeSide = 17;

// Never returns, which lets LoadToolIconSvg use its iterator and parse result right after the
// checks that call this.
[[noreturn]] void StopOnIcon(std::string_view key, std::string_view why) {
  // A string_view need not end in a null character, so each text is printed with an explicit
  // length, which printf takes as an int.
  std::fprintf(stderr, "The built-in picture \"%.*s\" cannot be used: %.*s\n", static_cast<int>(key.size()), key.data(),
               static_cast<int>(why.size()), why.data());
  // The pictures are compiled in, so a bad one is a build mistake that no caller could recover
  // from at run time.
  std::abort();
}

/// White, with the picture in the alpha, for the palette to tint.
std::vector<std::uint8_t> PaletteIcon(const svg::Document& document) {
  // Scale 2.0 maps the 24-unit drawing onto all 48 pixels; a 1.5-unit outline becomes 3 pixels
  // wide.
  std::vector<std::uint8_t> pixels = svg::Rasterize(document, kIconSide, kIconSide, {.scale = 2.0});
  // Steps through four bytes per pixel. The i + 3 bound keeps the last access inside the buffer,
  // and an empty buffer passes through untouched.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    // Only the colour bytes are overwritten, in transparent pixels too. The fourth byte keeps the
    // drawing's shape, including the partial alpha of faint fills and smoothed edges.
    pixels[i] = 255;
    pixels[i + 1] = 255;
    pixels[i + 2] = 255;
  }
  // A result of full size has 48 * 48 * 4 = 9216 bytes, the layout that ToolIcon::IconView
  // describes.
  return pixels;
}

/// Parsed on first use and kept. Rasterising changes a document's shapes for the call, so
/// every use of it holds the lock.
const svg::Document& Crosshair() {
  // The language runs this initialisation once even when threads arrive together, but that
  // protects only the parsing. The reference stays valid until program exit; rasterising through
  // it still needs CrosshairLock.
  static const svg::Document crosshair = LoadToolIconSvg("cursors/crosshair");
  return crosshair;
}

// Gives every caller the same mutex, created on first use. Take it before drawing the document
// returned by Crosshair and hold it until the last rasterising pass is done.
std::mutex& CrosshairLock() {
  static std::mutex lock;
  return lock;
}

// Rounds to the nearest whole number, then limits it to 0 to 255 before the cast, because
// converting an out-of-range double to a byte is undefined. Half coverage gives 0.5 * 255 = 127.5,
// stored as 128.
std::uint8_t Channel(double value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); }

}  // namespace

// Scans the table from the front, which needs no sorted order. Keys must match in full, folder
// prefix and letter case included; a miss gives ToolIconCatalog.end(), which callers must test
// before dereferencing.
ToolIconTable::const_iterator FindToolIconSvg(std::string_view key) {
  return std::find_if(ToolIconCatalog.begin(), ToolIconCatalog.end(),
                      [key](const ToolIconSvg& entry) { return entry.key == key; });
}

// Parses the text afresh on each call and returns a document the caller owns, so a caller may
// rasterise its own copy without a lock. The key is the full one, such as icons/arc.
svg::Document LoadToolIconSvg(std::string_view key) {
  const auto entry = FindToolIconSvg(key);
  // Has to come before entry->svg, since the end iterator must not be dereferenced.
  if (entry == ToolIconCatalog.end()) StopOnIcon(key, "the catalogue has no such picture");
  auto parsed = svg::Parse(entry->svg);
  if (!parsed) StopOnIcon(key, parsed.error());
  // The document sits inside the parse result, so it would be copied on return without the
  // explicit move.
  return std::move(*parsed);
}

// Gives an empty view when no icon was rendered. Otherwise the view is built from a pointer into
// iconPixels, so this ToolIcon must outlive its use and the vector must not be resized meanwhile.
// The hot spot is 0, 0 because a palette icon has none.
IconView ToolIcon::IconView() const {
  if (iconPixels.empty()) return {};
  return {iconPixels.data(), kIconSide, kIconSide, 0, 0};
}

// Follows the same lifetime rule as IconView, with cursorPixels as the storage. The hot spot is in
// whole pixels from the upper left of the 32-pixel picture, as the two makers set it.
IconView ToolIcon::CursorView() const {
  if (cursorPixels.empty()) return {};
  return {cursorPixels.data(), kCursorSide, kCursorSide, hotSpotX, hotSpotY};
}

// Draws each layer on its own and keeps one coverage value from 0 to 1 per pixel, discarding
// colour. shapeFilter picks which shapes of a document take part, and outlineGrowth is handed on
// as the extra outline width. Rasterising alters a document during the call, so the caller must
// have sole use of every layer's document.
std::vector<double> RenderCursorCoverage(std::span<const CursorLayer> layers, std::uint32_t shapeFilter,
                                         double outlineGrowth) {
  // Starts fully uncovered, so an empty layer list still gives 1024 zeros and ComposeToolCursor
  // can index the result without checks.
  std::vector<double> coverage(kCursorPixels, 0.0);
  for (const CursorLayer& layer : layers) {
    // A layer without a document adds nothing, and the remaining layers are still drawn.
    if (layer.document == nullptr) continue;
    const std::vector<std::uint8_t> pixels = svg::Rasterize(*layer.document, kCursorSide, kCursorSide,
                                                            {.scale = layer.scale,
                                                             .translateX = layer.offsetX,
                                                             .translateY = layer.offsetY,
                                                             .layers = shapeFilter,
                                                             .strokeWidth = layer.strokeWidth,
                                                             .overrideStrokeWidth = layer.overrideStrokeWidth,
                                                             .outlineWidth = outlineGrowth,
                                                             .monochrome = true});
    // The second test guards against a raster shorter than expected; pixels it lacks keep the
    // coverage they already have.
    for (std::size_t i = 0; i < kCursorPixels && i * 4 + 3 < pixels.size(); ++i) {
      // Taking the maximum instead of the sum keeps overlaps within 1 and makes layer order
      // irrelevant: 0.5 and 0.8 on the same pixel give 0.8. The byte at offset 3 is alpha.
      coverage[i] = std::max(coverage[i], pixels[i * 4 + 3] / 255.0);
    }
  }
  return coverage;
}

// Renders the layers three times and stacks the results for each pixel, giving RGBA bytes with
// colour not multiplied by alpha. Pixels no pass touches stay fully transparent.
std::vector<std::uint8_t> ComposeToolCursor(std::span<const CursorLayer> layers) {
  // Filter 2 selects the shapes used for the wash, while filter 1 selects those used for both rim
  // and core.
  const std::vector<double> wash = RenderCursorCoverage(layers, 2, 0.0);
  // The same shapes as the core, grown by 1.25, so a dark edge shows around the light lines and
  // the pointer stands out on light and dark backgrounds alike.
  const std::vector<double> rim = RenderCursorCoverage(layers, 1, 1.25);
  const std::vector<double> core = RenderCursorCoverage(layers, 1, 0.0);
  std::vector<std::uint8_t> pixels(kCursorPixels * 4, 0);
  for (std::size_t i = 0; i < kCursorPixels; ++i) {
    // The faint wash under the dark rim under the light core.
    const double f = 0.4 * wash[i];
    // The rim also covers the area beneath the core; the blending below hides it there in
    // proportion to the core's coverage.
    const double o = rim[i];
    const double k = core[i];
    // Applies the usual over blending twice: rim over wash, then core over both. Full wash alone
    // gives 0.4, stored as alpha 102; a full rim or core gives 1.
    const double alpha = (f * (1 - o) + o) * (1 - k) + k;
    // Skips empty pixels, which are already zero, and avoids dividing by zero below. Written as a
    // negation, the test also skips a value that is not a number.
    if (!(alpha > 0)) continue;
    // Coverage of the dark part before the core is laid over it. Wash and rim share one dark
    // colour, so a single weight serves both.
    const double dark = o + f * (1 - o);
    std::uint8_t* p = pixels.data() + i * 4;
    // Adds the light and dark colours by their visible share, then divides by alpha to undo the
    // weighting. With k = 0.5 over a full rim, alpha is 1 and red is 125 + 9 = 134. With wash
    // alone, 0.4 * 18 / 0.4 restores 18, so faint pixels keep the full dark colour and only their
    // alpha is low.
    p[0] = Channel((250 * k + (1 - k) * 18 * dark) / alpha);
    p[1] = Channel((250 * k + (1 - k) * 22 * dark) / alpha);
    p[2] = Channel((247 * k + (1 - k) * 25 * dark) / alpha);
    p[3] = Channel(alpha * 255);
  }
  return pixels;
}

// Builds a tool whose own picture is the pointer. The hot spot is given in the drawing's units,
// before centring; the function moves it along with the picture so it stays on the same point of
// the drawing.
ToolIcon MakePointerToolIcon(std::string_view name, double hotSpotX, double hotSpotY) {
  // The joined key is a temporary that lives until this statement ends, which is long enough for
  // the string_view taken by LoadToolIconSvg.
  const svg::Document document = LoadToolIconSvg("icons/" + std::string(name));
  const svg::Box box = svg::Bounds(document);
  // Centres the bounding box rather than the 24-unit canvas. A box starting at 4 and 16 wide gives
  // (32 - 16) * 0.5 - 4 = 4. Rounding moves the drawing by whole pixels only, so its lines keep
  // their position relative to the pixel grid.
  const double offsetX = std::round((kCursorSide - box.width) * 0.5 - box.x);
  const double offsetY = std::round((kCursorSide - box.height) * 0.5 - box.y);
  // Scale 1 keeps one drawing unit per pixel, and the stroke override of 2.0 replaces the
  // drawing's own widths of 1 and 1.5. The layer points at the local document, so it must not be
  // kept past this function.
  const CursorLayer layer{&document, 1.0, offsetX, offsetY, 2.0, true};
  ToolIcon icon;
  icon.iconPixels = PaletteIcon(document);
  icon.cursorPixels = ComposeToolCursor(std::span(&layer, 1));
  // Uses the same offset as the drawing, and floor picks the pixel that contains the point: an
  // offset of 4 and a hot spot of 2.5 give 6.5, hence pixel 6. Rounding instead could choose the
  // neighbouring pixel.
  icon.hotSpotX = static_cast<std::int32_t>(std::floor(offsetX + hotSpotX));
  icon.hotSpotY = static_cast<std::int32_t>(std::floor(offsetY + hotSpotY));
  return icon;
}

// Builds a tool that points with the crosshair and shows its own picture only as a small badge at
// the lower right. It takes no hot spot because the crosshair fixes it.
ToolIcon MakePrecisionToolIcon(std::string_view name) {
  const svg::Document document = LoadToolIconSvg("icons/" + std::string(name));
  const svg::Box box = svg::Bounds(document);
  // Centres the scaled box in the badge square. The box position is scaled too, since the offset
  // applies after scaling. A box starting at 4 and 16 wide shrinks to 10 and gives 3.5 + 15 - 2.5
  // = 16, so it spans 18.5 to 28.5, around the square's centre of 23.5.
  const double offsetX = std::round((kBadgeSide - box.width * kBadgeScale) * 0.5 + kBadgeStart - box.x * kBadgeScale);
  const double offsetY = std::round((kBadgeSide - box.height * kBadgeScale) * 0.5 + kBadgeStart - box.y * kBadgeScale);
  ToolIcon icon;
  // Done before taking the lock, as this document belongs to this call alone and needs no
  // guarding.
  icon.iconPixels = PaletteIcon(document);
  {
    // Covers both the crosshair lookup and all three rendering passes. Releasing it earlier would
    // let another thread rasterise the shared document while its shapes are changed.
    const std::lock_guard hold(CrosshairLock());
    // The crosshair keeps its own stroke width and position, with the override off. The badge asks
    // for 1.7, since its outlines would otherwise shrink with the 0.625 scale and become too thin
    // to read.
    const std::array<CursorLayer, 2> layers = {{
        {&Crosshair(), 1.0, 0, 0, 0, false},
        {&document, kBadgeScale, offsetX, offsetY, 1.7, true},
    }};
    icon.cursorPixels = ComposeToolCursor(layers);
  }
  // The crosshair is centred on 9.5 and drawn unshifted, so its centre falls in the middle of
  // pixel 9 on both axes. Moving the crosshair drawing or its layer offset means changing these
  // two values as well.
  icon.hotSpotX = 9;
  icon.hotSpotY = 9;
  return icon;
}

}  // namespace tools
