// Checks that a drawn model is sound, for the topology tests: the validator with the complete
// hole check, no repeated faces or edges, no vertex on another edge's interior, no edges
// crossing without a vertex, planar faces, and undo restoring the exact state (the edits
// tests' ExactDump).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cgmath/ExactSums.h"
#include "cgmath/Tolerance.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/validation/FaceHoleValidation.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/Dump.h"
#include "model/support/EditSupport.h"

namespace model::testing {

/// Distances are compared with this much headroom below the tolerance, so that a vertex the
/// insertion judged just outside 1e-9 is not reported because of a last-bit difference in
/// how the distance is computed here.
inline constexpr double kCheckDistance = cgmath::kDistanceTolerance * (1.0 - 1e-6);

/// The live ids of one list of a context.
inline std::vector<EntityId> LiveListIds(const detail::ModelState& state, std::uint64_t context,
                                         detail::ContextList list) {
  std::vector<EntityId> ids;
  for (EntityId id : state.GetList(context, list)) {
    if (!state.RecordAt(id).IsDeleted()) ids.push_back(id);
  }
  return ids;
}

inline cgmath::Point3<double> VertexPosition(const detail::ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<detail::VertexData>().position;
}

/// Distance of p from the segment a–b (closest point clamped to the segment), from
/// differences: the foot a + t·d itself would round by more than 1e-9 at large coordinates.
inline double DistanceToSegment(const cgmath::Point3<double>& p, const cgmath::Point3<double>& a,
                                const cgmath::Point3<double>& b) {
  const cgmath::Vector3<double> d = b - a;
  const cgmath::Vector3<double> w = p - a;
  const double lengthSquared = cgmath::LengthSquared(d);
  double t = 0.0;
  if (lengthSquared > 0.0) t = std::clamp(cgmath::Dot(w, d) / lengthSquared, 0.0, 1.0);
  return cgmath::Length(w - t * d);
}

/// A point beside an edge of `a` that lies inside both faces, in `plane`, farther than 1e-8 from
/// every edge of either, and where `together` holds: the faces share an area there. Whether a
/// point beside the edge lies in `b` changes only where the edge crosses `b`'s boundary, so the
/// edge is probed on both sides of the middle of every piece between those crossings.
template <typename Together>
bool SharesAreaBesideAnEdge(const std::vector<std::vector<cgmath::Point2<double>>>& a,
                            const std::vector<std::vector<cgmath::Point2<double>>>& b, Together together) {
  using P2 = cgmath::Point2<double>;
  const auto inside = [](const std::vector<std::vector<P2>>& loops, const P2& q) {
    for (std::size_t l = 0; l < loops.size(); ++l) {
      if (detail::PointInPolygon2D(loops[l], q) != (l == 0)) return false;
    }
    return true;
  };
  const auto cross = [](const cgmath::Vector2<double>& u, const cgmath::Vector2<double>& v) { return u.x * v.y - u.y * v.x; };
  const auto distance = [](const P2& q, const P2& p0, const P2& p1) {
    const cgmath::Vector2<double> d = p1 - p0;
    const cgmath::Vector2<double> w = q - p0;
    const double lengthSquared = d.x * d.x + d.y * d.y;
    const double t = lengthSquared > 0.0 ? std::clamp((w.x * d.x + w.y * d.y) / lengthSquared, 0.0, 1.0) : 0.0;
    const cgmath::Vector2<double> gap = w - t * d;
    return std::sqrt(gap.x * gap.x + gap.y * gap.y);
  };
  const auto clear = [&](const std::vector<std::vector<P2>>& loops, const P2& q) {
    for (const auto& loop : loops) {
      for (std::size_t i = 0; i < loop.size(); ++i) {
        if (distance(q, loop[i], loop[(i + 1) % loop.size()]) <= 1e-8) return false;
      }
    }
    return true;
  };
  constexpr double kBeside = 1e-7;
  for (const auto& loop : a) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const P2 p = loop[i];
      const P2 q = loop[(i + 1) % loop.size()];
      const cgmath::Vector2<double> d = q - p;
      const double length = std::sqrt(d.x * d.x + d.y * d.y);
      if (!(length > 4.0 * kBeside)) continue;
      std::vector<double> cuts{0.0, 1.0};
      for (const auto& other : b) {
        for (std::size_t j = 0; j < other.size(); ++j) {
          const P2 r = other[j];
          const cgmath::Vector2<double> e = other[(j + 1) % other.size()] - r;
          const double den = cross(d, e);
          if (den == 0.0) continue;
          const double t = cross(r - p, e) / den;
          const double u = cross(r - p, d) / den;
          if (t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0) cuts.push_back(t);
        }
      }
      std::sort(cuts.begin(), cuts.end());
      const cgmath::Vector2<double> side{-d.y / length * kBeside, d.x / length * kBeside};
      for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        if (!((cuts[k + 1] - cuts[k]) * length > 4.0 * kBeside)) continue;
        const P2 middle = p + ((cuts[k] + cuts[k + 1]) / 2.0) * d;
        for (const P2& probe : {middle + side, middle - side}) {
          if (inside(a, probe) && inside(b, probe) && clear(a, probe) && clear(b, probe) && together(probe)) return true;
        }
      }
    }
  }
  return false;
}

/// Two faces facing along one plane (either one within 1e-6 of the other's plane) that share an
/// area: a point just inside the first one's outer loop, outside its holes, lies inside the
/// other, or a point beside an edge of one lies inside both, the two faces within 1e-9 of each
/// other there. Faces farther apart than that where they cover each other are apart, as
/// points are: a face whose corner lies 3e-9 off the plane of others tilts against them and
/// passes their edges without meeting them.
inline std::optional<std::string> FindOverlappingFaces(detail::ModelState& state, std::uint64_t context) {
  struct Projected {
    EntityId face;
    detail::Plane plane;
    std::vector<std::vector<cgmath::Point3<double>>> loops;
    cgmath::BBox3<double> box;
    double middle;  // midway between the outline's lowest and highest heights over the origin
  };
  std::vector<Projected> faces;
  for (EntityId face : LiveListIds(state, context, detail::ContextList::Faces)) {
    auto loops = detail::FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
    // The normal summed over differences to the first corner: over coordinates near 10 the
    // sums cancel for a face 2e-9 wide, tilting its normal by 1e-7 and lifting the surface
    // midway between its outline's heights several 1e-9 off its own corners.
    detail::PolygonSet near;
    for (const auto& loop : loops) {
      detail::PointLoop& points = near.emplace_back();
      for (const cgmath::Point3<double>& p : loop) {
        const cgmath::Vector3<double> d = p - loops.front().front();
        points.push_back({d.x, d.y, d.z});
      }
    }
    detail::Plane plane = detail::PlaneOfPolygon(near);
    plane.origin = loops.front().front();
    if (!detail::IsFinitePoint(plane.normal)) continue;
    cgmath::BBox3<double> box;
    for (const cgmath::Point3<double>& p : loops.front()) box.Extend(p);
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const cgmath::Point3<double>& p : loops.front()) {
      const double height = cgmath::Dot(p - plane.origin, plane.normal);
      low = std::min(low, height);
      high = std::max(high, height);
    }
    faces.push_back({face, plane, std::move(loops), box.Widened(1e-6), (low + high) / 2.0});
  }
  // Whether the faces lie within 1e-9 of each other over q (in a's plane coordinates), each
  // one's surface taken midway between its outline's heights; from differences, so that
  // coordinates near 1e7 do not round the heights.
  const auto together = [](const Projected& a, const Projected& b, const cgmath::Point2<double>& q) {
    const cgmath::Vector3<double> fromB = (a.plane.origin - b.plane.origin) + q.x * a.plane.xAxis + q.y * a.plane.yAxis +
                                          a.middle * a.plane.normal;
    const double along = cgmath::Dot(a.plane.normal, b.plane.normal);
    // Up a's normal from a's surface over q to b's plane: b's height there.
    const double gap = (b.middle - cgmath::Dot(fromB, b.plane.normal)) / along;
    return std::abs(gap) <= cgmath::kDistanceTolerance;
  };
  const auto project = [](const Projected& f, const detail::Plane& plane) {
    std::vector<std::vector<cgmath::Point2<double>>> loops;
    for (const auto& loop : f.loops) {
      std::vector<cgmath::Point2<double>>& points = loops.emplace_back();
      for (const cgmath::Point3<double>& p : loop) points.push_back(plane.Project(p));
    }
    return loops;
  };
  auto inside = [](const Projected& f, const detail::Plane& plane, const cgmath::Point2<double>& q) {
    for (std::size_t l = 0; l < f.loops.size(); ++l) {
      std::vector<cgmath::Point2<double>> points;
      for (const cgmath::Point3<double>& p : f.loops[l]) points.push_back(plane.Project(p));
      if (detail::PointInPolygon2D(points, q) != (l == 0)) return false;
    }
    return true;
  };
  for (const Projected& a : faces) {
    std::vector<cgmath::Point2<double>> outline;
    for (const cgmath::Point3<double>& p : a.loops.front()) outline.push_back(a.plane.Project(p));
    if (outline.size() < 3 || !(cgmath::LengthSquared(outline[1] - outline[0]) > 0.0)) continue;
    const cgmath::Point2<double> probe = detail::InteriorPoint2D(outline);
    const bool probed = inside(a, a.plane, probe);
    for (const Projected& b : faces) {
      if (b.face == a.face || !a.box.Overlaps(b.box)) continue;
      if (std::abs(cgmath::Dot(a.plane.normal, b.plane.normal)) < cgmath::kParallelCosine) continue;
      // Either face within 1e-6 of the other's plane: a thin face's plane can tilt far enough
      // to leave the corners of a larger face around it farther off.
      const auto within = [](const Projected& f, const Projected& g) {
        return std::all_of(f.loops.front().begin(), f.loops.front().end(), [&](const cgmath::Point3<double>& p) {
          return std::abs(cgmath::Dot(p - g.plane.origin, g.plane.normal)) <= 1e-6;
        });
      };
      if (!within(b, a) && !within(a, b)) continue;
      const auto sharesArea = [&] {
        const auto first = project(a, a.plane);
        const auto second = project(b, a.plane);
        const auto near = [&](const cgmath::Point2<double>& q) { return together(a, b, q); };
        return SharesAreaBesideAnEdge(first, second, near) || SharesAreaBesideAnEdge(second, first, near);
      };
      if ((probed && inside(b, a.plane, probe) && together(a, b, probe)) || (a.face < b.face && sharesArea())) {
        return fmt::format("faces {} and {} overlap", a.face.GetValue(), b.face.GetValue());
      }
    }
  }
  return std::nullopt;
}

/// Two edges without a common vertex that come within 1e-9 of each other at points farther
/// than 1e-9 from all four ends: they cross where the model holds no vertex. The crossing
/// parameter on `a` comes from cross products and the point on `b` is its foot, which stays
/// exact at shallow angles.
inline bool EdgesCross(const cgmath::Point3<double>& a0, const cgmath::Point3<double>& a1,
                       const cgmath::Point3<double>& b0, const cgmath::Point3<double>& b1) {
  const cgmath::Vector3<double> u = a1 - a0;
  const cgmath::Vector3<double> v = b1 - b0;
  const cgmath::Vector3<double> c = cgmath::Cross(u, v);
  const double den = cgmath::LengthSquared(c);
  if (!(den > 0.0)) return false;
  const cgmath::Vector3<double> w = b0 - a0;
  const double t = cgmath::Dot(cgmath::Cross(w, v), c) / den;
  const double s = cgmath::Dot(t * u - w, v) / cgmath::LengthSquared(v);
  if (!(t > 0.0 && t < 1.0 && s > 0.0 && s < 1.0)) return false;
  if (cgmath::GapSquared(w, u, t, v, s) > kCheckDistance * kCheckDistance) return false;
  const double ta = t * cgmath::Length(u);
  const double sb = s * cgmath::Length(v);
  const double tol = cgmath::kDistanceTolerance;
  return ta > tol && cgmath::Length(u) - ta > tol && sb > tol && cgmath::Length(v) - sb > tol;
}

/// How far the corners of a face's loops lie from the best of a few planes: the loops' Newell
/// plane and the plane through the outer loop's longest reach from its first corner, each
/// placed midway between the extreme corners. A face is planar within d where some plane holds
/// every corner within d; a sliver's Newell normal rounds too far to show that. Nothing
/// where neither normal exists. Differences are taken from the first corner, which keeps
/// their rounding small at large coordinates.
inline std::optional<double> PlanarSpread(const std::vector<std::vector<cgmath::Point3<double>>>& loops) {
  const auto& outline = loops.front();
  const cgmath::Point3<double> origin = outline.front();
  std::vector<cgmath::Vector3<double>> normals;
  cgmath::Vector3<double> newell{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < outline.size(); ++i) {
    newell += cgmath::Cross(outline[i] - origin, outline[(i + 1) % outline.size()] - origin);
  }
  normals.push_back(newell);
  std::size_t far = 0;
  for (std::size_t i = 1; i < outline.size(); ++i) {
    if (cgmath::DistanceSquared(outline[i], origin) > cgmath::DistanceSquared(outline[far], origin)) far = i;
  }
  // The corners seen along the axis to the farthest one: the normal is across the axis and
  // the widest of those views, which stays exact for a needle of nearly collinear corners.
  const cgmath::Vector3<double> axis = outline[far] - origin;
  cgmath::Vector3<double> widest{0.0, 0.0, 0.0};
  if (cgmath::LengthSquared(axis) > 0.0) {
    const cgmath::Vector3<double> along = axis / cgmath::Length(axis);
    for (const cgmath::Point3<double>& p : outline) {
      const cgmath::Vector3<double> d = p - origin;
      const cgmath::Vector3<double> across = d - cgmath::Dot(d, along) * along;
      if (cgmath::LengthSquared(across) > cgmath::LengthSquared(widest)) widest = across;
    }
    if (cgmath::LengthSquared(widest) > 0.0) widest = cgmath::Cross(along, widest / cgmath::Length(widest));
  }
  normals.push_back(widest);
  // Half the spread of the corners along a normal: the distance from the plane midway
  // between the extreme corners.
  auto spreadAlong = [&](const cgmath::Vector3<double>& n) {
    const double length = cgmath::Length(n);
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const auto& loop : loops) {
      for (const cgmath::Point3<double>& p : loop) {
        const double offset = cgmath::Dot(p - origin, n / length);
        low = std::min(low, offset);
        high = std::max(high, offset);
      }
    }
    return (high - low) / 2.0;
  };
  std::optional<double> best;
  cgmath::Vector3<double> bestNormal{0.0, 0.0, 0.0};
  for (const cgmath::Vector3<double>& n : normals) {
    if (!(cgmath::Length(n) > 0.0)) continue;
    const double spread = spreadAlong(n);
    if (!best || spread < *best) {
      best = spread;
      bestNormal = n / cgmath::Length(n);
    }
  }
  if (!best || *best <= cgmath::kDistanceTolerance || *best > 1e3 * cgmath::kDistanceTolerance) return best;
  // Near the tolerance: tilt the best normal to the plane of least spread. The spread is
  // convex in the two tilts, so nested ternary searches find it; every tilt tried is a plane
  // the corners really lie in, so the result never claims too little. One tilt turns the
  // normal along the longest reach, one across it, each over a range that moves the corners
  // at most a few spreads along it: a thin face needs a steep turn across its length.
  cgmath::Vector3<double> side = axis - cgmath::Dot(axis, bestNormal) * bestNormal;
  if (!(cgmath::LengthSquared(side) > 0.0)) {
    const cgmath::Vector3<double> helper =
        std::abs(bestNormal.x) < 0.9 ? cgmath::Vector3<double>{1.0, 0.0, 0.0} : cgmath::Vector3<double>{0.0, 1.0, 0.0};
    side = cgmath::Cross(bestNormal, helper);
  }
  const cgmath::Vector3<double> e1 = side / cgmath::Length(side);
  const cgmath::Vector3<double> e2 = cgmath::Cross(bestNormal, e1);
  auto rangeAlong = [&](const cgmath::Vector3<double>& direction) {
    double extent = 0.0;
    for (const auto& loop : loops) {
      for (const cgmath::Point3<double>& p : loop) {
        extent = std::max(extent, std::abs(cgmath::Dot(p - origin, direction)));
      }
    }
    return std::min(0.5, 4.0 * *best / extent);
  };
  const double range1 = rangeAlong(e1);
  const double range2 = rangeAlong(e2);
  auto tilted = [&](double a, double b) { return spreadAlong(bestNormal + a * e1 + b * e2); };
  auto ternary = [](double low, double high, auto&& f) {
    for (int i = 0; i < 60; ++i) {
      const double m1 = low + (high - low) / 3.0;
      const double m2 = high - (high - low) / 3.0;
      if (f(m1) < f(m2)) {
        high = m2;
      } else {
        low = m1;
      }
    }
    return f((low + high) / 2.0);
  };
  const double least = ternary(
      -range1, range1, [&](double a) { return ternary(-range2, range2, [&](double b) { return tilted(a, b); }); });
  return std::min(*best, least);
}

/// The first way in which drawing context `context` is not sound, or nothing.
inline std::optional<std::string> FindUnsoundness(detail::ModelState& state, std::uint64_t context = 0) {
  if (const std::optional<ModelError> error = detail::ValidateModel(state, detail::HoleCheck::Complete)) {
    return "validator: " + error->message;
  }
  const std::vector<EntityId> edges = LiveListIds(state, context, detail::ContextList::Edges);
  std::map<std::pair<EntityId, EntityId>, EntityId> joined;
  for (EntityId id : edges) {
    const auto& edge = state.RecordAt(id).As<detail::EdgeData>();
    if (edge.start == edge.end) return fmt::format("edge {} starts and ends at one vertex", id.GetValue());
    const auto key = std::minmax(edge.start, edge.end);
    const auto [at, inserted] = joined.emplace(key, id);
    if (!inserted) {
      return fmt::format("edges {} and {} join the same two vertices", at->second.GetValue(),
                         id.GetValue());
    }
    const cgmath::Point3<double> a = VertexPosition(state, edge.start);
    const cgmath::Point3<double> b = VertexPosition(state, edge.end);
    if (cgmath::Distance(a, b) <= kCheckDistance) {
      return fmt::format("edge {} is shorter than 1e-9", id.GetValue());
    }
    cgmath::BBox3<double> box;
    box.Extend(a);
    box.Extend(b);
    const double pad = cgmath::kDistanceTolerance;
    box.min = {box.min.x - pad, box.min.y - pad, box.min.z - pad};
    box.max = {box.max.x + pad, box.max.y + pad, box.max.z + pad};
    for (EntityId other : state.EdgesInBox(context, box)) {
      if (!(id < other) || state.RecordAt(other).IsDeleted()) continue;
      const auto& data = state.RecordAt(other).As<detail::EdgeData>();
      if (data.start == edge.start || data.start == edge.end || data.end == edge.start ||
          data.end == edge.end) {
        continue;
      }
      if (EdgesCross(a, b, VertexPosition(state, data.start), VertexPosition(state, data.end))) {
        return fmt::format("edges {} and {} cross without a vertex", id.GetValue(), other.GetValue());
      }
    }
    for (EntityId vertex : state.VerticesInBox(context, box)) {
      if (vertex == edge.start || vertex == edge.end) continue;
      if (state.EdgesAtVertex(context, vertex).empty()) continue;
      const double distance = DistanceToSegment(VertexPosition(state, vertex), a, b);
      if (distance <= kCheckDistance) {
        return fmt::format("vertex {} lies {} from the interior of edge {}", vertex.GetValue(),
                           distance, id.GetValue());
      }
    }
  }
  std::map<std::vector<EntityId>, EntityId> outlines;
  for (EntityId face : LiveListIds(state, context, detail::ContextList::Faces)) {
    const auto& data = state.RecordAt(face).As<detail::FaceData>();
    std::vector<EntityId> outer;
    for (EntityId use : state.RecordAt(data.loops.front()).As<detail::LoopData>().edge_uses) {
      outer.push_back(state.RecordAt(use).As<detail::EdgeUseData>().edge);
    }
    std::sort(outer.begin(), outer.end());
    const auto [at, inserted] = outlines.emplace(outer, face);
    if (!inserted) {
      return fmt::format("faces {} and {} share their outer loop's edges", at->second.GetValue(),
                         face.GetValue());
    }
    const auto loops = detail::FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
    const std::optional<double> spread = PlanarSpread(loops);
    if (!spread) return fmt::format("face {} has no normal", face.GetValue());
    if (*spread > cgmath::kDistanceTolerance) {
      return fmt::format("face {} is bent: a corner lies {} off its plane", face.GetValue(), *spread);
    }
  }
  return FindOverlappingFaces(state, context);
}

/// The area the faces of one plane cover, measured in that plane, with how much the snapping of
/// vertices within 1e-9 and the rounding of the sums may change it.
struct PlaneCover {
  detail::Plane plane;
  double area = 0.0;
  double slack = 0.0;
};

/// Every corner of the face within 1e-6 of `plane`.
inline bool FaceNearPlane(const std::vector<std::vector<cgmath::Point3<double>>>& loops, const detail::Plane& plane) {
  for (const auto& loop : loops) {
    for (const cgmath::Point3<double>& p : loop) {
      if (!(std::abs(cgmath::Dot(p - plane.origin, plane.normal)) <= 1e-6)) return false;
    }
  }
  return true;
}

/// The face's area in `plane` (its outline's less its holes'), the loops taken from the
/// outline's first corner so that coordinates near 1e7 round little, and its slack: 4e-9 per
/// unit of its loops' length and 1e-13 of the shoelace's terms.
inline std::pair<double, double> FaceAreaIn(const std::vector<std::vector<cgmath::Point3<double>>>& loops,
                                            const detail::Plane& plane) {
  const cgmath::Point3<double> origin = loops.front().front();
  double area = 0.0, slack = 0.0;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const auto& loop = loops[l];
    double twice = 0.0, terms = 0.0, length = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const cgmath::Vector3<double> p = loop[i] - origin;
      const cgmath::Vector3<double> q = loop[(i + 1) % loop.size()] - origin;
      const double px = cgmath::Dot(p, plane.xAxis), py = cgmath::Dot(p, plane.yAxis);
      const double qx = cgmath::Dot(q, plane.xAxis), qy = cgmath::Dot(q, plane.yAxis);
      twice += px * qy - qx * py;
      terms += std::abs(px * qy) + std::abs(qx * py);
      length += std::hypot(qx - px, qy - py);
    }
    area += (l == 0 ? 0.5 : -0.5) * std::abs(twice);
    slack += 4.0 * cgmath::kDistanceTolerance * length + 1e-13 * terms;
  }
  return {area, slack};
}

/// The planes of `context`'s faces with the area each covers: each plane is the Newell plane
/// of the largest face not yet placed, and holds every face whose corners all lie within 1e-6
/// of it (a sliver whose own normal tilts steeply still lies in the plane of the faces around).
inline std::vector<PlaneCover> CoveredAreas(detail::ModelState& state, std::uint64_t context = 0) {
  struct Measured {
    std::vector<std::vector<cgmath::Point3<double>>> loops;
    std::optional<detail::Plane> plane;
    double area = 0.0;
  };
  std::vector<Measured> faces;
  for (EntityId face : LiveListIds(state, context, detail::ContextList::Faces)) {
    Measured& measured = faces.emplace_back();
    measured.loops = detail::FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
    detail::PolygonSet near(1);
    for (const cgmath::Point3<double>& p : measured.loops.front()) {
      const cgmath::Vector3<double> d = p - measured.loops.front().front();
      near.front().push_back({d.x, d.y, d.z});
    }
    detail::Plane plane = detail::PlaneOfPolygon(near);
    plane.origin = measured.loops.front().front();
    if (detail::IsFinitePoint(plane.normal)) {
      measured.plane = plane;
      measured.area = FaceAreaIn(measured.loops, plane).first;
    }
  }
  std::sort(faces.begin(), faces.end(), [](const Measured& a, const Measured& b) { return a.area > b.area; });
  std::vector<PlaneCover> covers;
  std::vector<bool> placed(faces.size(), false);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (placed[i] || !faces[i].plane) continue;
    PlaneCover& cover = covers.emplace_back();
    cover.plane = *faces[i].plane;
    for (std::size_t j = i; j < faces.size(); ++j) {
      if (placed[j] || !FaceNearPlane(faces[j].loops, cover.plane)) continue;
      placed[j] = true;
      const auto [area, slack] = FaceAreaIn(faces[j].loops, cover.plane);
      cover.area += area;
      cover.slack += slack;
    }
  }
  return covers;
}

/// A plane of `before` (CoveredAreas) whose faces now cover less than they did, beyond the
/// slack: an edit that only adds or divides lost the area of a face. The faces of a model that
/// holds no overlap cover their area once each, so the sum is the area covered.
inline std::optional<std::string> FindLostCover(detail::ModelState& state, const std::vector<PlaneCover>& before,
                                                std::uint64_t context = 0) {
  std::vector<std::vector<std::vector<cgmath::Point3<double>>>> faces;
  for (EntityId face : LiveListIds(state, context, detail::ContextList::Faces)) {
    faces.push_back(detail::FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity()));
  }
  for (const PlaneCover& cover : before) {
    double area = 0.0, slack = 0.0;
    for (const auto& loops : faces) {
      if (!FaceNearPlane(loops, cover.plane)) continue;
      const auto [faceArea, faceSlack] = FaceAreaIn(loops, cover.plane);
      area += faceArea;
      slack += faceSlack;
    }
    if (area < cover.area - std::max(cover.slack, slack)) {
      const cgmath::Point3<double>& o = cover.plane.origin;
      const cgmath::Vector3<double>& n = cover.plane.normal;
      return fmt::format("faces lost area {:.17g} of {:.17g} in the plane through ({}, {}, {}) along ({}, {}, {})",
                         cover.area - area, cover.area, o.x, o.y, o.z, n.x, n.y, n.z);
    }
  }
  return std::nullopt;
}

inline void ExpectSound(detail::ModelState& state, std::uint64_t context = 0) {
  const std::optional<std::string> problem = FindUnsoundness(state, context);
  EXPECT_FALSE(problem.has_value()) << *problem;
}

/// Failed assertions of the running test so far: lets a table of cases or seeds stop one case
/// at its first failure and go on with the next.
inline int FailureCount() {
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failures = 0;
  for (int i = 0; i < result->total_part_count(); ++i) failures += result->GetTestPartResult(i).failed();
  return failures;
}

/// How a commit that refuses an edit begins its message.
inline constexpr std::string_view kRefusedEdit = "the edit was refused: ";

/// Whether a step must keep the area its context's faces cover (an add, a make faces or an
/// intersection), or may take some away (an erase, or any other edit).
enum class Cover { Kept, MayShrink };

/// A model edited in committed operations; after each one the model must be sound, undo must
/// restore the exact state before and redo the state after (ExactDump: live records compared,
/// tombstones past the old table end absent), and a step that keeps its cover (Cover::Kept)
/// must leave every plane's faces covering at least the area they covered.
class CheckedModel {
 public:
  CheckedModel() : model_(Model::CreateEmpty()) {}

  Model& GetModel() { return model_; }
  detail::ModelState& State() { return *model_.State(); }
  Entities Root() { return model_.RootContext(); }

  /// Runs `edit` (taking the open operation, returning an expected value) in one operation,
  /// committed when it succeeds and aborted when it fails, then checks the model.
  template <typename Edit>
  auto Step(Edit&& edit, Cover cover = Cover::MayShrink) {
    const std::vector<PlaneCover> covered = cover == Cover::Kept ? CoveredAreas(State()) : std::vector<PlaneCover>{};
    const std::uint64_t tableEnd = State().EntityCount();
    const std::string before = edit_testing::ExactDump(State(), tableEnd);
    const std::uint64_t undoCount = model_.GetUndoCount();
    auto operation = model_.BeginOperation("step");
    EXPECT_TRUE(operation.has_value());
    auto result = edit(*operation);
    if (!result) {
      operation->Abort();
      EXPECT_EQ(edit_testing::ExactDump(State(), tableEnd), before) << "a failed step left changes";
      return result;
    }
    if (operation->IsActive()) {
      // A commit may refuse an edit whose faces it cannot mend; the model is then as it was.
      auto committed = operation->Commit();
      if (!committed) {
        EXPECT_TRUE(committed.error().message.starts_with(kRefusedEdit)) << committed.error().message;
        EXPECT_EQ(edit_testing::ExactDump(State(), tableEnd), before) << "a refused commit left changes";
        EXPECT_EQ(model_.GetUndoCount(), undoCount) << "a refused commit left an undo step";
        ExpectSound(State());
        return decltype(result)(std::unexpected(std::move(committed.error())));
      }
    }
    ExpectSound(State());
    if (const std::optional<std::string> lost = FindLostCover(State(), covered)) ADD_FAILURE() << *lost;
    const std::string after = edit_testing::ExactDump(State(), State().EntityCount());
    const std::uint64_t afterEnd = State().EntityCount();
    if (model_.GetUndoCount() > undoCount) {
      EXPECT_TRUE(model_.Undo().has_value());
      EXPECT_EQ(edit_testing::ExactDump(State(), tableEnd), before) << "undo did not restore the state";
      EXPECT_TRUE(model_.Redo().has_value());
      EXPECT_EQ(edit_testing::ExactDump(State(), afterEnd), after) << "redo did not restore the state";
    }
    return result;
  }

  /// The segments as AddEdge calls of one operation.
  std::expected<std::vector<Edge>, ModelError> Draw(
      const std::vector<std::pair<cgmath::Point3<double>, cgmath::Point3<double>>>& segments,
      bool fill = true) {
    return Step([&](ModelOperation& operation) -> std::expected<std::vector<Edge>, ModelError> {
      FaceFill options;
      options.fill = fill;
      std::vector<Edge> edges;
      for (const auto& [a, b] : segments) {
        auto inserted = Root().AddEdge(operation, a, b, std::nullopt, options);
        if (!inserted) return std::unexpected(inserted.error());
        edges.insert(edges.end(), inserted->edges.begin(), inserted->edges.end());
      }
      return edges;
    }, Cover::Kept);
  }

 private:
  Model model_;
};

}  // namespace model::testing
