/*
 * Reads the inferences of an input point to tell whether it is one of the listed point kinds and
 * where the ends of its edge lie in world space. The edge comes from the point itself but its
 * transform from a separate scan of the candidates, so both must settle on the same inference for
 * the ends to be right.
 */
#include "tools/src/measure/PointFeatures.h"

#include <variant>

#include "cgmath/Affine3.h"

namespace tools::measure {
namespace {

using viewport::InferenceKind;

constexpr InferenceKind kPointKinds[] = {
    InferenceKind::Endpoint, InferenceKind::Midpoint,   InferenceKind::ArcMidpoint, InferenceKind::Intersection,
    InferenceKind::Center,   InferenceKind::GuidePoint, InferenceKind::Origin,      InferenceKind::ComponentOrigin,
};

/// The transform of the first inference that names an edge, in the order `InputPoint::Edge`
/// reads them.
std::optional<cgmath::Affine3<double>> EdgeTransform(const viewport::InputPoint& point) {
  namespace d = viewport::detail;
  for (const d::Inference& inference : point.Candidates()) {
    if (const auto* e = std::get_if<d::EndpointInference>(&inference)) return e->transform;
    if (const auto* e = std::get_if<d::IntersectionInference>(&inference)) return e->transform;
    if (const auto* e = std::get_if<d::MidpointInference>(&inference)) return e->transform;
    if (const auto* e = std::get_if<d::OnEdgeInference>(&inference)) return e->transform;
    // A perpendicular inference may carry no edge; it is then passed over so that a later
    // candidate can supply the transform.
    if (const auto* e = std::get_if<d::PerpendicularInference>(&inference); e && e->edge) return e->transform;
  }
  return std::nullopt;
}

}  // namespace

bool IsPointFeature(const viewport::InputPoint& point) {
  if (!point.IsValid()) return false;
  for (const InferenceKind kind : kPointKinds) {
    if (point.HasInference(kind)) return true;
  }
  return false;
}

std::optional<std::pair<cgmath::Point3<double>, cgmath::Point3<double>>> EdgeWorldEnds(
    const viewport::InputPoint& point) {
  const std::optional<model::Edge> edge = point.Edge();
  if (!edge) return std::nullopt;
  // With an edge but no inference that names one, identity leaves the end positions in the edge's
  // own coordinates.
  const cgmath::Affine3<double> transform = EdgeTransform(point).value_or(cgmath::Affine3<double>::Identity());
  return std::pair{transform.ApplyPoint(edge->Start().Position()), transform.ApplyPoint(edge->End().Position())};
}

}  // namespace tools::measure
