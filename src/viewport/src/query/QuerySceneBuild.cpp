// Building the query scene: the reuse decision, one record per context occurrence with its
// items in chunks that later scenes share, the geometry blocks and the two indexes.
#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/ChangeCategories.h"
#include "model/ContextReads.h"
#include "model/FacingCamera.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/ParallelRanges.h"
#include "model/Occurrences.h"
#include "model/SectionCuts.h"
#include "model/SectionPlanes.h"
#include "viewport/QueryScene.h"
#include "viewport/src/query/GeometryTrees.h"

namespace viewport::detail {
namespace {

using Box = cgmath::BBox3<double>;
using GeometryMap = std::unordered_map<std::uint64_t, std::shared_ptr<const QueryGeometry>>;

/// Chunks end at a root container once they hold this many occurrences.
constexpr std::size_t kChunkOccurrences = 128;

/// A block may be shared only across a change set that chains the previous scene to the
/// model as it is now and asks for no full rebuild.
bool MayReuse(const model::Model& model, const QueryScene* previous, const model::ModelChangeSet* changes) {
  return previous != nullptr && changes != nullptr && changes->IsFor(model) && previous->modelId == model.GetId() &&
         previous->revision == changes->RevisionBefore() && changes->RevisionAfter() == model.GetRevision() &&
         !changes->RequiresFullRebuild();
}

/// Every edit of a container (creation, erasure, placement, definition, the camera-facing
/// flag of its definition) and of a section plane, which may change every occurrence's clip
/// planes, records a container change on the context that holds it. Without one in the root
/// its containers are the previous scene's, in the same order, and a chunk stands while no
/// context of its occurrences changed.
bool RootContainersStand(const model::ModelChangeSet& changes) {
  const auto& categories = changes.ContextCategories();
  const auto root = categories.find(0);
  return root == categories.end() || (root->second & model::kContainerChange) == 0;
}

/// The contexts the change set records any change of, ascending.
std::vector<std::uint64_t> ChangedContexts(const model::ModelChangeSet& changes) {
  std::vector<std::uint64_t> changed;
  for (const auto& [context, categories] : changes.ContextCategories()) {
    if (categories != 0) changed.push_back(context);
  }
  return changed;
}

/// A chunk is built anew when a context of its occurrences changed, or when it lies below a
/// camera-facing instance: validation writes those transforms, so such a chunk is never shared.
/// The chunk's own context list is read only when a changed context lies in its range.
bool MustRebuild(const OccurrenceList& list, std::size_t c, const std::vector<std::uint64_t>& changed) {
  const ChunkSummary& summary = list.Summary(c);
  if (summary.hasFacingCamera != 0) return true;
  const auto first = std::ranges::lower_bound(changed, summary.lowestContext);
  if (first == changed.end() || *first > summary.highestContext) return false;
  return std::ranges::any_of(list.Chunk(c).contexts,
                             [&](std::uint64_t context) { return std::ranges::binary_search(changed, context); });
}

/// Adds the blocks of `chunk` whose contexts changed neither geometry, paint nor visibility
/// (the records keep their elements' hidden flags and layers) to `blocks`,
/// and, when the change set names the entities it wrote, the others to `earlier`.
void AddReusableBlocks(const OccurrenceChunk& chunk, const model::ModelChangeSet& changes, GeometryMap& blocks,
                       GeometryMap& earlier) {
  const QueryGeometry* last = nullptr;
  for (const QueryOccurrence& occurrence : chunk.occurrences) {
    if (occurrence.geometry.get() == last) continue;
    last = occurrence.geometry.get();
    const model::Entities& context = occurrence.geometry->context;
    constexpr auto kRecordChanges = model::kGeometryChange | model::kMaterialChange | model::kVisibilityChange;
    if ((changes.CategoriesOf(context) & kRecordChanges) == 0) {
      blocks.try_emplace(context.Context(), occurrence.geometry);
    } else if (changes.TouchedEntities()) {
      earlier.try_emplace(context.Context(), occurrence.geometry);
    }
  }
}

std::uint64_t LayerOf(const model::DrawingElement& element) {
  const std::optional<model::Layer> layer = element.Layer();
  return layer ? layer->Id().GetValue() : kNoLayer;
}

/// An edge's record and box.
std::pair<QueryEdge, Box> EdgeRecord(model::Edge edge) {
  const model::Vertex start = edge.Start();
  const model::Vertex end = edge.End();
  QueryEdge record{.edge = std::move(edge), .start = start.Id(), .end = end.Id()};
  record.startPosition = start.Position();
  record.endPosition = end.Position();
  record.layer = LayerOf(record.edge);
  record.hidden = record.edge.IsHidden() ? 1 : 0;
  Box box = Box::FromPoint(record.startPosition);
  box.Extend(record.endPosition);
  return {std::move(record), box};
}

/// A face's record and box; none for a face without loops.
std::optional<std::pair<QueryFace, Box>> FaceRecord(model::Face face) {
  std::vector<std::vector<cgmath::Point3<double>>> loops =
      model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
  if (loops.empty()) return std::nullopt;
  Box box;
  for (const auto& loop : loops) {
    for (const cgmath::Point3<double>& point : loop) box.Extend(point);
  }
  const std::uint64_t layer = LayerOf(face);
  const std::uint8_t hidden = face.IsHidden() ? 1 : 0;
  const bool hasArea = std::ranges::any_of(loops, [](const auto& loop) { return loop.size() >= 3; });
  return std::pair{QueryFace{.face = std::move(face),
                             .layer = layer,
                             .hidden = hidden,
                             .hasArea = std::uint8_t(hasArea ? 1 : 0),
                             .loops = std::move(loops)},
                   box};
}

Box RecordBox(const QueryEdge& record) {
  Box box = Box::FromPoint(record.startPosition);
  box.Extend(record.endPosition);
  return box;
}

Box RecordBox(const QueryFace& record) {
  Box box;
  for (const auto& loop : record.loops) {
    for (const cgmath::Point3<double>& point : loop) box.Extend(point);
  }
  return box;
}

std::uint64_t RecordId(const QueryEdge& record) { return record.edge.Id().GetValue(); }
std::uint64_t RecordId(const QueryFace& record) { return record.face.Id().GetValue(); }

std::shared_ptr<const TreePage> MakeTreePage(std::vector<Box> boxes) {
  auto page = std::make_shared<TreePage>();
  for (const Box& box : boxes) page->bounds.Extend(box);
  page->tree.BuildInCurveOrder(std::move(boxes));
  return page;
}

/// Pages under construction: records with their boxes, cut every kGeometryPageRecords. The
/// trees of new pages are built by BuildTrees (or Finish).
template <typename Record>
struct PageSink {
  std::vector<std::shared_ptr<const typename PagedRecords<Record>::Page>> pages;
  /// Null for a new page until BuildTrees.
  std::vector<std::shared_ptr<const TreePage>> trees;
  /// The boxes of each new page, by page.
  std::vector<std::pair<std::size_t, std::vector<Box>>> pending;
  std::vector<Record> records;
  std::vector<Box> boxes;
  std::size_t count = 0;

  void Add(Record record, const Box& box) {
    records.push_back(std::move(record));
    boxes.push_back(box);
    ++count;
    if (records.size() == kGeometryPageRecords) Cut();
  }
  void Cut() {
    if (records.empty()) return;
    pending.emplace_back(pages.size(), std::exchange(boxes, {}));
    pages.push_back(std::make_shared<const std::vector<Record>>(std::exchange(records, {})));
    trees.emplace_back();
  }
  /// Shares a page of an earlier block with its tree, unchanged.
  void Share(std::shared_ptr<const typename PagedRecords<Record>::Page> page, std::shared_ptr<const TreePage> tree) {
    Cut();
    count += page->size();
    pages.push_back(std::move(page));
    trees.push_back(std::move(tree));
  }
  void BuildTrees() {
    Cut();
    for (auto& [page, pageBoxes] : pending) trees[page] = MakeTreePage(std::move(pageBoxes));
    pending.clear();
  }
  /// Into `records` and `tree`, with the union of the pages' bounds.
  void Finish(PagedRecords<Record>& into, PagedTree& tree, Box& bounds) {
    BuildTrees();
    for (const auto& page : trees) bounds.Extend(page->bounds);
    into.Assign(std::move(pages));
    tree.Assign(std::move(trees));
  }
};

/// Records read in bulk go through in batches of this many, so the scratch stays small.
constexpr std::size_t kReadBatch = 0x10000;

std::uint64_t LayerOf(bool hasLayer, model::EntityId layer) { return hasLayer ? layer.GetValue() : kNoLayer; }

/// The records EdgeRecord makes, for every edge of the context in list order: the fields and
/// end positions read in bulk, the handles made on this thread (they share one count).
void AddEdgeRecords(const model::Entities& context, const model::ContextReads& reads,
                    std::span<const model::EntityId> ids, PageSink<QueryEdge>& sink) {
  std::vector<model::EdgeFields> fields;
  std::vector<model::EntityId> ends;
  std::vector<cgmath::Point3<double>> positions;
  for (std::size_t begin = 0; begin < ids.size(); begin += kReadBatch) {
    const std::span<const model::EntityId> batch = ids.subspan(begin, std::min(kReadBatch, ids.size() - begin));
    fields.resize(batch.size());
    reads.ReadEdges(batch, fields);
    ends.resize(2 * batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      ends[2 * i] = fields[i].start;
      ends[2 * i + 1] = fields[i].end;
    }
    positions.resize(ends.size());
    reads.ReadVertexPositions(ends, positions);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const model::EdgeFields& edge = fields[i];
      QueryEdge record{.edge = model::Edge(context.State(), batch[i]),
                       .layer = LayerOf(edge.has_layer, edge.layer),
                       .hidden = std::uint8_t(edge.hidden ? 1 : 0),
                       .start = edge.start,
                       .end = edge.end,
                       .startPosition = positions[2 * i],
                       .endPosition = positions[2 * i + 1]};
      Box box = Box::FromPoint(record.startPosition);
      box.Extend(record.endPosition);
      sink.Add(std::move(record), box);
    }
  }
}

/// The records FaceRecord makes, for every face of the context with a loop, in list order:
/// loops, uses, edges and positions read in bulk, the point lists made on the model's pool
/// under the rule of model::FaceLoopPoints, the handles on this thread.
void AddFaceRecords(const model::Entities& context, const model::ContextReads& reads,
                    std::span<const model::EntityId> ids, PageSink<QueryFace>& sink) {
  std::vector<model::FaceFields> fields;
  model::ConcatenatedLists<model::EntityId> faceLoops;
  model::ConcatenatedLists<model::EdgeUseFields> loopUses;
  std::vector<model::EntityId> useEdges;
  std::vector<model::EdgeFields> edges;
  std::vector<model::EntityId> starts;
  std::vector<cgmath::Point3<double>> positions;
  std::vector<std::vector<std::vector<cgmath::Point3<double>>>> points;
  std::vector<Box> boxes;
  const cgmath::Affine3<double> identity = cgmath::Affine3<double>::Identity();
  for (std::size_t begin = 0; begin < ids.size(); begin += kReadBatch) {
    const std::span<const model::EntityId> batch = ids.subspan(begin, std::min(kReadBatch, ids.size() - begin));
    fields.resize(batch.size());
    reads.ReadFaces(batch, fields);
    reads.ReadFaceLoops(batch, faceLoops);
    reads.ReadLoopUses(faceLoops.items, loopUses);
    useEdges.resize(loopUses.items.size());
    for (std::size_t u = 0; u < useEdges.size(); ++u) useEdges[u] = loopUses.items[u].edge;
    edges.resize(useEdges.size());
    reads.ReadEdges(useEdges, edges);
    starts.resize(useEdges.size());
    for (std::size_t u = 0; u < starts.size(); ++u) {
      starts[u] = loopUses.items[u].reversed ? edges[u].end : edges[u].start;
    }
    positions.resize(starts.size());
    reads.ReadVertexPositions(starts, positions);
    points.assign(batch.size(), {});
    boxes.assign(batch.size(), Box());
    model::ParallelRanges(batch.size(), [&](std::uint64_t first, std::uint64_t last) {
      for (std::uint64_t f = first; f < last; ++f) {
        auto& loops = points[f];
        loops.resize(faceLoops.starts[f + 1] - faceLoops.starts[f]);
        for (std::size_t l = 0; l < loops.size(); ++l) {
          const std::size_t loop = faceLoops.starts[f] + l;
          const std::size_t from = loopUses.starts[loop];
          std::size_t to = loopUses.starts[loop + 1];
          if (from == to) continue;
          // A vertex starting consecutive uses stands once; uses closing on the first again
          // at the end are dropped.
          while (to - from > 1 && starts[to - 1] == starts[from]) --to;
          loops[l].reserve(to - from);
          model::EntityId previous = starts[from];
          loops[l].push_back(identity.ApplyPoint(positions[from]));
          for (std::size_t u = from + 1; u < to; ++u) {
            if (starts[u] == previous) continue;
            loops[l].push_back(identity.ApplyPoint(positions[u]));
            previous = starts[u];
          }
          for (const cgmath::Point3<double>& point : loops[l]) boxes[f].Extend(point);
        }
      }
    });
    for (std::size_t f = 0; f < batch.size(); ++f) {
      if (points[f].empty()) continue;
      const bool hasArea = std::ranges::any_of(points[f], [](const auto& loop) { return loop.size() >= 3; });
      sink.Add(QueryFace{.face = model::Face(context.State(), batch[f]),
                         .layer = LayerOf(fields[f].has_layer, fields[f].layer),
                         .hidden = std::uint8_t(fields[f].hidden ? 1 : 0),
                         .hasArea = std::uint8_t(hasArea ? 1 : 0),
                         .loops = std::move(points[f])},
               boxes[f]);
    }
  }
}

std::shared_ptr<const QueryGeometry> BuildGeometry(const model::Entities& context) {
  auto geometry = std::make_shared<QueryGeometry>();
  geometry->context = context;
  PageSink<QueryEdge> edges;
  PageSink<QueryFace> faces;
  // Without a model the context has no records.
  if (const std::optional<model::ContextReads> reads = model::ContextReads::Of(context)) {
    AddEdgeRecords(context, *reads, reads->EdgeIds(), edges);
    AddFaceRecords(context, *reads, reads->FaceIds(), faces);
  }
  const bool large = edges.count >= kParallelTreeBoxes && faces.count >= kParallelTreeBoxes;
  BuildSideBySide([&] { edges.BuildTrees(); }, [&] { faces.BuildTrees(); }, large);
  edges.Finish(geometry->edges, geometry->edgeTree, geometry->edgeBounds);
  faces.Finish(geometry->faces, geometry->faceTree, geometry->faceBounds);
  return geometry;
}

/// The pages of `before` with the records of `ids` (ascending) made anew by `make(id)`,
/// which gives none for an id that is no record of the block now. A page is shared as it
/// stands when none of the ids that fall into its id range is a record of it, before or now.
template <typename Record, typename Make>
void UpdatePages(const PagedRecords<Record>& before, const PagedTree& beforeTree, std::span<const std::uint64_t> ids,
                 const Make& make, PageSink<Record>& sink) {
  using Made = decltype(make(std::uint64_t{}));
  auto id = ids.begin();
  const std::size_t pageCount = before.PageCount();
  std::vector<std::pair<std::uint64_t, Made>> made;
  for (std::size_t p = 0; p < pageCount || (p == 0 && id != ids.end()); ++p) {
    // Ids below the next page's first record fall into this page; the last takes the rest.
    const auto limit = p + 1 < pageCount ? std::optional(RecordId(before.SharedPage(p + 1)->front())) : std::nullopt;
    const auto last = limit ? std::lower_bound(id, ids.end(), *limit) : ids.end();
    const std::span<const Record> kept =
        p < pageCount ? std::span<const Record>(*before.SharedPage(p)) : std::span<const Record>();
    const auto findKept = [&](std::uint64_t wanted) {
      const auto found =
          std::ranges::lower_bound(kept, wanted, {}, [](const Record& record) { return RecordId(record); });
      return found != kept.end() && RecordId(*found) == wanted;
    };
    made.clear();
    bool changed = false;
    for (; id != last; ++id) {
      Made fresh = make(*id);
      if (fresh || findKept(*id)) changed = true;
      made.emplace_back(*id, std::move(fresh));
    }
    if (!changed) {
      // A block without pages (no faces yet) has nothing to share.
      if (p < pageCount) sink.Share(before.SharedPage(p), beforeTree.SharedPage(p));
      continue;
    }
    auto record = kept.begin();
    for (auto& [madeId, fresh] : made) {
      for (; record != kept.end() && RecordId(*record) < madeId; ++record) sink.Add(*record, RecordBox(*record));
      if (record != kept.end() && RecordId(*record) == madeId) ++record;
      if (fresh) sink.Add(std::move(fresh->first), fresh->second);
    }
    for (; record != kept.end(); ++record) sink.Add(*record, RecordBox(*record));
    // A page ends where the earlier block's page ended, so that later pages stay shared.
    sink.Cut();
  }
}

/// `previous` after an edit that wrote the entities `touched` (ascending): the records of
/// the edges and faces those entities bear on are made anew, the other pages shared.
std::shared_ptr<const QueryGeometry> UpdateGeometry(const model::Model& model, const QueryGeometry& previous,
                                                    const model::Entities& context,
                                                    std::span<const std::uint64_t> touched) {
  // Each entity written may be an edge or a face that was erased, moved out or rewritten;
  // a vertex bears on its edges, and an edge, edge use or loop on its faces.
  std::vector<std::uint64_t> edgeIds(touched.begin(), touched.end());
  std::vector<std::uint64_t> faceIds(touched.begin(), touched.end());
  const auto addFaces = [&](const model::Edge& edge) {
    for (const model::Face& face : edge.Faces()) faceIds.push_back(face.Id().GetValue());
  };
  for (const std::uint64_t id : touched) {
    const std::optional<model::Entity> entity = model.FindEntity(model::EntityId(id));
    if (!entity) continue;
    switch (entity->Kind()) {
      case model::EntityKind::Vertex:
        for (const model::Edge& edge : model::Vertex(entity->State(), entity->Id()).Edges()) {
          edgeIds.push_back(edge.Id().GetValue());
          addFaces(edge);
        }
        break;
      case model::EntityKind::Edge:
        addFaces(model::Edge(entity->State(), entity->Id()));
        break;
      case model::EntityKind::EdgeUse:
        addFaces(model::EdgeUse(entity->State(), entity->Id()).Edge());
        break;
      case model::EntityKind::Loop: {
        const model::Face face = model::Loop(entity->State(), entity->Id()).Face();
        if (face.IsValid()) faceIds.push_back(face.Id().GetValue());
        break;
      }
      default:
        break;
    }
  }
  for (std::vector<std::uint64_t>* ids : {&edgeIds, &faceIds}) {
    std::ranges::sort(*ids);
    ids->erase(std::ranges::unique(*ids).begin(), ids->end());
  }

  auto geometry = std::make_shared<QueryGeometry>();
  geometry->context = context;
  PageSink<QueryEdge> edges;
  UpdatePages(
      previous.edges, previous.edgeTree, edgeIds,
      [&](std::uint64_t id) -> std::optional<std::pair<QueryEdge, Box>> {
        const std::optional<model::Entity> entity = model.FindEntity(model::EntityId(id));
        if (!entity || entity->Kind() != model::EntityKind::Edge) return std::nullopt;
        model::Edge edge(entity->State(), entity->Id());
        if (!context.Contains(edge)) return std::nullopt;
        return EdgeRecord(std::move(edge));
      },
      edges);
  edges.Finish(geometry->edges, geometry->edgeTree, geometry->edgeBounds);
  PageSink<QueryFace> faces;
  UpdatePages(
      previous.faces, previous.faceTree, faceIds,
      [&](std::uint64_t id) -> std::optional<std::pair<QueryFace, Box>> {
        const std::optional<model::Entity> entity = model.FindEntity(model::EntityId(id));
        if (!entity || entity->Kind() != model::EntityKind::Face) return std::nullopt;
        model::Face face(entity->State(), entity->Id());
        if (!context.Contains(face)) return std::nullopt;
        return FaceRecord(std::move(face));
      },
      faces);
  faces.Finish(geometry->faces, geometry->faceTree, geometry->faceBounds);
  return geometry;
}

/// What every occurrence of one context takes from it, read once per build.
struct ContextItems {
  std::shared_ptr<const QueryGeometry> geometry;
  std::vector<model::Guide> guides;
  std::vector<model::Text> texts;
  std::vector<model::LinearDimension> dimensions;
  std::vector<model::SectionPlane> sectionPlanes;
  std::optional<Box> bounds;
};

/// The build's working state beside the scene.
struct Builder {
  QueryScene& scene;
  const model::Model& model;
  model::Entities rootContext;
  GeometryMap blocks{};
  /// The previous scene's blocks of contexts whose geometry or paint changed, and the
  /// entities the change wrote (ascending); empty when the change set does not name them.
  GeometryMap earlier{};
  std::span<const std::uint64_t> touched{};
  std::unordered_map<std::uint64_t, ContextItems> contexts{};
  /// Some context met so far has an active section plane. Until one has, no occurrence can
  /// have a clip plane: the traversal meets every context of a path before the path's own,
  /// and the root's occurrence comes first in every build.
  bool activePlaneMet = false;
  /// The chunk being filled, and the boxes of its two indexes, made while each record is at hand.
  std::shared_ptr<OccurrenceChunk> open{};
  std::vector<Box> edgeBoxes{};
  std::vector<Box> faceBoxes{};

  const ContextItems& Items(const model::Entities& context) {
    auto [entry, added] = contexts.try_emplace(context.Context());
    if (!added) return entry->second;
    ContextItems& items = entry->second;
    auto [block, built] = blocks.try_emplace(context.Context());
    if (built) block->second = Geometry(context);
    items.geometry = block->second;
    items.guides = context.Guides();
    items.texts = context.Texts();
    items.dimensions = context.Dimensions();
    items.sectionPlanes = context.SectionPlanes();
    if (!items.sectionPlanes.empty()) items.bounds = context.Bounds();
    if (context.ActiveSectionPlane()) activePlaneMet = true;
    return items;
  }

  /// The block of `context`: the earlier one brought up to date where it is at hand and the
  /// entities written are fewer than its records, else one built anew.
  std::shared_ptr<const QueryGeometry> Geometry(const model::Entities& context) {
    const auto found = earlier.find(context.Context());
    if (found != earlier.end()) {
      const QueryGeometry& previous = *found->second;
      if (touched.size() < previous.edges.size() + previous.faces.size()) {
        return UpdateGeometry(model, previous, context, touched);
      }
    }
    return BuildGeometry(context);
  }

  /// The index entries of the occurrence about to be appended: for each kind it has elements
  /// of, the block's bounds carried by the model transform, widened to every turn below a
  /// camera-facing instance.
  void AddIndexBoxes(OccurrenceChunk& chunk, const QueryGeometry& geometry,
                     const cgmath::Affine3<double>& modelTransform, const std::optional<FacingFrame>& facing) {
    const std::uint64_t number = chunk.occurrences.size();
    const auto worldBox = [&](const Box& bounds) {
      const Box box = cgmath::TransformBox(modelTransform, bounds);
      return facing ? model::FacingCameraBounds(facing->frame, box) : box;
    };
    std::optional<Box> edgeBox;
    if (!geometry.edges.empty()) {
      edgeBox = worldBox(geometry.edgeBounds);
      chunk.indexes[0].occurrenceNumbers.push_back(number);
      chunk.indexes[0].bounds.Extend(*edgeBox);
      edgeBoxes.push_back(*edgeBox);
    }
    if (!geometry.faces.empty()) {
      // Faces bounded by the context's edges have the same bounds: the same box.
      const Box faceBox =
          edgeBox && geometry.faceBounds == geometry.edgeBounds ? *edgeBox : worldBox(geometry.faceBounds);
      chunk.indexes[1].occurrenceNumbers.push_back(number);
      chunk.indexes[1].bounds.Extend(faceBox);
      faceBoxes.push_back(faceBox);
    }
  }

  /// The occurrence's record, then its guides, texts, dimensions and section planes; items
  /// whose path cannot take them as leaf are left out.
  void AddOccurrence(const model::ContextOccurrence& occurrence) {
    const ContextItems& items = Items(occurrence.context);
    const std::shared_ptr<const QueryGeometry>& geometry = items.geometry;
    const cgmath::Affine3<double>& transform = occurrence.transformation;
    if (!open) open = std::make_shared<OccurrenceChunk>();
    OccurrenceChunk& chunk = *open;

    std::optional<FacingFrame> facing;
    if (occurrence.facing_camera) {
      facing = FacingFrame{occurrence.facing_camera->transformation, occurrence.facing_camera->step_count};
      chunk.hasFacingCamera = 1;
    }
    std::vector<cgmath::Plane3<double>> clipPlanes;
    if (activePlaneMet) {
      for (const model::detail::AppliedSectionPlane& plane :
           model::detail::ActiveSectionPlanes(rootContext, occurrence.path)) {
        clipPlanes.push_back({plane.point, plane.normal});
      }
      if (!clipPlanes.empty()) chunk.clipped = 1;
    }
    AddIndexBoxes(chunk, *geometry, transform, facing);
    chunk.occurrences.push_back(QueryOccurrence{occurrence.path, transform, geometry, chunk.edgeCount, chunk.faceCount,
                                                facing, transform, std::move(clipPlanes)});
    chunk.edgeCount += geometry->edges.size();
    chunk.faceCount += geometry->faces.size();

    const model::InstancePath& path = occurrence.path;
    for (const model::Guide& guide : items.guides) {
      std::expected<model::InstancePath, model::ModelError> leafPath = path.WithLeaf(guide);
      if (!leafPath) continue;
      chunk.guides.push_back(QueryGuide{guide, std::move(*leafPath), transform.ApplyPoint(guide.Position()),
                                        transform.ApplyVector(guide.Direction()), transform, facing, transform});
    }
    const auto addAnnotation = [&](const model::DrawingElement& element) {
      std::expected<model::InstancePath, model::ModelError> leafPath = path.WithLeaf(element);
      if (!leafPath) return;
      chunk.annotations.push_back(QueryAnnotation{element, std::move(*leafPath), transform, facing, transform});
    };
    for (const model::Text& text : items.texts) addAnnotation(text);
    for (const model::LinearDimension& dimension : items.dimensions) addAnnotation(dimension);
    for (const model::SectionPlane& plane : items.sectionPlanes) {
      std::expected<model::InstancePath, model::ModelError> leafPath = path.WithLeaf(plane);
      if (!leafPath) continue;
      chunk.sectionPlanes.push_back(QuerySectionPlane{plane, std::move(*leafPath), transform, items.bounds});
    }
  }

  /// An occurrence met by a walk: the root's own is a chunk of its own, and a chunk that has
  /// grown large ends where the next root container starts.
  void Visit(const model::ContextOccurrence& occurrence) {
    const std::size_t depth = occurrence.path.Steps().size();
    if (depth <= 1 && open && open->occurrences.size() >= kChunkOccurrences) Close();
    AddOccurrence(occurrence);
    if (depth == 0) Close();
  }

  /// Ends the open chunk: its two trees and its context list; it joins the scene.
  void Close() {
    if (!open) return;
    std::shared_ptr<OccurrenceChunk> chunk = std::exchange(open, nullptr);
    chunk->indexes[0].tree.BuildInCurveOrder(std::exchange(edgeBoxes, {}));
    chunk->indexes[1].tree.BuildInCurveOrder(std::exchange(faceBoxes, {}));
    std::vector<std::uint64_t>& ids = chunk->contexts;
    ids.reserve(chunk->occurrences.size());
    for (const QueryOccurrence& occurrence : chunk->occurrences) {
      if (ids.empty() || ids.back() != occurrence.geometry->context.Context()) {
        ids.push_back(occurrence.geometry->context.Context());
      }
    }
    std::ranges::sort(ids);
    ids.erase(std::ranges::unique(ids).begin(), ids.end());
    ids.shrink_to_fit();
    scene.occurrences.Append(std::move(chunk));
  }

  /// Chunk `c` of `previous`, as it stands.
  void Share(const OccurrenceList& previous, std::size_t c) {
    Close();
    scene.occurrences.Share(previous, c);
  }

  /// The walk from `path` down; code 2 when it fails.
  std::expected<void, ViewportError> Walk(const model::InstancePath& path) {
    std::expected<void, model::ModelError> walked =
        model::VisitContextOccurrences(path, [&](const model::ContextOccurrence& occurrence) { Visit(occurrence); });
    if (!walked) return std::unexpected(ViewportError{2, walked.error().message});
    return {};
  }

  /// The root's occurrence, then for each chunk of `previous` below the root either the chunk
  /// itself or the walks below its root containers.
  std::expected<void, ViewportError> Rebuild(const OccurrenceList& previous, const model::ModelChangeSet& changes) {
    const std::vector<std::uint64_t> changed = ChangedContexts(changes);
    const model::InstancePath& root = scene.rootPath;
    // The root's own chunk comes first and holds its occurrence alone.
    AddReusableBlocks(previous.Chunk(0), changes, blocks, earlier);
    Visit(model::ContextOccurrence{root, root.Context(), root.Transformation(), std::nullopt, std::nullopt,
                                   std::nullopt, model::FindFacingCameraInstance(root)});
    for (std::size_t c = 1; c < previous.ChunkCount(); ++c) {
      if (!MustRebuild(previous, c, changed)) {
        Share(previous, c);
        continue;
      }
      const std::shared_ptr<OccurrenceChunk>& chunk = previous.SharedChunk(c);
      AddReusableBlocks(*chunk, changes, blocks, earlier);
      // The root's containers stand, so the paths to them do too.
      for (const QueryOccurrence& occurrence : chunk->occurrences) {
        if (occurrence.path.Steps().size() != 1) continue;
        if (auto walked = Walk(occurrence.path); !walked) return walked;
      }
      Close();
    }
    return {};
  }
};

/// The index over the chunks with elements of `kind`. The tree depends on the boxes alone,
/// so where `previous` (may be null) lists the same chunks with the same boxes, its upper
/// level is the one a build would make and is shared.
void BuildIndex(QueryScene& scene, ElementIndex& index, std::uint8_t kind, const ElementIndex* previous) {
  index.occurrences = &scene.occurrences;
  index.kind = kind;
  const OccurrenceList& list = scene.occurrences;
  std::vector<Box> boxes;
  std::vector<std::uint64_t> numbers;
  for (std::size_t c = 0; c < list.ChunkCount(); ++c) {
    const ChunkSummary& summary = list.Summary(c);
    if (summary.indexed[kind] == 0) continue;
    boxes.push_back(summary.bounds[kind]);
    numbers.push_back(c);
  }
  if (previous != nullptr && previous->chunks->chunkNumbers == numbers && previous->chunks->tree.boxes == boxes) {
    index.chunks = previous->chunks;
    return;
  }
  auto level = std::make_shared<ChunkLevel>();
  level->chunkNumbers = std::move(numbers);
  level->tree.BuildInCurveOrder(std::move(boxes));
  index.chunks = std::move(level);
}

}  // namespace

std::expected<std::unique_ptr<QueryScene>, ViewportError> BuildQueryScene(const model::Model& model,
                                                                          const QueryScene* previous,
                                                                          const model::ModelChangeSet* changes) {
  std::expected<model::InstancePath, model::ModelError> rootPath = model::InstancePath::Root(model);
  if (!rootPath) return std::unexpected(ViewportError{0, rootPath.error().message});
  auto scene = std::make_unique<QueryScene>(std::move(*rootPath));
  scene->revision = model.GetRevision();
  scene->modelId = model.GetId();
  scene->units = model.UnitSettings();
  for (const model::Layer& layer : model.Layers()) {
    if (!layer.IsVisible()) scene->hiddenLayers.push_back(layer.Id().GetValue());
  }
  std::ranges::sort(scene->hiddenLayers);

  Builder builder{.scene = *scene, .model = model, .rootContext = model.RootContext()};
  const bool reuse = MayReuse(model, previous, changes);
  if (reuse && changes->TouchedEntities()) builder.touched = *changes->TouchedEntities();
  if (reuse && RootContainersStand(*changes) && !previous->occurrences.empty()) {
    if (auto rebuilt = builder.Rebuild(previous->occurrences, *changes); !rebuilt) {
      return std::unexpected(std::move(rebuilt.error()));
    }
  } else {
    if (reuse) {
      for (std::size_t c = 0; c < previous->occurrences.ChunkCount(); ++c) {
        AddReusableBlocks(previous->occurrences.Chunk(c), *changes, builder.blocks, builder.earlier);
      }
    }
    if (auto walked = builder.Walk(scene->rootPath); !walked) return std::unexpected(std::move(walked.error()));
  }
  builder.Close();

  const OccurrenceList& list = scene->occurrences;
  scene->edgeCount = list.Total().edge;
  scene->faceCount = list.Total().face;
  bool clipped = false;
  for (std::size_t c = 0; c < list.ChunkCount(); ++c) {
    const ChunkSummary& summary = list.Summary(c);
    if (summary.hasFacingCamera != 0) scene->hasFacingCamera = 1;
    if (summary.clipped != 0) clipped = true;
    if (summary.hasItems == 0) continue;
    const OccurrenceChunk& chunk = list.Chunk(c);
    scene->guides.insert(scene->guides.end(), chunk.guides.begin(), chunk.guides.end());
    scene->annotations.insert(scene->annotations.end(), chunk.annotations.begin(), chunk.annotations.end());
    scene->sectionPlanes.insert(scene->sectionPlanes.end(), chunk.sectionPlanes.begin(), chunk.sectionPlanes.end());
  }
  // Cuts are made only at occurrences that active planes govern, which are those with clip
  // planes: without any, the cut list is empty.
  if (clipped) {
    if (auto cuts = model::ComputeSectionCuts(model, model::SectionFills::Omitted)) {
      for (const model::SectionCut& cut : *cuts) {
        scene->sectionCutSegments.insert(scene->sectionCutSegments.end(), cut.segments.begin(), cut.segments.end());
      }
    }
  }
  BuildIndex(*scene, scene->edgeIndex, 0, reuse ? &previous->edgeIndex : nullptr);
  BuildIndex(*scene, scene->faceIndex, 1, reuse ? &previous->faceIndex : nullptr);
  return scene;
}

}  // namespace viewport::detail
