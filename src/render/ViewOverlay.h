// The overlay draw list that tools and annotations fill each frame: a current style and the
// items that copy it when added.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "render/ImageBitmap.h"
#include "render/SharedList.h"

namespace viewport {

using Rgba = std::array<float, 4>;

enum class LineStyle : std::uint32_t { Solid = 0, Dashed = 1, Dotted = 2 };
/// 0: points in pairs as segments; 1: a strip through all points; 2: triples as triangles.
enum class OverlayPrimitiveKind : std::uint32_t { Lines = 0, LineStrip = 1, Triangles = 2 };

/// Where screen items sit: anchored, their points are pixel offsets from where `point`
/// projects; otherwise offsets from `viewFraction` times the view size (absolute view pixels
/// while the fraction is 0).
struct OverlayAnchor {
  cgmath::Point3<double> point{};
  bool anchored = false;
  double depth = 0.0;
  cgmath::Point2<float> viewFraction{};

  friend bool operator==(const OverlayAnchor&, const OverlayAnchor&) = default;
};

/// An infinite line through `point` along `direction`.
struct OverlayLine {
  cgmath::Point3<double> point{};
  cgmath::Vector3<double> direction{};

  friend bool operator==(const OverlayLine&, const OverlayLine&) = default;
};

using SharedPoints = SharedList<cgmath::Point3<double>>;
using SharedLines = SharedList<OverlayLine>;

/// Model-space lines, strips or triangles. `styleWord` 1 stipples triangles.
struct OverlayPrimitive {
  OverlayPrimitiveKind kind = OverlayPrimitiveKind::Lines;
  SharedPoints points;
  Rgba color{0, 0, 0, 1};
  float lineWidth = 1.0f;  ///< view pixels
  LineStyle lineStyle = LineStyle::Solid;
  std::uint32_t styleWord = 0;

  friend bool operator==(const OverlayPrimitive&, const OverlayPrimitive&) = default;
};

/// A shape stamped along a run: triangles, three corners each, in its own units with y up.
struct OverlayStampShape {
  std::vector<cgmath::Point2<float>> corners;
  cgmath::Point2<float> low{};   ///< the corners' smallest x and y
  cgmath::Point2<float> high{};  ///< and largest

  friend bool operator==(const OverlayStampShape&, const OverlayStampShape&) = default;
};

/// One copy of shape `shape`: the corner (x, y) lands at ((x + pen) · scale, (top − y) · scale)
/// plus the run's origin, in view pixels from the anchor.
struct OverlayStamp {
  std::uint32_t shape = 0;
  float pen = 0.0f;
  float top = 0.0f;

  friend bool operator==(const OverlayStamp&, const OverlayStamp&) = default;
};

/// Many copies of a few shapes (the glyphs of a text), built once and shared by every frame
/// that shows them; only the copies that reach the view are expanded when drawn.
struct OverlayStampRun {
  std::vector<OverlayStampShape> shapes;
  std::vector<OverlayStamp> stamps;  ///< each names a shape of `shapes`
  float scale = 1.0f;

  friend bool operator==(const OverlayStampRun&, const OverlayStampRun&) = default;
};

/// The same on the screen, points in view pixels relative to the anchor. Triangles may add
/// a stamp run after their points, placed at `stampOrigin` from the anchor.
struct OverlayScreenPrimitive {
  OverlayPrimitiveKind kind = OverlayPrimitiveKind::Lines;
  std::vector<cgmath::Point2<float>> points;
  Rgba color{0, 0, 0, 1};
  float lineWidth = 1.0f;
  LineStyle lineStyle = LineStyle::Solid;
  std::uint32_t styleWord = 0;
  OverlayAnchor anchor;
  std::shared_ptr<const OverlayStampRun> stamps;
  cgmath::Point2<float> stampOrigin{};

  friend bool operator==(const OverlayScreenPrimitive& a, const OverlayScreenPrimitive& b) {
    const bool sameStamps = a.stamps == b.stamps || (a.stamps && b.stamps && *a.stamps == *b.stamps);
    return a.kind == b.kind && a.points == b.points && a.color == b.color && a.lineWidth == b.lineWidth &&
           a.lineStyle == b.lineStyle && a.styleWord == b.styleWord && a.anchor == b.anchor && sameStamps &&
           a.stampOrigin == b.stampOrigin;
  }
};

/// The corner of `stamp`'s shape at `corner`, in view pixels from the item's anchor.
[[nodiscard]] inline cgmath::Point2<float> StampCorner(const OverlayStampRun& run, const OverlayStamp& stamp,
                                                       cgmath::Point2<float> corner, cgmath::Point2<float> origin) {
  return {(corner.x + stamp.pen) * run.scale + origin.x, (stamp.top - corner.y) * run.scale + origin.y};
}

/// The item's points followed by every corner of its stamps, in view pixels from the anchor.
[[nodiscard]] std::vector<cgmath::Point2<float>> ScreenPoints(const OverlayScreenPrimitive& item);

/// Markers `size` view pixels across at model points.
struct OverlayPoints {
  SharedPoints points;
  float size = 0.0f;
  Rgba color{0, 0, 0, 1};

  friend bool operator==(const OverlayPoints&, const OverlayPoints&) = default;
};

struct OverlayText {
  cgmath::Point2<float> position{};  ///< view pixels
  std::string text;
  Rgba color{0, 0, 0, 1};

  friend bool operator==(const OverlayText&, const OverlayText&) = default;
};

/// A decoded image over four corners; shared, never copied.
struct OverlayImage {
  std::shared_ptr<const drawing::ImageBitmap> image;
  std::array<cgmath::Point3<double>, 4> corners{};
  bool screenSpace = false;  ///< the corners' x and y are view pixels
  float opacity = 1.0f;

  friend bool operator==(const OverlayImage&, const OverlayImage&) = default;
};

struct OverlayLines {
  SharedLines lines;
  Rgba color{0, 0, 0, 1};
  float lineWidth = 1.0f;
  LineStyle lineStyle = LineStyle::Solid;

  friend bool operator==(const OverlayLines&, const OverlayLines&) = default;
};

/// The alternatives in their fixed order (the index is part of the contract).
using OverlayItem =
    std::variant<OverlayPrimitive, OverlayScreenPrimitive, OverlayPoints, OverlayText, OverlayImage, OverlayLines>;

class ViewOverlay {
 public:
  /// Destroys the items; the style goes back to opaque black, width 1, solid, style word 0,
  /// not anchored at depth 0 (the anchor point stays).
  void Reset();
  void SetColor(const Rgba& color) { color_ = color; }
  /// Negative widths are stored as 0.
  void SetLineWidth(float width) { lineWidth_ = width > 0.0f ? width : 0.0f; }
  void SetLineStyle(LineStyle style) { lineStyle_ = style; }
  void SetStyleWord(std::uint32_t word) { styleWord_ = word; }
  void SetAnchor(const OverlayAnchor& anchor) { anchor_ = anchor; }

  /// The span overloads copy the points into the item; the shared ones hand the item the
  /// list's buffer, so a list kept between frames is recorded without a copy. The shared
  /// overloads take a `SharedPoints` or `SharedLines` only (no vector converts to them here).
  void AddWorld(OverlayPrimitiveKind kind, std::span<const cgmath::Point3<double>> points);
  template <std::same_as<SharedPoints> Points>
  void AddWorld(OverlayPrimitiveKind kind, Points points) {
    AddSharedWorld(kind, std::move(points));
  }
  void AddLines(std::span<const cgmath::Point3<double>> points) { AddWorld(OverlayPrimitiveKind::Lines, points); }
  template <std::same_as<SharedPoints> Points>
  void AddLines(Points points) {
    AddSharedWorld(OverlayPrimitiveKind::Lines, std::move(points));
  }
  void AddLineStrip(std::span<const cgmath::Point3<double>> points) {
    AddWorld(OverlayPrimitiveKind::LineStrip, points);
  }
  void AddScreen(OverlayPrimitiveKind kind, std::span<const cgmath::Point2<float>> points);
  /// The same, taking the vector's buffer instead of copying it.
  void AddScreen(OverlayPrimitiveKind kind, std::vector<cgmath::Point2<float>>&& points);
  /// Screen triangles from a shared stamp run placed at `origin` from the anchor; nothing
  /// for an empty pointer.
  void AddScreenStamps(std::shared_ptr<const OverlayStampRun> run, cgmath::Point2<float> origin);
  /// Negative sizes are stored as 0.
  void AddPoints(std::span<const cgmath::Point3<double>> points, float size);
  template <std::same_as<SharedPoints> Points>
  void AddPoints(Points points, float size) {
    AddSharedPoints(std::move(points), size);
  }
  void AddText(cgmath::Point2<float> position, std::string text);
  /// Adds nothing for an empty image pointer.
  void AddImage(OverlayImage image);
  void AddInfiniteLines(std::span<const OverlayLine> lines);
  template <std::same_as<SharedLines> Lines>
  void AddInfiniteLines(Lines lines) {
    AddSharedInfiniteLines(std::move(lines));
  }

  /// Makes room for `count` items in all.
  void Reserve(std::size_t count) { items_.reserve(count); }
  /// Records into `storage`'s buffer, its elements destroyed, when no item is recorded yet
  /// and it holds more than the items' own; a buffer used again costs no page faults.
  void ReuseStorage(std::vector<OverlayItem> storage) {
    storage.clear();
    if (items_.empty() && storage.capacity() > items_.capacity()) items_ = std::move(storage);
  }
  /// Appends recorded items as they are; the current style stays.
  void AddItems(std::span<const OverlayItem> items) { items_.insert(items_.end(), items.begin(), items.end()); }

  [[nodiscard]] const std::vector<OverlayItem>& Items() const { return items_; }
  /// Hands the items over and keeps none; the style stays.
  [[nodiscard]] std::vector<OverlayItem> TakeItems() { return std::exchange(items_, {}); }
  [[nodiscard]] const Rgba& Color() const { return color_; }
  [[nodiscard]] float LineWidth() const { return lineWidth_; }
  [[nodiscard]] LineStyle GetLineStyle() const { return lineStyle_; }
  [[nodiscard]] std::uint32_t StyleWord() const { return styleWord_; }
  [[nodiscard]] const OverlayAnchor& Anchor() const { return anchor_; }

 private:
  void AddSharedWorld(OverlayPrimitiveKind kind, SharedPoints points);
  void AddSharedPoints(SharedPoints points, float size);
  void AddSharedInfiniteLines(SharedLines lines);

  Rgba color_{0, 0, 0, 1};
  float lineWidth_ = 1.0f;
  LineStyle lineStyle_ = LineStyle::Solid;
  std::uint32_t styleWord_ = 0;
  OverlayAnchor anchor_;
  std::vector<OverlayItem> items_;
};

}  // namespace viewport

namespace drawing {
// The frame recording's name for the same draw list and its records.
using OverlayRecorder = viewport::ViewOverlay;
using ScreenAnchor = viewport::OverlayAnchor;
using InfiniteLine = viewport::OverlayLine;
}  // namespace drawing
