#include "tools/PasteTool.h"

namespace tools {

std::optional<model::ModelChangeSet> PasteTool::ResultWithSelection(const model::ModelChangeSet& changes) {
  return std::optional<model::ModelChangeSet>(std::in_place, changes);
}

}  // namespace tools
