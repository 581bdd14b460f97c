// Reads of component-definition handles: the definition's drawing context and its
// camera-facing flag.
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/src/entities/TypedRead.h"

namespace model {

Entities ComponentDefinition::Entities() const {
  return model::Entities(State(), detail::ReadPayload<detail::DefinitionData>(*this).context);
}

bool ComponentDefinition::FacingCamera() const {
  return detail::ReadPayload<detail::DefinitionData>(*this).faces_camera;
}

}  // namespace model
