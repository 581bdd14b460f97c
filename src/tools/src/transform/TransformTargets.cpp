/*
 * Keeps what a transform tool works on: the selected elements and their outline, segment, vertex,
 * face and guide geometry, which it draws again under a transform as a preview. Capture fills this
 * state, IsCurrent tells whether the stamp and the selection still match it, and RememberSelection
 * renews that reference without touching the captured geometry. DrawPreview and PreviewPointCount
 * work from the captured lists. Two free functions find and select the element under the pointer,
 * counted from the edit context.
 */
#include "tools/TransformTargets.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "model/Entity.h"
#include "model/EntityKind.h"
#include "scene/FaceRenderVertices.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;

/// The triangles of the target faces, mapped into world coordinates by `world`.
void AppendFaceTriangles(const std::vector<model::DrawingElement>& elements, const Affine& world,
                         std::vector<PreviewVertex>& triangles) {
  for (const model::DrawingElement& element : elements) {
    if (element.Kind() != model::EntityKind::Face) continue;
    const model::Face face(element.State(), element.Id());
    if (!face.IsValid()) continue;
    const auto built = scene::BuildFaceRenderVertices(face);
    if (!built) continue;
    const Vector normal = world.ApplyVector(built->normal);
    for (const std::uint32_t index : built->indices) {
      // The indices are expanded, so three consecutive entries make one triangle: a square with 4
      // positions and 6 indices adds 6 entries.
      triangles.push_back({world.ApplyPoint(built->positions[index]), normal});
    }
  }
}

std::vector<Point> Mapped(const std::vector<Point>& points, const Affine& t) {
  std::vector<Point> mapped;
  mapped.reserve(points.size());
  for (const Point& p : points) mapped.push_back(t.ApplyPoint(p));
  return mapped;
}

}  // namespace

// Without a binding the earlier state stays as it was. The stamp is captured before its path and
// transform are read further down.
void TransformTargets::Capture(const ToolContext& context, const std::optional<model::Entity>& hovered) {
  if (!context.binding) return;
  elements = context.binding->selection.get().Elements();
  // A separate copy, because RememberSelection later replaces the snapshot while the captured
  // targets stay in place.
  selectionSnapshot = elements;
  stamp.Capture(context);
  HoverTarget target = ResolveHoverTarget(elements, *stamp.Path(), context.view.get(), hovered);
  outlinePoints = std::move(target.outline);
  facingRecords = std::move(target.facingRanges);
  segmentPoints = std::move(target.stretchPoints);
  movingPoints = std::move(target.stretchMoves);
  copySegmentPoints = std::move(target.rigidPoints);
  vertexPoints = std::move(target.singlePoints);
  guideLines = std::move(target.guideLines);
  faceTriangles.clear();
  AppendFaceTriangles(elements, stamp.Transform(), faceTriangles);
}

void TransformTargets::RememberSelection(const ToolContext& context) {
  if (!context.binding) return;
  stamp.UpdateRevision(context);
  selectionSnapshot = context.binding->selection.get().Elements();
}

// Returns the refusal's message, or an empty string when the copies were selected or there is no
// binding.
std::string TransformTargets::SelectCopies(const ToolContext& context,
                                           const std::vector<model::DrawingElement>& copies) {
  if (!context.binding) return {};
  std::string refusal;
  if (auto selected = context.binding->selection.get().Apply(copies, model::SelectionMode::Replace); !selected) {
    refusal = selected.error().message;
  }
  // Runs after a refusal too, so the snapshot holds whatever is selected now and IsCurrent
  // compares with that.
  RememberSelection(context);
  return refusal;
}

void TransformTargets::Reset() {
  stamp.Reset();
  elements.clear();
  selectionSnapshot.clear();
  outlinePoints.clear();
  facingRecords.clear();
  segmentPoints.clear();
  copySegmentPoints.clear();
  vertexPoints.clear();
  faceTriangles.clear();
  guideLines.clear();
  movingPoints.clear();
  frame = Affine::Identity();
  frameBox = {};
  frameCamera.reset();
  cameraDependent = false;
}

bool TransformTargets::IsCurrent(const ToolContext& context) const {
  if (!stamp.Matches(context)) return false;
  // A matching stamp without a path leaves no selection to compare, and returning here keeps the
  // binding from being read below.
  if (!stamp.Path()) return true;
  const std::vector<model::DrawingElement>& live = context.binding->selection.get().Elements();
  if (live.size() != selectionSnapshot.size()) return false;
  for (std::size_t i = 0; i < live.size(); ++i) {
    // Compared position by position, so the same elements in another order count as a change.
    if (!(live[i] == selectionSnapshot[i])) return false;
  }
  return true;
}

// Copying draws the rigid segments moved as a whole; otherwise the stretch segments are drawn,
// with only their flagged points moved.
void TransformTargets::DrawPreview(viewport::View& view, const Affine& transform, bool copying) const {
  if (!outlinePoints.empty()) {
    const std::vector<Point> outline = TransformPoints(outlinePoints, facingRecords, transform, view);
    if (!outline.empty()) view.AddOverlayLines(outline);
  }
  if (copying) {
    if (!copySegmentPoints.empty())
      view.Overlay().AddLines(viewport::SharedPoints(Mapped(copySegmentPoints, transform)));
  } else if (!segmentPoints.empty()) {
    // One pass over the points, handed to the overlay without a copy: large selections draw
    // millions of them every frame.
    std::vector<Point> segments;
    segments.reserve(segmentPoints.size());
    const std::size_t flagged = std::min(segmentPoints.size(), movingPoints.size());
    for (std::size_t i = 0; i < flagged; ++i) {
      // The choice is made per point, so a segment with one flagged end stretches between its
      // fixed end and its moved one.
      segments.push_back(movingPoints[i] ? transform.ApplyPoint(segmentPoints[i]) : segmentPoints[i]);
    }
    // Points beyond the flags are drawn unmoved: with 6 points and 4 flags, the last 2 are copied
    // as they are.
    segments.insert(segments.end(), segmentPoints.begin() + static_cast<std::ptrdiff_t>(flagged), segmentPoints.end());
    view.Overlay().AddLines(viewport::SharedPoints(std::move(segments)));
  }
  if (!vertexPoints.empty()) view.AddOverlayPoints(Mapped(vertexPoints, transform), 7.0f);
  if (!faceTriangles.empty()) {
    std::vector<Point> positions;
    positions.reserve(faceTriangles.size());
    for (const PreviewVertex& vertex : faceTriangles) positions.push_back(transform.ApplyPoint(vertex.position));
    view.AddOverlayPrimitive(viewport::OverlayPrimitiveKind::Triangles, positions);
  }
  if (!guideLines.empty()) {
    std::vector<viewport::OverlayLine> lines;
    lines.reserve(guideLines.size());
    for (const HoverGuideLine& line : guideLines) {
      // The direction is mapped as a vector, so a translation shifts the line without turning it.
      lines.push_back({transform.ApplyPoint(line.point), transform.ApplyVector(line.direction)});
    }
    view.AddOverlayInfiniteLines(lines);
  }
}

// Counts the same segment list that DrawPreview would draw; a guide line counts as one.
std::uint64_t TransformTargets::PreviewPointCount(bool copying) const {
  return outlinePoints.size() + (copying ? copySegmentPoints.size() : segmentPoints.size()) + vertexPoints.size() +
         faceTriangles.size() + guideLines.size();
}

std::optional<model::DrawingElement> TransformTargetUnderPointer(const std::optional<model::InstancePath>& hit,
                                                                 const model::InstancePath& editPath) {
  if (!hit) return std::nullopt;
  const std::vector<model::DrawingElement>& steps = hit->Steps();
  const std::vector<model::DrawingElement>& context = editPath.Steps();
  if (steps.size() < context.size()) return std::nullopt;
  for (std::size_t i = 0; i < context.size(); ++i) {
    if (!(steps[i] == context[i])) return std::nullopt;
  }
  // The first step below the edit context is the target: with context [A] and hit [A, B, C] this
  // gives B, not the nested C.
  if (steps.size() > context.size()) return steps[context.size()];
  return hit->Leaf();
}

// The context's binding must be set. Gives true once an element is selected, false with the
// selection untouched when no hit lies within the edit context, and an error when picking or
// selecting fails.
std::expected<bool, ToolError> SelectTargetUnderPointer(const ToolContext& context, cgmath::Point2<float> point) {
  constexpr float kPickAperture = 6.0f;
  const EditBinding& binding = *context.binding;
  viewport::PickHelper picker = context.view.get().MakePickHelper(binding.editPath.get());
  if (auto picked = picker.PickPoint(point, kPickAperture); !picked) {
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  const std::optional<model::DrawingElement> element =
      TransformTargetUnderPointer(picker.BestHit(), binding.editPath.get());
  if (!element) return false;
  if (auto selected = binding.selection.get().SelectOnly(*element); !selected) {
    return std::unexpected(ToolError::FromModelError(selected.error()));
  }
  return true;
}

}  // namespace tools
