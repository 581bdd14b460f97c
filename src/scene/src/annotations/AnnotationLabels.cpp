// Label building from texts, dimensions and preview data; box sizing from the measured text;
// screen rectangles; drawing labels and outlines into an overlay.
#include "scene/AnnotationLabels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <numbers>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "model/DimensionText.h"
#include "model/Units.h"
#include "text/GlyphOutlines.h"
#include "text/TextLayout.h"

namespace scene {
namespace {

// Turns text and dimension elements into labels with an anchor, world line segments, pixel symbols
// and a text box, and draws them into an overlay. SetAnnotationLabelText lays the text out through
// a per-thread last result and a locked, size-limited cache, then sizes the box, so a label's font
// and size must be set before it. The Place functions build labels that do not depend on the view,
// whose arrowheads DrawPlacedLabel works out at each draw. LayoutAnnotationLabels instead builds a
// label with arrowheads for one given projection. Hit testing and outlines use the same box offset
// and size as the drawing.
constexpr float kReferenceSize = 14.0f;
constexpr float kDotRadius = 2.5f;
// Tied to the 36 degree step in LeaderDot: 10 triangles of 36 degrees close the circle, so the two
// must change together.
constexpr int kDotTriangles = 10;
constexpr float kArrowLength = 9.0f;
constexpr float kArrowHalfWidth = 3.0f;
constexpr viewport::Rgba kBoxColor{1.0f, 1.0f, 1.0f, 0.85f};

drawing::ScreenAnchor WorldAnchor(const cgmath::Point3<double>& point) {
  drawing::ScreenAnchor anchor;
  anchor.point = point;
  anchor.anchored = true;
  return anchor;
}

/// Not exactly zero on some axis; NaN counts as non-zero.
bool IsNonZero(const cgmath::Vector3<double>& v) { return !(v.x == 0.0 && v.y == 0.0 && v.z == 0.0); }

// Call this before SetAnnotationLabelText, which reads the font and size to lay out the text and
// scale the padding.
void ApplyStyle(AnnotationLabel& label, const model::TextStyle& style) {
  label.font = style.font;
  label.size = static_cast<float>(style.size);
  label.color = viewport::Rgba{style.color.r, style.color.g, style.color.b, style.color.a};
}

// A fan around the centre, written as separate triangles, 30 points in all. The last one ends at
// rim(10), which is 360 degrees and meets rim(0) up to rounding.
std::vector<cgmath::Point2<float>> LeaderDot() {
  std::vector<cgmath::Point2<float>> triangles;
  triangles.reserve(3 * kDotTriangles);
  const auto rim = [](int k) {
    const double angle = 36.0 * k * std::numbers::pi / 180.0;
    return cgmath::Point2<float>{static_cast<float>(kDotRadius * std::cos(angle)),
                                 static_cast<float>(kDotRadius * std::sin(angle))};
  };
  for (int k = 0; k < kDotTriangles; ++k) {
    triangles.push_back({0.0f, 0.0f});
    triangles.push_back(rim(k));
    triangles.push_back(rim(k + 1));
  }
  return triangles;
}

/// Lines and symbols, as both drawings begin.
void DrawLinesAndSymbols(viewport::ViewOverlay& overlay, const AnnotationLabel& label) {
  if (!label.segments.empty()) overlay.AddLines(label.segments);
  for (const AnnotationLabelSymbol& symbol : label.symbols) {
    overlay.SetAnchor(symbol.anchor);
    overlay.AddScreen(viewport::OverlayPrimitiveKind::Triangles, symbol.triangles);
  }
}

void SetStyle(viewport::ViewOverlay& overlay, const viewport::Rgba& color, float lineWidth) {
  overlay.SetColor(color);
  overlay.SetLineWidth(lineWidth);
  overlay.SetLineStyle(viewport::LineStyle::Solid);
  overlay.SetStyleWord(0);
}

// The laid-out labels last drawn or measured, keyed by text, size and font, so that a frame
// lays a text out only when it changed. Least recently used first out, past a total size.
constexpr std::size_t kLaidOutBudgetBytes = std::size_t{64} << 20;
// Bounds the number of entries as well, since many short texts could stay far below the byte
// budget while the list and the map keep growing.
constexpr std::size_t kLaidOutMaxEntries = 4096;

// `bytes` is added to the cache's total on insertion and taken off on eviction, so it must not
// change in between. The glyphs are shared, so a label that holds them can still draw after its
// entry is evicted.
struct LaidOutLabel {
  std::string text;
  std::string font;
  float size = 0.0f;
  text::TextSize measured;
  std::shared_ptr<const viewport::OverlayStampRun> glyphs;
  std::size_t bytes = 0;
};

// `byKey` maps a hash to list iterators, which stay valid while other entries are moved or erased.
// It is a multimap because different texts may share a hash. The lock must be held for any access
// to the other members.
struct LaidOutCache {
  std::mutex lock;
  std::list<LaidOutLabel> entries;  // most recently used first
  std::unordered_multimap<std::size_t, std::list<LaidOutLabel>::iterator> byKey;
  std::size_t bytes = 0;
};

LaidOutCache& LaidOutLabels() {
  static LaidOutCache cache;
  return cache;
}

std::size_t KeyHash(std::string_view text, float size, std::string_view font) {
  const std::size_t a = std::hash<std::string_view>{}(text);
  const std::size_t b = std::hash<std::string_view>{}(font);
  const std::size_t c = std::hash<float>{}(size);
  // The font's hash is multiplied first, so that a text equal to the font name does not cancel out
  // in the exclusive or. Collisions cost only time, because LaidOut compares the full text, size
  // and font.
  return a ^ (b * 0x9e3779b97f4a7c15ULL) ^ (c << 1);
}

// Copies the outline corners out of the layout's pointers, so the run owns its points and can be
// kept in the cache.
std::shared_ptr<const viewport::OverlayStampRun> StampsOf(const text::LabelGlyphs& laid) {
  auto run = std::make_shared<viewport::OverlayStampRun>();
  run->scale = laid.scale;
  run->shapes.reserve(laid.shapes.size());
  for (const std::vector<std::pair<float, float>>* corners : laid.shapes) {
    viewport::OverlayStampShape& shape = run->shapes.emplace_back();
    shape.corners.reserve(corners->size());
    for (const auto& [x, y] : *corners) shape.corners.push_back({x, y});
    // An empty shape, with no corners to bound, still keeps its place in the list, because the
    // stamps refer to shapes by index.
    if (corners->empty()) continue;
    // Starts the bounds from a real corner; starting from zero would stretch the box of any shape
    // that does not reach the origin.
    shape.low = shape.high = shape.corners.front();
    for (const cgmath::Point2<float>& p : shape.corners) {
      shape.low = {std::min(shape.low.x, p.x), std::min(shape.low.y, p.y)};
      shape.high = {std::max(shape.high.x, p.x), std::max(shape.high.y, p.y)};
    }
  }
  run->stamps.reserve(laid.glyphs.size());
  for (const text::LabelGlyph& glyph : laid.glyphs) run->stamps.push_back({glyph.shape, glyph.pen, glyph.top});
  return run;
}

/// The label text laid out, from the cache or made and kept there.
const LaidOutLabel& LaidOut(LaidOutCache& cache, std::string_view text, float size, std::string_view font) {
  // The caller must hold the cache's lock. The returned reference lasts only until a later call
  // evicts the entry, so copy what is needed before letting the lock go.
  const std::size_t key = KeyHash(text, size, font);
  for (auto [it, end] = cache.byKey.equal_range(key); it != end; ++it) {
    const LaidOutLabel& entry = *it->second;
    if (entry.size == size && entry.font == font && entry.text == text) {
      // Splicing relinks the node without copying it, so the iterator held in byKey stays right
      // and the entry becomes the last in line for eviction.
      cache.entries.splice(cache.entries.begin(), cache.entries, it->second);
      return cache.entries.front();
    }
  }
  const text::LabelGlyphs laid = text::LayoutLabelGlyphs(text, size, font);
  LaidOutLabel entry{std::string(text), std::string(font), size, laid.size, StampsOf(laid), 0};
  // An estimate of the entry's memory: text, stamps and the struct itself, with the shape corners
  // added below. It has to be complete before the entry is moved into the list.
  entry.bytes = entry.text.size() + entry.glyphs->stamps.size() * sizeof(viewport::OverlayStamp) + sizeof(entry);
  for (const viewport::OverlayStampShape& shape : entry.glyphs->shapes) {
    entry.bytes += shape.corners.size() * sizeof(cgmath::Point2<float>);
  }
  cache.bytes += entry.bytes;
  cache.entries.push_front(std::move(entry));
  cache.byKey.emplace(key, cache.entries.begin());
  // The newest entry stays whatever its size.
  while (cache.entries.size() > 1 && (cache.bytes > kLaidOutBudgetBytes || cache.entries.size() > kLaidOutMaxEntries)) {
    const auto oldest = std::prev(cache.entries.end());
    // The map entry goes before the list node, because the hash is computed from strings stored in
    // that node. Iterators are compared, not hashes, so another text with the same hash keeps its
    // entry.
    for (auto [it, end] = cache.byKey.equal_range(KeyHash(oldest->text, oldest->size, oldest->font)); it != end; ++it) {
      if (it->second == oldest) {
        cache.byKey.erase(it);
        break;
      }
    }
    cache.bytes -= oldest->bytes;
    cache.entries.erase(oldest);
  }
  return cache.entries.front();
}

/// A laid-out text as one thread last took it from the cache.
struct LastLaidOut {
  std::string text;
  std::string font;
  float size = 0.0f;
  text::TextSize measured;
  std::shared_ptr<const viewport::OverlayStampRun> glyphs;
};

/// The box and the glyphs at the label's anchor in `color`; the anchor goes back to the
/// view's top-left corner.
void DrawBoxAndText(viewport::ViewOverlay& overlay, const AnnotationLabel& label, const viewport::Rgba& color) {
  overlay.SetAnchor(label.anchor);

  overlay.SetColor(kBoxColor);
  const cgmath::Point2<float> o = label.boxOffset;
  const float w = label.boxSize.x;
  const float h = label.boxSize.y;
  // Two triangles that share the diagonal from the top-left to the bottom-right corner. They are
  // added before the glyphs, so that the text comes after its background.
  const std::array<cgmath::Point2<float>, 6> box = {
      {{o.x, o.y}, {o.x + w, o.y}, {o.x + w, o.y + h}, {o.x, o.y}, {o.x + w, o.y + h}, {o.x, o.y + h}}};
  overlay.AddScreen(viewport::OverlayPrimitiveKind::Triangles, box);

  // Splits the padding that SetAnnotationLabelText adds to the box evenly between opposite sides.
  // At size 28, s is 2, so the glyphs start 8 pixels in and 2 down, in a box 16 wider and 4 taller
  // than the text. Change both places together.
  const float s = label.size / kReferenceSize;
  const float gx = o.x + 4.0f * s;
  const float gy = o.y + s;
  std::shared_ptr<const viewport::OverlayStampRun> glyphs = label.glyphs;
  // A label whose text was set without SetAnnotationLabelText has no glyphs yet. The pointer is
  // copied under the lock, so a later eviction by another thread cannot free the run while it is
  // drawn.
  if (!glyphs) {
    LaidOutCache& cache = LaidOutLabels();
    const std::lock_guard guard(cache.lock);
    glyphs = LaidOut(cache, label.text, label.size, label.font).glyphs;
  }
  overlay.SetColor(color);
  if (!glyphs->stamps.empty()) overlay.AddScreenStamps(std::move(glyphs), {gx, gy});

  overlay.SetAnchor(drawing::ScreenAnchor{});
}

using Arrowheads = std::array<std::array<cgmath::Point2<float>, 3>, 2>;

/// The arrowheads at the ends a and b of a dimension line, pixel offsets from each end; none
/// where the ends do not project apart.
std::optional<Arrowheads> ArrowheadsOf(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
                                       const viewport::detail::ViewProjection& projection) {
  const viewport::detail::ProjectedPoint pa = viewport::detail::ProjectPoint(projection, a);
  const viewport::detail::ProjectedPoint pb = viewport::detail::ProjectPoint(projection, b);
  if (!pa.visible || !pb.visible) return std::nullopt;
  const float dx = pb.screen.x - pa.screen.x;
  const float dy = pb.screen.y - pa.screen.y;
  const float len = std::hypot(dx, dy);
  // Written as a negation so that a NaN length is turned down too. Without this test, coinciding
  // ends would divide by zero below.
  if (!(len > 0.0f && std::isfinite(len))) return std::nullopt;
  const float ux = dx / len;
  const float uy = dy / len;
  const float l = kArrowLength;
  const float w = kArrowHalfWidth;
  // Each tip sits on its own end and the base lies inward along the line. With b directly to the
  // right of a, u is (1, 0): the head at a has its base at (9, -3) and (9, 3), the one at b at
  // (-9, 3) and (-9, -3).
  return Arrowheads{{{{{0.0f, 0.0f}, {l * ux + w * uy, l * uy - w * ux}, {l * ux - w * uy, l * uy + w * ux}}},
                     {{{0.0f, 0.0f}, {-l * ux - w * uy, -l * uy + w * ux}, {-l * ux + w * uy, -l * uy - w * ux}}}}};
}

/// A dimension's label without arrowheads: extension lines for a non-zero offset, the
/// dimension line, and the text centred on the line.
AnnotationLabel DimensionLabelWithoutArrowheads(const cgmath::Point3<double>& start, const cgmath::Point3<double>& end,
                                                const cgmath::Vector3<double>& offset, std::string text) {
  AnnotationLabel label;
  const cgmath::Point3<double> a = start + offset;
  const cgmath::Point3<double> b = end + offset;
  const bool extensions = IsNonZero(offset);
  label.segments.reserve(extensions ? 6 : 2);
  // Points are read in pairs, so this gives two extension lines, start to a and end to b. With a
  // zero offset both would have no length and are left out.
  if (extensions) label.segments.insert(label.segments.end(), {start, a, end, b});
  label.segments.push_back(a);
  label.segments.push_back(b);
  label.anchor = WorldAnchor(a + (b - a) * 0.5);
  SetAnnotationLabelText(label, std::move(text), true);
  return label;
}

/// The placed label with its world segments moved out of the label into the shared list.
PlacedAnnotationLabel WithSharedSegments(PlacedAnnotationLabel placed) {
  // DrawPlacedLabel takes its lines from `placed.segments` and not from the label. The clear
  // leaves the label's own list definitely empty after the move.
  placed.segments = viewport::SharedPoints(std::move(placed.label.segments));
  placed.label.segments.clear();
  return placed;
}

}  // namespace

void SetAnnotationLabelText(AnnotationLabel& label, std::string text, bool centered) {
  // The text this thread laid out last, so that labels of one text in a row (dimensions of
  // one length) take it without the shared cache's lock.
  thread_local LastLaidOut last;
  // The first call on a thread has no glyphs and always goes to the cache. Size and font are
  // compared as well, since the same text in another style has other glyphs and measures.
  if (!last.glyphs || last.size != label.size || last.font != label.font || last.text != text) {
    LaidOutCache& cache = LaidOutLabels();
    const std::lock_guard guard(cache.lock);
    const LaidOutLabel& laid = LaidOut(cache, text, label.size, label.font);
    // Copies the entry while the lock is still held, because another thread may evict it as soon
    // as the lock is released.
    last = {laid.text, laid.font, laid.size, laid.measured, laid.glyphs};
  }
  const text::TextSize measured = last.measured;
  label.glyphs = last.glyphs;
  label.text = std::move(text);
  const float s = label.size / kReferenceSize;
  // The padding grows with the text size. At size 14, a text measuring 50 by 16 gets a box of 58
  // by 18, and centring it gives an offset of (-29, -9).
  label.boxSize = {static_cast<float>(measured.width) + 8.0f * s, static_cast<float>(measured.height) + 2.0f * s};
  label.boxOffset = centered ? cgmath::Point2<float>{-label.boxSize.x / 2.0f, -label.boxSize.y / 2.0f}
                             : cgmath::Point2<float>{0.0f, 0.0f};
}

// Anchors the label at a fraction of the view instead of a world point. The text is not centred,
// so the box's top-left corner lies on the anchor.
AnnotationLabel MakeAnnotationLabel(std::string text, cgmath::Point2<float> viewFraction,
                                    const model::TextStyle& style) {
  AnnotationLabel label;
  ApplyStyle(label, style);
  label.anchor.viewFraction = viewFraction;
  SetAnnotationLabelText(label, std::move(text), false);
  return label;
}

// The text sits at the leader's far end, while the dot marks the point itself. With a zero leader
// the two coincide, and neither line nor dot is made.
AnnotationLabel BuildTextLabel(std::string text, const cgmath::Point3<double>& point,
                               const cgmath::Vector3<double>& leader, const model::TextStyle& style) {
  AnnotationLabel label;
  ApplyStyle(label, style);
  const cgmath::Point3<double> anchorPoint = point + leader;
  if (IsNonZero(leader)) {
    label.segments = {point, anchorPoint};
    label.symbols.push_back({WorldAnchor(point), LeaderDot()});
  }
  label.anchor = WorldAnchor(anchorPoint);
  SetAnnotationLabelText(label, std::move(text), true);
  return label;
}

// The arrowheads are pixel offsets for this projection only, so the label must be built again when
// the view changes. If either end is not visible, the label comes back without them.
AnnotationLabel BuildDimensionLabel(const cgmath::Point3<double>& start, const cgmath::Point3<double>& end,
                                    const cgmath::Vector3<double>& offset, std::string text,
                                    const viewport::detail::ViewProjection& projection) {
  AnnotationLabel label = DimensionLabelWithoutArrowheads(start, end, offset, std::move(text));
  const cgmath::Point3<double> a = start + offset;
  const cgmath::Point3<double> b = end + offset;
  if (const std::optional<Arrowheads> arrows = ArrowheadsOf(a, b, projection)) {
    label.symbols.push_back({WorldAnchor(a), {(*arrows)[0].begin(), (*arrows)[0].end()}});
    label.symbols.push_back({WorldAnchor(b), {(*arrows)[1].begin(), (*arrows)[1].end()}});
  }
  return label;
}

std::optional<PlacedAnnotationLabel> PlaceAnnotationLabel(const model::Text& text,
                                                          const cgmath::Affine3<double>& transformation) {
  if (!text.IsValid()) return std::nullopt;
  PlacedAnnotationLabel placed;
  const model::TextStyle style = text.Style();
  // A text with a screen position ignores the transformation and its point and leader; it is
  // placed by view fraction alone.
  if (const std::optional<cgmath::Point2<double>> screen = text.ScreenPosition()) {
    placed.label =
        MakeAnnotationLabel(text.Content(), {static_cast<float>(screen->x), static_cast<float>(screen->y)}, style);
  } else {
    placed.label = BuildTextLabel(text.Content(), transformation.ApplyPoint(text.Point()),
                                  transformation.ApplyVector(text.Leader()), style);
  }
  return WithSharedSegments(std::move(placed));
}

std::optional<PlacedAnnotationLabel> PlaceAnnotationLabel(const model::LinearDimension& dimension,
                                                          const cgmath::Affine3<double>& transformation,
                                                          const model::UnitSettings& units) {
  if (!dimension.IsValid()) return std::nullopt;
  PlacedAnnotationLabel placed;
  const cgmath::Point3<double> s = transformation.ApplyPoint(dimension.Start());
  const cgmath::Point3<double> e = transformation.ApplyPoint(dimension.End());
  const cgmath::Vector3<double> offset = transformation.ApplyVector(dimension.Offset());
  // Measures after the transformation, so scaling shows in the text: a dimension of length 2 under
  // a uniform scale of 3 reads as 6, in the given units.
  const std::string measured = model::FormatLength(cgmath::Distance(s, e), units);
  placed.label = DimensionLabelWithoutArrowheads(s, e, offset, model::FormatDimensionText(dimension.Text(), measured));
  // Keeps the ends of the line instead of finished arrowheads, so the placed label can be drawn
  // under any projection.
  placed.arrowheads = true;
  placed.lineStart = s + offset;
  placed.lineEnd = e + offset;
  return WithSharedSegments(std::move(placed));
}

std::optional<PlacedAnnotationLabel> PlaceAnnotationLabel(const model::DrawingElement& element,
                                                          const cgmath::Affine3<double>& transformation,
                                                          const model::UnitSettings& units) {
  // The typed reads check that the element is valid.
  if (element.Kind() == model::EntityKind::Text) {
    return PlaceAnnotationLabel(model::Text(element.State(), element.Id()), transformation);
  }
  if (element.Kind() == model::EntityKind::LinearDimension) {
    return PlaceAnnotationLabel(model::LinearDimension(element.State(), element.Id()), transformation, units);
  }
  // Other kinds of element have no label, which the caller sees as the same empty result as for an
  // invalid text or dimension.
  return std::nullopt;
}

void DrawPlacedLabel(viewport::ViewOverlay& overlay, const PlacedAnnotationLabel& placed, const viewport::Rgba& color,
                     const viewport::detail::ViewProjection& projection) {
  const AnnotationLabel& label = placed.label;
  SetStyle(overlay, color, 1.0f);
  if (!placed.segments.empty()) overlay.AddLines(placed.segments);
  for (const AnnotationLabelSymbol& symbol : label.symbols) {
    overlay.SetAnchor(symbol.anchor);
    overlay.AddScreen(viewport::OverlayPrimitiveKind::Triangles, symbol.triangles);
  }
  if (placed.arrowheads) {
    // Worked out anew at each draw, since the arrowheads' direction on screen follows the view.
    // Each is then drawn from its own end of the line.
    if (const std::optional<Arrowheads> arrows = ArrowheadsOf(placed.lineStart, placed.lineEnd, projection)) {
      overlay.SetAnchor(WorldAnchor(placed.lineStart));
      overlay.AddScreen(viewport::OverlayPrimitiveKind::Triangles, (*arrows)[0]);
      overlay.SetAnchor(WorldAnchor(placed.lineEnd));
      overlay.AddScreen(viewport::OverlayPrimitiveKind::Triangles, (*arrows)[1]);
    }
  }
  DrawBoxAndText(overlay, label, color);
}

std::optional<AnnotationLabel> LayoutAnnotationLabels(const model::DrawingElement& element,
                                                      const cgmath::Affine3<double>& transformation,
                                                      const model::UnitSettings& units,
                                                      const viewport::detail::ViewProjection& projection) {
  // Checked here because the element is read directly below, without the validity tests of the
  // Place functions.
  if (!element.IsValid()) return std::nullopt;
  if (element.Kind() == model::EntityKind::Text) {
    const model::Text text(element.State(), element.Id());
    const model::TextStyle style = text.Style();
    if (const std::optional<cgmath::Point2<double>> screen = text.ScreenPosition()) {
      return MakeAnnotationLabel(text.Content(), {static_cast<float>(screen->x), static_cast<float>(screen->y)}, style);
    }
    return BuildTextLabel(text.Content(), transformation.ApplyPoint(text.Point()),
                          transformation.ApplyVector(text.Leader()), style);
  }
  if (element.Kind() == model::EntityKind::LinearDimension) {
    const model::LinearDimension dimension(element.State(), element.Id());
    const cgmath::Point3<double> s = transformation.ApplyPoint(dimension.Start());
    const cgmath::Point3<double> e = transformation.ApplyPoint(dimension.End());
    const std::string measured = model::FormatLength(cgmath::Distance(s, e), units);
    return BuildDimensionLabel(s, e, transformation.ApplyVector(dimension.Offset()),
                               model::FormatDimensionText(dimension.Text(), measured), projection);
  }
  return std::nullopt;
}

// Gives the text box in view pixels, without leader, lines or symbols. A world anchor that is not
// visible gives no rectangle. A view fraction of (0.5, 0.1) in a view of 800 by 600 puts the
// anchor at (400, 60), to which the box offset is added.
std::optional<LabelScreenRect> AnnotationHitScreenPoint(const AnnotationLabel& label,
                                                        const viewport::detail::ViewProjection& projection) {
  cgmath::Point2<float> p;
  if (label.anchor.anchored) {
    const viewport::detail::ProjectedPoint projected = viewport::detail::ProjectPoint(projection, label.anchor.point);
    if (!projected.visible) return std::nullopt;
    p = projected.screen;
  } else {
    p = {static_cast<float>(projection.size.width) * label.anchor.viewFraction.x,
         static_cast<float>(projection.size.height) * label.anchor.viewFraction.y};
  }
  return LabelScreenRect{{p.x + label.boxOffset.x, p.y + label.boxOffset.y}, label.boxSize};
}

// Expects a label that still holds its own segments and symbols, such as one from
// LayoutAnnotationLabels. The label inside a PlacedAnnotationLabel has given its segments away, so
// its lines would be missing here.
void DrawAnnotationPreview(viewport::ViewOverlay& overlay, const AnnotationLabel& label, const viewport::Rgba& color) {
  SetStyle(overlay, color, 1.0f);
  DrawLinesAndSymbols(overlay, label);
  DrawBoxAndText(overlay, label, color);
}

// Repeats the lines and symbols at double width and frames the box, but draws neither the
// background nor the glyphs.
void DrawHighlightOutline(viewport::ViewOverlay& overlay, const AnnotationLabel& label, const viewport::Rgba& color) {
  SetStyle(overlay, color, 2.0f);
  DrawLinesAndSymbols(overlay, label);
  overlay.SetAnchor(label.anchor);
  const cgmath::Point2<float> o = label.boxOffset;
  const float w = label.boxSize.x;
  const float h = label.boxSize.y;
  // The line primitive takes points in pairs, so the four sides need eight points and each corner
  // appears twice.
  const std::array<cgmath::Point2<float>, 8> outline = {{{o.x, o.y},
                                                         {o.x + w, o.y},
                                                         {o.x + w, o.y},
                                                         {o.x + w, o.y + h},
                                                         {o.x + w, o.y + h},
                                                         {o.x, o.y + h},
                                                         {o.x, o.y + h},
                                                         {o.x, o.y}}};
  overlay.AddScreen(viewport::OverlayPrimitiveKind::Lines, outline);
  // Puts the anchor back to the default, as DrawBoxAndText does, so that whatever is added next is
  // not placed relative to this label.
  overlay.SetAnchor(drawing::ScreenAnchor{});
}

}  // namespace scene
