// The Scale tool's commit: one "Scale" or "Scale Copy" operation, amended by later values.
#include <cmath>
#include <utility>

#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "tools/CopyArray.h"
#include "tools/ScaleTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Affine = cgmath::Affine3<double>;
using State = ScaleTool::State;

constexpr std::string_view kZeroMessage = "Scale cannot be zero.";
constexpr std::string_view kCopyRangeMessage =
    "Copies need finite scale factors between 1e-9 and 1e9; division needs positive factors.";

}  // namespace

// Reached from Enter and from the button release that ends a drag or a second click. Unusable
// values set message_ and return ToolResult(true) with state_ unchanged, while failures to begin,
// revert, amend or commit the operation are returned as errors.
ToolAnswer ScaleTool::Commit(const ToolContext& context) {
  if (!RefreshTargets(context) || state_ == State::Idle) return ToolResult(true);
  // With nothing typed since the last commit there is no new value, so Enter leaves the existing
  // change alone.
  if (state_ == State::Scaled && valueEntry_.text.empty()) return ToolResult(true);
  valueValid_ = ApplyTypedValue(context);
  if (!valueValid_) return ToolResult(true);
  // The negated >= refuses NaN as well as zero. Negative factors pass, and they mirror the object
  // through the anchor.
  for (const double factor : scale_) {
    if (!(std::abs(factor) >= 1e-9)) {
      message_ = kZeroMessage;
      return ToolResult(true);
    }
  }
  std::vector<Triple> factors{scale_};
  // Copying needs one factor triple per copy, and the whole list is checked before the operation
  // begins. A plain scale uses scale_ alone.
  if (copy_) {
    CopyScaleList list = CopyScales();
    if (!list.valid) {
      message_ = kCopyRangeMessage;
      return ToolResult(true);
    }
    if (!CopiesWithinEntityBound(list.scales.size(), targets_.elements.size())) {
      message_ = kTooManyCopiesMessage;
      return ToolResult(true);
    }
    factors = std::move(list.scales);
  }

  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(copy_ ? "Scale Copy" : "Scale");
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  model::Entities entities = targets_.stamp.Path()->Context();
  std::vector<Affine> transforms;
  transforms.reserve(factors.size());
  for (const Triple& s : factors) transforms.push_back(ScaleTransform(s));
  const bool amending = state_ == State::Scaled;
  // A later value is measured from the unscaled geometry, so the earlier change is reverted before
  // the new transforms are applied. After a factor of 2, typing 3 gives 3 times the first size,
  // not 6.
  if (amending) {
    if (auto reverted = operation->RevertLastCommitted(targets_.stamp.Revision()); !reverted) {
      return std::unexpected(ToolError::FromModelError(reverted.error()));
    }
  }
  std::vector<model::DrawingElement> copies;
  for (const TransformGroup& group : targets_.GroupTransforms(context.view.get(), transforms)) {
    if (copy_) {
      auto copied = entities.CopyWithTransform(*operation, group.elements, group.transforms);
      if (!copied) {
        message_ = copied.error().message;
        return ToolResult(true);
      }
      copies.insert(copies.end(), copied->begin(), copied->end());
    } else if (auto moved = entities.TransformEntities(*operation, group.elements, group.transforms.front()); !moved) {
      message_ = moved.error().message;
      return ToolResult(true);
    }
  }
  auto changes = amending ? operation->Amend(targets_.stamp.Revision()) : operation->Commit();
  if (!changes) return std::unexpected(ToolError::FromModelError(changes.error()));

  // The change stands from here on: a refused selection is shown, never returned as a failure.
  std::string refusal = copy_ ? targets_.SelectCopies(context, copies) : std::string();
  lastCopies_ = std::move(copies);
  targets_.RememberSelection(context);
  state_ = State::Scaled;
  buttonDown_ = false;
  // Kept so that deleting typed text can return to these values and a typed count can start from
  // the committed factor.
  committedScale_ = scale_;
  committedCopyCount_ = copyCount_;
  committedDivide_ = divide_;
  // Empty text together with State::Scaled makes the next Enter return early.
  valueEntry_.text.clear();
  valueValid_ = true;
  message_ = std::move(refusal);
  return ToolResult(true, std::move(*changes));
}

}  // namespace tools
