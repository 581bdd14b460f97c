// The Scale tool's box and grips, pointer and keys, drawing and guidance.
#include "tools/ScaleTool.h"

#include <cmath>
#include <limits>
#include <utility>

#include "tools/CopyArray.h"
#include "tools/ToolHelpers.h"
#include "tools/ViewPixels.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;
using Triple = ScaleTool::Triple;
using State = ScaleTool::State;

// An axis thinner than this counts as flat and gets no grips of its own, because there is no
// extent to drag.
constexpr double kFlatExtent = 1e-9;
// Both are distances in view pixels: how far the pointer may be from a grip, and how close two
// distances must be to count as equal.
constexpr float kGripReach = 11.0f;
constexpr float kGripTie = 0.1f;

constexpr std::array<float, 4> kHighlight{0.9f, 0.1f, 0.1f, 1.0f};
constexpr std::array<float, 4> kGripColour{0.1f, 0.8f, 0.15f, 1.0f};
constexpr std::array<float, 4> kGripRim{0.1f, 0.2f, 0.1f, 1.0f};

constexpr KeyHint kIdleHints[] = {{"ALT", "", "", "Toggle copy"}, {"CTRL", "", "", "Toggle center"}};
constexpr KeyHint kScalingHints[] = {{"ENTER", "", "", "Apply value"},
                                     {"SHIFT", "", "", "Toggle uniform"},
                                     {"CTRL", "", "", "Toggle center"},
                                     {"ALT", "", "", "Toggle copy"},
                                     {"ESC", "", "", "Cancel"}};
constexpr KeyHint kScaledHints[] = {{"ENTER", "", "", "Apply value"}};
constexpr std::string_view kStepNames[] = {"Grip", "Scale", "Copies"};
constexpr std::pair<std::string_view, std::string_view> kUniformSamples[] = {
    {"2", "Factor"}, {"150%", "Percent"}, {"2m", "Size"}};
constexpr std::pair<std::string_view, std::string_view> kAxisSamples[] = {
    {"2, 1.5", "Per axis"}, {"150%", "Percent"}, {"2m", "Size"}};
constexpr std::pair<std::string_view, std::string_view> kCopySamples[] = {
    {"x7", "Repeat"}, {"/7", "Divide"}, {"2", "Factor"}};
constexpr std::pair<std::string_view, std::string_view> kScaledSamples[] = {{"2", "Factor"}, {"2m", "Size"}};

// Steps from the centre c by the half extent h, axis by axis. With c.x = 5 and h.x = 2, a g[0] of
// -1 gives 3, 0 gives 5 and 1 gives 7.
Point Times(const Point& c, const Vector& h, const Triple& g) {
  return {c.x + h.x * g[0], c.y + h.y * g[1], c.z + h.z * g[2]};
}

}  // namespace

// ---- Box and grips --------------------------------------------------------------------------

Point ScaleTool::Centre() const {
  const cgmath::BBox3<double>& box = targets_.frameBox;
  return AsPoint((box.min.AsVector() + box.max.AsVector()) * 0.5);
}

// The point that stays fixed, in frame coordinates. It is the box centre or the spot opposite the
// grip: for a box from 0 to 10 in x and 0 to 4 in y, grip (1, 0, 0) is anchored at x = 0, y = 2.
Point ScaleTool::Anchor(const Triple& grip) const {
  const Point c = Centre();
  if (aboutCenter_) return c;
  const Vector h = (targets_.frameBox.max - targets_.frameBox.min) * 0.5;
  return Times(c, h, {-grip[0], -grip[1], -grip[2]});
}

// Flat axes are exempt, since no grip can lie off centre there. On a box flat in z, grip (1, 1, 0)
// is a corner; on a solid box it is an edge.
bool ScaleTool::IsCornerGrip(const Triple& grip) const {
  const cgmath::BBox3<double>& box = targets_.frameBox;
  for (int axis = 0; axis < 3; ++axis) {
    if (grip[axis] == 0.0 && !(box.max[axis] - box.min[axis] <= kFlatExtent)) return false;
  }
  return true;
}

// Acts as an exclusive or: corner grips scale uniformly and other grips per axis until the toggle
// swaps the two.
bool ScaleTool::IsUniform() const { return uniformToggle_ != IsCornerGrip(activeGrip_); }

Point ScaleTool::GripPosition(std::size_t index) const {
  const Vector h = (targets_.frameBox.max - targets_.frameBox.min) * 0.5;
  return targets_.frame.ApplyPoint(Times(Centre(), h, grips_.at(index)));
}

// Maps world to frame, scales about the anchor, and maps back. The translation a - s * a keeps the
// anchor in place: with a = 4 and s = 3 it is -8, and 4 * 3 - 8 is 4 again.
Affine ScaleTool::ScaleTransform(const Triple& s) const {
  const Point a = Anchor(activeGrip_);
  Affine local = Affine::Scaling(s[0], s[1], s[2]);
  local.translation = {a.x - s[0] * a.x, a.y - s[1] * a.y, a.z - s[2] * a.z};
  return targets_.frame * local * targets_.frame.Inverse();
}

// Called first by the pointer, key and draw handlers, which go on only if it returns true. It
// drops stale targets, captures the selection when there are none, and builds the frame and its
// grips.
bool ScaleTool::RefreshTargets(const ToolContext& context) {
  viewport::View& view = context.view.get();
  if (!targets_.IsCurrent(context)) {
    Reset(view);
    return false;
  }
  if (targets_.stamp.Path()) {
    // The frame stays fixed during a press, a scale and later amendments, so the anchor and the
    // typed sizes keep their meaning even if the camera moves.
    if (state_ != State::Idle || buttonDown_) return true;
    if (!targets_.FrameCameraChanged(view)) return true;
    grips_.clear();
    // hoveredGrip_ is an index into grips_, so it must not outlive the list it was found in.
    hoveredGrip_ = -1;
  } else {
    if (!context.binding || context.binding->selection.get().Elements().empty()) return false;
    targets_.Capture(context, std::nullopt);
  }
  if (!targets_.ComputeFrame(view, 1)) {
    Reset(view);
    return false;
  }
  grips_.clear();
  const cgmath::BBox3<double>& box = targets_.frameBox;
  bool flat[3];
  for (int axis = 0; axis < 3; ++axis) flat[axis] = box.max[axis] - box.min[axis] < kFlatExtent;
  // Visits the 27 combinations of low, middle and high, without the centre. A solid box gets 26
  // grips, a box flat in one axis 8, and a box flat in two axes 2.
  for (int i = -1; i <= 1; ++i) {
    for (int j = -1; j <= 1; ++j) {
      for (int k = -1; k <= 1; ++k) {
        const int g[3] = {i, j, k};
        if (i == 0 && j == 0 && k == 0) continue;
        bool onFlat = false;
        for (int axis = 0; axis < 3; ++axis) onFlat = onFlat || (g[axis] != 0 && flat[axis]);
        if (!onFlat) grips_.push_back({double(i), double(j), double(k)});
      }
    }
  }
  return true;
}

// Returns an index into grips_, or -1 when no projected grip is within reach of the pointer.
int ScaleTool::GripAt(const viewport::View& view, cgmath::Point2<float> q) const {
  const Point eye = view.Camera().GetEye();
  int best = -1;
  float bestDistance = kGripReach;
  double bestEye = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < grips_.size(); ++i) {
    const Point world = GripPosition(i);
    const std::optional<cgmath::Point2<float>> screen = ProjectToViewPixels(view, world);
    if (!screen) continue;
    const float dx = screen->x - q.x;
    const float dy = screen->y - q.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const double toEye = cgmath::Distance(world, eye);
    // A clearly nearer grip wins. Within the tie margin the one closer to the eye wins, so a front
    // grip is chosen over a back grip drawn on the same spot.
    if (distance < bestDistance - kGripTie || (distance <= bestDistance + kGripTie && toEye < bestEye)) {
      best = static_cast<int>(i);
      bestDistance = distance;
      bestEye = toEye;
    }
  }
  return best;
}

// ---- Lifecycle ------------------------------------------------------------------------------

void ScaleTool::Reset(viewport::View& view) {
  // Returns to the state before any selection was captured, toggles and committed values included.
  // activeGrip_ keeps its old value, so it has meaning only once a new scale starts.
  targets_.Reset();
  lastCopies_.clear();
  grips_.clear();
  valueEntry_.text.clear();
  message_.clear();
  copy_ = false;
  divide_ = false;
  committedDivide_ = false;
  buttonDown_ = false;
  pressStartedScale_ = false;
  aboutCenter_ = false;
  uniformToggle_ = false;
  copyCount_ = 1;
  committedCopyCount_ = 1;
  state_ = State::Idle;
  hoveredGrip_ = -1;
  scale_ = {1, 1, 1};
  committedScale_ = {1, 1, 1};
  valueValid_ = true;
  inputPoint_.Clear();
  view.ClearInferenceLock();
  view.SetCursorTooltip({});
}

void ScaleTool::Deactivate(const ToolContext& context) { Reset(context.view.get()); }
void ScaleTool::Cancel(const ToolContext& context, CancelReason) { Reset(context.view.get()); }
// Only the press is forgotten: a later release is ignored, but a scale in progress and any typed
// text remain.
void ScaleTool::Suspend(const ToolContext&) { buttonDown_ = false; }

// ---- Pointer --------------------------------------------------------------------------------

void ScaleTool::TrackPointer(const ToolContext& context, cgmath::Point2<float> q) {
  // Stored before the early returns, because OnKeyDown calls this again with the last position
  // after a toggle or when the typed text is deleted.
  pointerPosition_ = q;
  // Typed text takes precedence over the pointer, and a committed scale no longer follows it.
  if (state_ == State::Scaled || !valueEntry_.text.empty()) return;
  viewport::View& view = context.view.get();
  if (state_ == State::Idle) {
    hoveredGrip_ = GripAt(view, q);
    return;
  }
  const Vector h = (targets_.frameBox.max - targets_.frameBox.min) * 0.5;
  // Anchor and grip in world space. The factor t is the position along the line between them, 0 at
  // the anchor and 1 at the grip's original place.
  const Point gw = targets_.frame.ApplyPoint(Times(Centre(), h, activeGrip_));
  const Point aw = targets_.frame.ApplyPoint(Anchor(activeGrip_));
  const Vector d = gw - aw;
  const std::optional<cgmath::Point2<float>> a = ProjectToViewPixels(view, aw);
  const std::optional<cgmath::Point2<float>> b = ProjectToViewPixels(view, gw);
  if (!a || !b) return;
  const double bx = double(b->x) - a->x;
  const double by = double(b->y) - a->y;
  const double screenSquared = bx * bx + by * by;
  // With less than a pixel between anchor and grip on screen the drag has no usable direction, so
  // the previous scale stays.
  if (screenSquared < 1.0) return;
  // First estimate, the pointer projected onto the line on screen. With the anchor at x = 100 and
  // the grip at x = 200, a pointer at x = 250 gives 1.5.
  double t = ((double(q.x) - a->x) * bx + (double(q.y) - a->y) * by) / screenSquared;
  const double dd = cgmath::LengthSquared(d);
  if (const auto ray = view.PickRay(q)) {
    if (const std::optional<Vector> r = cgmath::Normalized(ray->direction)) {
      const double dr = cgmath::Dot(d, *r);
      // Replaces the estimate with the point on the anchor line closest to the pick ray, which
      // also holds under perspective. The denominator nears zero when ray and line are almost
      // parallel, and then the screen estimate stays. For d = (2, 0, 0) and a ray straight down
      // from (3, 0, 5) relative to the anchor, t is 6 / 4 = 1.5.
      const double denominator = dd - dr * dr;
      if (denominator > 1e-10 * dd) {
        const Vector w = ray->origin - aw;
        t = (cgmath::Dot(d, w) - dr * cgmath::Dot(*r, w)) / denominator;
      }
    }
  }
  if (targets_.stamp.Path()) {
    // An accepted input point overrides both estimates. It is projected onto the anchor line, so
    // the grip lines up with that point even when the point is off the line.
    if (auto picked = inputPoint_.Pick(view, *targets_.stamp.Path(), q);
        picked && inputPoint_.IsValid() && inputPoint_.Mode() == 0) {
      t = cgmath::Dot(inputPoint_.Position() - aw, d) / dd;
    }
  }
  if (!std::isfinite(t)) return;
  scale_ = {1, 1, 1};
  const bool uniform = IsUniform();
  // Axes where the grip is centred keep 1 unless the scale is uniform. Grip (1, 0, 0) with t = 2
  // gives {2, 1, 1}, or {2, 2, 2} when uniform.
  for (int axis = 0; axis < 3; ++axis) {
    if (uniform || activeGrip_[axis] != 0.0) scale_[axis] = t;
  }
  message_.clear();
}

ToolAnswer ScaleTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  viewport::View& view = context.view.get();
  // A press after a commit starts afresh. The refresh below then captures the current selection
  // again, so the new box fits the scaled objects.
  if (state_ == State::Scaled) Reset(view);
  if (RefreshTargets(context)) {
    // Must run before the grip test, because in the idle state it is what updates hoveredGrip_.
    TrackPointer(context, point);
    pressPosition_ = point;
    buttonDown_ = true;
    // Read before state_ changes below. It lets the release tell the press that chose the grip
    // from a second press that finishes the scale.
    pressStartedScale_ = state_ == State::Idle;
    if (state_ == State::Idle && hoveredGrip_ >= 0) {
      activeGrip_ = grips_[static_cast<std::size_t>(hoveredGrip_)];
      state_ = State::Scaling;
      scale_ = {1, 1, 1};
    }
    return ToolResult(true);
  }
  // Without targets the press selects what is under the pointer instead. The refresh then builds
  // its grips at once, so the next press can take one.
  if (!context.binding) return ToolResult{};
  const std::expected<bool, ToolError> selected = SelectTargetUnderPointer(context, point);
  if (!selected) return std::unexpected(selected.error());
  if (*selected) RefreshTargets(context);
  return ToolResult(true);
}

ToolAnswer ScaleTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!buttonDown_) return ToolResult{};
  buttonDown_ = false;
  if (!RefreshTargets(context)) return ToolResult{};
  TrackPointer(context, point);
  if (state_ != State::Scaling) return ToolResult(true);
  // A click on a grip without dragging leaves the scale open to follow the pointer until a second
  // click. A drag, or that second click, falls through to the commit.
  if (pressStartedScale_ && !IsDrag(pressPosition_, point)) return ToolResult(true);
  return Commit(context);
}

ToolAnswer ScaleTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (RefreshTargets(context)) TrackPointer(context, point);
  return ToolResult(true);
}

ToolAnswer ScaleTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  if (!RefreshTargets(context)) return ToolResult{};
  if (key == ToolKey::Enter && !repeat) return Commit(context);
  const bool typing = !valueEntry_.text.empty();
  if (key == ToolKey::Backspace && typing) {
    valueEntry_.Backspace();
    if (!valueEntry_.text.empty()) {
      valueValid_ = ApplyTypedValue(context);
    } else {
      message_.clear();
      valueValid_ = true;
      // With the text gone, the last committed values return. While scaling, TrackPointer then
      // puts the pointer's factor over them; after a commit it returns early and they stand.
      scale_ = committedScale_;
      copyCount_ = committedCopyCount_;
      divide_ = committedDivide_;
      TrackPointer(context, pointerPosition_);
    }
    return ToolResult(true);
  }
  // Toggles are locked after a commit, so an amendment keeps the anchor and the copy choice of the
  // change it replaces. They are also locked while typing.
  if (repeat || state_ == State::Scaled || typing) return ToolResult{};
  if (key == ToolKey::Shift) {
    uniformToggle_ = !uniformToggle_;
  } else if (key == ToolKey::Ctrl) {
    aboutCenter_ = !aboutCenter_;
  } else if (key == ToolKey::Alt) {
    copy_ = !copy_;
  } else {
    return ToolResult{};
  }
  // Toggling the centre or uniform scaling changes what the same pointer position means, so the
  // factors are worked out again without waiting for a move.
  TrackPointer(context, pointerPosition_);
  return ToolResult(true);
}

// ---- Drawing --------------------------------------------------------------------------------

void ScaleTool::DrawGrip(viewport::View& view, const Point& p, const std::array<float, 4>& colour, float size) const {
  const std::optional<cgmath::Point2<float>> at = ProjectToViewPixels(view, p);
  if (!at) return;
  // Two triangles form a square of fixed pixel size whatever the zoom. The rim is drawn first and
  // is one pixel wider on each side: size 8 gives a half width of 4 inside 5.
  const auto square = [&](float half) {
    const cgmath::Point2<float> corners[] = {{at->x - half, at->y - half}, {at->x + half, at->y - half},
                                             {at->x + half, at->y + half}, {at->x - half, at->y - half},
                                             {at->x + half, at->y + half}, {at->x - half, at->y + half}};
    view.AddOverlayScreenPrimitive(viewport::OverlayPrimitiveKind::Triangles, corners);
  };
  view.SetOverlayColor(kGripRim[0], kGripRim[1], kGripRim[2], kGripRim[3]);
  square(1.0f + size / 2.0f);
  view.SetOverlayColor(colour[0], colour[1], colour[2], colour[3]);
  square(size / 2.0f);
}

void ScaleTool::Draw(const ToolContext& context) {
  if (!RefreshTargets(context)) return;
  viewport::View& view = context.view.get();
  // After a commit the frame is still the unscaled one, so scale_ is applied here too and the box
  // surrounds the scaled result.
  const Affine shown = state_ != State::Idle ? ScaleTransform(scale_) : Affine::Identity();
  const Affine toWorld = shown * targets_.frame;
  const cgmath::BBox3<double>& box = targets_.frameBox;
  Point corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = toWorld.ApplyPoint(box.Corner(i));
  std::vector<Point> lines;
  lines.reserve(24);
  for (int i = 0; i < 8; ++i) {
    // Relies on Corner numbering its corners with one bit per axis. Setting a clear bit gives the
    // neighbour along that axis, so each of the 12 edges is added once.
    for (const int bit : {1, 2, 4}) {
      if ((i & bit) == 0) {
        lines.push_back(corners[i]);
        lines.push_back(corners[i | bit]);
      }
    }
  }
  view.SetOverlayColor(1.0f, 0.8f, 0.0f, 1.0f);
  view.SetOverlayLineWidth(1.5f);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);
  view.AddOverlayLines(lines);

  // Negating a zero gives -0.0, which still compares equal to 0.0, so the opposite grip is found
  // below.
  const Triple anchorGrip{-activeGrip_[0], -activeGrip_[1], -activeGrip_[2]};
  for (std::size_t i = 0; i < grips_.size(); ++i) {
    bool highlighted = false;
    if (state_ == State::Scaling) {
      highlighted = grips_[i] == activeGrip_ || (!aboutCenter_ && grips_[i] == anchorGrip);
    } else {
      highlighted = static_cast<int>(i) == hoveredGrip_;
    }
    DrawGrip(view, shown.ApplyPoint(GripPosition(i)), highlighted ? kHighlight : kGripColour,
             highlighted ? 10.0f : 8.0f);
  }

  if (state_ == State::Scaling) {
    // The centre is never in grips_, so it needs a marker of its own when it is the anchor.
    if (aboutCenter_) DrawGrip(view, targets_.frame.ApplyPoint(Centre()), kHighlight, 10.0f);
    view.SetOverlayColor(1.0f, 0.55f, 0.0f, 1.0f);
    view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
    targets_.DrawPreview(view, shown, copy_);
  } else if (state_ == State::Scaled && copy_ && !valueEntry_.text.empty() && message_.empty()) {
    // Previews a typed count or factor before Enter applies it. A refused value has set message_
    // and so draws nothing here.
    const CopyScaleList list = CopyScales();
    if (!list.valid) return;
    view.SetOverlayColor(1.0f, 0.55f, 0.0f, 1.0f);
    view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
    // The budget may cut the number drawn, which must not exceed the list it indexes. The commit
    // still makes every copy.
    const std::uint64_t drawn = CopiesWithinPreviewBudget(list.scales.size(), targets_.PreviewPointCount(true));
    for (std::uint64_t i = 0; i < drawn; ++i) targets_.DrawPreview(view, ScaleTransform(list.scales[i]), true);
  }
}

// ---- Guidance -------------------------------------------------------------------------------

bool ScaleTool::MessageShown() const { return !message_.empty() && (valueEntry_.text.empty() || valueValid_); }

std::string_view ScaleTool::StatusText() const { return Guidance().prompt; }

ToolGuidance ScaleTool::Guidance() const {
  ToolGuidance guidance;
  guidance.stepNames = std::span(kStepNames).first(copy_ ? 3 : 2);
  switch (state_) {
    case State::Idle:
      guidance.prompt = grips_.empty() ? "Click an object to scale."
                        : copy_        ? "Choose a grip to make a scaled copy."
                                       : "Choose a grip to scale.";
      guidance.keyHints = kIdleHints;
      guidance.currentStep = 0;
      break;
    case State::Scaling:
      guidance.prompt = "Click to finish the scale.";
      guidance.keyHints = kScalingHints;
      guidance.currentStep = 1;
      if (IsUniform()) {
        guidance.sampleValues = kUniformSamples;
      } else {
        guidance.sampleValues = kAxisSamples;
      }
      break;
    case State::Scaled:
      guidance.prompt = copy_ ? "Type a count to add copies." : "Type a scale to adjust, or choose another grip.";
      guidance.keyHints = kScaledHints;
      guidance.currentStep = 2;
      if (copy_) {
        guidance.sampleValues = kCopySamples;
      } else {
        guidance.sampleValues = kScaledSamples;
      }
      break;
  }
  guidance.toggles[0] = {"Copy", copy_};
  guidance.toggles[1] = {"Center", aboutCenter_};
  // IsUniform reads activeGrip_, which is chosen only when a scale starts, so the idle state
  // reports the toggle as off.
  guidance.toggles[2] = {"Uniform", state_ != State::Idle && IsUniform()};
  // Replaces the prompt, except while refused text is being typed: then MessageShown is false and
  // the value box gives the reason.
  if (MessageShown()) {
    guidance.prompt = message_;
    guidance.promptIsMessage = true;
  }
  return guidance;
}

bool ScaleTool::IsCopyMode() const { return copy_; }
bool ScaleTool::IsTypingValue() const { return !valueEntry_.text.empty(); }
std::string_view ScaleTool::ValueLabel() const { return "Scale"; }

}  // namespace tools
