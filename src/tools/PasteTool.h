// The placement tool that pasted and imported content is placed with, what a caller passes it,
// and the change set a placement answers with; the registry hands it the content through
// Tools::BeginPaste.
#pragma once

#include <optional>
#include <string>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/EntitySnapshot.h"
#include "model/ModelChangeSet.h"
#include "tools/Tool.h"

namespace tools {

struct ToolDescriptor;

/// What a caller passes besides the content and its transformation.
struct PlacementOptions {
  /// A point of the content, in the snapshot's coordinates, that follows the pointer; empty
  /// for the minimum corner of the content's box.
  std::optional<cgmath::Point3<double>> gripPoint;
  /// The undo step's name.
  std::string operationName = "Paste";
  /// The status text and guidance prompt while placing.
  std::string prompt = "Click to place.";
};

/// The Paste tool (id 15); the registry recognises it by this class.
class PasteTool : public Tool {
 public:
  static constexpr ToolId kId = 15;

  /// "Paste", not listed, no shortcut, no pictures; made once on first use.
  [[nodiscard]] static const ToolDescriptor& Descriptor();

  /// Takes the content placed by `transform` (model coordinates) and shows it under `pointer`.
  /// Without a model binding nothing is kept.
  virtual void Begin(const ToolContext& context, model::EntitySnapshot content,
                     const cgmath::Affine3<double>& transform, cgmath::Point2<float> pointer,
                     PlacementOptions options) = 0;
  /// True while the tool holds something to place.
  [[nodiscard]] virtual bool HasContent() const = 0;

  /// A copy of `changes` to answer a placement with: the same model (a second weak
  /// reference), revisions, categories and contexts. Placement tools pass it as their result's
  /// change set.
  [[nodiscard]] static std::optional<model::ModelChangeSet> ResultWithSelection(const model::ModelChangeSet& changes);
};

}  // namespace tools
