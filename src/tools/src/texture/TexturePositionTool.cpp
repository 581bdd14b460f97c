/*
 * Positions a texture on one face by means of four pins, which are kept as texture coordinates in
 * pinUV_ and turned into points on the face when needed. BeginFromSelection activates the tool and
 * Start binds it to a face. A press records the placement and the pin positions; each move
 * computes a new placement from that record and ApplyPlacement writes it to the model. The first
 * change of a drag is committed and later ones amend it, so a drag stays one history entry. The
 * pointer handlers and Draw ask IsCurrent before they use the face.
 */
#include "tools/TexturePositionTool.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/Occurrences.h"
#include "model/TextureFrame.h"
#include "model/TexturePlacement.h"
#include "tools/Tools.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Placement = std::optional<model::UvTransform>;

constexpr ToolId kSelectTool = 3;
// Measured in the same units as the pointer position; movement up to and including this distance
// still counts as a click.
constexpr float kDragThreshold = 4.0f;
constexpr float kPinRadius = 10.0f;

constexpr std::string_view kPlacingText = "Click to place the pin on the texture. Escape finishes.";
constexpr std::string_view kFixedText =
    "Drag the texture to move it: red pin moves, green scales and rotates, blue scales and shears, yellow "
    "distorts. Click a pin to move it. Enter or a click outside finishes.";
constexpr std::string_view kFreeText =
    "Drag a pin to stretch the texture, or click a pin to move it. Enter or a click outside finishes.";

constexpr KeyHint kHints[] = {
    {"DRAG", "", "", "Move pin"}, {"CLICK", "", "", "Pick up pin"}, {"ENTER", "", "", "Done"}, {"ESC", "", "", "Done"}};

struct Rgba {
  float r, g, b, a;
};
// Indexed by pin number in the order of pinUV_. kFixedText names these colours together with what
// each pin does, so the two must change together.
constexpr Rgba kPinColors[4] = {
    {0.9f, 0.15f, 0.15f, 1.0f}, {0.15f, 0.75f, 0.2f, 1.0f}, {0.2f, 0.35f, 0.95f, 1.0f}, {0.95f, 0.85f, 0.1f, 1.0f}};
constexpr Rgba kFreePinColor{0.95f, 0.85f, 0.1f, 1.0f};

ToolResult Handled(bool handled = true) {
  ToolResult result;
  result.handled = handled;
  return result;
}

ToolError ModelFailure(const model::ModelError& error) { return ToolError{ToolError::kModelOperation, error.message}; }

// A reference point in the face's own coordinates: the first corner of its first loop. Empty when
// the face yields no points.
std::optional<P3> Anchor(const model::Face& face) {
  const std::vector<std::vector<P3>> loops = model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
  if (loops.empty() || loops.front().empty()) return std::nullopt;
  return loops.front().front();
}

float Distance(cgmath::Point2<float> a, cgmath::Point2<float> b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// A placement that amounts to the identity is stored as no placement, so dragging a texture back
// to its default leaves nothing behind on the face.
Placement WithoutIdentity(const Placement& placement) {
  if (placement && model::IsIdentityProjection(*placement)) return std::nullopt;
  return placement;
}

}  // namespace

// ---- Starting ---------------------------------------------------------------------------

std::expected<void, ToolError> TexturePositionTool::BeginFromSelection(Tools& tools, const ToolContext& context,
                                                                       const model::Face& face,
                                                                       const std::optional<P3>& point) {
  const std::optional<model::Material> material = face.IsValid() ? face.Material() : std::nullopt;
  if (!material || !material->IsValid() || !material->HasTexture()) {
    return std::unexpected(
        ToolError{ToolError::kModelOperation, "Only a face with a textured material can be positioned."});
  }
  // Read before Activate() makes this tool the active one. If this tool is already active, or none
  // is, the select tool stands in; otherwise finishing would lead back here.
  ToolId previous = tools.ActiveToolId();
  if (previous == kId || previous == 0) previous = kSelectTool;
  if (auto activated = tools.Activate(context, kId); !activated) return activated;
  auto* tool = dynamic_cast<TexturePositionTool*>(tools.CurrentTool());
  if (tool == nullptr) {
    return std::unexpected(ToolError{ToolError::kNotRegistered, "Texture positioning is not registered"});
  }
  std::expected<void, ToolError> started = tool->Start(context, face, point, previous);
  // An empty face_ is the sign that Start failed. Its error is returned once the earlier tool is
  // back, unless going back fails as well, in which case that error is returned.
  if (!tool->face_) {
    // Nothing to position: back to the previous tool, and say why.
    if (auto back = tools.Activate(context, previous); !back) return back;
    return started;
  }
  return {};
}

std::expected<void, ToolError> TexturePositionTool::Start(const ToolContext& context, const model::Face& face,
                                                          const std::optional<P3>& point, ToolId previous) {
  // Clears the last session first, so the early return below leaves face_ empty, which the caller
  // tests.
  ForgetPositioning();
  previousTool_ = previous;

  if (!context.binding || !face.IsValid()) {
    return std::unexpected(
        ToolError{ToolError::kModelOperation, "A texture can only be positioned in an editable drawing context."});
  }
  face_ = face;
  stamp_.Capture(context);
  fixedPins_ = 1;
  // Kept for the whole session; the reset command goes back to it.
  startPlacement_ = face.TexturePlacement();
  const std::optional<V3> normal = face.Normal();
  const std::optional<P3> first = Anchor(face);
  if (!normal || !first) {
    DropFace();
    return std::unexpected(
        ToolError{ToolError::kModelOperation, "The face has no normal, so its texture can't be positioned."});
  }
  // The given point is in world coordinates and is taken into the face's own. Without one, the
  // face's first corner chooses the tile.
  const P3 anchor = point ? stamp_.Transform().Inverse().ApplyPoint(*point) : *first;
  const P2 uv = model::TextureCoordinatesRaw(anchor, *normal, startPlacement_);
  const P2 size = face.TextureSize();
  // Finds the lower corner of the texture tile that holds the point. With uv.x = 7 and a width of
  // 3, floor(2.33) is 2 and the pins stand at 6 and 9. With uv.x = -1, floor gives -1 and the pins
  // stand at -3 and 0; cutting off the fraction would give 0 and 3 and miss the point.
  const double u = std::floor(uv.x / size.x) * size.x;
  const double v = std::floor(uv.y / size.y) * size.y;
  // Pin 0 is the lower corner, 1 lies along u, 2 along v and 3 opposite 0. DragPlacement, the
  // centre in HandleCommand and the outline in Draw depend on this order.
  pinUV_ = {P2{u, v}, P2{u + size.x, v}, P2{u, v + size.y}, P2{u + size.x, v + size.y}};
  return {};
}

// ---- Queries ----------------------------------------------------------------------------

bool TexturePositionTool::IsCurrent(const ToolContext& context) const {
  // Checks the face, the binding, the edit path, the material and that the context still holds the
  // face. A changed revision alone does not make the tool stale.
  if (!face_ || !face_->IsValid() || !context.binding || !stamp_.Path()) return false;
  const model::InstancePath& active = context.binding->editPath.get();
  if (!(*stamp_.Path() == active)) return false;
  if (!face_->Material()) return false;
  return active.Context().Contains(*face_);
}

// Finds the point on the face's plane where each pin's texture coordinates lie under the given
// placement. The coordinates stay fixed while the placement changes, so the pins travel with the
// texture. If one pin has no such point, none is returned.
std::optional<std::array<P3, 4>> TexturePositionTool::PinPositions(const Placement& placement) const {
  if (!face_ || !face_->IsValid()) return std::nullopt;
  const std::optional<V3> normal = face_->Normal();
  const std::optional<P3> anchor = Anchor(*face_);
  if (!normal || !anchor) return std::nullopt;
  std::array<P3, 4> positions{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<P3> at = model::PointAtTextureCoordinates(pinUV_[i], *anchor, *normal, placement);
    if (!at) return std::nullopt;
    positions[i] = *at;
  }
  return positions;
}

// Tries a pick held to the face's plane first and falls back to crossing the view ray with that
// plane. The answer is in the face's coordinates and, being on the plane, may lie outside the
// face's outline.
std::optional<P3> TexturePositionTool::PointOnFace(const ToolContext& context, cgmath::Point2<float> screen) {
  if (!face_ || !face_->IsValid() || !context.binding) return std::nullopt;
  const std::optional<V3> normal = face_->Normal();
  const std::optional<P3> anchor = Anchor(*face_);
  if (!normal || !anchor) return std::nullopt;
  const cgmath::Affine3<double>& toWorld = stamp_.Transform();
  const model::TextureFrame frame = model::TextureFrameAt(*normal);
  // The world normal comes from two transformed in-plane axes, because a normal moved like a
  // vector goes wrong under uneven scaling. With x doubled, the normal (1,1,0) becomes (2,1,0) and
  // the in-plane direction (1,-1,0) becomes (2,-1,0); their product is 3 and not 0.
  V3 n = cgmath::Cross(toWorld.ApplyVector(frame.x_axis), toWorld.ApplyVector(frame.y_axis));
  const double squared = cgmath::Dot(n, n);
  // This is the squared length, so the limit means a length of 1e-12: the transformation has
  // flattened the plane and there is no normal to scale.
  if (squared < 1e-24) return std::nullopt;
  n = n * (1.0 / std::sqrt(squared));
  const P3 planePoint = toWorld.ApplyPoint(*anchor);

  const viewport::View& view = context.view.get();
  if (inputPoint_.PickFromOnPlane(view, context.binding->editPath.get(), screen, viewport::InputPoint(),
                                  cgmath::Plane3<double>{planePoint, n}) &&
      inputPoint_.IsValid()) {
    return toWorld.Inverse().ApplyPoint(inputPoint_.Position());
  }
  const auto ray = view.PickRay(screen);
  if (!ray) return std::nullopt;
  const double along = cgmath::Dot(n, ray->direction);
  // The ray runs along the plane, and the division below would blow up.
  if (std::abs(along) < 1e-12) return std::nullopt;
  // For a ray from (0,0,10) along (0,0,-1) and the plane z = 0, along is -1 and the product above
  // it is -10, so the ray is followed for 10 units to the origin.
  const P3 x = ray->origin + ray->direction * (cgmath::Dot(n, planePoint - ray->origin) / along);
  return toWorld.Inverse().ApplyPoint(x);
}

std::optional<std::uint64_t> TexturePositionTool::PinUnder(const ToolContext& context,
                                                           cgmath::Point2<float> screen) const {
  const std::optional<std::array<P3, 4>> positions = PinPositions(face_ ? face_->TexturePlacement() : Placement{});
  if (!positions) return std::nullopt;
  std::optional<std::uint64_t> best;
  // Starting at the radius makes it the limit as well: a pin farther away than this can't win.
  // Pins that do not project to the screen are skipped.
  float bestDistance = kPinRadius;
  for (std::uint64_t i = 0; i < 4; ++i) {
    const auto projected = context.view.get().ProjectToScreen(stamp_.Transform().ApplyPoint((*positions)[i]));
    if (!projected) continue;
    const float d = Distance(*projected, screen);
    // On equal distances the later pin wins.
    if (d <= bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Works from the placement and pin positions stored at the press, not from the last move. Rounding
// errors do not add up over a long drag, and the result depends only on where the pointer is now.
std::optional<model::UvTransform> TexturePositionTool::DragPlacement(const P3& x) const {
  if (!face_ || !face_->IsValid()) return std::nullopt;
  const std::optional<V3> normal = face_->Normal();
  if (!normal) return std::nullopt;
  const Placement& start = pressPlacement_;
  const bool fixed = fixedPins_ != 0;
  if (dragKind_ == DragKind::Texture || (fixed && dragPin_ == 0)) {
    return model::DragTexturePlacement(start, *normal, dragStart_, x);
  }
  // Pin 0 stays where it is while pin 1 is carried to x.
  if (fixed && dragPin_ == 1) {
    auto turned = model::TurnTexturePlacement(start, *normal, pinPositions_[0], pinPositions_[1], x);
    if (!turned) return std::nullopt;
    return *turned;
  }
  std::size_t count = 4;
  // Three pins settle an affine placement and four a perspective one. Pin 2 needs just the first
  // three while the starting placement is affine; if it is already distorted, all four are used so
  // that the distortion is kept. Pin 3 and free pins use four.
  if (fixed && dragPin_ == 2 && !(start && !model::IsAffineUvTransform(*start))) count = 3;
  std::array<model::TexturePin, 4> pins{};
  for (std::size_t i = 0; i < count; ++i) {
    // The dragged pin goes to x, and the others hold the positions they had at the press.
    pins[i] = model::TexturePin{i == dragPin_ ? x : pinPositions_[i], pinUV_[i]};
  }
  auto placed = model::TexturePlacementFromPins(std::span(pins.data(), count), *normal, start);
  if (!placed) return std::nullopt;
  return *placed;
}

// ---- Editing ----------------------------------------------------------------------------

ToolAnswer TexturePositionTool::ApplyPlacement(const ToolContext& context, const Placement& placement, bool amend) {
  if (!context.binding || !face_) return Handled();
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation("Position Texture");
  if (!operation) return std::unexpected(ModelFailure(operation.error()));
  if (amend) {
    // Takes back the drag's previous change within the same operation before the new placement is
    // set, so the amended entry holds one change and not a chain of them.
    if (auto reverted = operation->RevertLastCommitted(stamp_.Revision()); !reverted) {
      return std::unexpected(ModelFailure(reverted.error()));
    }
  }
  if (auto set = face_->SetTexturePlacement(*operation, placement); !set) {
    return std::unexpected(ModelFailure(set.error()));
  }
  // Without changes no history entry is made. The result then has no change set, and OnPointerMove
  // does not mark the drag as committed.
  if (!operation->HasChanges()) {
    operation->Abort();
    return Handled();
  }
  auto changes = amend ? operation->Amend(stamp_.Revision()) : operation->Commit();
  if (!changes) return std::unexpected(ModelFailure(changes.error()));
  // Moves the stamp on to the revision just made, which the next amend has to name.
  stamp_.UpdateRevision(context);
  ToolResult result = Handled();
  result.changeSet = std::move(*changes);
  return result;
}

// Ends the session's state but keeps the pin mode, the pins' coordinates and the tool to return
// to. Start() sets these anew.
void TexturePositionTool::ForgetPositioning() {
  ResetDrag();
  DropFace();
  placing_ = false;
  placingPosition_.reset();
  hoverPin_.reset();
  startPlacement_.reset();
}

// Leaves placing_ alone, so a pin that has been picked up stays picked up when the tool is
// suspended. dragPin_ also survives, which OnLeftButtonUp relies on.
void TexturePositionTool::ResetDrag() {
  buttonDown_ = false;
  dragging_ = false;
  committed_ = false;
  dragKind_ = DragKind::None;
  inputPoint_.Clear();
}

// Face and stamp go together, because IsCurrent needs both.
void TexturePositionTool::DropFace() {
  face_.reset();
  stamp_.Reset();
}

// If the face is still valid and the edit path is the same, the stamp is captured afresh, since
// the revision may have moved. Otherwise the face is dropped and the tool has nothing left to
// edit.
void TexturePositionTool::Revalidate(const ToolContext& context) {
  if (!face_) return;
  if (face_->IsValid() && context.binding && stamp_.Path() && *stamp_.Path() == context.binding->editPath.get()) {
    stamp_.Capture(context);
  } else {
    DropFace();
  }
}

// ---- Lifecycle --------------------------------------------------------------------------

void TexturePositionTool::Deactivate(const ToolContext& context) {
  context.view.get().ClearInferenceLock();
  ForgetPositioning();
}

void TexturePositionTool::Suspend(const ToolContext&) { ResetDrag(); }

void TexturePositionTool::Resume(const ToolContext& context) { Revalidate(context); }

std::string_view TexturePositionTool::StatusText() const {
  if (placing_) return kPlacingText;
  return fixedPins_ != 0 ? kFixedText : kFreeText;
}

ToolGuidance TexturePositionTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = StatusText();
  guidance.keyHints = kHints;
  guidance.toggles[0] = GuidanceToggle{"Fixed pins", fixedPins_ != 0};
  return guidance;
}

std::optional<ToolId> TexturePositionTool::ToolAfterCancel(CancelReason reason) const {
  // An empty answer means the tool stays active. Only Escape, or having no face, leads back to the
  // earlier tool.
  if (reason != CancelReason::Escape && face_) return std::nullopt;
  return ReturnTool();
}

void TexturePositionTool::Cancel(const ToolContext& context, CancelReason reason) {
  if (reason == CancelReason::Escape && dragging_ && committed_ && IsCurrent(context)) {
    // Undo the drag inside its own history entry; the answer has nowhere to go.
    (void)ApplyPlacement(context, pressPlacement_, true);
  }
  // Must come after the amend above, since it clears dragging_ and committed_, which decide
  // whether there is anything to take back.
  ResetDrag();
  placing_ = false;
  context.view.get().ClearInferenceLock();
  if (reason == CancelReason::History) Revalidate(context);
}

bool TexturePositionTool::ShowsCursor(const ToolContext&, cgmath::Point2<float>) const { return false; }

// ---- Events -----------------------------------------------------------------------------

ToolAnswer TexturePositionTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  // Returns before buttonDown_ is set, so the matching release is ignored too.
  if (!IsCurrent(context)) return Handled();
  pressPoint_ = point;
  buttonDown_ = true;
  dragging_ = false;
  committed_ = false;
  dragKind_ = DragKind::None;
  // This placement and the pin positions below are the fixed starting point that DragPlacement
  // measures from, so they must belong to the same moment.
  pressPlacement_ = face_->TexturePlacement();
  const std::optional<std::array<P3, 4>> positions = PinPositions(pressPlacement_);
  if (!positions) return Handled();
  pinPositions_ = *positions;
  // While a pin is picked up, the press is only noted; the release puts the pin down.
  if (placing_) return Handled();
  // Pins are tested before the face, because they may lie over it or beyond its outline.
  if (const std::optional<std::uint64_t> pin = PinUnder(context, point)) {
    dragKind_ = DragKind::Pin;
    dragPin_ = *pin;
    dragStart_ = pinPositions_[*pin];
    return Handled();
  }
  viewport::PickHelper helper = context.view.get().MakePickHelper(context.binding->editPath.get());
  if (auto picked = helper.PickPoint(point, 0.0f); !picked) {
    return std::unexpected(ToolError{ToolError::kRefused, picked.error().message});
  }
  const std::optional<model::InstancePath> hit = helper.BestHit();
  // The press must hit this very face, at the depth of the edit path. Anything else leaves
  // dragKind_ at None, which the release treats as a click outside.
  if (hit && hit->Leaf() && *hit->Leaf() == *face_ &&
      hit->Steps().size() == context.binding->editPath.get().Steps().size()) {
    if (const std::optional<P3> onFace = PointOnFace(context, point)) {
      dragKind_ = DragKind::Texture;
      dragStart_ = *onFace;
    }
  }
  return Handled();
}

ToolAnswer TexturePositionTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!IsCurrent(context)) return Handled(false);
  if (placing_) {
    // Where the pointer gives no point on the plane, the pin stays at its last one.
    if (const std::optional<P3> at = PointOnFace(context, point)) placingPosition_ = *at;
    return Handled();
  }
  if (buttonDown_) {
    // The threshold holds only until the drag begins. After that a move back towards the press
    // point still updates the placement, so the texture can be brought back.
    if (!dragging_ && Distance(point, pressPoint_) <= kDragThreshold) return Handled();
    // dragging_ stays false here, so a press outside the face ends the tool on release even if the
    // pointer has moved.
    if (dragKind_ == DragKind::None) return Handled();
    dragging_ = true;
    const std::optional<P3> x = PointOnFace(context, point);
    if (!x) return Handled();
    const std::optional<model::UvTransform> placement = DragPlacement(*x);
    if (!placement) return Handled();
    // committed_ is false until a change went through, so the first change makes the history entry
    // and the following ones amend it.
    ToolAnswer applied = ApplyPlacement(context, WithoutIdentity(placement), committed_);
    if (applied && applied->changeSet) committed_ = true;
    return applied;
  }
  hoverPin_ = PinUnder(context, point);
  return Handled(false);
}

ToolAnswer TexturePositionTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!buttonDown_) return Handled();
  buttonDown_ = false;
  // After a drag nothing is left to apply, because each move has already written its placement.
  if (!IsCurrent(context) || dragging_) {
    ResetDrag();
    return Handled();
  }
  if (placing_) {
    ResetDrag();
    const std::optional<P3> at = PointOnFace(context, point);
    const std::optional<V3> normal = face_->Normal();
    // Only the pin's texture coordinates change, read through the present placement. The pin takes
    // hold of another spot of the texture, and the texture itself does not move.
    if (at && normal) pinUV_[placingPin_] = model::TextureCoordinatesRaw(*at, *normal, face_->TexturePlacement());
    placing_ = false;
    placingPosition_.reset();
    context.view.get().ClearInferenceLock();
    return Handled();
  }
  // Saved first, because ResetDrag() sets the kind to None.
  const DragKind kind = dragKind_;
  ResetDrag();
  ToolResult result = Handled();
  switch (kind) {
    case DragKind::Pin:
      // A click on a pin without a drag picks it up, and the next click puts it down.
      placingPin_ = dragPin_;
      placing_ = true;
      placingPosition_ = pinPositions_[dragPin_];
      break;
    case DragKind::Texture:
      break;
    case DragKind::None:
      result.nextTool = ReturnTool();
      break;
  }
  return result;
}

ToolAnswer TexturePositionTool::OnKeyDown(const ToolContext&, ToolKey key, bool, Modifiers) {
  if (key != ToolKey::Enter) return Handled(false);
  ToolResult result = Handled();
  result.nextTool = ReturnTool();
  return result;
}

ToolAnswer TexturePositionTool::HandleCommand(const ToolContext& context, std::uint32_t command) {
  if (command == kFixedPins) {
    // Switches how later drags work, together with the colours and the prompt. The placement
    // itself is not touched.
    fixedPins_ = fixedPins_ != 0 ? 0 : 1;
    return Handled();
  }
  if (command == kDone) {
    ToolResult result = Handled();
    result.nextTool = ReturnTool();
    return result;
  }
  if (command > kFixedPins) return Handled(false);
  if (!IsCurrent(context)) return Handled();
  // Ends a drag in progress, so the command below gets a history entry of its own and does not
  // amend the drag.
  ResetDrag();
  placing_ = false;
  // Pins 0 and 3 are opposite corners, so their midpoint is the middle of the tile: corners at 6
  // and 9 give 7.5.
  const P2 centre{(pinUV_[0].x + pinUV_[3].x) / 2.0, (pinUV_[0].y + pinUV_[3].y) / 2.0};
  Placement placement;
  if (command == kReset) {
    placement = startPlacement_;
  } else {
    // The flips and turns must be numbered in a row from kFlipLeftRight, which has index 0. The
    // two flips turn by 0; the command three above the first gets kTurns[3], which is 2.
    constexpr std::uint32_t kTurns[] = {0, 0, 1, 2, 3};
    const std::uint32_t index = command - kFlipLeftRight;
    placement = model::ReorientTexturePlacement(face_->TexturePlacement(), centre, kTurns[index],
                                                command == kFlipLeftRight, command == kFlipUpDown);
  }
  return ApplyPlacement(context, WithoutIdentity(placement), false);
}

// ---- Drawing ----------------------------------------------------------------------------

void TexturePositionTool::Draw(const ToolContext& context) {
  if (!IsCurrent(context)) return;
  std::optional<std::array<P3, 4>> positions = PinPositions(face_->TexturePlacement());
  if (!positions) return;
  // A picked-up pin is drawn at the pointer, although pinUV_ changes only on release.
  if (placing_ && placingPosition_) (*positions)[placingPin_] = *placingPosition_;
  std::array<P3, 4> world{};
  for (std::size_t i = 0; i < 4; ++i) world[i] = stamp_.Transform().ApplyPoint((*positions)[i]);

  viewport::View& view = context.view.get();
  view.SetOverlayColor(0.15f, 0.15f, 0.15f, 0.9f);
  view.SetOverlayLineWidth(1.0f);
  view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
  // Each pair of points is one line: 0-1, 1-3, 3-2 and 2-0. Pin 3 lies opposite pin 0, so going
  // 0-1-2-3 would draw crossing diagonals.
  const P3 outline[] = {world[0], world[1], world[1], world[3], world[3], world[2], world[2], world[0]};
  view.AddOverlayLines(outline);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);

  if (dragging_ && inputPoint_.IsValid() && inputPoint_.IsDisplayable()) inputPoint_.Draw(view);

  view.SetOverlayAnchor(viewport::OverlayAnchor{});
  for (std::uint64_t i = 0; i < 4; ++i) {
    const auto centre = view.ProjectToScreen(world[i]);
    if (!centre) continue;
    float radius = 6.5f;
    // The pin under the pointer and the picked-up pin are drawn larger.
    if (hoverPin_ == i || (placing_ && placingPin_ == i)) radius = 8.5f;
    const Rgba color = fixedPins_ != 0 ? kPinColors[i] : kFreePinColor;
    // Sixteen steps of 22.5 degrees need seventeen points: the last falls on the first and closes
    // the line strip.
    std::array<cgmath::Point2<float>, 17> rim{};
    for (std::size_t k = 0; k <= 16; ++k) {
      const double angle = static_cast<double>(k) * 2.0 * std::numbers::pi / 16.0;
      rim[k] = {centre->x + radius * static_cast<float>(std::cos(angle)),
                centre->y + radius * static_cast<float>(std::sin(angle))};
    }
    // Sixteen triangles of three corners each, from the centre to two neighbouring rim points. k +
    // 1 reaches 16, the last entry of rim.
    std::array<cgmath::Point2<float>, 48> fan{};
    for (std::size_t k = 0; k < 16; ++k) {
      fan[3 * k] = *centre;
      fan[3 * k + 1] = rim[k];
      fan[3 * k + 2] = rim[k + 1];
    }
    view.SetOverlayColor(color.r, color.g, color.b, color.a);
    view.AddOverlayScreenPrimitive(viewport::OverlayPrimitiveKind::Triangles, fan);
    view.SetOverlayColor(0.1f, 0.1f, 0.1f, 1.0f);
    view.SetOverlayLineWidth(1.5f);
    view.AddOverlayScreenPrimitive(viewport::OverlayPrimitiveKind::LineStrip, rim);
    view.SetOverlayLineWidth(1.0f);
  }
  // Leaves the overlay with a thin black line, so the last pin's settings do not carry over into
  // what is drawn next.
  view.SetOverlayLineWidth(1.0f);
  view.SetOverlayColor(0.0f, 0.0f, 0.0f, 1.0f);
}

}  // namespace tools
