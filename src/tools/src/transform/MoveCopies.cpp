// The Move tool's copies: the first "Move Copy", typed arrays and spacings that redo the
// copies inside the same undo step, and the preview of a retyped array.
#include <utility>
#include <vector>

#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "tools/MoveTool.h"
#include "tools/src/transform/MoveShared.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;

/// Copy i of `array`: scaled about `r` by ScaleAt(i), then moved by SpacingAt(i)·d.
Affine CopyTransform(const CopyArray& array, std::uint64_t i, const Point& r, const Vector& d) {
  return Affine::Translation(d * array.SpacingAt(i)) * ScaleAbout(r, array.ScaleAt(i));
}

}  // namespace

ToolAnswer MoveTool::CommitCopies(const ToolContext& context, const Vector& d) {
  viewport::View& view = context.view.get();
  const bool redo = state_ == State::Copies;
  CopyArray array = copyArray_;
  if (redo && IsCopyArrayText(entry_.text)) {
    if (auto parsed = ParseCopyArray(copyArray_, entry_.text)) array = *parsed;
  }
  if (redo && d.x == copyOffset_.x && d.y == copyOffset_.y && d.z == copyOffset_.z && array == copyArray_) {
    entry_.text.clear();
    return ToolResult(true);
  }
  if (!CopiesWithinEntityBound(array.count, targets_.elements.size())) {
    message_ = kTooManyCopiesMessage;
    return ToolResult(true);
  }
  if (!targets_.stamp.Path()) return ToolResult{};
  auto operation = context.binding->model.get().BeginOperation("Move Copy");
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  model::Entities entities = targets_.stamp.Path()->Context();
  if (redo) {
    if (auto reverted = operation->RevertLastCommitted(targets_.stamp.Revision()); !reverted) {
      return std::unexpected(ToolError::FromModelError(reverted.error()));
    }
  }
  const Affine& world = targets_.stamp.Transform();
  const Affine toContext = world.Inverse();
  const Point r = ReferencePosition();
  std::vector<Affine> transforms;
  transforms.reserve(array.count);
  for (std::uint64_t i = 1; i <= array.count; ++i)
    transforms.push_back(toContext * CopyTransform(array, i, r, d) * world);
  auto copied = entities.CopyWithTransform(*operation, targets_.elements, transforms);
  if (!copied) {
    message_ = copied.error().message;
    return ToolResult(true);  // abandoned: a redo's revert goes with it and the copies before stay
  }
  auto changes = redo ? operation->Amend(targets_.stamp.Revision()) : operation->Commit();
  if (!changes) return std::unexpected(ToolError::FromModelError(changes.error()));

  // The copies stand from here on: a refused selection is shown, never returned as a failure.
  lastCopies_ = std::move(*copied);
  std::string refusal = targets_.SelectCopies(context, lastCopies_);
  copyOffset_ = d;
  typedDirection_ = d * (1.0 / cgmath::Length(d));
  copyArray_ = array;
  state_ = State::Copies;
  entry_.text.clear();
  typedDestination_.reset();
  message_ = std::move(refusal);
  view.ClearInferenceLock();
  view.SetCursorTooltip({});
  shiftLock_ = false;
  return ToolResult(true, std::move(*changes), InputReport());
}

void MoveTool::DrawArrayPreview(viewport::View& view) const {
  if (entry_.text.empty() || !message_.empty() || !typedDestination_) return;
  const Point r = ReferencePosition();
  CopyArray array = copyArray_;
  Vector d = *typedDestination_ - r;
  if (IsCopyArrayText(entry_.text)) {
    auto parsed = ParseCopyArray(copyArray_, entry_.text);
    if (!parsed) return;
    array = *parsed;
    d = copyOffset_;
  }
  view.SetOverlayColor(kMoveOrange[0], kMoveOrange[1], kMoveOrange[2], kMoveOrange[3]);
  view.SetOverlayLineWidth(1.5f);
  view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
  const std::uint64_t drawn = CopiesWithinPreviewBudget(array.count, targets_.PreviewPointCount(true));
  for (std::uint64_t i = 1; i <= drawn; ++i) targets_.DrawPreview(view, CopyTransform(array, i, r, d), true);
}

}  // namespace tools
