// Multi-face push/pull, stages eight and nine: planned faces that collapse, are invalid or
// turn a neighbour over are refused, and so are faces that run into other geometry or into
// each other.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <utility>

#include "model/detail/BoxTree.h"
#include "model/src/extrusion/ShellCuts.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/pushpull/MultiFacePlanner.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/ParallelFor.h"

namespace model::detail {
namespace {

cgmath::BBox3<double> GrownBox(const PolygonSet& loops) {
  cgmath::BBox3<double> box;
  for (const auto& loop : loops) {
    for (const auto& p : loop) box.Extend(p);
  }
  const cgmath::Vector3<double> pad{kMultiFaceBoxPad, kMultiFaceBoxPad, kMultiFaceBoxPad};
  return cgmath::BBox3<double>{box.min - pad, box.max + pad};
}

bool FiniteBox(const cgmath::BBox3<double>& box) {
  return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) &&
         std::isfinite(box.max.x) && std::isfinite(box.max.y) && std::isfinite(box.max.z);
}

// Whether the box at `a` comes before the one at `b` in a stable sort of finite boxes by low
// x: lower x first, equal x in position order.
bool EarlierAlongX(const std::vector<cgmath::BBox3<double>>& boxes, std::size_t a, std::size_t b) {
  const double xa = boxes[a].min.x;
  const double xb = boxes[b].min.x;
  return xa < xb || (xa == xb && a < b);
}

double SignedDistance(const cgmath::Point3<double>& p, const Plane& plane) {
  return cgmath::Dot(p - plane.origin, plane.normal);
}

std::size_t SideCount(const PolygonSet& loops) {
  std::size_t n = 0;
  for (const PointLoop& loop : loops) n += loop.size();
  return n;
}

// Whether the side from `p` to `q` bounds `face`, the points of `face` other than its ends all
// lying off `plane` on one side and its ends on `plane`, and the middle of the side, taken
// from either end, on the side as `face` runs along it. `endsOnPlane`: the caller found both
// ends on `plane` already.
bool MeetsPlaneAlongSideOnly(const PolygonSet& face, const cgmath::Point3<double>& p,
                             const cgmath::Point3<double>& q, const Plane& plane, bool endsOnPlane) {
  constexpr double kTolerance = cgmath::kDistanceTolerance;
  if (!endsOnPlane && (!plane.Contains(p) || !plane.Contains(q))) return false;
  const cgmath::Point3<double>* from = nullptr;
  const cgmath::Point3<double>* to = nullptr;
  int side = 0;
  for (const PointLoop& loop : face) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      const cgmath::Point3<double>& a = loop[i];
      if (a == p || a == q) {
        const cgmath::Point3<double>& b = loop[i + 1 == n ? 0 : i + 1];
        if ((a == p && b == q) || (a == q && b == p)) {
          from = &a;
          to = &b;
        }
        continue;
      }
      const double d = SignedDistance(a, plane);
      const int sign = d > kTolerance ? 1 : d < -kTolerance ? -1 : 0;
      if (sign == 0 || (side != 0 && sign != side)) return false;
      side = sign;
    }
  }
  return from != nullptr && PointOnSegment(p + (q - p) * 0.5, *from, *to) &&
         PointOnSegment(q + (p - q) * 0.5, *from, *to);
}

// Whether two planned faces in planes that are not coplanar share a side along which alone
// they meet: each reaches the other's plane only at the side's ends, so the planes' crossing
// line meets either face only along that side, which bounds both; PolygonsIntersect then
// finds no piece inside both that is not on both boundaries. Sides are looked for only when
// one face has few, so that the search stays below the test it spares.
bool MeetOnlyAlongASharedSide(const PolygonSet& a, const Plane& planeA, const PolygonSet& b, const Plane& planeB) {
  constexpr std::size_t kFewSides = 8;
  if (std::min(SideCount(a), SideCount(b)) > kFewSides || planeA.IsCoplanar(planeB)) return false;
  const auto bHasSide = [&b](const cgmath::Point3<double>& p, const cgmath::Point3<double>& q) {
    for (const PointLoop& loop : b) {
      const std::size_t n = loop.size();
      for (std::size_t i = 0; i < n; ++i) {
        if ((loop[i] == q && loop[NextCorner(i, n)] == p) || (loop[i] == p && loop[NextCorner(i, n)] == q)) return true;
      }
    }
    return false;
  };
  for (const PointLoop& loop : a) {
    const std::size_t n = loop.size();
    if (n == 0) continue;
    // Whether each corner lies on b's plane, asked once a corner: a side's end is the next
    // side's start.
    const bool firstOnB = planeB.Contains(loop[0]);
    bool startOnB = firstOnB;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t next = NextCorner(i, n);
      const bool endOnB = next == 0 ? firstOnB : planeB.Contains(loop[next]);
      const bool sideOnB = startOnB && endOnB;
      startOnB = endOnB;
      // A side off b's plane cannot meet it along the side alone: asked first, as it is cheap.
      if (!sideOnB) continue;
      const cgmath::Point3<double>& p = loop[i];
      const cgmath::Point3<double>& q = loop[next];
      if (bHasSide(p, q) && MeetsPlaneAlongSideOnly(a, p, q, planeB, true) &&
          MeetsPlaneAlongSideOnly(b, p, q, planeA, false)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void ExtrudeFacesPlanner::CheckPlannedFaces(Status& status) {
  const std::size_t n = plannedFaces.size();
  // The faces make, fill and check their loops on the pool, each writing only its own entries.
  plannedWorld_.assign(n, {});
  plannedPlanes_ = {std::allocator<Plane>().allocate(n), FreePlanes{n}};
  enum class Verdict : std::uint8_t { kValid, kCollapses, kInvalid, kThrew };
  std::vector<Verdict> verdicts(n, Verdict::kValid);
  // What the earliest face that threw threw.
  std::mutex thrownLock;
  std::size_t thrownAt = n;
  std::exception_ptr thrown;
  ParallelForGrained(n, kPlannedFacesPerThread, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      std::construct_at(&plannedPlanes_[i]);
      const PlannedFace& face = plannedFaces[i];
      if (std::ranges::any_of(face.loops, [](const auto& loop) { return loop.size() < 3; })) {
        verdicts[i] = Verdict::kCollapses;
        continue;
      }
      try {
        WorldLoopsInto(face.loops, plannedWorld_[i]);
        if (!ValidateExtrusionPolygons(plannedWorld_[i], plannedPlanes_[i])) verdicts[i] = Verdict::kInvalid;
      } catch (...) {
        verdicts[i] = Verdict::kThrew;
        const std::lock_guard guard(thrownLock);
        if (i < thrownAt) {
          thrownAt = i;
          thrown = std::current_exception();
        }
      }
    }
  });
  // The first face refused in plan order decides, as a check of one face after another would.
  for (std::size_t i = 0; i < n; ++i) {
    switch (verdicts[i]) {
      case Verdict::kValid:
        continue;
      case Verdict::kCollapses:
        status =
            std::unexpected(MakeModelError("The distance is too large: a face around the extrusion would disappear."));
        return;
      case Verdict::kInvalid:
        status = std::unexpected(MakeModelError("Extrude would make an invalid face; try a smaller distance."));
        return;
      case Verdict::kThrew:
        std::rethrow_exception(thrown);
    }
  }
  for (const auto& [index, face] : replacedFaces) {
    const PolygonSet before = FaceLoopPoints(*state, face, toWorld);
    const PolygonSet& after = plannedWorld_[index];
    const auto nOld = NewellNormal(before.front());
    const auto nNew = NewellNormal(after.front());
    if (!nOld || !nNew || cgmath::Dot(*nOld, *nNew) <= 0.0) {
      status = std::unexpected(
          MakeModelError("The distance is too large: a face around the extrusion would turn inside out."));
      return;
    }
  }
  status = {};
}

void ExtrudeFacesPlanner::CheckCollisions(Status& status) {
  const SortedIdSet erased(ErasedFaces());
  const std::size_t n = plannedFaces.size();
  // Every planned face's outline is valid (CheckPlannedFaces), so each has a plane, which
  // the validation gave.
  std::vector<cgmath::BBox3<double>> boxes;
  boxes.reserve(n);
  for (const PolygonSet& world : plannedWorld_) boxes.push_back(GrownBox(world));
  const Plane* planes = plannedPlanes_.get();
  const bool finite = std::ranges::all_of(boxes, FiniteBox);
  BoxTree tree;
  tree.BuildInCurveOrder(std::move(boxes));

  // Each face against the context's other faces and, with every box finite, against the
  // planned faces after it whose boxes meet its own: every pair once. Which pair refuses
  // does not matter, only whether one does; a face that meets other geometry refuses before
  // any pair of planned faces, as that check comes first.
  const FaceCache& cache = GetFaceCache(*state, context);
  std::atomic<bool> hitsOther{false};
  std::atomic<bool> hitsPlanned{false};
  ParallelForGrained(n, kPlannedFacesPerThread, [&](std::uint64_t begin, std::uint64_t end) {
    std::vector<EntityId> nearFaces;
    FaceQueryScratch faceQuery;
    std::vector<std::uint64_t> descent;
    CrossingScratch crossing;
    PolygonSet world;
    // With every box finite, the face earlier along x is found by comparing the two boxes,
    // as a stable sort of the faces by low x would place them.
    const auto crosses = [&](std::size_t i, std::size_t j) {
      if (EarlierAlongX(tree.boxes, j, i)) std::swap(i, j);
      if (MeetOnlyAlongASharedSide(plannedWorld_[i], planes[i], plannedWorld_[j], planes[j])) return false;
      return PolygonsIntersect(plannedWorld_[i], planes[i], plannedWorld_[j], planes[j], crossing);
    };
    for (std::uint64_t i = begin; i < end && !hitsOther.load(std::memory_order_relaxed); ++i) {
      const cgmath::BBox3<double>& box = tree.boxes[i];
      QueryFaces(cache, box, toLocal, nearFaces, faceQuery);
      for (EntityId other : nearFaces) {
        if (erased.contains(other)) continue;
        world = cache.loops.At(other).ToPolygonSet();
        for (auto& loop : world) {
          for (auto& p : loop) p = toWorld.ApplyPoint(p);
        }
        if (PolygonsIntersect(plannedWorld_[i], world)) {
          hitsOther.store(true, std::memory_order_relaxed);
          return;
        }
      }
      if (!finite || hitsPlanned.load(std::memory_order_relaxed)) continue;
      const bool collide = tree.AnyMatching([&](const cgmath::BBox3<double>& other) { return other.Overlaps(box); },
                                            [&](std::uint64_t j) { return j > i && crosses(i, j); }, descent);
      if (collide) hitsPlanned.store(true, std::memory_order_relaxed);
    }
  });
  if (hitsOther.load()) {
    status = std::unexpected(MakeModelError("Extrude would run into other geometry; try a smaller distance."));
    return;
  }
  if (finite) {
    if (hitsPlanned.load()) {
      status = std::unexpected(MakeModelError("The extruded faces would run into each other; try a smaller distance."));
      return;
    }
    status = {};
    return;
  }
  CrossingScratch crossing;
  std::vector<std::size_t> order(plannedFaces.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const std::vector<cgmath::BBox3<double>>& placed = tree.boxes;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return placed[a].min.x < placed[b].min.x; });
  std::vector<std::size_t> rank(order.size());
  for (std::size_t p = 0; p < order.size(); ++p) rank[order[p]] = p;
  for (std::size_t i = 0; i < plannedFaces.size(); ++i) {
    // The order of the pairs does not matter: any crossing pair refuses alike.
    const cgmath::BBox3<double>& box = tree.boxes[i];
    const bool collide =
        tree.AnyMatching([&](const cgmath::BBox3<double>& other) { return other.Overlaps(box); },
                         [&](std::uint64_t j) {
                           return rank[j] > rank[i] &&
                                  PolygonsIntersect(plannedWorld_[i], planes[i], plannedWorld_[j], planes[j], crossing);
                         },
                         descent_);
    if (collide) {
      status = std::unexpected(MakeModelError("The extruded faces would run into each other; try a smaller distance."));
      return;
    }
  }
  status = {};
}

}  // namespace model::detail
