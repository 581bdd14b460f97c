/*
 * Places a section plane with one click, then names it from typed characters. A picked pointer
 * position becomes `hover_`; a press and release copy it to `placed_`, open `nameEdit_` and commit
 * the plane. Each accepted character or Backspace then runs the whole commit again as an amendment
 * of the step before, so the model shows the name as it grows. `stamp_` ties this state to the
 * edit context it was taken in, and the handlers that use it go through `ResetIfStale` first.
 */
#include "tools/SectionPlaneTool.h"

#include <cmath>
#include <utility>

#include "model/Entity.h"
#include "model/ModelOperation.h"
#include "model/PlaneTransform.h"
#include "scene/SectionPlaneOutline.h"
#include "tools/ToolHelpers.h"
#include "tools/src/annotate/TypedText.h"
#include "viewport/View.h"

namespace tools {
namespace {

using V3 = cgmath::Vector3<double>;

constexpr std::string_view kStepName = "Section Plane";
constexpr std::string_view kNamingPrompt = "Type to name the section plane, or click to place another.";
constexpr std::string_view kHoverPrompt = "Click to place a section plane. It lies on the face under the pointer.";
constexpr std::string_view kPlacementRefused = "The section plane can't be placed in this context";
constexpr KeyHint kNamingHints[] = {{"ENTER", "", "", "Done"}, {"BACKSPACE", "", "", "Delete a character"}};
constexpr KeyHint kHoverHints[] = {{"SHIFT", "", "", "Hold orientation"}, {"ARROWS", "", "", "Lock to an axis"}};
constexpr std::string_view kSteps[] = {"Place", "Name"};
constexpr viewport::Rgba kPreview = {0.85f, 0.45f, 0.05f, 1.0f};

/// Left green, right red, up blue; none for any other key.
std::optional<V3> AxisOfKey(ToolKey key) {
  switch (key) {
    case ToolKey::Left:
      return V3{0, 1, 0};
    case ToolKey::Right:
      return V3{1, 0, 0};
    case ToolKey::Up:
      return V3{0, 0, 1};
    default:
      return std::nullopt;
  }
}

/// The face's normal in world coordinates (inverse transpose of the context's linear part),
/// unit length; none when the face has no normal or the result degenerates.
std::optional<V3> WorldFaceNormal(const viewport::InputPoint& point) {
  const std::optional<model::Face> face = point.Face();
  if (!face) return std::nullopt;
  const std::optional<V3> normal = face->Normal();
  if (!normal) return std::nullopt;
  // Uses the transform reported for the face, or the point's own when there is none.
  const cgmath::Affine3<double> inverse = point.FaceTransform().value_or(point.Transform()).Inverse();
  // Dotting with the inverse's axes applies its transpose, which keeps the normal perpendicular
  // under uneven scale. With x scaled by 2, the inverse's x axis is (0.5, 0, 0), so a normal along
  // (1, 1, 0) becomes (0.5, 1, 0) before it is normalised.
  const V3 world{cgmath::Dot(inverse.x_axis, *normal), cgmath::Dot(inverse.y_axis, *normal),
                 cgmath::Dot(inverse.z_axis, *normal)};
  const double length = cgmath::Length(world);
  // Written as a negated test so that NaN is refused along with zero.
  if (!(cgmath::LengthSquared(world) > 0) || !std::isfinite(length)) return std::nullopt;
  return world / length;
}

}  // namespace

SectionPlaneTool::~SectionPlaneTool() = default;

// `keepAxisLock` separates finishing one plane from leaving the tool: Enter, a further placement,
// a stale context and a failed creation keep the arrow-key lock for the next plane, while
// Deactivate and Cancel drop it.
void SectionPlaneTool::Reset(const ToolContext& context, bool keepAxisLock) {
  nameEdit_.reset();
  hover_.reset();
  held_.reset();
  stamp_.Reset();
  input_.Clear();
  pressed_ = false;
  if (!keepAxisLock) axisLock_.reset();
  context.view.get().ClearInferenceLock();
  context.view.get().SetCursorTooltip(std::string{});
}

// True means that the state is still current and may be used; false means that it has just been
// thrown away, so callers must not go on to read `hover_` or `nameEdit_`.
bool SectionPlaneTool::ResetIfStale(const ToolContext& context) {
  if (stamp_.Matches(context)) return true;
  Reset(context, true);
  return false;
}

void SectionPlaneTool::Deactivate(const ToolContext& context) { Reset(context, false); }

void SectionPlaneTool::Cancel(const ToolContext& context, CancelReason) { Reset(context, false); }

// Forgets the press, so a release arriving later places nothing. The hover and an open name stay,
// and Resume decides whether they still hold.
void SectionPlaneTool::Suspend(const ToolContext&) { pressed_ = false; }

void SectionPlaneTool::Resume(const ToolContext& context) { (void)ResetIfStale(context); }

ToolAnswer SectionPlaneTool::Reported() const { return ResultWithInputPoint(input_); }

// Order of precedence: arrow-key lock, orientation held with Shift, face under the pointer, then
// world up.
V3 SectionPlaneTool::PlaneNormal() const {
  if (axisLock_) return *axisLock_;
  if (held_) return *held_;
  return WorldFaceNormal(input_).value_or(V3{0, 0, 1});
}

// Turns the normal to point away from the eye. With the eye at (0, 0, 10) and a plane at the
// origin facing (0, 0, 1), the dot product is -10, so the normal becomes (0, 0, -1). Needs
// `hover_` to be set.
void SectionPlaneTool::OrientHover(const ToolContext& context) {
  V3 normal = PlaneNormal();
  if (cgmath::Dot(hover_->origin - context.view.get().Camera().GetEye(), normal) < 0) normal = -normal;
  hover_->normal = normal;
}

std::expected<void, ToolError> SectionPlaneTool::UpdatePointer(const ToolContext& context,
                                                               cgmath::Point2<float> screen) {
  // A stale context counts as success with no hover, so a release that meets it places nothing.
  if (!ResetIfStale(context)) return {};
  viewport::View& view = context.view.get();
  if (auto picked = input_.Pick(view, context.binding->editPath.get(), screen); !picked) {
    view.SetCursorTooltip(std::string{});
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  view.SetCursorTooltip(input_.IsValid() ? std::string{input_.Label()} : std::string{});
  if (!input_.IsValid()) {
    hover_.reset();
    return {};
  }
  // The normal here is a placeholder: `OrientHover` needs the origin in place before it can choose
  // the side.
  hover_ = cgmath::Plane3<double>{input_.Position(), V3{0, 0, 1}};
  OrientHover(context);
  return {};
}

ToolAnswer SectionPlaneTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto updated = UpdatePointer(context, point); !updated) return std::unexpected(updated.error());
  pressed_ = true;
  return Reported();
}

ToolAnswer SectionPlaneTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  // Moves while a name is being typed pick nothing, so the pointer can drift without disturbing
  // the edit.
  if (nameEdit_) return Reported();
  if (auto updated = UpdatePointer(context, point); !updated) return std::unexpected(updated.error());
  return Reported();
}

ToolAnswer SectionPlaneTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!pressed_) return ToolResult{};
  pressed_ = false;
  // The plane just named stays as it is; the click places another.
  if (nameEdit_) Reset(context, true);
  // Picks again at the release point, because the reset above has cleared both `input_` and
  // `hover_`.
  if (auto updated = UpdatePointer(context, point); !updated) return std::unexpected(updated.error());
  if (!context.binding || !hover_) return Reported();
  // The stamp must be taken before the commit, which converts `placed_` with the stamp's
  // transform. `placed_` is a copy because later amendments rebuild the plane from it, whatever
  // happens to the hover.
  stamp_.Capture(context);
  placed_ = *hover_;
  nameEdit_ = NameEdit{NextSymbol(context), {}, 0};
  return CommitPlane(context, false);
}

void SectionPlaneTool::CollectSymbols(const model::Entities& context, std::set<std::string>& symbols) {
  for (const model::SectionPlane& plane : context.SectionPlanes()) symbols.insert(plane.Symbol());
}

// The smallest positive whole number that no plane in the root context or in a component
// definition uses as its symbol: with "1", "2" and "4" taken it gives "3". Chosen once per
// placement; renaming keeps it.
std::string SectionPlaneTool::NextSymbol(const ToolContext& context) const {
  const model::Model& model = context.binding->model.get();
  std::set<std::string> symbols;
  CollectSymbols(model.RootContext(), symbols);
  for (const model::ComponentDefinition& definition : model.Definitions()) {
    CollectSymbols(definition.Entities(), symbols);
  }
  std::uint64_t n = 1;
  while (symbols.contains(std::to_string(n))) ++n;
  return std::to_string(n);
}

// Creates the plane, or with `amend` replaces the one made by the last commit. `placed_` is in
// world coordinates and is brought into the edit context here. Needs `nameEdit_`, and for an
// amendment the revision stored by the previous commit.
ToolAnswer SectionPlaneTool::CommitPlane(const ToolContext& context, bool amend) {
  const std::optional<cgmath::Plane3<double>> local = model::TransformPlane(placed_, stamp_.Transform().Inverse());
  if (!local) {
    // This resets during an amendment too, which is why Rename checks `nameEdit_` again
    // afterwards.
    Reset(context, true);
    return std::unexpected(ToolError{ToolError::kModelOperation, std::string{kPlacementRefused}});
  }
  const auto failed = [&](const model::ModelError& error) -> ToolAnswer {
    // A plane whose creation failed never reaches the history: nothing of it may be amended.
    if (!amend) Reset(context, true);
    return std::unexpected(ToolError::FromModelError(error));
  };
  // This reference ends when `failed` resets the tool, so each failure returns at once without
  // touching it again.
  const NameEdit& edit = *nameEdit_;
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(std::string{kStepName});
  if (!operation) return failed(operation.error());
  if (amend) {
    // Takes the earlier plane out before the new one is added; otherwise each typed character
    // would leave another plane behind.
    if (auto reverted = operation->RevertLastCommitted(edit.revision); !reverted) return failed(reverted.error());
  }
  model::Entities entities = context.binding->editPath.get().Context();
  auto added = entities.AddSectionPlane(*operation, local->origin, local->normal, edit.name, edit.symbol);
  if (!added) return failed(added.error());
  // Activation shares the operation with the creation, so both land in one step.
  if (auto activated = added->SetActive(*operation, true); !activated) return failed(activated.error());
  auto closed = amend ? operation->Amend(edit.revision) : operation->Commit();
  if (!closed) return failed(closed.error());
  // The stamp follows the tool's own commit first, and the edit then copies the revision from it.
  // The next amendment passes that number to name the step it replaces.
  stamp_.UpdateRevision(context);
  nameEdit_->revision = stamp_.Revision();
  return ToolResult(true, std::move(*closed));
}

// The new name goes in before the commit because `CommitPlane` reads it from `nameEdit_`. On
// failure the old one is put back, so the value box does not show a name that was refused.
ToolAnswer SectionPlaneTool::Rename(const ToolContext& context, std::string name) {
  std::string previous = std::exchange(nameEdit_->name, std::move(name));
  ToolAnswer answer = CommitPlane(context, true);
  if (!answer && nameEdit_) nameEdit_->name = std::move(previous);
  return answer;
}

// Works on a copy of the name, leaving the change itself to Rename. Typing "AB" after a placement
// makes three commits, with the names "", "A" and "AB", the last two being amendments.
ToolAnswer SectionPlaneTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  if (!ResetIfStale(context) || !nameEdit_ || !detail::IsTypableCodePoint(codePoint)) return ToolResult{};
  std::string name = nameEdit_->name;
  detail::AppendUtf8(name, codePoint);
  return Rename(context, std::move(name));
}

ToolAnswer SectionPlaneTool::NamingKey(const ToolContext& context, ToolKey key) {
  if (key == ToolKey::Backspace) {
    std::string name = nameEdit_->name;
    // With no character left to remove there is nothing to amend, so no commit is made.
    if (!detail::RemoveLastCharacter(name)) return Reported();
    return Rename(context, std::move(name));
  }
  // Enter has nothing to commit, since every accepted keystroke already did; it just closes the
  // edit.
  if (key == ToolKey::Enter) {
    Reset(context, true);
    return Reported();
  }
  return ToolResult{};
}

ToolAnswer SectionPlaneTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  if (!ResetIfStale(context)) return ToolResult{};
  if (nameEdit_) return NamingKey(context, key);
  if (key == ToolKey::Shift) {
    // Key repeat is ignored, so the orientation held is the one from the first press.
    if (repeat) return ToolResult{};
    if (hover_ && !axisLock_) held_ = hover_->normal;
    return Reported();
  }
  const std::optional<V3> axis = AxisOfKey(key);
  if (!axis) return ToolResult{};
  // The axes are perpendicular unit vectors, so the dot product is 1 for the same axis and 0 for
  // another. Right twice locks to red and releases it; Right then Up moves the lock to blue.
  if (axisLock_ && cgmath::Dot(*axisLock_, *axis) > 0.5) {
    axisLock_.reset();
  } else {
    axisLock_ = axis;
  }
  // An arrow key also ends a Shift hold, and the hover is turned at once instead of at the next
  // pointer move.
  held_.reset();
  if (hover_) OrientHover(context);
  return Reported();
}

// The hover keeps the held normal until the next pointer update computes a new one.
ToolAnswer SectionPlaneTool::OnKeyUp(const ToolContext&, ToolKey key, Modifiers) {
  if (key == ToolKey::Shift) held_.reset();
  return ToolResult{};
}

void SectionPlaneTool::Draw(const ToolContext& context) {
  if (!ResetIfStale(context) || nameEdit_ || !hover_) return;
  viewport::View& view = context.view.get();
  // `hover_` is in world coordinates, hence the root context's bounds and the identity transform,
  // even when a nested context is being edited.
  const std::optional<cgmath::BBox3<double>> bounds = context.binding->model.get().RootContext().Bounds();
  scene::DrawSectionPlanePreview(
      view.Overlay(), scene::BuildAnnotationGeometry(*hover_, bounds, cgmath::Affine3<double>::Identity()), kPreview);
  if (input_.IsDisplayable()) input_.Draw(view);
}

std::string_view SectionPlaneTool::StatusText() const { return nameEdit_ ? kNamingPrompt : kHoverPrompt; }

ToolGuidance SectionPlaneTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = StatusText();
  guidance.stepNames = kSteps;
  guidance.currentStep = nameEdit_ ? 1 : 0;
  if (nameEdit_) {
    guidance.keyHints = kNamingHints;
  } else {
    guidance.keyHints = kHoverHints;
  }
  return guidance;
}

std::string_view SectionPlaneTool::ValueLabel() const { return "Name"; }

std::string SectionPlaneTool::ValueText() const { return nameEdit_ ? nameEdit_->name : std::string{}; }

ValueBoxState SectionPlaneTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  // An empty box can mean no plane or a plane without a name; the message appears for the second.
  if (nameEdit_ && nameEdit_->name.empty()) box.message = "Type the plane's name";
  return box;
}

bool SectionPlaneTool::IsTypingValue() const { return nameEdit_.has_value(); }

}  // namespace tools
