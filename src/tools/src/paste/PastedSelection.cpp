#include "tools/src/paste/PastedSelection.h"

#include "model/Entities.h"
#include "model/InstancePath.h"

namespace tools::detail {

// One pass over the pasted elements and one replacement: the cost grows with their number,
// not with its square.
void SelectPasted(model::Selection& selection, const std::vector<model::DrawingElement>& pasted) {
  const std::optional<model::InstancePath>& context = selection.Context();
  if (!context || !context->IsValid() || context->HasLeaf()) {
    selection.Clear();
    return;
  }
  const model::Entities entities = context->Context();
  std::vector<model::DrawingElement> held;
  held.reserve(pasted.size());
  for (const model::DrawingElement& element : pasted) {
    if (entities.Contains(element)) held.push_back(element);
  }
  if (held.empty() || !selection.Apply(held, model::SelectionMode::Replace)) selection.Clear();
}

}  // namespace tools::detail
