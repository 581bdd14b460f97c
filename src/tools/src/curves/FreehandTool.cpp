/*
 * Turns a press, drag and release into a curve in the model being edited, and lets that curve be
 * redone with more or fewer segments. The press captures stamp_ and the first sample; each move
 * constrains the picked point in UpdateInputPoint and records it through AddSample; the release
 * commits through CommitCurve. Samples are world-space points that outlive the commit, so a later
 * segment change simplifies the raw stroke again rather than the previous result. Event handlers
 * and Draw compare stamp_ with the context, directly or through UpdateInputPoint, and a mismatch
 * drops all state.
 */
#include "tools/FreehandTool.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "tools/ToolHelpers.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// Tolerance in model units, used both for coincident points and for a point's offset from the
// drawing plane.
constexpr double kTiny = 1e-9;
constexpr float kCloseDistance = 8.0f;
constexpr float kSampleSpacing = 2.0f;

constexpr KeyHint kStrokingHints[] = {{"ESC", "", "", "Cancel"}};
constexpr KeyHint kAdjustableHints[] = {
    {"ARROWS", "", "", "Lock plane"}, {"CTRL", "+", "", "More segments"}, {"CTRL", "-", "", "Fewer segments"}};
constexpr KeyHint kIdleHints[] = {{"ARROWS", "", "", "Lock plane"}};

float ScreenDistance(cgmath::Point2<float> a, cgmath::Point2<float> b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Input that cannot be normalized yields the zero vector.
V3 Unit(const V3& v) { return cgmath::Normalized(v).value_or(V3{}); }

}  // namespace

FreehandTool::FreehandTool() = default;
FreehandTool::~FreehandTool() = default;

// Forgets the stroke, the adjustable curve and the plane lock without touching the model. No
// operation is open during a drag, since CommitCurve begins one only after release, so cancelling
// has nothing to roll back.
void FreehandTool::Reset(const ToolContext& context) {
  current_.Clear();
  stamp_.Reset();
  samples_.clear();
  lastCurve_.clear();
  kept_.clear();
  previous_.Clear();
  stroking_ = false;
  lastCurveAdjustable_ = false;
  planeLock_ = 0;
  segments_ = 0;
  viewport::View& view = context.view.get();
  view.ClearInferenceLock();
  view.SetCursorTooltip(std::string{});
}

void FreehandTool::Deactivate(const ToolContext& context) { Reset(context); }
void FreehandTool::Suspend(const ToolContext& context) { Reset(context); }
void FreehandTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

bool FreehandTool::WantsEveryPointerMove() const { return stroking_; }

ToolResult FreehandTool::Handled() const { return ToolResult(true, std::nullopt, ReportOf(current_)); }

// Returns a world-space normal. Without a lock, the face under the pointer decides; with a lock,
// or with no usable face, an axis plane of the edit context does.
V3 FreehandTool::DrawingPlaneNormal(const model::InstancePath& path) const {
  if (planeLock_ == 0) {
    if (const std::optional<model::Face> face = current_.Face()) {
      const cgmath::Affine3<double> t = current_.FaceTransform().value_or(cgmath::Affine3<double>::Identity());
      const std::vector<model::EdgeUse> uses = face->OuterLoop().EdgeUses();
      if (!uses.empty()) {
        const P3 v0 = t.ApplyPoint(uses.front().Start().Position());
        // Fans triangles out from the first vertex and takes the first with real area, because
        // leading vertices may be collinear. With (0,0), (1,0), (2,0), (2,2) the first cross
        // product is zero and the next has length 4, giving +z.
        for (std::size_t i = 1; i < uses.size(); ++i) {
          const V3 n =
              cgmath::Cross(t.ApplyPoint(uses[i].Start().Position()) - v0, t.ApplyPoint(uses[i].End().Position()) - v0);
          if (cgmath::LengthSquared(n) > 1e-18) return n / cgmath::Length(n);
        }
      }
    }
  }
  const cgmath::Affine3<double> t = path.Transformation();
  // Cross products of two axes stay perpendicular to the plane they span even if the transform
  // skews the third axis. Up and the unlocked case both fall through to the x-y plane.
  if (planeLock_ == static_cast<std::uint32_t>(ToolKey::Right)) return Unit(cgmath::Cross(t.y_axis, t.z_axis));
  if (planeLock_ == static_cast<std::uint32_t>(ToolKey::Left)) return Unit(cgmath::Cross(t.z_axis, t.x_axis));
  return Unit(cgmath::Cross(t.x_axis, t.y_axis));
}

std::expected<void, ToolError> FreehandTool::UpdateInputPoint(const ToolContext& context,
                                                              cgmath::Point2<float> screen) {
  // Stored before any early return, because the arrow keys pick again at this position.
  pointerPosition_ = screen;
  if (!stamp_.Matches(context)) {
    Reset(context);
    return {};
  }
  if (!context.binding) return {};
  viewport::View& view = context.view.get();
  const model::InstancePath& path = context.binding->editPath.get();
  if (auto picked = current_.Pick(view, path, screen); !picked) {
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  if (stroking_ && !samples_.empty()) {
    const P3 last = samples_.back();
    // A copy, since planeNormal_ may be replaced below while this call still works with the plane
    // of the last sample.
    const V3 n = planeNormal_;
    const bool locked = planeLock_ != 0;
    const bool snapped = current_.IsValid() && (current_.Face() || current_.Edge() || current_.Vertex());
    const bool onPlane = current_.IsValid() && std::abs(cgmath::Dot(current_.Position() - last, n)) <= kTiny;
    // Under a lock, a pick is kept only if it lies in the plane through the last sample. Without
    // one, picks on a face, edge or vertex stand, and anything else is projected onto that plane.
    if ((locked && !onPlane) || (!locked && !snapped)) {
      const auto ray = view.PickRay(screen);
      current_.Clear();
      if (!ray) return std::unexpected(ToolError::WithCode5(ray.error()));
      const double along = cgmath::Dot(ray->direction, n);
      if (std::abs(along) > 1e-12) {
        // Ray-plane intersection: from z = 10 looking along -z at a plane through z = 2, t = (2 -
        // 10) / -1 = 8. If the ray is nearly parallel or the hit lies behind its origin, current_
        // stays cleared and AddSample records nothing.
        const double t = cgmath::Dot(last - ray->origin, n) / along;
        if (t >= 0) current_ = viewport::InputPoint(ray->origin + ray->direction * t);
      }
    } else if (!locked && current_.Face()) {
      // The plane follows the face being drawn on, so a stroke that runs off it continues in that
      // face's plane.
      planeNormal_ = DrawingPlaneNormal(path);
    }
    const P3 first = samples_.front();
    // Near the press position the point becomes exactly the first sample, which is what lets
    // OnKeyDown detect a closed curve by equality. Under a lock, the first sample must also lie in
    // the current plane.
    if (samples_.size() >= 3 && ScreenDistance(screen, strokeStart_) <= kCloseDistance && current_.IsValid() &&
        (!locked || std::abs(cgmath::Dot(first - last, n)) <= kTiny)) {
      current_ = viewport::InputPoint(first);
      current_.AssignFixed(current_);
    }
  }
  view.SetCursorTooltip(planeLock_ != 0 ? std::string{"Drawing plane locked"} : std::string{current_.Label()});
  return {};
}

// Appends the current point unless it coincides with the last sample. The final call skips the
// screen spacing test, so the release point is not lost. lastSamplePosition_ advances only when a
// sample is stored, so slow movement still adds up to the spacing.
void FreehandTool::AddSample(const ToolContext& context, cgmath::Point2<float> screen, bool final) {
  if (!current_.IsValid() || samples_.empty()) return;
  const P3 p = current_.Position();
  if (cgmath::Length(p - samples_.back()) <= kTiny) return;
  if (!final && ScreenDistance(screen, lastSamplePosition_) < kSampleSpacing) return;

  // Where the stroke passes from one face onto a neighbour, a sample on their shared edge.
  const std::optional<model::Face> f0 = previous_.Face();
  const std::optional<model::Face> f1 = current_.Face();
  // Equal transforms let the single transform below serve both faces' edges.
  if (planeLock_ == 0 && f0 && f1 && !(*f0 == *f1) && previous_.FaceTransform() == current_.FaceTransform()) {
    const viewport::View& view = context.view.get();
    const auto r0 = view.PickRay(lastSamplePosition_);
    const auto r1 = view.PickRay(screen);
    if (r0 && r1) {
      const P3 o0 = r0->origin;
      // Normal of the plane swept by the view between the two pointer positions. Including both
      // origin and direction of the second ray makes it work for rays that share an origin and for
      // parallel rays.
      const V3 m = cgmath::Cross(r0->direction, (r1->origin + r1->direction) - o0);
      const cgmath::Affine3<double> t = current_.FaceTransform().value_or(cgmath::Affine3<double>::Identity());
      for (const model::Loop& loop : f0->Loops()) {
        for (const model::EdgeUse& use : loop.EdgeUses()) {
          // The edge's own face list answers whether F1 uses it too.
          const std::vector<model::Face> faces = use.Edge().Faces();
          if (std::find(faces.begin(), faces.end(), *f1) == faces.end()) continue;
          const P3 a = t.ApplyPoint(use.Start().Position());
          const P3 b = t.ApplyPoint(use.End().Position());
          const V3 e = b - a;
          const double across = cgmath::Dot(e, m);
          if (std::abs(across) <= 1e-12) continue;
          // Fraction along the edge where that plane cuts it. If a lies 1 on one side and b 3 on
          // the other, s = -1 / -4 = 0.25. Values outside 0 to 1 miss the edge.
          const double s = cgmath::Dot(o0 - a, m) / across;
          if (s < 0 || s > 1) continue;
          const P3 x = a + e * s;
          if (cgmath::Length(x - samples_.back()) > kTiny) {
            if (cgmath::Length(x - p) > kTiny) {
              // Recorded before the push, so the size is the index the crossing is about to get.
              kept_.push_back(samples_.size());
              samples_.push_back(x);
            }
          } else if (samples_.size() > 1) {
            // The crossing coincides with the last sample, so that sample is marked instead of
            // adding a duplicate. Index 0 is left out because it is the stroke's start.
            kept_.push_back(samples_.size() - 1);
          }
        }
      }
    }
  }
  samples_.push_back(p);
  previous_ = current_;
  lastSamplePosition_ = screen;
}

// Simplifies the samples to segments_ and adds the result to the edit context. With amend, the
// previous curve is reverted and its replacement added inside the same operation, so curves do not
// pile up.
ToolAnswer FreehandTool::CommitCurve(const ToolContext& context, bool amend) {
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation("Draw freehand");
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  if (amend) {
    if (auto reverted = operation->RevertLastCommitted(stamp_.Revision()); !reverted) {
      operation->Abort();
      return std::unexpected(ToolError::FromModelError(reverted.error()));
    }
  }
  std::vector<P3> simplified = SimplifyStroke(samples_, kept_, segments_);
  // Samples are in world space, while the edit context takes points in its own coordinates.
  const cgmath::Affine3<double> toContext = stamp_.Transform().Inverse();
  std::vector<P3> local;
  local.reserve(simplified.size());
  for (const P3& q : simplified) local.push_back(toContext.ApplyPoint(q));
  model::FaceFill fill;
  fill.fill = true;
  if (auto added = context.binding->editPath.get().Context().AddCurve(*operation, local, false, fill); !added) {
    return std::unexpected(ToolError::FromModelError(added.error()));  // aborts the operation
  }
  if (!operation->HasChanges()) {
    operation->Abort();
    Reset(context);
    return ToolResult(true);
  }
  auto committed = amend ? operation->Amend(stamp_.Revision()) : operation->Commit();
  if (!committed) return std::unexpected(ToolError::FromModelError(committed.error()));
  // The next amend passes this revision to RevertLastCommitted and Amend, so it must follow the
  // commit just made.
  stamp_.UpdateRevision(context);
  lastCurve_ = std::move(simplified);
  lastCurveAdjustable_ = true;
  // A plane lock lasts for one committed curve.
  planeLock_ = 0;
  viewport::View& view = context.view.get();
  view.ClearInferenceLock();
  view.SetCursorTooltip(std::string{});
  return ToolResult(true, std::move(*committed), ReportOf(current_));
}

ToolAnswer FreehandTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  if (stroking_) return ToolResult{};
  // Clears the old curve piece by piece instead of calling Reset, which would also drop a plane
  // lock chosen before the press.
  lastCurveAdjustable_ = false;
  samples_.clear();
  lastCurve_.clear();
  kept_.clear();
  stamp_.Reset();
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  if (current_.IsValid() && context.binding) {
    // Must come before the next line, which reads the path from the stamp.
    stamp_.Capture(context);
    planeNormal_ = DrawingPlaneNormal(*stamp_.Path());
    samples_.push_back(current_.Position());
    previous_ = current_;
    lastSamplePosition_ = point;
    strokeStart_ = point;
    stroking_ = true;
  }
  return Handled();
}

ToolAnswer FreehandTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto updated = UpdateInputPoint(context, point); !updated) {
    Reset(context);
    return std::unexpected(updated.error());
  }
  // If UpdateInputPoint had to reset, stroking_ is already false and no sample is added.
  if (stroking_) AddSample(context, point, false);
  return Handled();
}

ToolAnswer FreehandTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  if (!stroking_) return ToolResult{};
  if (auto updated = UpdateInputPoint(context, point); !updated) {
    Reset(context);
    return std::unexpected(updated.error());
  }
  AddSample(context, point, true);
  stroking_ = false;
  // A click without a drag leaves one sample and makes no curve. Otherwise the first commit asks
  // for full detail: 41 samples give 40 segments.
  if (samples_.size() > 1) {
    segments_ = samples_.size() - 1;
    return CommitCurve(context, false);
  }
  Reset(context);
  return ToolResult(true);
}

ToolAnswer FreehandTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  const bool command = (modifiers & (kCtrl | kSuper)) != 0;
  if (!stroking_ && lastCurveAdjustable_ && command && (key == ToolKey::Plus || key == ToolKey::Minus) &&
      !samples_.empty()) {
    const std::uint64_t upper = samples_.size() - 1;
    const bool closed = samples_.front() == samples_.back();
    // A closed curve needs at least 3 segments and an open one 1. Each kept sample splits the
    // stroke once more, hence the plus one. The raw segment count caps the result.
    const std::uint64_t lower =
        std::min<std::uint64_t>(std::max<std::uint64_t>(closed ? 3 : 1, kept_.size() + 1), upper);
    // Steps are a fifth of the current count, at least 1: 40 drops to 32, then to 26, and Plus
    // from 26 gives 31.
    const std::uint64_t step = std::max<std::uint64_t>(segments_ / 5, 1);
    std::uint64_t next = 0;
    if (key == ToolKey::Plus) {
      next = std::min(segments_ + step, upper);
    } else {
      next = segments_ > step ? segments_ - step : lower;
    }
    next = std::max(next, lower);
    if (next == segments_) return ToolResult(true);
    // CommitCurve reads segments_, so it changes first and is put back if the commit fails.
    const std::uint64_t old = std::exchange(segments_, next);
    ToolAnswer committed = CommitCurve(context, true);
    if (!committed) segments_ = old;
    return committed;
  }
  // Repeats are ignored because a held arrow would toggle the lock on and off. The lock cannot
  // change mid-stroke, as planeNormal_ was derived from it at the press.
  if ((key == ToolKey::Down || key == ToolKey::Left || key == ToolKey::Right || key == ToolKey::Up) && !repeat &&
      !stroking_) {
    const auto arrow = static_cast<std::uint32_t>(key);
    // Down, or the arrow already active, unlocks; another arrow replaces the lock.
    planeLock_ = key == ToolKey::Down || planeLock_ == arrow ? 0 : arrow;
    if (auto updated = UpdateInputPoint(context, pointerPosition_); !updated) return std::unexpected(updated.error());
    return Handled();
  }
  return ToolResult{};
}

void FreehandTool::Draw(const ToolContext& context) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return;
  }
  viewport::View& view = context.view.get();
  if (stroking_ && !samples_.empty() && context.binding) {
    const cgmath::Affine3<double> t = context.binding->editPath.get().Transformation();
    // Compares the plane normal with the context's axes, ignoring sign. With perpendicular,
    // equally scaled axes, 0.999 allows about 2.5 degrees of tilt before the colour falls back to
    // purple.
    const V3 c = Unit(V3{cgmath::Dot(t.x_axis, planeNormal_), cgmath::Dot(t.y_axis, planeNormal_),
                         cgmath::Dot(t.z_axis, planeNormal_)});
    if (std::abs(c.x) > 0.999) {
      view.SetOverlayColor(0.85f, 0.1f, 0.1f, 1.0f);
    } else if (std::abs(c.y) > 0.999) {
      view.SetOverlayColor(0.1f, 0.65f, 0.15f, 1.0f);
    } else if (std::abs(c.z) > 0.999) {
      view.SetOverlayColor(0.1f, 0.25f, 0.9f, 1.0f);
    } else {
      view.SetOverlayColor(0.65f, 0.15f, 0.65f, 1.0f);
    }
    view.SetOverlayLineWidth(1.5f);
    view.SetOverlayLineStyle(viewport::LineStyle::Solid);
    std::vector<P3> strip = samples_;
    // Extends a copy to the live point, so the line reaches the pointer between samples.
    if (current_.IsValid() && cgmath::Length(current_.Position() - samples_.back()) > kTiny) {
      strip.push_back(current_.Position());
    }
    view.AddOverlayLineStrip(strip);
    const P3 first[] = {samples_.front()};
    view.AddOverlayPoints(first, 6.0f);
  } else if (lastCurveAdjustable_) {
    view.SetOverlayColor(0.15f, 0.35f, 0.85f, 1.0f);
    view.AddOverlayPoints(lastCurve_, 3.0f);
  }
  if (current_.IsDisplayable()) current_.Draw(view);
}

std::string_view FreehandTool::StatusText() const {
  if (stroking_) return "Drag to draw; release to finish. Return to the start to close. Esc cancels.";
  return "Click and drag to draw. Arrows lock a plane (Right: red, Left: green, Up: blue). Ctrl/Cmd +/- adjusts the "
         "last curve.";
}

ToolGuidance FreehandTool::Guidance() const {
  ToolGuidance guidance;
  if (stroking_) {
    guidance.prompt = "Drag to draw; release to finish. Return to start to close.";
    guidance.keyHints = kStrokingHints;
  } else {
    guidance.prompt = "Click and drag to draw.";
    // The two hint arrays differ in length and so in type; the explicit span gives the conditional
    // a common type.
    guidance.keyHints = lastCurveAdjustable_ ? std::span<const KeyHint>(kAdjustableHints) : kIdleHints;
  }
  return guidance;
}

std::string_view FreehandTool::ValueLabel() const { return "Segments"; }

// Counts raw segments while drawing and shows the chosen segment count afterwards.
std::string FreehandTool::ValueText() const {
  if (samples_.empty()) return {};
  return std::to_string(stroking_ ? samples_.size() - 1 : segments_);
}

}  // namespace tools
