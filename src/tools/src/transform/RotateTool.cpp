/*
 * Rotates the captured elements, or makes rotated copies of them, in four states: Center,
 * Reference, Angle and Adjust. Pointer events run through Track, which turns a screen position
 * into axis_, cursorPoint_ and angle_, while typed text runs through EvaluateEntry into angle_ or
 * copyArray_. Both routes end in Commit, which edits the model inside one operation. The tool then
 * stays in Adjust and keeps the applied center, axis, angle and array, so that a further typed
 * value replaces the last edit instead of adding to it. Tracking, keys, characters, drawing and
 * committing first check targets_.IsCurrent and reset the tool when it fails.
 */
#include "tools/RotateTool.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <system_error>
#include <utility>

#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "tools/PlaneBasis.h"
#include "tools/ToolHelpers.h"
#include "tools/TypedInput.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;
using Step = RotateTool::Step;

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// Serves both as the shortest length that still gives a direction and as the limit below which a
// ray counts as parallel to a plane.
constexpr double kTiny = 1e-9;
// Equals 1000 full turns. It limits plain angles only, as a slope cannot leave the range of atan2.
constexpr double kMaxTypedDegrees = 360000.0;

constexpr std::string_view kNothingMessage = "Select geometry or click an object to rotate.";
constexpr std::string_view kOnAxisMessage = "Choose a reference point away from the rotation axis.";
constexpr std::string_view kAngleMessage = "Enter a finite decimal angle in degrees or a rise:run slope.";

constexpr KeyHint kGripHints[] = {{"ESC", "", "", "Cancel"}};
constexpr KeyHint kCenterHints[] = {
    {"SHIFT", "", "", "Lock plane"}, {"ARROWS", "", "", "Lock axis"}, {"CTRL", "", "", "Toggle copy"}};
constexpr KeyHint kReferenceHints[] = {{"ESC", "", "", "Cancel"}};
constexpr KeyHint kAngleHints[] = {
    {"ENTER", "", "", "Apply value"}, {"CTRL", "", "", "Toggle copy"}, {"ESC", "", "", "Cancel"}};
constexpr KeyHint kAdjustHints[] = {
    {"ENTER", "", "", "Apply value"}, {"SHIFT", "", "", "Lock plane"}, {"ARROWS", "", "", "Lock axis"}};
constexpr std::string_view kStepNames[] = {"Center", "Reference", "Angle", "Copies"};
constexpr std::pair<std::string_view, std::string_view> kGripSamples[] = {{"45", "Degrees"}};
constexpr std::pair<std::string_view, std::string_view> kAngleSamples[] = {{"45", "Degrees"}, {"1:2", "Slope"}};
constexpr std::pair<std::string_view, std::string_view> kCopySamples[] = {
    {"x7", "Repeat"}, {"/7", "Divide"}, {"80%", "Scale"}, {"45", "Angle"}};

struct Rgb {
  float r, g, b;
};
constexpr Rgb kRed{0.85f, 0.1f, 0.1f};
constexpr Rgb kGreen{0.1f, 0.65f, 0.15f};
constexpr Rgb kBlue{0.1f, 0.25f, 0.9f};
constexpr Rgb kOffAxis{0.7f, 0.2f, 0.7f};
constexpr Rgb kOrange{1.0f, 0.55f, 0.0f};

// A zero vector comes back unchanged rather than being divided by zero, so the result has length 1
// only for non-zero input.
Vector Unit(const Vector& v) {
  const double length = cgmath::Length(v);
  return length > 0.0 ? v * (1.0 / length) : v;
}

/// The edit context's red (0), green (1) or blue (2) axis in world coordinates.
Vector ContextAxis(const model::InstancePath& path, int index) {
  static constexpr std::array<Vector, 3> kUnits{Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{0, 0, 1}};
  // Normalised because the path's transformation may scale, and callers compare dot products of
  // these axes as cosines.
  return Unit(path.Transformation().ApplyVector(kUnits[static_cast<std::size_t>(index)]));
}

// Gives no point when the ray runs parallel to the plane or the plane lies behind the ray's
// origin. From (0, 0, 10) along (0, 0, -1) to the plane z = 0 with normal (0, 0, 1), along is -1
// and the numerator is -10, so t is 10 and the hit is (0, 0, 0).
std::optional<Point> IntersectPlane(const cgmath::Ray<double>& ray, const Point& point, const Vector& normal) {
  const double along = cgmath::Dot(ray.direction, normal);
  if (std::abs(along) < kTiny) return std::nullopt;
  const double t = cgmath::Dot(point - ray.origin, normal) / along;
  if (!std::isfinite(t) || t < 0.0) return std::nullopt;
  return ray.origin + ray.direction * t;
}

bool IsCountCharacter(std::uint32_t c) { return c == '*' || c == '/' || c == 'x'; }
bool IsAngleStart(std::uint32_t c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

/// A number part of typed text: spaces trimmed, one leading '+' allowed, then a finite decimal.
std::optional<double> ParseNumberPart(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::nullopt;
  text = text.substr(begin, text.find_last_not_of(' ') - begin + 1);
  // std::from_chars does not accept a leading plus, so it is removed here. The second sign test
  // keeps "+-5" from being read as -5.
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing characters, as in "45a", which from_chars would otherwise leave
  // unread. The finite test is needed because from_chars also accepts "inf" and "nan".
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

/// The rotation by `degrees` (taken modulo 360) about the line through `center` along `axis`.
Affine WorldRotation(const Point& center, const Vector& axis, double degrees) {
  // std::remainder maps to the range -180 to 180, so 810 becomes 90 and 270 becomes -90, which is
  // the same rotation.
  return Affine::RotationAbout(center, axis, std::remainder(degrees, 360.0) * kRadiansPerDegree);
}

void SetColor(viewport::View& view, const Rgb& c) { view.SetOverlayColor(c.r, c.g, c.b, 1.0f); }

}  // namespace

// The fraction is applied to the full angle before WorldRotation reduces it modulo 360. With 400
// degrees and a fraction of 0.5 the copy turns by 200; reducing first would leave 40 and turn it
// by only 20.
Affine RotateCopyTransform(const Point& center, const Vector& axis, double degrees, const CopyArray& array,
                           std::uint64_t i) {
  return WorldRotation(center, axis, array.Fraction(i) * degrees) * ScaleAbout(center, array.ScaleAt(i));
}

// Reads either a plain angle or a rise:run slope, and returns degrees. "1:2" gives atan2(1, 2),
// about 26.57, and "1:0" gives 90, since a zero run is allowed. "0:0" has no direction and is
// refused, as is a plain angle beyond the limit in either direction.
std::optional<double> ParseRotateAngle(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const std::optional<double> value = ParseNumberPart(text);
    if (!value || std::abs(*value) > kMaxTypedDegrees) return std::nullopt;
    return *value;
  }
  const std::optional<double> rise = ParseNumberPart(text.substr(0, colon));
  const std::optional<double> run = ParseNumberPart(text.substr(colon + 1));
  if (!rise || !run || (*rise == 0.0 && *run == 0.0)) return std::nullopt;
  return std::atan2(*rise, *run) / kRadiansPerDegree;
}

// ---- Lifecycle ------------------------------------------------------------------------------

void RotateTool::Reset(viewport::View& view, bool keepLocks) {
  // Returns to Center and drops any rotation in progress. With keepLocks the axis and Shift locks
  // survive into the next rotation. axis_ is deliberately left alone in both cases: Track reuses
  // it, rather than picking a new one, while a kept shiftLock_ is on.
  state_ = Step::Center;
  input_.Clear();
  targets_.Reset();
  center_.reset();
  cursorPoint_.reset();
  appliedCenter_.reset();
  if (!keepLocks) {
    lockedAxis_.reset();
    lockPoint_.reset();
    lockKey_ = ToolKey::None;
    shiftLock_ = false;
  }
  lastCopies_.clear();
  entry_.text.clear();
  message_.clear();
  buttonHeld_ = false;
  gripDrag_ = false;
  copyMode_ = false;
  entryValid_ = true;
  angle_ = 0.0;
  appliedAngle_ = 0.0;
  copyArray_ = {};
  appliedArray_ = {};
  view.ClearInferenceLock();
  view.SetCursorTooltip({});
}

void RotateTool::Deactivate(const ToolContext& context) { Reset(context.view.get(), false); }
void RotateTool::Cancel(const ToolContext& context, CancelReason) { Reset(context.view.get(), false); }

void RotateTool::Suspend(const ToolContext& context) {
  // A grip drag cannot continue without its held button, so it is abandoned outright.
  if (gripDrag_) {
    Reset(context.view.get(), false);
    return;
  }
  buttonHeld_ = false;
  // The button had been pressed on a center but not released. Since buttonHeld_ is now false,
  // OnLeftButtonUp will ignore that release, so the step it would have made is taken here.
  if (center_ && state_ == Step::Center) state_ = Step::Reference;
}

void RotateTool::Resume(const ToolContext& context) {
  if (!targets_.IsCurrent(context)) Reset(context.view.get(), false);
}

// The second test covers the time between pressing and releasing on the center, when the state is
// still Center but targets and center_ are already set.
bool RotateTool::IsEngaged() const { return state_ != Step::Center || center_.has_value(); }
bool RotateTool::IsFinished() const { return state_ == Step::Adjust; }

// ---- Tracking the pointer -------------------------------------------------------------------

double RotateTool::ProtractorRadius(const viewport::View& view) const {
  const model::Camera& camera = view.Camera();
  const Point q = center_ ? *center_ : cursorPoint_ ? *cursorPoint_ : camera.GetTarget();
  double depth = cgmath::Length(camera.GetEye() - camera.GetTarget());
  if (camera.IsPerspective()) {
    // Measured along the view direction rather than straight to the point, so the radius stays the
    // same for points across one plane facing the camera.
    depth = std::abs(cgmath::Dot(q - camera.GetEye(), Unit(camera.GetTarget() - camera.GetEye())));
  }
  const std::int32_t height = view.Size().height;
  const double h = height < 2 ? 1.0 : static_cast<double>(height);
  // With a vertical field of view, tan(half angle) * depth spans half the view height, so the
  // factor 120 / h makes the radius 60 pixels. At 90 degrees, depth 10 and height 600 the result
  // is 2, where 10 units cover 300 pixels.
  const double radius = std::tan(camera.GetFieldOfView() * std::numbers::pi / 360.0) * depth * 120.0 / h;
  // The floor keeps the protractor from collapsing when the point lies level with the eye and
  // depth is zero.
  return std::max(radius, 1e-6);
}

// Supplies the default axis: the normal of the face under the pointer in world coordinates, or
// else the context axis that points most nearly along the view. It falls through to the second
// choice when the face has no normal or the mapped normal cannot be normalised.
Vector RotateTool::SurfaceOrViewAxis(const viewport::InputPoint& point, const ToolContext& context) const {
  if (const std::optional<model::Face> face = point.Face()) {
    if (const std::optional<Vector> normal = face->Normal()) {
      const Affine placed = point.FaceTransform().value_or(Affine::Identity());
      // The inverse transpose maps normals: its columns are the inverse's rows.
      const Affine inverse = placed.Inverse();
      const Vector mapped{cgmath::Dot(Vector{inverse.x_axis.x, inverse.y_axis.x, inverse.z_axis.x}, *normal),
                          cgmath::Dot(Vector{inverse.x_axis.y, inverse.y_axis.y, inverse.z_axis.y}, *normal),
                          cgmath::Dot(Vector{inverse.x_axis.z, inverse.y_axis.z, inverse.z_axis.z}, *normal)};
      if (const std::optional<Vector> unit = cgmath::Normalized(mapped)) return *unit;
    }
  }
  const model::InstancePath& path = context.binding->editPath.get();
  const model::Camera& camera = context.view.get().Camera();
  const Vector toEye = Unit(camera.GetEye() - camera.GetTarget());
  // Blue is the starting choice and is replaced only by a strictly larger cosine, so ties go to
  // blue. Absolute values make views from opposite sides equal. For a view direction of (0.8, 0,
  // 0.6) in an unrotated context, red wins with 0.8 against 0.6.
  Vector best = ContextAxis(path, 2);
  for (const int index : {0, 1}) {
    const Vector candidate = ContextAxis(path, index);
    if (std::abs(cgmath::Dot(candidate, toEye)) > std::abs(cgmath::Dot(best, toEye))) best = candidate;
  }
  return best;
}

// Brings the pointer-driven state up to date for the current step. Success does not mean that
// anything was tracked: it also returns normally after resetting stale targets, and when typed
// text is holding the values.
std::expected<void, ToolError> RotateTool::Track(const ToolContext& context, cgmath::Point2<float> screen,
                                                 Modifiers modifiers) {
  viewport::View& view = context.view.get();
  // Stored ahead of the early returns so that OnKeyDown can track from the latest position once
  // the typed text has been erased.
  pointerPoint_ = screen;
  if (!targets_.IsCurrent(context)) {
    Reset(view, false);
    return {};
  }
  // While text is present it owns angle_, and moving the pointer must not overwrite it.
  if (!entry_.text.empty()) return {};
  message_.clear();
  // Cleared before picking so that a miss leaves no point. Commit refuses an untyped angle without
  // one, which keeps an old angle_ from being applied.
  cursorPoint_.reset();

  const model::InstancePath& path = context.binding->editPath.get();
  const auto solved =
      center_ ? input_.PickFrom(view, path, screen, viewport::InputPoint(*center_)) : input_.Pick(view, path, screen);
  if (!solved) return std::unexpected(ToolError::WithCode5(solved.error()));
  const auto ray = view.PickRay(screen);
  if (!ray) return std::unexpected(ToolError::WithCode5(ray.error()));

  const bool valid = input_.IsValid();
  // A mode below 2 makes the picked point count ahead of the free pointer position: it overrides
  // the Shift plane, is projected below instead of intersecting the ray, and keeps its exact
  // angle.
  const bool snapped = valid && input_.Mode() < 2;
  const Point p = valid ? input_.Position() : Point{};

  if (state_ == Step::Center || state_ == Step::Adjust) {
    // center_ is already set in Center only while the button is down, so this is a drag away from
    // the center that aims the axis. A lock suppresses it. If the pointer sits on the center, the
    // previous axis_ is kept.
    if (center_ && buttonHeld_ && IsDrag(pressPoint_, screen) && valid && !lockedAxis_ && !shiftLock_) {
      const Vector toPointer = p - *center_;
      if (cgmath::Length(toPointer) > kTiny) axis_ = Unit(toPointer);
      cursorPoint_ = p;
    } else if (!center_) {
      if (lockedAxis_) {
        axis_ = *lockedAxis_;
      } else if (!shiftLock_) {
        axis_ = SurfaceOrViewAxis(input_, context);
      }
      // Without a valid pick, the fallback plane runs through the origin of the edit context.
      const Point at = valid ? p : path.Transformation().ApplyPoint(Point{});
      cursorPoint_ = valid ? std::optional<Point>(p) : IntersectPlane(*ray, at, axis_);
      // Shift keeps the candidate center in the plane through lockPoint_ at right angles to axis_.
      // A snapped point or a held Alt leaves that plane.
      if (shiftLock_ && lockPoint_ && !snapped && (modifiers & kAlt) == 0) {
        cursorPoint_ = IntersectPlane(*ray, *lockPoint_, axis_);
      }
    }
  } else if (center_) {
    if (snapped) {
      // Drops the part of the point that lies along the axis, so the reference and the angle are
      // both measured in the rotation plane. With center (0, 0, 0) and axis (0, 0, 1), the point
      // (3, 4, 5) becomes (3, 4, 0).
      cursorPoint_ = p - axis_ * cgmath::Dot(p - *center_, axis_);
    } else {
      cursorPoint_ = IntersectPlane(*ray, *center_, axis_);
    }
    if (state_ == Step::Angle && cursorPoint_) {
      const Vector v = *cursorPoint_ - *center_;
      const double reach = cgmath::Length(v);
      if (reach <= kTiny) {
        cursorPoint_.reset();
      } else {
        // Signed angle from referenceDir_ to v about axis_, between -180 and 180. For reference
        // (1, 0, 0), axis (0, 0, 1) and v = (0, 2, 0), the arguments are 2 and 0, giving 90. The
        // length of v cancels out, so it needs no normalising.
        angle_ = std::atan2(cgmath::Dot(cgmath::Cross(referenceDir_, v), axis_), cgmath::Dot(referenceDir_, v)) /
                 kRadiansPerDegree;
        // Near the protractor the angle is pulled to multiples of 15 degrees when less than 3
        // away: 43.2 becomes 45, while 41 stays. Beyond 1.5 radii the angle is left free for finer
        // control.
        if (1.5 * ProtractorRadius(view) >= reach && !snapped) {
          const double nearest = std::round(angle_ / 15.0) * 15.0;
          if (std::abs(angle_ - nearest) < 3.0) angle_ = nearest;
        }
      }
    }
  }
  view.SetCursorTooltip(std::string(input_.Label()));
  return {};
}

// Uses the existing selection or, if it is empty, tries to select what is under the pointer. The
// caller must have set cursorPoint_, since that becomes center_. A false result means there was
// nothing to rotate; center_ is then untouched and a message explains it.
std::expected<bool, ToolError> RotateTool::TakeTargets(const ToolContext& context) {
  const EditBinding& binding = *context.binding;
  model::Selection& selection = binding.selection.get();
  if (selection.Elements().empty()) {
    if (auto selected = SelectTargetUnderPointer(context, pointerPoint_); !selected) {
      return std::unexpected(selected.error());
    }
  }
  if (selection.Elements().empty()) {
    message_ = kNothingMessage;
    return false;
  }
  targets_.Capture(context, std::nullopt);
  center_ = cursorPoint_;
  return true;
}

ToolAnswer RotateTool::HandledWithReport() const {
  ToolResult result(true);
  if (cursorPoint_) {
    InputPointReport report;
    for (const viewport::InferenceKind kind : input_.InferenceKinds()) {
      report.kinds.push_back(static_cast<std::uint32_t>(kind));
    }
    report.position = *cursorPoint_;
    result.inputPoint = std::move(report);
  }
  return result;
}

// ---- Pointer slots --------------------------------------------------------------------------

ToolAnswer RotateTool::OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  // A click after a commit starts a new rotation. Locks set during Adjust were meant for this
  // rotation, so they are kept.
  if (state_ == Step::Adjust) Reset(context.view.get(), true);
  if (auto tracked = Track(context, point, modifiers); !tracked) return std::unexpected(tracked.error());
  // Track can reset and still succeed when the targets are no longer current, so the binding has
  // to be tested before it is used below.
  if (!context.binding) return ToolResult{};
  pressPoint_ = point;
  buttonHeld_ = true;
  if (state_ == Step::Center && cursorPoint_) {
    const auto taken = TakeTargets(context);
    if (!taken) return std::unexpected(taken.error());
    // With nothing to rotate, the press is forgotten and the matching release is ignored.
    if (!*taken) buttonHeld_ = false;
  }
  return HandledWithReport();
}

ToolAnswer RotateTool::OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  if (auto tracked = Track(context, point, modifiers); !tracked) return std::unexpected(tracked.error());
  return HandledWithReport();
}

ToolAnswer RotateTool::OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  if (!buttonHeld_) return ToolResult{};
  if (auto tracked = Track(context, point, modifiers); !tracked) return std::unexpected(tracked.error());
  buttonHeld_ = false;
  if (!center_) return ToolResult(true);
  // A click and a drag both finish this step; the only difference is that a drag has already aimed
  // axis_ in Track.
  if (state_ == Step::Center) {
    state_ = Step::Reference;
    return HandledWithReport();
  }
  const bool grip = gripDrag_;
  // Cleared before Commit, so if the commit is refused or the angle is zero, the tool stays in
  // Angle as an ordinary click rotation.
  gripDrag_ = false;
  // In the later steps a drag does not count as a click. A grip is the exception, because there
  // the drag itself is the rotation.
  if (!grip && IsDrag(pressPoint_, point)) return ToolResult(true);
  if (state_ == Step::Angle) return Commit(context);
  if (state_ == Step::Reference && cursorPoint_) {
    const Vector r = *cursorPoint_ - *center_;
    // A point on the axis gives no direction to measure from. The state remains Reference so that
    // another point can be chosen.
    if (cgmath::Length(r) > kTiny) {
      referenceDir_ = Unit(r);
      state_ = Step::Angle;
      angle_ = 0.0;
    } else {
      message_ = kOnAxisMessage;
    }
    return HandledWithReport();
  }
  return ToolResult(true);
}

// ---- Keys -----------------------------------------------------------------------------------

ToolAnswer RotateTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) {
  viewport::View& view = context.view.get();
  if (!targets_.IsCurrent(context)) {
    Reset(view, false);
    return ToolResult{};
  }
  const bool typing = !entry_.text.empty();
  if (key == ToolKey::Backspace && typing) {
    entry_.Backspace();
    EvaluateEntry();
    // EvaluateEntry leaves angle_ alone for empty text, so the value typed before would linger. It
    // is recomputed from the pointer or, in Adjust, restored to the applied angle.
    if (entry_.text.empty()) {
      if (state_ != Step::Adjust) {
        if (auto tracked = Track(context, pointerPoint_, modifiers); !tracked) return std::unexpected(tracked.error());
      } else {
        angle_ = appliedAngle_;
      }
    }
    return ToolResult(true);
  }
  if (key == ToolKey::Enter && (state_ == Step::Angle || state_ == Step::Adjust)) {
    // Auto-repeat of a held Enter is swallowed so that one press commits at most once.
    if (repeat) return ToolResult(true);
    return Commit(context);
  }
  if (repeat || typing) return ToolResult{};
  if (key == ToolKey::Ctrl && state_ != Step::Adjust) {
    copyMode_ = !copyMode_;
    return ToolResult(true);
  }
  // Locks steer the choice of axis, which ends once center_ is set. In Adjust center_ is empty
  // again, so they can be prepared for the next rotation.
  const bool canLock = (state_ == Step::Center || state_ == Step::Adjust) && !center_;
  if (!canLock) return ToolResult{};
  if (key == ToolKey::Shift) {
    shiftLock_ = true;
    if (cursorPoint_) lockPoint_ = cursorPoint_;
    return ToolResult(true);
  }
  const int index = ArrowKeyAxisIndex(key);
  if (index >= 0 || key == ToolKey::Down) {
    // Pressing the same arrow again releases its lock, while a different one replaces it. An index
    // below zero can only be Down here, which locks whatever axis_ is at the moment.
    if (lockKey_ == key) {
      lockedAxis_.reset();
      lockKey_ = ToolKey::None;
    } else {
      lockedAxis_ = index >= 0 ? ContextAxis(context.binding->editPath.get(), index) : axis_;
      lockKey_ = key;
    }
    // Tracks again at the last pointer position so that axis_ and the preview change without
    // waiting for the pointer to move.
    if (auto tracked = Track(context, pointerPoint_, modifiers); !tracked) return std::unexpected(tracked.error());
    return ToolResult(true);
  }
  return ToolResult{};
}

ToolAnswer RotateTool::OnKeyUp(const ToolContext&, ToolKey key, Modifiers) {
  // Shift holds its lock only while pressed; an arrow lock lasts until toggled off or cleared.
  if (key != ToolKey::Shift) return ToolResult{};
  shiftLock_ = false;
  lockPoint_.reset();
  return ToolResult(true);
}

// ---- Grips ----------------------------------------------------------------------------------

std::expected<bool, ToolError> RotateTool::BeginGripRotation(const ToolContext& context, const Point& center,
                                                             const Vector& axis, const Point& start,
                                                             cgmath::Point2<float> screen) {
  viewport::View& view = context.view.get();
  Reset(view, false);
  // The grip supplies center, axis and start point, so a successful call goes straight to Angle
  // with the button treated as held. A false result leaves that state unset.
  if (!targets_.IsCurrent(context)) {
    Reset(view, false);
    return false;
  }
  if (context.binding->selection.get().Elements().empty()) return false;
  const double length = cgmath::Length(axis);
  if (!std::isfinite(length) || length < kTiny) return false;
  axis_ = axis * (1.0 / length);
  const Vector offset = start - center;
  // Keeps only the part of the offset at right angles to the axis, which is the direction angles
  // are measured from. With axis (0, 0, 1), an offset of (3, 4, 5) gives (3, 4, 0) and a reach of
  // 5. A start point on the axis gives no reach and is refused.
  const Vector r = offset - axis_ * cgmath::Dot(offset, axis_);
  const double reach = cgmath::Length(r);
  if (!std::isfinite(reach) || reach < kTiny) return false;
  // TakeTargets copies cursorPoint_ into center_, so it has to hold the center during that call;
  // the real start point goes in afterwards.
  cursorPoint_ = center;
  pressPoint_ = screen;
  pointerPoint_ = screen;
  const auto taken = TakeTargets(context);
  if (!taken || !*taken) return taken;
  referenceDir_ = r * (1.0 / reach);
  cursorPoint_ = start;
  state_ = Step::Angle;
  buttonHeld_ = true;
  gripDrag_ = true;
  return true;
}

// ---- Drawing --------------------------------------------------------------------------------

void RotateTool::DrawArrayPreview(viewport::View& view) const {
  view.SetOverlayColor(kOrange.r, kOrange.g, kOrange.b, 1.0f);
  view.SetOverlayLineWidth(1.5f);
  view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
  // Limits only how many copies are drawn; Commit still makes the full count. Numbering starts at
  // 1, as it does in Commit, so the preview and the result use the same transforms.
  const std::uint64_t drawn = CopiesWithinPreviewBudget(copyArray_.count, targets_.PreviewPointCount(true));
  for (std::uint64_t i = 1; i <= drawn; ++i) {
    targets_.DrawPreview(view, RotateCopyTransform(*appliedCenter_, appliedAxis_, angle_, copyArray_, i), true);
  }
}

void RotateTool::Draw(const ToolContext& context) {
  viewport::View& view = context.view.get();
  if (!targets_.IsCurrent(context)) {
    Reset(view, false);
    return;
  }
  const bool typing = !entry_.text.empty();
  // Drawn before the early return below, because in Adjust center_ is empty and the pointer may
  // have no point. DrawArrayPreview dereferences appliedCenter_, hence the test.
  if (state_ == Step::Adjust && copyMode_ && typing && entryValid_ && appliedCenter_) DrawArrayPreview(view);

  const std::optional<Point> at = center_ ? center_ : cursorPoint_;
  if (!at) return;
  const model::InstancePath& path = context.binding->editPath.get();
  Rgb color = kOffAxis;
  for (const auto& [index, rgb] : {std::pair{0, kRed}, std::pair{1, kGreen}, std::pair{2, kBlue}}) {
    // The absolute value lets a reversed axis take the same colour. A cosine above 0.99999 allows
    // about 0.26 degrees of deviation.
    if (std::abs(cgmath::Dot(axis_, ContextAxis(path, index))) > 0.99999) color = rgb;
  }
  SetColor(view, color);
  view.SetOverlayLineWidth(shiftLock_ || lockedAxis_ ? 2.5f : 1.5f);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);

  const auto [b1, b2] = PlaneBasis(axis_);
  const double r = ProtractorRadius(view);
  const auto around = [&](double theta, double scale) {
    return *at + (b1 * std::cos(theta) + b2 * std::sin(theta)) * (scale * r);
  };
  std::vector<Point> circle;
  // 72 segments of 5 degrees need 73 points, as the last one repeats the first to close the
  // circle.
  circle.reserve(73);
  for (int i = 0; i <= 72; ++i) circle.push_back(around(i * std::numbers::pi / 36.0, 1.0));
  view.AddOverlayLineStrip(circle);
  std::vector<Point> ticks;
  ticks.reserve(48);
  // One tick per 15 degrees, the same step Track pulls to; every sixth falls on a quarter turn and
  // is drawn longer.
  for (int i = 0; i < 24; ++i) {
    const double theta = i * std::numbers::pi / 12.0;
    ticks.push_back(around(theta, i % 6 == 0 ? 0.75 : 0.9));
    ticks.push_back(around(theta, 1.0));
  }
  view.AddOverlayLines(ticks);
  const Point mark[] = {*at};
  view.AddOverlayPoints(mark, 6.0f);
  if (center_ && cursorPoint_) {
    const Point spoke[] = {*center_, *cursorPoint_};
    view.AddOverlayLines(spoke);
  }
  // Unreadable text hides the preview, since angle_ would then still hold an earlier value.
  if (state_ == Step::Angle && entryValid_ && center_) {
    const Affine rotation = WorldRotation(*center_, axis_, angle_);
    const Point reference = *center_ + referenceDir_ * r;
    const Point arms[] = {*center_, reference, *center_, rotation.ApplyPoint(reference)};
    view.AddOverlayLines(arms);
    SetColor(view, kOrange);
    view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
    targets_.DrawPreview(view, rotation, copyMode_);
  }
  if (input_.IsDisplayable() && !typing) input_.Draw(view);
}

// ---- Typed values and texts -----------------------------------------------------------------

bool RotateTool::IsCopyMode() const { return copyMode_; }
bool RotateTool::IsTypingValue() const { return !entry_.text.empty(); }
std::string_view RotateTool::ValueLabel() const { return "Angle"; }

std::string RotateTool::ValueText() const {
  if (!entry_.text.empty()) return entry_.text;
  if (state_ == Step::Angle || state_ == Step::Adjust) return fmt::format("{:.2f}°", angle_);
  return {};
}

ValueBoxState RotateTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  if (entry_.text.empty()) return box;
  const bool arrays = state_ == Step::Adjust && copyMode_;
  if (arrays && IsCopyArrayText(entry_.text)) {
    box.label = "Copies";
    // Described relative to the applied array, the same base EvaluateEntry parses against, so the
    // box agrees with what Enter would do.
    const auto described = DescribeCopyArray(appliedArray_, entry_.text);
    box.state = described ? ValueBoxState::kTyping : ValueBoxState::kRefused;
    box.message = described ? *described : described.error();
  } else if (!entryValid_) {
    box.state = ValueBoxState::kRefused;
    box.message = arrays ? "Not an angle or count" : "Not an angle or slope";
  } else {
    box.state = ValueBoxState::kTyping;
    // Shows the angle as it was understood, including the direction taken from typingSign_: "1:2"
    // reads as 26.57, or as -26.57 when the rotation in force is negative.
    box.message = fmt::format("→ {:.2f}°", angle_);
  }
  return box;
}

// Unreadable text is already explained in the value box, so its message stays out of the prompt. A
// message about a refused commit still appears beside valid text.
bool RotateTool::MessageShown() const { return !message_.empty() && (entry_.text.empty() || entryValid_); }

std::string_view RotateTool::StatusText() const { return Guidance().prompt; }

ToolGuidance RotateTool::Guidance() const {
  ToolGuidance guidance;
  guidance.toggles[0] = {"Copy", copyMode_};
  guidance.stepNames = std::span(kStepNames).first(copyMode_ ? 4 : 3);
  if (gripDrag_) {
    guidance.prompt = "Drag to rotate; release to finish.";
    guidance.keyHints = kGripHints;
    guidance.stepNames = {};
    guidance.sampleValues = kGripSamples;
  } else {
    switch (state_) {
      case Step::Center:
        guidance.prompt = "Click the rotation center, or drag to set its axis.";
        guidance.keyHints = kCenterHints;
        guidance.currentStep = 0;
        break;
      case Step::Reference:
        guidance.prompt = "Click a reference point for the angle.";
        guidance.keyHints = kReferenceHints;
        guidance.currentStep = 1;
        break;
      case Step::Angle:
        guidance.prompt = "Click the end angle.";
        guidance.keyHints = kAngleHints;
        guidance.currentStep = 2;
        guidance.sampleValues = kAngleSamples;
        break;
      case Step::Adjust:
        guidance.prompt =
            copyMode_ ? "Type a count to add copies." : "Type an angle to adjust, or click to rotate again.";
        guidance.keyHints = kAdjustHints;
        guidance.currentStep = 3;
        if (copyMode_) {
          guidance.sampleValues = kCopySamples;
        } else {
          guidance.sampleValues = kAngleSamples;
        }
        break;
    }
  }
  if (MessageShown()) {
    guidance.prompt = message_;
    guidance.promptIsMessage = true;
  }
  return guidance;
}

ToolAnswer RotateTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  if (!targets_.IsCurrent(context)) {
    Reset(context.view.get(), false);
    return ToolResult{};
  }
  if ((state_ != Step::Angle && state_ != Step::Adjust) || !IsPrintableAscii(codePoint)) return ToolResult{};
  const bool countAdmitted = state_ == Step::Adjust && copyMode_;
  // Count characters have a meaning only once copies exist to be repeated or divided.
  if (IsCountCharacter(codePoint) && !countAdmitted) return ToolResult{};
  if (entry_.text.empty()) {
    if (!IsAngleStart(codePoint) && !IsCountCharacter(codePoint)) return ToolResult{};
    // Typed values follow the direction of the rotation in force: after turning to -30, typing 45
    // means -45 and typing -45 means 45. The sign is taken at the first character because angle_
    // changes as the text is parsed.
    const double inForce = state_ == Step::Adjust ? appliedAngle_ : angle_;
    typingSign_ = inForce < 0.0 ? -1.0 : 1.0;
    // Starts from the committed array, so a count from an entry that was erased does not carry
    // over into a newly typed angle.
    if (state_ == Step::Adjust) copyArray_ = appliedArray_;
  }
  entry_.Append(codePoint);
  EvaluateEntry();
  return HandledWithReport();
}

// Interprets the whole entry afresh and sets entryValid_ to match the result. Empty text is valid
// and changes neither angle_ nor copyArray_, which lets Commit call this for pointer-driven angles
// too.
bool RotateTool::EvaluateEntry() {
  message_.clear();
  entryValid_ = true;
  if (entry_.text.empty()) return true;
  if (state_ == Step::Adjust && copyMode_ && IsCopyArrayText(entry_.text)) {
    auto parsed = ParseCopyArray(appliedArray_, entry_.text);
    if (!parsed) {
      message_ = std::move(parsed.error());
      entryValid_ = false;
      return false;
    }
    copyArray_ = *parsed;
    // Earlier characters may have been read as an angle. In "80%" the text "80" first sets angle_
    // to 80, and completing it as a scale has to bring back the applied angle.
    angle_ = appliedAngle_;
    return true;
  }
  if (const std::optional<double> typed = ParseRotateAngle(entry_.text)) {
    angle_ = *typed * typingSign_;
    return true;
  }
  message_ = kAngleMessage;
  entryValid_ = false;
  return false;
}

// ---- Commit ---------------------------------------------------------------------------------

Affine RotateTool::LocalRotation(double degrees) const {
  // The caller must ensure that center_ is set in Angle and appliedCenter_ in Adjust. In Adjust,
  // axis_ already follows the pointer for the next rotation, so the applied axis is used instead.
  const Point& c = state_ == Step::Angle ? *center_ : *appliedCenter_;
  const Vector& a = state_ == Step::Angle ? axis_ : appliedAxis_;
  const Affine& world = targets_.stamp.Transform();
  // The rightmost factor acts first: context coordinates go to world, turn about the world axis
  // and come back.
  return world.Inverse() * WorldRotation(c, a, degrees) * world;
}

ToolAnswer RotateTool::Commit(const ToolContext& context) {
  viewport::View& view = context.view.get();
  if (!targets_.IsCurrent(context)) {
    Reset(view, false);
    return ToolResult{};
  }
  if (state_ != Step::Angle && state_ != Step::Adjust) return ToolResult{};
  const bool typed = !entry_.text.empty();
  // Enter without text in Adjust has nothing new to apply; the last change already stands.
  if (state_ == Step::Adjust && !typed) return ToolResult(true);
  if (!EvaluateEntry()) return ToolResult(true);
  if (state_ == Step::Angle && !typed && !cursorPoint_) return ToolResult(true);
  const std::optional<Point> c = state_ == Step::Angle ? center_ : appliedCenter_;
  const Vector a = state_ == Step::Angle ? axis_ : appliedAxis_;
  if (!c || !targets_.stamp.Path()) return ToolResult{};
  // A zero rotation is skipped only for a first move. Copies are still made at zero, and in Adjust
  // a typed 0 has to replace the earlier angle.
  if (state_ == Step::Angle && !copyMode_ && std::abs(angle_) < 1e-10) return ToolResult(true);
  // Checked before the operation opens and before memory for the transforms is reserved, as the
  // count comes from typed text.
  if (copyMode_ && !CopiesWithinEntityBound(copyArray_.count, targets_.elements.size())) {
    message_ = kTooManyCopiesMessage;
    return ToolResult(true);
  }

  const EditBinding& binding = *context.binding;
  model::Model& model = binding.model.get();
  auto operation = model.BeginOperation(copyMode_ ? "Rotate Copy" : "Rotate");
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  model::Entities entities = targets_.stamp.Path()->Context();
  const bool adjusting = state_ == Step::Adjust;
  // The last edit is taken back first so that the new value starts from the original placement:
  // changing 30 to 45 gives 45, not 75.
  if (adjusting) {
    if (auto reverted = operation->RevertLastCommitted(targets_.stamp.Revision()); !reverted) {
      return std::unexpected(ToolError::FromModelError(reverted.error()));
    }
  }
  std::vector<model::DrawingElement> copies;
  if (copyMode_) {
    const Affine& world = targets_.stamp.Transform();
    const Affine toContext = world.Inverse();
    std::vector<Affine> transforms;
    transforms.reserve(copyArray_.count);
    for (std::uint64_t i = 1; i <= copyArray_.count; ++i) {
      // Uses the same change of coordinates as LocalRotation, but with one transform per copy.
      transforms.push_back(toContext * RotateCopyTransform(*c, a, angle_, copyArray_, i) * world);
    }
    auto copied = entities.CopyWithTransform(*operation, targets_.elements, transforms);
    if (!copied) {
      // The state and the typed text are kept, so another value can be tried straight away.
      message_ = copied.error().message;
      return ToolResult(true);
    }
    copies = std::move(*copied);
  } else if (auto moved = entities.TransformEntities(*operation, targets_.elements, LocalRotation(angle_)); !moved) {
    message_ = moved.error().message;
    return ToolResult(true);
  }
  auto changes = adjusting ? operation->Amend(targets_.stamp.Revision()) : operation->Commit();
  if (!changes) return std::unexpected(ToolError::FromModelError(changes.error()));

  // The change stands from here on: a refused selection is shown, never returned as a failure.
  const std::string refusal = copyMode_ ? targets_.SelectCopies(context, copies) : std::string();
  lastCopies_ = std::move(copies);
  // Only the first commit may store the center and axis. While adjusting, center_ is empty and
  // axis_ belongs to the next rotation. Locks are likewise left alone then, because they were set
  // for that next rotation.
  if (!adjusting) {
    appliedCenter_ = center_;
    appliedAxis_ = axis_;
    lockedAxis_.reset();
    lockPoint_.reset();
    lockKey_ = ToolKey::None;
    shiftLock_ = false;
  }
  // An empty center_ lets Track look for the next center and allows axis locks again.
  center_.reset();
  state_ = Step::Adjust;
  // Has to follow SelectCopies, which may change the selection that is to be remembered.
  targets_.RememberSelection(context);
  // These become the base for the next typed value: its sign, the array a count is parsed against,
  // and the angle restored on erasing.
  appliedAngle_ = angle_;
  appliedArray_ = copyArray_;
  entry_.text.clear();
  message_ = std::move(refusal);
  entryValid_ = true;
  ToolAnswer answer = HandledWithReport();
  answer->changeSet = std::move(*changes);
  return answer;
}

}  // namespace tools
