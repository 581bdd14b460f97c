// Multi-face push/pull, stages eight and nine: planned faces that collapse, are invalid or
// turn a neighbour over are refused, and so are faces that run into other geometry or into
// each other.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "model/detail/BoxTree.h"
#include "model/src/extrusion/ShellCuts.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/pushpull/MultiFacePlanner.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"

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

// Calls `pair(i, j)` once for each two positions i != j of `tree` whose boxes overlap, in no
// set order, until a call returns true (true then). The tree is walked over pairs of nodes,
// so that each subtree meets the others once instead of once per box. A node's box bounds
// its boxes only when they are finite: the caller checks that.
template <typename Pair>
bool AnyOverlappingPair(const BoxTree& tree, std::vector<std::pair<std::uint64_t, std::uint64_t>>& stack,
                        const Pair& pair) {
  stack.clear();
  if (tree.nodes.empty()) return false;
  const auto test = [&](std::uint64_t i, std::uint64_t j) {
    return tree.boxes[i].Overlaps(tree.boxes[j]) && pair(i, j);
  };
  stack.emplace_back(0, 0);
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    const BoxTree::Node& na = tree.nodes[a];
    const BoxTree::Node& nb = tree.nodes[b];
    if (a == b) {
      if (na.left == 0) {
        for (std::uint64_t k = na.begin; k < na.end; ++k) {
          for (std::uint64_t m = k + 1; m < na.end; ++m) {
            if (test(tree.order[k], tree.order[m])) return true;
          }
        }
      } else {
        stack.emplace_back(na.left, na.left);
        stack.emplace_back(na.left, na.right);
        stack.emplace_back(na.right, na.right);
      }
      continue;
    }
    if (!na.box.Overlaps(nb.box)) continue;
    if (na.left == 0 && nb.left == 0) {
      for (std::uint64_t k = na.begin; k < na.end; ++k) {
        // A box off the other leaf's box meets none of its boxes.
        const std::uint64_t i = tree.order[k];
        if (!tree.boxes[i].Overlaps(nb.box)) continue;
        for (std::uint64_t m = nb.begin; m < nb.end; ++m) {
          if (test(i, tree.order[m])) return true;
        }
      }
    } else if (nb.left == 0 || (na.left != 0 && na.end - na.begin >= nb.end - nb.begin)) {
      stack.emplace_back(na.left, b);
      stack.emplace_back(na.right, b);
    } else {
      stack.emplace_back(a, nb.left);
      stack.emplace_back(a, nb.right);
    }
  }
  return false;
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
  plannedWorld_.clear();
  plannedWorld_.reserve(plannedFaces.size());
  plannedPlanes_.clear();
  plannedPlanes_.reserve(plannedFaces.size());
  for (const PlannedFace& face : plannedFaces) {
    if (std::ranges::any_of(face.loops, [](const auto& loop) { return loop.size() < 3; })) {
      status =
          std::unexpected(MakeModelError("The distance is too large: a face around the extrusion would disappear."));
      return;
    }
    PolygonSet& world = plannedWorld_.emplace_back();
    WorldLoopsInto(face.loops, world);
    if (!ValidateExtrusionPolygons(world, plannedPlanes_.emplace_back())) {
      status = std::unexpected(MakeModelError("Extrude would make an invalid face; try a smaller distance."));
      return;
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
  // Every planned face's outline is valid (CheckPlannedFaces), so each has a plane, which
  // the validation gave.
  std::vector<cgmath::BBox3<double>> boxes;
  boxes.reserve(plannedFaces.size());
  for (const PolygonSet& world : plannedWorld_) boxes.push_back(GrownBox(world));
  const std::vector<Plane>& planes = plannedPlanes_;

  const FaceCache& cache = GetFaceCache(*state, context);
  for (std::size_t i = 0; i < plannedFaces.size(); ++i) {
    QueryFaces(cache, boxes[i], toLocal, nearFaces_, faceQuery_);
    for (EntityId other : nearFaces_) {
      if (erased.contains(other)) continue;
      PolygonSet world = cache.loops.At(other).ToPolygonSet();
      for (auto& loop : world) {
        for (auto& p : loop) p = toWorld.ApplyPoint(p);
      }
      if (PolygonsIntersect(plannedWorld_[i], world)) {
        status = std::unexpected(MakeModelError("Extrude would run into other geometry; try a smaller distance."));
        return;
      }
    }
  }

  // Each pair of planned faces whose boxes meet, the one earlier along x first (by the
  // boxes' low x, then by position).
  const bool finite = std::ranges::all_of(boxes, FiniteBox);
  BoxTree tree;
  tree.BuildInCurveOrder(std::move(boxes));
  CrossingScratch crossing;
  if (finite) {
    // The order of the pairs does not matter: any crossing pair refuses alike. With every box
    // finite, the face earlier along x is found by comparing the two boxes, as a stable sort
    // of the faces by low x would place them.
    const auto crosses = [&](std::size_t i, std::size_t j) {
      if (EarlierAlongX(tree.boxes, j, i)) std::swap(i, j);
      if (MeetOnlyAlongASharedSide(plannedWorld_[i], planes[i], plannedWorld_[j], planes[j])) return false;
      return PolygonsIntersect(plannedWorld_[i], planes[i], plannedWorld_[j], planes[j], crossing);
    };
    if (AnyOverlappingPair(tree, pairStack_, crosses)) {
      status = std::unexpected(MakeModelError("The extruded faces would run into each other; try a smaller distance."));
      return;
    }
    status = {};
    return;
  }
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
