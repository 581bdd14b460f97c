/*
 * Combines two solid groups or components with a boolean operation. The first click selects and
 * remembers one solid, the second runs the operation on the pair and commits it, and for some
 * operations the result becomes the first solid of the next round. Moves and releases share one
 * hover update, which diagnoses the container under the pointer, and a click counts only if no
 * problem was found. The first pick is tied to the selection: once it is deselected or invalid, it
 * is dropped before the next click is judged.
 */
#include "tools/SolidTool.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/SolidBooleans.h"
#include "model/Solids.h"
#include "tools/Tools.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {

namespace {

// The order has to follow the values of SolidOperation, because IndexOf uses the cast value as the
// position. Descriptor hands out tool ids and labels by the same positions.
constexpr std::array<std::string_view, 6> kNames = {"Union", "Subtract", "Intersect", "Trim", "Split", "Outer Shell"};
constexpr std::array<KeyHint, 1> kKeyHints = {{{"ESC", "", "", "Start over"}}};
constexpr float kClickDistance = 4.0f;

// Clamps to the last entry, so a value of 9 gives index 5.
std::size_t IndexOf(SolidOperation operation) {
  return std::min<std::size_t>(static_cast<std::size_t>(operation), kNames.size() - 1);
}

bool IsContainer(const model::DrawingElement& element) {
  return element.Kind() == model::EntityKind::Group || element.Kind() == model::EntityKind::ComponentInstance;
}

/// "not a closed solid" becomes "Not a closed solid.".
std::string Sentence(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  text += '.';
  return text;
}

}  // namespace

SolidTool::~SolidTool() = default;

const ToolDescriptor& SolidTool::Descriptor(std::uint32_t index) {
  static const std::array<ToolDescriptor, 6> descriptors = [] {
    std::array<ToolDescriptor, 6> made{};
    for (std::size_t i = 0; i < made.size(); ++i) {
      made[i].id = kFirstId + static_cast<ToolId>(i);
      made[i].label = std::string(kNames[i]);
    }
    return made;
  }();
  // An index past the end gives the last descriptor.
  return descriptors[std::min<std::size_t>(index, descriptors.size() - 1)];
}

std::string_view SolidTool::OperationName(SolidOperation operation) { return kNames[IndexOf(operation)]; }

void SolidTool::Reset(const ToolContext& context) {
  // The tooltip is emptied only if a rejected hover put it there, so this has to run before hover_
  // is cleared.
  if (hover_ && hover_->problem) context.view.get().SetCursorTooltip(std::string{});
  first_.reset();
  hover_.reset();
  pressed_ = false;
  statusMessage_.clear();
  outline_.Clear();
}

// Accepts a selection of exactly one group or component for which the diagnosis reports nothing; a
// returned text means a problem. On false first_ is left as it was, so callers reset beforehand.
bool SolidTool::TakeSelectionAsFirst(const ToolContext& context) {
  if (!context.binding) return false;
  const std::vector<model::DrawingElement>& elements = context.binding->selection.get().Elements();
  if (elements.size() != 1 || !IsContainer(elements.front())) return false;
  if (model::SolidDiagnostics(elements.front())) return false;
  first_ = elements.front();
  return true;
}

// A first pick must still be valid and selected, otherwise the next click chooses a first solid
// anew. The hover only has to be valid.
void SolidTool::DropStalePicks(const ToolContext& context) {
  if (first_ && (!first_->IsValid() || !context.binding || !context.binding->selection.get().Contains(*first_))) {
    first_.reset();
  }
  if (hover_ && !hover_->entity.IsValid()) hover_.reset();
}

void SolidTool::Activate(const ToolContext& context) {
  Reset(context);
  // A selection that cannot serve as the first solid is emptied, so that selection and first_
  // agree from the start.
  if (!TakeSelectionAsFirst(context) && context.binding) context.binding->selection.get().Clear();
}

void SolidTool::Deactivate(const ToolContext& context) { Reset(context); }
void SolidTool::Suspend(const ToolContext&) { pressed_ = false; }
// Suspend keeps the first pick, and the model or the selection may have changed since, so it is
// checked again here.
void SolidTool::Resume(const ToolContext& context) { DropStalePicks(context); }

void SolidTool::Cancel(const ToolContext& context, CancelReason reason) {
  switch (reason) {
    case CancelReason::Escape:
      // Has to come before Reset, which forgets which element to deselect.
      if (first_ && context.binding) context.binding->selection.get().Remove(*first_);
      Reset(context);
      break;
    case CancelReason::Reselected:
      // The first solid is taken afresh from the new selection. Unlike in Activate, a selection
      // that does not qualify is left in place.
      Reset(context);
      (void)TakeSelectionAsFirst(context);
      break;
    default:
      Reset(context);
      break;
  }
}

bool SolidTool::IsHoverRejected() const { return hover_ && hover_->problem; }

std::string_view SolidTool::Prompt() const {
  // For these two operations the first pick is the cutter and the second the body being cut, which
  // is why Combine passes them in swapped order.
  const bool cuts = operation_ == SolidOperation::Subtract || operation_ == SolidOperation::Trim;
  if (!first_)
    return cuts ? "Click the solid group or component to cut with." : "Click the first solid group or component.";
  if (cuts) return "Click the solid group or component to cut.";
  if (operation_ == SolidOperation::Split) return "Click the second solid group or component.";
  return "Click another solid group or component to add.";
}

std::string_view SolidTool::StatusText() const { return statusMessage_.empty() ? Prompt() : statusMessage_; }

ToolGuidance SolidTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = Prompt();
  guidance.keyHints = kKeyHints;
  return guidance;
}

// Starts by clearing the hover, its message and the tooltip, so each early return leaves no hover.
// Having nothing under the pointer is a success, and only a failed pick is an error.
std::expected<void, ToolError> SolidTool::UpdateHover(const ToolContext& context, cgmath::Point2<float> point) {
  hover_.reset();
  statusMessage_.clear();
  viewport::View& view = context.view.get();
  view.SetCursorTooltip(std::string{});
  if (!context.binding) return {};
  const model::InstancePath& active = context.binding->editPath.get();
  viewport::PickHelper picker = view.MakePickHelper(active);
  if (auto picked = picker.PickPoint(point, 0.0f); !picked)
    return std::unexpected(ToolError::WithCode5(picked.error()));
  const std::optional<model::InstancePath> hit = picker.BestHit();
  const std::size_t depth = active.Steps().size();
  // A hit no deeper than the edit path lies in no container below it, so there is nothing to
  // combine.
  if (!hit || hit->Steps().size() <= depth) return {};
  const model::DrawingElement candidate = hit->Steps()[depth];

  const std::uint64_t revision = context.binding->model.get().GetRevision();
  // The diagnosis is reused while the pointer stays on the same container and the model revision
  // is unchanged. A new revision forces a new one, since an edit may have opened or closed the
  // solid. diagnoses_ counts the real runs.
  if (!diagnosedEntity_ || !(*diagnosedEntity_ == candidate) || diagnosedRevision_ != revision) {
    diagnosedEntity_ = candidate;
    diagnosedRevision_ = revision;
    diagnosis_ = model::SolidDiagnostics(candidate);
    ++diagnoses_;
  }
  hover_ = Hover{candidate, diagnosis_};
  if (diagnosis_) {
    statusMessage_ = Sentence(*diagnosis_);
    view.SetCursorTooltip(std::string{"Not a solid"});
  }
  return {};
}

ToolAnswer SolidTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  DropStalePicks(context);
  if (auto updated = UpdateHover(context, point); !updated) return std::unexpected(updated.error());
  return ToolResult{true};
}

ToolAnswer SolidTool::OnLeftButtonDown(const ToolContext&, Modifiers, cgmath::Point2<float> point) {
  pressPosition_ = point;
  pressed_ = true;
  return ToolResult{true};
}

ToolAnswer SolidTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  // Cleared whatever follows, so a press yields one click at most.
  const bool pressed = std::exchange(pressed_, false);
  const float dx = point.x - pressPosition_.x;
  const float dy = point.y - pressPosition_.y;
  if (!pressed || std::sqrt(dx * dx + dy * dy) > kClickDistance || !context.binding) return ToolResult{true};
  DropStalePicks(context);
  // Hovers again at the release point, so a click does not rely on an earlier move event.
  if (auto updated = UpdateHover(context, point); !updated) return std::unexpected(updated.error());
  if (!hover_ || hover_->problem) return ToolResult{true};
  if (!first_) {
    // Selected before it is remembered, because DropStalePicks would discard a first pick that the
    // selection does not hold.
    if (auto selected = context.binding->selection.get().SelectOnly(hover_->entity); !selected) {
      return std::unexpected(ToolError::FromModelError(selected.error()));
    }
    first_ = hover_->entity;
    return ToolResult{true};
  }
  // Clicking the first solid again changes nothing, as a solid cannot be combined with itself.
  if (hover_->entity == *first_) return ToolResult{true};
  // Copied because Combine takes its argument by reference and resets hover_ on the way.
  const model::DrawingElement second = hover_->entity;
  return Combine(context, second);
}

ToolAnswer SolidTool::Combine(const ToolContext& context, const model::DrawingElement& second) {
  const std::string name(OperationName(operation_));
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(name);
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  const model::Entities entities = context.binding->editPath.get().Context();
  const model::DrawingElement first = *first_;
  const std::array<model::DrawingElement, 2> both = {first, second};

  std::expected<std::vector<model::DrawingElement>, model::ModelError> results;
  // Wraps a single result in the list form that all operations share, and passes an error on
  // unchanged.
  const auto one = [](auto made) -> std::expected<std::vector<model::DrawingElement>, model::ModelError> {
    if (!made) return std::unexpected(std::move(made.error()));
    return std::vector<model::DrawingElement>{*made};
  };
  switch (operation_) {
    case SolidOperation::Union:
      results = one(model::SolidUnion(entities, *operation, both));
      break;
    case SolidOperation::Subtract:
      // The second pick goes first: it is the body that the first pick cuts.
      results =
          one(model::SolidIntersectOrSubtract(entities, *operation, second, first, model::SolidBooleanMode::Subtract));
      break;
    case SolidOperation::Intersect:
      results =
          one(model::SolidIntersectOrSubtract(entities, *operation, first, second, model::SolidBooleanMode::Intersect));
      break;
    // Uses the same swapped order as Subtract. Success may come without an element, which gives an
    // empty list and not an error.
    case SolidOperation::Trim: {
      auto trimmed = model::SolidTrim(entities, *operation, second, first);
      if (!trimmed) {
        results = std::unexpected(std::move(trimmed.error()));
      } else {
        results = std::vector<model::DrawingElement>{};
        if (*trimmed) results->push_back(**trimmed);
      }
      break;
    }
    case SolidOperation::Split: {
      auto parts = model::SolidSplit(entities, *operation, first, second);
      if (!parts) {
        results = std::unexpected(std::move(parts.error()));
      } else {
        results = std::vector<model::DrawingElement>(parts->begin(), parts->end());
      }
      break;
    }
    case SolidOperation::OuterShell:
      results = one(model::SolidOuterShell(entities, *operation, both));
      break;
  }
  if (!results) {
    // first_ is kept here, so after a failed operation another second solid can be clicked
    // straight away.
    operation->Abort();
    return std::unexpected(ToolError{ToolError::kModelOperation, "Could not " + name + ": " + results.error().message});
  }
  auto committed = operation->Commit();
  if (!committed) return std::unexpected(ToolError::FromModelError(committed.error()));

  // The step is committed whatever follows: the answer carries its change set, and a
  // selection that refuses the results is reported on the status line.
  first_.reset();
  hover_.reset();
  if (auto selected = context.binding->selection.get().Apply(*results, model::SelectionMode::Replace); !selected) {
    statusMessage_ = selected.error().message;
  } else if (results->size() == 1 && (operation_ == SolidOperation::Union || operation_ == SolidOperation::Intersect ||
                                      operation_ == SolidOperation::OuterShell)) {
    // By now the result is selected, as a first pick must be, so a third solid can be added with
    // one more click. Subtract, Trim and Split start over with a new first pick.
    first_ = results->front();
  }
  return ToolResult(true, std::move(*committed));
}

void SolidTool::Draw(const ToolContext& context) {
  // Outlines only what a click would accept: a valid container without a problem that is not
  // already the first pick.
  if (!context.binding || !hover_ || hover_->problem || !hover_->entity.IsValid()) return;
  if (first_ && hover_->entity == *first_) return;
  viewport::View& view = context.view.get();
  outline_.Resolve({hover_->entity}, context.binding->editPath.get(), view);
  const std::vector<cgmath::Point3<double>>& points = outline_.PlacedOutline();
  view.SetOverlayColor(0.1f, 0.35f, 1.0f, 1.0f);
  view.SetOverlayLineWidth(3.0f);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);
  if (!points.empty()) view.AddOverlayLines(points);
}

}  // namespace tools
