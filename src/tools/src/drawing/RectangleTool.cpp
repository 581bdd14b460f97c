/*
 * Draws a rectangle from two clicks or from a typed width and depth, then lets a newly typed size
 * replace the one just made. The pointer handlers feed UpdateInputPoint, which keeps the current
 * pick; PointerCorners turns the first point and that pick into four corners, and ApplyTypedSize
 * does the same from text. MakeRectangle commits whichever set applies and remembers it, so the
 * next typed size amends that commit. A stamp captured at the first click ties the state to its
 * context, and handlers that find it no longer matches reset the tool instead of acting on stale
 * points.
 */
#include "tools/RectangleTool.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cgmath/Tolerance.h"
#include "fmt/format.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "tools/ToolHelpers.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

constexpr std::string_view kStepName = "Draw rectangle";
constexpr std::string_view kQuadrantMessage =
    "Move the pointer to indicate a rectangle quadrant before typing width, depth.";

constexpr KeyHint kIdleHints[] = {{"CTRL", "", "", "Toggle center"}, {"ARROWS", "", "", "Lock plane"}};
constexpr KeyHint kFirstPointHints[] = {
    {"ENTER", "", "", "Apply value"}, {"CTRL", "", "", "Toggle center"}, {"ESC", "", "", "Cancel"}};
constexpr KeyHint kMadeHints[] = {{"ENTER", "", "", "Apply value"}};
constexpr std::string_view kCornerSteps[] = {"First corner", "Opposite corner", "Adjust"};
constexpr std::string_view kCentreSteps[] = {"Center", "Corner", "Adjust"};
constexpr std::pair<std::string_view, std::string_view> kSampleValues[] = {{"4m, 3m", "Width, depth"}};

// Field by field: the constructor's defaulted optionals trip a false uninitialised warning.
ToolResult Answer(bool handled) {
  ToolResult result;
  result.handled = handled;
  return result;
}

// Falls back to V3{} when the vector cannot be normalised, so UprightAxes and OutlineColor see a
// zero dot product rather than an error.
V3 Unit(const V3& v) { return cgmath::Normalized(v).value_or(V3{}); }

bool IsFinite(const P3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

struct OutlineColour {
  float r, g, b;
};
// Indexed by axis number minus one, to match the 1 to 3 loop in OutlineColor.
constexpr OutlineColour kAxisColours[] = {{0.85f, 0.1f, 0.1f}, {0.1f, 0.65f, 0.15f}, {0.1f, 0.25f, 0.9f}};
constexpr OutlineColour kNeutral = {0.1f, 0.1f, 0.1f};

}  // namespace

RectangleTool::~RectangleTool() = default;

// Drops the points, typed text, axis lock and centre mode but leaves pointerPosition_ alone, so
// the Ctrl and arrow keys can pick again at the last pointer position straight after a reset.
void RectangleTool::Reset(const ToolContext& context) {
  axisLock_ = 0;
  centreMode_ = false;
  firstPoint_.reset();
  stamp_.Reset();
  value_.text.clear();
  message_.clear();
  typedCorners_.reset();
  madeCorners_.reset();
  uprightAxes_.reset();
  current_.Clear();
  buttonHeld_ = false;
  viewport::View& view = context.view.get();
  view.ClearInferenceLock();
  view.SetCursorTooltip(std::string{});
}

void RectangleTool::Deactivate(const ToolContext& context) { Reset(context); }
// Forgets the press, so a release that arrives after the pause is not taken as a click. The first
// point stays, and Resume discards it if the stamp no longer matches.
void RectangleTool::Suspend(const ToolContext&) { buttonHeld_ = false; }
void RectangleTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

void RectangleTool::Resume(const ToolContext& context) {
  if (!stamp_.Matches(context)) Reset(context);
}

bool RectangleTool::IsTypingValue() const { return IsTyping() && firstPoint_.has_value(); }

// Splits the offset d into a height along one axis of the edit path and a width across it, trying
// z first, then x and y. With plain axes, d = (3, 4, 2) gives v = z and u = (0.6, 0.8, 0), a
// rectangle 5 wide and 2 high. An offset of (3, 4, 0) has no z part, so x becomes v and y becomes
// u.
std::optional<DrawingAxes> RectangleTool::UprightAxes(const V3& d, const model::InstancePath& path) {
  const cgmath::Affine3<double> transform = path.Transformation();
  const V3 axes[] = {Unit(transform.z_axis), Unit(transform.x_axis), Unit(transform.y_axis)};
  for (const V3& a : axes) {
    const double t = cgmath::Dot(d, a);
    if (std::abs(t) <= cgmath::kDistanceTolerance) continue;
    const V3 w = d - a * t;
    const double length = cgmath::Length(w);
    // With nothing left across the axis the width would be zero. An offset that runs along a
    // single axis therefore fails for all three perpendicular axes and ends in nullopt.
    if (length > cgmath::kDistanceTolerance) return DrawingAxes{w / length, a};
  }
  return std::nullopt;
}

std::expected<void, ToolError> RectangleTool::UpdateInputPoint(const ToolContext& context,
                                                               cgmath::Point2<float> screen) {
  // Stored before the early returns, so moves made while typing still count when Backspace empties
  // the text and picks again from here.
  pointerPosition_ = screen;
  if (!stamp_.Matches(context)) {
    Reset(context);
    return {};
  }
  // Typed text freezes the pick, and with it the quadrant the size is laid into.
  if (IsTyping()) return {};
  message_.clear();
  viewport::View& view = context.view.get();
  const model::InstancePath& path = context.binding->editPath.get();
  // The first point, and a pick after a finished rectangle, are free in space; the second corner
  // is held to the drawing plane in the other branch.
  if (!firstPoint_ || madeCorners_) {
    auto picked = firstPoint_ ? current_.PickFrom(view, path, screen, *firstPoint_) : current_.Pick(view, path, screen);
    if (!picked) {
      view.SetCursorTooltip(std::string{});
      return std::unexpected(ToolError::WithCode5(picked.error()));
    }
  } else {
    const V3 normal = RectangleDrawingFrame(*firstPoint_, path, axisLock_);
    // The hooks capture normal by reference, and it is a local of this call, so they must not be
    // kept beyond it.
    PlanePickHooks hooks;
    hooks.afterFirstPick = [this] { uprightAxes_.reset(); };
    // A pointer snapped to a point or line off the plane stands the rectangle upright.
    hooks.acceptOffPlane = [this, &normal, &path](const viewport::InputPoint& resolved) {
      // An axis lock wins over snapping: with one set, an off-plane point is refused and the
      // locked plane stands.
      if (LiesInDrawingPlane(resolved, *firstPoint_, normal) || axisLock_ != 0 || !resolved.IsValid() ||
          resolved.Mode() > 1) {
        return false;
      }
      // An offset that gives no usable axes also refuses the snap, so uprightAxes_ is set exactly
      // when the hook accepts.
      uprightAxes_ = UprightAxes(resolved.Position() - firstPoint_->Position(), path);
      return uprightAxes_.has_value();
    };
    if (auto picked = PlaneConstrainedPick(current_, *firstPoint_, context, screen, normal, hooks); !picked) {
      return std::unexpected(picked.error());
    }
  }
  const std::optional<RectangleCorners> corners = ShownCorners(context);
  view.SetCursorTooltip(corners && IsSquare(*corners) ? std::string{"Square"} : std::string{current_.Label()});
  return {};
}

// The corners run c0, c0 + u, c0 + u + v, c0 + v, an order that IsSquare, the edge loop and the
// size read-outs depend on. The dot products keep their signs, so the rectangle can grow into any
// of the four quadrants around the first point.
std::optional<RectangleCorners> RectangleTool::PointerCorners(const ToolContext& context) const {
  if (!firstPoint_ || !current_.IsValid() || !context.binding) return std::nullopt;
  const DrawingAxes axes =
      uprightAxes_ ? *uprightAxes_ : RectangleDrawingAxes(*firstPoint_, context.binding->editPath.get(), axisLock_);
  const P3 p0 = firstPoint_->Position();
  const V3 d = current_.Position() - p0;
  const double a = cgmath::Dot(d, axes.u);
  const double b = cgmath::Dot(d, axes.v);
  // A side within tolerance would collapse the rectangle to a line, so there is nothing to show or
  // make.
  if (std::abs(a) <= cgmath::kDistanceTolerance || std::abs(b) <= cgmath::kDistanceTolerance) return std::nullopt;
  // In centre mode the pick marks half of each side. An offset of a = 2, b = 1 from a centre at 0
  // puts the origin at (-2, -1), and doubling the sides places the opposite corner at (2, 1), on
  // the pointer.
  const double s = centreMode_ ? 2.0 : 1.0;
  const P3 origin = centreMode_ ? p0 - axes.u * a - axes.v * b : p0;
  return RectangleCorners{origin, origin + axes.u * (s * a), origin + axes.u * (s * a) + axes.v * (s * b),
                          origin + axes.v * (s * b)};
}

// Made corners win over the pointer, so typing after a commit starts from that rectangle's
// directions wherever the pointer has gone.
std::optional<RectangleCorners> RectangleTool::ShownCorners(const ToolContext& context) const {
  return madeCorners_ ? madeCorners_ : PointerCorners(context);
}

// The tolerance scales with the longer side: at 1000 units the sides may differ by 0.001, at 1
// unit by a millionth.
bool RectangleTool::IsSquare(const RectangleCorners& c) {
  const double w = cgmath::Length(c[1] - c[0]);
  const double h = cgmath::Length(c[3] - c[0]);
  return std::max(w, h) * 1e-6 >= std::abs(w - h);
}

RectangleTool::OutlineStyle RectangleTool::OutlineColor(const V3& normal, const model::InstancePath& path) {
  const V3 n = Unit(normal);
  for (std::uint32_t axis = 1; axis <= 3; ++axis) {
    // The absolute value accepts a normal facing either way, and the limit allows a tilt of about
    // a quarter of a degree.
    if (std::abs(cgmath::Dot(n, AxisPlaneNormal(path, axis))) > 0.99999) {
      const OutlineColour& c = kAxisColours[axis - 1];
      return {c.r, c.g, c.b, true};
    }
  }
  return {kNeutral.r, kNeutral.g, kNeutral.b, false};
}

// Rebuilds typedCorners_ after each edit of the text. They are cleared first, so text that does
// not parse, overflows or gives a side within tolerance leaves them empty, which MakeRectangle
// takes as nothing to make.
void RectangleTool::ApplyTypedSize() {
  typedCorners_.reset();
  message_.clear();
  if (!IsTyping() || !firstPoint_) return;
  const std::optional<std::pair<double, double>> size = value_.ParseLengthPair();
  if (!size) return;
  const auto [width, depth] = *size;
  const V3 u = typedAxes_.u;
  const V3 v = typedAxes_.v;
  const P3 p = firstPoint_->Position();
  // Steps back half of each side from the centre: for 4 by 3 around 0, c0 lies at (-2, -1.5) along
  // u and v, and c2 ends at (2, 1.5).
  const P3 c0 = centreMode_ ? RoundPoint(p - u * (width / 2) - v * (depth / 2)) : p;
  const P3 c1 = RoundPoint(c0 + u * width);
  const P3 c3 = RoundPoint(c0 + v * depth);
  const P3 c2 = RoundPoint(c1 + v * depth);
  const RectangleCorners corners{c0, c1, c2, c3};
  for (const P3& c : corners) {
    // A huge size can overflow to infinity, and an infinite side would pass the length tests
    // below.
    if (!IsFinite(c)) return;
  }
  if (cgmath::Length(c0 - c1) > cgmath::kDistanceTolerance && cgmath::Length(c0 - c3) > cgmath::kDistanceTolerance) {
    typedCorners_ = corners;
  }
}

std::optional<InputPointReport> RectangleTool::CurrentReport() const {
  if (IsTyping()) {
    if (!typedCorners_) return std::nullopt;
    // Reports the corner opposite the first, where the matching second click would have landed.
    return InputPointReport{{}, (*typedCorners_)[2]};
  }
  return ReportOf(current_);
}

ToolResult RectangleTool::Handled() const {
  ToolResult result = Answer(true);
  result.inputPoint = CurrentReport();
  return result;
}

// Commits the typed corners while typing and the shown ones otherwise. The first call commits a
// new operation; once a rectangle exists, the call reverts that commit and amends it, so typing
// several sizes in a row leaves one rectangle, not a stack of them.
ToolAnswer RectangleTool::MakeRectangle(const ToolContext& context) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  if (!firstPoint_) return ToolResult{};
  std::optional<RectangleCorners> corners;
  if (IsTyping()) {
    ApplyTypedSize();
    corners = typedCorners_;
  } else {
    corners = ShownCorners(context);
  }
  // Text that gives no corners leaves the state as it is, so the user can go on editing it.
  if (!corners || !context.binding) return Handled();

  // Taken before the commit, because the code after it clears current_ and typedCorners_, from
  // which the report is built.
  const std::optional<InputPointReport> report = CurrentReport();
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(std::string{kStepName});
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  const bool amending = madeCorners_.has_value();
  if (amending) {
    // The earlier rectangle is undone inside this operation and before the new edges go in, so the
    // two sets never mix.
    if (auto reverted = operation->RevertLastCommitted(stamp_.Revision()); !reverted) {
      return std::unexpected(ToolError::FromModelError(reverted.error()));
    }
  }
  const model::InstancePath& path = context.binding->editPath.get();
  // The corners carry the path's transformation, while the edges are added in the path's own
  // context, hence the inverse.
  const cgmath::Affine3<double> toContext = path.Transformation().Inverse();
  RectangleCorners local = *corners;
  for (P3& c : local) c = toContext.ApplyPoint(c);
  model::Entities entities = path.Context();
  model::FaceFill fill;
  fill.fill = true;
  for (std::size_t i = 0; i < local.size(); ++i) {
    // The modulo closes the loop: the sides are 0-1, 1-2, 2-3 and 3-0.
    auto added = entities.AddEdge(*operation, local[i], local[(i + 1) % local.size()], std::nullopt, fill);
    if (!added) return std::unexpected(ToolError::FromModelError(added.error()));
  }
  // Without changes there is no commit that a later size could amend, so the tool starts over.
  if (!operation->HasChanges()) {
    operation->Abort();
    Reset(context);
    return Answer(true);
  }
  auto closed = amending ? operation->Amend(stamp_.Revision()) : operation->Commit();
  if (!closed) return std::unexpected(ToolError::FromModelError(closed.error()));

  const RectangleCorners& c = *corners;
  // Anchors later typed sizes on the committed geometry, at the same corner or centre. For
  // opposite corners (0, 0) and (4, 3) the centre is (2, 1.5).
  firstPoint_ = viewport::InputPoint(
      centreMode_ ? P3{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2, (c[0].z + c[2].z) / 2} : c[0]);
  madeCorners_ = c;
  // Moves the stamp on to the model as this commit left it; the next amendment hands that revision
  // to RevertLastCommitted and Amend.
  stamp_.UpdateRevision(context);
  axisLock_ = 0;
  uprightAxes_.reset();
  value_.text.clear();
  message_.clear();
  typedCorners_.reset();
  current_.Clear();
  buttonHeld_ = false;
  context.view.get().ClearInferenceLock();
  context.view.get().SetCursorTooltip(std::string{});
  ToolResult result = Answer(true);
  result.changeSet = std::move(*closed);
  result.inputPoint = report;
  return result;
}

ToolAnswer RectangleTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  // A press after a finished rectangle begins a new one. The reset has to come before the pick, so
  // that the pick is a free first point.
  if (madeCorners_) Reset(context);
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  pressPosition_ = point;
  // Set after the pick, since either reset on the way there clears the flag.
  buttonHeld_ = true;
  return Handled();
}

// Clicks act on release: the first places the anchor, the second makes the rectangle. A release
// that IsDrag counts as a drag leaves the points alone.
ToolAnswer RectangleTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!buttonHeld_) return ToolResult{};
  buttonHeld_ = false;
  if (IsDrag(pressPosition_, point)) return Handled();
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  if (!current_.IsValid()) return Handled();
  // The pick is frozen while typing, so a click at that stage commits the typed size, not the
  // pointer's.
  if (firstPoint_) return MakeRectangle(context);
  firstPoint_ = current_;
  // From here on the stamp guards the state, and Draw and ValueText read the edit path from it.
  stamp_.Capture(context);
  value_.units = context.binding->model.get().UnitSettings();
  return Handled();
}

ToolAnswer RectangleTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  return Handled();
}

ToolAnswer RectangleTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  const auto character = static_cast<char32_t>(codePoint);
  if (!firstPoint_ || !value_.AcceptsCharacter(character)) return ToolResult{};
  if (!IsTyping()) {
    // The first character fixes the directions for the whole entry, so "4m, 3m" goes into the
    // quadrant the pointer shows at that moment. With no quadrant to go by, the character is
    // dropped and a message shown.
    const std::optional<RectangleCorners> corners = ShownCorners(context);
    if (!corners) {
      message_ = kQuadrantMessage;
      return Answer(true);
    }
    const RectangleCorners& c = *corners;
    typedAxes_ = DrawingAxes{Unit(c[1] - c[0]), Unit(c[3] - c[0])};
    context.view.get().SetCursorTooltip(!madeCorners_ && IsSquare(c) ? std::string{"Square"} : std::string{});
  }
  value_.Append(character);
  ApplyTypedSize();
  return Handled();
}

ToolAnswer RectangleTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  const bool isArrow = key == ToolKey::Left || key == ToolKey::Right || key == ToolKey::Up;
  if (key == ToolKey::Ctrl) {
    // Key repeats are swallowed, as they would flip the mode back and forth while the key is held.
    if (repeat) return Handled();
    // The reset turns centre mode off, so the toggle below turns it on whatever it was for the
    // finished rectangle.
    if (madeCorners_) Reset(context);
    centreMode_ = !centreMode_;
    if (IsTyping()) {
      ApplyTypedSize();
    } else if (auto updated = UpdateInputPoint(context, pointerPosition_); !updated) {
      return std::unexpected(updated.error());
    }
    return Handled();
  }
  // While typing, an arrow key changes no lock and falls through to the default result at the end.
  if (isArrow && !IsTyping()) {
    if (repeat) return Handled();
    const auto lock = static_cast<std::uint32_t>(ArrowKeyAxisLock(key));
    if (madeCorners_) Reset(context);
    // The same arrow again removes the lock; a different one switches straight to its own.
    axisLock_ = axisLock_ == lock ? 0 : lock;
    if (auto updated = UpdateInputPoint(context, pointerPosition_); !updated) return std::unexpected(updated.error());
    return Handled();
  }
  if (!firstPoint_) return ToolResult{};
  if (key == ToolKey::Enter) {
    // With nothing typed since the commit there is nothing to amend.
    if (madeCorners_ && !IsTyping()) return ToolResult{};
    if (repeat) return Answer(true);
    return MakeRectangle(context);
  }
  if (key == ToolKey::Backspace) {
    value_.Backspace();
    ApplyTypedSize();
    if (!IsTyping()) {
      // The text has run out, so the rectangle follows the pointer again from its last stored
      // position.
      if (auto updated = UpdateInputPoint(context, pointerPosition_); !updated) {
        return std::unexpected(updated.error());
      }
    }
    return Handled();
  }
  return ToolResult{};
}

ToolAnswer RectangleTool::OnKeyUp(const ToolContext&, ToolKey key, Modifiers) {
  return Answer(key == ToolKey::Backspace && firstPoint_.has_value());
}

void RectangleTool::Draw(const ToolContext& context) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return;
  }
  viewport::View& view = context.view.get();
  if (!madeCorners_ && stamp_.Path()) {
    if (const std::optional<RectangleCorners> corners = PointerCorners(context)) {
      const RectangleCorners& c = *corners;
      // The cross product of two adjacent sides is the plane's normal, which decides the colour
      // and the line width.
      const OutlineStyle style = OutlineColor(cgmath::Cross(c[1] - c[0], c[3] - c[0]), *stamp_.Path());
      view.SetOverlayColor(style.r, style.g, style.b, 1.0f);
      view.SetOverlayLineWidth(style.aligned ? 3.0f : 1.5f);
      view.SetOverlayLineStyle(viewport::LineStyle::Solid);
      const P3 outline[] = {c[0], c[1], c[2], c[3], c[0]};
      view.AddOverlayLineStrip(outline);
      if (IsSquare(c)) {
        view.SetOverlayColor(0.0f, 0.0f, 1.0f, 1.0f);
        view.SetOverlayLineWidth(1.5f);
        view.SetOverlayLineStyle(viewport::LineStyle::Dotted);
        const P3 diagonal[] = {c[0], c[2]};
        view.AddOverlayLineStrip(diagonal);
        view.SetOverlayLineStyle(viewport::LineStyle::Solid);
      }
    }
  }
  if (!IsTyping() && (!firstPoint_ || madeCorners_) && current_.IsValid() && context.binding) {
    const model::InstancePath& path = context.binding->editPath.get();
    const DrawingAxes axes = RectangleDrawingAxes(current_, path, axisLock_);
    const P3 p = current_.Position();
    // Half the side of the small square that shows, before the first corner is placed, which plane
    // the rectangle would lie in.
    const double h = RectangleSquareSize(view, p, 10.0);
    const P3 square[] = {p - axes.u * h - axes.v * h, p + axes.u * h - axes.v * h, p + axes.u * h + axes.v * h,
                         p - axes.u * h + axes.v * h, p - axes.u * h - axes.v * h};
    const OutlineStyle style = OutlineColor(cgmath::Cross(axes.u, axes.v), path);
    view.SetOverlayColor(style.r, style.g, style.b, 1.0f);
    view.SetOverlayLineWidth(style.aligned ? 2.0f : 1.5f);
    view.SetOverlayLineStyle(viewport::LineStyle::Solid);
    view.AddOverlayLineStrip(square);
  }
  if (!IsTyping() && current_.IsDisplayable()) current_.Draw(view);
}

// The returned view can point into message_, so it is good only until that text changes.
std::string_view RectangleTool::StatusText() const {
  if (!message_.empty() && !IsTyping()) return message_;
  if (madeCorners_) return "Type a size, or click to start another.";
  if (firstPoint_) return centreMode_ ? "Click a corner." : "Click the opposite corner.";
  return centreMode_ ? "Click the rectangle center." : "Click the first corner.";
}

ToolGuidance RectangleTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = StatusText();
  guidance.promptIsMessage = !message_.empty() && !IsTyping();
  if (centreMode_) {
    guidance.stepNames = kCentreSteps;
  } else {
    guidance.stepNames = kCornerSteps;
  }
  if (madeCorners_) {
    guidance.keyHints = kMadeHints;
    guidance.currentStep = 2;
  } else if (firstPoint_) {
    guidance.keyHints = kFirstPointHints;
    guidance.currentStep = 1;
  } else {
    guidance.keyHints = kIdleHints;
    guidance.currentStep = 0;
  }
  if (firstPoint_) guidance.sampleValues = kSampleValues;
  guidance.toggles[0] = GuidanceToggle{"Center", centreMode_};
  guidance.toggles[1] = GuidanceToggle{AxisLockLabel(static_cast<viewport::InferenceLock>(axisLock_)), true};
  return guidance;
}

std::string_view RectangleTool::ValueLabel() const { return "Width, depth"; }

// Measures in the same frame as PointerCorners, but has no context and so takes the path from the
// stamp. A centre-mode offset of 2 by 1 reads as 4 and 2, the full sides.
std::string RectangleTool::ValueText() const {
  if (!firstPoint_) return {};
  if (IsTyping()) return value_.text;
  double width = 0.0;
  double depth = 0.0;
  if (madeCorners_) {
    const RectangleCorners& c = *madeCorners_;
    width = cgmath::Length(c[1] - c[0]);
    depth = cgmath::Length(c[3] - c[0]);
  } else if (current_.IsValid() && stamp_.Path()) {
    const DrawingAxes axes =
        uprightAxes_ ? *uprightAxes_ : RectangleDrawingAxes(*firstPoint_, *stamp_.Path(), axisLock_);
    const V3 d = (current_.Position() - firstPoint_->Position()) * (centreMode_ ? 2.0 : 1.0);
    width = std::abs(cgmath::Dot(d, axes.u));
    depth = std::abs(cgmath::Dot(d, axes.v));
  } else {
    return {};
  }
  return value_.FormatLength(width) + ", " + value_.FormatLength(depth);
}

ValueBoxState RectangleTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  if (box.text.empty() || !IsTyping()) return box;
  if (const std::optional<std::pair<double, double>> size = value_.ParseLengthPair()) {
    // A pair that parses but has no corners was turned down by ApplyTypedSize as too small or not
    // finite.
    if (typedCorners_) {
      box.state = ValueBoxState::kTyping;
      box.message = fmt::format("→ {} × {}", value_.FormatLength(size->first), value_.FormatLength(size->second));
    } else {
      box.state = ValueBoxState::kRefused;
      box.message = "Size out of range";
    }
  } else if (value_.ParsePositiveLength()) {
    box.state = ValueBoxState::kTyping;
    box.message = "Add a comma, then the depth";
  } else {
    box.state = ValueBoxState::kRefused;
    box.message = "Not a width, depth";
  }
  return box;
}

}  // namespace tools
