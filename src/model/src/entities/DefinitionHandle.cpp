// Reads of component-definition handles: name, plugin data, drawing context and the
// camera-facing flag.
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/src/entities/TypedRead.h"
#include "model/src/entities/HandleAccess.h"

namespace model {

std::string ComponentDefinition::Name() const {
  return detail::ReadPayload<detail::DefinitionData>(*this).name;
}

std::map<std::string, std::string> ComponentDefinition::AllPluginData() const {
  return detail::CopyPluginData(detail::ReadPayload<detail::DefinitionData>(*this).plugin_data);
}

Entities ComponentDefinition::Entities() const {
  // The `model::` prefix is needed because inside this class `Entities` names the method.
  return model::Entities(State(), detail::ReadPayload<detail::DefinitionData>(*this).context);
}

// PlacementOf reads this flag to keep a camera-facing instance's box apart in `facing_parts`,
// since a box that turns with the camera cannot be merged into a fixed one.
bool ComponentDefinition::FacingCamera() const {
  return detail::ReadPayload<detail::DefinitionData>(*this).faces_camera;
}

}  // namespace model
