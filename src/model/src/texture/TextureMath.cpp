// Matrix and plane helpers of the texture code.
#include "model/src/texture/TextureMath.h"

#include <algorithm>
#include <cmath>

#include "cgmath/Tolerance.h"

namespace model::detail {

// Supplies the 3 by 3 matrix arithmetic and plane projections under the texture code. Matrices are
// stored row by row and act on row vectors, so a product applies its left factor first and entries
// 6 and 7 hold the move. PlaneChangeMatrix turns a moved frame into such a matrix, and
// ComposeUvTransform applies it after a placement and rejects results that can't be inverted.
// TextureNormal gives the frames a unit vector even for unusable input.
cgmath::Vector3<double> TextureNormal(const cgmath::Vector3<double>& normal) {
  // hypot scales internally, so tiny and huge normals keep their direction.
  const double length = std::hypot(normal.x, normal.y, normal.z);
  if (!(length > 0.0) || !std::isfinite(length)) return {0.0, 0.0, 1.0};
  return normal / length;
}

cgmath::Vector2<double> PlaneInches(const cgmath::Point3<double>& point,
                                    const TextureFrame& frame) {
  // Distances are measured from the coordinate origin, and any offset along the plane's normal
  // drops out.
  const cgmath::Vector3<double> p = point.AsVector();
  return {cgmath::Dot(frame.x_axis, p) / kMetresPerInch,
          cgmath::Dot(frame.y_axis, p) / kMetresPerInch};
}

double Determinant(const UvTransform& t) {
  const auto& m = t.m;
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

bool IsFinite(const UvTransform& t) {
  for (double v : t.m) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

UvTransform Adjugate(const UvTransform& t) {
  const auto& m = t.m;
  // Nothing is divided here, so a singular matrix is accepted and the caller divides by the
  // determinant. For a diagonal of (2, 3, 1) the result is (3, 2, 6), and dividing by 6 gives 1/2,
  // 1/3 and 1.
  return {{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
           m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
           m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]}};
}

UvTransform Multiply(const UvTransform& a, const UvTransform& b) {
  UvTransform r;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      r.m[row * 3 + col] = a.m[row * 3] * b.m[col] + a.m[row * 3 + 1] * b.m[3 + col] +
                           a.m[row * 3 + 2] * b.m[6 + col];
    }
  }
  return r;
}

UvTransform PlaneTranslation(double dx, double dy) {
  return {{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, dx, dy, 1.0}};
}

HomogeneousPoint Apply(const cgmath::Vector2<double>& uv, const UvTransform& t) {
  const auto& m = t.m;
  // The weight is left undivided, so callers must test it before forming x / w and y / w.
  return {uv.x * m[0] + uv.y * m[3] + m[6], uv.x * m[1] + uv.y * m[4] + m[7],
          uv.x * m[2] + uv.y * m[5] + m[8]};
}

std::optional<UvTransform> ComposeUvTransform(const std::optional<UvTransform>& placement,
                                              const UvTransform& planeMatrix) {
  const UvTransform r = Multiply(placement.value_or(UvTransform{}), planeMatrix);
  if (!IsFinite(r)) return std::nullopt;
  const double det = Determinant(r);
  // Finite entries can still overflow inside the determinant; written this way, the test also
  // rejects one that is not a number.
  if (!(std::abs(det) >= kUvDeterminantTolerance)) return std::nullopt;
  return r;
}

UvTransform PlaneChangeMatrix(const TextureFrame& target, const cgmath::Point3<double>& origin,
                              const cgmath::Vector3<double>& xImage,
                              const cgmath::Vector3<double>& yImage) {
  const cgmath::Vector3<double> o = origin.AsVector();
  // The rows are the images of the x axis, the y axis and the origin. Axis images are ratios and
  // need no unit change, while the origin is a position in metres and is converted to inches.
  return {{cgmath::Dot(target.x_axis, xImage), cgmath::Dot(target.y_axis, xImage), 0.0,
           cgmath::Dot(target.x_axis, yImage), cgmath::Dot(target.y_axis, yImage), 0.0,
           cgmath::Dot(target.x_axis, o) / kMetresPerInch,
           cgmath::Dot(target.y_axis, o) / kMetresPerInch, 1.0}};
}

bool EqualUpToScale(const UvTransform& m, const UvTransform& e) {
  for (int i = 0; i < 9; ++i) {
    const double a = m.m[i] / m.m[8];
    const double b = e.m[i] / e.m[8];
    const double tolerance = (i == 6 || i == 7) ? kUvTranslationTolerance : cgmath::kDistanceTolerance;
    // The tolerance grows with the expected entry: a translation of 1000 may differ by 0.04, one
    // of 0.5 by 0.00004.
    if (!(std::abs(a - b) <= std::max(std::abs(b), 1.0) * tolerance)) return false;
  }
  return true;
}

}  // namespace model::detail
