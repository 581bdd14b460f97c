// Hole normalisation: the union of a face's holes, written back as its hole loops.
#include "model/src/topology/HoleNormalization.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/validation/FaceHoleValidation.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/state/TemporaryOperation.h"
#include "model/src/polygons/PlanarOverlap.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {
namespace {

/// One point of a split list: its parameter along the segment and its position.
struct SplitEntry {
  double t = 0.0;
  cgmath::Point3<double> point;
};

// Stable, so entries with equal parameters keep the order in which they were added and the result
// is the same on every run.
void SortByParameter(std::vector<SplitEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const SplitEntry& a, const SplitEntry& b) { return a.t < b.t; });
}

/// The working sets of one face: hole edges and vertices (ascending ids) and the vertex list
/// in which new points find their vertex (hole vertices first, then created ones).
class HoleRewrite {
 public:
  // Holds references, so the state and the writer must outlive it. CollectHoles has to run first,
  // then SplitHoleEdges, then BuildLoops: each works on the edge and vertex sets the one before
  // left.
  HoleRewrite(ModelState& state, MutationWriter& writer, EntityId face, std::uint64_t context)
      : state_(state), writer_(writer), face_(face), context_(context) {}

  // Walks each loop through its uses to its edges. An edge or vertex met through two holes enters
  // its set once.
  void CollectHoles(const std::vector<EntityId>& holeLoops) {
    for (EntityId loop : holeLoops) {
      for (EntityId use : state_.RecordAt(loop).As<LoopData>().edge_uses) {
        const EntityId edge = state_.RecordAt(use).As<EdgeUseData>().edge;
        holeEdges_.insert(edge);
        const EdgeData& data = EdgeOf(edge);
        holeVertices_.insert(data.start);
        holeVertices_.insert(data.end);
      }
    }
    // Seeds the search list in ascending id order, so where several hole vertices lie at one place
    // VertexAt settles on the lowest id.
    vertexList_.assign(holeVertices_.begin(), holeVertices_.end());
  }

  /// Splits every hole edge at the union corners that lie inside it, and at the hole vertices
  /// that lie on the union's boundary: holes sharing part of a side leave such a vertex in the
  /// middle of the other hole's edge, and the new loops pass through it.
  [[nodiscard]] std::expected<void, ModelError> SplitHoleEdges(const std::vector<PolygonSet>& regions) {
    const std::vector<cgmath::Point3<double>> splitPoints = SplitPoints(regions);
    // A copy, because the loop below adds the new pieces to holeEdges_. A piece needs no visit of
    // its own: its edge was cut at all its split points at once.
    const std::vector<EntityId> edges(holeEdges_.begin(), holeEdges_.end());
    for (EntityId edge : edges) {
      // Taken by value: the edge's end is overwritten below, while the chain and the pieces still
      // need the data as it was.
      const EdgeData data = EdgeOf(edge);
      const cgmath::Point3<double> a = PositionOf(data.start);
      const cgmath::Point3<double> b = PositionOf(data.end);
      std::vector<SplitEntry> entries{{0.0, a}, {1.0, b}};
      for (const cgmath::Point3<double>& p : splitPoints) {
        double t = 0.0;
        // Points at the edge's own ends cut nothing. An edge from 0 to 10 with split points at 10
        // and 4 gets the entries 0, 1 and 0.4, sorted to 0, 0.4 and 1, which makes two pieces.
        if (PointOnSegment(p, a, b, &t) && !SamePoint(p, a) && !SamePoint(p, b)) {
          entries.push_back({t, p});
        }
      }
      SortByParameter(entries);
      std::vector<SplitEntry> kept;
      for (const SplitEntry& entry : entries) {
        // A place can be listed twice, as a union corner and as a hole vertex on the outline;
        // keeping both would make a piece without length.
        if (!kept.empty() && SamePoint(kept.back().point, entry.point)) continue;
        kept.push_back(entry);
      }
      // Only the two ends are left, so the edge stays whole. This comes before the refusal below,
      // so a curved or shared edge is an error only where it would really have to be cut.
      if (kept.size() <= 2) continue;
      if (data.Curve() || UsedByAnotherFace(edge)) {
        return std::unexpected(ModelError(ModelError::kGeometry,
                                          "hole normalization cannot split shared or curved "
                                          "source edges",
                                          {face_, edge}, {context_}));
      }
      std::vector<EntityId> chain{data.start};
      for (std::size_t k = 1; k + 1 < kept.size(); ++k) {
        const EntityId vertex = VertexAt(kept[k].point);
        // BuildLoops looks for vertices along the union's sides in this set, so a vertex made for
        // a cut has to be in it.
        holeVertices_.insert(vertex);
        chain.push_back(vertex);
      }
      chain.push_back(data.end);
      // The edge keeps its id and becomes the first piece; the others are new entities. With the
      // chain v1, v8, v9, v2 it now ends at v8, and v8–v9 and v9–v2 are created.
      writer_.Modify(edge).As<EdgeData>().end = chain[1];
      for (std::size_t k = 1; k + 1 < chain.size(); ++k) {
        EdgeData piece = data;
        piece.start = chain[k];
        piece.end = chain[k + 1];
        const EntityId created = writer_.CreateEntity(EntityKind::Edge, std::move(piece));
        writer_.AddToContext(context_, created);
        holeEdges_.insert(created);
      }
    }
    return {};
  }

  /// One new hole loop per union region, in region order.
  [[nodiscard]] std::expected<std::vector<EntityId>, ModelError> BuildLoops(
      const std::vector<PolygonSet>& regions) {
    std::map<std::pair<EntityId, EntityId>, EntityId> edgeOfPair;
    for (EntityId edge : holeEdges_) {
      const EdgeData& data = EdgeOf(edge);
      // Keyed by the unordered pair, since a loop may run an edge either way. Where two edges join
      // the same vertices the first, with the lower id, is kept.
      edgeOfPair.try_emplace(std::minmax(data.start, data.end), edge);
    }
    // The same by the vertex each end's position maps to, made when first needed: holes that
    // share a whole side through separate vertices reach each other's edges only this way.
    std::optional<std::map<std::pair<EntityId, EntityId>, EntityId>> edgeOfPlaces;
    const auto placesMap = [&]() -> const std::map<std::pair<EntityId, EntityId>, EntityId>& {
      if (!edgeOfPlaces) {
        edgeOfPlaces.emplace();
        for (EntityId edge : holeEdges_) {
          const EdgeData& data = EdgeOf(edge);
          edgeOfPlaces->try_emplace(
              std::minmax(VertexAt(PositionOf(data.start)), VertexAt(PositionOf(data.end))), edge);
        }
      }
      return *edgeOfPlaces;
    };
    std::vector<EntityId> loops;
    for (const PolygonSet& region : regions) {
      // A copy, run backwards for the hole loop. NormalizeFace has already refused regions of more
      // than one loop, so the front loop is the whole region.
      PointLoop points = region.front();
      std::reverse(points.begin(), points.end());
      std::vector<EntityId> sequence;
      for (std::size_t i = 0; i < points.size(); ++i) {
        const cgmath::Point3<double>& a = points[i];
        const cgmath::Point3<double>& b = points[(i + 1) % points.size()];
        // Only the side's start is entered; its end comes in as the start of the next side. A side
        // from 0 to 10 with hole vertices at 3 and 7 gives 0, 3 and 7, and the following side adds
        // 10.
        std::vector<SplitEntry> entries{{0.0, a}};
        for (EntityId vertex : holeVertices_) {
          const cgmath::Point3<double> p = PositionOf(vertex);
          double t = 0.0;
          if (PointOnSegment(p, a, b, &t) && !SamePoint(p, a) && !SamePoint(p, b)) {
            entries.push_back({t, p});
          }
        }
        SortByParameter(entries);
        for (const SplitEntry& entry : entries) {
          const EntityId vertex = VertexAt(entry.point);
          // Neighbouring entries can map to one vertex, which would ask for an edge from a vertex
          // to itself.
          if (sequence.empty() || sequence.back() != vertex) sequence.push_back(vertex);
        }
      }
      while (sequence.size() > 1 && sequence.back() == sequence.front()) sequence.pop_back();

      std::vector<std::pair<EntityId, bool>> uses;
      for (std::size_t i = 0; i < sequence.size(); ++i) {
        const EntityId u = sequence[i];
        const EntityId v = sequence[(i + 1) % sequence.size()];
        const ModelError lost(ModelError::kGeometry,
                              "normalized hole boundary cannot preserve its source vertex identities",
                              {face_});
        // One or two vertices enclose no area and cannot form a hole.
        if (sequence.size() < 3) return std::unexpected(lost);
        EntityId edge;
        if (const auto exact = edgeOfPair.find(std::minmax(u, v)); exact != edgeOfPair.end()) {
          edge = exact->second;
        } else {
          // No edge joins these very vertices, but one may join others at the same places. It
          // serves only if its ends can be moved onto u and v; otherwise the outline has no edge
          // here and the face fails.
          const auto& places = placesMap();
          const auto near = places.find(std::minmax(u, v));
          if (near == places.end() || !JoinEnds(near->second, u, v)) return std::unexpected(lost);
          edge = near->second;
        }
        // Read after JoinEnds may have moved the ends. An edge stored from v5 to v3 and walked
        // from v3 to v5 starts at v5, not at u, so its use is reversed.
        uses.emplace_back(edge, EdgeOf(edge).start != u);
      }
      std::vector<EntityId> useIds;
      for (const auto& [edge, reversed] : uses) {
        // Loop and uses refer to each other: the uses are made first with an invalid loop id,
        // which is filled in once the loop exists.
        const EntityId use = writer_.CreateEntity(
            EntityKind::EdgeUse, EdgeUseData{edge, EntityId::Invalid(), face_, reversed});
        writer_.SetMember(context_, ContextList::EdgeUses, use, true);
        useIds.push_back(use);
      }
      const EntityId loop = writer_.CreateEntity(EntityKind::Loop, LoopData{useIds, face_});
      writer_.SetMember(context_, ContextList::Loops, loop, true);
      for (EntityId use : useIds) writer_.Record(use).As<EdgeUseData>().loop = loop;
      loops.push_back(loop);
    }
    return loops;
  }

 private:
  const EdgeData& EdgeOf(EntityId edge) const {
    return state_.RecordAt(edge).As<EdgeData>();
  }
  cgmath::Point3<double> PositionOf(EntityId vertex) const {
    return state_.RecordAt(vertex).As<VertexData>().position;
  }

  /// Every point of every union loop, then every hole vertex on a side of a union loop.
  [[nodiscard]] std::vector<cgmath::Point3<double>> SplitPoints(
      const std::vector<PolygonSet>& regions) const {
    std::vector<cgmath::Point3<double>> points;
    for (const PolygonSet& region : regions) {
      for (const PointLoop& loop : region) points.insert(points.end(), loop.begin(), loop.end());
    }
    for (EntityId vertex : holeVertices_) {
      const cgmath::Point3<double> p = PositionOf(vertex);
      // Vertices inside the union lie on no outline and no new loop passes through them, so they
      // cause no cuts.
      if (std::ranges::any_of(regions, [&](const PolygonSet& region) {
            return std::ranges::any_of(region, [&](const PointLoop& loop) {
              return OnLoop(p, loop);
            });
          })) {
        points.push_back(p);
      }
    }
    return points;
  }

  static bool OnLoop(const cgmath::Point3<double>& p, const PointLoop& loop) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      double t = 0.0;
      if (PointOnSegment(p, loop[i], loop[(i + 1) % loop.size()], &t)) return true;
    }
    return false;
  }

  // Looks at live uses only: an erased use no longer ties the edge to its face. Cutting an edge or
  // moving its ends would break the loop of another face that runs over it.
  bool UsedByAnotherFace(EntityId edge) {
    const std::span<const EntityId> uses = state_.EdgeUsesOfEdge(context_, edge);
    const std::vector<EntityId> copy(uses.begin(), uses.end());
    for (EntityId use : copy) {
      ConstRecordRef record = state_.RecordAt(use);
      if (record.IsDeleted()) continue;
      if (record.As<EdgeUseData>().face != face_) return true;
    }
    return false;
  }

  /// Moves the ends of `edge` that lie where `u` and `v` are onto those vertices, so that the
  /// new loop runs through one vertex at each place; false for an edge of a curve or of
  /// another face, which stays as it is.
  bool JoinEnds(EntityId edge, EntityId u, EntityId v) {
    const EdgeData& data = EdgeOf(edge);
    if (data.Curve() || UsedByAnotherFace(edge)) return false;
    // Decided before the ends are overwritten, so the edge keeps its direction. If the start is
    // not at u it is taken to lie at v, which holds because the caller found the edge by these two
    // places.
    const bool forward = SamePoint(PositionOf(data.start), PositionOf(u));
    EdgeData& written = writer_.Modify(edge).As<EdgeData>();
    written.start = forward ? u : v;
    written.end = forward ? v : u;
    return true;
  }

  /// The first vertex of the vertex list at `point`, or a new vertex there.
  EntityId VertexAt(const cgmath::Point3<double>& point) {
    for (EntityId vertex : vertexList_) {
      if (SamePoint(PositionOf(vertex), point)) return vertex;
    }
    const EntityId vertex = writer_.CreateEntity(EntityKind::Vertex, VertexData{point});
    writer_.AddToContext(context_, vertex);
    // Listed at once, so the next request for this place returns the same vertex instead of making
    // a second one.
    vertexList_.push_back(vertex);
    return vertex;
  }

  ModelState& state_;
  MutationWriter& writer_;
  EntityId face_;
  std::uint64_t context_;
  // Ordered sets: the order of ids decides which edge or vertex wins where several would do.
  std::set<EntityId> holeEdges_;
  std::set<EntityId> holeVertices_;
  std::vector<EntityId> vertexList_;
};

}  // namespace

// Returns true if the holes were rewritten and false if the face was left alone. An error can come
// after part of the rewrite has gone through the writer, so the caller must not commit then.
[[nodiscard]] std::expected<bool, ModelError> NormalizeFace(ModelState& state, const Face& face,
                                              std::uint64_t context, MutationWriter& writer) {
  const EntityId faceId = face.Id();
  // An empty result means no problem: valid holes keep their loops and ids.
  if (!ValidateFaceHoles(state, faceId, context, HoleCheck::Complete)) return false;

  const PolygonSet loops = FaceLoopPoints(state, faceId, cgmath::Affine3<double>::Identity());
  if (loops.size() < 2) return false;
  // Taken from the outer loop alone, then checked against every corner, because the union is
  // computed in this one plane.
  const Plane plane = PlaneOfPolygon(PolygonSet{loops.front()});
  for (const PointLoop& loop : loops) {
    for (const cgmath::Point3<double>& p : loop) {
      if (!plane.Contains(p)) {
        return std::unexpected(ModelError(ModelError::kGeometry,
                                          "hole normalization requires a planar face", {faceId}));
      }
    }
  }

  std::vector<PolygonSet> holes;
  for (std::size_t i = 1; i < loops.size(); ++i) {
    PolygonSet hole{loops[i]};
    if (auto valid = ValidateExtrusionPolygons(hole); !valid) {
      return std::unexpected(std::move(valid.error()));
    }
    holes.push_back(std::move(hole));
  }
  const std::size_t holeCount = holes.size();
  // Keeps what lies in at least one hole, which is the union. Two holes spanning 0 to 4 and 2 to 6
  // become one from 0 to 6, their overlap counted once.
  const extrusion::RegionRule insideSomeHole = [holeCount](const extrusion::RegionSample& s) {
    return s.InsideAny(0, holeCount);
  };
  std::expected<std::vector<PolygonSet>, ModelError> regions =
      extrusion::MakeValidPolygons(holes, plane, insideSomeHole);
  if (!regions) return std::unexpected(std::move(regions.error()));
  // A region with a second loop surrounds a piece of remaining face, as four bars forming a frame
  // would; a single hole loop cannot express that.
  if (regions->empty() ||
      std::ranges::any_of(*regions, [](const PolygonSet& r) { return r.size() != 1; })) {
    return std::unexpected(ModelError(ModelError::kGeometry,
                                      "hole normalization would create unsupported islands",
                                      {faceId}));
  }

  const std::vector<EntityId> faceLoops = state.RecordAt(faceId).As<FaceData>().loops.ToVector();
  const std::vector<EntityId> oldHoles(faceLoops.begin() + 1, faceLoops.end());
  HoleRewrite rewrite(state, writer, faceId, context);
  rewrite.CollectHoles(oldHoles);
  if (auto split = rewrite.SplitHoleEdges(*regions); !split) {
    return std::unexpected(std::move(split.error()));
  }
  std::expected<std::vector<EntityId>, ModelError> newHoles = rewrite.BuildLoops(*regions);
  if (!newHoles) return std::unexpected(std::move(newHoles.error()));

  // The old loops go only now, since the rewrite read them and their uses. Their edges and
  // vertices stay, even those inside the union that no new loop runs over.
  for (EntityId loop : oldHoles) {
    const std::vector<EntityId> uses = writer.Record(loop).As<LoopData>().edge_uses.ToVector();
    for (EntityId use : uses) writer.DeleteEntity(use);
    writer.DeleteEntity(loop);
  }
  // The outer loop keeps its id and its place at the front; everything after it is a hole.
  std::vector<EntityId> written{faceLoops.front()};
  written.insert(written.end(), newHoles->begin(), newHoles->end());
  writer.Modify(faceId).As<FaceData>().loops = std::move(written);

  if (std::optional<ModelError> problem =
          ValidateFaceHoles(state, faceId, context, HoleCheck::Complete)) {
    return std::unexpected(std::move(*problem));
  }
  return true;
}

[[nodiscard]] std::expected<std::size_t, ModelError> NormalizeAllFaces(const std::shared_ptr<ModelState>& state) {
  // Checks outer loops only at this point, because faulty holes are what the run is there to mend.
  if (std::optional<ModelError> problem = ValidateModel(*state, HoleCheck::OuterOnly)) {
    return std::unexpected(std::move(*problem));
  }
  if (state->history->active) {
    return std::unexpected(OperationError("model operations cannot be nested"));
  }
  // Declared before the writer and so destroyed after it: the operation is open for the writer's
  // whole life.
  const TemporaryOperation operation(*state);
  MutationWriter writer(*state);
  std::size_t count = 0;
  for (std::uint64_t context = 0; context < state->contexts.size(); ++context) {
    const std::vector<EntityId> faces = state->contexts[context].faces.ToVector();
    for (EntityId id : faces) {
      ConstRecordPtr record = state->entity_table.Find(id);
      if (record == nullptr || record->IsDeleted()) continue;
      std::expected<bool, ModelError> changed =
          NormalizeFace(*state, Face(state, id), context, writer);
      // One face that fails ends the run without a commit, so the faces already rewritten are
      // given up too.
      if (!changed) return std::unexpected(std::move(changed.error()));
      if (*changed) ++count;
    }
  }
  // The whole model is checked again, now with its holes, before anything is committed.
  if (std::optional<ModelError> problem = ValidateModel(*state, HoleCheck::Complete)) {
    return std::unexpected(std::move(*problem));
  }
  writer.Commit();
  return count;
}

}  // namespace model::detail
