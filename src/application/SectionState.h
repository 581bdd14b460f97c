// A scene's section state: capturing it from the model and the view, telling whether showing
// a scene would change the active section planes, applying it, and aiming the camera at a
// section plane.
#pragma once

#include <expected>

#include "viewport/View.h"
#include "model/Camera.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"
#include "model/Scene.h"

namespace application {

/// The ids of the active section planes (sorted ascending) and the view's three section
/// display flags, as a scene keeps them.
using SectionState = model::SceneSections;

/// The active plane of the root context and of each definition's context, and the view's flags.
[[nodiscard]] SectionState CaptureSectionState(const model::Model& model, const viewport::View& view);

/// Whether some section plane's active flag differs from the scene's list; false for a scene
/// without a section state. The display flags are not compared.
[[nodiscard]] bool SectionStateDiffers(const model::Model& model, const model::Scene& scene);

/// Deactivates the active planes not listed, then activates the listed inactive ones, inside
/// `operation`; the first model error ends the call.
[[nodiscard]] std::expected<void, model::ModelError> ApplySectionState(model::ModelOperation& operation,
                                                                      const model::Model& model,
                                                                      const model::Scene& scene);

/// Sets the view's three section display flags from a scene that has a section state.
void ApplySectionDisplay(viewport::View& view, const model::Scene& scene);

/// Whether the camera was moved to look squarely along the plane's normal at the target's
/// projection onto the plane (in world space through the edit path).
enum class CameraMoved : bool { No = false, Yes = true };
[[nodiscard]] CameraMoved AlignViewToSectionPlane(model::Camera& camera, const model::SectionPlane& plane,
                                                  const model::InstancePath& editPath);

}  // namespace application
