// Where a new segment meets the existing edges and vertices of its context, as parameters
// along the segment and along each nearby edge.
#include <algorithm>
#include <cmath>

#include "cgmath/Tolerance.h"
#include "model/src/topology/FaceSplit.h"

namespace model::detail {
namespace {

// Boxes for nearby geometry are padded by twice the tolerance.
constexpr double kPad = 2.0 * cgmath::kDistanceTolerance;
constexpr double kDistanceSquared = cgmath::kSquaredDistanceTolerance;

// Whether an end of the edge is a vertex that lies on the segment (step 3).
bool EndsOnSegment(const SplitFacesState& split, const EdgeData& edge) {
  return std::any_of(split.vertex_links.begin(), split.vertex_links.end(), [&](const auto& link) {
    return link.second == edge.start || link.second == edge.end;
  });
}

// Where the lines of the segment a + t·u and the edge a + w + s·v meet within 1e-9 at (t, s) just
// beyond an end of either, whether the segment and the edge themselves come within 1e-9: the
// nearest point is then that end, which can lie farther off (a line drawn from 1.1e-9 beside an
// edge, whose line meets the edge's 9e-10 behind its start, does not meet the edge).
bool SegmentsMeetNear(const cgmath::Vector3<double>& w, const cgmath::Vector3<double>& u,
                      const cgmath::Vector3<double>& v, double t, double s) {
  if (t >= 0.0 && t <= 1.0 && s >= 0.0 && s <= 1.0) return true;
  if (t < 0.0 || t > 1.0) {
    t = std::clamp(t, 0.0, 1.0);
    s = cgmath::Dot(t * u - w, v) / cgmath::LengthSquared(v);
  }
  if (s < 0.0 || s > 1.0) {
    s = std::clamp(s, 0.0, 1.0);
    t = std::clamp(cgmath::Dot(w + s * v, u) / cgmath::LengthSquared(u), 0.0, 1.0);
  }
  return cgmath::LengthSquared(w + s * v - t * u) <= kDistanceSquared;
}

// Where the segment passes an edge 1e-9 to 2e-9 apart (the edge minus the segment at their
// nearest points is `gap`, along `normal`, the unit normal of both lines), whether the two
// cross in the plane of a face that the edge bounds, with the segment drawn from a corner of
// that face and lying in it within the tolerance: the segment's ends and the face's corners
// within 1e-9 of one plane (as a candidate plane fitted to the face takes them), along the
// face's normal with the gap in that plane within 1e-9, or along the two lines' normal (a thin
// face's own normal tilts by far more than its corners lie off a plane). The segment and the
// edge can then lie up to 1e-9 off that plane each on its own side, so that they pass apart in
// space, while the face's regions see the segment run from the corner across the edge: a loop
// closed by it would be filled over the face. The segment must meet the edge there.
bool CrossInFacePlane(const SplitFacesState& split, EntityId edge, const cgmath::Vector3<double>& gap,
                      const cgmath::Vector3<double>& normal) {
  if (cgmath::LengthSquared(gap) > 4.0 * kDistanceSquared) return false;
  const cgmath::Point3<double> ends[] = {split.start, split.end};
  const auto atEnd = [&](const cgmath::Point3<double>& corner) {
    return cgmath::DistanceSquared(corner, split.start) <= kDistanceSquared ||
           cgmath::DistanceSquared(corner, split.end) <= kDistanceSquared;
  };
  for (const EdgeFace& face : FacesOfEdge(split, edge)) {
    if (std::none_of(face.corners.begin(), face.corners.end(), atEnd)) continue;
    const cgmath::Vector3<double> along = gap - cgmath::Dot(gap, face.normal) * face.normal;
    if (cgmath::LengthSquared(along) <= kDistanceSquared && FitFaceWith(face, ends)) return true;
    if (FitFaceWith(face, ends, normal)) return true;
  }
  return false;
}

}  // namespace

void NearbyVertices::Add(std::size_t index, const cgmath::Point3<double>& position) {
  cells_[CellOf(position)].push_back(index);
}

std::vector<std::size_t> NearbyVertices::Around(const cgmath::Point3<double>& position) const {
  // Only the cells that the point's 1e-9 neighbourhood reaches; usually one.
  constexpr double r = cgmath::kDistanceTolerance;
  const cgmath::Vector3<double> pad{r, r, r};
  const CellKey low = CellOf(position - pad);
  const CellKey high = CellOf(position + pad);
  std::vector<std::size_t> found;
  for (std::int64_t x = low.x; x <= high.x; ++x) {
    for (std::int64_t y = low.y; y <= high.y; ++y) {
      for (std::int64_t z = low.z; z <= high.z; ++z) {
        const auto it = cells_.find({x, y, z});
        if (it != cells_.end()) found.insert(found.end(), it->second.begin(), it->second.end());
      }
    }
  }
  return found;
}

CellKey NearbyVertices::CellOf(const cgmath::Point3<double>& p) {
  // Clamped so that huge coordinates cannot overflow; distant points sharing a clamped cell
  // only cost extra distance tests.
  static constexpr double kLimit = 2305843009213693952.0;  // 2^61
  const auto cell = [](double v) {
    const double c = std::floor(v / kCell);
    return static_cast<std::int64_t>(std::clamp(c, -kLimit, kLimit));
  };
  return {cell(p.x), cell(p.y), cell(p.z)};
}

void AddNearbyVertex(SplitFacesState& split, EntityId vertex) {
  split.nearby.Add(split.vertices.size(), PayloadOf<VertexData>(*split.state, vertex).position);
  split.vertices.push_back(vertex);
}

std::vector<std::size_t> MatchingVertices(const SplitFacesState& split,
                                          const cgmath::Point3<double>& point) {
  std::vector<std::size_t> matching;
  for (std::size_t index : split.nearby.Around(point)) {
    const cgmath::Point3<double> position =
        PayloadOf<VertexData>(*split.state, split.vertices[index]).position;
    if (cgmath::DistanceSquared(position, point) <= kDistanceSquared) matching.push_back(index);
  }
  std::sort(matching.begin(), matching.end());
  return matching;
}

void AddParameter(std::vector<double>& params, double t, double tolerance) {
  t = std::clamp(t, 0.0, 1.0);
  for (double existing : params) {
    if (std::abs(existing - t) <= tolerance) return;
  }
  params.push_back(t);
}

void FindSegmentCrossings(SplitFacesState& split) {
  ModelState& state = *split.state;
  const cgmath::Point3<double> a = split.start;
  const cgmath::Vector3<double> u = split.end - a;
  const double lengthU2 = cgmath::LengthSquared(u);
  const double lengthU = std::sqrt(lengthU2);
  const double tolU = cgmath::kDistanceTolerance / lengthU;

  // 1. Nearby edges.
  cgmath::BBox3<double> box;
  box.Extend(split.start);
  box.Extend(split.end);
  box = box.Widened(kPad);
  for (EntityId id : state.EdgesInBox(split.context, box)) {
    EdgeSplit crossing;
    crossing.edge = id;
    crossing.data = PayloadOf<EdgeData>(state, id);
    crossing.start_position = PayloadOf<VertexData>(state, crossing.data.start).position;
    crossing.end_position = PayloadOf<VertexData>(state, crossing.data.end).position;
    split.crossings.push_back(std::move(crossing));
  }

  // 2. Nearby vertices.
  cgmath::BBox3<double> vertexBox = box;
  for (const EdgeSplit& crossing : split.crossings) {
    vertexBox.Extend(crossing.start_position);
    vertexBox.Extend(crossing.end_position);
  }
  for (EntityId vertex : state.VerticesInBox(split.context, vertexBox.Widened(kPad))) {
    AddNearbyVertex(split, vertex);
  }

  // 3. Vertices on the segment; a vertex that no edge uses is ignored.
  for (EntityId vertex : split.vertices) {
    if (state.EdgesAtVertex(split.context, vertex).empty()) continue;
    const cgmath::Point3<double> v = PayloadOf<VertexData>(state, vertex).position;
    const double t = cgmath::Dot(v - a, u) / lengthU2;
    if (t < -tolU || t > 1.0 + tolU) continue;
    // Residuals from differences, which stay exact-ish at large coordinates where a point
    // such as A + t·u would round by more than the tolerance.
    if (cgmath::LengthSquared((v - a) - t * u) <= kDistanceSquared) {
      AddParameter(split.params, t, tolU);
      split.vertex_links.emplace_back(std::clamp(t, 0.0, 1.0), vertex);
    }
  }

  // 4. Crossings and overlaps.
  for (EdgeSplit& crossing : split.crossings) {
    const cgmath::Point3<double> p = crossing.start_position;
    const cgmath::Point3<double> q = crossing.end_position;
    const cgmath::Vector3<double> v = q - p;
    const double lengthV2 = cgmath::LengthSquared(v);
    const double lengthV = std::sqrt(lengthV2);
    const double tolV = cgmath::kDistanceTolerance / lengthV;
    const cgmath::Vector3<double> c = cgmath::Cross(u, v);
    if (cgmath::Length(c) > cgmath::kDistanceTolerance * std::max(lengthU, lengthV)) {
      // An edge from a vertex on the segment meets it there: where the two lines lie within
      // 1e-9 of each other, they do so along one stretch through that vertex, so a crossing
      // found elsewhere in it is a rounding of that vertex (at nearly parallel lines, t
      // and s drift far along them) and the vertex already stands for it.
      if (EndsOnSegment(split, crossing.data)) continue;
      // The closest points of the two lines from cross products: the textbook form divides
      // by |u|²|v|² − (u·v)², which loses every digit at shallow angles.
      const cgmath::Vector3<double> w = p - a;
      const double den = cgmath::LengthSquared(c);
      const double t = cgmath::Dot(cgmath::Cross(w, v), c) / den;
      // s from the foot on the edge of the segment's point at t, not from its own cross
      // product: at a shallow angle both slide along their lines by more than the tolerance,
      // each its own way, while the point at t stays on the edge's line.
      const double s = cgmath::Dot(t * u - w, v) / lengthV2;
      if (t < -tolU || t > 1.0 + tolU || s < -tolV || s > 1.0 + tolV) continue;
      const cgmath::Vector3<double> gap = w + s * v - t * u;
      const bool meet = cgmath::LengthSquared(gap) <= kDistanceSquared ||
                        CrossInFacePlane(split, crossing.edge, gap, c / std::sqrt(den));
      if (meet && SegmentsMeetNear(w, u, v, t, s)) {
        AddParameter(split.params, t, tolU);
        AddParameter(crossing.params, s, tolV);
        crossing.links.emplace_back(std::clamp(t, 0.0, 1.0), std::clamp(s, 0.0, 1.0));
      }
      continue;
    }
    if (cgmath::Length(cgmath::Cross(p - a, u)) > cgmath::kDistanceTolerance * lengthU) continue;
    // Collinear: the segment's ends on the edge, then the edge's ends on the segment.
    for (const cgmath::Point3<double>& x : {split.start, split.end}) {
      const double s = cgmath::Dot(x - p, v) / lengthV2;
      if (s < -tolV || s > 1.0 + tolV) continue;
      if (cgmath::LengthSquared((x - p) - s * v) <= kDistanceSquared) {
        const double t = cgmath::Dot(x - a, u) / lengthU2;
        AddParameter(split.params, t, tolU);
        AddParameter(crossing.params, s, tolV);
        crossing.links.emplace_back(std::clamp(t, 0.0, 1.0), std::clamp(s, 0.0, 1.0));
      }
    }
    for (const cgmath::Point3<double>& y : {p, q}) {
      const double t = cgmath::Dot(y - a, u) / lengthU2;
      if (t < -tolU || t > 1.0 + tolU) continue;
      if (cgmath::LengthSquared((y - a) - t * u) <= kDistanceSquared) {
        const double s = cgmath::Dot(y - p, v) / lengthV2;
        AddParameter(split.params, t, tolU);
        AddParameter(crossing.params, s, tolV);
        crossing.links.emplace_back(std::clamp(t, 0.0, 1.0), std::clamp(s, 0.0, 1.0));
      }
    }
  }

  // 5.
  std::sort(split.params.begin(), split.params.end());
}

}  // namespace model::detail
