// Building, reusing and recording the selection highlight.
#include "viewport/SelectionOverlay.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "model/FacingCamera.h"
#include "model/Occurrences.h"
#include "model/TransformationCheck.h"
#include "render/CameraProjection.h"
#include "scene/AnnotationLabels.h"
#include "scene/BoxEdges.h"
#include "scene/FaceRenderVertices.h"
#include "scene/SectionPlaneOutline.h"
#include "viewport/View.h"

namespace viewport {
namespace {

constexpr Rgba kLineColor{1.0f, 0.45f, 0.0f, 1.0f};
constexpr Rgba kFaceColor{1.0f, 0.45f, 0.0f, 0.9f};
constexpr std::uint32_t kStippled = 1;
constexpr float kLineWidth = 2.0f;
constexpr float kGuidePointSize = 9.0f;

/// The display flags the highlight depends on.
struct DisplayFlags {
  bool hiddenGeometry = true;
  bool hiddenObjects = true;
  bool guides = true;
  bool sectionPlanes = true;

  friend bool operator==(const DisplayFlags&, const DisplayFlags&) = default;
};

DisplayFlags FlagsOf(const View* view) {
  if (view == nullptr) return {};
  return {view->ShowsHiddenGeometry(), view->ShowsHiddenObjects(), view->ShowsGuides(), view->ShowsSectionPlanes()};
}

DisplayFlags CachedFlags(const SelectionOverlay& overlay) {
  return {overlay.showsHiddenGeometry, overlay.showsHiddenObjects, overlay.showsGuides, overlay.showsSectionPlanes};
}

bool IsContainer(const model::DrawingElement& element) {
  return element.Kind() == model::EntityKind::Group || element.Kind() == model::EntityKind::ComponentInstance;
}

// Exact comparison: a NaN never matches and forces a recomputation.
bool SameCamera(const model::Camera& a, const model::Camera& b) {
  const auto same = [](const auto& p, const auto& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
  return same(a.GetEye(), b.GetEye()) && same(a.GetTarget(), b.GetTarget()) && same(a.GetUp(), b.GetUp()) &&
         a.IsPerspective() == b.IsPerspective() && a.GetFieldOfView() == b.GetFieldOfView();
}

/// The lists a rebuild fills before they are shared.
struct Collected {
  SelectionOverlay& overlay;
  std::vector<cgmath::Point3<double>> lines;
  std::vector<drawing::InfiniteLine> guideLines;
  std::vector<cgmath::Point3<double>> faceTriangles;
  std::vector<cgmath::Point3<double>> guidePoints;
};

bool CameraLinesCurrent(const SelectionOverlay& overlay, const View* view) {
  if (overlay.cameraLines.empty()) return false;
  if ((view != nullptr) != overlay.hasCamera) return false;
  return view == nullptr || SameCamera(view->Camera(), overlay.camera);
}

void AddContainer(Collected& collected, const model::DrawingElement& element, const cgmath::Affine3<double>& t,
                  bool facingAncestor) {
  SelectionOverlay& overlay = collected.overlay;
  const bool isGroup = element.Kind() == model::EntityKind::Group;
  const model::Container container(element.State(), element.Id(), element.Kind());
  const model::ComponentDefinition definition = container.Definition();
  const std::optional<cgmath::BBox3<double>> box = definition.Bounds();
  if (!box) return;
  const cgmath::Affine3<double> world = t * container.Transformation();
  if (!facingAncestor && !isGroup && definition.FacingCamera()) {
    overlay.cameraBoxes.push_back({*box, world, std::nullopt});
  } else if (!facingAncestor &&
             !model::detail::CachedDefinitionBounds(definition, overlay.definitionBounds).facing_parts.empty()) {
    overlay.cameraBoxes.push_back({*box, world, definition});
  } else {
    scene::CollectEdgeSegments(collected.lines, *box, world);
  }
}

void AddFace(Collected& collected, const model::DrawingElement& element, const cgmath::Affine3<double>& t) {
  const auto vertices = scene::BuildFaceRenderVertices(model::Face(element.State(), element.Id()));
  if (!vertices) return;
  for (const std::uint32_t index : vertices->indices) collected.faceTriangles.push_back(t * vertices->positions[index]);
}

void AddElement(Collected& collected, const model::DrawingElement& element, const cgmath::Affine3<double>& t,
                const std::optional<model::InstancePath>& context, const View* view, bool showHidden,
                bool facingAncestor) {
  switch (element.Kind()) {
    case model::EntityKind::Text:
    case model::EntityKind::LinearDimension:
      collected.overlay.labelElements.push_back(element);
      return;
    case model::EntityKind::SectionPlane: {
      if (!element.IsValid() || (view != nullptr && !view->ShowsSectionPlanes())) return;
      const model::SectionPlane plane(element.State(), element.Id());
      const std::optional<cgmath::BBox3<double>> bounds =
          context ? context->Context().Bounds() : std::optional<cgmath::BBox3<double>>{};
      const scene::SectionPlaneOutline outline = scene::BuildAnnotationGeometry(plane.Plane(), bounds, t);
      collected.lines.insert(collected.lines.end(), outline.segments.begin(), outline.segments.end());
      return;
    }
    case model::EntityKind::Guide: {
      if (!element.IsValid() || (view != nullptr && !view->ShowsGuides())) return;
      const model::Guide guide(element.State(), element.Id());
      const cgmath::Point3<double> point = t * guide.Position();
      if (guide.IsPoint()) {
        collected.guidePoints.push_back(point);
      } else {
        collected.guideLines.push_back({point, t * guide.Direction()});
      }
      return;
    }
    case model::EntityKind::Edge: {
      if (!element.IsValid()) return;
      const model::Edge edge(element.State(), element.Id());
      if (!showHidden && edge.IsSoft()) return;
      collected.lines.push_back(t * edge.Start().Position());
      collected.lines.push_back(t * edge.End().Position());
      return;
    }
    case model::EntityKind::Face:
      if (element.IsValid()) AddFace(collected, element, t);
      return;
    case model::EntityKind::Group:
    case model::EntityKind::ComponentInstance:
      if (element.IsValid()) AddContainer(collected, element, t, facingAncestor);
      return;
    default:
      return;
  }
}

}  // namespace

void CollectContextAnnotations(SelectionOverlay& overlay, const model::Selection& selection, const View* view) {
  overlay.labelElements.clear();
  overlay.cameraBoxes.clear();
  overlay.cameraLines = {};
  overlay.hasCamera = false;
  overlay.definitionBounds.clear();
  Collected collected{overlay, {}, {}, {}, {}};

  const std::optional<model::InstancePath>& context = selection.Context();
  const cgmath::Affine3<double> t = context ? context->Transformation() : cgmath::Affine3<double>::Identity();
  const bool showHidden = view == nullptr || view->ShowsHiddenGeometry();
  const bool facingAncestor = context && model::FindFacingCameraInstance(*context).has_value();

  for (const model::DrawingElement& element : selection.Elements()) {
    if (view != nullptr) {
      if (!context) continue;
      const auto path = IsContainer(element) ? context->Append(element) : context->WithLeaf(element);
      if (!path || !view->IsPathVisible(*path)) continue;
    }
    AddElement(collected, element, t, context, view, showHidden, facingAncestor);
  }
  overlay.lines = std::move(collected.lines);
  overlay.guideLines = std::move(collected.guideLines);
  overlay.faceTriangles = std::move(collected.faceTriangles);
  overlay.guidePoints = std::move(collected.guidePoints);
}

void AppendCameraFacingBox(SelectionOverlay& overlay, std::vector<cgmath::Point3<double>>& lines,
                           const CameraFacingBox& box, const View* view) {
  const cgmath::Affine3<double>& w = box.transformation;
  // A container scaled to nothing cannot be turned (the turn of its parts needs W's inverse).
  if (view == nullptr || !model::IsValidTransformation(w)) {
    scene::CollectEdgeSegments(lines, box.box, w);
    return;
  }
  const model::Camera& camera = view->Camera();
  if (!box.definition) {
    scene::CollectEdgeSegments(lines, box.box, model::FacingCameraRotation(w, camera) * w);
    return;
  }
  const model::detail::DefinitionBounds& bounds =
      model::detail::CachedDefinitionBounds(*box.definition, overlay.definitionBounds);
  if (bounds.facing_parts.empty()) {
    scene::CollectEdgeSegments(lines, bounds.box.value_or(box.box), w);
    return;
  }
  cgmath::BBox3<double> grown = bounds.box.value_or(cgmath::BBox3<double>{});
  const cgmath::Affine3<double> inverse = w.Inverse();
  for (const model::detail::FacingCameraBox& part : bounds.facing_parts) {
    const cgmath::Affine3<double> partWorld = w * part.transformation;
    const cgmath::Affine3<double> shown = inverse * model::FacingCameraRotation(partWorld, camera) * partWorld;
    for (int i = 0; i < 8; ++i) grown.Extend(shown * part.box.Corner(i));
  }
  scene::CollectEdgeSegments(lines, grown, w);
}

void RecordFrameAnnotations(SelectionOverlay& overlay, drawing::OverlayRecorder& recorder,
                            const model::Selection& selection, const View* view, const model::UnitSettings& units) {
  const std::optional<model::InstancePath>& context = selection.Context();
  const std::optional<std::uint64_t> revision =
      context ? context->ModelRevision() : std::optional<std::uint64_t>{};
  const bool open = context && context->HasOpenOperation();
  const DisplayFlags flags = FlagsOf(view);

  const bool reuse = overlay.valid && !open && revision && overlay.revision && *revision == *overlay.revision &&
                     overlay.path == context && overlay.elements == selection.Elements() &&
                     CachedFlags(overlay) == flags;
  if (!reuse) {
    CollectContextAnnotations(overlay, selection, view);
    overlay.path = context;
    overlay.revision = revision;
    overlay.elements = selection.Elements();
    overlay.showsHiddenGeometry = flags.hiddenGeometry;
    overlay.showsHiddenObjects = flags.hiddenObjects;
    overlay.showsGuides = flags.guides;
    overlay.showsSectionPlanes = flags.sectionPlanes;
    overlay.valid = !open;
  }

  if (!overlay.faceTriangles.empty()) {
    recorder.SetColor(kFaceColor);
    recorder.SetStyleWord(kStippled);
    recorder.AddWorld(OverlayPrimitiveKind::Triangles, overlay.faceTriangles);
  }
  recorder.SetStyleWord(0);
  recorder.SetColor(kLineColor);
  recorder.SetLineWidth(kLineWidth);
  recorder.SetLineStyle(LineStyle::Solid);

  if (overlay.cameraBoxes.empty()) {
    if (!overlay.lines.empty()) recorder.AddLines(overlay.lines);
  } else {
    if (!CameraLinesCurrent(overlay, view)) {
      std::vector<cgmath::Point3<double>> cameraLines(overlay.lines.begin(), overlay.lines.end());
      overlay.hasCamera = view != nullptr;
      if (view != nullptr) overlay.camera = view->Camera();
      for (const CameraFacingBox& box : overlay.cameraBoxes) AppendCameraFacingBox(overlay, cameraLines, box, view);
      overlay.cameraLines = std::move(cameraLines);
    }
    recorder.AddLines(overlay.cameraLines);
  }
  if (!overlay.guideLines.empty()) recorder.AddInfiniteLines(overlay.guideLines);
  if (!overlay.guidePoints.empty()) recorder.AddPoints(overlay.guidePoints, kGuidePointSize);

  if (view == nullptr || overlay.labelElements.empty()) return;
  const auto projection = view->Projection();
  if (!projection) return;
  const cgmath::Affine3<double> t = context ? context->Transformation() : cgmath::Affine3<double>::Identity();
  for (const model::DrawingElement& element : overlay.labelElements) {
    if (const auto label = scene::LayoutAnnotationLabels(element, t, units, *projection)) {
      scene::DrawHighlightOutline(recorder, *label, kLineColor);
    }
  }
}

}  // namespace viewport
