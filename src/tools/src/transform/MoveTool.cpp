// The Move tool's lifecycle, pointer and key slots, first click, move commit and drawing.
#include "tools/MoveTool.h"

#include <cmath>
#include <utility>

#include "model/Entities.h"
#include "model/EntityKind.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "tools/ToolHelpers.h"
#include "tools/src/transform/MoveShared.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;
using State = MoveTool::State;

constexpr std::string_view kNothingMessage = "Click a vertex, edge, face, group, or component to move.";
constexpr std::string_view kVertexCopyMessage =
    "Select an edge, face, group, or component to copy; a single vertex can only be moved.";

/// The vertex belongs to `context`: its edges live there (a vertex without edges gives no
/// endpoint to click).
bool ContextHoldsVertex(const model::Entities& context, const model::Vertex& vertex) {
  // Only the first edge is asked, as an edge and its end vertices belong to the same entities
  // collection.
  if (!vertex.IsValid()) return false;
  const std::vector<model::Edge> edges = vertex.Edges();
  return !edges.empty() && context.Contains(edges.front());
}

struct Rgb {
  float r, g, b;
};

/// The rubber band's colour from the point's axis inference, else the view's lock.
Rgb BandColor(const viewport::InputPoint& point, viewport::InferenceLock lock) {
  using Kind = viewport::InferenceKind;
  // An inference of the point itself comes before the lock. The lock supplies the same hue when
  // the point does not report the axis, and without either the band is dark grey.
  if (point.HasInference(Kind::RedAxis)) return {0.85f, 0.1f, 0.1f};
  if (point.HasInference(Kind::GreenAxis)) return {0.1f, 0.65f, 0.15f};
  if (point.HasInference(Kind::BlueAxis)) return {0.1f, 0.25f, 0.9f};
  if (point.HasInference(Kind::PerpendicularToEdge)) return {0.78f, 0.1f, 0.72f};
  switch (lock) {
    case viewport::InferenceLock::RedAxis:
      return {0.85f, 0.1f, 0.1f};
    case viewport::InferenceLock::GreenAxis:
      return {0.1f, 0.65f, 0.15f};
    case viewport::InferenceLock::BlueAxis:
      return {0.1f, 0.25f, 0.9f};
    case viewport::InferenceLock::Perpendicular:
      return {0.78f, 0.1f, 0.72f};
    default:
      return {0.1f, 0.1f, 0.1f};
  }
}

}  // namespace

// ---- Lifecycle ------------------------------------------------------------------------------

void MoveTool::Reset(viewport::View& view) {
  // Returns to waiting for the first click. The embedded Rotate tool, the selection and the
  // measured grip box are left alone, and so is `pointerPoint_`, which Draw needs to find the
  // grips again without a new pointer move.
  gripHover_.reset();
  lastCopies_.clear();
  copyMode_ = false;
  textMode_ = false;
  state_ = State::Reference;
  copyOffset_ = {0, 0, 0};
  copyArray_ = {};
  vertexTarget_.reset();
  targets_.Reset();
  entry_.text.clear();
  message_.clear();
  typedDestination_.reset();
  current_.Clear();
  reference_.reset();
  buttonHeld_ = false;
  // Cleared together with the view's lock, so the flag cannot outlast the lock it goes with.
  shiftLock_ = false;
  view.ClearInferenceLock();
  view.SetCursorTooltip({});
}

void MoveTool::Deactivate(const ToolContext& context) {
  rotateTool_.Deactivate(context);
  Reset(context.view.get());
}

void MoveTool::Cancel(const ToolContext& context, CancelReason) { Deactivate(context); }

void MoveTool::Suspend(const ToolContext& context) {
  rotateTool_.Suspend(context);
  // The release may go elsewhere while the tool is suspended. With the flag cleared, a release
  // that arrives after Resume is not taken for a click.
  buttonHeld_ = false;
}

void MoveTool::Resume(const ToolContext& context) {
  rotateTool_.Resume(context);
  if (!targets_.IsCurrent(context)) Reset(context.view.get());
}

// ---- The input point ------------------------------------------------------------------------

Point MoveTool::ReferencePosition() const { return reference_ ? reference_->Position() : Point{}; }

// Solves the point under the pointer and shows its label. Stale targets reset the tool and still
// count as success, so callers must look at `state_` and `current_` afterwards rather than assume
// that a point was found.
std::expected<void, ToolError> MoveTool::UpdateInputPoint(const ToolContext& context, cgmath::Point2<float> point) {
  viewport::View& view = context.view.get();
  // Recorded before any return: text mode measures its offset from this alone, and the key
  // handlers solve again at this position.
  pointerPoint_ = point;
  if (!targets_.IsCurrent(context)) {
    Reset(view);
    return {};
  }
  // The point is frozen while a value is typed, while copies can still be redone and while texts
  // are carried. This return comes before the message is cleared, so a refusal stays visible as
  // the pointer moves.
  if (!entry_.text.empty() || state_ == State::Copies || (state_ == State::Destination && textMode_)) return {};
  message_.clear();
  const model::InstancePath& path = context.binding->editPath.get();
  // Once the reference is fixed, the point is solved against it, so that inferences such as an
  // axis direction start from there.
  const auto solved = state_ == State::Destination && reference_ ? current_.PickFrom(view, path, point, *reference_)
                                                                 : current_.Pick(view, path, point);
  if (!solved) {
    view.SetCursorTooltip({});
    return std::unexpected(ToolError::WithCode5(solved.error()));
  }
  view.SetCursorTooltip(std::string(current_.Label()));
  return {};
}

// Reports the position that counts in the current state: the end of the last copy move, then the
// typed destination, then the point under the pointer. Typed text that gives no destination
// reports nothing rather than the frozen point.
std::optional<InputPointReport> MoveTool::InputReport() const {
  if (state_ == State::Copies) return InputPointReport{{}, ReferencePosition() + copyOffset_};
  if (!entry_.text.empty()) {
    if (typedDestination_) return InputPointReport{{}, *typedDestination_};
    return std::nullopt;
  }
  if (!current_.IsValid() || (state_ == State::Destination && textMode_)) return std::nullopt;
  return ReportOf(current_);
}

ToolAnswer MoveTool::HandledWithReport() const { return ToolResult(true, std::nullopt, InputReport()); }

// ---- Pointer slots --------------------------------------------------------------------------

ToolAnswer MoveTool::OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  if (rotateTool_.IsEngaged()) return rotateTool_.OnPointerMove(context, modifiers, point);
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  // Grips are offered only before the first click. The state is read after UpdateInputPoint
  // because that call may have reset the tool.
  if (state_ == State::Reference) UpdateGrips(context, point);
  return HandledWithReport();
}

ToolAnswer MoveTool::OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  // A finished rotation is put away and this same press goes on as a Move press; a rotation still
  // running takes the press itself.
  if (rotateTool_.IsFinished()) {
    rotateTool_.Deactivate(context);
  } else if (rotateTool_.IsEngaged()) {
    return rotateTool_.OnLeftButtonDown(context, modifiers, point);
  }
  viewport::View& view = context.view.get();
  // A new press ends the time in which copies can be redone. The copies stay in the model, and a
  // value typed later no longer changes them.
  if (state_ == State::Copies) Reset(view);
  if (state_ == State::Reference) {
    if (targets_.IsCurrent(context)) {
      // Found again at the press position, so a press without a pointer move before it still meets
      // the right grip. PressGrip returns before `buttonHeld_` is set, so Move does not treat the
      // release as its own click.
      UpdateGrips(context, point);
      if (gripHover_ && gripHover_->hovered >= 0) return PressGrip(context, point);
    } else {
      Reset(view);
    }
  }
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  pressPoint_ = point;
  buttonHeld_ = true;
  return HandledWithReport();
}

ToolAnswer MoveTool::OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  if (rotateTool_.IsEngaged()) return rotateTool_.OnLeftButtonUp(context, modifiers, point);
  // A release without a press that Move took itself is left unhandled.
  if (!buttonHeld_) return ToolResult{};
  buttonHeld_ = false;
  // A release far enough from its press to be a drag neither takes targets nor commits; the tool
  // stays in its state and waits for a click.
  if (IsDrag(pressPoint_, point)) return HandledWithReport();
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  // An invalid point is let through in two cases: a first click may still land on a screen text,
  // which needs no point in space, and text mode has cleared `current_` on purpose.
  if (!context.binding || (!current_.IsValid() && state_ != State::Reference && !textMode_)) {
    return HandledWithReport();
  }
  if (state_ != State::Reference) return CommitMove(context);
  return TakeTargets(context, point);
}

// The first click: settles what is moved, captures it and fixes the reference. An existing
// selection is kept as it is and the click only gives the reference; with an empty one the click
// chooses the target. The caller must have checked `context.binding`.
ToolAnswer MoveTool::TakeTargets(const ToolContext& context, cgmath::Point2<float> point) {
  viewport::View& view = context.view.get();
  const EditBinding& binding = *context.binding;
  model::Selection& selection = binding.selection.get();
  const model::InstancePath& path = binding.editPath.get();
  const model::Entities entities = path.Context();
  if (selection.Elements().empty()) {
    viewport::PickHelper picker = view.MakePickHelper(path);
    if (auto picked = picker.PickPoint(point, kMovePickAperture); !picked) {
      return std::unexpected(ToolError::WithCode5(picked.error()));
    }
    const std::optional<model::InstancePath> hit = picker.BestHit();
    const std::optional<model::DrawingElement> leaf = picker.HitElement(0);
    // A hit outside the edit context gives none: it selects nothing and offers no vertex.
    const std::optional<model::DrawingElement> under = TransformTargetUnderPointer(hit, path);
    std::optional<model::DrawingElement> chosen;
    // Asked first, because a screen text can be clicked where no valid input point exists; every
    // later choice needs one.
    if (leaf && leaf->Kind() == model::EntityKind::Text && model::Text(leaf->State(), leaf->Id()).IsScreenText() &&
        entities.Contains(*leaf)) {
      chosen = leaf;
    } else if (!current_.IsValid()) {
      return HandledWithReport();
    } else if (under && hit->Steps().size() > path.Steps().size()) {
      chosen = under;
    } else if (const std::optional<model::Vertex> vertex = current_.Vertex();
               !copyMode_ && vertex && current_.IsOnEntity(path) && ContextHoldsVertex(entities, *vertex)) {
      vertexTarget_ = vertex;
    } else if (under) {
      chosen = under;
    }
    if (chosen) {
      if (auto selected = selection.SelectOnly(*chosen); !selected) {
        return std::unexpected(ToolError::FromModelError(selected.error()));
      }
    }
  }
  const std::vector<model::DrawingElement>& elements = selection.Elements();
  if (elements.empty() && !vertexTarget_) {
    message_ = kNothingMessage;
    return ToolResult(true);
  }
  // Text mode needs every target to be a screen text: one text and one edge give 1 against 2 and
  // move in space. The vertex is tested first because with a vertex target the selection is empty,
  // and 0 == 0 would otherwise pass for text mode.
  textMode_ = !vertexTarget_ && CollectScreenTexts(elements).size() == elements.size();
  if (!textMode_ && !current_.IsValid()) return HandledWithReport();
  targets_.Capture(context, vertexTarget_ ? std::optional<model::Entity>(*vertexTarget_) : std::nullopt);
  state_ = State::Destination;
  if (textMode_) {
    // Texts move by pixels from here, so no reference is set, copying is switched off and the
    // point and its lock are cleared.
    textStart_ = point;
    copyMode_ = false;
    current_.Clear();
    view.ClearInferenceLock();
    view.SetCursorTooltip({});
    return ToolResult(true);
  }
  reference_.emplace();
  // A fixed copy of the clicked point; `current_` goes on following the pointer, and the move is
  // the difference between the two.
  reference_->AssignFixed(current_);
  entry_.units = binding.model.get().UnitSettings();
  return HandledWithReport();
}

// ---- The commit -----------------------------------------------------------------------------

ToolAnswer MoveTool::CommitMove(const ToolContext& context) {
  viewport::View& view = context.view.get();
  if (!targets_.IsCurrent(context)) {
    Reset(view);
    return ToolResult{};
  }
  if (state_ == State::Reference) return ToolResult{};
  // Enter after a copy with nothing typed is consumed, so it does not make the same copies again.
  if (state_ == State::Copies && entry_.text.empty()) return ToolResult(true);
  if (textMode_) return CommitTexts(context);
  Point destination;
  if (!entry_.text.empty()) {
    // Parsed again at the commit so that the destination belongs to the text as it now stands.
    // Text that cannot be read leaves no destination, and the entry stays for correction.
    ParseTypedValue(context);
    if (!typedDestination_) return HandledWithReport();
    destination = *typedDestination_;
  } else {
    if (!current_.IsValid()) return HandledWithReport();
    destination = current_.Position();
  }
  const Vector d = destination - ReferencePosition();
  // A second click on the reference point moves nothing and leaves the tool waiting for a
  // destination.
  if (!(cgmath::Length(d) > kMoveTiny)) return HandledWithReport();
  if (copyMode_) return CommitCopies(context, d);

  const EditBinding& binding = *context.binding;
  const model::InstancePath& path = binding.editPath.get();
  // The entities are stored in the edit context's frame, so the world offset is turned into that
  // frame as a direction, without its translation. In a context scaled by 2, a world offset of
  // (10, 0, 0) becomes (5, 0, 0). CommitCopies gets the world offset and does its own conversion.
  const Vector local = path.Transformation().Inverse().ApplyVector(d);
  auto operation = binding.model.get().BeginOperation("Move");
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  model::Entities entities = path.Context();
  std::expected<void, model::ModelError> moved;
  if (vertexTarget_) {
    const model::Vertex vertices[] = {*vertexTarget_};
    const Vector offsets[] = {local};
    moved = entities.MoveVertices(*operation, vertices, offsets);
  } else {
    moved = entities.TransformEntities(*operation, targets_.elements, Affine::Translation(local));
  }
  // Screen texts among the targets follow inside the same operation, so one undo takes back the
  // whole move. If they are refused, the entities do not move either.
  if (moved) {
    if (const std::optional<cgmath::Point2<float>> offset = TextScreenDelta(view, destination)) {
      moved = MoveScreenTexts(*operation, view, *offset);
    }
  }
  if (!moved) {
    message_ = moved.error().message;
    return HandledWithReport();  // the operation is abandoned as it goes out of scope
  }
  auto changes = operation->Commit();
  if (!changes) return std::unexpected(ToolError::FromModelError(changes.error()));
  // Taken before Reset, which clears the typed destination and the current point it is built from.
  std::optional<InputPointReport> report = InputReport();
  Reset(view);
  return ToolResult(true, std::move(*changes), std::move(report));
}

// ---- Keys -----------------------------------------------------------------------------------

ToolAnswer MoveTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) {
  if (rotateTool_.IsEngaged()) return rotateTool_.OnKeyDown(context, key, repeat, modifiers);
  viewport::View& view = context.view.get();
  if (!targets_.IsCurrent(context)) {
    Reset(view);
    return ToolResult{};
  }
  if (key == ToolKey::Backspace && state_ != State::Reference) {
    entry_.Backspace();
    ParseTypedValue(context);
    // With the last character gone the pointer counts again. The point was frozen during typing,
    // so it is solved at the latest pointer position.
    if (entry_.text.empty()) {
      if (auto updated = UpdateInputPoint(context, pointerPoint_); !updated) return std::unexpected(updated.error());
    }
    return HandledWithReport();
  }
  if (key == ToolKey::Enter && state_ != State::Reference) {
    // A held Enter is consumed without committing again.
    if (repeat) return ToolResult(true);
    return CommitMove(context);
  }
  // The mode and lock keys act only while the pointer gives the destination. Repeats are turned
  // away here too, so holding Ctrl does not flip the copy mode back and forth.
  if (state_ == State::Copies || repeat || !entry_.text.empty() || (state_ == State::Destination && textMode_)) {
    return ToolResult{};
  }
  if (key == ToolKey::Ctrl) {
    // A lone vertex cannot be copied: the mode stays off and the message says why. Before the
    // first click there is no vertex target, so the mode can be set in advance, and TakeTargets
    // then does not take a vertex.
    if (vertexTarget_) {
      message_ = kVertexCopyMessage;
    } else {
      copyMode_ = !copyMode_;
      message_.clear();
    }
    return ToolResult(true);
  }
  // 0 means the key is not a lock key in use here and 1 that it was handled with nothing more to
  // do. Any other answer solves the point again at once, so the lock shows without a pointer move.
  const std::uint32_t answer = HandleInferenceLockKey(shiftLock_, view, key, current_);
  if (answer == 0) return ToolResult{};
  if (answer == 1) return ToolResult(true);
  if (auto updated = UpdateInputPoint(context, pointerPoint_); !updated) return std::unexpected(updated.error());
  return HandledWithReport();
}

ToolAnswer MoveTool::OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) {
  if (rotateTool_.IsEngaged()) return rotateTool_.OnKeyUp(context, key, modifiers);
  // Consumed to match the press, which OnKeyDown handles in the same states.
  if (key == ToolKey::Backspace && state_ != State::Reference) return ToolResult(true);
  return ToolResult(HandleInferenceLockKeyUp(shiftLock_, context.view.get(), key));
}

// ---- Drawing --------------------------------------------------------------------------------

void MoveTool::Draw(const ToolContext& context) {
  if (rotateTool_.IsEngaged()) {
    rotateTool_.Draw(context);
    return;
  }
  viewport::View& view = context.view.get();
  if (!targets_.IsCurrent(context)) {
    Reset(view);
    return;
  }
  if (state_ == State::Copies) {
    DrawArrayPreview(view);
    return;
  }
  if (state_ == State::Reference) {
    // Found again on each draw at the last pointer position, since the camera or the scene may
    // have changed without a pointer move.
    UpdateGrips(context, pointerPoint_);
    DrawGrips(view);
  }
  if (textMode_) {
    const cgmath::Vector2<float> moved = pointerPoint_ - textStart_;
    DrawTextPreviews(view, {moved.x, moved.y});
    return;
  }
  const bool typing = !entry_.text.empty();
  std::optional<Point> end;
  if (typing) {
    // Empty when the typed text gives no destination; then neither the band nor the preview is
    // drawn, rather than one that ends at the old pointer position.
    end = typedDestination_;
  } else if (current_.IsValid()) {
    end = current_.Position();
  }
  if (state_ == State::Destination && end && reference_) {
    const Point r = ReferencePosition();
    const Rgb color = BandColor(current_, view.InferenceLockKind());
    view.SetOverlayColor(color.r, color.g, color.b, 1.0f);
    view.SetOverlayLineWidth(1.5f);
    view.SetOverlayLineStyle(viewport::LineStyle::Solid);
    const Point band[] = {r, *end};
    view.AddOverlayLines(band);
    view.SetOverlayColor(kMoveOrange[0], kMoveOrange[1], kMoveOrange[2], kMoveOrange[3]);
    view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
    // Uses the same world offset that CommitMove would commit, in copy mode as well.
    targets_.DrawPreview(view, Affine::Translation(*end - r), copyMode_);
    // Texts are shown moving only in a plain move, matching CommitMove, which shifts them by the
    // same projected difference.
    if (!vertexTarget_ && !copyMode_) {
      const auto from = view.ProjectToScreen(r);
      const auto to = view.ProjectToScreen(*end);
      if (from && to) DrawTextPreviews(view, {to->x - from->x, to->y - from->y});
    }
  }
  if (state_ == State::Destination && reference_) reference_->Draw(view);
  // Hidden while typing, because the frozen point no longer marks where the move will end.
  if (!typing && current_.IsDisplayable()) current_.Draw(view);
}

bool MoveTool::IsCopyMode() const {
  // A rotation started from a grip keeps its own copy mode, which counts for as long as it is
  // engaged.
  if (rotateTool_.IsEngaged()) return rotateTool_.IsCopyMode();
  return copyMode_;
}

}  // namespace tools
