// The Arc tool's own snaps: Equal Corner Distance for the end and the tangent circles for the
// bulge.
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "model/Camera.h"
#include "tools/ArcTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// Reach of both snaps: compared with pixels directly for the corner snap, turned into a model
// length for the tangent one.
constexpr double kSnapPixels = 8.0;

V3 Unit(const V3& v) { return cgmath::Normalized(v).value_or(V3{}); }

/// The point's place on the screen with the view's camera; none behind the eye.
std::optional<cgmath::Point2<float>> ScreenOf(const viewport::View& view, const P3& e) {
  const model::Camera& camera = view.Camera();
  const V3 f = Unit(camera.GetTarget() - camera.GetEye());
  const V3 rel = e - camera.GetEye();
  const double depth = cgmath::Dot(f, rel);
  // Perspective scale depends on the point's depth, parallel scale on the eye-to-target distance
  // alone. The field of view is in degrees, so π / 360 gives half of it in radians: 90° makes half
  // equal to distance.
  const double distance = camera.IsPerspective() ? depth : cgmath::Length(camera.GetTarget() - camera.GetEye());
  const double half = distance * std::tan(camera.GetFieldOfView() * std::numbers::pi / 360.0);
  const viewport::PixelSize size = view.Size();
  if (!(size.height > 0) || !(half > 0) || !(depth > 0)) return std::nullopt;
  const V3 r = Unit(cgmath::Cross(f, camera.GetUp()));
  const V3 v = cgmath::Cross(r, f);
  const double w = size.width, h = size.height;
  // The height scales both axes: 800 pixels with half = 4 give 100 pixels per unit. y is
  // subtracted because screen y grows downwards.
  const double x = w * 0.5 + h * cgmath::Dot(r, rel) / (2.0 * half);
  const double y = h * 0.5 - h * cgmath::Dot(v, rel) / (2.0 * half);
  return cgmath::Point2<float>{static_cast<float>(x), static_cast<float>(y)};
}

}  // namespace

std::vector<ArcTool::TangentCandidate> ArcTool::CollectTangentCandidates(const viewport::InputPoint& point,
                                                                         bool atStart,
                                                                         const cgmath::Plane3<double>& plane) {
  std::vector<TangentCandidate> candidates;
  const cgmath::Affine3<double> t = point.Transform();
  const std::optional<model::Vertex> vertex = point.Vertex();
  for (const model::Edge& edge : EdgesAt(point)) {
    const V3 d = t.ApplyPoint(edge.End().Position()) - t.ApplyPoint(edge.Start().Position());
    if (cgmath::LengthSquared(d) <= 1e-18) continue;
    const V3 u = d / cgmath::Length(d);
    // An edge that leaves the plane can't be tangent to a circle in it.
    if (std::abs(cgmath::Dot(u, plane.normal)) > 1e-9) continue;
    V3 direction = u;
    // At a vertex the sign matters: the arc should run on smoothly from the edge at the start, or
    // into the edge at the end. For an edge that begins at the start vertex, u points into the
    // edge and is turned round. Inside an edge either sense will do.
    if (vertex) {
      if (edge.Start() == *vertex) direction = -u;
      if (!atStart) direction = -direction;
    }
    candidates.push_back(TangentCandidate{direction, edge, atStart, vertex.has_value()});
  }
  return candidates;
}

bool ArcTool::ShareInstancePath(const viewport::InputPoint& a, const viewport::InputPoint& b) {
  const std::optional<model::InstancePath> pa = a.EntityPath();
  const std::optional<model::InstancePath> pb = b.EntityPath();
  return pa && pb && pa->Steps() == pb->Steps();
}

std::optional<P3> ArcTool::SharedVertexPosition(const model::Edge& a, const model::Edge& b,
                                                const cgmath::Affine3<double>& transform) {
  if (a == b) return std::nullopt;
  const model::Vertex bs = b.Start(), be = b.End();
  for (const model::Vertex& v : {a.Start(), a.End()}) {
    if (v == bs || v == be) return transform.ApplyPoint(v.Position());
  }
  return std::nullopt;
}

void ArcTool::SnapEqualCornerDistance(const ToolContext& context, cgmath::Point2<float> pointer) {
  const viewport::View& view = context.view.get();
  if (!start_ || !current_.IsValid() || view.IsInferenceLocked() || !ShareInstancePath(*start_, current_)) return;
  const std::optional<model::Edge> hovered = current_.Edge();
  if (!hovered) return;
  const cgmath::Affine3<double> t = current_.Transform();
  const P3 s = start_->Position();
  const P3 p = current_.Position();
  double best = kSnapPixels;
  for (const model::Edge& edge : EdgesAt(*start_)) {
    const std::optional<P3> k = SharedVertexPosition(edge, *hovered, t);
    if (!k) continue;
    const V3 d1 = s - *k;
    const double l = cgmath::Length(d1);
    P3 f = t.ApplyPoint(hovered->Start().Position());
    if (f == *k) f = t.ApplyPoint(hovered->End().Position());
    const V3 v = f - *k;
    const double lv = cgmath::Length(v);
    // The hovered edge must be at least as long as the start's distance from the corner and not
    // run along the same line.
    if (!(l > 1e-9) || l > lv || !(cgmath::Length(cgmath::Cross(d1, v)) > l * 1e-8 * lv)) continue;
    // If the start is 3 from the corner and the hovered edge is 12 long, the snap lies 3 / 12 =
    // 0.25 of the way along it.
    const P3 e = *k + v * (l / lv);
    // In mode 0 the snap can't move the point; it just recognises a pick that already lies there.
    if (current_.Mode() == 0 && !(cgmath::Length(e - p) <= l * 1e-8)) continue;
    const std::optional<cgmath::Point2<float>> screen = ScreenOf(view, e);
    if (!screen) continue;
    const float dx = screen->x - pointer.x, dy = screen->y - pointer.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance <= best) {
      equalCorner_ = e;
      best = distance;
    }
  }
}

void ArcTool::SnapTangent(const ToolContext& context, cgmath::Point2<float> pointer) {
  if (!start_ || !end_ || !current_.IsValid() || tangents_.empty()) return;
  const viewport::View& view = context.view.get();
  const P3 p = current_.Position();
  const P3 s = start_->Position();
  const P3 e = endPosition_;
  const V3 n = drawingPlane_.normal;

  const auto ray0 = view.PickRay(pointer);
  const auto ray1 = view.PickRay({pointer.x + static_cast<float>(kSnapPixels), pointer.y});
  if (!ray0 || !ray1) return;
  const P3 o0 = ray0->origin, o1 = ray1->origin;
  const V3 d0 = ray0->direction, d1 = ray1->direction;
  const double depth = cgmath::Dot(d0, p - o0);
  const double c = cgmath::Dot(d0, d1);
  if (!(depth > 0) || !(c > 1e-6)) return;
  // Two rays 8 pixels apart, cut at the pick's depth, turn the pixel limit into a length at that
  // distance from the eye.
  double tolerance = cgmath::Length((o0 + d0 * depth) - (o1 + d1 * (depth / c)));

  const V3 u = Unit(e - s);
  const V3 w = Unit(cgmath::Cross(n, u));
  const double side = cgmath::Dot(p - s, w);
  const bool sharedPath = ShareInstancePath(*start_, *end_);
  const cgmath::Affine3<double> startTransform = start_->Transform();

  struct Circle {
    P3 centre;
    double radius;
    P3 apex;
  };
  for (const TangentCandidate& candidate : tangents_) {
    const P3 a = candidate.atStart ? s : e;
    const P3 b = candidate.atStart ? e : s;
    const V3 m = Unit(cgmath::Cross(n, candidate.direction));
    const double denominator = 2.0 * cgmath::Dot(m, b - a);
    if (std::abs(denominator) <= cgmath::Length(b - a) * 1e-9) continue;
    // The centre lies on the normal to the edge at a, equally far from a and b. With a = (0,0), b
    // = (4,4) and the edge along x, m is (0,1), so rho = 32 / 8 = 4 and the centre is (0,4).
    const double rho = cgmath::LengthSquared(b - a) / denominator;
    const P3 q = a + m * rho;
    const double r = cgmath::Length(q - s);
    std::vector<Circle> circles;
    // The chord cuts the circle in two arcs; sigma picks the apex on each side of it.
    for (const double sigma : {-1.0, 1.0}) {
      const P3 apex = q + w * (sigma * r);
      const std::optional<std::vector<P3>> arc = ArcPoints(s, e, n, apex, kDefaultSegments);
      if (!arc) continue;
      const std::size_t last = arc->size() - 1;
      const V3 along = candidate.atStart ? (*arc)[1] - (*arc)[0] : (*arc)[last] - (*arc)[last - 1];
      // At a vertex the arc that runs against the candidate's direction would double back along
      // the edge and is dropped; inside an edge both stay.
      if (candidate.atVertex && !(cgmath::Dot(along, candidate.direction) > 0)) continue;
      circles.push_back(Circle{q, r, apex});
    }
    for (const Circle& circle : circles) {
      const double error = std::abs(cgmath::Length(p - circle.centre) - circle.radius);
      // The apex must be on the pointer's side of the chord. The tolerance then tightens to this
      // error, so a later circle has to fit at least as well.
      if (!(error <= tolerance) || !(cgmath::Dot(circle.apex - s, w) * side > 0)) continue;
      tangentPoint_ = circle.apex;
      tangentAtVertex_ = candidate.atVertex;
      tangentBoth_ = false;
      tolerance = error;
      if (!sharedPath) continue;
      for (const TangentCandidate& other : tangents_) {
        if (other.atStart == candidate.atStart ||
            !(cgmath::Length(cgmath::Cross(candidate.direction, other.direction)) > 1e-8)) {
          continue;
        }
        const std::optional<P3> k = SharedVertexPosition(candidate.edge, other.edge, startTransform);
        if (!k) continue;
        const double ls = cgmath::Length(s - *k);
        if (!(std::abs(ls - cgmath::Length(e - *k)) <= ls * 1e-8)) continue;
        const V3 toAnchor = (other.atStart ? s : e) - circle.centre;
        // The radius at the other anchor must stand square to that anchor's edge, which makes the
        // same circle tangent there too.
        if (!(std::abs(cgmath::Dot(toAnchor, other.direction)) <= circle.radius * 1e-8)) continue;
        // An apex on the w side means the arc runs clockwise about n, hence −1; the product gives
        // the travel direction at the other anchor to compare with its edge.
        const double sigma2 = cgmath::Dot(circle.apex - s, w) > 0 ? -1.0 : 1.0;
        if (!other.atVertex || sigma2 * cgmath::Dot(cgmath::Cross(n, toAnchor), other.direction) > 0) {
          tangentBoth_ = true;
          break;
        }
      }
    }
  }
}

}  // namespace tools
