// Scene comparison.
#include "model/Scene.h"

namespace model {
namespace {

// Compares two scenes field by field with exact equality and no tolerance. The operator checks
// name and camera first, then each optional part: presence must match before the contents are
// dereferenced and compared.
bool SameCamera(const Camera& a, const Camera& b) {
  return a.GetEye() == b.GetEye() && a.GetTarget() == b.GetTarget() && a.GetUp() == b.GetUp() &&
         a.IsPerspective() == b.IsPerspective() && a.GetFieldOfView() == b.GetFieldOfView();
}

bool SameSections(const SceneSections& a, const SceneSections& b) {
  return a.active_planes == b.active_planes && a.show_section_planes == b.show_section_planes &&
         a.section_flag_2 == b.section_flag_2 && a.section_flag_3 == b.section_flag_3;
}

}  // namespace

bool operator==(const Scene& a, const Scene& b) {
  if (a.name != b.name || !SameCamera(a.camera, b.camera)) return false;
  if (a.hidden_layers.has_value() != b.hidden_layers.has_value()) return false;
  // Both are present or both absent here; an absent list differs from an empty one.
  if (a.hidden_layers && *a.hidden_layers != *b.hidden_layers) return false;
  if (a.sections.has_value() != b.sections.has_value()) return false;
  return !a.sections || SameSections(*a.sections, *b.sections);
}

}  // namespace model
