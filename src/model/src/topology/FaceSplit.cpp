// The insertion driver: runs the stages in order, rewrites the faces outside the rebuilt
// planes over the pieces of divided edges, and commits only at the very end.
#include "model/src/topology/FaceSplit.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "model/src/topology/FaceMend.h"

namespace model::detail {

SplitFacesState::SplitFacesState(const std::shared_ptr<ModelState>& modelState, std::uint64_t contextIndex,
                                 const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
                                 const SplitFacesOptions& faceOptions)
    : state(modelState),
      context(contextIndex),
      start(a),
      end(b),
      options(faceOptions),
      writer(*modelState),
      contents(&modelState->contexts[contextIndex]) {}

std::vector<FaceLoopSpec> ToFaceLoopSpecs(const std::vector<LoopRecord>& loops) {
  std::vector<FaceLoopSpec> specs;
  specs.reserve(loops.size());
  for (const LoopRecord& loop : loops) specs.push_back(FaceLoopSpec{loop.edges, loop.reversed});
  return specs;
}

LoopRecord LoopOverPieces(const SplitFacesState& split, const LoopRecord& loop, bool& changed) {
  LoopRecord rewritten;
  bool divided = false;
  for (std::size_t i = 0; i < loop.edges.size(); ++i) {
    const EntityId edge = loop.edges[i];
    const bool reversed = loop.reversed[i];
    const auto it = split.pieces.find(edge);
    if (it == split.pieces.end() || it->second.size() <= 1) {
      rewritten.edges.push_back(edge);
      rewritten.reversed.push_back(reversed);
      continue;
    }
    changed = true;
    divided = true;
    // A piece shared with another divided edge may run against this one: each piece's flag
    // follows from the vertex the loop has reached.
    const EdgeData& old = PayloadOf<EdgeData>(*split.state, edge);
    EntityId corner = reversed ? old.end : old.start;
    auto append = [&](EntityId piece) {
      const EdgeData& data = PayloadOf<EdgeData>(*split.state, piece);
      const bool against = data.start != corner;
      rewritten.edges.push_back(piece);
      rewritten.reversed.push_back(against);
      corner = against ? data.start : data.end;
    };
    if (reversed) {
      for (auto p = it->second.rbegin(); p != it->second.rend(); ++p) append(*p);
    } else {
      for (EntityId piece : it->second) append(piece);
    }
  }
  const std::size_t n = rewritten.edges.size();
  bool doubled = false;
  for (std::size_t i = 0; i < n && !doubled; ++i) doubled = rewritten.edges[i] == rewritten.edges[(i + 1) % n];
  if (!divided || !doubled) return rewritten;
  // Edges of one corner divided at one vertex beside it share the piece from there to the
  // corner: the loop runs that piece there and back, enclosing nothing, and leaves it out.
  LoopRecord kept;
  for (std::size_t i = 0; i < rewritten.edges.size(); ++i) {
    if (!kept.edges.empty() && kept.edges.back() == rewritten.edges[i]) {
      kept.edges.pop_back();
      kept.reversed.pop_back();
      continue;
    }
    kept.edges.push_back(rewritten.edges[i]);
    kept.reversed.push_back(rewritten.reversed[i]);
  }
  std::size_t first = 0;
  std::size_t last = kept.edges.size();
  while (last - first >= 2 && kept.edges[first] == kept.edges[last - 1]) {
    ++first;
    --last;
  }
  if (last - first < 3) return rewritten;
  return LoopRecord{{kept.edges.begin() + first, kept.edges.begin() + last},
                    {kept.reversed.begin() + first, kept.reversed.begin() + last}};
}

namespace {

// Faces outside the rebuilt planes keep their shape: loops that ran over a divided edge now
// run over its pieces.
void RewriteRemainingFaces(SplitFacesState& split) {
  for (const FaceSnapshot& snapshot : split.snapshots) {
    if (split.rebuilt.contains(snapshot.face)) continue;
    bool changed = false;
    std::vector<LoopRecord> loops;
    loops.reserve(snapshot.loops.size());
    for (const LoopRecord& loop : snapshot.loops) loops.push_back(LoopOverPieces(split, loop, changed));
    if (!changed) continue;
    split.writer.CreateFace(split.context, ToFaceLoopSpecs(loops), snapshot.material, snapshot.hidden,
                            snapshot.texture_placement, snapshot.plugin_data, snapshot.layer);
    split.writer.DeleteFace(snapshot.face);
  }
}

// The faces this insertion made that have holes: the rebuild's regions between vertices a
// rounding apart along the normal can give one a hole along its outline.
std::vector<EntityId> MadeFacesWithHoles(const SplitFacesState& split, std::uint64_t firstNew) {
  std::vector<EntityId> faces;
  for (std::uint64_t value = firstNew; value < split.state->EntityCount(); ++value) {
    ConstRecordRef record = split.state->RecordAt(EntityId(value));
    if (record.Kind() != EntityKind::Face || record.IsDeleted()) continue;
    if (record.As<FaceData>().loops.size() > 1) faces.push_back(EntityId(value));
  }
  return faces;
}

[[nodiscard]] std::expected<SplitFacesResult, ModelError> Run(SplitFacesState& split) {
  const std::uint64_t firstNew = split.state->EntityCount();
  FindSegmentCrossings(split);
  DivideCrossedEdges(split);
  InsertSegmentEdges(split);
  FindCandidatePlanes(split);
  SnapshotAffectedFaces(split);
  FitCandidatePlanesToFaces(split);
  if (auto rebuilt = RebuildAffectedCoplanarFaces(split); !rebuilt) {
    return std::unexpected(rebuilt.error());
  }
  RewriteRemainingFaces(split);
  const std::vector<EntityId> holed = MadeFacesWithHoles(split, firstNew);
  const std::uint64_t deleted = holed.empty() ? 0 : MendHoleFaults(*split.state, split.writer, split.context, holed);
  SplitFacesResult result;
  result.edges = split.new_edges;
  result.faces_added = split.face_balance - static_cast<std::int64_t>(deleted) > 0;
  result.split_vertices = std::move(split.split_vertices);
  result.first_created = split.first_created;
  result.last_created = split.last_created;
  split.writer.Commit();
  return result;
}

}  // namespace

[[nodiscard]] std::expected<SplitFacesResult, ModelError> SplitFacesAtNewEdges(
    const std::shared_ptr<ModelState>& state, std::uint64_t context, const cgmath::Point3<double>& start,
    const cgmath::Point3<double>& end, const EdgeData& style, const SplitFacesOptions& options) {
  SplitFacesState split(state, context, start, end, options);
  split.style = style;
  split.style.SetCurve(std::nullopt);
  split.style.SetPluginData(nullptr);
  return Run(split);
}

}  // namespace model::detail
