// Capturing, comparing and applying a scene's section state; the section plane view.
#include "application/SectionState.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cgmath/Vector3.h"
#include "model/PlaneTransform.h"

namespace application {
namespace {

/// The root context, then each definition's context, in the model's order.
std::vector<model::Entities> VisitedContexts(const model::Model& model) {
  std::vector<model::Entities> contexts{model.RootContext()};
  for (const model::ComponentDefinition& definition : model.Definitions()) contexts.push_back(definition.Entities());
  return contexts;
}

// The root context's planes come first, then those of each definition. Planes are gathered per
// definition, not per placed instance.
std::vector<model::SectionPlane> AllSectionPlanes(const model::Model& model) {
  std::vector<model::SectionPlane> planes;
  for (const model::Entities& context : VisitedContexts(model)) {
    std::vector<model::SectionPlane> own = context.SectionPlanes();
    planes.insert(planes.end(), own.begin(), own.end());
  }
  return planes;
}

bool Listed(const std::vector<model::EntityId>& ids, model::EntityId id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Records at most one plane id per context, since a context reports its active plane as an
// optional. Contexts without an active plane add nothing, so an empty list means that no section
// is active.
SectionState CaptureSectionState(const model::Model& model, const viewport::View& view) {
  SectionState state;
  for (const model::Entities& context : VisitedContexts(model)) {
    if (std::optional<model::SectionPlane> active = context.ActiveSectionPlane()) {
      state.active_planes.push_back(active->Id());
    }
  }
  // Sorted ids make the stored list independent of the order in which contexts were visited.
  std::sort(state.active_planes.begin(), state.active_planes.end());
  state.show_section_planes = view.ShowsSectionPlanes();
  // The cuts setting goes into section_flag_2 and the fill setting into section_flag_3.
  // ApplySectionDisplay reads them back in the same pairing, so both places must change together.
  state.section_flag_2 = view.ShowsSectionCuts();
  state.section_flag_3 = view.ShowsSectionFill();
  return state;
}

bool SectionStateDiffers(const model::Model& model, const model::Scene& scene) {
  // A scene that stores no sections has nothing to compare with, so it never counts as different.
  if (!scene.sections) return false;
  for (const model::SectionPlane& plane : AllSectionPlanes(model)) {
    // Only planes still in the model are compared. With ids {4, 9} stored and plane 9 since
    // erased, an active plane 4 alone gives no difference. The display flags are not compared.
    if (plane.IsActive() != Listed(scene.sections->active_planes, plane.Id())) return true;
  }
  return false;
}

// Works inside the caller's operation and leaves committing to the caller. The first failing
// change ends the work and is returned, with earlier changes already made in that operation.
std::expected<void, model::ModelError> ApplySectionState(model::ModelOperation& operation,
                                                        const model::Model& model, const model::Scene& scene) {
  if (!scene.sections) return {};
  const std::vector<model::EntityId>& wanted = scene.sections->active_planes;
  const std::vector<model::SectionPlane> planes = AllSectionPlanes(model);
  // Deactivating first keeps a context from holding two active planes between the passes.
  for (const model::SectionPlane& plane : planes) {
    if (plane.IsActive() && !Listed(wanted, plane.Id())) {
      if (auto done = plane.SetActive(operation, false); !done) return done;
    }
  }
  for (const model::SectionPlane& plane : planes) {
    if (!plane.IsActive() && Listed(wanted, plane.Id())) {
      if (auto done = plane.SetActive(operation, true); !done) return done;
    }
  }
  return {};
}

void ApplySectionDisplay(viewport::View& view, const model::Scene& scene) {
  // Without stored sections the view keeps its current display settings.
  if (!scene.sections) return;
  view.SetShowsSectionPlanes(scene.sections->show_section_planes);
  view.SetShowsSectionCuts(scene.sections->section_flag_2);
  view.SetShowsSectionFill(scene.sections->section_flag_3);
}

CameraMoved AlignViewToSectionPlane(model::Camera& camera, const model::SectionPlane& plane,
                                    const model::InstancePath& editPath) {
  const cgmath::Point3<double> target = camera.GetTarget();
  // The distance from eye to target is kept, so the aligned view stands as far from its target as
  // before.
  const double d = cgmath::Length(target - camera.GetEye());
  // A zero or non-finite distance gives no usable eye position, so the camera is left untouched.
  if (d == 0.0 || !std::isfinite(d)) return CameraMoved::No;
  // The plane is given in the coordinates of the edited context, while the camera works in world
  // space.
  std::optional<cgmath::Plane3<double>> world = model::TransformPlane(plane.Plane(), editPath.Transformation());
  if (!world) return CameraMoved::No;
  const cgmath::Vector3<double> n = world->normal;
  // Drops the target perpendicularly onto the plane, which relies on a unit normal. Target (1, 2,
  // 5), origin (0, 0, 3) and normal (0, 0, 1) give a dot product of 2 and the point (1, 2, 3).
  // With d = 10 the eye then sits at (1, 2, -7), looking along the normal.
  const cgmath::Point3<double> onPlane = target - n * cgmath::Dot(target - world->origin, n);
  const cgmath::Vector3<double> up =
      std::abs(n.z) > 0.999 ? cgmath::Vector3<double>{0.0, 1.0, 0.0} : cgmath::Vector3<double>{0.0, 0.0, 1.0};
  camera.SetView(onPlane - n * d, onPlane, up);
  return CameraMoved::Yes;
}

}  // namespace application
