// Building the query scene: the reuse decision, one record per context occurrence with its
// items, the geometry blocks and the two occurrence indexes.
#include <unordered_map>
#include <utility>

#include "model/ChangeCategories.h"
#include "model/FacingCamera.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/Occurrences.h"
#include "model/SectionCuts.h"
#include "model/SectionPlanes.h"
#include "viewport/QueryScene.h"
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
  const std::vector<model::Edge> edges = context.Edges();
  geometry->edges.reserve(edges.size());
  std::vector<Box> edgeBoxes;
  edgeBoxes.reserve(edges.size());
  for (const model::Edge& edge : edges) {
    QueryEdge record{edge, edge.Start(), edge.End(), {}, {}};
    record.startPosition = record.start.Position();
    record.endPosition = record.end.Position();
    Box box = Box::FromPoint(record.startPosition);
    box.Extend(record.endPosition);
    edgeBoxes.push_back(box);
    geometry->edgeBounds.Extend(box);
    geometry->edges.push_back(std::move(record));
  }
  const std::vector<model::Face> faces = context.Faces();
  geometry->faces.reserve(faces.size());
  std::vector<Box> faceBoxes;
  faceBoxes.reserve(faces.size());
  for (const model::Face& face : faces) {
    std::vector<std::vector<cgmath::Point3<double>>> loops =
        model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
    if (loops.empty()) continue;
    Box box;
    for (const auto& loop : loops) {
      for (const cgmath::Point3<double>& point : loop) box.Extend(point);
    }
    faceBoxes.push_back(box);
    geometry->faceBounds.Extend(box);
    geometry->faces.push_back(QueryFace{face, std::move(loops)});
  }
  GeometryTrees trees = BuildGeometryTrees(std::move(edgeBoxes), std::move(faceBoxes));
  geometry->edgeTree = std::move(trees.edgeTree);
  geometry->faceTree = std::move(trees.faceTree);
  return geometry;
}

/// The occurrence's record, then its guides, texts, dimensions and section planes; items
/// whose path cannot take them as leaf are left out.
void AddOccurrence(QueryScene& scene, const model::Entities& rootContext, const model::ContextOccurrence& occurrence,
                   GeometryMap& blocks) {
  auto [block, added] = blocks.try_emplace(occurrence.context.Context());
  if (added) block->second = BuildGeometry(occurrence.context);
  const std::shared_ptr<const QueryGeometry>& geometry = block->second;
  const cgmath::Affine3<double>& transform = occurrence.transformation;

  std::optional<FacingFrame> facing;
  if (occurrence.facing_camera) {
    facing = FacingFrame{occurrence.facing_camera->transformation, occurrence.facing_camera->step_count};
    scene.hasFacingCamera = 1;
  }
  std::vector<cgmath::Plane3<double>> clipPlanes;
  for (const model::detail::AppliedSectionPlane& plane : model::detail::ActiveSectionPlanes(rootContext, occurrence.path)) {
    clipPlanes.push_back({plane.point, plane.normal});
  }
  scene.occurrences.push_back(QueryOccurrence{occurrence.path, transform, geometry, scene.edgeCount, scene.faceCount,
                                              facing, transform, std::move(clipPlanes)});
  scene.edgeCount += geometry->edges.size();
  scene.faceCount += geometry->faces.size();

  const model::InstancePath& path = occurrence.path;
  for (const model::Guide& guide : occurrence.context.Guides()) {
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
  for (const model::Text& text : occurrence.context.Texts()) addAnnotation(text);
  for (const model::LinearDimension& dimension : occurrence.context.Dimensions()) addAnnotation(dimension);
  const std::vector<model::SectionPlane> sectionPlanes = occurrence.context.SectionPlanes();
  if (sectionPlanes.empty()) return;
  const std::optional<Box> contextBounds = occurrence.context.Bounds();
  for (const model::SectionPlane& plane : sectionPlanes) {
    std::expected<model::InstancePath, model::ModelError> leafPath = path.WithLeaf(plane);
    if (!leafPath) continue;
    scene.sectionPlanes.push_back(QuerySectionPlane{plane, std::move(*leafPath), transform, contextBounds});
  }
}

/// One box per occurrence that has an element of the index's kind: the block's bounds
/// carried by the model transform, widened to every turn below a camera-facing instance.
void BuildElementIndex(ElementIndex& index, const std::vector<QueryOccurrence>& occurrences) {
  index.occurrences = &occurrences;
  std::vector<Box> boxes;
  for (std::uint64_t k = 0; k < occurrences.size(); ++k) {
    const QueryOccurrence& occurrence = occurrences[k];
    const QueryGeometry& geometry = *occurrence.geometry;
    const bool listed = index.kind == 0 ? !geometry.edges.empty() : !geometry.faces.empty();
    if (!listed) continue;
    Box box = cgmath::TransformBox(occurrence.modelTransform, index.kind == 0 ? geometry.edgeBounds : geometry.faceBounds);
    if (occurrence.facing) box = model::FacingCameraBounds(occurrence.facing->frame, box);
    index.occurrenceNumbers.push_back(k);
    boxes.push_back(box);
  }
  index.tree.BuildInCurveOrder(std::move(boxes));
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
  scene->edgeIndex.kind = 0;
  scene->faceIndex.kind = 1;

  GeometryMap blocks = MayReuse(model, previous, changes) ? ReusableBlocks(*previous, *changes) : GeometryMap{};
  const model::Entities rootContext = model.RootContext();
  std::expected<void, model::ModelError> walked =
      model::VisitContextOccurrences(scene->rootPath, [&](const model::ContextOccurrence& occurrence) {
        AddOccurrence(*scene, rootContext, occurrence, blocks);
      });
  if (!walked) return std::unexpected(ViewportError{2, walked.error().message});

  if (auto cuts = model::ComputeSectionCuts(model, model::SectionFills::Omitted)) {
    for (const model::SectionCut& cut : *cuts) {
      scene->sectionCutSegments.insert(scene->sectionCutSegments.end(), cut.segments.begin(), cut.segments.end());
    }
  }
  BuildElementIndex(scene->edgeIndex, scene->occurrences);
  BuildElementIndex(scene->faceIndex, scene->occurrences);
  return scene;
}

}  // namespace viewport::detail
