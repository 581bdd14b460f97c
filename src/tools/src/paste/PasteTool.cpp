/*
 * Supplies the paste tool's descriptor, built on first use and shared afterwards, and returns a
 * placement's change set as a copy.
 */
#include "tools/PasteTool.h"

#include "tools/Tools.h"

namespace tools {

const ToolDescriptor& PasteTool::Descriptor() {
  static const ToolDescriptor descriptor = [] {
    ToolDescriptor d;
    d.id = kId;
    d.label = "Paste";
    return d;
  }();
  return descriptor;
}

std::optional<model::ModelChangeSet> PasteTool::ResultWithSelection(const model::ModelChangeSet& changes) {
  return std::optional<model::ModelChangeSet>(std::in_place, changes);
}

}  // namespace tools
