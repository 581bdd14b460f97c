// Affine transformations of 3D space: a linear part stored as three axis columns, then a
// translation. A point p maps to p.x·X + p.y·Y + p.z·Z + t; a direction d to L·d.
#pragma once

#include <array>
#include <cmath>
#include <span>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"

namespace cgmath {

template <typename T>
struct Affine3 {
  Vector3<T> x_axis{T{1}, T{0}, T{0}};  // image of the x axis (first column)
  Vector3<T> y_axis{T{0}, T{1}, T{0}};
  Vector3<T> z_axis{T{0}, T{0}, T{1}};
  Vector3<T> translation{};             // image of the origin

  static constexpr Affine3 Identity() { return {}; }
  static constexpr Affine3 Translation(const Vector3<T>& t) {
    return {{T{1}, T{0}, T{0}}, {T{0}, T{1}, T{0}}, {T{0}, T{0}, T{1}}, t};
  }
  static constexpr Affine3 Scaling(T sx, T sy, T sz) {
    return {{sx, T{0}, T{0}}, {T{0}, sy, T{0}}, {T{0}, T{0}, sz}, {}};
  }
  /// Right-handed rotation by `angle` radians about the unit `axis` through the origin.
  static Affine3 Rotation(const Vector3<T>& axis, T angle) {
    const T c = std::cos(angle);
    const T s = std::sin(angle);
    const T k = T{1} - c;
    const T x = axis.x, y = axis.y, z = axis.z;
    return {{c + x * x * k, y * x * k + z * s, z * x * k - y * s},
            {x * y * k - z * s, c + y * y * k, z * y * k + x * s},
            {x * z * k + y * s, y * z * k - x * s, c + z * z * k},
            {}};
  }
  /// The same rotation about the line through `center`, which stays in place.
  static Affine3 RotationAbout(const Point3<T>& center, const Vector3<T>& axis, T angle) {
    Affine3 r = Rotation(axis, angle);
    r.translation = center.AsVector() - r.ApplyVector(center.AsVector());
    return r;
  }

  /// The twelve numbers in storage order: X, Y, Z, t.
  constexpr std::array<T, 12> ToArray() const {
    return {x_axis.x, x_axis.y, x_axis.z, y_axis.x, y_axis.y, y_axis.z,
            z_axis.x, z_axis.y, z_axis.z, translation.x, translation.y, translation.z};
  }
  static constexpr Affine3 FromArray(std::span<const T, 12> v) {
    return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}, {v[9], v[10], v[11]}};
  }

  /// True only when all twelve numbers compare equal; a NaN makes a transform unequal even
  /// to itself.
  friend bool operator==(const Affine3&, const Affine3&) = default;

  constexpr Vector3<T> ApplyVector(const Vector3<T>& d) const {
    return x_axis * d.x + y_axis * d.y + z_axis * d.z;
  }
  constexpr Point3<T> ApplyPoint(const Point3<T>& p) const {
    return AsPoint(ApplyVector(p.AsVector()) + translation);
  }
  constexpr Point3<T> Origin() const { return AsPoint(translation); }

  /// Determinant of the linear part; negative for a mirroring transform.
  constexpr T Determinant() const { return Dot(x_axis, Cross(y_axis, z_axis)); }
  constexpr bool IsMirroring() const { return Determinant() < T{0}; }

  /// Cofactor inverse. Tests nothing: a singular linear part yields infinities or NaN, so
  /// callers check invertibility first.
  constexpr Affine3 Inverse() const {
    const T det = Determinant();
    // Rows of the inverse are the cross products of the column pairs over the determinant.
    const Vector3<T> r0 = Cross(y_axis, z_axis) / det;
    const Vector3<T> r1 = Cross(z_axis, x_axis) / det;
    const Vector3<T> r2 = Cross(x_axis, y_axis) / det;
    Affine3 inv{{r0.x, r1.x, r2.x}, {r0.y, r1.y, r2.y}, {r0.z, r1.z, r2.z}, {}};
    inv.translation = -inv.ApplyVector(translation);
    return inv;
  }

  /// a * b applies b first, then a: linear part La·Lb, translation La·tb + ta.
  friend constexpr Affine3 operator*(const Affine3& a, const Affine3& b) {
    return {a.ApplyVector(b.x_axis), a.ApplyVector(b.y_axis), a.ApplyVector(b.z_axis),
            a.ApplyVector(b.translation) + a.translation};
  }
  friend constexpr Point3<T> operator*(const Affine3& a, const Point3<T>& p) { return a.ApplyPoint(p); }
  friend constexpr Vector3<T> operator*(const Affine3& a, const Vector3<T>& d) { return a.ApplyVector(d); }
};

template <typename T>
bool IsFinite(const Affine3<T>& a) {
  for (T v : a.ToArray()) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

/// The box of `box`'s eight corners carried through `transform`; an empty box stays empty.
template <typename T>
BBox3<T> TransformBox(const Affine3<T>& transform, const BBox3<T>& box) {
  BBox3<T> result;
  if (box.IsEmpty()) return result;
  for (int i = 0; i < 8; ++i) result.Extend(transform.ApplyPoint(box.Corner(i)));
  return result;
}

}  // namespace cgmath
