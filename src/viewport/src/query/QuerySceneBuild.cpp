// Building the query scene: the reuse decision, one record per context occurrence with its
// items, the geometry blocks and the two occurrence indexes.
#include "viewport/QueryScene.h"

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/ChangeCategories.h"
#include "model/FacingCamera.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/Occurrences.h"
#include "model/SectionCuts.h"
#include "model/SectionPlanes.h"
#include "viewport/src/query/GeometryTrees.h"

namespace viewport::detail {
namespace {

using Box = cgmath::BBox3<double>;
using GeometryMap = std::unordered_map<std::uint64_t, std::shared_ptr<const QueryGeometry>>;

/// A block may be shared only across a change set that chains the previous scene to the
/// model as it is now and asks for no full rebuild.
bool MayReuse(const model::Model& model, const QueryScene* previous, const model::ModelChangeSet* changes) {
  return previous != nullptr && changes != nullptr && changes->IsFor(model) && previous->modelId == model.GetId() &&
         previous->revision == changes->RevisionBefore() && changes->RevisionAfter() == model.GetRevision() &&
         !changes->RequiresFullRebuild();
}

/// The previous scene's blocks whose contexts changed neither geometry nor paint.
GeometryMap ReusableBlocks(const QueryScene& previous, const model::ModelChangeSet& changes) {
  GeometryMap blocks;
  for (const QueryOccurrence& occurrence : previous.occurrences) {
    const model::Entities& context = occurrence.geometry->context;
    if ((changes.CategoriesOf(context) & (model::kGeometryChange | model::kMaterialChange)) != 0) continue;
    blocks.try_emplace(context.Context(), occurrence.geometry);
  }
  return blocks;
}

std::shared_ptr<const QueryGeometry> BuildGeometry(const model::Entities& context) {
  auto geometry = std::make_shared<QueryGeometry>();
  geometry->context = context;
  std::vector<model::Edge> edges = context.Edges();
  geometry->edges.reserve(edges.size());
  std::vector<Box> edgeBoxes;
  edgeBoxes.reserve(edges.size());
  for (model::Edge& edge : edges) {
    model::Vertex start = edge.Start();
    model::Vertex end = edge.End();
    QueryEdge record{std::move(edge), std::move(start), std::move(end), {}, {}};
    record.startPosition = record.start.Position();
    record.endPosition = record.end.Position();
    Box box = Box::FromPoint(record.startPosition);
    box.Extend(record.endPosition);
    edgeBoxes.push_back(box);
    geometry->edgeBounds.Extend(box);
    geometry->edges.push_back(std::move(record));
  }
  std::vector<model::Face> faces = context.Faces();
  geometry->faces.reserve(faces.size());
  std::vector<Box> faceBoxes;
  faceBoxes.reserve(faces.size());
  for (model::Face& face : faces) {
    std::vector<std::vector<cgmath::Point3<double>>> loops =
        model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
    if (loops.empty()) continue;
    Box box;
    for (const auto& loop : loops) {
      for (const cgmath::Point3<double>& point : loop) box.Extend(point);
    }
    faceBoxes.push_back(box);
    geometry->faceBounds.Extend(box);
    geometry->faces.push_back(QueryFace{std::move(face), std::move(loops)});
  }
  GeometryTrees trees = BuildGeometryTrees(std::move(edgeBoxes), std::move(faceBoxes));
  geometry->edgeTree = std::move(trees.edgeTree);
  geometry->faceTree = std::move(trees.faceTree);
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
  model::Entities rootContext;
  GeometryMap blocks{};
  std::unordered_map<std::uint64_t, ContextItems> contexts{};
  /// Some context met so far has an active section plane. Until one has, no occurrence can
  /// have a clip plane: the traversal meets every context of a path before the path's own.
  bool activePlaneMet = false;
  bool clipPlanesMet = false;
  /// The boxes of the two occurrence indexes, made while each record is at hand.
  std::vector<Box> edgeBoxes{};
  std::vector<Box> faceBoxes{};

  const ContextItems& Items(const model::Entities& context) {
    auto [entry, added] = contexts.try_emplace(context.Context());
    if (!added) return entry->second;
    ContextItems& items = entry->second;
    auto [block, built] = blocks.try_emplace(context.Context());
    if (built) block->second = BuildGeometry(context);
    items.geometry = block->second;
    items.guides = context.Guides();
    items.texts = context.Texts();
    items.dimensions = context.Dimensions();
    items.sectionPlanes = context.SectionPlanes();
    if (!items.sectionPlanes.empty()) items.bounds = context.Bounds();
    if (context.ActiveSectionPlane()) activePlaneMet = true;
    return items;
  }

  /// The index entries of the occurrence about to be appended: for each kind it has elements
  /// of, the block's bounds carried by the model transform, widened to every turn below a
  /// camera-facing instance.
  void AddIndexBoxes(const QueryGeometry& geometry, const cgmath::Affine3<double>& modelTransform,
                     const std::optional<FacingFrame>& facing) {
    const std::uint64_t number = scene.occurrences.size();
    const auto worldBox = [&](const Box& bounds) {
      const Box box = cgmath::TransformBox(modelTransform, bounds);
      return facing ? model::FacingCameraBounds(facing->frame, box) : box;
    };
    std::optional<Box> edgeBox;
    if (!geometry.edges.empty()) {
      edgeBox = worldBox(geometry.edgeBounds);
      scene.edgeIndex.occurrenceNumbers.push_back(number);
      edgeBoxes.push_back(*edgeBox);
    }
    if (!geometry.faces.empty()) {
      // Faces bounded by the context's edges have the same bounds: the same box.
      faceBoxes.push_back(edgeBox && geometry.faceBounds == geometry.edgeBounds ? *edgeBox
                                                                                 : worldBox(geometry.faceBounds));
      scene.faceIndex.occurrenceNumbers.push_back(number);
    }
  }

  /// The occurrence's record, then its guides, texts, dimensions and section planes; items
  /// whose path cannot take them as leaf are left out.
  void AddOccurrence(const model::ContextOccurrence& occurrence) {
    const ContextItems& items = Items(occurrence.context);
    const std::shared_ptr<const QueryGeometry>& geometry = items.geometry;
    const cgmath::Affine3<double>& transform = occurrence.transformation;

    std::optional<FacingFrame> facing;
    if (occurrence.facing_camera) {
      facing = FacingFrame{occurrence.facing_camera->transformation, occurrence.facing_camera->step_count};
      scene.hasFacingCamera = 1;
    }
    std::vector<cgmath::Plane3<double>> clipPlanes;
    if (activePlaneMet) {
      for (const model::detail::AppliedSectionPlane& plane :
           model::detail::ActiveSectionPlanes(rootContext, occurrence.path)) {
        clipPlanes.push_back({plane.point, plane.normal});
      }
      if (!clipPlanes.empty()) clipPlanesMet = true;
    }
    AddIndexBoxes(*geometry, transform, facing);
    scene.occurrences.push_back(QueryOccurrence{occurrence.path, transform, geometry, scene.edgeCount,
                                                scene.faceCount, facing, transform, std::move(clipPlanes)});
    scene.edgeCount += geometry->edges.size();
    scene.faceCount += geometry->faces.size();

    const model::InstancePath& path = occurrence.path;
    for (const model::Guide& guide : items.guides) {
      std::expected<model::InstancePath, model::ModelError> leafPath = path.WithLeaf(guide);
      if (!leafPath) continue;
      scene.guides.push_back(QueryGuide{guide, std::move(*leafPath), transform.ApplyPoint(guide.Position()),
                                        transform.ApplyVector(guide.Direction()), transform, facing, transform});
    }
    const auto addAnnotation = [&](const model::DrawingElement& element) {
      std::expected<model::InstancePath, model::ModelError> leafPath = path.WithLeaf(element);
      if (!leafPath) return;
      scene.annotations.push_back(QueryAnnotation{element, std::move(*leafPath), transform, facing, transform});
    };
    for (const model::Text& text : items.texts) addAnnotation(text);
    for (const model::LinearDimension& dimension : items.dimensions) addAnnotation(dimension);
    for (const model::SectionPlane& plane : items.sectionPlanes) {
      std::expected<model::InstancePath, model::ModelError> leafPath = path.WithLeaf(plane);
      if (!leafPath) continue;
      scene.sectionPlanes.push_back(QuerySectionPlane{plane, std::move(*leafPath), transform, items.bounds});
    }
  }
};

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
  scene->edgeIndex.kind = 0;
  scene->faceIndex.kind = 1;

  Builder builder{.scene = *scene, .rootContext = model.RootContext()};
  const bool reuse = MayReuse(model, previous, changes);
  if (reuse) builder.blocks = ReusableBlocks(*previous, *changes);
  // The previous scene's size, or else the root context and one occurrence per container in
  // it: what most models hold, so that the records are rarely moved.
  const std::size_t expected = reuse ? previous->occurrences.size()
                                     : 1 + builder.rootContext.Instances().size() + builder.rootContext.Groups().size();
  scene->occurrences.reserve(expected);
  builder.edgeBoxes.reserve(expected);
  builder.faceBoxes.reserve(expected);
  scene->edgeIndex.occurrenceNumbers.reserve(expected);
  scene->faceIndex.occurrenceNumbers.reserve(expected);
  std::expected<void, model::ModelError> walked = model::VisitContextOccurrences(
      scene->rootPath, [&](const model::ContextOccurrence& occurrence) { builder.AddOccurrence(occurrence); });
  if (!walked) return std::unexpected(ViewportError{2, walked.error().message});

  // Cuts are made only at occurrences that active planes govern, which are those with clip
  // planes: without any, the cut list is empty.
  if (builder.clipPlanesMet) {
    if (auto cuts = model::ComputeSectionCuts(model, model::SectionFills::Omitted)) {
      for (const model::SectionCut& cut : *cuts) {
        scene->sectionCutSegments.insert(scene->sectionCutSegments.end(), cut.segments.begin(), cut.segments.end());
      }
    }
  }
  scene->edgeIndex.occurrences = &scene->occurrences;
  scene->faceIndex.occurrences = &scene->occurrences;
  scene->edgeIndex.tree.BuildInCurveOrder(std::move(builder.edgeBoxes));
  scene->faceIndex.tree.BuildInCurveOrder(std::move(builder.faceBoxes));
  return scene;
}

}  // namespace viewport::detail
