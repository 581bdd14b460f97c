// Position values in two and three dimensions; differences of points are vectors.
#pragma once

#include <cmath>

#include "cgmath/Vector3.h"

namespace cgmath {

// Points and vectors are separate types, and the operators allow only certain mixes: subtracting
// two points gives a vector, and adding or subtracting a vector moves a point. Two points cannot
// be added; Midpoint sums the coordinates itself, and AsVector and AsPoint convert explicitly.
// Distances take the difference first and then use the length functions for vectors.
template <typename T>
struct Point2 {
  T x{};
  T y{};

  friend bool operator==(const Point2&, const Point2&) = default;
  friend constexpr Vector2<T> operator-(const Point2& a, const Point2& b) {
    return {a.x - b.x, a.y - b.y};
  }
  friend constexpr Point2 operator+(const Point2& p, const Vector2<T>& v) { return {p.x + v.x, p.y + v.y}; }
  friend constexpr Point2 operator-(const Point2& p, const Vector2<T>& v) { return {p.x - v.x, p.y - v.y}; }
};

template <typename T>
struct Point3 {
  T x{};
  T y{};
  T z{};

  /// Exact comparison; a NaN coordinate makes points unequal.
  friend bool operator==(const Point3&, const Point3&) = default;
  // Axis 0 is x and 1 is y; every other value, negative ones included, gives z without a range
  // check.
  constexpr T& operator[](int axis) { return axis == 0 ? x : (axis == 1 ? y : z); }
  constexpr const T& operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }
  /// The vector from the origin to this point.
  constexpr Vector3<T> AsVector() const { return {x, y, z}; }
  friend constexpr Vector3<T> operator-(const Point3& a, const Point3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
  }
  friend constexpr Point3 operator+(const Point3& p, const Vector3<T>& v) {
    return {p.x + v.x, p.y + v.y, p.z + v.z};
  }
  friend constexpr Point3 operator-(const Point3& p, const Vector3<T>& v) {
    return {p.x - v.x, p.y - v.y, p.z - v.z};
  }
  constexpr Point3& operator+=(const Vector3<T>& v) { x += v.x; y += v.y; z += v.z; return *this; }
  constexpr Point3& operator-=(const Vector3<T>& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
};

template <typename T>
constexpr Point3<T> AsPoint(const Vector3<T>& v) { return {v.x, v.y, v.z}; }

// Limits must be squared too: a gap of 1e-9 gives 1e-18 here, which matches
// kSquaredDistanceTolerance.
template <typename T>
constexpr T DistanceSquared(const Point3<T>& a, const Point3<T>& b) { return LengthSquared(a - b); }

template <typename T>
T Distance(const Point3<T>& a, const Point3<T>& b) { return Length(a - b); }

template <typename T>
constexpr Point3<T> Midpoint(const Point3<T>& a, const Point3<T>& b) {
  // The sum comes before the halving, so the corners of an empty BBox3, +infinity and −infinity,
  // give NaN.
  return {(a.x + b.x) / T{2}, (a.y + b.y) / T{2}, (a.z + b.z) / T{2}};
}

template <typename T>
bool IsFinite(const Point3<T>& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace cgmath
