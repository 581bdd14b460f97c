// Sums of scaled vectors carried exactly to one final rounding, and the gap between two lines from them.
#pragma once

#include <cmath>
#include <span>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"

namespace cgmath {

/// w + s·v − t·u with the products and sums carried exactly to one final rounding: where w, s·v
/// and t·u are 1e6 long and nearly cancel, the plain sum rounds by 1e-10.
inline Vector3<double> SumOfScaled(const Vector3<double>& w, double s, const Vector3<double>& v, double t,
                                   const Vector3<double>& u) {
  const auto component = [](double wi, double s, double vi, double t, double ui) {
    const double p = s * vi;
    const double pError = std::fma(s, vi, -p);
    const double q = -(t * ui);
    const double qError = std::fma(-t, ui, -q);
    const auto twoSum = [](double a, double b, double& error) {
      const double sum = a + b;
      const double bPart = sum - a;
      error += (a - (sum - bPart)) + (b - bPart);
      return sum;
    };
    double error = pError + qError;
    const double sum = twoSum(twoSum(wi, p, error), q, error);
    return sum + error;
  };
  return {component(w.x, s, v.x, t, u.x), component(w.y, s, v.y, t, u.y), component(w.z, s, v.z, t, u.z)};
}

/// The squared gap from the point at t on the line a + t·u to the point at s on the line
/// a + w + s·v, s its foot. Where the lines cross at more than 1e-6 rad, the gap's part along
/// their common normal: its part across that comes from the last bit of t, 1e-10 along lines
/// 1e6 long. At shallower angles that part is the lines' own drift apart and counts.
inline double GapSquared(const Vector3<double>& w, const Vector3<double>& u, double t, const Vector3<double>& v,
                         double s) {
  const Vector3<double> gap = SumOfScaled(w, s, v, t, u);
  const Vector3<double> normal = Cross(u, v);
  const double den = LengthSquared(normal);
  if (den > 1e-12 * LengthSquared(u) * LengthSquared(v)) {
    const double along = Dot(gap, normal);
    return along * along / den;
  }
  return LengthSquared(gap);
}

/// A sum of products carried with the rounding error of every product and addition, rounded
/// once when read: as accurate as a sum taken in twice the precision.
class CompensatedSum {
 public:
  void AddProduct(double a, double b) {
    const double p = a * b;
    error_ += std::fma(a, b, -p);
    const double sum = sum_ + p;
    const double pPart = sum - sum_;
    error_ += (sum_ - (sum - pPart)) + (p - pPart);
    sum_ = sum;
  }
  [[nodiscard]] double Value() const { return sum_ + error_; }

 private:
  double sum_ = 0.0;
  double error_ = 0.0;
};

/// Twice the loop's area vector: the cross products of its corners about the first corner,
/// summed in CompensatedSum. A loop 2e-9 wide and 1e5 long near 1e7 comes out within 1e-6 of
/// its own area whichever corner it starts at; from 2D coordinates projected onto a plane, the
/// rounding of the projection moves it by some 10%.
inline Vector3<double> TwiceAreaVector(std::span<const Point3<double>> loop) {
  CompensatedSum x, y, z;
  if (loop.size() < 3) return {0.0, 0.0, 0.0};
  const Point3<double>& origin = loop.front();
  for (std::size_t i = 1; i + 1 < loop.size(); ++i) {
    const Vector3<double> a = loop[i] - origin;
    const Vector3<double> b = loop[i + 1] - origin;
    x.AddProduct(a.y, b.z);
    x.AddProduct(-a.z, b.y);
    y.AddProduct(a.z, b.x);
    y.AddProduct(-a.x, b.z);
    z.AddProduct(a.x, b.y);
    z.AddProduct(-a.y, b.x);
  }
  return {x.Value(), y.Value(), z.Value()};
}

}  // namespace cgmath
