// Rectangle picking: the elements of the active context that a screen rectangle encloses
// (window) or touches (crossing), reported as the top-level elements of the context.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cgmath/Plane3.h"
#include "render/CameraProjection.h"
#include "scene/AnnotationLabels.h"
#include "scene/SectionPlaneOutline.h"
#include "viewport/PickHelper.h"
#include "viewport/QueryValidation.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"
#include "viewport/src/picking/PickHelperState.h"
#include "viewport/src/view/ScreenRectangleChecks.h"

namespace viewport {

namespace {

// A point counts as in front of the camera from this view depth on.
constexpr double kNearDepth = 2e-9;

using Loop = std::vector<cgmath::Point3<double>>;

struct PickEntry {
  model::DrawingElement element;
  bool selected = false;
};

// The result set. Elements directly in the active context occur once each, so they skip the
// map and go straight to the result; containers gather the parts of every occurrence below
// them.
class RectanglePickSet {
 public:
  // `direct`: at most how many elements of the active context itself can be picked.
  RectanglePickSet(bool crossing, std::size_t direct) : crossing_(crossing) { selected_.Reserve(direct); }

  // Whether another part of `container` could still change its flag.
  [[nodiscard]] bool IsOpen(const model::DrawingElement& container) {
    const PickEntry* entry = Find(container);
    return !entry || entry->selected != crossing_;
  }

  void FoldDirect(const model::DrawingElement& element, bool result) {
    if (result) selected_.Append(element);
  }

  void FoldContainer(const model::DrawingElement& container, bool result) {
    PickEntry* entry = Find(container);
    if (!entry) {
      auto [it, inserted] = containers_.try_emplace(container.Id().GetValue(), PickEntry{container, result});
      last_ = &it->second;
      lastId_ = it->first;
      return;
    }
    entry->selected = crossing_ ? (entry->selected || result) : (entry->selected && result);
  }

  // The selected elements in ascending entity id.
  [[nodiscard]] PickedElements Selected() && {
    for (const auto& [id, entry] : containers_) {
      if (entry.selected) selected_.Append(entry.element);
    }
    selected_.SortById();
    return std::move(selected_);
  }

 private:
  PickEntry* Find(const model::DrawingElement& container) {
    const std::uint64_t id = container.Id().GetValue();
    // Occurrences below one container come one after another: remember the last entry.
    if (last_ && lastId_ == id) return last_;
    const auto it = containers_.find(id);
    if (it == containers_.end()) return nullptr;
    last_ = &it->second;
    lastId_ = id;
    return last_;
  }

  bool crossing_;
  PickedElements selected_;
  std::unordered_map<std::uint64_t, PickEntry> containers_;
  PickEntry* last_ = nullptr;
  std::uint64_t lastId_ = 0;
};

// Where a page's box lies against the rectangle (RectangleTester::Classify).
enum class BoxSide { kInside, kOutside, kMixed };

// Walks the records of a block page by page, with each page's box side.
template <typename Record>
class PageWalk {
 public:
  using SideOf = std::function<BoxSide(std::size_t)>;
  PageWalk(const detail::PagedRecords<Record>& records, SideOf sideOf)
      : records_(records), sideOf_(std::move(sideOf)) {
    Enter();
  }
  bool Done() const { return page_ == records_.PageCount(); }
  const Record& Current() const { return (*list_)[at_]; }
  BoxSide Side() const { return side_; }
  void Next() {
    if (++at_ < list_->size()) return;
    ++page_;
    at_ = 0;
    Enter();
  }

 private:
  void Enter() {
    if (Done()) return;
    list_ = records_.SharedPage(page_).get();
    side_ = sideOf_(page_);
  }

  const detail::PagedRecords<Record>& records_;
  SideOf sideOf_;
  std::size_t page_ = 0;
  std::size_t at_ = 0;
  const typename detail::PagedRecords<Record>::Page* list_ = nullptr;
  BoxSide side_ = BoxSide::kMixed;
};

// One element's parts folded into a single result: AND in window mode, OR in crossing mode.
// Once the result can no longer change, further parts need no test.
struct Fold {
  bool crossing = false;
  bool result = !crossing;
  bool Settled() const { return result == crossing; }
  void Add(bool part) { result = crossing ? (result || part) : (result && part); }
};

class RectangleTester {
 public:
  RectangleTester(const detail::ViewProjection& projection, const ScreenRectangle& rectangle, bool crossing)
      : projection_(projection), rectangle_(rectangle), crossing_(crossing) {}

  bool Crossing() const { return crossing_; }

  bool TestPoint(const cgmath::Point3<double>& p) const {
    const detail::ProjectedPoint projected = detail::ProjectPoint(projection_, p);
    return projected.depth >= kNearDepth && detail::IsInRectangle(rectangle_, projected.screen);
  }

  detail::ProjectedPoint Project(const cgmath::Point3<double>& p) const { return detail::ProjectPoint(projection_, p); }

  bool TestSegment(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) const {
    return TestSegment(a, Project(a), b, Project(b));
  }

  // TestSegment with the ends' projections given.
  bool TestSegment(const cgmath::Point3<double>& a, detail::ProjectedPoint pa, const cgmath::Point3<double>& b,
                   detail::ProjectedPoint pb) const {
    const bool aInFront = pa.depth >= kNearDepth;
    const bool bInFront = pb.depth >= kNearDepth;
    if (!crossing_) {
      return aInFront && bInFront && detail::IsInRectangle(rectangle_, pa.screen) &&
             detail::IsInRectangle(rectangle_, pb.screen);
    }
    if (!aInFront && !bInFront) return false;
    if (!aInFront) {
      pa = detail::ProjectPoint(projection_, a + (b - a) * ((kNearDepth - pa.depth) / (pb.depth - pa.depth)));
    } else if (!bInFront) {
      pb = detail::ProjectPoint(projection_, b + (a - b) * ((kNearDepth - pb.depth) / (pa.depth - pb.depth)));
    }
    return detail::SegmentMeetsRectangle(rectangle_, pa.screen, pb.screen);
  }

  // Where the points of `bounds` (local coordinates) lie through `transform` when every corner
  // lies in front of the eye: then the box projects into the hull of its corners'
  // projections. Inside: all of them project inside the rectangle, so every segment and face
  // within passes in either mode. Outside: all of them project beyond one of its sides, so none
  // passes, not even a face under a corner ray. Both with margins far above rounding.
  BoxSide Classify(const cgmath::Affine3<double>& transform, const cgmath::BBox3<double>& bounds) const {
    constexpr float kMarginPixels = 0.25f;
    if (bounds.IsEmpty()) return BoxSide::kMixed;
    const float left = rectangle_.x;
    const float top = rectangle_.y;
    const float right = rectangle_.x + rectangle_.width;
    const float bottom = rectangle_.y + rectangle_.height;
    bool inside = rectangle_.width > 2 * kMarginPixels && rectangle_.height > 2 * kMarginPixels;
    // Whether every corner so far lies beyond the left, right, top and bottom side.
    bool beyond[4] = {true, true, true, true};
    for (int corner = 0; corner < 8; ++corner) {
      const cgmath::Point3<double> p = transform * cgmath::Point3<double>{(corner & 1) ? bounds.max.x : bounds.min.x,
                                                                          (corner & 2) ? bounds.max.y : bounds.min.y,
                                                                          (corner & 4) ? bounds.max.z : bounds.min.z};
      const double size = std::max({1.0, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
      const detail::ProjectedPoint projected = Project(p);
      if (!(projected.depth >= kNearDepth + 1e-9 * size)) return BoxSide::kMixed;
      const cgmath::Point2<float> q = projected.screen;
      inside = inside && left + kMarginPixels <= q.x && q.x <= right - kMarginPixels && top + kMarginPixels <= q.y &&
               q.y <= bottom - kMarginPixels;
      beyond[0] = beyond[0] && q.x < left - kMarginPixels;
      beyond[1] = beyond[1] && q.x > right + kMarginPixels;
      beyond[2] = beyond[2] && q.y < top - kMarginPixels;
      beyond[3] = beyond[3] && q.y > bottom + kMarginPixels;
    }
    if (inside) return BoxSide::kInside;
    return beyond[0] || beyond[1] || beyond[2] || beyond[3] ? BoxSide::kOutside : BoxSide::kMixed;
  }

  // The pick rays through the rectangle's corners, in corner order.
  std::vector<cgmath::Ray<double>> CornerRays() const {
    const ScreenRectangle& r = rectangle_;
    const cgmath::Point2<float> corners[] = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    std::vector<cgmath::Ray<double>> rays;
    for (const cgmath::Point2<float>& corner : corners) {
      if (auto ray = detail::UnprojectPoint(projection_, corner)) rays.push_back(*ray);
    }
    return rays;
  }

  double Depth(const cgmath::Point3<double>& p) const { return detail::ProjectPoint(projection_, p).depth; }

 private:
  const detail::ViewProjection& projection_;
  ScreenRectangle rectangle_;
  bool crossing_;
};

bool IsKept(const cgmath::Plane3<double>& plane, const cgmath::Point3<double>& p) {
  return cgmath::Dot(plane.normal, p - plane.origin) >= 0.0;
}

cgmath::Point3<double> CrossingPoint(const cgmath::Plane3<double>& plane, const cgmath::Point3<double>& a,
                                     const cgmath::Point3<double>& b) {
  const double da = cgmath::Dot(plane.normal, a - plane.origin);
  const double db = cgmath::Dot(plane.normal, b - plane.origin);
  return a + (b - a) * (da / (da - db));
}

// The part of a-b on the kept side of every plane; none when a plane cuts it away entirely.
bool ClipSegment(std::span<const cgmath::Plane3<double>> planes, cgmath::Point3<double>& a, cgmath::Point3<double>& b) {
  for (const cgmath::Plane3<double>& plane : planes) {
    const bool keepA = IsKept(plane, a);
    const bool keepB = IsKept(plane, b);
    if (!keepA && !keepB) return false;
    if (!keepA) {
      a = CrossingPoint(plane, a, b);
    } else if (!keepB) {
      b = CrossingPoint(plane, a, b);
    }
  }
  return true;
}

// A polygon clipped to the kept side of one plane.
Loop ClipLoop(const Loop& loop, const cgmath::Plane3<double>& plane) {
  Loop clipped;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const cgmath::Point3<double>& current = loop[i];
    const cgmath::Point3<double>& next = loop[(i + 1) % loop.size()];
    const bool keepCurrent = IsKept(plane, current);
    const bool keepNext = IsKept(plane, next);
    if (keepCurrent) clipped.push_back(current);
    if (keepCurrent != keepNext) clipped.push_back(CrossingPoint(plane, current, next));
  }
  return clipped;
}

// The label's box wholly inside the rectangle (window) or overlapping it (crossing); edges
// included.
bool TestLabelBox(const scene::LabelScreenRect& box, const ScreenRectangle& r, bool crossing) {
  const float left = box.topLeft.x;
  const float top = box.topLeft.y;
  const float right = left + box.size.x;
  const float bottom = top + box.size.y;
  if (crossing) return left <= r.x + r.width && r.x <= right && top <= r.y + r.height && r.y <= bottom;
  return r.x <= left && right <= r.x + r.width && r.y <= top && bottom <= r.y + r.height;
}

bool IsUsable(const ScreenRectangle& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.x + r.width) && std::isfinite(r.y + r.height) &&
         r.width >= 0.0f && r.height >= 0.0f;
}

// The result of one face of an occurrence: its clipped loops' edges, then in crossing mode
// the corner rays. None when the planes cut the whole face away.
std::optional<bool> TestFace(const RectangleTester& tester, const detail::QueryFace& face,
                             const detail::QueryOccurrence& occurrence, std::span<const cgmath::Plane3<double>> planes,
                             const std::vector<cgmath::Ray<double>>& cornerRays) {
  if (planes.empty()) {
    // Nothing clips the loops: their edges are tested as they are transformed, each point
    // projected once, and the loops are copied only for the corner rays.
    Fold fold{tester.Crossing()};
    bool anyLoop = false;
    for (const Loop& local : face.loops) {
      if (local.size() < 3) continue;
      anyLoop = true;
      const cgmath::Point3<double> first = occurrence.transform * local.front();
      const detail::ProjectedPoint firstProjected = tester.Project(first);
      cgmath::Point3<double> from = first;
      detail::ProjectedPoint fromProjected = firstProjected;
      for (std::size_t i = 0; i < local.size() && !fold.Settled(); ++i) {
        const bool closing = i + 1 == local.size();
        const cgmath::Point3<double> to = closing ? first : occurrence.transform * local[i + 1];
        const detail::ProjectedPoint toProjected = closing ? firstProjected : tester.Project(to);
        fold.Add(tester.TestSegment(from, fromProjected, to, toProjected));
        from = to;
        fromProjected = toProjected;
      }
      if (fold.Settled()) break;
    }
    if (!anyLoop) return std::nullopt;
    if (!tester.Crossing() || fold.result) return fold.result;
  }
  std::vector<Loop> loops;
  loops.reserve(face.loops.size());
  for (const Loop& local : face.loops) {
    Loop loop;
    loop.reserve(local.size());
    for (const cgmath::Point3<double>& point : local) loop.push_back(occurrence.transform * point);
    for (const cgmath::Plane3<double>& plane : planes) loop = ClipLoop(loop, plane);
    if (loop.size() >= 3) loops.push_back(std::move(loop));
  }
  if (loops.empty()) return std::nullopt;
  Fold fold{tester.Crossing()};
  for (const Loop& loop : loops) {
    for (std::size_t i = 0; i < loop.size() && !fold.Settled(); ++i) {
      fold.Add(tester.TestSegment(loop[i], loop[(i + 1) % loop.size()]));
    }
  }
  if (tester.Crossing() && !fold.result) {
    const detail::FaceOccurrence clipped{face.face, occurrence.path, occurrence.transform, std::move(loops), {}};
    for (const cgmath::Ray<double>& ray : cornerRays) {
      const auto hit = detail::IntersectRayWithFace(ray, clipped);
      if (hit && tester.Depth(*hit) >= kNearDepth) {
        fold.result = true;
        break;
      }
    }
  }
  return fold.result;
}

}  // namespace

std::expected<PickedElements, ViewportError> PickHelper::PickRectangle(
    const ScreenRectangle& rectangle, std::uint32_t mode) const {
  const View* view = state_->view;
  if (!view) return std::unexpected(ViewportError{3, "pick helper has no view"});
  const auto validated = detail::ValidateQuery(*view, state_->activePath);
  if (!validated) return std::unexpected(validated.error());
  const detail::QueryScene& scene = **validated;
  if (!IsUsable(rectangle)) return std::unexpected(ViewportError{3, "rectangle bounds are invalid"});
  const PixelSize size = view->Size();
  const auto projection = view->Projection();
  if (!projection) return std::unexpected(projection.error());

  // Modes other than 1 (crossing) pick as the window does.
  const bool crossing = mode == 1;
  const RectangleTester tester(*projection, rectangle, crossing);
  const std::vector<cgmath::Ray<double>> cornerRays =
      crossing ? tester.CornerRays() : std::vector<cgmath::Ray<double>>{};
  const std::size_t activeSteps = state_->activePath.Steps().size();
  // Reserved whole, so that a rectangle over a large context does not grow the list step by step.
  std::size_t direct = 0;
  for (const detail::QueryOccurrence& occurrence : scene.occurrences) {
    if (occurrence.path.Steps().size() == activeSteps && detail::PathHasPrefix(occurrence.path, state_->activePath)) {
      direct += occurrence.geometry->edges.size() + occurrence.geometry->faces.size();
    }
  }
  RectanglePickSet set(crossing, direct);

  // Folds the part of `element` found on `steps` into the entry it is reported under; `test`
  // runs only while the part can still change that entry.
  const auto fold = [&](const std::vector<model::DrawingElement>& steps, const model::DrawingElement& element,
                        const auto& test) {
    if (steps.size() > activeSteps) {
      const model::DrawingElement& container = steps[activeSteps];
      if (!set.IsOpen(container)) return;
      if (const std::optional<bool> result = test()) set.FoldContainer(container, *result);
    } else if (const std::optional<bool> result = test()) {
      set.FoldDirect(element, *result);
    }
  };

  const bool showsHiddenGeometry = view->ShowsHiddenGeometry();
  for (const detail::QueryOccurrence& occurrence : scene.occurrences) {
    if (!detail::PathHasPrefix(occurrence.path, state_->activePath) || !view->IsPathVisible(occurrence.path)) continue;
    const std::span<const cgmath::Plane3<double>> planes =
        scene.clipToSections ? std::span<const cgmath::Plane3<double>>(occurrence.clipPlanes)
                             : std::span<const cgmath::Plane3<double>>();
    const std::vector<model::DrawingElement>& steps = occurrence.path.Steps();
    const detail::QueryGeometry& geometry = *occurrence.geometry;
    // A page whose box lies wholly inside or wholly outside the rectangle needs no test of
    // its own elements, unless planes clip them.
    const auto sideOf = [&](const detail::PagedTree& tree, std::size_t page) {
      if (!planes.empty() || page >= tree.PageCount()) return BoxSide::kMixed;
      return tester.Classify(occurrence.transform, tree.SharedPage(page)->bounds);
    };
    const auto testEdge = [&](BoxSide side, const detail::QueryEdge& edge) -> std::optional<bool> {
      if (side != BoxSide::kMixed) return side == BoxSide::kInside;
      cgmath::Point3<double> a = occurrence.transform * edge.startPosition;
      cgmath::Point3<double> b = occurrence.transform * edge.endPosition;
      if (!ClipSegment(planes, a, b)) return std::nullopt;
      return tester.TestSegment(a, b);
    };
    const auto testFace = [&](BoxSide side, const detail::QueryFace& face) -> std::optional<bool> {
      if (side == BoxSide::kMixed) return TestFace(tester, face, occurrence, planes, cornerRays);
      // As the test answers: a face needs a loop of three points.
      if (face.hasArea == 0) return std::nullopt;
      return side == BoxSide::kInside;
    };
    if (steps.size() <= activeSteps) {
      // Directly in the context: the edges and faces in one walk by ascending id, so that
      // the picks come out in order and need no sort.
      PageWalk<detail::QueryEdge> edges(geometry.edges, [&](std::size_t page) { return sideOf(geometry.edgeTree, page); });
      PageWalk<detail::QueryFace> faces(geometry.faces, [&](std::size_t page) { return sideOf(geometry.faceTree, page); });
      while (!edges.Done() || !faces.Done()) {
        if (!edges.Done() && (faces.Done() || edges.Current().edge.Id().GetValue() < faces.Current().face.Id().GetValue())) {
          const detail::QueryEdge& edge = edges.Current();
          if (detail::IsRecordShown(scene, edge, showsHiddenGeometry)) {
            if (const std::optional<bool> result = testEdge(edges.Side(), edge)) set.FoldDirect(edge.edge, *result);
          }
          edges.Next();
        } else {
          const detail::QueryFace& face = faces.Current();
          if (detail::IsRecordShown(scene, face, showsHiddenGeometry)) {
            if (const std::optional<bool> result = testFace(faces.Side(), face)) set.FoldDirect(face.face, *result);
          }
          faces.Next();
        }
      }
      continue;
    }
    for (std::size_t page = 0; page < geometry.edges.PageCount(); ++page) {
      const BoxSide side = sideOf(geometry.edgeTree, page);
      for (const detail::QueryEdge& edge : *geometry.edges.SharedPage(page)) {
        if (!detail::IsRecordShown(scene, edge, showsHiddenGeometry)) continue;
        fold(steps, edge.edge, [&] { return testEdge(side, edge); });
      }
    }
    for (std::size_t page = 0; page < geometry.faces.PageCount(); ++page) {
      const BoxSide side = sideOf(geometry.faceTree, page);
      for (const detail::QueryFace& face : *geometry.faces.SharedPage(page)) {
        if (!detail::IsRecordShown(scene, face, showsHiddenGeometry)) continue;
        fold(steps, face.face, [&] { return testFace(side, face); });
      }
    }
  }

  if (view->ShowsGuides()) {
    for (const detail::QueryGuide& guide : scene.guides) {
      if (!view->IsPathVisible(guide.path) || !detail::PathHasPrefix(guide.path, state_->activePath)) continue;
      fold(guide.path.Steps(), guide.guide, [&]() -> std::optional<bool> {
        if (guide.direction == cgmath::Vector3<double>{}) return tester.TestPoint(guide.position);
        // An unbounded line is never inside a rectangle.
        if (!crossing) return false;
        const auto piece = detail::ClipLineToView({guide.position, guide.direction}, view->Camera(),
                                                  {size.width, size.height}, kNearDepth);
        return piece && tester.TestSegment(piece->a, piece->b);
      });
    }
  }

  for (const detail::QueryAnnotation& annotation : scene.annotations) {
    if (!view->IsPathVisible(annotation.path) || !detail::PathHasPrefix(annotation.path, state_->activePath)) continue;
    const std::optional<scene::AnnotationLabel> label =
        scene::LayoutAnnotationLabels(annotation.element, annotation.transform, scene.units, *projection);
    if (!label) continue;
    fold(annotation.path.Steps(), annotation.element, [&]() -> std::optional<bool> {
      const std::optional<scene::LabelScreenRect> box = scene::AnnotationHitScreenPoint(*label, *projection);
      Fold result{crossing, box && TestLabelBox(*box, rectangle, crossing)};
      for (std::size_t i = 0; i + 1 < label->segments.size() && !result.Settled(); i += 2) {
        result.Add(tester.TestSegment(label->segments[i], label->segments[i + 1]));
      }
      return result.result;
    });
  }

  if (view->ShowsSectionPlanes()) {
    // The rectangle's four sides decide; the corner arrows do not count.
    constexpr std::size_t kSidePoints = 8;
    for (const detail::QuerySectionPlane& plane : scene.sectionPlanes) {
      if (!view->IsPathVisible(plane.path) || !detail::PathHasPrefix(plane.path, state_->activePath)) continue;
      fold(plane.path.Steps(), plane.sectionPlane, [&]() -> std::optional<bool> {
        const scene::SectionPlaneOutline outline =
            scene::BuildAnnotationGeometry(plane.sectionPlane.Plane(), plane.contextBounds, plane.transform);
        const std::size_t count = std::min(kSidePoints, outline.segments.size());
        Fold result{crossing};
        for (std::size_t i = 0; i + 1 < count && !result.Settled(); i += 2) {
          result.Add(tester.TestSegment(outline.segments[i], outline.segments[i + 1]));
        }
        return result.result;
      });
    }
  }
  return std::move(set).Selected();
}

}  // namespace viewport
