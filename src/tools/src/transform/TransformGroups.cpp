// World transforms expressed in the edit context, with camera-facing components kept facing.
#include <algorithm>
#include <array>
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

// Lays the transform out as its three axes and then the translation, so that SameTransforms can
// compare entry by entry.
std::array<double, 12> Numbers(const Affine& a) {
  return {a.x_axis.x, a.x_axis.y, a.x_axis.z, a.y_axis.x,      a.y_axis.y,      a.y_axis.z,
          a.z_axis.x, a.z_axis.y, a.z_axis.z, a.translation.x, a.translation.y, a.translation.z};
}

/// Every number of `own` within 1e-9 times the larger of 1 and its largest magnitude of `shared`.
bool SameTransforms(const std::vector<Affine>& own, const std::vector<Affine>& shared) {
  if (own.size() != shared.size()) return false;
  for (std::size_t i = 0; i < own.size(); ++i) {
    const std::array<double, 12> a = Numbers(own[i]);
    const std::array<double, 12> b = Numbers(shared[i]);
    double largest = 1.0;
    for (const double v : a) largest = std::max(largest, std::abs(v));
    for (std::size_t k = 0; k < 12; ++k) {
      // Written as a negated <= so that NaN counts as a difference. When the largest magnitude is
      // 500, entries may differ by 5e-7.
      if (!(std::abs(a[k] - b[k]) <= 1e-9 * largest)) return false;
    }
  }
  return true;
}

}  // namespace

// The first group shares the plain transforms; a camera-facing component whose moves differ from
// them gets a group of its own, with one transform per input in the same order.
std::vector<TransformGroup> TransformTargets::GroupTransforms(const viewport::View& view,
                                                              std::span<const Affine> transforms) const {
  const Affine& toWorld = stamp.Transform();
  const Affine toContext = toWorld.Inverse();
  std::vector<TransformGroup> groups(1);
  groups[0].transforms.reserve(transforms.size());
  // Read right to left: context to world, the move, back to context. In a context scaled by 2, a
  // world move of 1 becomes 0.5.
  for (const Affine& t : transforms) groups[0].transforms.push_back(toContext * t * toWorld);

  const bool insideFacing = stamp.Path() && model::FindFacingCameraInstance(*stamp.Path()).has_value();
  // The camera remembered by ComputeFrame goes before the live one, so the groups agree with the
  // frame the targets were measured in.
  const model::Camera& camera = frameCamera ? *frameCamera : view.Camera();
  for (const model::DrawingElement& element : elements) {
    if (insideFacing || !element.IsValid() || element.Kind() != model::EntityKind::ComponentInstance) {
      groups[0].elements.push_back(element);
      continue;
    }
    const model::ComponentInstance instance(element.State(), element.Id(), model::EntityKind::ComponentInstance);
    if (!instance.Definition().FacingCamera()) {
      groups[0].elements.push_back(element);
      continue;
    }
    const Affine placed = toWorld * instance.Transformation();
    const Affine facing = model::FacingCameraRotation(placed, camera);
    std::vector<Affine> own;
    own.reserve(transforms.size());
    for (const Affine& t : transforms) own.push_back(toContext * model::FacingCameraMove(t, facing, placed) * toWorld);
    if (SameTransforms(own, groups[0].transforms)) {
      groups[0].elements.push_back(element);
    } else {
      groups.push_back({{element}, std::move(own)});
    }
  }
  // Removed only after the loop, since the loop compares facing elements with groups[0]. Without
  // any elements the result is empty.
  if (groups[0].elements.empty()) groups.erase(groups.begin());
  return groups;
}

}  // namespace tools
