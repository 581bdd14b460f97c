// The Move tool's rotate grips: the box face of one group or component that faces the
// pointer, its four edge middles, the grip under the pointer, their markers, and the press
// that hands the drag to the embedded Rotate tool. The box in the object's own frame does not
// change with the camera, so it is measured once per object path, scene and display.
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/EntityKind.h"
#include "tools/MoveTool.h"
#include "tools/ViewPixels.h"
#include "tools/src/transform/MoveShared.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;

// Measured in view pixels and used twice: the pointer may lie this far from a face for the face to
// count, and a grip must be nearer than this to be hovered.
constexpr float kGripReach = 9.0f;
constexpr std::string_view kGripTooltip = "Drag to rotate";

float PixelDistance(cgmath::Point2<float> a, cgmath::Point2<float> b) { return cgmath::Length(a - b); }

/// The normal `local` of the object's frame in world coordinates: the inverse transpose of
/// the linear part, normalised.
Vector WorldNormal(const Affine& toObject, const Vector& local) {
  // Dotting the columns of the world-to-object map with `local` multiplies by its transpose. For a
  // box axis this gives a vector perpendicular to the face's two edges in the world even when the
  // object is sheared or scaled unevenly, which mapping the axis itself would not.
  const Vector mapped{cgmath::Dot(toObject.x_axis, local), cgmath::Dot(toObject.y_axis, local),
                      cgmath::Dot(toObject.z_axis, local)};
  return cgmath::Normalized(mapped).value_or(mapped);
}

}  // namespace

// Keeps one entry, keyed by path, scene revision and the two display flags; a difference in any of
// them measures again. An empty result is kept too, so an object without bounds is not measured on
// every pointer move. `toObject` is not part of the key, so it must be the inverse of `path`'s own
// transformation, as UpdateGrips passes it.
std::optional<cgmath::BBox3<double>> MoveTool::GripBox(const viewport::View& view, const model::InstancePath& path,
                                                       const Affine& toObject) {
  const std::uint64_t revision = view.QuerySceneRevision();
  const bool hiddenGeometry = view.ShowsHiddenGeometry();
  const bool hiddenObjects = view.ShowsHiddenObjects();
  if (gripBox_ && gripBox_->sceneRevision == revision && gripBox_->showsHiddenGeometry == hiddenGeometry &&
      gripBox_->showsHiddenObjects == hiddenObjects && gripBox_->path == path) {
    return gripBox_->box;
  }
  ++gripBoxMeasures_;
  gripBox_ = GripBoxCache{path, revision, hiddenGeometry, hiddenObjects, view.PathBoundsInFrame(path, toObject)};
  return gripBox_->box;
}

// Works the grips out afresh on a pointer move, a press and a draw. The old record is dropped
// first, so each early return below leaves no grips to draw or press.
void MoveTool::UpdateGrips(const ToolContext& context, cgmath::Point2<float> point) {
  gripHover_.reset();
  viewport::View& view = context.view.get();
  if (!targets_.IsCurrent(context)) {
    Reset(view);
    return;
  }
  if (state_ != State::Reference || copyMode_) return;
  const model::InstancePath& active = context.binding->editPath.get();
  viewport::PickHelper picker = view.MakePickHelper(active);
  if (!picker.PickPoint(point, kMovePickAperture)) return;
  const std::optional<model::InstancePath> hit = picker.BestHit();
  const std::size_t depth = active.Steps().size();

  const std::vector<model::DrawingElement>& selected = context.binding->selection.get().Elements();
  std::optional<model::DrawingElement> object;
  // A single selected element is the object whatever the pick hit, so its grips also show when the
  // pointer is just off it. With two or more selected there is no object and no grips.
  if (selected.size() == 1) {
    object = selected.front();
  } else if (selected.empty() && hit && hit->Steps().size() > depth) {
    // The same rule as the first click: a hit outside the edit context offers nothing.
    object = TransformTargetUnderPointer(hit, active);
  }
  if (!object) return;
  if (object->Kind() != model::EntityKind::Group && object->Kind() != model::EntityKind::ComponentInstance) return;
  const auto path = active.Append(*object);
  if (!path || !view.IsPathVisible(*path)) return;

  const Affine toWorld = path->Transformation();
  const Affine toObject = toWorld.Inverse();
  const std::optional<cgmath::BBox3<double>> box = GripBox(view, *path, toObject);
  const auto ray = view.PickRay(point);
  if (!box || !ray) return;
  // The ray's direction is mapped but not normalised again, so a parameter t means the same point
  // in the object's frame and in the world. The depth test below relies on this when it puts
  // `bestT` into the world ray.
  const Point o = toObject.ApplyPoint(ray->origin);
  const Vector d = toObject.ApplyVector(ray->direction);

  double bestT = std::numeric_limits<double>::infinity();
  int faceAxis = -1;
  double faceSign = 0.0;
  // Tests the faces whose outward normal runs against the ray and keeps the one met first. With d
  // = (0, 0, -1), o.z = 10 and a box from z = 0 to 2, the x and y axes are skipped as parallel,
  // the lower z face is turned away, and the upper one gives t = (2 - 10) / -1 = 8.
  for (int a = 0; a < 3; ++a) {
    if (std::abs(d[a]) < kMoveTiny) continue;
    const int b = (a + 1) % 3;
    const int c = (a + 2) % 3;
    for (const double sigma : {-1.0, 1.0}) {
      if (sigma * d[a] >= 0.0) continue;
      const double bound = sigma < 0.0 ? box->min[a] : box->max[a];
      const double t = (bound - o[a]) / d[a];
      if (t < 0.0 || t >= bestT) continue;
      // A face needs extent along both of its own axes. A flat object with no height therefore
      // offers its z faces but none of its sides.
      if (box->max[b] - box->min[b] < kMoveTiny || box->max[c] - box->min[c] < kMoveTiny) continue;
      Point q = o + d * t;
      // Where the ray meets the plane beside the face, the point is pulled onto the rim and its
      // pixel distance decides. Grips sit on that rim, so without this the pointer would lose them
      // as soon as it slipped outside the face.
      q[b] = std::clamp(q[b], box->min[b], box->max[b]);
      q[c] = std::clamp(q[c], box->min[c], box->max[c]);
      const std::optional<cgmath::Point2<float>> pixel = ProjectToViewPixels(view, toWorld.ApplyPoint(q));
      if (!pixel || PixelDistance(*pixel, point) > kGripReach) continue;
      bestT = t;
      faceAxis = a;
      faceSign = sigma;
    }
  }
  if (faceAxis < 0) return;

  // Something else under the pointer hides the grips when it lies in front of the face. Both
  // depths are compared along the view direction: a face at depth 12 behind a hit at depth 10
  // gives no grips. A hit on the object itself skips the test.
  if (hit) {
    const bool onObject = hit->Steps().size() > depth && hit->Steps()[depth] == *object;
    if (!onObject) {
      const model::Camera& camera = view.Camera();
      const Vector f = cgmath::Normalized(camera.GetTarget() - camera.GetEye()).value_or(Vector{0, 0, -1});
      const Point entry = ray->origin + ray->direction * bestT;
      const double entryDepth = cgmath::Dot(entry - camera.GetEye(), f);
      if (entryDepth - kMoveTiny > picker.HitDepth(0).value_or(0.0)) return;
    }
  }

  Point center{(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2, (box->min.z + box->max.z) / 2};
  center[faceAxis] = faceSign < 0.0 ? box->min[faceAxis] : box->max[faceAxis];
  Vector normal{0, 0, 0};
  normal[faceAxis] = faceSign;
  GripHover record;
  record.object = *object;
  record.faceCenter = toWorld.ApplyPoint(center);
  record.faceNormal = WorldNormal(toObject, normal);
  for (int g = 0; g < 4; ++g) {
    Point grip = center;
    // Pairs of grips share one of the face's two axes. For faceAxis = 2, g = 0 and 1 give k = 0
    // and g = 2 and 3 give k = 1, so the order is min x, max x, min y, max y.
    const int k = (g / 2 + faceAxis + 1) % 3;
    grip[k] = g % 2 == 0 ? box->min[k] : box->max[k];
    record.grips[static_cast<std::size_t>(g)] = toWorld.ApplyPoint(grip);
  }
  float best = kGripReach;
  for (int g = 0; g < 4; ++g) {
    const auto pixel = ProjectToViewPixels(view, record.grips[static_cast<std::size_t>(g)]);
    if (!pixel) continue;
    const float distance = PixelDistance(*pixel, point);
    if (distance < best) {
      best = distance;
      record.hovered = g;
    }
  }
  // Stored even when no grip is within reach, so the markers appear as soon as the face is found;
  // only `hovered` tells whether a press starts a rotation.
  gripHover_ = record;
  if (record.hovered >= 0) view.SetCursorTooltip(std::string(kGripTooltip));
}

ToolAnswer MoveTool::PressGrip(const ToolContext& context, cgmath::Point2<float> point) {
  // Copied because Reset below clears `gripHover_`. The caller must have checked that a record
  // exists and that `hovered` is not negative, since it is used as an index here.
  const GripHover record = *gripHover_;
  if (auto selected = context.binding->selection.get().SelectOnly(record.object); !selected) {
    return std::unexpected(ToolError::FromModelError(selected.error()));
  }
  Reset(context.view.get());
  const auto begun = rotateTool_.BeginGripRotation(context, record.faceCenter, record.faceNormal,
                                                   record.grips[static_cast<std::size_t>(record.hovered)], point);
  if (!begun) return std::unexpected(begun.error());
  return ToolResult(*begun);
}

void MoveTool::DrawGrips(viewport::View& view) const {
  if (!gripHover_) return;
  view.SetOverlayColor(0.9f, 0.1f, 0.1f, 1.0f);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);
  view.SetOverlayLineWidth(2.0f);
  // The marker's ends are offset in pixels after projection, so it keeps its size at any zoom: 14
  // pixels across for the hovered grip, 10 for the others.
  for (int g = 0; g < 4; ++g) {
    const auto pixel = ProjectToViewPixels(view, gripHover_->grips[static_cast<std::size_t>(g)]);
    if (!pixel) continue;
    const float s = g == gripHover_->hovered ? 7.0f : 5.0f;
    const cgmath::Point2<float> marker[] = {
        {pixel->x - s, pixel->y}, {pixel->x + s, pixel->y}, {pixel->x, pixel->y - s}, {pixel->x, pixel->y + s}};
    view.AddOverlayScreenPrimitive(viewport::OverlayPrimitiveKind::Lines, marker);
  }
}

}  // namespace tools
