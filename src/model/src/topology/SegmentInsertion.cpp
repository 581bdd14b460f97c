// Dividing the edges a new segment crosses (keeping their curves consistent) and inserting
// the segment as a chain of created or reused edges.
//
// Two parameters whose points match one vertex would make an edge from that vertex to itself,
// which no valid model holds: such pieces are skipped, for divided edges and for the segment.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "cgmath/ExactSums.h"
#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarFit.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/topology/FaceSplit.h"

namespace model::detail {
namespace {

// Within 1e-9 of the segment a–b with its foot strictly between the ends and farther than
// 1e-9 from both, the distance taken from differences.
bool LiesOnEdgeInterior(const cgmath::Point3<double>& x, const cgmath::Point3<double>& a,
                        const cgmath::Point3<double>& b) {
  if (cgmath::DistanceSquared(x, a) <= cgmath::kSquaredDistanceTolerance ||
      cgmath::DistanceSquared(x, b) <= cgmath::kSquaredDistanceTolerance) {
    return false;
  }
  const cgmath::Vector3<double> d = b - a;
  const double t = cgmath::Dot(x - a, d) / cgmath::LengthSquared(d);
  return t > 0.0 && t < 1.0 && cgmath::LengthSquared((x - a) - t * d) <= cgmath::kSquaredDistanceTolerance;
}

// Where a new vertex at `point` goes. On the interior of a crossed edge it divides the edge
// there and becomes a corner of the edge's faces, whose corners may already lie up to 1e-9 off
// their planes (a face tilted by a corner against points drawn along its edge): where one of
// those faces would then no longer lie within 1e-9 of a plane, the vertex goes to its foot on
// the edge instead, within 1e-9 of the point, which keeps every face of the edge as flat as it
// was, even one that no plane along its own normal holds. Elsewhere, or where the foot matches
// a vertex, the point itself.
cgmath::Point3<double> NewVertexPosition(const SplitFacesState& split, const cgmath::Point3<double>& point) {
  for (const EdgeSplit& crossing : split.crossings) {
    const cgmath::Point3<double>& a = crossing.start_position;
    const cgmath::Point3<double>& b = crossing.end_position;
    if (!LiesOnEdgeInterior(point, a, b)) continue;
    // A point within 1e-12 of the edge's line (where a segment crosses it) lies where the edge
    // ran.
    const cgmath::Vector3<double> d = b - a;
    const double t = cgmath::Dot(point - a, d) / cgmath::LengthSquared(d);
    const cgmath::Point3<double> foot = a + t * d;
    if (cgmath::DistanceSquared(point, foot) <= 1e-6 * cgmath::kSquaredDistanceTolerance) continue;
    const std::vector<EdgeFace> faces = FacesOfEdge(split, crossing.edge);
    const auto fits = [&](const cgmath::Point3<double>& x) {
      return std::all_of(faces.begin(), faces.end(),
                         [&](const EdgeFace& face) { return FitFaceWith(face, std::span(&x, 1)).has_value(); });
    };
    if (fits(point)) continue;
    if (MatchingVertices(split, foot).empty() && LiesOnEdgeInterior(foot, a, b)) return foot;
  }
  return point;
}

// The first vertex of `vertices` within 1e-9 of `point`, else the nearer end of a nearby edge
// whose interior the point lies on while that end lies on the interior of the point's piece
// to the other end, else a new vertex there. Such a point and the edge's ends are a triangle
// less than 1e-9 high at every corner: whichever way the edge is divided, one of the three
// lies on an edge between the other two, so the point takes the nearer end. A new vertex goes
// where NewVertexPosition puts it.
ChainVertex FindOrCreateVertex(SplitFacesState& split, const cgmath::Point3<double>& point) {
  const std::vector<std::size_t> matching = MatchingVertices(split, point);
  if (!matching.empty()) return {split.vertices[matching.front()], false};
  for (const EdgeSplit& crossing : split.crossings) {
    const cgmath::Point3<double>& a = crossing.start_position;
    const cgmath::Point3<double>& b = crossing.end_position;
    if (!LiesOnEdgeInterior(point, a, b)) continue;
    if (!LiesOnEdgeInterior(a, point, b) && !LiesOnEdgeInterior(b, a, point)) continue;
    const bool startNearer = cgmath::DistanceSquared(point, a) <= cgmath::DistanceSquared(point, b);
    return {startNearer ? crossing.data.start : crossing.data.end, false};
  }
  const EntityId vertex = split.writer.CreateEntity(EntityKind::Vertex, VertexData{NewVertexPosition(split, point)});
  split.writer.AddToContext(split.context, vertex);
  AddNearbyVertex(split, vertex);
  return {vertex, true};
}

EntityId CreateEdge(SplitFacesState& split, EdgeData data) {
  const EntityId edge = split.writer.CreateEntity(EntityKind::Edge, std::move(data));
  split.writer.AddToContext(split.context, edge);
  return edge;
}

// The first live edge joining the two vertices, other than `except`.
std::optional<EntityId> EdgeJoining(SplitFacesState& split, EntityId a, EntityId b, EntityId except) {
  for (EntityId id : split.state->EdgesBetween(split.context, a, b)) {
    if (id != except && !split.state->RecordAt(id).IsDeleted()) return id;
  }
  return std::nullopt;
}

std::vector<EntityId>& CurveEdges(RecordRef record) {
  if (auto* curve = record.If<CurveData>()) return curve->edges;
  return record.As<ArcCurveData>().edges;
}

// An arc curve whose edges were divided keeps its edges but not its arc description.
void TurnIntoPlainCurve(SplitFacesState& split, EntityId arc) {
  std::vector<EntityId> edges = split.writer.Record(arc).As<ArcCurveData>().edges;
  const EntityId curve = split.writer.CreateEntity(EntityKind::Curve, CurveData{edges});
  split.writer.SetMember(split.context, ContextList::Curves, curve, true);
  for (EntityId edge : edges) split.writer.Modify(edge).As<EdgeData>().SetCurve(curve);
  split.writer.DeleteEntity(arc);
}

cgmath::Point3<double> PositionOf(const SplitFacesState& split, EntityId vertex) {
  return PayloadOf<VertexData>(*split.state, vertex).position;
}

// The vertices of one chain: ids, the created flags of the segment's chain travel along.
template <typename Vertex>
EntityId IdOf(const Vertex& vertex) {
  if constexpr (std::is_same_v<Vertex, ChainVertex>) {
    return vertex.id;
  } else {
    return vertex;
  }
}

// A vertex as an entry of a chain of the given kind.
template <typename Vertex>
Vertex AsChainEntry(const ChainVertex& vertex) {
  if constexpr (std::is_same_v<Vertex, ChainVertex>) {
    return vertex;
  } else {
    return vertex.id;
  }
}

// Vertices that may lie on a chain's pieces: those near the segment that edges use, and
// those that get edges now: made by the insertion, or on the segment's chain (a vertex
// that an erased edge left alone can be an end of the segment).
std::vector<EntityId> RefinementCandidates(SplitFacesState& split, std::size_t firstCreated) {
  std::vector<EntityId> candidates;
  for (std::size_t i = 0; i < split.vertices.size(); ++i) {
    const EntityId vertex = split.vertices[i];
    const bool onSegment = std::any_of(split.segment_chain.begin(), split.segment_chain.end(),
                                       [&](const ChainVertex& c) { return c.id == vertex; });
    if (i >= firstCreated || onSegment || !split.state->EdgesAtVertex(split.context, vertex).empty()) {
      candidates.push_back(vertex);
    }
  }
  return candidates;
}

// A vertex off a piece of a divided edge, seen in the planes of the faces that the edge bounds.
// A face's corners and a vertex up to 2e-9 off its plane all lie within 1e-9 of a plane along
// the face's normal, midway between them; the candidate planes are fitted that way (see
// FitCandidatePlanesToFaces). In such a plane the vertex can lie within 1e-9 of the piece while
// it lies more than 1e-9 from it in space (off it mostly along the face's normal). Where the
// vertex then has an edge in that plane (a piece of the segment, or an existing edge), the
// face's regions see that edge end on the piece, or run along it, without a vertex there: a
// line through the face that stops on its edge, or a loop that runs along it, leaves the face
// undivided or overlapping itself. Such a vertex lies on the piece where every face of the edge
// has a plane that holds it too, so that none of them bends.
class FacePlanesOfEdge {
 public:
  // Within 1e-9 of the piece in a plane that holds it within 1e-9, and of that plane: at most
  // √5·1e-9 from the piece in space.
  static constexpr double kReachSquared = 5.0 * cgmath::kSquaredDistanceTolerance;

  // `positions` are those of the vertices that may join the edge's chain: the edge's faces
  // must hold together every one of them that lies beside the edge's interior, since one that
  // joins can draw another onto the piece it makes. `joining`, given for an undivided edge far
  // from the segment, holds the vertices that get edges now: only those join it by the planes
  // of its faces. `passed` holds vertices that never join it by them.
  FacePlanesOfEdge(const SplitFacesState& split, EntityId edge, const std::vector<cgmath::Point3<double>>& positions,
                   const std::set<EntityId>* joining = nullptr, const std::set<EntityId>* passed = nullptr)
      : split_(split), edge_(edge), joining_(joining), passed_(passed) {
    const EdgeData& data = PayloadOf<EdgeData>(*split.state, edge);
    const cgmath::Point3<double> a = PositionOf(split, data.start), b = PositionOf(split, data.end);
    const cgmath::Vector3<double> d = b - a;
    for (const cgmath::Point3<double>& x : positions) {
      const double t = cgmath::Dot(x - a, d) / cgmath::LengthSquared(d);
      if (t > 0.0 && t < 1.0 && cgmath::LengthSquared((x - a) - t * d) <= kReachSquared) held_.push_back(x);
    }
  }

  [[nodiscard]] bool BesidePiece(EntityId vertex, const cgmath::Point3<double>& x, const cgmath::Point3<double>& a,
                                 const cgmath::Point3<double>& b) {
    const cgmath::Vector3<double> d = b - a;
    const cgmath::Vector3<double> r = x - a;
    const double t = cgmath::Dot(r, d) / cgmath::LengthSquared(d);
    if (!(t > 0.0 && t < 1.0) || cgmath::LengthSquared(r - t * d) > kReachSquared) return false;
    // An edge far from the segment, beside a vertex that keeps the edges it had: the faces see
    // them as they were, and joining would reroute the edge among vertices clear of it.
    if (joining_ != nullptr && !joining_->contains(vertex)) return false;
    if (passed_ != nullptr && passed_->contains(vertex)) return false;
    // Fitted with every vertex beside the edge, not one at a time: each of two vertices 2e-9
    // off the face's plane can fit with it while both together bend it.
    std::vector<cgmath::Point3<double>> points = held_;
    points.push_back(x);
    std::vector<Plane> fits;
    for (const EdgeFace& face : Faces()) {
      std::optional<Plane> fit = FitFaceWith(face, points);
      if (!fit) return false;
      fits.push_back(*fit);
    }
    const bool beside = std::any_of(fits.begin(), fits.end(), [&](const Plane& plane) {
      const auto flat = [&](const cgmath::Vector3<double>& v) {
        return v - cgmath::Dot(v, plane.normal) * plane.normal;
      };
      const cgmath::Vector3<double> fd = flat(d);
      const cgmath::Vector3<double> fr = flat(r);
      const double ft = cgmath::Dot(fr, fd) / cgmath::LengthSquared(fd);
      return ft > 0.0 && ft < 1.0 && cgmath::LengthSquared(fr) > cgmath::kSquaredDistanceTolerance &&
             cgmath::LengthSquared(fr - fd) > cgmath::kSquaredDistanceTolerance &&
             cgmath::LengthSquared(fr - ft * fd) <= cgmath::kSquaredDistanceTolerance && HasEdgeIn(vertex, plane);
    });
    return beside && !TiltsOntoAFaceBeside(points, a, b);
  }

  // Whether a vertex at `x` on a piece keeps every face of the edge within 1e-9 of a plane.
  [[nodiscard]] bool FacesTake(const cgmath::Point3<double>& x) {
    return std::all_of(Faces().begin(), Faces().end(), [&](const EdgeFace& face) {
      return !FindPointOffFlattestPlane(PolygonSet{face.corners, {x}}).has_value();
    });
  }

 private:
  // Whether a face of the edge, refitted to hold `points` as they join it, tilts onto another
  // face facing along it that has a corner beside the piece a–b: the refitted face holds that
  // corner within 1e-9 where the face as it is passes farther from it, and a point just inside
  // the other face at the corner lies inside the face. The two lay apart as layers there; with
  // the vertices joined they would cover each other next to that corner.
  [[nodiscard]] bool TiltsOntoAFaceBeside(const std::vector<cgmath::Point3<double>>& points,
                                          const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) const {
    ModelState& state = *split_.state;
    const auto facesOf = [&](EntityId edge, std::set<EntityId>& faces) {
      for (EntityId use : state.EdgeUsesOfEdge(split_.context, edge)) {
        ConstRecordRef record = state.RecordAt(use);
        if (!record.IsDeleted()) faces.insert(record.As<EdgeUseData>().face);
      }
    };
    std::set<EntityId> own;
    facesOf(edge_, own);
    const cgmath::Vector3<double> d = b - a;
    const auto besidePiece = [&](const cgmath::Point3<double>& p) {
      const double t = cgmath::Dot(p - a, d) / cgmath::LengthSquared(d);
      return t > 0.0 && t < 1.0 && cgmath::LengthSquared((p - a) - t * d) <= kReachSquared;
    };
    cgmath::BBox3<double> box;
    box.Extend(a);
    box.Extend(b);
    std::set<EntityId> others;
    for (EntityId edge : state.EdgesInBox(split_.context, box.Widened(3.0 * cgmath::kDistanceTolerance))) {
      facesOf(edge, others);
    }
    for (EntityId face : own) others.erase(face);
    if (others.empty()) return false;
    for (EntityId face : own) {
      const std::optional<Plane> facePlane = FacePlane(state, face);
      if (!facePlane) continue;
      const std::vector<std::vector<cgmath::Point3<double>>> loops =
          FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
      EdgeFace corners{facePlane->normal, {}};
      for (const auto& loop : loops) corners.corners.insert(corners.corners.end(), loop.begin(), loop.end());
      const std::optional<Plane> refitted = FitFaceWith(corners, points);
      const std::optional<Plane> asItIs = FitFaceWith(corners, {});
      if (!refitted || !asItIs) continue;
      const auto inside = [&](const std::vector<std::vector<cgmath::Point3<double>>>& rings,
                              const cgmath::Point2<double>& q) {
        for (std::size_t l = 0; l < rings.size(); ++l) {
          std::vector<cgmath::Point2<double>> flat;
          for (const cgmath::Point3<double>& p : rings[l]) flat.push_back(refitted->Project(p));
          if (PointInPolygon2D(flat, q) != (l == 0)) return false;
        }
        return !rings.empty();
      };
      for (EntityId other : others) {
        const std::vector<std::vector<cgmath::Point3<double>>> rings =
            FaceLoopPoints(state, other, cgmath::Affine3<double>::Identity());
        if (rings.empty() || rings.front().size() < 3) continue;
        const std::optional<cgmath::Vector3<double>> normal = NewellNormal(rings.front());
        if (!normal || !(std::abs(cgmath::Dot(*normal, refitted->normal)) >= cgmath::kParallelCosine)) continue;
        const std::vector<cgmath::Point3<double>>& outline = rings.front();
        std::vector<cgmath::Point2<double>> flat;
        for (const cgmath::Point3<double>& p : outline) flat.push_back(refitted->Project(p));
        const bool counterClockwise = SignedArea2D(flat) > 0.0;
        const std::size_t n = flat.size();
        for (std::size_t i = 0; i < n; ++i) {
          const cgmath::Point3<double>& corner = outline[i];
          if (!besidePiece(corner) || !refitted->Contains(corner) || asItIs->Contains(corner)) continue;
          // Just inside the other face at the corner, on the bisector of its angle there.
          cgmath::Vector2<double> toNext = flat[(i + 1) % n] - flat[i];
          cgmath::Vector2<double> toPrevious = flat[(i + n - 1) % n] - flat[i];
          if (!counterClockwise) std::swap(toNext, toPrevious);
          const double next = std::hypot(toNext.x, toNext.y);
          const double previous = std::hypot(toPrevious.x, toPrevious.y);
          if (!(next > 0.0) || !(previous > 0.0)) continue;
          const double from = std::atan2(toNext.y, toNext.x);
          double turn = std::atan2(toPrevious.y, toPrevious.x) - from;
          if (turn <= 0.0) turn += 2.0 * std::numbers::pi;
          const double angle = from + turn / 2.0;
          const double step = std::min(1e-7, 0.25 * std::min(next, previous));
          const cgmath::Point2<double> probe{flat[i].x + step * std::cos(angle), flat[i].y + step * std::sin(angle)};
          if (inside(rings, probe) && inside(loops, probe)) return true;
        }
      }
    }
    return false;
  }

  // An existing edge at the vertex, or a piece of the segment's chain from it, whose other end
  // the plane holds.
  [[nodiscard]] bool HasEdgeIn(EntityId vertex, const Plane& plane) const {
    const ModelState& state = *split_.state;
    const auto holds = [&](EntityId other) {
      return other != vertex && plane.Contains(PayloadOf<VertexData>(state, other).position);
    };
    for (EntityId id : split_.state->EdgesAtVertex(split_.context, vertex)) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, id);
      if (holds(edge.start == vertex ? edge.end : edge.start)) return true;
    }
    const std::vector<ChainVertex>& chain = split_.segment_chain;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (chain[i].id != vertex) continue;
      if ((i > 0 && holds(chain[i - 1].id)) || (i + 1 < chain.size() && holds(chain[i + 1].id))) return true;
    }
    return false;
  }

  const std::vector<EdgeFace>& Faces() {
    if (!faces_) faces_ = FacesOfEdge(split_, edge_);
    return *faces_;
  }

  const SplitFacesState& split_;
  EntityId edge_;
  std::optional<std::vector<EdgeFace>> faces_;
  std::vector<cgmath::Point3<double>> held_;
  const std::set<EntityId>* joining_;
  const std::set<EntityId>* passed_;
};

// The squared distance between the segments a–b and c–d, from their nearest points.
double SegmentsApartSquared(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
                            const cgmath::Point3<double>& c, const cgmath::Point3<double>& d) {
  const cgmath::Vector3<double> u = b - a, v = d - c, w = a - c;
  const double uu = cgmath::Dot(u, u), vv = cgmath::Dot(v, v), uv = cgmath::Dot(u, v);
  const double uw = cgmath::Dot(u, w), vw = cgmath::Dot(v, w);
  const double den = uu * vv - uv * uv;
  double t = den > 0.0 ? std::clamp((uv * vw - vv * uw) / den, 0.0, 1.0) : 0.0;
  double s = std::clamp((uv * t + vw) / vv, 0.0, 1.0);
  t = std::clamp((uv * s - uw) / uu, 0.0, 1.0);
  return cgmath::LengthSquared(w + t * u - s * v);
}

// An edge farther than this from the segment lies beyond the reach of the segment's pieces.
constexpr double kFarSquared = 100.0 * cgmath::kSquaredDistanceTolerance;

// Whether this insertion made the vertex: its index in the split's vertices is `firstCreated`
// or later.
bool IsCreated(const SplitFacesState& split, EntityId vertex, std::size_t firstCreated) {
  const auto at = std::find(split.vertices.begin(), split.vertices.end(), vertex);
  return at != split.vertices.end() && static_cast<std::size_t>(at - split.vertices.begin()) >= firstCreated;
}

// Vertices that get edges now: on the segment's chain or inside a divided edge's.
std::set<EntityId> JoiningVertices(const SplitFacesState& split) {
  std::set<EntityId> joining;
  for (const ChainVertex& vertex : split.segment_chain) joining.insert(vertex.id);
  for (const EdgeSplit& crossing : split.crossings) {
    if (crossing.chain.size() > 2) joining.insert(crossing.chain.begin() + 1, crossing.chain.end() - 1);
  }
  return joining;
}

// Per crossed edge, the vertices that no longer join it by the planes of its faces.
using PassedVertices = std::map<EntityId, std::set<EntityId>>;

template <typename Vertex>
void AppendUnlessRepeated(std::vector<Vertex>& chain, const Vertex& vertex) {
  if (chain.empty() || IdOf(chain.back()) != IdOf(vertex)) chain.push_back(vertex);
}

// The live faces that use the edge.
std::set<EntityId> FacesUsing(const SplitFacesState& split, EntityId edge) {
  std::set<EntityId> faces;
  for (EntityId use : split.state->EdgeUsesOfEdge(split.context, edge)) {
    ConstRecordRef record = split.state->RecordAt(use);
    if (!record.IsDeleted()) faces.insert(record.As<EdgeUseData>().face);
  }
  return faces;
}

// Whether the edges, as they were, pass each other more than 1e-9 apart while each bounds a
// face that faces along a face of the other: those faces lie apart as layers where their
// outlines cross in the plane.
bool BoundLayersApart(const SplitFacesState& split, EntityId e, EntityId f) {
  const EdgeData& one = PayloadOf<EdgeData>(*split.state, e);
  const EdgeData& other = PayloadOf<EdgeData>(*split.state, f);
  if (SegmentsApartSquared(PositionOf(split, one.start), PositionOf(split, one.end), PositionOf(split, other.start),
                           PositionOf(split, other.end)) <= cgmath::kSquaredDistanceTolerance) {
    return false;
  }
  const std::set<EntityId> ours = FacesUsing(split, e);
  const std::set<EntityId> theirs = FacesUsing(split, f);
  for (EntityId face : ours) {
    const std::optional<Plane> plane = FacePlane(*split.state, face);
    if (!plane) continue;
    for (EntityId beside : theirs) {
      if (beside == face || ours.contains(beside)) continue;
      const std::optional<Plane> along = FacePlane(*split.state, beside);
      if (along && std::abs(cgmath::Dot(plane->normal, along->normal)) >= cgmath::kParallelCosine) return true;
    }
  }
  return false;
}

// Pieces of two edges that bound faces lying apart as layers (BoundLayersApart) meet because
// vertices off the edges, which joined them by the planes of their faces or where their pieces
// crossed others, bent them toward each other: a vertex where they meet would carry each
// face's outline across the other's, the two faces covering each other beside it. Each edge
// passes the vertices off it by, as it did before the segment: its chain starts again from its
// own vertices and those vertices join it by no face's plane. True when an edge passed a
// vertex by that it had not passed before.
bool PassLayersBy(SplitFacesState& split, EntityId e, EntityId f, PassedVertices& passed) {
  bool changed = false;
  for (EdgeSplit& crossing : split.crossings) {
    if (crossing.edge != e && crossing.edge != f) continue;
    std::vector<EntityId> off;
    for (EntityId vertex : crossing.chain) {
      if (std::find(crossing.param_vertices.begin(), crossing.param_vertices.end(), vertex) !=
              crossing.param_vertices.end() ||
          LiesOnEdgeInterior(PositionOf(split, vertex), crossing.start_position, crossing.end_position)) {
        continue;
      }
      off.push_back(vertex);
    }
    bool added = false;
    for (EntityId vertex : off) added = passed[crossing.edge].insert(vertex).second || added;
    if (!added) continue;
    crossing.chain.clear();
    for (EntityId vertex : crossing.param_vertices) AppendUnlessRepeated(crossing.chain, vertex);
    changed = true;
  }
  return changed;
}

// The planes of a crossed edge's faces as the refinement sees them: for an undivided edge far
// from the segment, only the vertices that get edges now join it by them, and none it passes.
FacePlanesOfEdge PlanesOfCrossing(const SplitFacesState& split, const EdgeSplit& crossing,
                                  const std::vector<cgmath::Point3<double>>& positions,
                                  const std::set<EntityId>& joining, const PassedVertices& passed) {
  const bool far = crossing.chain.size() == 2 && SegmentsApartSquared(split.start, split.end, crossing.start_position,
                                                                      crossing.end_position) > kFarSquared;
  const auto at = passed.find(crossing.edge);
  return FacePlanesOfEdge(split, crossing.edge, positions, far ? &joining : nullptr,
                          at == passed.end() ? nullptr : &at->second);
}

// A vertex on the interior of a piece of a chain that already runs through it elsewhere, or
// that this insertion made where joining the piece would bend a face of its edge.
struct ChainConflict {
  EntityId vertex;
  EntityId from;
  EntityId to;
};

// Inserts into every piece of the chain the candidates that lie within 1e-9 of its interior
// (farther than 1e-9 from both of its ends), or, for a divided edge (`faces`), beside it in the
// plane of one of its faces (FacePlanesOfEdge), in order along the piece. Pieces run between
// snapped vertices, up to 1e-9 beside the line they stand for, so a vertex that was clear of
// that line can lie on a piece. A vertex made by this insertion (index from `firstCreated`)
// that lies on a piece of a divided edge whose faces would bend with it is a conflict instead:
// it merges into the piece's nearer end where they are a cluster. True when the chain grew.
template <typename Vertex>
bool RefineChain(const SplitFacesState& split, std::vector<Vertex>& chain, const std::vector<EntityId>& candidates,
                 const std::vector<cgmath::Point3<double>>& positions, std::vector<ChainConflict>& conflicts,
                 FacePlanesOfEdge* faces = nullptr, std::size_t firstCreated = 0) {
  bool grew = false;
  std::vector<Vertex> refined;
  refined.reserve(chain.size());
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    refined.push_back(chain[i]);
    const EntityId from = IdOf(chain[i]);
    const EntityId to = IdOf(chain[i + 1]);
    const cgmath::Point3<double> a = PositionOf(split, from);
    const cgmath::Point3<double> b = PositionOf(split, to);
    std::vector<std::pair<double, std::size_t>> inside;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const EntityId vertex = candidates[k];
      if (vertex == from || vertex == to) continue;
      const cgmath::Point3<double>& x = positions[k];
      // Only a foot strictly between the ends: a vertex just beyond an end, more than 1e-9
      // from it, is clear of the piece. Most candidates lie far off it, beyond the reach of
      // both tests.
      const cgmath::Vector3<double> d = b - a;
      const double t = cgmath::Dot(x - a, d) / cgmath::LengthSquared(d);
      if (!(t > 0.0 && t < 1.0) || cgmath::LengthSquared((x - a) - t * d) > FacePlanesOfEdge::kReachSquared) continue;
      const bool onPiece = LiesOnEdgeInterior(x, a, b);
      if (!onPiece && (faces == nullptr || !faces->BesidePiece(vertex, x, a, b))) {
        continue;
      }
      const bool bends = onPiece && faces != nullptr && IsCreated(split, vertex, firstCreated) && !faces->FacesTake(x);
      if (bends || std::any_of(chain.begin(), chain.end(), [&](const Vertex& c) { return IdOf(c) == vertex; })) {
        conflicts.push_back({vertex, from, to});
        continue;
      }
      inside.emplace_back(t, k);
    }
    std::sort(inside.begin(), inside.end());
    for (const auto& [t, k] : inside) {
      if (IdOf(refined.back()) == candidates[k]) continue;
      if constexpr (std::is_same_v<Vertex, ChainVertex>) {
        refined.push_back({candidates[k], false});
      } else {
        refined.push_back(candidates[k]);
      }
      grew = true;
    }
  }
  refined.push_back(chain.back());
  chain = std::move(refined);
  return grew;
}

// Replaces `drop` by `keep` in the chain, dropping the repeats that leaves next to each
// other. Where the chain then runs from `keep` back to `keep`, the stretch between is cut out
// if `removable` admits every vertex in it; false (the chain unchanged) where the chain would
// still run through a vertex twice.
template <typename Vertex, typename Removable>
bool ReplaceInChain(std::vector<Vertex>& chain, EntityId drop, EntityId keep, Removable removable) {
  std::vector<Vertex> replaced;
  for (Vertex vertex : chain) {
    if (IdOf(vertex) == drop) {
      if constexpr (std::is_same_v<Vertex, ChainVertex>) {
        vertex = {keep, false};
      } else {
        vertex = keep;
      }
    }
    AppendUnlessRepeated(replaced, vertex);
  }
  const auto first = std::find_if(replaced.begin(), replaced.end(), [&](const Vertex& v) { return IdOf(v) == keep; });
  if (first != replaced.end()) {
    const auto again = std::find_if(first + 1, replaced.end(), [&](const Vertex& v) { return IdOf(v) == keep; });
    if (again != replaced.end() && std::all_of(first + 1, again, [&](const Vertex& v) { return removable(IdOf(v)); })) {
      replaced.erase(first + 1, again + 1);
    }
  }
  for (std::size_t i = 0; i < replaced.size(); ++i) {
    for (std::size_t j = i + 1; j < replaced.size(); ++j) {
      if (IdOf(replaced[i]) == IdOf(replaced[j])) return false;
    }
  }
  if (replaced.size() < 2) return false;
  chain = std::move(replaced);
  return true;
}

// Settles one conflict among existing vertices: where a chain runs X, A, B (or A, B, X) and
// X lies on the piece A–B, the chain runs X–B (or A–X) instead and passes A (or B) by, as long
// as the vertex passed by keeps its edges and is clear of the new piece. True when one was.
bool BypassConflict(SplitFacesState& split, const std::vector<ChainConflict>& conflicts, std::size_t firstCreated,
                    const std::vector<cgmath::Point3<double>>& positions, const PassedVertices& passed) {
  const auto created = [&](EntityId vertex) { return IsCreated(split, vertex, firstCreated); };
  // Whether chain[k + 1] may be passed by: an existing vertex clear of the piece from chain[k]
  // to chain[k + 2], by the test the refinement applies to that chain (for a divided edge also
  // beside it in its faces' planes), so that the next round does not put it back.
  const auto clearOfPiece = [&](EntityId middle, const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
                                FacePlanesOfEdge* faces) {
    const cgmath::Point3<double> x = PositionOf(split, middle);
    return !created(middle) && !LiesOnEdgeInterior(x, a, b) &&
           (faces == nullptr || !faces->BesidePiece(middle, x, a, b));
  };
  const auto passable = [&](const auto& chain, std::size_t k, FacePlanesOfEdge* faces) {
    return clearOfPiece(IdOf(chain[k + 1]), PositionOf(split, IdOf(chain[k])), PositionOf(split, IdOf(chain[k + 2])),
                        faces);
  };
  // Whether chain[k + 1] and chain[k + 2] may both be passed by: existing vertices clear of
  // the piece from chain[k] to chain[k + 3].
  const auto passableTwo = [&](const auto& chain, std::size_t k, FacePlanesOfEdge* faces) {
    const cgmath::Point3<double> a = PositionOf(split, IdOf(chain[k]));
    const cgmath::Point3<double> b = PositionOf(split, IdOf(chain[k + 3]));
    return std::all_of(chain.begin() + static_cast<std::ptrdiff_t>(k + 1),
                       chain.begin() + static_cast<std::ptrdiff_t>(k + 3),
                       [&](const auto& entry) { return clearOfPiece(IdOf(entry), a, b, faces); });
  };
  const auto bypass = [&](auto& chain, const ChainConflict& conflict, FacePlanesOfEdge* faces) {
    for (std::size_t i = 0; i + 2 < chain.size(); ++i) {
      const EntityId first = IdOf(chain[i]);
      const EntityId middle = IdOf(chain[i + 1]);
      const EntityId last = IdOf(chain[i + 2]);
      const bool before = first == conflict.vertex && middle == conflict.from && last == conflict.to;
      const bool after = first == conflict.from && middle == conflict.to && last == conflict.vertex;
      if (!before && !after) continue;
      if (passable(chain, i, faces)) {
        chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(i + 1));
        return true;
      }
      // Where the middle lies on the piece that passing it by would make (A on X–B, or B on
      // A–X), the three are less than 1e-9 high at two corners and no chain through all of
      // them keeps clear: the vertex on the other side of the piece is passed by instead, so
      // that W, A, B, X runs W–B, B–X (and X, A, B, Y runs X–A, A–Y) where that one is clear.
      if (after && i > 0 && passable(chain, i - 1, faces)) {
        chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
      if (before && i + 3 < chain.size() && passable(chain, i + 1, faces)) {
        chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(i + 2));
        return true;
      }
      // Where neither can be passed by alone (A lies on X–B and B on A–C: X, A and B 1.1e-9 to
      // 1.4e-9 apart, X and A each within 1e-9 of the piece from the other to B), the chain
      // passes both by, X, A, B, C running X–C (and W, A, B, X running W–X) where both are
      // clear of that piece.
      if (before && i + 3 < chain.size() && passableTwo(chain, i, faces)) {
        chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(i + 1),
                    chain.begin() + static_cast<std::ptrdiff_t>(i + 3));
        return true;
      }
      if (after && i > 0 && passableTwo(chain, i - 1, faces)) {
        chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(i), chain.begin() + static_cast<std::ptrdiff_t>(i + 2));
        return true;
      }
      return false;
    }
    return false;
  };
  const std::set<EntityId> joining = JoiningVertices(split);
  for (const ChainConflict& conflict : conflicts) {
    if (bypass(split.segment_chain, conflict, nullptr)) return true;
    for (EdgeSplit& crossing : split.crossings) {
      FacePlanesOfEdge faces = PlanesOfCrossing(split, crossing, positions, joining, passed);
      if (bypass(crossing.chain, conflict, &faces)) return true;
    }
  }
  return false;
}

// Settles one conflict: the vertex and the piece's nearer end are a cluster less than a few
// 1e-9 across that no order of the chains can keep apart (the vertex lies on a piece from
// that end while the chains run through it elsewhere). A vertex this insertion made there
// merges into the other one, existing ones staying where they are. True when one merged.
bool MergeConflict(SplitFacesState& split, const std::vector<ChainConflict>& conflicts, std::size_t firstCreated,
                   std::vector<EntityId>& candidates, std::vector<cgmath::Point3<double>>& positions,
                   const PassedVertices& passed) {
  const auto created = [&](EntityId vertex) { return IsCreated(split, vertex, firstCreated); };
  constexpr double kClusterSquared = 16.0 * cgmath::kSquaredDistanceTolerance;
  const auto apart = [&](EntityId first, EntityId second) {
    return cgmath::DistanceSquared(PositionOf(split, first), PositionOf(split, second));
  };
  // Merges the made vertex `drop` into `keep` in every chain; false where a chain could not
  // take that, nothing then changed.
  const auto merge = [&](EntityId drop, EntityId keep) {
    // All chains change or none; a chain that does not run through `drop` stays as it is. A
    // chain that would then run from `keep` back to it passes the cluster's vertices in between
    // by (three made and existing vertices pairwise less than 1e-9 high, each lying on a piece
    // between the other two). An existing vertex in such a stretch is one the refinement routed
    // the chain through on its way to the made vertex: the chain ran clear of it before.
    const cgmath::Point3<double> kept = PositionOf(split, keep);
    const auto removable = [&](EntityId vertex) {
      return cgmath::DistanceSquared(PositionOf(split, vertex), kept) <= kClusterSquared;
    };
    const auto replaceable = [&](auto& chain) {
      const bool through = std::any_of(chain.begin(), chain.end(), [&](const auto& v) { return IdOf(v) == drop; });
      return !through || ReplaceInChain(chain, drop, keep, removable);
    };
    std::vector<ChainVertex> segment = split.segment_chain;
    bool possible = replaceable(segment);
    std::vector<std::vector<EntityId>> chains;
    for (const EdgeSplit& crossing : split.crossings) {
      chains.push_back(crossing.chain);
      possible = possible && replaceable(chains.back());
    }
    if (!possible) return false;
    // Made vertices that no chain runs through any more: `drop` and those cut out.
    std::set<EntityId> left;
    const auto collect = [&](const auto& chain, std::set<EntityId>& into) {
      for (const auto& v : chain) {
        if (created(IdOf(v))) into.insert(IdOf(v));
      }
    };
    collect(split.segment_chain, left);
    for (const EdgeSplit& crossing : split.crossings) collect(crossing.chain, left);
    split.segment_chain = std::move(segment);
    for (std::size_t i = 0; i < split.crossings.size(); ++i) {
      EdgeSplit& crossing = split.crossings[i];
      crossing.chain = std::move(chains[i]);
      std::replace(crossing.param_vertices.begin(), crossing.param_vertices.end(), drop, keep);
    }
    std::set<EntityId> still;
    collect(split.segment_chain, still);
    for (const EdgeSplit& crossing : split.crossings) collect(crossing.chain, still);
    left.insert(drop);
    for (EntityId vertex : left) {
      if (still.contains(vertex)) continue;
      const auto at = std::find(candidates.begin(), candidates.end(), vertex);
      if (at != candidates.end()) {
        positions.erase(positions.begin() + (at - candidates.begin()));
        candidates.erase(at);
      }
      split.writer.DeleteEntity(vertex);
    }
    return true;
  };
  // The nearer end of the conflict's piece, where it lies in the cluster.
  const auto nearerEnd = [&](const ChainConflict& conflict) -> std::optional<EntityId> {
    const EntityId end =
        apart(conflict.vertex, conflict.to) < apart(conflict.vertex, conflict.from) ? conflict.to : conflict.from;
    if (apart(conflict.vertex, end) > kClusterSquared) return std::nullopt;
    return end;
  };
  for (const ChainConflict& conflict : conflicts) {
    const std::optional<EntityId> end = nearerEnd(conflict);
    if (!end) continue;
    EntityId drop = *end;
    EntityId keep = conflict.vertex;
    if (!created(drop)) std::swap(drop, keep);
    if (created(drop) && merge(drop, keep)) return true;
  }
  // The segment's chain starts (or ends) with three existing vertices, one lying on the piece
  // between the other two, and the drawn end matched one of them nearer to it than the chain's
  // end vertex: the chain starts (ends) there instead. A chain from the first runs along the
  // others in turn (three vertices 1.1e-9 apart, each within 1e-9 of the piece between the
  // other two), while from the nearest the segment leaves the other two behind.
  {
    std::vector<ChainVertex>& segment = split.segment_chain;
    const auto fromNearest = [&](const ChainConflict& conflict, bool atStart) {
      const std::size_t n = segment.size();
      if (n < 4) return false;
      const std::array<EntityId, 3> ends = atStart
                                               ? std::array{segment[0].id, segment[1].id, segment[2].id}
                                               : std::array{segment[n - 1].id, segment[n - 2].id, segment[n - 3].id};
      const std::array<EntityId, 3> cluster{conflict.vertex, conflict.from, conflict.to};
      if (!std::is_permutation(ends.begin(), ends.end(), cluster.begin()) ||
          std::any_of(ends.begin(), ends.end(), created)) {
        return false;
      }
      const cgmath::Point3<double>& drawn = atStart ? split.start : split.end;
      std::size_t nearest = 0;
      for (std::size_t k = 1; k < ends.size(); ++k) {
        if (cgmath::DistanceSquared(PositionOf(split, ends[k]), drawn) <
            cgmath::DistanceSquared(PositionOf(split, ends[nearest]), drawn)) {
          nearest = k;
        }
      }
      if (nearest == 0 ||
          cgmath::DistanceSquared(PositionOf(split, ends[nearest]), drawn) > cgmath::kSquaredDistanceTolerance) {
        return false;
      }
      if (atStart) {
        segment.erase(segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>(nearest));
      } else {
        segment.resize(n - nearest);
      }
      return true;
    };
    for (const ChainConflict& conflict : conflicts) {
      if (fromNearest(conflict, true) || fromNearest(conflict, false)) return true;
    }
  }
  if (BypassConflict(split, conflicts, firstCreated, positions, passed)) return true;
  // The segment's end vertex, which its drawn end matched, lies on the piece of its chain
  // before it, from a vertex within 1e-9 of the drawn end too: the segment ends there instead,
  // short of the piece and its end, both existing ones that stay as they are (the crossing of
  // an edge 1e-9 from the drawn end, beside two existing vertices 1.0e-9 to 1.6e-9 from it).
  std::vector<ChainVertex>& segment = split.segment_chain;
  for (const ChainConflict& conflict : conflicts) {
    const std::size_t n = segment.size();
    if (n < 4) continue;
    const auto endsAt = [&](EntityId vertex, const cgmath::Point3<double>& drawn) {
      return cgmath::DistanceSquared(PositionOf(split, vertex), drawn) <= cgmath::kSquaredDistanceTolerance;
    };
    if (segment[n - 1].id == conflict.vertex && segment[n - 3].id == conflict.from &&
        segment[n - 2].id == conflict.to && !created(conflict.vertex) && !created(conflict.to) &&
        endsAt(conflict.from, split.end)) {
      segment.resize(n - 2);
      return true;
    }
    if (segment[0].id == conflict.vertex && segment[2].id == conflict.to && segment[1].id == conflict.from &&
        !created(conflict.vertex) && !created(conflict.from) && endsAt(conflict.to, split.start)) {
      segment.erase(segment.begin(), segment.begin() + 2);
      return true;
    }
  }
  // The vertex and the nearer end both existed: the piece's far end, where this insertion
  // made it in the cluster, merges into the nearer of the two that the chains can take (a
  // drawn end 1.6e-9 beside two existing vertices 1.03e-9 apart that the segment passes,
  // each within 1e-9 of the piece between the other two).
  for (const ChainConflict& conflict : conflicts) {
    const std::optional<EntityId> end = nearerEnd(conflict);
    if (!end) continue;
    const EntityId far = *end == conflict.from ? conflict.to : conflict.from;
    if (!created(far)) continue;
    std::array<EntityId, 2> keeps{*end, conflict.vertex};
    if (apart(far, keeps[1]) < apart(far, keeps[0])) std::swap(keeps[0], keeps[1]);
    for (EntityId keep : keeps) {
      if (apart(far, keep) <= kClusterSquared && merge(far, keep)) return true;
    }
  }
  // All three existed, and the piece is the segment's first or last one, from the vertex
  // that the drawn end matched: the segment ends at the piece's other vertex instead, where
  // that one lies in the cluster around the drawn end (three existing vertices 1e-9 to 1.3e-9
  // apart, each within 1e-9 of the piece between the other two, keep no chain through all of
  // them clear).
  std::vector<ChainVertex>& chain = split.segment_chain;
  const auto nearDrawn = [&](EntityId vertex, const cgmath::Point3<double>& drawn) {
    return cgmath::DistanceSquared(PositionOf(split, vertex), drawn) <= kClusterSquared;
  };
  for (const ChainConflict& conflict : conflicts) {
    const std::size_t n = chain.size();
    if (n < 3 || !nearerEnd(conflict)) continue;
    if (chain[n - 3].id == conflict.vertex && chain[n - 2].id == conflict.from && chain[n - 1].id == conflict.to &&
        !created(conflict.to) && nearDrawn(conflict.from, split.end)) {
      chain.pop_back();
      return true;
    }
    if (chain[0].id == conflict.from && chain[1].id == conflict.to && chain[2].id == conflict.vertex &&
        !created(conflict.from) && nearDrawn(conflict.to, split.start)) {
      chain.erase(chain.begin());
      return true;
    }
  }
  return false;
}

// A conflict no merge or bypass settles, on a divided edge's chain that runs through existing
// vertices of the cluster that lie clear of the edge itself: one joined it by the planes of its
// faces and drew the others in (three existing vertices 1e-9 to 1.5e-9 apart, a chain end among
// them). The edge passes those vertices by, as it did before the segment: its chain starts again
// from its own vertices and they join it by no face's plane. True when a chain changed.
bool PassClusterBy(SplitFacesState& split, const std::vector<ChainConflict>& conflicts, std::size_t firstCreated,
                   PassedVertices& passed) {
  constexpr double kClusterSquared = 16.0 * cgmath::kSquaredDistanceTolerance;
  const auto created = [&](EntityId vertex) { return IsCreated(split, vertex, firstCreated); };
  bool changed = false;
  for (const ChainConflict& conflict : conflicts) {
    const cgmath::Point3<double> at = PositionOf(split, conflict.vertex);
    for (EdgeSplit& crossing : split.crossings) {
      std::vector<EntityId>& chain = crossing.chain;
      const auto runs = [&](EntityId vertex) { return std::find(chain.begin(), chain.end(), vertex) != chain.end(); };
      if (!runs(conflict.vertex) || !runs(conflict.from) || !runs(conflict.to)) continue;
      std::vector<EntityId> clear;
      for (EntityId vertex : chain) {
        const cgmath::Point3<double> x = PositionOf(split, vertex);
        if (std::find(crossing.param_vertices.begin(), crossing.param_vertices.end(), vertex) !=
                crossing.param_vertices.end() ||
            created(vertex) || cgmath::DistanceSquared(x, at) > kClusterSquared ||
            LiesOnEdgeInterior(x, crossing.start_position, crossing.end_position)) {
          continue;
        }
        clear.push_back(vertex);
      }
      bool added = false;
      for (EntityId vertex : clear) added = passed[crossing.edge].insert(vertex).second || added;
      if (!added) continue;
      chain.clear();
      for (EntityId vertex : crossing.param_vertices) AppendUnlessRepeated(chain, vertex);
      changed = true;
    }
  }
  return changed;
}

// Where the pieces a–b and c–d come within 1e-9 of each other at points strictly between the
// ends of both: the parameters on a–b (from cross products) and on c–d (the foot of the point
// on a–b), else nothing.
struct PieceMeeting {
  double t;
  double s;
};

std::optional<PieceMeeting> PiecesMeet(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
                                       const cgmath::Point3<double>& c, const cgmath::Point3<double>& d) {
  const cgmath::Vector3<double> u = b - a;
  const cgmath::Vector3<double> v = d - c;
  const cgmath::Vector3<double> n = cgmath::Cross(u, v);
  const double den = cgmath::LengthSquared(n);
  if (!(den > 0.0)) return std::nullopt;
  const cgmath::Vector3<double> w = c - a;
  const double t = cgmath::Dot(cgmath::Cross(w, v), n) / den;
  const double s = cgmath::Dot(t * u - w, v) / cgmath::LengthSquared(v);
  if (!(t > 0.0 && t < 1.0 && s > 0.0 && s < 1.0)) return std::nullopt;
  if (cgmath::GapSquared(w, u, t, v, s) > cgmath::kSquaredDistanceTolerance) return std::nullopt;
  return PieceMeeting{t, s};
}

// The ends of a–b (0, 1) and of c–d (2, 3) that lie within 1e-9 of where the two pieces meet,
// nearest first; none where they meet farther than 1e-9 from all four ends and so cross.
std::vector<std::size_t> EndsAtMeeting(const PieceMeeting& meeting, double lengthU, double lengthV) {
  const double along[] = {meeting.t * lengthU, (1.0 - meeting.t) * lengthU, meeting.s * lengthV,
                          (1.0 - meeting.s) * lengthV};
  std::vector<std::size_t> ends;
  for (std::size_t k = 0; k < 4; ++k) {
    if (along[k] <= cgmath::kDistanceTolerance) ends.push_back(k);
  }
  std::sort(ends.begin(), ends.end(), [&](std::size_t x, std::size_t y) { return along[x] < along[y]; });
  return ends;
}

// The pieces first[i]–first[i + 1] and second[j]–second[j + 1] meet strictly between their
// ends but within 1e-9 of the end `end` (EndsAtMeeting), which lies more than 1e-9 from the
// other piece: at a shallow slope out of the plane, a piece can pass a vertex 1.04e-9 away and
// cross an edge from it 4e-10 from that vertex. The end joins the other chain there, so that
// the two pieces meet at it instead of crossing beside it; nothing where the other chain
// already runs through it, or where a piece shorter than 1e-9 would result or one whose
// other end lies on it (a cluster of three vertices less than 1e-9 high). True when a chain
// grew.
template <typename First, typename Second>
bool JoinEndAtMeeting(SplitFacesState& split, std::vector<First>& first, std::size_t i, std::vector<Second>& second,
                      std::size_t j, std::size_t end) {
  const auto join = [&](const EntityId vertex, auto& chain, std::size_t k) {
    using Entry = typename std::remove_reference_t<decltype(chain)>::value_type;
    if (std::any_of(chain.begin(), chain.end(), [&](const Entry& v) { return IdOf(v) == vertex; })) return false;
    const cgmath::Point3<double> x = PositionOf(split, vertex);
    const cgmath::Point3<double> from = PositionOf(split, IdOf(chain[k]));
    const cgmath::Point3<double> to = PositionOf(split, IdOf(chain[k + 1]));
    if (cgmath::DistanceSquared(x, from) <= cgmath::kSquaredDistanceTolerance ||
        cgmath::DistanceSquared(x, to) <= cgmath::kSquaredDistanceTolerance || LiesOnEdgeInterior(to, from, x) ||
        LiesOnEdgeInterior(from, x, to)) {
      return false;
    }
    chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(k + 1), AsChainEntry<Entry>(ChainVertex{vertex, false}));
    return true;
  };
  switch (end) {
    case 0:
      return join(IdOf(first[i]), second, j);
    case 1:
      return join(IdOf(first[i + 1]), second, j);
    case 2:
      return join(IdOf(second[j]), first, i);
    default:
      return join(IdOf(second[j + 1]), first, i);
  }
}

// Where two pieces meet within 1e-9 (at `onFirst` and `onSecond`), the crossing's point: the
// point on `second`, unless a face of either divided edge cannot hold it with its chain's
// vertices; then the point on `first`, or halfway, that every such face holds. A piece of an
// edge already bent through a vertex off its face's plane can cross a straight edge whose point
// lies 2e-9 off that plane, where the piece's own point lies within it.
template <typename First, typename Second>
cgmath::Point3<double> CrossingPoint(const SplitFacesState& split, const std::vector<First>& first,
                                     std::optional<EntityId> firstEdge, const cgmath::Point3<double>& onFirst,
                                     const std::vector<Second>& second, std::optional<EntityId> secondEdge,
                                     const cgmath::Point3<double>& onSecond) {
  std::vector<std::pair<EdgeFace, std::vector<cgmath::Point3<double>>>> faces;
  const auto collect = [&](const auto& chain, std::optional<EntityId> edge) {
    if (!edge) return;
    std::vector<cgmath::Point3<double>> points;
    for (const auto& v : chain) points.push_back(PositionOf(split, IdOf(v)));
    for (EdgeFace& face : FacesOfEdge(split, *edge)) faces.emplace_back(std::move(face), points);
  };
  collect(first, firstEdge);
  collect(second, secondEdge);
  const auto held = [&](const cgmath::Point3<double>& x) {
    return std::all_of(faces.begin(), faces.end(), [&](auto& entry) {
      entry.second.push_back(x);
      const bool fits = FitFaceWith(entry.first, entry.second).has_value();
      entry.second.pop_back();
      return fits;
    });
  };
  if (faces.empty() || held(onSecond)) return onSecond;
  if (held(onFirst)) return onFirst;
  const cgmath::Point3<double> halfway = onFirst + 0.5 * (onSecond - onFirst);
  return held(halfway) ? halfway : onSecond;
}

// Where a piece of `first` crosses a piece of `second` away from the ends of both: a vertex
// there joins both chains (and the candidates). The crossing's point can round onto an end of
// one of the two pieces (near 1e7 the coordinates are 1.9e-9 apart): that vertex then joins
// the other chain only. A vertex that either chain runs through elsewhere is a cluster left to
// the refinement. Where the pieces meet within 1e-9 of an end of either, that end joins the
// other chain instead (JoinEndAtMeeting). True when a chain grew.
template <typename First, typename Second>
bool DivideChainsAtCrossing(SplitFacesState& split, std::vector<First>& first, std::optional<EntityId> firstEdge,
                            std::vector<Second>& second, std::optional<EntityId> secondEdge,
                            std::vector<EntityId>& candidates, std::vector<cgmath::Point3<double>>& positions,
                            PassedVertices& passed) {
  const auto box = [](const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
    cgmath::BBox3<double> around;
    around.Extend(a);
    around.Extend(b);
    return around.Widened(cgmath::kDistanceTolerance);
  };
  for (std::size_t i = 0; i + 1 < first.size(); ++i) {
    const EntityId from = IdOf(first[i]);
    const EntityId to = IdOf(first[i + 1]);
    const cgmath::Point3<double> a = PositionOf(split, from);
    const cgmath::Point3<double> b = PositionOf(split, to);
    const cgmath::BBox3<double> piece = box(a, b);
    for (std::size_t j = 0; j + 1 < second.size(); ++j) {
      const EntityId c = IdOf(second[j]);
      const EntityId d = IdOf(second[j + 1]);
      if (c == from || c == to || d == from || d == to) continue;
      const cgmath::Point3<double> p = PositionOf(split, c);
      const cgmath::Point3<double> q = PositionOf(split, d);
      if (!piece.Overlaps(box(p, q))) continue;
      const std::optional<PieceMeeting> meeting = PiecesMeet(a, b, p, q);
      if (!meeting) continue;
      const std::vector<std::size_t> ends = EndsAtMeeting(*meeting, cgmath::Distance(a, b), cgmath::Distance(p, q));
      if (!ends.empty()) {
        for (std::size_t end : ends) {
          if (JoinEndAtMeeting(split, first, i, second, j, end)) return true;
        }
        continue;
      }
      if (firstEdge && secondEdge && BoundLayersApart(split, *firstEdge, *secondEdge) &&
          PassLayersBy(split, *firstEdge, *secondEdge, passed)) {
        return true;
      }
      const ChainVertex vertex =
          FindOrCreateVertex(split, CrossingPoint(split, first, firstEdge, a + meeting->t * (b - a), second, secondEdge,
                                                  p + meeting->s * (q - p)));
      const auto inChain = [&](const auto& list) {
        return std::any_of(list.begin(), list.end(), [&](const auto& v) { return IdOf(v) == vertex.id; });
      };
      const bool onFirst = vertex.id == from || vertex.id == to;
      const bool onSecond = vertex.id == c || vertex.id == d;
      if ((onFirst && onSecond) || (!onFirst && inChain(first)) || (!onSecond && inChain(second))) continue;
      if (!onFirst) first.insert(first.begin() + static_cast<std::ptrdiff_t>(i + 1), AsChainEntry<First>(vertex));
      if (!onSecond) second.insert(second.begin() + static_cast<std::ptrdiff_t>(j + 1), AsChainEntry<Second>(vertex));
      if (std::find(candidates.begin(), candidates.end(), vertex.id) == candidates.end()) {
        candidates.push_back(vertex.id);
        positions.push_back(PositionOf(split, vertex.id));
      }
      return true;
    }
  }
  return false;
}

// An edge of the context, undivided, as one more edge that the insertion may divide.
EdgeSplit UndividedEdge(const SplitFacesState& split, EntityId edge) {
  EdgeSplit crossing;
  crossing.edge = edge;
  crossing.data = PayloadOf<EdgeData>(*split.state, edge);
  crossing.start_position = PositionOf(split, crossing.data.start);
  crossing.end_position = PositionOf(split, crossing.data.end);
  crossing.chain = {crossing.data.start, crossing.data.end};
  crossing.param_vertices = crossing.chain;
  return crossing;
}

// Every edge of the context, not yet among the crossings, whose interior holds a vertex made
// from index `firstNew` on joins them, so that the refinement divides it there: two pieces can
// cross beyond the segment's reach, beside an edge that neither of them crosses.
void AddEdgesThroughNewVertices(SplitFacesState& split, std::size_t firstNew) {
  std::unordered_set<EntityId, IdHash> listed;
  for (const EdgeSplit& crossing : split.crossings) listed.insert(crossing.edge);
  for (std::size_t i = firstNew; i < split.vertices.size(); ++i) {
    const cgmath::Point3<double> x = PositionOf(split, split.vertices[i]);
    cgmath::BBox3<double> around;
    around.Extend(x);
    for (EntityId edge : split.state->EdgesInBox(split.context, around.Widened(cgmath::kDistanceTolerance))) {
      if (!listed.insert(edge).second) continue;
      EdgeSplit other = UndividedEdge(split, edge);
      if (LiesOnEdgeInterior(x, other.start_position, other.end_position)) split.crossings.push_back(std::move(other));
    }
  }
}

// Pieces run between snapped vertices, up to 1e-9 beside the lines they stand for, so a piece
// of the segment can cross an edge that the segment itself passed more than 1e-9 from, and
// two divided edges, clear of each other before, can cross where their pieces now run. A
// divided edge's piece can also reach an edge far from the segment: routed through a vertex
// 1.03e-9 off the edge, it comes within 1e-9 of an edge that the whole edge passed 1.02e-9
// from. That edge then joins the crossings. The first such crossing gets a vertex
// (DivideChainsAtCrossing). True when one did.
bool DivideAtPieceCrossingOnce(SplitFacesState& split, std::vector<EntityId>& candidates,
                               std::vector<cgmath::Point3<double>>& positions, PassedVertices& passed) {
  for (EdgeSplit& crossing : split.crossings) {
    if (DivideChainsAtCrossing(split, split.segment_chain, std::nullopt, crossing.chain, crossing.edge, candidates,
                               positions, passed))
      return true;
  }
  const auto divided = [](const EdgeSplit& crossing) { return crossing.chain.size() > 2; };
  for (std::size_t k = 0; k < split.crossings.size(); ++k) {
    for (std::size_t l = k + 1; l < split.crossings.size(); ++l) {
      if (!divided(split.crossings[k]) && !divided(split.crossings[l])) continue;
      if (DivideChainsAtCrossing(split, split.crossings[k].chain, split.crossings[k].edge, split.crossings[l].chain,
                                 split.crossings[l].edge, candidates, positions, passed)) {
        return true;
      }
    }
  }
  std::unordered_set<EntityId, IdHash> listed;
  for (const EdgeSplit& crossing : split.crossings) listed.insert(crossing.edge);
  for (std::size_t k = 0; k < split.crossings.size(); ++k) {
    if (!divided(split.crossings[k])) continue;
    std::vector<EntityId> near;
    const EdgeSplit& crossing = split.crossings[k];
    const std::vector<EntityId>& chain = crossing.chain;
    // A piece whose ends lie on the edge's line within 1e-12 runs where the edge ran, and the
    // edges it comes within 1e-9 of met the edge there already.
    const cgmath::Vector3<double> along = crossing.end_position - crossing.start_position;
    const auto onLine = [&](EntityId vertex) {
      const cgmath::Vector3<double> r = PositionOf(split, vertex) - crossing.start_position;
      const double t = cgmath::Dot(r, along) / cgmath::LengthSquared(along);
      return cgmath::LengthSquared(r - t * along) <= 1e-6 * cgmath::kSquaredDistanceTolerance;
    };
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      if (onLine(chain[i]) && onLine(chain[i + 1])) continue;
      cgmath::BBox3<double> piece;
      piece.Extend(PositionOf(split, chain[i]));
      piece.Extend(PositionOf(split, chain[i + 1]));
      for (EntityId edge : split.state->EdgesInBox(split.context, piece.Widened(cgmath::kDistanceTolerance))) {
        if (!listed.contains(edge) && std::find(near.begin(), near.end(), edge) == near.end()) near.push_back(edge);
      }
    }
    for (EntityId edge : near) {
      EdgeSplit other = UndividedEdge(split, edge);
      if (DivideChainsAtCrossing(split, split.crossings[k].chain, split.crossings[k].edge, other.chain, other.edge,
                                 candidates, positions, passed)) {
        split.crossings.push_back(std::move(other));
        return true;
      }
    }
  }
  return false;
}

// A vertex made there can lie on an edge beyond the crossings, which then joins them.
bool DivideAtPieceCrossing(SplitFacesState& split, std::vector<EntityId>& candidates,
                           std::vector<cgmath::Point3<double>>& positions, PassedVertices& passed) {
  const std::size_t firstNew = split.vertices.size();
  if (!DivideAtPieceCrossingOnce(split, candidates, positions, passed)) return false;
  AddEdgesThroughNewVertices(split, firstNew);
  return true;
}

// The vertex of a segment parameter: the existing vertex or the crossed edge's vertex that
// gave the parameter, else the first vertex within 1e-9 of its point, else a new one. Taking
// the vertex that gave the parameter keeps the segment and the edge on one vertex where the
// two points that stand for it round apart by more than 1e-9 (at large coordinates).
ChainVertex SegmentVertex(SplitFacesState& split, double t) {
  const double lengthU = cgmath::Distance(split.start, split.end);
  const double tolU = cgmath::kDistanceTolerance / lengthU;
  // A drawn end is exact. A vertex farther than 1e-9 from it is another point, even where it
  // lies within 1e-9 of the segment's line near the end: the end becomes a vertex of its own
  // (the refinement then puts that vertex on the segment). Likewise where the edge vertex a
  // crossing gave lies farther than 1e-9 from the end: the end divides the edge where it lies
  // on it, and is clear of it where it lies beyond the edge's end. Taking the other vertex
  // would leave the next line drawn from the same point beside a vertex within 1e-9 of its
  // edges. (An end that would close a triangle less than 1e-9 high with an edge's ends takes
  // one of them: FindOrCreateVertex.)
  const bool atEnd = t == 0.0 || t == 1.0;
  const cgmath::Point3<double> drawn = t == 0.0 ? split.start : split.end;
  const auto apartFromEnd = [&](EntityId vertex) {
    return atEnd && cgmath::DistanceSquared(PositionOf(split, vertex), drawn) > cgmath::kSquaredDistanceTolerance;
  };
  for (const auto& [linked, vertex] : split.vertex_links) {
    if (std::abs(linked - t) <= tolU && !apartFromEnd(vertex)) return {vertex, false};
  }
  for (const EdgeSplit& crossing : split.crossings) {
    if (crossing.param_vertices.empty()) continue;
    const double lengthV = cgmath::Distance(crossing.start_position, crossing.end_position);
    const double tolV = cgmath::kDistanceTolerance / lengthV;
    for (const auto& [linkedT, linkedS] : crossing.links) {
      if (std::abs(linkedT - t) > tolU) continue;
      for (std::size_t k = 0; k < crossing.params.size(); ++k) {
        if (std::abs(crossing.params[k] - linkedS) > tolV) continue;
        const EntityId vertex = crossing.param_vertices[k];
        if (apartFromEnd(vertex)) return FindOrCreateVertex(split, drawn);
        return {vertex, false};
      }
    }
  }
  return FindOrCreateVertex(split, split.start + t * (split.end - split.start));
}

// The vertices of a segment parameter: its vertex (SegmentVertex), or, inside the segment,
// every vertex that an existing vertex or a crossed edge gave there, in order along it. Two
// edges 1.3e-9 apart along a face's normal, crossed at one point of the segment, are divided
// at two vertices: a segment through only one of them would pass the other by, and in the
// face's plane the edge there would cross the segment without a vertex.
std::vector<ChainVertex> SegmentVertices(SplitFacesState& split, double t) {
  if (t == 0.0 || t == 1.0) return {SegmentVertex(split, t)};
  const double tolU = cgmath::kDistanceTolerance / cgmath::Distance(split.start, split.end);
  std::vector<EntityId> linked;
  const auto add = [&](EntityId vertex) {
    if (std::find(linked.begin(), linked.end(), vertex) == linked.end()) linked.push_back(vertex);
  };
  for (const auto& [at, vertex] : split.vertex_links) {
    if (std::abs(at - t) <= tolU) add(vertex);
  }
  for (const EdgeSplit& crossing : split.crossings) {
    if (crossing.param_vertices.empty()) continue;
    const double tolV = cgmath::kDistanceTolerance / cgmath::Distance(crossing.start_position, crossing.end_position);
    for (const auto& [linkedT, linkedS] : crossing.links) {
      if (std::abs(linkedT - t) > tolU) continue;
      for (std::size_t k = 0; k < crossing.params.size(); ++k) {
        if (std::abs(crossing.params[k] - linkedS) <= tolV) {
          add(crossing.param_vertices[k]);
          break;
        }
      }
    }
  }
  if (linked.size() < 2) return {SegmentVertex(split, t)};
  const cgmath::Vector3<double> u = split.end - split.start;
  std::vector<std::pair<double, EntityId>> along;
  for (EntityId vertex : linked) along.emplace_back(cgmath::Dot(PositionOf(split, vertex) - split.start, u), vertex);
  std::stable_sort(along.begin(), along.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<ChainVertex> vertices;
  for (const auto& [position, vertex] : along) vertices.push_back({vertex, false});
  return vertices;
}

// Divides one crossed edge along its chain.
void DivideEdge(SplitFacesState& split, EdgeSplit& crossing, std::vector<EntityId>& touchedArcs) {
  const std::vector<EntityId>& chain = crossing.chain;
  if (chain.size() < 2 || (chain.size() == 2 && chain[0] == crossing.data.start && chain[1] == crossing.data.end)) {
    split.pieces[crossing.edge] = {crossing.edge};
    return;
  }
  split.split_vertices.insert(split.split_vertices.end(), chain.begin() + 1, chain.end() - 1);
  std::vector<EntityId>& pieces = split.pieces[crossing.edge];
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    // A piece that an edge already covers (another crossed edge divided at the same two
    // vertices) is that edge: two edges never join the same two vertices. A curve keeps its
    // own edges, running its way, so a piece is shared only where no other curve is involved.
    if (std::optional<EntityId> existing = EdgeJoining(split, chain[i], chain[i + 1], crossing.edge)) {
      const EdgeData& other = PayloadOf<EdgeData>(*split.state, *existing);
      if (other.Curve() == crossing.data.Curve() && (!other.Curve() || other.start == chain[i])) {
        pieces.push_back(*existing);
        continue;
      }
    }
    EdgeData data = crossing.data;
    data.start = chain[i];
    data.end = chain[i + 1];
    pieces.push_back(CreateEdge(split, std::move(data)));
  }
  split.writer.DeleteEntity(crossing.edge);
  if (!crossing.data.Curve()) return;
  RecordRef curve = split.writer.Modify(*crossing.data.Curve());
  std::vector<EntityId>& edges = CurveEdges(curve);
  const auto at = std::find(edges.begin(), edges.end(), crossing.edge);
  if (at != edges.end()) {
    const auto position = edges.erase(at);
    edges.insert(position, pieces.begin(), pieces.end());
  }
  if (curve.Kind() == EntityKind::ArcCurve &&
      std::find(touchedArcs.begin(), touchedArcs.end(), *crossing.data.Curve()) == touchedArcs.end()) {
    touchedArcs.push_back(*crossing.data.Curve());
  }
}

}  // namespace

void DivideCrossedEdges(SplitFacesState& split) {
  const std::size_t firstCreated = split.vertices.size();
  // 1. Chains of the crossed edges, then of the segment (which sees their new vertices).
  for (EdgeSplit& crossing : split.crossings) {
    std::sort(crossing.params.begin(), crossing.params.end());
    crossing.chain.clear();
    crossing.param_vertices.clear();
    if (crossing.params.size() <= 2) {
      crossing.chain = {crossing.data.start, crossing.data.end};
      crossing.param_vertices = crossing.chain;
      continue;
    }
    const cgmath::Vector3<double> v = crossing.end_position - crossing.start_position;
    for (double s : crossing.params) {
      const EntityId vertex = FindOrCreateVertex(split, crossing.start_position + s * v).id;
      crossing.param_vertices.push_back(vertex);
      AppendUnlessRepeated(crossing.chain, vertex);
    }
  }
  split.segment_chain.clear();
  for (double t : split.params) {
    for (const ChainVertex& vertex : SegmentVertices(split, t)) AppendUnlessRepeated(split.segment_chain, vertex);
  }

  // 2. Every vertex near the insertion that lies on a piece of a chain joins that chain,
  // until none does: the model then holds no vertex on the interior of an edge.
  std::vector<EntityId> candidates = RefinementCandidates(split, firstCreated);
  std::vector<cgmath::Point3<double>> positions;
  positions.reserve(candidates.size());
  for (EntityId vertex : candidates) positions.push_back(PositionOf(split, vertex));
  // A vertex that would have to join a chain twice is a cluster: one of its vertices made by
  // this insertion merges, or the chain passes one of its existing vertices by, and the
  // refinement goes on.
  PassedVertices passed;
  for (std::size_t round = 0; round <= candidates.size(); ++round) {
    std::vector<ChainConflict> conflicts;
    bool grew = RefineChain(split, split.segment_chain, candidates, positions, conflicts);
    const std::set<EntityId> joining = JoiningVertices(split);
    for (EdgeSplit& crossing : split.crossings) {
      FacePlanesOfEdge faces = PlanesOfCrossing(split, crossing, positions, joining, passed);
      grew = RefineChain(split, crossing.chain, candidates, positions, conflicts, &faces, firstCreated) || grew;
    }
    if (!conflicts.empty()) {
      const bool settled = MergeConflict(split, conflicts, firstCreated, candidates, positions, passed);
      grew = settled || PassClusterBy(split, conflicts, firstCreated, passed) || grew;
    }
    if (!grew) grew = DivideAtPieceCrossing(split, candidates, positions, passed);
    if (!grew) break;
  }

  // 3. The crossed edges divided along their chains.
  std::vector<EntityId> touchedArcs;
  for (EdgeSplit& crossing : split.crossings) DivideEdge(split, crossing, touchedArcs);
  for (EntityId arc : touchedArcs) TurnIntoPlainCurve(split, arc);
}

void InsertSegmentEdges(SplitFacesState& split) {
  bool havePrevious = false;
  bool previousCreated = false;
  for (std::size_t i = 0; i + 1 < split.segment_chain.size(); ++i) {
    const ChainVertex from = split.segment_chain[i];
    const ChainVertex to = split.segment_chain[i + 1];
    if (from.id == to.id) continue;
    // A vertex this insertion made can already have edges: the pieces of a crossed edge
    // that runs through it.
    const std::optional<EntityId> reused = EdgeJoining(split, from.id, to.id, EntityId::Invalid());
    const bool created = !reused;
    if (!havePrevious) {
      split.first_created = created;
      split.last_created = created;
    } else {
      if (previousCreated || created) split.split_vertices.push_back(from.id);
      split.last_created = created;
    }
    havePrevious = true;
    previousCreated = created;
    if (created) {
      EdgeData data = split.style;
      data.start = from.id;
      data.end = to.id;
      const EntityId edge = CreateEdge(split, std::move(data));
      split.new_edges.push_back(edge);
      split.created.insert(edge);
    } else {
      split.new_edges.push_back(*reused);
      if (split.options.reuse_counts_as_created) split.created.insert(*reused);
    }
  }
}

}  // namespace model::detail
