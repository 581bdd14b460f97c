// Validity rules of annotation data.
#include "model/src/validation/AnnotationValidity.h"

#include <cmath>

#include "cgmath/Tolerance.h"

namespace model {

// Checks annotation data without changing it: planes, text styles, texts and linear dimensions.
// Coordinates are tested for being finite before any arithmetic, so NaN and infinity are turned
// away first. IsValidTextData includes the style check, to which TextStyle::IsValid also forwards.
bool IsValidPlane(const cgmath::Plane3<double>& plane) {
  const cgmath::Point3<double>& o = plane.origin;
  const cgmath::Vector3<double>& n = plane.normal;
  if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z) || !std::isfinite(n.x) ||
      !std::isfinite(n.y) || !std::isfinite(n.z)) {
    return false;
  }
  double squared = n.x * n.x + n.y * n.y;
  squared += n.z * n.z;
  // Compares the squared length with 1, which needs no square root: (0.6, 0.8, 0) gives 1 and
  // passes, (0, 0, 2) gives 4 and fails.
  return std::abs(squared - 1.0) < cgmath::kDistanceTolerance;
}

}  // namespace model

namespace model::detail {

namespace {

bool IsUnitComponent(float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; }

bool IsFinite(const cgmath::Vector3<double>& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

bool IsValidTextStyle(const TextStyle& style) {
  return std::isfinite(style.size) && style.size >= 4.0 && style.size <= 400.0 &&
         IsUnitComponent(style.color.r) && IsUnitComponent(style.color.g) &&
         IsUnitComponent(style.color.b) && style.color.a == 1.0f;
}

}  // namespace model::detail

namespace model {

bool TextStyle::IsValid() const { return detail::IsValidTextStyle(*this); }

}  // namespace model

namespace model::detail {

bool IsValidTextData(const TextData& text) {
  if (text.text.empty() || !cgmath::IsFinite(text.point) || !IsFinite(text.leader)) return false;
  if (!IsValidTextStyle(text.style)) return false;
  // A text without a screen position passes; the coordinates are checked when there is one.
  if (text.screen_position &&
      (!std::isfinite(text.screen_position->x) || !std::isfinite(text.screen_position->y))) {
    return false;
  }
  return true;
}

bool IsValidDimensionData(const DimensionData& dimension) {
  if (!cgmath::IsFinite(dimension.start) || !cgmath::IsFinite(dimension.end) ||
      !IsFinite(dimension.offset)) {
    return false;
  }
  const double dx = dimension.end.x - dimension.start.x;
  const double dy = dimension.end.y - dimension.start.y;
  const double dz = dimension.end.z - dimension.start.z;
  double squared = dx * dx + dy * dy;
  squared += dz * dz;
  // Strictly greater, so a dimension whose ends coincide is refused with a squared length of 0.
  return squared > cgmath::kSquaredDistanceTolerance;
}

}  // namespace model::detail
