// The oriented box around the transform targets and whether the camera moved it.
#include <cmath>

#include "model/Entity.h"
#include "model/EntityKind.h"
#include "model/FacingCamera.h"
#include "model/Occurrences.h"
#include "tools/TransformTargets.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Affine = cgmath::Affine3<double>;

// Smallest diagonal of the frame box that ComputeFrame accepts, so a lone moving point, whose
// diagonal is 0, gives no usable frame.
constexpr double kMinimumDiagonal = 1e-9;

// The frame of the one selected container, or the context's frame unchanged.
Affine ObjectFrame(const TransformTargets& targets, const viewport::View& view, const Affine& contextFrame) {
  // The size test comes first because front() needs an element. With several targets there is no
  // single object whose axes could be taken.
  if (targets.elements.size() != 1 || !targets.elements.front().IsValid()) return contextFrame;
  const model::DrawingElement& element = targets.elements.front();
  if (element.Kind() == model::EntityKind::Group) {
    return contextFrame * model::Group(element.State(), element.Id()).Transformation();
  }
  if (element.Kind() != model::EntityKind::ComponentInstance) return contextFrame;
  const model::ComponentInstance instance(element.State(), element.Id(), model::EntityKind::ComponentInstance);
  const Affine frame = contextFrame * instance.Transformation();
  if (!instance.Definition().FacingCamera()) return frame;
  // Inside a camera-facing instance the display shows its content unturned.
  const auto& path = targets.stamp.Path();
  if (path && model::FindFacingCameraInstance(*path).has_value()) return frame;
  // The facing rotation stands on the left, so it turns the instance after the instance has been
  // placed.
  return model::FacingCameraRotation(frame, view.Camera()) * frame;
}

// Exact comparison without a tolerance, so the smallest camera move counts as a change, and a
// camera holding NaN differs even from itself.
bool SameCamera(const model::Camera& a, const model::Camera& b) {
  const auto same = [](double x, double y) { return x == y; };  // NaN differs from everything
  const cgmath::Point3<double>& ae = a.GetEye();
  const cgmath::Point3<double>& be = b.GetEye();
  const cgmath::Point3<double>& at = a.GetTarget();
  const cgmath::Point3<double>& bt = b.GetTarget();
  const cgmath::Vector3<double>& au = a.GetUp();
  const cgmath::Vector3<double>& bu = b.GetUp();
  return same(ae.x, be.x) && same(ae.y, be.y) && same(ae.z, be.z) && same(at.x, bt.x) && same(at.y, bt.y) &&
         same(at.z, bt.z) && same(au.x, bu.x) && same(au.y, bu.y) && same(au.z, bu.z) &&
         a.IsPerspective() == b.IsPerspective() && same(a.GetFieldOfView(), b.GetFieldOfView());
}

}  // namespace

// Needs the targets that Capture stored. The frame, box and camera are overwritten even when the
// result is false, so they are usable only after true.
bool TransformTargets::ComputeFrame(viewport::View& view, std::uint32_t useObjectAxes) {
  frameCamera = view.Camera();
  cameraDependent = !facingRecords.empty();
  frame = stamp.Transform();
  // Any value other than 1 keeps the edit context's axes.
  if (useObjectAxes == 1) frame = ObjectFrame(*this, view, frame);
  // A singular frame gives non-finite coordinates, which the result refuses.
  const Affine toFrame = frame.Inverse();
  frameBox = {};
  for (std::size_t i = 0; i < segmentPoints.size(); ++i) {
    // A point without a flag counts as fixed and stays out of the box.
    if (i < movingPoints.size() && movingPoints[i]) frameBox.Extend(toFrame.ApplyPoint(segmentPoints[i]));
  }
  if (stamp.Path()) {
    for (const model::DrawingElement& element : elements) {
      if (element.Kind() != model::EntityKind::Group && element.Kind() != model::EntityKind::ComponentInstance) {
        continue;
      }
      const auto path = stamp.Path()->Append(element);
      if (!path) continue;
      // The bounds come back already measured along the frame's axes, so two opposite corners are
      // enough to extend the box.
      if (const auto box = view.PathBoundsInFrame(*path, toFrame)) {
        frameBox.Extend(box->min);
        frameBox.Extend(box->max);
      }
    }
  }
  const double dx = frameBox.max.x - frameBox.min.x;
  if (!std::isfinite(dx)) return false;
  const double dy = frameBox.max.y - frameBox.min.y;
  const double dz = frameBox.max.z - frameBox.min.z;
  // A flat box passes: sides of 3, 4 and 0 give a diagonal of 5.
  return std::sqrt(dx * dx + dy * dy + dz * dz) >= kMinimumDiagonal;
}

// Without facing records the cameras are not compared at all; with them, a missing remembered
// camera counts as a change.
bool TransformTargets::FrameCameraChanged(const viewport::View& view) const {
  if (!cameraDependent) return false;
  if (!frameCamera) return true;
  return !SameCamera(*frameCamera, view.Camera());
}

}  // namespace tools
