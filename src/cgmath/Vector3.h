// Direction values in two and three dimensions and their arithmetic.
#pragma once

#include <cmath>
#include <optional>

namespace cgmath {

// Arithmetic works component by component, with the compound operators doing the work and the
// binary ones applying them to a copy of one operand. Dot is the base of the measuring functions:
// LengthSquared is a vector dotted with itself, Length is its root, and Normalized divides by
// Length after checking it. Nothing here applies a tolerance.
template <typename T>
struct Vector2 {
  T x{};
  T y{};

  friend bool operator==(const Vector2&, const Vector2&) = default;
  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2& operator+=(const Vector2& v) { x += v.x; y += v.y; return *this; }
  constexpr Vector2& operator-=(const Vector2& v) { x -= v.x; y -= v.y; return *this; }
  constexpr Vector2& operator*=(T s) { x *= s; y *= s; return *this; }
  friend constexpr Vector2 operator+(Vector2 a, const Vector2& b) { return a += b; }
  friend constexpr Vector2 operator-(Vector2 a, const Vector2& b) { return a -= b; }
  friend constexpr Vector2 operator*(Vector2 a, T s) { return a *= s; }
  friend constexpr Vector2 operator*(T s, Vector2 a) { return a *= s; }
  friend constexpr Vector2 operator/(const Vector2& a, T s) { return {a.x / s, a.y / s}; }
};

template <typename T>
struct Vector3 {
  T x{};
  T y{};
  T z{};

  /// Exact comparison; a NaN component makes vectors unequal.
  friend bool operator==(const Vector3&, const Vector3&) = default;
  // Axis 0 is x and 1 is y; any other index gives z, unchecked.
  constexpr T& operator[](int axis) { return axis == 0 ? x : (axis == 1 ? y : z); }
  constexpr const T& operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3& operator+=(const Vector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
  constexpr Vector3& operator-=(const Vector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  // The factor is taken by value, so v *= v.x scales all three components by the old x.
  constexpr Vector3& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
  friend constexpr Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
  friend constexpr Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
  friend constexpr Vector3 operator*(Vector3 a, T s) { return a *= s; }
  friend constexpr Vector3 operator*(T s, Vector3 a) { return a *= s; }
  // Each component is divided directly, which rounds once; a zero divisor is not checked and gives
  // infinities or NaN in floating point.
  friend constexpr Vector3 operator/(const Vector3& a, T s) { return {a.x / s, a.y / s, a.z / s}; }
};

template <typename T>
constexpr T Dot(const Vector2<T>& a, const Vector2<T>& b) { return a.x * b.x + a.y * b.y; }

/// z component of the 3D cross product of two plane vectors.
template <typename T>
constexpr T Cross(const Vector2<T>& a, const Vector2<T>& b) { return a.x * b.y - a.y * b.x; }

template <typename T>
constexpr T Dot(const Vector3<T>& a, const Vector3<T>& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Right-handed: (1,0,0) × (0,1,0) is (0,0,1), and swapping the operands flips the sign, so the
// order of points given to PlaneThrough decides which side is Above. Parallel or zero operands
// give a zero vector, up to rounding.
template <typename T>
constexpr Vector3<T> Cross(const Vector3<T>& a, const Vector3<T>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <typename T>
constexpr T LengthSquared(const Vector3<T>& v) { return Dot(v, v); }

template <typename T>
T Length(const Vector3<T>& v) { return std::sqrt(LengthSquared(v)); }

template <typename T>
constexpr T LengthSquared(const Vector2<T>& v) { return Dot(v, v); }

template <typename T>
T Length(const Vector2<T>& v) { return std::sqrt(LengthSquared(v)); }

/// The unit vector along `v`; empty when `v` is zero or its length is not finite.
template <typename T>
std::optional<Vector3<T>> Normalized(const Vector3<T>& v) {
  const T length = Length(v);
  // Written as a negated comparison so that a NaN length is refused along with zero. The squares
  // can leave the range first: in double, (1e200,0,0) has infinite length and (1e-200,0,0) has
  // length 0, so both give nullopt.
  if (!(length > T{0}) || !std::isfinite(length)) return std::nullopt;
  return v / length;
}

// Tests the components, not the length, so the double vector (1e200,0,0) passes here although
// Normalized refuses it.
template <typename T>
bool IsFinite(const Vector3<T>& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace cgmath
