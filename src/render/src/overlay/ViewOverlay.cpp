// The overlay's style and the items that copy it.
#include "render/ViewOverlay.h"

namespace viewport {

// The style set here is copied into items as they are added, so changing it later affects only the
// items that follow. Of the anchor, the flag and the depth are reset and the other fields keep
// their values.
void ViewOverlay::Reset() {
  items_.clear();
  color_ = {0, 0, 0, 1};
  lineWidth_ = 1.0f;
  lineStyle_ = LineStyle::Solid;
  styleWord_ = 0;
  anchor_.anchored = false;
  anchor_.depth = 0.0;
}

void ViewOverlay::AddWorld(OverlayPrimitiveKind kind, std::span<const cgmath::Point3<double>> points) {
  AddSharedWorld(kind, SharedPoints(points));
}

void ViewOverlay::AddSharedWorld(OverlayPrimitiveKind kind, SharedPoints points) {
  items_.emplace_back(OverlayPrimitive{kind, std::move(points), color_, lineWidth_, lineStyle_, styleWord_});
}

void ViewOverlay::AddScreen(OverlayPrimitiveKind kind, std::span<const cgmath::Point2<float>> points) {
  items_.emplace_back(OverlayScreenPrimitive{
      kind, {points.begin(), points.end()}, color_, lineWidth_, lineStyle_, styleWord_, anchor_, nullptr, {}});
}

// Takes over the caller's vector instead of copying its points, which saves a copy for large
// shapes.
void ViewOverlay::AddScreen(OverlayPrimitiveKind kind, std::vector<cgmath::Point2<float>>&& points) {
  items_.emplace_back(OverlayScreenPrimitive{
      kind, std::move(points), color_, lineWidth_, lineStyle_, styleWord_, anchor_, nullptr, {}});
}

// The item shares the run and has no points of its own; the corners are worked out when it is
// drawn or when ScreenPoints is called. A null run adds nothing.
void ViewOverlay::AddScreenStamps(std::shared_ptr<const OverlayStampRun> run, cgmath::Point2<float> origin) {
  if (!run) return;
  items_.emplace_back(OverlayScreenPrimitive{OverlayPrimitiveKind::Triangles,
                                             {},
                                             color_,
                                             lineWidth_,
                                             lineStyle_,
                                             styleWord_,
                                             anchor_,
                                             std::move(run),
                                             origin});
}

// Expands every stamp, after the item's own points. Unlike AppendVisibleStamps it leaves out the
// anchor and doesn't drop stamps outside the view.
std::vector<cgmath::Point2<float>> ScreenPoints(const OverlayScreenPrimitive& item) {
  std::vector<cgmath::Point2<float>> points = item.points;
  if (!item.stamps) return points;
  const OverlayStampRun& run = *item.stamps;
  for (const OverlayStamp& stamp : run.stamps) {
    for (const cgmath::Point2<float>& corner : run.shapes[stamp.shape].corners) {
      points.push_back(StampCorner(run, stamp, corner, item.stampOrigin));
    }
  }
  return points;
}

void ViewOverlay::AddPoints(std::span<const cgmath::Point3<double>> points, float size) {
  AddSharedPoints(SharedPoints(points), size);
}

// A negative or NaN size is stored as 0, which DrawPoints skips; the item is still added.
void ViewOverlay::AddSharedPoints(SharedPoints points, float size) {
  items_.emplace_back(OverlayPoints{std::move(points), size > 0.0f ? size : 0.0f, color_});
}

// Text copies the colour alone; line style, style word and anchor have no effect on it.
void ViewOverlay::AddText(cgmath::Point2<float> position, std::string text) {
  items_.emplace_back(OverlayText{position, std::move(text), color_});
}

// An image takes nothing from the current style, and one without image data is ignored.
void ViewOverlay::AddImage(OverlayImage image) {
  if (!image.image) return;
  items_.emplace_back(std::move(image));
}

void ViewOverlay::AddInfiniteLines(std::span<const OverlayLine> lines) { AddSharedInfiniteLines(SharedLines(lines)); }

// Infinite lines copy colour, width and line style, but neither the style word nor the anchor.
void ViewOverlay::AddSharedInfiniteLines(SharedLines lines) {
  items_.emplace_back(OverlayLines{std::move(lines), color_, lineWidth_, lineStyle_});
}

}  // namespace viewport
