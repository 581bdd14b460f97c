// The placement tool that pasted and imported content is placed with; the registry hands it
// the content through Tools::BeginPaste.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cgmath/Affine3.h"
#include "model/Entity.h"
#include "model/EntitySnapshot.h"
#include "model/ModelChangeSet.h"
#include "tools/Tool.h"

namespace tools {

/// Content to place and the transform it comes with.
struct PasteContent {
  std::shared_ptr<const model::EntitySnapshot::Data> payload;
  cgmath::Affine3<double> transform;
};

/// How the placement is described: an optional element the tool keeps, the undo name and the
/// hint shown while placing.
struct PastePlacement {
  std::optional<model::DrawingElement> anchor;
  std::string operationName = "Paste";
  std::string hint = "Click to place.";
};

/// The Paste tool (id 15); the registry recognises it by its class.
class PasteTool : public Tool {
 public:
  /// Shows the content at the pointer for placing.
  virtual void Begin(const ToolContext& context, const PasteContent& content, const PastePlacement& placement) = 0;
  /// True while the tool holds something to place.
  [[nodiscard]] virtual bool HasContent() const = 0;

  /// A copy of `changes` for a result that also leaves the placed content selected.
  [[nodiscard]] static std::optional<model::ModelChangeSet> ResultWithSelection(const model::ModelChangeSet& changes) {
    return changes;
  }
};

}  // namespace tools
