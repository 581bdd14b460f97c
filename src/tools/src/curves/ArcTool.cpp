/*
 * Draws an arc from three clicks, or with a typed bulge, and rounds corners on a double-click.
 * Pointer events go through UpdateInputPoint, which picks current_, chooses drawingPlane_ and
 * applies the snaps; PreviewPoints turns that state into points through ArcPoints, so Draw shows
 * and Finish commits the same arc. The first click captures stamp_, which is later compared with
 * the context, and Reset drops the arc on a mismatch. Typed text replaces the pointer for the
 * bulge. The segment count and the remembered fillet radius outlive Reset.
 */
#include "tools/ArcTool.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "fmt/format.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/LoopNormal.h"
#include "model/ModelOperation.h"
#include "model/Occurrences.h"
#include "tools/ToolHelpers.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Plane = cgmath::Plane3<double>;

constexpr double kTiny = 1e-9;
// The square of kTiny, for tests on squared lengths; the two have to change together.
constexpr double kTinySquared = 1e-18;
constexpr double kPlaneTolerance = 1e-9;

constexpr KeyHint kStartHints[] = {{"+", "", "", "More segments"}, {"-", "", "", "Fewer segments"}};
constexpr KeyHint kEndHints[] = {
    {"+", "", "", "More segments"}, {"-", "", "", "Fewer segments"}, {"ESC", "", "", "Cancel"}};
constexpr KeyHint kBulgeHints[] = {{"ENTER", "", "", "Apply value"},
                                   {"+", "", "", "More segments"},
                                   {"-", "", "", "Fewer segments"},
                                   {"ESC", "", "", "Cancel"}};
constexpr std::string_view kSteps[] = {"Start", "End", "Bulge"};
constexpr std::pair<std::string_view, std::string_view> kSegmentsSample[] = {{"12s", "Segments"}};
constexpr std::pair<std::string_view, std::string_view> kBulgeSamples[] = {{"50cm", "Bulge"}, {"12s", "Segments"}};

bool IsFinite(const P3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

V3 Unit(const V3& v) { return cgmath::Normalized(v).value_or(V3{}); }

double Distance(cgmath::Point2<float> a, cgmath::Point2<float> b) { return std::hypot(a.x - b.x, a.y - b.y); }

void SetStroke(viewport::View& view, float r, float g, float b, float width) {
  view.SetOverlayColor(r, g, b, 1.0f);
  view.SetOverlayLineWidth(width);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);
}

}  // namespace

ArcTool::ArcTool() = default;
ArcTool::~ArcTool() = default;

// ---------------------------------------------------------------------------------------------
// Geometry

std::optional<std::vector<P3>> ArcTool::ArcPoints(const P3& a, const P3& b, const V3& normal, const P3& through,
                                                  int segments) {
  // Works in a frame on the chord: u runs from a to b, w stands square to it in the plane, and
  // through matters by its two coordinates t and h. No arc comes back for a chord or height of
  // 1e-9 or less, or a normal parallel to the chord.
  if (segments < 1 || !IsFinite(a)) return std::nullopt;
  const double length = cgmath::Length(b - a);
  if (!(length > kTiny) || !std::isfinite(length)) return std::nullopt;
  const V3 u = (b - a) / length;
  const std::optional<V3> w = cgmath::Normalized(cgmath::Cross(normal, u));
  if (!w) return std::nullopt;
  const double h = cgmath::Dot(through - a, *w);
  if (!std::isfinite(h) || std::abs(h) <= kTiny) return std::nullopt;
  const double t = cgmath::Dot(through - a, u);
  // Centre height over the chord, from equal distances to a, b and through. For length 8 and
  // through at (4,2): y = (−16 + 4) / 4 = −3, and the radius is hypot(4, 3) = 5.
  const double y = ((t - length) * t + h * h) / (2.0 * h);
  const P3 centre = a + u * (length / 2.0) + *w * y;
  const double radius = std::hypot(length / 2.0, y);
  const double a0 = std::atan2(-y, -length / 2.0);
  double sweep = std::atan2(-y, length / 2.0) - a0;
  // The sweep has to pass on through's side of the chord: negative for h > 0, positive for h < 0.
  // With length 8 and through at (4,8), y = 3 and the plain difference is +106.3°, the short way
  // below; taking off 360° gives −253.7°, over the top.
  if (h > 0 && sweep >= 0) sweep -= 2.0 * std::numbers::pi;
  if (sweep <= 0 && h < 0) sweep += 2.0 * std::numbers::pi;
  std::vector<P3> points;
  points.reserve(static_cast<std::size_t>(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    const double angle = static_cast<double>(i) * sweep / static_cast<double>(segments) + a0;
    points.push_back(centre + u * (radius * std::cos(angle)) + *w * (radius * std::sin(angle)));
  }
  // The exact input points replace the computed ends, so rounding leaves no gap to the picked
  // geometry.
  points.front() = a;
  points.back() = b;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!IsFinite(points[i])) return std::nullopt;
    if (i > 0 && cgmath::Length(points[i] - points[i - 1]) <= kTiny) return std::nullopt;
  }
  return points;
}

bool ArcTool::IsOnPlane(const Plane& plane, const P3& q, double tolerance) {
  const V3 d = q - plane.origin;
  // The allowance grows with the distance from the origin beyond 1: at 1000 units, 1e-6 off the
  // plane still passes with a tolerance of 1e-9. The normal must have unit length.
  return std::abs(cgmath::Dot(plane.normal, d)) <= std::max(cgmath::Length(d), 1.0) * tolerance;
}

// The first axis of the path not parallel to the chord gives the plane, starting with z so that
// the plane stands upright. A chord along z falls through to x; a zero-length chord gives none.
std::optional<Plane> ArcTool::UprightPlaneThroughChord(const P3& start, const P3& end,
                                                       const model::InstancePath& path) {
  const V3 d = end - start;
  const cgmath::Affine3<double> t = path.Transformation();
  for (const V3& axis : {t.ApplyVector(V3{0, 0, 1}), t.ApplyVector(V3{1, 0, 0}), t.ApplyVector(V3{0, 1, 0})}) {
    const V3 n = cgmath::Cross(d, axis);
    const double length = cgmath::Length(n);
    if (length > cgmath::Length(d) * 1e-9) return Plane{start, n / length};
  }
  return std::nullopt;
}

std::optional<Plane> ArcTool::PlaneThroughPoints(const P3& a, const P3& b, const P3& c) {
  const V3 n = cgmath::Cross(b - a, c - a);
  const double length = cgmath::Length(n);
  if (length > cgmath::Length(c - a) * cgmath::Length(b - a) * 1e-9) return Plane{a, n / length};
  return std::nullopt;
}

std::optional<double> ArcTool::Circumradius(const P3& a, const P3& b, const P3& c) {
  const V3 e1 = b - a, e2 = c - a;
  const double cross = cgmath::Length(cgmath::Cross(e1, e2));
  const double l1 = cgmath::Length(e1), l2 = cgmath::Length(e2);
  if (cross <= 1e-12 * l1 * l2) return std::nullopt;
  // Product of the three sides over twice the cross product. A 3-4-5 triangle gives 60 / 24 = 2.5.
  return cgmath::Length(c - b) * l1 * l2 / (2.0 * cross);
}

// ---------------------------------------------------------------------------------------------
// Input points

std::vector<model::Edge> ArcTool::EdgesAt(const viewport::InputPoint& point) {
  // A vertex comes first, as it gives all the edges that meet there; a point inside an edge gives
  // that edge.
  if (const std::optional<model::Vertex> vertex = point.Vertex()) return vertex->Edges();
  if (const std::optional<model::Edge> edge = point.Edge()) return {*edge};
  return {};
}

std::vector<V3> ArcTool::EdgeDirectionsAt(const viewport::InputPoint& point) {
  std::vector<V3> directions;
  const cgmath::Affine3<double> t = point.Transform();
  for (const model::Edge& edge : EdgesAt(point)) {
    const V3 d = t.ApplyPoint(edge.End().Position()) - t.ApplyPoint(edge.Start().Position());
    if (cgmath::LengthSquared(d) <= kTinySquared) continue;
    directions.push_back(d / cgmath::Length(d));
  }
  return directions;
}

std::vector<Plane> ArcTool::FacePlanesAt(const viewport::InputPoint& point) {
  std::vector<Plane> planes;
  // The face under the point goes in first, and UpdateInputPoint takes the first plane that fits,
  // so this order decides between faces. A plane may appear twice.
  if (point.HasInference(viewport::InferenceKind::OnFace)) {
    if (const std::optional<Plane> plane = point.FacePlane()) planes.push_back(*plane);
  }
  const cgmath::Affine3<double> t = point.Transform();
  for (const model::Edge& edge : EdgesAt(point)) {
    for (const model::Face& face : edge.Faces()) {
      const std::vector<std::vector<P3>> loops = model::FaceLoopPoints(face, t);
      if (loops.empty() || loops.front().empty()) continue;
      const std::optional<V3> normal = model::NewellNormal(loops.front());
      if (!normal) continue;
      planes.push_back(Plane{loops.front().front(), *normal});
    }
  }
  return planes;
}

bool ArcTool::IsSnappedToGeometry(const viewport::InputPoint& point) {
  for (const viewport::InferenceKind kind : point.InferenceKinds()) {
    const auto k = static_cast<std::uint32_t>(kind);
    // Works on the enum's raw numbers: 1 to 7 and 9 to 11 count, 8 doesn't. Renumbering
    // InferenceKind would change which picks may tilt the plane.
    if ((k >= 1 && k <= 7) || k == 9 || k == 10 || k == 11) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// State

const model::InstancePath& ArcTool::ActivePath(const ToolContext& context) const {
  return stamp_.Path() ? *stamp_.Path() : context.binding->editPath.get();
}

// segments_ and filletRadius_ are kept, so the next arc uses the same count and a double-click can
// repeat the radius.
void ArcTool::Reset(const ToolContext& context) {
  start_.reset();
  startPlanes_.clear();
  end_.reset();
  tangents_.clear();
  tangentPoint_.reset();
  tangentAtVertex_ = false;
  tangentBoth_ = false;
  equalCorner_.reset();
  stamp_.Reset();
  value_.text.clear();
  message_.clear();
  typedApex_.reset();
  current_.Clear();
  pressPending_ = false;
  viewport::View& view = context.view.get();
  view.ClearInferenceLock();
  view.SetCursorTooltip(std::string{});
}

void ArcTool::Deactivate(const ToolContext& context) { Reset(context); }
void ArcTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }
// The arc under way survives; without its pending press, a later button release places nothing.
// Resume then drops the arc if the stamp no longer matches.
void ArcTool::Suspend(const ToolContext&) { pressPending_ = false; }

void ArcTool::Resume(const ToolContext& context) {
  if (!stamp_.Matches(context)) Reset(context);
}

bool ArcTool::IsTypingValue() const { return IsTyping(); }

// bulgeDirection_ and tangents_ are derived from the plane, so plane changes go through here.
// Until the end is set there is no chord, and just the plane is stored.
void ArcTool::SetDrawingPlane(const Plane& plane) {
  drawingPlane_ = plane;
  if (!start_ || !end_) return;
  const V3 u = Unit(endPosition_ - start_->Position());
  // Same product as w in ArcPoints, so a positive offset means the same side of the chord in both.
  bulgeDirection_ = Unit(cgmath::Cross(plane.normal, u));
  tangents_ = CollectTangentCandidates(*start_, true, drawingPlane_);
  std::vector<TangentCandidate> atEnd = CollectTangentCandidates(*end_, false, drawingPlane_);
  tangents_.insert(tangents_.end(), atEnd.begin(), atEnd.end());
}

P3 ArcTool::BulgePoint() const { return tangentPoint_ ? *tangentPoint_ : current_.Position(); }

std::expected<void, ToolError> ArcTool::UpdateInputPoint(const ToolContext& context, cgmath::Point2<float> pointer) {
  // Stored before any early return, because OnKeyDown picks again at this place once typed text is
  // gone.
  pointerPosition_ = pointer;
  if (!stamp_.Matches(context)) {
    Reset(context);
    return {};
  }
  // A typed length takes over from the pointer, so pick, plane and message are frozen; a segment
  // entry leaves the pointer active.
  if (IsTyping() && !IsTypingSegments()) return {};
  message_.clear();
  tangentPoint_.reset();
  tangentAtVertex_ = false;
  tangentBoth_ = false;
  equalCorner_.reset();
  if (!context.binding) return {};

  viewport::View& view = context.view.get();
  const model::InstancePath& path = context.binding->editPath.get();
  std::expected<void, viewport::ViewportError> picked;
  if (!start_) {
    picked = current_.Pick(view, path, pointer);
  } else if (!end_) {
    picked = current_.PickFrom(view, path, pointer, *start_);
    if (picked) {
      const P3 s = start_->Position();
      const P3 p = current_.Position();
      std::optional<Plane> fitting;
      if (current_.IsValid() && cgmath::Length(p - s) > kTiny) {
        // Looks for a plane holding both the start and the pointer, first among the start's faces,
        // then among the faces here, which already contain the pointer and are tested with s.
        for (const Plane& plane : startPlanes_) {
          if (IsOnPlane(plane, p, kPlaneTolerance)) {
            fitting = plane;
            break;
          }
        }
        if (!fitting) {
          for (const Plane& plane : FacePlanesAt(current_)) {
            if (IsOnPlane(plane, s, kPlaneTolerance)) {
              fitting = plane;
              break;
            }
          }
        }
        if (!fitting) {
          const std::vector<V3> here = EdgeDirectionsAt(current_);
          for (const V3& d1 : EdgeDirectionsAt(*start_)) {
            for (const V3& d2 : here) {
              // Failing that, an edge at the start and one here span a plane if they aren't
              // parallel and the pointer lies in it.
              const V3 n = cgmath::Cross(d1, d2);
              if (cgmath::LengthSquared(n) <= kTinySquared) continue;
              const Plane plane{s, n / cgmath::Length(n)};
              if (IsOnPlane(plane, p, kPlaneTolerance)) {
                fitting = plane;
                break;
              }
            }
            if (fitting) break;
          }
        }
      }
      if (fitting) {
        SetDrawingPlane(*fitting);
      } else {
        Plane fallback{s, {0, 0, 1}};
        if (const std::optional<Plane> face =
                start_->HasInference(viewport::InferenceKind::OnFace) ? start_->FacePlane() : std::nullopt) {
          fallback.normal = face->normal;
        } else {
          const cgmath::Affine3<double> t = path.Transformation();
          // The crossed x and y axes stay perpendicular to the context's ground plane even under a
          // skewed transform, where a transformed z need not.
          fallback.normal = Unit(cgmath::Cross(t.ApplyVector(V3{1, 0, 0}), t.ApplyVector(V3{0, 1, 0})));
        }
        SetDrawingPlane(fallback);
        std::optional<Plane> upright;
        // A snapped point off the fallback plane is kept, and the plane is stood up through the
        // chord instead. Otherwise the pointer is picked again on the fallback plane.
        if (IsSnappedToGeometry(current_) && !IsOnPlane(fallback, p, kPlaneTolerance)) {
          upright = UprightPlaneThroughChord(s, p, path);
        }
        if (upright) {
          SetDrawingPlane(*upright);
        } else {
          picked = current_.PickFromOnPlane(view, path, pointer, *start_, drawingPlane_);
        }
      }
      if (picked) SnapEqualCornerDistance(context, pointer);
    }
  } else {
    picked = current_.PickFrom(view, path, pointer, *start_);
    std::optional<Plane> through;
    // Each bulge pick starts again from chordPlane_. A snapped point off it tilts the arc into the
    // plane through start, end and that point; otherwise the pick is repeated on the chord plane,
    // where tangent snaps apply.
    if (picked && IsSnappedToGeometry(current_) && !IsOnPlane(chordPlane_, current_.Position(), kPlaneTolerance)) {
      through = PlaneThroughPoints(start_->Position(), endPosition_, current_.Position());
    }
    SetDrawingPlane(through ? *through : chordPlane_);
    if (!through) {
      picked = current_.PickFromOnPlane(view, path, pointer, *start_, drawingPlane_);
      if (picked) SnapTangent(context, pointer);
    }
  }
  if (!picked) {
    view.SetCursorTooltip(std::string{});
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  if (equalCorner_) {
    view.SetCursorTooltip("Equal Corner Distance");
  } else if (tangentPoint_) {
    view.SetCursorTooltip(tangentBoth_       ? "Tangent to Both Edges"
                          : tangentAtVertex_ ? "Tangent at Vertex"
                                             : "Tangent to Edge");
  } else {
    view.SetCursorTooltip(std::string{current_.Label()});
  }
  return {};
}

std::optional<std::vector<P3>> ArcTool::PreviewPoints(const ToolContext& context) const {
  if (!start_ || !end_ || !context.binding) return std::nullopt;
  if (IsTyping()) {
    if (!typedApex_) return std::nullopt;
    return ArcPoints(start_->Position(), endPosition_, drawingPlane_.normal, *typedApex_, segments_);
  }
  if (!current_.IsValid()) return std::nullopt;
  return ArcPoints(start_->Position(), endPosition_, drawingPlane_.normal, BulgePoint(), segments_);
}

void ArcTool::ApplyTypedBulge(const ToolContext& context) {
  // Cleared first, so text that can't be used leaves no earlier apex behind.
  typedApex_.reset();
  message_.clear();
  context.view.get().SetCursorTooltip(std::string{});
  if (!start_ || !end_ || !IsTyping() || IsTypingSegments()) return;
  const std::optional<double> bulge = value_.ParsePositiveLength();
  if (!bulge) return;
  const P3 s = start_->Position();
  // The typed length carries no sign, so the pointer's side of the chord picks the direction;
  // without a valid pick it is +1. Chord (0,0) to (8,0), 2 typed and the pointer above give the
  // apex (4,2).
  const double side = current_.IsValid() && cgmath::Dot(current_.Position() - s, bulgeDirection_) < 0 ? -1.0 : 1.0;
  const P3 apex = s + (endPosition_ - s) * 0.5 + bulgeDirection_ * (side * *bulge);
  // The apex is kept if an arc can be built from it. PreviewPoints, StatusText and ValueBox read
  // an empty typedApex_ as no usable bulge.
  if (ArcPoints(s, endPosition_, drawingPlane_.normal, apex, segments_)) typedApex_ = apex;
}

std::optional<InputPointReport> ArcTool::MakeInputPointReport() const {
  if (IsTyping() && !IsTypingSegments()) {
    if (!typedApex_) return std::nullopt;
    return InputPointReport{{}, *typedApex_};
  }
  if (!current_.IsValid()) return std::nullopt;
  if (equalCorner_) {
    return InputPointReport{{static_cast<std::uint32_t>(viewport::InferenceKind::EqualCornerDistance)}, *equalCorner_};
  }
  if (tangentPoint_) {
    const viewport::InferenceKind kind =
        tangentBoth_ ? viewport::InferenceKind::TangentToBothEdges : viewport::InferenceKind::TangentAtVertex;
    return InputPointReport{{static_cast<std::uint32_t>(kind)}, *tangentPoint_};
  }
  return ReportOf(current_);
}

ToolResult ArcTool::Handled() const { return ToolResult(true, std::nullopt, MakeInputPointReport()); }

// ---------------------------------------------------------------------------------------------
// Commits

ToolAnswer ArcTool::CommitArc(const ToolContext& context, const std::vector<P3>& points) {
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation("Draw arc");
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  const model::InstancePath& path = context.binding->editPath.get();
  // The points are in the transformed space of the picks and have to be taken back into the
  // context's own coordinates.
  const cgmath::Affine3<double> toContext = path.Transformation().Inverse();
  std::vector<P3> local;
  local.reserve(points.size());
  for (const P3& p : points) local.push_back(toContext.ApplyPoint(p));
  model::FaceFill fill;
  fill.fill = true;
  if (auto added = path.Context().AddCurve(*operation, local, false, fill); !added) {
    return std::unexpected(ToolError::FromModelError(added.error()));  // aborts the operation
  }
  // Taken before Reset, which clears the pick and snaps it is built from.
  std::optional<InputPointReport> report = MakeInputPointReport();
  if (!operation->HasChanges()) {
    operation->Abort();
    Reset(context);
    return ToolResult(true, std::nullopt, std::move(report));
  }
  auto committed = operation->Commit();
  // A failure returns without Reset, so the placed points stay for another try.
  if (!committed) return std::unexpected(ToolError::FromModelError(committed.error()));
  Reset(context);
  return ToolResult(true, std::move(*committed), std::move(report));
}

ToolAnswer ArcTool::Finish(const ToolContext& context) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  if (!start_) return ToolResult{};
  if (IsTyping()) ApplyTypedBulge(context);
  if (IsTyping() && IsTypingSegments()) return Handled();
  const std::optional<std::vector<P3>> points = PreviewPoints(context);
  if (!points || !context.binding) return Handled();
  std::optional<double> radius;
  // Computed before CommitArc resets the points, stored once a change set came back. Typed bulges
  // and arcs tangent to one edge leave the remembered radius as it was.
  if (tangentPoint_ && tangentBoth_ && !IsTyping()) {
    radius = Circumradius(start_->Position(), endPosition_, *tangentPoint_);
  }
  ToolAnswer committed = CommitArc(context, *points);
  if (committed && committed->changeSet && radius) filletRadius_ = radius;
  return committed;
}

// ---------------------------------------------------------------------------------------------
// Events

ToolAnswer ArcTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  // The press just picks and records; points are placed on release, when the press hasn't turned
  // into a drag.
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  pressPosition_ = point;
  pressTime_ = Now(context.clock);
  pressPending_ = true;
  return Handled();
}

ToolAnswer ArcTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!pressPending_) return ToolResult{};
  pressPending_ = false;
  if (IsDrag(pressPosition_, point)) return Handled();
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  if (!current_.IsValid() || (IsTyping() && IsTypingSegments())) return Handled();
  // A bulge typed after both ends are set can be committed by a click; text typed earlier blocks
  // placing points.
  if (end_) return Finish(context);
  if (IsTyping()) return Handled();
  if (start_) {
    if (cgmath::Length(current_.Position() - start_->Position()) > kTiny) {
      // Built before equalCorner_ is cleared, or the report would lose the snap.
      ToolResult result = Handled();
      end_ = current_;
      endPosition_ = equalCorner_ ? *equalCorner_ : current_.Position();
      equalCorner_.reset();
      chordPlane_ = drawingPlane_;
      // Earlier calls returned early without end_; with it set, this one fills bulgeDirection_ and
      // tangents_.
      SetDrawingPlane(drawingPlane_);
      return result;
    }
    // A second click on the start itself. Both its press and release must lie within 4 pixels of
    // the first, and a radius must be remembered from an earlier arc tangent to both edges.
    const bool doubleClick = filletRadius_ && Distance(pressPosition_, firstClickPosition_) <= 4.0 &&
                             Distance(point, firstClickPosition_) <= 4.0 &&
                             WithinWindow(firstClickTime_, Now(context.clock), kDoubleClickWindow);
    if (doubleClick && context.binding) return FilletCorner(context);
    return Handled();
  }
  if (!context.binding) return Handled();
  start_ = current_;
  startPlanes_ = FacePlanesAt(*start_);
  firstClickPosition_ = pressPosition_;
  firstClickTime_ = pressTime_;
  stamp_.Capture(context);
  value_.units = context.binding->model.get().UnitSettings();
  return Handled();
}

ToolAnswer ArcTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  return Handled();
}

ToolAnswer ArcTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  // OnKeyDown has already used the plus or minus key for the segment count, so its character must
  // not reach the text. Cleared after one match.
  if (swallowedCharacter_ != 0 && swallowedCharacter_ == codePoint) {
    swallowedCharacter_ = 0;
    return Handled();
  }
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  const auto character = static_cast<char32_t>(codePoint);
  if (!value_.AcceptsCharacter(character)) return ToolResult{};
  value_.Append(character);
  ApplyTypedBulge(context);
  return Handled();
}

ToolAnswer ArcTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  // While text is being typed, plus and minus aren't taken here. Repeats count, so a held key
  // keeps stepping until the clamp stops it.
  if ((key == ToolKey::Plus || key == ToolKey::Minus) && !IsTyping()) {
    const bool more = key == ToolKey::Plus;
    swallowedCharacter_ = more ? U'+' : U'-';
    segments_ = std::clamp(segments_ + (more ? 1 : -1), kMinSegments, kMaxSegments);
    return Handled();
  }
  if (key == ToolKey::Enter && !IsTypingSegments()) {
    if (!IsTyping() && !start_) return ToolResult{};
    // Repeats are swallowed so that a held Enter doesn't act again after the first press.
    if (repeat) return ToolResult(true);
    return Finish(context);
  }
  if (key == ToolKey::Enter) {
    if (repeat) return ToolResult(true);
    if (const std::optional<int> count = value_.ParseSegmentCount(kMinSegments, kMaxSegments)) {
      segments_ = *count;
      // An accepted count clears the text, after which the pick is renewed at the last pointer
      // place; a refused one stays in the box.
      value_.text.clear();
      ApplyTypedBulge(context);
      if (auto updated = UpdateInputPoint(context, pointerPosition_); !updated) return std::unexpected(updated.error());
    }
    return Handled();
  }
  if (IsTyping() || start_) {
    if (key != ToolKey::Backspace) return ToolResult{};
    value_.Backspace();
    ApplyTypedBulge(context);
    // Picks were skipped while a length stood in the box, so emptying it renews the pick without
    // waiting for a pointer move.
    if (!IsTyping()) {
      if (auto updated = UpdateInputPoint(context, pointerPosition_); !updated) return std::unexpected(updated.error());
    }
    return Handled();
  }
  return ToolResult{};
}

ToolAnswer ArcTool::OnKeyUp(const ToolContext&, ToolKey key, Modifiers) {
  if (key == ToolKey::Plus || key == ToolKey::Minus) swallowedCharacter_ = 0;
  return ToolResult(key == ToolKey::Backspace && start_.has_value());
}

// ---------------------------------------------------------------------------------------------
// Display

void ArcTool::Draw(const ToolContext& context) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return;
  }
  viewport::View& view = context.view.get();
  if (const std::optional<std::vector<P3>> points = PreviewPoints(context)) {
    if (!tangentPoint_ || IsTyping()) {
      SetStroke(view, 0.1f, 0.1f, 0.1f, 1.5f);
    } else if (tangentBoth_) {
      SetStroke(view, 0.65f, 0.15f, 0.65f, 1.5f);
    } else {
      SetStroke(view, 0.0f, 0.65f, 0.85f, 1.5f);
    }
    view.AddOverlayLineStrip(*points);
  } else if (start_ && !end_ && current_.IsValid()) {
    const P3 line[] = {start_->Position(), equalCorner_ ? *equalCorner_ : current_.Position()};
    if (equalCorner_) {
      view.SetOverlayColor(0.65f, 0.15f, 0.65f, 1.0f);
    } else {
      const viewport::InferenceLock lock = view.InferenceLockKind();
      if (current_.HasInference(viewport::InferenceKind::RedAxis) || lock == viewport::InferenceLock::RedAxis) {
        SetStroke(view, 0.85f, 0.1f, 0.1f, 3.0f);
      } else if (current_.HasInference(viewport::InferenceKind::GreenAxis) ||
                 lock == viewport::InferenceLock::GreenAxis) {
        SetStroke(view, 0.1f, 0.65f, 0.15f, 3.0f);
      } else if (current_.HasInference(viewport::InferenceKind::BlueAxis) ||
                 lock == viewport::InferenceLock::BlueAxis) {
        SetStroke(view, 0.1f, 0.25f, 0.9f, 3.0f);
      } else {
        SetStroke(view, 0.1f, 0.1f, 0.1f, 1.5f);
      }
    }
    view.AddOverlayLines(line);
  }
  // The pick's own mark is hidden when a snap or typed text decides the point, as it could sit
  // elsewhere.
  if (!IsTyping() && !tangentPoint_ && !equalCorner_ && current_.IsDisplayable()) current_.Draw(view);
}

std::string_view ArcTool::StatusText() const {
  // A message waits while typed text gives no apex; the value box covers that case. The view
  // points into message_, so it is valid until that changes.
  if (!message_.empty() && (!IsTyping() || typedApex_)) return message_;
  if (end_) return "Click to set the bulge.";
  if (start_) return "Click the end of the arc.";
  return filletRadius_ ? "Click the start of the arc, or double-click a corner to round it the same."
                       : "Click the start of the arc.";
}

ToolGuidance ArcTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = StatusText();
  // Must match the condition in StatusText, or the prompt would be flagged wrongly.
  guidance.promptIsMessage = !message_.empty() && (!IsTyping() || typedApex_);
  guidance.stepNames = kSteps;
  guidance.currentStep = end_ ? 2 : start_ ? 1 : 0;
  if (end_) {
    guidance.keyHints = kBulgeHints;
    guidance.sampleValues = kBulgeSamples;
  } else {
    guidance.keyHints = start_ ? std::span<const KeyHint>(kEndHints) : kStartHints;
    guidance.sampleValues = kSegmentsSample;
  }
  return guidance;
}

std::string_view ArcTool::ValueLabel() const {
  if (!IsTypingSegments()) {
    if (end_) return "Bulge";
    if (start_) return "Chord";
  }
  return "Segments";
}

std::string ArcTool::ValueText() const {
  if (IsTyping()) return value_.text;
  if (!start_) return std::to_string(segments_);
  if (!current_.IsValid()) return {};
  const P3 s = start_->Position();
  if (!end_) return value_.FormatLength(cgmath::Length((equalCorner_ ? *equalCorner_ : current_.Position()) - s));
  // Two segments put the middle point on the top of the arc, so the value is its height, not the
  // pointer's. With a chord from (0,0) to (8,0), the pointer at (7,1) reads 2.
  const std::optional<std::vector<P3>> half = ArcPoints(s, endPosition_, drawingPlane_.normal, BulgePoint(), 2);
  if (!half) return {};
  return value_.FormatLength(std::abs(cgmath::Dot((*half)[1] - s, bulgeDirection_)));
}

ValueBoxState ArcTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  if (!IsTyping()) return box;
  if (IsTypingSegments()) {
    if (const std::optional<int> count = value_.ParseSegmentCount(kMinSegments, kMaxSegments)) {
      box.state = ValueBoxState::kTyping;
      box.message = fmt::format("→ {} segments", *count);
    } else {
      box.state = ValueBoxState::kRefused;
      box.message = fmt::format("Segments must be {} to {}", kMinSegments, kMaxSegments);
    }
  } else if (end_) {
    value_.Preview(box, typedApex_.has_value(), "Bulge out of range");
  } else {
    // Before the end is set, a typed length has nothing to act on; the s suffix turns it into a
    // segment count.
    box.state = ValueBoxState::kTyping;
    box.message = "Add s to set segments";
  }
  return box;
}

}  // namespace tools
