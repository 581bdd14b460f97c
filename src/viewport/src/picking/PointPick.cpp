// Point picking: the edges, guides, labels, section-plane outlines and faces of the active
// context under a screen point.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/Entities.h"
#include "scene/AnnotationLabels.h"
#include "scene/SectionPlaneOutline.h"
#include "viewport/PickHelper.h"
#include "viewport/QueryValidation.h"
#include "viewport/SceneLookups.h"
#include "viewport/SpatialQueries.h"
#include "viewport/View.h"
#include "viewport/src/picking/PickHelperState.h"

namespace viewport {
namespace {

// What the pickers share for one pick. It holds references to the view, the scene, the projection
// and the active path, so it must not outlive the PickPoint call that builds it. The point and the
// aperture are in screen units, and the aperture is never negative.
struct PickInput {
  const View& view;
  const detail::QueryScene& scene;
  const detail::ViewProjection& projection;
  const model::InstancePath& activePath;
  cgmath::Point2<float> point;
  float aperture;
};

// The common filter of all five pickers: an element counts only when its path is shown and starts
// with the active path.
bool IsVisibleInside(const PickInput& in, const model::InstancePath& path) {
  return in.view.IsPathVisible(path) && detail::PathHasPrefix(path, in.activePath);
}

void PickEdges(const PickInput& in, std::vector<PickHit>& hits) {
  const detail::PickSquare square{in.projection, in.point, in.aperture};
  // The index only narrows the choice. Each candidate still has to pass the visibility,
  // projection, distance and clipping tests below.
  for (const std::uint64_t number : detail::QueryPickSquare(in.scene.edgeIndex, square)) {
    const detail::EdgeOccurrence edge = detail::ResolveEdge(in.scene, number);
    if (!IsVisibleInside(in, edge.path) || detail::IsHiddenSoftEdge(in.view, edge.edge)) continue;
    const detail::ProjectedPoint a = detail::ProjectPoint(in.projection, edge.worldStart);
    const detail::ProjectedPoint b = detail::ProjectPoint(in.projection, edge.worldEnd);
    if (!a.visible || !b.visible) continue;
    float s = 0.0f;
    const float d = detail::DistanceToScreenSegment(in.point, a.screen, b.screen, &s);
    // Written as a negated comparison so that a NaN distance is rejected too.
    if (!(d <= in.aperture)) continue;
    // The nearest point is found on the screen as a fraction s, which under perspective is not the
    // same fraction of the world segment, so it is converted before clipping, visibility and depth
    // are worked out from it.
    const cgmath::Point3<double> at = detail::PointAtScreenFraction(in.projection, edge.worldStart, edge.worldEnd, s);
    // Clipping is judged at the nearest point alone, so an edge that is partly cut away can still
    // be picked where the point under the cursor remains.
    if (detail::IsCutAway(edge.clipPlanes, at)) continue;
    const bool unobstructed = detail::IsPointVisible(in.view, in.scene, at, nullptr);
    hits.push_back({edge.path, detail::ProjectPoint(in.projection, at).depth, d, true, unobstructed, edge.transform,
                    false, std::nullopt});
  }
}

// Point guides are tested at their own position and need no ray. Line guides are tested at their
// closest point to the ray, so they are skipped when the screen point gives no ray.
void PickGuides(const PickInput& in, const std::optional<cgmath::Ray<double>>& ray, std::vector<PickHit>& hits) {
  if (!in.view.ShowsGuides()) return;
  for (const detail::QueryGuide& guide : in.scene.guides) {
    if (!IsVisibleInside(in, guide.path)) continue;
    std::optional<cgmath::Point3<double>> at;
    if (guide.guide.IsPoint()) {
      at = guide.position;
    } else if (ray) {
      at = detail::ClosestPointOnLineToRay(guide.position, guide.direction, *ray);
    }
    if (!at) continue;
    const detail::ProjectedPoint p = detail::ProjectPoint(in.projection, *at);
    if (!p.visible) continue;
    const float dx = p.screen.x - in.point.x;
    const float dy = p.screen.y - in.point.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (!(d <= in.aperture)) continue;
    const bool unobstructed = detail::IsPointVisible(in.view, in.scene, *at, nullptr);
    hits.push_back({guide.path, p.depth, d, true, unobstructed, guide.transform, true, std::nullopt});
  }
}

// The first of the segments (points in pairs) within the aperture, as an edge hit without clip
// planes.
std::optional<PickHit> PickFirstSegment(const PickInput& in, std::span<const cgmath::Point3<double>> points,
                                        const model::InstancePath& path, const cgmath::Affine3<double>& transform) {
  // Comparing i + 1 with the size keeps an empty span from wrapping around, and a last point
  // without a partner is ignored.
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    const detail::ProjectedPoint a = detail::ProjectPoint(in.projection, points[i]);
    const detail::ProjectedPoint b = detail::ProjectPoint(in.projection, points[i + 1]);
    if (!a.visible || !b.visible) continue;
    float s = 0.0f;
    const float d = detail::DistanceToScreenSegment(in.point, a.screen, b.screen, &s);
    if (!(d <= in.aperture)) continue;
    const cgmath::Point3<double> at = detail::PointAtScreenFraction(in.projection, points[i], points[i + 1], s);
    const bool unobstructed = detail::IsPointVisible(in.view, in.scene, at, nullptr);
    // Returns at the first match in list order, even when a later segment lies nearer, so one
    // outline or label adds at most one hit through this function.
    return PickHit{path, detail::ProjectPoint(in.projection, at).depth, d, true, unobstructed, transform, false,
                   std::nullopt};
  }
  return std::nullopt;
}

// Points exactly on the border count as inside.
bool IsInside(const scene::LabelScreenRect& rect, cgmath::Point2<float> p) {
  return rect.topLeft.x <= p.x && p.x <= rect.topLeft.x + rect.size.x && rect.topLeft.y <= p.y &&
         p.y <= rect.topLeft.y + rect.size.y;
}

// The label index's grid reaches this far beyond the view; its cells are this wide; a label
// whose bounds cover more cells is tested at every pick.
constexpr float kLabelGridMargin = 64.0f;
// Grid cells and label boxes are measured in the same screen pixels, so dividing an offset from
// the grid's origin by this width gives its cell number.
constexpr float kLabelCell = 32.0f;
// With cells 32 pixels wide, a label over 8 by 8 cells is still indexed, while one over 9 by 8 (72
// cells) goes on the list tested at every pick. This bounds the number of entries a single label
// can add.
constexpr std::uint64_t kMaxLabelCells = 64;

// The index stores screen positions, so it goes stale when the camera or the view size changes.
// All the conditions must hold for it to be reused, and PickAnnotations rebuilds it otherwise.
bool IndexFits(const detail::LabelPickIndex& index, const PickInput& in) {
  const PixelSize size = in.view.Size();
  return detail::HoldsCamera(index.camera, in.view.Camera()) && index.width == size.width &&
         index.height == size.height && index.facingPathSteps == in.scene.facingPathSteps;
}

/// The annotation's label shape for its current transform, laid out when it has none yet.
const detail::LabelShape& ShapeOf(detail::QueryScene& query, std::size_t number, const PickInput& in) {
  // Shapes are matched to annotations by position, so a change in their number discards every
  // cached shape. References returned earlier are not valid after this.
  if (query.labelShapes.size() != query.annotations.size()) {
    query.labelShapes.assign(query.annotations.size(), detail::LabelShape{});
  }
  const detail::QueryAnnotation& annotation = query.annotations[number];
  detail::LabelShape& shape = query.labelShapes[number];
  if (shape.laidOut != 0 && shape.transform == annotation.transform) return shape;
  // The old shape is replaced before the layout runs, so a layout that gives no label leaves an
  // empty shape with laidOut at 0 and never the lines of a former transform.
  shape = detail::LabelShape{annotation.transform, {}, {}, {}, {}, 0};
  std::optional<scene::AnnotationLabel> label =
      scene::LayoutAnnotationLabels(annotation.element, annotation.transform, query.units, in.projection);
  // A transform kept with no label lays the annotation out again next time; rare enough.
  if (!label) return shape;
  shape.anchor = label->anchor;
  shape.boxOffset = label->boxOffset;
  shape.boxSize = label->boxSize;
  shape.segments = std::move(label->segments);
  shape.laidOut = 1;
  return shape;
}

/// The screen box of what of a label can be hit: its box and its lines whose ends project.
/// None when nothing of it can be.
std::optional<std::array<float, 4>> LabelBounds(const detail::LabelShape& shape,
                                                const detail::ViewProjection& projection) {
  // Only the fields that place the box are filled in. The lines are read from the cached shape
  // below, which avoids copying them.
  scene::AnnotationLabel label;
  label.anchor = shape.anchor;
  label.boxOffset = shape.boxOffset;
  label.boxSize = shape.boxSize;
  std::optional<std::array<float, 4>> box;
  const auto extend = [&](cgmath::Point2<float> p) {
    // The first point starts the box, so a label with nothing to hit returns none and not a box
    // around some starting value.
    if (!box) {
      box = std::array<float, 4>{p.x, p.y, p.x, p.y};
      return;
    }
    (*box)[0] = std::min((*box)[0], p.x);
    (*box)[1] = std::min((*box)[1], p.y);
    (*box)[2] = std::max((*box)[2], p.x);
    (*box)[3] = std::max((*box)[3], p.y);
  };
  if (const std::optional<scene::LabelScreenRect> rect = scene::AnnotationHitScreenPoint(label, projection)) {
    extend(rect->topLeft);
    extend({rect->topLeft.x + rect->size.x, rect->topLeft.y + rect->size.y});
  }
  for (std::size_t i = 0; i + 1 < shape.segments.size(); i += 2) {
    const detail::ProjectedPoint a = detail::ProjectPoint(projection, shape.segments[i]);
    const detail::ProjectedPoint b = detail::ProjectPoint(projection, shape.segments[i + 1]);
    // PickFirstSegment skips the same segments, so leaving them out of the bounds cannot lose a
    // hit.
    if (!a.visible || !b.visible) continue;
    extend(a.screen);
    extend(b.screen);
  }
  return box;
}

// Files each label under the grid cells its screen bounds cover, in two passes: the first counts
// the entries per cell, the second writes them into one shared array. Labels that cannot be
// placed, or that cover too many cells, go into the always list.
void BuildLabelIndex(detail::QueryScene& query, const PickInput& in) {
  detail::LabelPickIndex& index = query.labelIndex;
  const model::Camera& camera = in.view.Camera();
  const PixelSize size = in.view.Size();
  // The count of builds is carried across the reset, which clears every other field.
  const std::uint64_t builds = index.builds;
  index = detail::LabelPickIndex{};
  index.builds = builds + 1;
  index.camera = detail::CameraKeyOf(camera);
  index.width = size.width;
  index.height = size.height;
  index.facingPathSteps = in.scene.facingPathSteps;
  index.origin = {-kLabelGridMargin, -kLabelGridMargin};
  index.cell = kLabelCell;
  // The margin is added on both sides: a view 800 pixels wide gives (800 + 128) / 32 = 29 columns.
  // Even a view of zero width has 4, so subtracting one from the count later does not wrap.
  index.columns = static_cast<std::uint32_t>(std::ceil((float(size.width) + 2.0f * kLabelGridMargin) / kLabelCell));
  index.rows = static_cast<std::uint32_t>(std::ceil((float(size.height) + 2.0f * kLabelGridMargin) / kLabelCell));
  const std::size_t cells = std::size_t{index.columns} * index.rows;
  // Each annotation's cell range, then a counting pass into the cells.
  struct Range {
    std::uint32_t number, x0, y0, x1, y1;
  };
  std::vector<Range> ranges;
  // The count of cell c is kept at c + 1, so that the running sum turns it into the start of the
  // next cell.
  std::vector<std::uint32_t> counts(cells + 1, 0);
  const float limitX = float(index.columns) * kLabelCell;
  const float limitY = float(index.rows) * kLabelCell;
  for (std::size_t i = 0; i < query.annotations.size(); ++i) {
    const detail::LabelShape& shape = ShapeOf(query, i, in);
    if (shape.laidOut == 0) continue;
    const std::optional<std::array<float, 4>> box = LabelBounds(shape, in.projection);
    if (!box) continue;
    const auto number = static_cast<std::uint32_t>(i);
    // A value that is not finite has no cell, and converting it to an integer would be undefined,
    // so such a label is tested at every pick.
    if (!std::ranges::all_of(*box, [](float v) { return std::isfinite(v); })) {
      index.always.push_back(number);
      continue;
    }
    const float x0 = (*box)[0] - index.origin.x;
    const float y0 = (*box)[1] - index.origin.y;
    const float x1 = (*box)[2] - index.origin.x;
    const float y1 = (*box)[3] - index.origin.y;
    // Wholly outside the grid: only picks outside it, which test everything, can meet it.
    if (x1 < 0.0f || y1 < 0.0f || x0 >= limitX || y0 >= limitY) continue;
    // The clamp comes before the conversion, so bounds that reach past the grid end in its border
    // cells: -10 floors to -1 and becomes 0, and 70 falls in cell 2.
    const auto cellOf = [](float v, std::uint32_t count) {
      return static_cast<std::uint32_t>(std::clamp(std::floor(v / kLabelCell), 0.0f, float(count - 1)));
    };
    const Range range{number, cellOf(x0, index.columns), cellOf(y0, index.rows), cellOf(x1, index.columns),
                      cellOf(y1, index.rows)};
    // Both ends of a range are included, hence the added ones: columns 2 to 4 in a single row
    // cover 3 cells.
    const std::uint64_t covered = std::uint64_t{range.x1 - range.x0 + 1} * (range.y1 - range.y0 + 1);
    if (covered > kMaxLabelCells) {
      index.always.push_back(number);
      continue;
    }
    ranges.push_back(range);
    for (std::uint32_t y = range.y0; y <= range.y1; ++y) {
      for (std::uint32_t x = range.x0; x <= range.x1; ++x) ++counts[std::size_t{y} * index.columns + x + 1];
    }
  }
  // Counts of 2, 0 and 1 for three cells are held as 0, 2, 0, 1 and become 0, 2, 2, 3: cell 0 owns
  // items 0 and 1, cell 1 none and cell 2 item 2.
  for (std::size_t c = 1; c <= cells; ++c) counts[c] += counts[c - 1];
  // The starts must be copied now, because the next pass uses counts as write positions and moves
  // them forward.
  index.starts = counts;
  index.items.resize(counts[cells]);
  for (const Range& range : ranges) {
    for (std::uint32_t y = range.y0; y <= range.y1; ++y) {
      for (std::uint32_t x = range.x0; x <= range.x1; ++x) index.items[counts[std::size_t{y} * index.columns + x]++] = range.number;
    }
  }
}

/// The annotations whose bounds may meet the square of half-width `reach` around `point`,
/// ascending; none when the square leaves the grid (every annotation is then tested).
std::optional<std::vector<std::uint32_t>> LabelCandidates(const detail::LabelPickIndex& index,
                                                          cgmath::Point2<float> point, float reach) {
  const float x0 = point.x - reach - index.origin.x;
  const float y0 = point.y - reach - index.origin.y;
  const float x1 = point.x + reach - index.origin.x;
  const float y1 = point.y + reach - index.origin.y;
  const float limitX = float(index.columns) * index.cell;
  const float limitY = float(index.rows) * index.cell;
  // The negated test also sends a NaN point to the full walk. On a view 800 pixels wide the limit
  // is 928: at x = 800 a reach of 20 ends at 884 and stays in the grid, while a reach of 64 ends
  // at 928 and leaves it.
  if (!(x0 >= 0.0f && y0 >= 0.0f && x1 < limitX && y1 < limitY)) return std::nullopt;
  std::vector<std::uint32_t> found = index.always;
  const auto cx0 = static_cast<std::uint32_t>(x0 / index.cell);
  const auto cy0 = static_cast<std::uint32_t>(y0 / index.cell);
  const auto cx1 = std::min(static_cast<std::uint32_t>(x1 / index.cell), index.columns - 1);
  const auto cy1 = std::min(static_cast<std::uint32_t>(y1 / index.cell), index.rows - 1);
  for (std::uint32_t y = cy0; y <= cy1; ++y) {
    for (std::uint32_t x = cx0; x <= cx1; ++x) {
      const std::size_t c = std::size_t{y} * index.columns + x;
      found.insert(found.end(), index.items.begin() + index.starts[c], index.items.begin() + index.starts[c + 1]);
    }
  }
  // A label that covers several cells is found once per cell. Sorting and removing repeats leaves
  // one test per label, in the order of the full walk.
  std::ranges::sort(found);
  const auto [first, last] = std::ranges::unique(found);
  found.erase(first, last);
  return found;
}

// Texts and dimensions, whatever the display flags: inside the label's box, or near its lines.
// Only the labels the index puts near the point are laid out; the tests are those of a walk
// of every label, in the same order.
void PickAnnotations(const PickInput& in, detail::QueryScene& query, std::vector<PickHit>& hits) {
  if (in.scene.annotations.empty()) return;
  // A rebuild assigns to the same object, so this reference sees the new index.
  const detail::LabelPickIndex& index = query.labelIndex;
  if (!IndexFits(index, in)) BuildLabelIndex(query, in);
  // A pixel beyond the aperture covers rounding in the distance to a line.
  std::optional<std::vector<std::uint32_t>> candidates = LabelCandidates(index, in.point, in.aperture + 1.0f);
  if (!candidates) {
    candidates.emplace(in.scene.annotations.size());
    for (std::size_t i = 0; i < candidates->size(); ++i) (*candidates)[i] = static_cast<std::uint32_t>(i);
  }
  for (const std::uint64_t i : *candidates) {
    const detail::QueryAnnotation& annotation = in.scene.annotations[i];
    if (!IsVisibleInside(in, annotation.path)) continue;
    const std::optional<scene::AnnotationLabel> label =
        scene::LayoutAnnotationLabels(annotation.element, annotation.transform, in.scene.units, in.projection);
    if (!label) continue;
    const std::optional<scene::LabelScreenRect> rect = scene::AnnotationHitScreenPoint(*label, in.projection);
    // A hit in the box has distance 0 and counts as unobstructed without a visibility test. It
    // also carries the annotation's number, which a hit on one of the label's lines does not.
    if (rect && IsInside(*rect, in.point)) {
      const double depth =
          label->anchor.anchored ? detail::ProjectPoint(in.projection, label->anchor.point).depth : 0.0;
      hits.push_back({annotation.path, depth, 0.0f, true, true, annotation.transform, false, i});
      // Skipping the lines after a box hit keeps each annotation to one hit.
      continue;
    }
    if (auto hit = PickFirstSegment(in, label->segments, annotation.path, annotation.transform)) {
      hits.push_back(std::move(*hit));
    }
  }
}

// The outline is built anew for every pick from the plane and the bounds of its context, and is
// tested by its lines alone, so a point well inside it hits nothing here.
void PickSectionPlanes(const PickInput& in, std::vector<PickHit>& hits) {
  if (!in.view.ShowsSectionPlanes()) return;
  for (const detail::QuerySectionPlane& plane : in.scene.sectionPlanes) {
    if (!IsVisibleInside(in, plane.path)) continue;
    const scene::SectionPlaneOutline outline =
        scene::BuildAnnotationGeometry(plane.sectionPlane.Plane(), plane.contextBounds, plane.transform);
    if (auto hit = PickFirstSegment(in, outline.segments, plane.path, plane.transform)) hits.push_back(std::move(*hit));
  }
}

// Faces are met by the ray itself, so the aperture plays no part and the screen distance is 0.
// Both flags are false, and no visibility test is run for them.
void PickFaces(const PickInput& in, const cgmath::Ray<double>& ray, std::vector<PickHit>& hits) {
  const detail::BoundedRay bounded{ray.origin, ray.direction};
  for (const std::uint64_t number : detail::QueryRay(in.scene.faceIndex, bounded)) {
    const detail::FaceOccurrence face = detail::ResolveFace(in.scene, number);
    if (!IsVisibleInside(in, face.path)) continue;
    const std::optional<cgmath::Point3<double>> at = detail::IntersectRayWithFace(ray, face);
    if (!at) continue;
    hits.push_back({face.path, detail::ProjectPoint(in.projection, *at).depth, 0.0f, false, false, face.transform,
                    false, std::nullopt});
  }
}

}  // namespace

std::expected<std::uint64_t, ViewportError> PickHelper::PickPoint(cgmath::Point2<float> point, float aperture) {
  State& state = *state_;
  // Cleared before any check, so a failed pick leaves no hits of an earlier one behind.
  state.hits.clear();
  if (!state.view) return std::unexpected(ViewportError{3, "pick helper has no view"});
  const View& view = *state.view;
  auto scene = detail::ValidateQuery(view, state.activePath);
  if (!scene) return std::unexpected(std::move(scene.error()));
  const auto projection = view.Projection();
  if (!projection) return std::unexpected(projection.error());
  // With this argument order a NaN aperture becomes 0, as does a negative one.
  const PickInput in{view, **scene, *projection, state.activePath, point, std::max(0.0f, aperture)};
  std::vector<PickHit> hits;
  PickEdges(in, hits);
  // Without a ray, line guides and faces are left out, but edges, point guides, labels and section
  // planes are still tested.
  const std::optional<cgmath::Ray<double>> ray = detail::PickRayAt(view, point);
  PickGuides(in, ray, hits);
  // The scene is passed a second time as mutable because the label shapes and the label index are
  // cached in it.
  PickAnnotations(in, **scene, hits);
  PickSectionPlanes(in, hits);
  if (ray) PickFaces(in, *ray, hits);
  detail::SortPickHits(hits, state.activePath.Steps().size());
  // The hits are gathered and sorted in a local list and stored only once complete.
  state.hits = std::move(hits);
  return state.hits.size();
}

}  // namespace viewport
