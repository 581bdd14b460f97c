/*
 * Places text labels and lets typing replace their proposed text. A click on geometry fixes
 * `anchor_` and a proposal, pointer moves then stretch `leader_`, and a second click commits the
 * label; a click on empty space commits screen text at once. The result is held in `openLabel_`,
 * and each accepted character or Backspace commits it again as an amendment of the previous step.
 * `stamp_` records the edit context at the first click, and a mismatch found by `ResetIfStale`
 * discards the anchor or the open label.
 */
#include "tools/TextTool.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <utility>

#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/Units.h"
#include "scene/AnnotationLabels.h"
#include "tools/ToolHelpers.h"
#include "tools/src/annotate/TypedText.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

constexpr std::string_view kStepName = "Text";
constexpr std::string_view kScreenText = "Text";
constexpr std::string_view kOpenPrompt = "Type to replace the text, or click to place another label.";
constexpr std::string_view kAnchorPrompt = "Click to place the label, or on the point for no leader.";
constexpr std::string_view kIdlePrompt = "Click geometry to label it, or empty space for screen text.";
constexpr KeyHint kOpenHints[] = {{"ENTER", "", "", "Done"}, {"BACKSPACE", "", "", "Delete a character"}};
constexpr KeyHint kAnchorHints[] = {{"ESC", "", "", "Cancel"}};
constexpr std::string_view kSteps[] = {"Point", "Label", "Text"};
constexpr viewport::Rgba kHighlight = {0.85f, 0.45f, 0.05f, 1.0f};
/// A second click this close to the anchor's screen position places the label without a leader.
constexpr double kNoLeaderPixels = 6.0;

/// The point features whose coordinates a label proposes, in the order they are tested.
constexpr std::array kPointKinds = {viewport::InferenceKind::Endpoint,    viewport::InferenceKind::Midpoint,
                                    viewport::InferenceKind::ArcMidpoint, viewport::InferenceKind::Intersection,
                                    viewport::InferenceKind::Center,      viewport::InferenceKind::GuidePoint,
                                    viewport::InferenceKind::Origin,      viewport::InferenceKind::ComponentOrigin};

bool HasPointKind(const viewport::InputPoint& point) {
  for (const viewport::InferenceKind kind : kPointKinds) {
    if (point.HasInference(kind)) return true;
  }
  return false;
}

// A valid point that has none of these, such as one in open space, counts as empty, so a click
// there makes screen text.
bool IsLabelable(const viewport::InputPoint& point) {
  if (!point.IsValid()) return false;
  return point.Vertex() || point.Edge() || point.Face() || HasPointKind(point);
}

}  // namespace

TextTool::~TextTool() = default;

// One style for the commit, the preview and the highlight, so that what is drawn matches what is
// added.
model::TextStyle TextTool::LabelStyle() {
  model::TextStyle style;
  style.size = 14.0;
  style.color = model::Color{0.12f, 0.12f, 0.12f, 1.0f};
  return style;
}

// `anchor_` and `units_` keep their old values: the first is read only while `anchorPlaced_` is
// set, and the second is refreshed before a proposal is formatted.
void TextTool::Reset(const ToolContext& context) {
  anchorPlaced_ = false;
  proposedText_.clear();
  leader_ = {};
  openLabel_.reset();
  stamp_.Reset();
  input_.Clear();
  pressed_ = false;
  context.view.get().ClearInferenceLock();
  context.view.get().SetCursorTooltip(std::string{});
}

bool TextTool::ResetIfStale(const ToolContext& context) {
  if (stamp_.Matches(context)) return true;
  Reset(context);
  return false;
}

void TextTool::Deactivate(const ToolContext& context) { Reset(context); }

// Drops the press alone; a placed anchor or an open label waits for the check in Resume.
void TextTool::Suspend(const ToolContext&) { pressed_ = false; }

void TextTool::Resume(const ToolContext& context) { (void)ResetIfStale(context); }

void TextTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

ToolAnswer TextTool::Reported() const { return ResultWithInputPoint(input_); }

std::expected<void, ToolError> TextTool::UpdatePointer(const ToolContext& context, cgmath::Point2<float> screen) {
  if (!ResetIfStale(context)) return {};
  viewport::View& view = context.view.get();
  if (auto picked = input_.Pick(view, context.binding->editPath.get(), screen); !picked) {
    view.SetCursorTooltip(std::string{});
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  // The tooltip names what a first click would label, so it is blank once the anchor is down.
  view.SetCursorTooltip(input_.IsValid() && !anchorPlaced_ ? std::string{input_.Label()} : std::string{});
  if (anchorPlaced_) {
    // The label end follows the pointer in the plane through the anchor facing the camera.
    if (auto ray = view.PickRay(screen)) {
      const model::Camera& camera = view.Camera();
      const V3 toTarget = camera.GetTarget() - camera.GetEye();
      // Cuts the pick ray with the plane through the anchor, perpendicular to the line of sight.
      // With the eye and ray origin at (0, 0, 10), the target at the origin, the anchor at (0, 0,
      // 2) and direction (0.6, 0, -0.8), `den` is 8 and t is 80 / 8 = 10. The ray meets the plane
      // at (6, 0, 2), so the leader is (6, 0, 0).
      const double den = cgmath::Dot(ray->direction, toTarget);
      // For a ray nearly parallel to the plane, or a hit behind its origin, the leader keeps its
      // last value.
      if (std::abs(den) > 1e-12) {
        const double t = cgmath::Dot(anchor_ - ray->origin, toTarget) / den;
        if (t > 0 && std::isfinite(t)) leader_ = ray->At(t) - anchor_;
      }
    }
  }
  return {};
}

ToolAnswer TextTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto updated = UpdatePointer(context, point); !updated) return std::unexpected(updated.error());
  pressPosition_ = point;
  pressed_ = true;
  return Reported();
}

ToolAnswer TextTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!pressed_) return ToolResult{};
  pressed_ = false;
  if (auto updated = UpdatePointer(context, point); !updated) return std::unexpected(updated.error());
  // A drag cancels the first click but not the second: once the anchor is down, the label may be
  // placed by dragging to its position and letting go.
  if (!anchorPlaced_ && IsDrag(pressPosition_, point)) return Reported();
  return Click(context, point);
}

ToolAnswer TextTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto updated = UpdatePointer(context, point); !updated) return std::unexpected(updated.error());
  return Reported();
}

// One click of the sequence, with `input_` already updated for `screen`. It either fixes the
// anchor, commits screen text, or commits the label whose anchor is down.
ToolAnswer TextTool::Click(const ToolContext& context, cgmath::Point2<float> screen) {
  if (!context.binding) return Reported();
  viewport::View& view = context.view.get();
  if (!anchorPlaced_) {
    // Clicking elsewhere finishes the open label and starts another. The reset clears `input_`, so
    // the point has to be picked again before it is tested below.
    if (openLabel_) {
      Reset(context);
      if (auto updated = UpdatePointer(context, screen); !updated) return std::unexpected(updated.error());
    }
    // The stamp and the units must be current before `DefaultText` formats a measurement and
    // before a commit converts coordinates.
    stamp_.Capture(context);
    units_ = context.binding->model.get().UnitSettings();
    if (IsLabelable(input_)) {
      anchor_ = input_.Position();
      anchorPlaced_ = true;
      // Composed now, while `input_` still describes the clicked geometry; later pointer moves
      // pick something else.
      proposedText_ = DefaultText();
      leader_ = {};
      return Reported();
    }
    const viewport::PixelSize size = view.Size();
    // Guards the divisions below against a view without area.
    if (size.width <= 0 || size.height <= 0) return Reported();
    OpenLabel label;
    // Stored as fractions of the view, not pixels: a click at (200, 150) in an 800 by 600 view
    // gives (0.25, 0.25).
    label.screenPosition = {static_cast<double>(screen.x) / size.width, static_cast<double>(screen.y) / size.height};
    label.screenText = true;
    label.proposedText = std::string{kScreenText};
    openLabel_ = std::move(label);
    return CommitLabel(context, false);
  }
  // Measured on screen, so the limit is the same at any zoom. With the anchor at pixel (100, 100),
  // a click at (103, 104) is 5 pixels away and drops the leader, while (106, 108) is 10 away and
  // keeps it. When the anchor cannot be projected, the leader stays.
  if (const std::optional<cgmath::Point2<float>> projected = view.ProjectToScreen(anchor_)) {
    const double dx = static_cast<double>(projected->x) - screen.x;
    const double dy = static_cast<double>(projected->y) - screen.y;
    if (std::sqrt(dx * dx + dy * dy) <= kNoLeaderPixels) leader_ = {};
  }
  OpenLabel label;
  label.point = anchor_;
  label.leader = leader_;
  label.proposedText = std::move(proposedText_);
  openLabel_ = std::move(label);
  // `openLabel_` now owns the label. Leaving the anchor set would make the next click place this
  // label again instead of starting a new one.
  anchorPlaced_ = false;
  proposedText_.clear();
  return CommitLabel(context, false);
}

// Tests run from the most specific feature to the least: an endpoint that also lies on an edge and
// a face gives its coordinates, not a length or an area. Edges and faces are measured through
// their transforms, so one inside a scaled instance shows its size in the model.
std::string TextTool::DefaultText() const {
  if (HasPointKind(input_) || input_.Vertex()) {
    const P3 p = input_.Position();
    return fmt::format("({}, {}, {})", model::FormatLength(p.x, units_), model::FormatLength(p.y, units_),
                       model::FormatLength(p.z, units_));
  }
  if (const std::optional<model::Edge> edge = input_.Edge()) {
    return model::FormatLength(edge->Length(input_.Transform()), units_);
  }
  if (const std::optional<model::Face> face = input_.Face()) {
    const cgmath::Affine3<double> transform = input_.FaceTransform().value_or(input_.Transform());
    return model::FormatArea(face->Area(transform), units_);
  }
  return std::string{kScreenText};
}

// Adds the open label, or with `amend` replaces the one from the last commit. Needs `openLabel_`,
// and a failed creation clears it, so the `label` reference must not be used after `failed`.
ToolAnswer TextTool::CommitLabel(const ToolContext& context, bool amend) {
  const auto failed = [&](const model::ModelError& error) -> ToolAnswer {
    // A label whose creation failed never reaches the history: nothing of it may be amended.
    if (!amend) Reset(context);
    return std::unexpected(ToolError::FromModelError(error));
  };
  const OpenLabel& label = *openLabel_;
  const cgmath::Affine3<double> toContext = stamp_.Transform().Inverse();
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(std::string{kStepName});
  if (!operation) return failed(operation.error());
  if (amend) {
    // Must come before the label is added again; otherwise each keystroke would leave one more
    // label in the model.
    if (auto reverted = operation->RevertLastCommitted(label.revision); !reverted) return failed(reverted.error());
  }
  model::Entities entities = context.binding->editPath.get().Context();
  // An empty typed text means the proposal, so deleting every typed character brings the proposed
  // text back.
  std::string text = label.typedText.empty() ? label.proposedText : label.typedText;
  // Screen text needs no conversion. For the others, the leader is a difference of two points and
  // must not pick up the context's offset: in a context moved by (10, 0, 0), the point (12, 0, 0)
  // becomes (2, 0, 0), but a leader of (3, 0, 0) stays the same.
  const auto added = label.screenText
                         ? entities.AddScreenText(*operation, std::move(text), label.screenPosition, LabelStyle())
                         : entities.AddText(*operation, std::move(text), toContext.ApplyPoint(label.point),
                                            toContext.ApplyVector(label.leader), LabelStyle());
  if (!added) return failed(added.error());
  auto closed = amend ? operation->Amend(label.revision) : operation->Commit();
  if (!closed) return failed(closed.error());
  // Refreshed in this order because the label takes its revision from the stamp, and the next
  // amendment identifies the step to replace by it.
  stamp_.UpdateRevision(context);
  openLabel_->revision = stamp_.Revision();
  return ToolResult(true, std::move(*closed));
}

// `CommitLabel` reads the text from `openLabel_`, so it is swapped in first and swapped back if
// the amendment fails.
ToolAnswer TextTool::Retype(const ToolContext& context, std::string text) {
  std::string previous = std::exchange(openLabel_->typedText, std::move(text));
  ToolAnswer answer = CommitLabel(context, true);
  if (!answer && openLabel_) openLabel_->typedText = std::move(previous);
  return answer;
}

// The first character replaces the whole proposal, because typed text starts empty and wins over
// the proposal as soon as it is not.
ToolAnswer TextTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  if (!ResetIfStale(context) || !openLabel_ || !detail::IsTypableCodePoint(codePoint)) return ToolResult{};
  std::string text = openLabel_->typedText;
  detail::AppendUtf8(text, codePoint);
  return Retype(context, std::move(text));
}

ToolAnswer TextTool::OnKeyDown(const ToolContext& context, ToolKey key, bool, Modifiers) {
  if (!ResetIfStale(context) || !openLabel_) return ToolResult{};
  if (key == ToolKey::Backspace) {
    std::string text = openLabel_->typedText;
    // Backspace works on typed text alone; the proposal cannot be shortened, and with nothing
    // typed no commit is made.
    if (!detail::RemoveLastCharacter(text)) return Reported();
    return Retype(context, std::move(text));
  }
  // Closes the label without a commit, as its current text is already in the model.
  if (key == ToolKey::Enter) {
    Reset(context);
    return Reported();
  }
  return ToolResult{};
}

void TextTool::Draw(const ToolContext& context) {
  if (!ResetIfStale(context)) return;
  viewport::View& view = context.view.get();
  if (anchorPlaced_) {
    scene::DrawAnnotationPreview(view.Overlay(), scene::BuildTextLabel(proposedText_, anchor_, leader_, LabelStyle()),
                                 kHighlight);
  } else if (openLabel_) {
    // Rebuilt from the same fields and text choice as the commit, in world coordinates, so no
    // model entity has to be looked up.
    const OpenLabel& label = *openLabel_;
    std::string text = label.typedText.empty() ? label.proposedText : label.typedText;
    const scene::AnnotationLabel shown =
        label.screenText ? scene::MakeAnnotationLabel(
                               std::move(text),
                               {static_cast<float>(label.screenPosition.x), static_cast<float>(label.screenPosition.y)},
                               LabelStyle())
                         : scene::BuildTextLabel(std::move(text), label.point, label.leader, LabelStyle());
    scene::DrawHighlightOutline(view.Overlay(), shown, kHighlight);
  }
  // The input point is hidden while a label is open, since the pointer then marks nothing about
  // that label.
  if (!openLabel_ && input_.IsDisplayable()) input_.Draw(view);
}

std::string_view TextTool::StatusText() const {
  if (openLabel_) return kOpenPrompt;
  if (anchorPlaced_) return kAnchorPrompt;
  return kIdlePrompt;
}

ToolGuidance TextTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = StatusText();
  guidance.stepNames = kSteps;
  if (openLabel_) {
    guidance.currentStep = 2;
    guidance.keyHints = kOpenHints;
  } else if (anchorPlaced_) {
    guidance.currentStep = 1;
    guidance.keyHints = kAnchorHints;
  }
  return guidance;
}

std::string_view TextTool::ValueLabel() const { return "Text"; }

// Shows the proposal while the label end is being chosen, then only what has been typed, so the
// box goes blank when the label opens.
std::string TextTool::ValueText() const {
  if (openLabel_) return openLabel_->typedText;
  if (anchorPlaced_) return proposedText_;
  return {};
}

ValueBoxState TextTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  // Asks for text until the first character arrives, although the model already holds the
  // proposal.
  if (openLabel_ && openLabel_->typedText.empty()) box.message = "Type the label's text";
  return box;
}

// True from the moment the label opens, before anything is typed.
bool TextTool::IsTypingValue() const { return openLabel_.has_value(); }

}  // namespace tools
