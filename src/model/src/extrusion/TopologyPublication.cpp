// Topology publication in named steps, run in this order by Publication::Run:
//   reading   CheckReplacedFaces, ReadEntry, BuildPointIndex, FindRebuiltFaces (with
//             SplitAtPoints), then the planned faces through SplitAtPoints;
//   writing   DeleteOldFaces, CreateFaces (with FindOrCreateVertex and FindHostEdge);
//   checking  TallyChangedEdges, CheckJunctions (through a JunctionCheck), CheckClosedShell;
//   cleanup   CandidateEnds, RemoveUnusedEdges, RemoveUnusedVertices, then the change mark
//             and the commit.
// Reading touches only what the plan reaches: the points to split at are the kept vertices
// found through the context's spatial index and the planned points under a box tree of their
// own; kept edges split before the call come from the context's vertices-inside-edges index.
// Vertices to reuse, edges to copy and old junctions are found through the spatial index too.
#include "model/src/extrusion/TopologyPublication.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cgmath/Affine3.h"
#include "cgmath/Tolerance.h"
#include "model/ChangeCategories.h"
#include "model/Entity.h"
#include "model/Occurrences.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::detail {

namespace {

using Point = cgmath::Point3<double>;

constexpr double kTolerance = cgmath::kDistanceTolerance;

cgmath::BBox3<double> PointBox(const Point& p) { return cgmath::BBox3<double>::FromPoint(p); }

// Calls `visit` for every item of `tree` whose box overlaps `box` grown by twice `tolerance`
// (touching counts), in tree order, until it returns true; `stack` is working storage.
// Returns whether `visit` stopped the walk.
template <typename Visit>
bool VisitPadded(const BoxTree& tree, const cgmath::BBox3<double>& box, double tolerance,
                 std::vector<std::uint64_t>& stack, Visit&& visit) {
  if (tree.nodes.empty()) return false;
  const cgmath::BBox3<double> query = PaddedBox(box, tolerance);
  stack.assign(1, 0);
  while (!stack.empty()) {
    const BoxTree::Node& node = tree.nodes[stack.back()];
    stack.pop_back();
    if (!node.box.Overlaps(query)) continue;
    if (node.left != 0) {
      stack.push_back(node.right);
      stack.push_back(node.left);
      continue;
    }
    for (std::uint64_t k = node.begin; k < node.end; ++k) {
      const std::uint64_t item = tree.order[k];
      if (tree.boxes[item].Overlaps(query) && visit(item)) return true;
    }
  }
  return false;
}

// The exact bits of a point's coordinates, as a hash key.
struct PointKey {
  std::uint64_t x, y, z;
  static PointKey Of(const Point& p) {
    return {std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y),
            std::bit_cast<std::uint64_t>(p.z)};
  }
  friend bool operator==(const PointKey&, const PointKey&) = default;
};

struct PointKeyHash {
  std::size_t operator()(const PointKey& key) const noexcept {
    return static_cast<std::size_t>(HashId(key.z) ^ (kHashMix * (HashId(key.y) ^ (kHashMix * HashId(key.x)))));
  }
};

// One planned or rebuilt face cut into segments at every indexed point on its edges.
struct SplitPolygon {
  std::vector<std::vector<Segment3>> loops;
  const TopologyPolygon* attributes = nullptr;
  bool planned = false;
};

class Publication {
 public:
  Publication(const std::shared_ptr<ModelState>& state, std::uint64_t context,
              std::span<const TopologyPolygon> plannedFaces, const std::set<EntityId>& replacedFaces,
              const TopologyPublishOptions& options, std::uint64_t operationSerial)
      : shared_(state),
        state_(*state),
        context_(context),
        planned_(plannedFaces),
        replaced_(replacedFaces),
        options_(options),
        serial_(operationSerial) {}

  std::expected<std::vector<EntityId>, ModelError> Run() {
    if (auto checked = CheckReplacedFaces(); !checked) return std::unexpected(checked.error());
    ReadEntry();
    BuildPointIndex();
    if (auto found = FindRebuiltFaces(); !found) return std::unexpected(found.error());
    for (const TopologyPolygon& face : planned_) SplitAtPoints(face, true);

    MutationWriter writer(state_);
    DeleteOldFaces(writer);
    if (auto created = CreateFaces(writer); !created) return std::unexpected(created.error());
    TallyChangedEdges();
    if (auto junctions = CheckJunctions(); !junctions) return std::unexpected(junctions.error());
    if (auto shell = CheckClosedShell(); !shell) return std::unexpected(shell.error());
    const std::set<EntityId> ends = CandidateEnds();
    RemoveUnusedEdges(writer);
    RemoveUnusedVertices(writer, ends);
    state_.MarkChanged(serial_, context_, kGeometryChange | kTransformChange);
    writer.Commit();
    return std::move(createdFaces_);
  }

 private:
  const DrawingContextData& Contents() const { return state_.contexts[context_]; }

  ConstRecordPtr Live(EntityId id) const {
    ConstRecordPtr record = state_.entity_table.Find(id);
    return record == nullptr || record->IsDeleted() ? nullptr : record;
  }

  const Point& PositionOf(EntityId vertex) const {
    return state_.RecordAt(vertex).As<VertexData>().position;
  }

  const EdgeData& EdgeOf(EntityId edge) const {
    return state_.RecordAt(edge).As<EdgeData>();
  }

  // Whether some live edge use of the context that uses `edge` belongs to a kept face. Read
  // before any write.
  bool UsedByKeptFace(EntityId edge) {
    const auto [it, added] = usedByKeptFace_.try_emplace(edge, false);
    if (!added) return it->second;
    for (EntityId use : state_.EdgeUsesOfEdge(context_, edge)) {
      ConstRecordPtr record = Live(use);
      if (record != nullptr && !replaced_.contains(record->As<EdgeUseData>().face)) {
        return it->second = true;
      }
    }
    return false;
  }

  // An end of an edge that stays: every live edge of the context stays except an edge of a
  // replaced face that no kept face uses. Read before any write.
  bool IsKeptVertex(EntityId vertex) {
    const auto found = keptVertices_.find(vertex);
    if (found != keptVertices_.end()) return found->second;
    const std::span<const EntityId> atVertex = state_.EdgesAtVertex(context_, vertex);
    const std::vector<EntityId> edges(atVertex.begin(), atVertex.end());
    const bool kept = std::any_of(edges.begin(), edges.end(), [&](EntityId edge) {
      return !replacedEdges_.contains(edge) || UsedByKeptFace(edge);
    });
    keptVertices_.emplace(vertex, kept);
    return kept;
  }

  void AddFaceEdges(EntityId face, std::set<EntityId>& edges) const {
    for (EntityId loop : state_.RecordAt(face).As<FaceData>().loops) {
      for (EntityId use : state_.RecordAt(loop).As<LoopData>().edge_uses) {
        edges.insert(state_.RecordAt(use).As<EdgeUseData>().edge);
      }
    }
  }

  // --- Reading --------------------------------------------------------------------------

  std::expected<void, ModelError> CheckReplacedFaces() const {
    for (EntityId face : replaced_) {
      ConstRecordPtr record = Live(face);
      if (record == nullptr || record->Kind() != EntityKind::Face || state_.FindOwnerContext(face) != context_) {
        return std::unexpected(ModelError(ModelError::kInvalidEntity, "face is deleted or expired",
                                          {face}));
      }
    }
    return {};
  }

  // The candidate edges of the replaced faces; they also decide which vertices are kept.
  void ReadEntry() {
    entryEntityCount_ = state_.EntityCount();
    for (EntityId face : replaced_) AddFaceEdges(face, candidateEdges_);
    replacedEdges_ = candidateEdges_;
  }

  // Every planned point once under one box tree (a point repeated exactly would only repeat
  // a split parameter, whose empty piece is dropped); the kept vertices are found through the
  // context's spatial index.
  void BuildPointIndex() {
    std::unordered_set<PointKey, PointKeyHash> seen;
    for (const TopologyPolygon& face : planned_) {
      for (const PointLoop& loop : face.loops) {
        for (const Point& p : loop) {
          if (seen.insert(PointKey::Of(p)).second) plannedPoints_.push_back(p);
        }
      }
    }
    std::vector<cgmath::BBox3<double>> boxes;
    boxes.reserve(plannedPoints_.size());
    for (const Point& p : plannedPoints_) boxes.push_back(PointBox(p));
    pointTree_.Build(std::move(boxes));
  }

  // The kept vertices and planned points within reach of `box`, kept vertices first, into
  // `points`.
  void IndexedPointsNear(const cgmath::BBox3<double>& box, std::vector<Point>& points) {
    points.clear();
    for (EntityId vertex : state_.VerticesInBox(context_, PaddedBox(box, kTolerance))) {
      if (IsKeptVertex(vertex)) points.push_back(PositionOf(vertex));
    }
    VisitPadded(pointTree_, box, kTolerance, stack_, [&](std::uint64_t k) {
      points.push_back(plannedPoints_[k]);
      return false;
    });
  }

  // The edges used by a kept face that a kept vertex or a planned point splits: the kept
  // vertices that lay inside edges before the call, and the edges around each planned point.
  std::set<EntityId> SplitKeptEdges() {
    std::vector<std::pair<EntityId, std::vector<EntityId>>> inside;
    for (const auto& [edge, vertices] : state_.VerticesInsideEdges(context_)) inside.emplace_back(edge, vertices);
    std::set<EntityId> split;
    for (const auto& [edge, vertices] : inside) {
      if (UsedByKeptFace(edge) &&
          std::any_of(vertices.begin(), vertices.end(), [&](EntityId v) { return IsKeptVertex(v); })) {
        split.insert(edge);
      }
    }
    for (const Point& q : plannedPoints_) {
      for (EntityId edge : state_.EdgesInBox(context_, ReachBox(PointBox(q), kTolerance))) {
        if (split.contains(edge)) continue;
        const EdgeData& data = EdgeOf(edge);
        if (LiesInsideSegment(q, PositionOf(data.start), PositionOf(data.end)) && UsedByKeptFace(edge)) {
          split.insert(edge);
        }
      }
    }
    return split;
  }

  // A kept face is rebuilt when one of its edges is split; only the faces of split edges are
  // looked at.
  std::expected<void, ModelError> FindRebuiltFaces() {
    std::set<EntityId> rebuilt;
    for (EntityId edge : SplitKeptEdges()) {
      for (EntityId use : state_.EdgeUsesOfEdge(context_, edge)) {
        ConstRecordPtr record = Live(use);
        if (record == nullptr) continue;
        const EntityId face = record->As<EdgeUseData>().face;
        if (!replaced_.contains(face)) rebuilt.insert(face);
      }
    }
    const cgmath::Affine3<double> identity = cgmath::Affine3<double>::Identity();
    for (EntityId face : rebuilt) {
      auto boundary = FaceBoundary(Face(shared_, face), identity);
      if (!boundary) return std::unexpected(std::move(boundary.error()));
      AddFaceEdges(face, candidateEdges_);
      rebuiltFaces_.push_back(face);
      const FaceData& data = state_.RecordAt(face).As<FaceData>();
      rebuiltPolygons_.push_back(TopologyPolygon{std::move(*boundary), data.Material(), data.hidden,
                                                 data.TexturePlacement(), data.PluginData(),
                                                 data.Layer()});
      SplitAtPoints(rebuiltPolygons_.back(), false);
    }
    return {};
  }

  void SplitAtPoints(const TopologyPolygon& face, bool planned) {
    SplitPolygon split;
    split.attributes = &face;
    split.planned = planned;
    for (const PointLoop& loop : face.loops) {
      std::vector<Segment3> segments;
      const std::size_t n = loop.size();
      for (std::size_t i = 0; i < n; ++i) {
        const Point& a = loop[i];
        const Point& b = loop[(i + 1) % n];
        std::vector<double>& parameters = parameters_;
        parameters.assign({0.0, 1.0});
        cgmath::BBox3<double> box = PointBox(a);
        box.Extend(b);
        IndexedPointsNear(box, nearPoints_);
        for (const Point& q : nearPoints_) {
          double t = 0.0;
          if (PointOnSegment(q, a, b, &t)) parameters.push_back(t);
        }
        std::sort(parameters.begin(), parameters.end());
        for (std::size_t j = 1; j < parameters.size(); ++j) {
          const Point u = a + (b - a) * parameters[j - 1];
          const Point v = a + (b - a) * parameters[j];
          if (!SamePoint(u, v)) segments.push_back({u, v});
        }
      }
      split.loops.push_back(std::move(segments));
    }
    splits_.push_back(std::move(split));
  }

  // --- Writing --------------------------------------------------------------------------

  // The use counts of the candidate edges are read first: the deletions take uses away.
  void DeleteOldFaces(MutationWriter& writer) {
    candidateList_.assign(candidateEdges_.begin(), candidateEdges_.end());
    candidateUseCounts_.reserve(candidateList_.size());
    for (EntityId edge : candidateList_) {
      const std::span<const EntityId> uses = state_.EdgeUsesOfEdge(context_, edge);
      candidateUseCounts_.push_back(static_cast<std::size_t>(
          std::count_if(uses.begin(), uses.end(), [&](EntityId use) { return Live(use) != nullptr; })));
    }
    for (EntityId face : replaced_) writer.DeleteFace(face);
    for (EntityId face : rebuiltFaces_) writer.DeleteFace(face);
  }

  // The live vertex of the context with the smallest id within the tolerance, else a new one.
  // While faces are created no vertex moves or goes, and every vertex made has a larger id
  // than those before it, so the answer for one exact point never changes: it is kept.
  EntityId FindOrCreateVertex(MutationWriter& writer, const Point& p) {
    const auto [known, added] = vertexAt_.try_emplace(PointKey::Of(p), EntityId::Invalid());
    if (!added) return known->second;
    const double tolerance = options_.vertexTolerance;
    std::optional<EntityId> found;
    for (EntityId vertex : state_.VerticesInBox(context_, PaddedBox(PointBox(p), tolerance))) {
      if (cgmath::Distance(PositionOf(vertex), p) <= tolerance && (!found || vertex < *found)) {
        found = vertex;
      }
    }
    if (!found) {
      found = writer.CreateEntity(EntityKind::Vertex, VertexData{p});
      writer.AddToContext(context_, *found);
    }
    known->second = *found;
    return *found;
  }

  // The first entry edge on which both positions lie.
  std::optional<EntityId> FindHostEdge(const Point& a, const Point& b) {
    cgmath::BBox3<double> box = PointBox(a);
    box.Extend(b);
    std::optional<EntityId> host;
    for (EntityId edge : state_.EdgesInBox(context_, PaddedBox(box, kTolerance))) {
      if (edge.GetValue() >= entryEntityCount_ || (host && *host < edge)) continue;
      const EdgeData& data = EdgeOf(edge);
      const Point& s = PositionOf(data.start);
      const Point& e = PositionOf(data.end);
      if (PointOnSegment(a, s, e) && PointOnSegment(b, s, e)) host = edge;
    }
    return host;
  }

  // The edge joining the two vertices (the lowest id), else a new one carrying the host
  // edge's attributes. Returns the edge and whether the use runs against it.
  std::pair<EntityId, bool> EdgeFor(MutationWriter& writer, EntityId va, EntityId vb) {
    std::optional<EntityId> joining;
    for (EntityId edge : state_.EdgesBetween(context_, va, vb)) {
      if (Live(edge) != nullptr && (!joining || edge < *joining)) joining = edge;
    }
    if (joining) return {*joining, EdgeOf(*joining).start != va};
    EdgeData data;
    if (const std::optional<EntityId> host = FindHostEdge(PositionOf(va), PositionOf(vb))) {
      data = EdgeOf(*host);
      data.SetCurve(std::nullopt);
    }
    data.start = va;
    data.end = vb;
    const EntityId edge = writer.CreateEntity(EntityKind::Edge, std::move(data));
    writer.AddToContext(context_, edge);
    return {edge, false};
  }

  std::expected<void, ModelError> CreateFaces(MutationWriter& writer) {
    createdFaces_.reserve(planned_.size());
    for (const SplitPolygon& split : splits_) {
      std::vector<FaceLoopSpec> loops;
      for (const std::vector<Segment3>& segments : split.loops) {
        FaceLoopSpec loop;
        std::vector<EntityId> corners;
        for (const Segment3& segment : segments) {
          const EntityId vb = FindOrCreateVertex(writer, segment.b);
          const EntityId va = FindOrCreateVertex(writer, segment.a);
          // A piece shorter than the weld tolerance collapses into one vertex.
          if (va == vb) continue;
          const auto [edge, reversed] = EdgeFor(writer, va, vb);
          loop.edges.push_back(edge);
          loop.reversed.push_back(reversed);
          corners.push_back(va);
        }
        std::sort(corners.begin(), corners.end());
        if (loop.edges.size() < 3 || std::adjacent_find(corners.begin(), corners.end()) != corners.end()) {
          return std::unexpected(GeometryError(std::string(options_.nonmanifoldMessage)));
        }
        loops.push_back(std::move(loop));
      }
      const TopologyPolygon& face = *split.attributes;
      const EntityId created = writer.CreateFace(context_, loops, face.material, face.hidden,
                                                 face.texturePlacement, face.pluginData, face.layer);
      if (split.planned) createdFaces_.push_back(created);
    }
    return {};
  }

  // --- Checking -------------------------------------------------------------------------

  // Ascending by edge id, so that every pass over them, and every error choice, runs in id
  // order.
  void TallyChangedEdges() {
    std::vector<EntityId> changed(candidateEdges_.begin(), candidateEdges_.end());
    const detail::IdList& uses = Contents().edge_uses;
    for (auto it = uses.LowerBound(EntityId(entryEntityCount_)); it != uses.end(); ++it) {
      if (ConstRecordPtr record = Live(*it)) {
        changed.push_back(record->As<EdgeUseData>().edge);
      }
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    tallies_.reserve(changed.size());
    for (EntityId edge : changed) tallies_.emplace_back(edge, TallyEdgeUses(state_, context_, edge));
  }

  // A crossing passes; a tee where the options allow it.
  bool IsJunctionAccepted(JunctionCheck& check, const EdgeData& edge, const EdgeTally& tally) {
    switch (check.Classify(edge, tally)) {
      case EdgeJunction::Crossing:
        return true;
      case EdgeJunction::Tee: {
        const Point& s = PositionOf(edge.start);
        const Point& e = PositionOf(edge.end);
        return options_.allowTeeJunctions ||
               std::any_of(options_.teeJunctionSegments.begin(), options_.teeJunctionSegments.end(),
                           [&](const Segment3& segment) {
                             return PointOnSegment(s, segment.a, segment.b) &&
                                    PointOnSegment(e, segment.a, segment.b);
                           });
      }
      case EdgeJunction::None:
      case EdgeJunction::Irregular:
        return false;
    }
    return false;
  }

  std::expected<void, ModelError> CheckJunctions() {
    JunctionCheck check(state_, context_, {entryEntityCount_, candidateList_, candidateUseCounts_});
    for (const auto& [edge, tally] : tallies_) {
      if (tally.uses.size() < 3) continue;
      const EdgeData& data = EdgeOf(edge);
      if (IsJunctionAccepted(check, data, tally) || check.WasAlreadyJunction(data, tally)) continue;
      return std::unexpected(GeometryError(std::string(options_.nonmanifoldMessage)));
    }
    return {};
  }

  std::expected<void, ModelError> CheckClosedShell() const {
    if (!options_.requireClosedShell) return {};
    for (const auto& [edge, tally] : tallies_) {
      if (tally.uses.empty()) continue;
      if (tally.uses.size() != 2 || tally.orientationSum != 0) {
        return std::unexpected(GeometryError(std::string(options_.connectivityMessage)));
      }
    }
    return {};
  }

  // --- Cleanup --------------------------------------------------------------------------

  void RemoveUnusedEdges(MutationWriter& writer) {
    for (EntityId edge : candidateEdges_) {
      const auto it = std::lower_bound(tallies_.begin(), tallies_.end(), edge,
                                       [](const auto& entry, EntityId id) { return entry.first < id; });
      if (Live(edge) == nullptr || (it != tallies_.end() && it->first == edge && !it->second.uses.empty())) {
        continue;
      }
      if (const std::optional<EntityId> curve = EdgeOf(edge).Curve(); curve && Live(*curve)) {
        ConstRecordRef record = state_.RecordAt(*curve);
        const std::vector<EntityId> members =
            record.Kind() == EntityKind::ArcCurve ? record.As<ArcCurveData>().edges : record.As<CurveData>().edges;
        for (EntityId member : members) {
          if (Live(member) != nullptr && EdgeOf(member).Curve() == curve) {
            writer.Modify(member).As<EdgeData>().SetCurve(std::nullopt);
          }
        }
        writer.DeleteEntity(*curve);
      }
      writer.DeleteEntity(edge);
    }
  }

  // The end vertices of every candidate edge, read before any of them is deleted.
  std::set<EntityId> CandidateEnds() const {
    std::set<EntityId> ends;
    for (EntityId edge : candidateEdges_) {
      const EdgeData& data = EdgeOf(edge);
      ends.insert(data.start);
      ends.insert(data.end);
    }
    return ends;
  }

  void RemoveUnusedVertices(MutationWriter& writer, const std::set<EntityId>& ends) {
    for (EntityId vertex : ends) {
      if (Live(vertex) == nullptr) continue;
      const std::span<const EntityId> edges = state_.EdgesAtVertex(context_, vertex);
      const bool used = std::any_of(edges.begin(), edges.end(),
                                    [&](EntityId edge) { return Live(edge) != nullptr; });
      if (!used) writer.DeleteEntity(vertex);
    }
  }

  std::shared_ptr<ModelState> shared_;
  ModelState& state_;
  std::uint64_t context_;
  std::span<const TopologyPolygon> planned_;
  const std::set<EntityId>& replaced_;
  const TopologyPublishOptions& options_;
  std::uint64_t serial_;

  std::uint64_t entryEntityCount_ = 0;
  std::set<EntityId> candidateEdges_;
  // The candidate edges of the replaced faces alone.
  std::set<EntityId> replacedEdges_;
  // Memos of the reading steps, by edge and by vertex.
  std::unordered_map<EntityId, bool, IdHash> usedByKeptFace_;
  std::unordered_map<EntityId, bool, IdHash> keptVertices_;
  // The candidate edges, ascending, with the live uses of each before the deletions.
  std::vector<EntityId> candidateList_;
  std::vector<std::size_t> candidateUseCounts_;
  std::vector<Point> plannedPoints_;
  BoxTree pointTree_;
  // Working storage of the point queries.
  std::vector<std::uint64_t> stack_;
  std::vector<Point> nearPoints_;
  std::vector<double> parameters_;
  std::vector<EntityId> rebuiltFaces_;
  // Stable addresses: split polygons point at them.
  std::deque<TopologyPolygon> rebuiltPolygons_;
  std::vector<SplitPolygon> splits_;
  std::vector<EntityId> createdFaces_;
  // The vertex each exact point looked up during the writes resolved to.
  std::unordered_map<PointKey, EntityId, PointKeyHash> vertexAt_;
  // The changed edges with their uses, ascending by edge id.
  std::vector<std::pair<EntityId, EdgeTally>> tallies_;
};

}  // namespace

std::vector<std::uint64_t> QueryPadded(const BoxTree& tree, const cgmath::BBox3<double>& box,
                                       double tolerance) {
  std::vector<std::uint64_t> found;
  std::vector<std::uint64_t> stack;
  VisitPadded(tree, box, tolerance, stack, [&](std::uint64_t item) {
    found.push_back(item);
    return false;
  });
  std::sort(found.begin(), found.end());
  return found;
}

std::expected<std::vector<EntityId>, ModelError> PublishTopology(
    const std::shared_ptr<ModelState>& state, std::uint64_t context,
    std::span<const TopologyPolygon> plannedFaces, const std::set<EntityId>& replacedFaces,
    const TopologyPublishOptions& options, std::uint64_t operationSerial) {
  return Publication(state, context, plannedFaces, replacedFaces, options, operationSerial).Run();
}

}  // namespace model::detail
