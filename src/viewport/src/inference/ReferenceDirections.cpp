// Reference directions of solved points and the perpendiculars to them.
#include "viewport/ReferenceDirections.h"

#include <cmath>
#include <variant>

#include "viewport/InferenceFromCandidate.h"
#include "viewport/src/inference/Tolerances.h"

namespace viewport::detail {
namespace {

using tolerances::kDegenerateSquaredLength;

using Vector3 = cgmath::Vector3<double>;

// Below this squared length a direction is no direction.
// Relative squared sine below which two directions count as parallel.
constexpr double kParallelSquaredSine = 1e-12;
// Relative length below which a constructed perpendicular is dropped.
constexpr double kShortPerpendicular = 1e-7;

std::optional<Vector3> DirectionOf(const Inference& inference) {
  if (const auto* endpoint = std::get_if<EndpointInference>(&inference)) {
    return EdgeDirectionInWorld(endpoint->edge, endpoint->transform);
  }
  if (const auto* midpoint = std::get_if<MidpointInference>(&inference)) {
    return EdgeDirectionInWorld(midpoint->edge, midpoint->transform);
  }
  if (const auto* onEdge = std::get_if<OnEdgeInference>(&inference)) {
    return EdgeDirectionInWorld(onEdge->edge, onEdge->transform);
  }
  if (const auto* onLine = std::get_if<OnLineInference>(&inference)) return onLine->direction;
  if (const auto* perpendicular = std::get_if<PerpendicularInference>(&inference)) {
    if (perpendicular->edge) return EdgeDirectionInWorld(*perpendicular->edge, perpendicular->transform);
    return perpendicular->direction;
  }
  return std::nullopt;
}

bool IsParallel(const Vector3& u, const Vector3& v) {
  return cgmath::LengthSquared(cgmath::Cross(u, v)) <=
         kParallelSquaredSine * cgmath::LengthSquared(u) * cgmath::LengthSquared(v);
}

// Appends `u` unless an axis or a listed direction already runs along it.
void AppendNew(const Vector3& u, const cgmath::Affine3<double>& axes, std::vector<Vector3>& directions) {
  if (IsParallel(u, axes.x_axis) || IsParallel(u, axes.y_axis) || IsParallel(u, axes.z_axis)) return;
  for (const Vector3& listed : directions) {
    if (IsParallel(u, listed)) return;
  }
  directions.push_back(u);
}

}  // namespace

std::optional<Vector3> FirstInferenceDirection(std::span<const Inference> inferences) {
  for (const Inference& inference : inferences) {
    if (std::optional<Vector3> direction = DirectionOf(inference)) return direction;
  }
  return std::nullopt;
}

void AddPerpendicularDirections(const Vector3& direction, const Vector3& normal, const cgmath::Affine3<double>& axes,
                                std::vector<Vector3>& directions) {
  const double d2 = cgmath::LengthSquared(direction);
  if (!std::isfinite(d2) || d2 <= kDegenerateSquaredLength) return;
  const double shortest = kShortPerpendicular * std::sqrt(cgmath::LengthSquared(normal) * d2);

  // In the reference plane.
  const Vector3 inPlane = cgmath::Cross(direction, normal);
  const double inPlaneLength = cgmath::Length(inPlane);
  if (std::isfinite(inPlaneLength) && inPlaneLength > shortest) AppendNew(inPlane / inPlaneLength, axes, directions);

  // The blue axis made perpendicular to the reference.
  const Vector3& blue = axes.z_axis;
  const Vector3 upright = blue - direction * (cgmath::Dot(blue, direction) / d2);
  const double uprightLength = cgmath::Length(upright);
  if (!std::isfinite(uprightLength) || uprightLength <= shortest) return;
  AppendNew(upright / uprightLength, axes, directions);
}

}  // namespace viewport::detail
