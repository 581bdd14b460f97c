// The view's own queries: plugin snap targets and pickable items, the visible bounds under a
// path and the nearest edge end.
#include "viewport/View.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "model/ParallelRanges.h"
#include "render/CameraProjection.h"
#include "viewport/PointQuery.h"
#include "viewport/QueryValidation.h"
#include "viewport/SceneLookups.h"
#include "viewport/src/view/ScreenRectangleChecks.h"
#include "viewport/src/view/ViewState.h"

namespace viewport {

namespace {

// Greatest screen distance, in the units of the view size, at which FindPickableAt still reports a
// hit; exactly 8 counts.
constexpr float kPickableRadius = 8.0f;

// Fresh projection per point: a failing projection counts as not visible.
detail::ProjectedPoint ProjectWithCamera(const model::Camera& camera, PixelSize size, const cgmath::Point3<double>& p) {
  const auto projection = detail::MakeViewProjection(camera, {size.width, size.height});
  if (!projection) return {};
  return detail::ProjectPoint(*projection, p);
}

// Distance from p to the nearest point of the segment a-b, not of the endless line. For a = (0,
// 0), b = (10, 0) and p = (13, 4), t comes to 1.3, is clamped to 1, and the distance to b is 5.
// Worked out in double because an end cut at the near plane can lie extremely far off screen.
float PickableDistance(cgmath::Point2<float> p, cgmath::Point2<float> a, cgmath::Point2<float> b) {
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  double t = 0.0;
  // A segment seen end-on can shrink to a single point; t then stays 0 and the distance is
  // measured to a, without dividing by zero.
  if (lengthSquared > 0.0) {
    t = ((static_cast<double>(p.x) - a.x) * dx + (static_cast<double>(p.y) - a.y) * dy) / lengthSquared;
    t = std::clamp(t, 0.0, 1.0);
  }
  return static_cast<float>(std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
}

}  // namespace

void View::SetPluginSnaps(std::vector<plugincontract::PluginSnap> snaps) { state_->pluginSnaps = std::move(snaps); }
const std::vector<plugincontract::PluginSnap>& View::PluginSnaps() const { return state_->pluginSnaps; }

void View::SetPluginPickables(std::vector<plugincontract::PluginPickable> items) {
  state_->pluginPickables = std::move(items);
  std::vector<std::string>& selected = state_->selectedPickables;
  // With nothing selected there is nothing to prune, so the id set isn't built.
  if (selected.empty()) return;
  std::unordered_set<std::string_view> ids;
  ids.reserve(state_->pluginPickables.size());
  // The set holds views into the ids of the stored items, so it's filled after the move above and
  // the items must not change while it is in use.
  for (const plugincontract::PluginPickable& item : state_->pluginPickables) ids.insert(item.id);
  // A selected id survives only if the new items still contain it, so the selection never names an
  // item that has gone.
  std::erase_if(selected, [&](const std::string& id) { return !ids.contains(id); });
}

const std::vector<plugincontract::PluginPickable>& View::PluginPickables() const { return state_->pluginPickables; }

void View::SetSelectedPickables(std::vector<std::string> ids) {
  // A set of the pickables' ids, so that a long list costs linear time.
  std::unordered_set<std::string_view> known;
  known.reserve(state_->pluginPickables.size());
  for (const plugincontract::PluginPickable& item : state_->pluginPickables) known.insert(item.id);
  // Ids without a matching pickable are dropped silently, so items have to be set before they can
  // be selected. Order and duplicates are kept: with only "a" known, "a", "x", "a" becomes "a",
  // "a".
  std::erase_if(ids, [&](const std::string& id) { return !known.contains(id); });
  state_->selectedPickables = std::move(ids);
}

const std::vector<std::string>& View::SelectedPickables() const { return state_->selectedPickables; }

std::optional<std::string> View::FindPickableAt(cgmath::Point2<float> position) const {
  float best = kPickableRadius;
  const plugincontract::PluginPickable* found = nullptr;
  for (const plugincontract::PluginPickable& item : state_->pluginPickables) {
    // Segments are stored as pairs of ends. Testing k + 1 skips an unpaired last point and, unlike
    // size() - 1, can't wrap round on an empty list.
    for (std::size_t k = 0; k + 1 < item.segments.size(); k += 2) {
      // Copies, because ProjectSegment may move the ends it is given.
      cgmath::Point3<double> a = item.segments[k];
      cgmath::Point3<double> b = item.segments[k + 1];
      const std::optional<ScreenSegment> screen = ProjectSegment(a, b);
      if (!screen) continue;
      const float distance = PickableDistance(position, screen->a, screen->b);
      // best begins at the pick radius and shrinks with each hit, so one comparison checks both
      // reach and nearness. At equal distance the later candidate replaces the earlier one.
      if (best >= distance) {
        found = &item;
        best = distance;
      }
    }
    for (const cgmath::Point3<double>& point : item.points) {
      const detail::ProjectedPoint projected = ProjectWithCamera(state_->camera, state_->size, point);
      if (!projected.visible) continue;
      const float distance = static_cast<float>(
          std::hypot(static_cast<double>(position.x) - projected.screen.x, static_cast<double>(position.y) - projected.screen.y));
      if (best >= distance) {
        found = &item;
        best = distance;
      }
    }
  }
  if (!found) return std::nullopt;
  return found->id;
}

// The rectangle needs a non-negative width and height, since its tests expect x to x + width and y
// to y + height to run upwards; a negative side matches nothing. Ids come back in the order of the
// stored items.
std::vector<std::string> View::SelectPickablesInRectangle(const ScreenRectangle& rectangle, bool crossing) const {
  std::vector<std::string> result;
  for (const plugincontract::PluginPickable& item : state_->pluginPickables) {
    // all_of is true for an empty list, so without this an item with no geometry would be selected
    // by every non-crossing rectangle.
    if (item.segments.empty() && item.points.empty()) continue;
    bool selected = false;
    if (!crossing) {
      const auto inside = [&](const cgmath::Point3<double>& point) {
        const detail::ProjectedPoint projected = ProjectWithCamera(state_->camera, state_->size, point);
        return projected.visible && detail::IsInRectangle(rectangle, projected.screen);
      };
      // Testing the ends is enough for whole segments, because a rectangle is convex: if both ends
      // lie inside, so does everything between them. One invisible point rules the item out.
      selected = std::ranges::all_of(item.segments, inside) && std::ranges::all_of(item.points, inside);
    } else {
      for (std::size_t k = 0; !selected && k + 1 < item.segments.size(); k += 2) {
        cgmath::Point3<double> a = item.segments[k];
        cgmath::Point3<double> b = item.segments[k + 1];
        const std::optional<ScreenSegment> screen = ProjectSegment(a, b);
        // Counts a segment that passes through with both ends outside. For a rectangle from (0, 0)
        // to (10, 10) and a segment from (-5, 5) to (15, 5), clipping leaves t from 0.25 to 0.75,
        // so they meet.
        selected = screen && detail::SegmentMeetsRectangle(rectangle, screen->a, screen->b);
      }
      for (std::size_t k = 0; !selected && k < item.points.size(); ++k) {
        const detail::ProjectedPoint projected = ProjectWithCamera(state_->camera, state_->size, item.points[k]);
        selected = projected.visible && detail::IsInRectangle(rectangle, projected.screen);
      }
    }
    if (selected) result.push_back(item.id);
  }
  return result;
}

std::optional<cgmath::BBox3<double>> View::VisibleBounds(const model::InstancePath& path,
                                                        const cgmath::Affine3<double>& transform) const {
  return VisibleBoundsOutside(path, transform, {});
}

std::optional<cgmath::BBox3<double>> View::VisibleBoundsOutside(const model::InstancePath& path,
                                                               const cgmath::Affine3<double>& transform,
                                                               std::span<const model::InstancePath> skipped) const {
  const auto scene = detail::ValidateQuery(*this, path);
  if (!scene) return std::nullopt;
  // Read once before the parallel work, so all ranges apply the same setting.
  const bool hiddenGeometry = state_->showsHiddenGeometry;
  // Large occurrences are measured in ranges on the model's pool: each range keeps a box of
  // its own, and a box's union does not depend on the order its points come in.
  std::mutex merged;
  cgmath::BBox3<double> box;
  bool any = false;
  const auto measure = [&](const auto& records, const cgmath::Affine3<double>& toWorld, const auto& addRecord) {
    model::ParallelRanges(records.size(), [&](std::uint64_t begin, std::uint64_t end) {
      cgmath::BBox3<double> part;
      bool partAny = false;
      const auto add = [&](const cgmath::Point3<double>& local) {
        // The occurrence's transform applies first, then the caller's, so the box is measured in
        // the caller's target space.
        part.Extend(transform * (toWorld * local));
        partAny = true;
      };
      // Steps back from the last page to the one holding begin. With pages starting at 0, 100 and
      // 250 and begin = 120, it stops at the second page, and the loop below enters it at offset
      // 20; later pages are entered at offset 0.
      std::size_t page = records.PageCount() - 1;
      while (records.PageStart(page) > begin) --page;
      for (std::uint64_t i = begin; i < end; ++page) {
        const auto& records_of_page = *records.SharedPage(page);
        for (std::uint64_t at = i - records.PageStart(page); at < records_of_page.size() && i < end; ++at, ++i) {
          addRecord(records_of_page[at], add);
        }
      }
      if (!partAny) return;
      // box and any are shared by the ranges; the lock is taken at most once per range, not for
      // each point.
      const std::lock_guard lock(merged);
      // Per axis, as extending point by point would give (a part empty on one axis alone
      // still counts on the others).
      box.min = {std::min(box.min.x, part.min.x), std::min(box.min.y, part.min.y), std::min(box.min.z, part.min.z)};
      box.max = {std::max(box.max.x, part.max.x), std::max(box.max.y, part.max.y), std::max(box.max.z, part.max.z)};
      any = true;
    });
  };
  for (const detail::QueryOccurrence& occurrence : (*scene)->occurrences) {
    // Keeps occurrences at or below the given path whose steps are visible as well.
    if (!detail::PathHasPrefix(occurrence.path, path) || !IsPathVisible(occurrence.path)) continue;
    if (std::ranges::any_of(skipped, [&](const model::InstancePath& skip) {
          return detail::PathHasPrefix(occurrence.path, skip);
        })) {
      continue;
    }
    measure(occurrence.geometry->edges, occurrence.transform, [&](const detail::QueryEdge& edge, const auto& add) {
      if (!detail::IsRecordShown(**scene, edge, hiddenGeometry)) return;
      // Soft edges add to the bounds only while hidden geometry is shown.
      if (!hiddenGeometry && edge.edge.IsSoft()) return;
      add(edge.startPosition);
      add(edge.endPosition);
    });
    measure(occurrence.geometry->faces, occurrence.transform, [&](const detail::QueryFace& face, const auto& add) {
      if (face.loops.empty() || !detail::IsRecordShown(**scene, face, hiddenGeometry)) return;
      for (const auto& loop : face.loops) {
        for (const cgmath::Point3<double>& point : loop) add(point);
      }
    });
  }
  // Tells "nothing visible" apart from a real box, so callers never receive one without points.
  if (!any) return std::nullopt;
  return box;
}

std::optional<cgmath::Point3<double>> View::NearestEdgeEndpoint(const cgmath::Point3<double>& point, double radius,
                                                                const model::InstancePath& path) const {
  detail::QueryScene* scene = state_->queryScene.get();
  if (!scene || !path.IsValid()) return std::nullopt;
  // A path of another model may carry the same revision number.
  if (!(detail::RootOfPath(path) == scene->rootPath)) return std::nullopt;
  const std::optional<std::uint64_t> revision = path.ModelRevision();
  // A path taken from another state of the model gives no result, as its steps may not match the
  // indexed edges.
  if (!revision || *revision != scene->revision) return std::nullopt;
  // Has to run before the index is read, so that the query works with the current camera and
  // active path. Without an active path the scene's root stands in.
  detail::UpdateFacingCamera(*scene, state_->camera, state_->activePath ? *state_->activePath : scene->rootPath);

  double best = radius;
  std::optional<cgmath::Point3<double>> result;
  // An edge may pass close to the point while both its ends lie far off, so each end is measured
  // again below. With a radius of 2, an edge running 10 units to either side of the point yields
  // nothing.
  for (const std::uint64_t element : detail::QueryPoint(scene->edgeIndex, {point, radius})) {
    const detail::EdgeOccurrence edge = detail::ResolveEdge(*scene, element);
    if (!IsPathVisible(edge.path) || !detail::PathHasPrefix(edge.path, path)) continue;
    for (const cgmath::Point3<double>& end : {edge.worldStart, edge.worldEnd}) {
      const double distance = cgmath::Length(point - end);
      // An end exactly at the radius counts, and of two equally near ends the later one is
      // returned.
      if (best >= distance) {
        result = end;
        best = distance;
      }
    }
  }
  return result;
}

}  // namespace viewport
