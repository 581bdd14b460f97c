// The geometry-value natives: lengths, directions, angles, transformations as twelve numbers
// (the 3-by-4 matrix row by row) and the planar offset of contours. None reads the lease.
#include <array>
#include <cmath>
#include <numbers>

#include "model/PlanarOffset.h"
#include "scripting/src/natives/Natives.h"

namespace scripting {
namespace {

using Matrix = std::array<double, 12>;
using Vec = std::array<double, 3>;

constexpr const char* kZeroVector = "A zero vector has no direction";
constexpr const char* kNotFinite = "Values must be finite";

Vec ArgVec(const Call& call, std::uint64_t index) {
  const cgmath::Point3<double> p = call.ArgPoint(index);
  return {p.x, p.y, p.z};
}

JSValue MakeVec(const Call& call, const Vec& v) { return call.MakeNumbers(v); }

// Refuses NaN and both infinities for the scalar arguments, which would otherwise spread through a
// whole matrix or offset.
double ArgFinite(const Call& call, std::uint64_t index) {
  const double value = call.ArgNumber(index);
  if (!std::isfinite(value)) throw MakeRangeError(kNotFinite);
  return value;
}

// Scales a vector to length 1, up to rounding, or throws when no usable length can be computed.
Vec Unit(const Vec& v) {
  const double s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const double length = std::sqrt(s);
  // The test is on the computed squares, not the components. A vector such as (1e-200, 0, 0)
  // squares to 0 and (1e200, 0, 0) to infinity, so both are refused with the zero-vector message;
  // NaN fails isfinite.
  if (s == 0 || !std::isfinite(length)) throw MakeRangeError(kZeroVector);
  const double inverse = 1 / length;
  return {v[0] * inverse, v[1] * inverse, v[2] * inverse};
}

double Norm(const Vec& v) { return std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }

// Applies only the 3-by-3 part: elements 3, 7 and 11, the translation, are skipped, and callers
// that need it add it themselves.
Vec Linear(const Matrix& m, const Vec& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[4] * v[0] + m[5] * v[1] + m[6] * v[2],
          m[8] * v[0] + m[9] * v[1] + m[10] * v[2]};
}

JSValue Distance(Call& call) {
  // The second point is read first, so its error wins when both are bad.
  const Vec b = ArgVec(call, 1);
  const Vec a = ArgVec(call, 0);
  return call.MakeNumber(Norm({a[0] - b[0], a[1] - b[1], a[2] - b[2]}));
}

JSValue Length(Call& call) {
  const Vec v = ArgVec(call, 0);
  return call.MakeNumber(std::sqrt(v[2] * v[2] + (v[0] * v[0] + v[1] * v[1])));
}

JSValue Normalize(Call& call) { return MakeVec(call, Unit(ArgVec(call, 0))); }

JSValue AngleBetween(Call& call) {
  const Vec b = Unit(ArgVec(call, 1));
  const Vec a = Unit(ArgVec(call, 0));
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  // Half-chord forms keep full precision near 0 and near π.
  if (dot < 0) {
    // For unit vectors the sum has length 2 cos(angle / 2), which shrinks towards 0 as they become
    // opposite. Opposite vectors sum to zero and give exactly the pi constant.
    return call.MakeNumber(std::numbers::pi -
                           2 * std::asin(std::min(1.0, Norm({a[0] + b[0], a[1] + b[1], a[2] + b[2]}) / 2)));
  }
  // The difference of unit vectors has length 2 sin(angle / 2). For the x and y axes it is 1.414,
  // half of that is 0.707, its arcsine is pi/4, and doubling gives pi/2.
  return call.MakeNumber(2 * std::asin(std::min(1.0, Norm({b[0] - a[0], b[1] - a[1], b[2] - a[2]}) / 2)));
}

JSValue Identity(Call& call) {
  const Matrix m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  return call.MakeNumbers(m);
}

JSValue Translation(Call& call) {
  const Vec v = ArgVec(call, 0);
  const Matrix m{1, 0, 0, v[0], 0, 1, 0, v[1], 0, 0, 1, v[2]};
  return call.MakeNumbers(m);
}

JSValue Scaling(Call& call) {
  const double s = ArgFinite(call, 0);
  // A factor of 0 is accepted and flattens everything to the origin; Inverse then refuses the
  // matrix as singular.
  const Matrix m{s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0};
  return call.MakeNumbers(m);
}

JSValue Rotation(Call& call) {
  const double angle = ArgFinite(call, 2);
  const Vec origin = ArgVec(call, 0);
  const Vec axis = ArgVec(call, 1);
  // Brings the angle into -pi to pi: 7.854 (450 degrees) becomes 1.571 (90 degrees).
  const double theta = std::remainder(angle, 2 * std::numbers::pi);
  const Vec once = Unit(axis);
  // The matrix below is a rotation only for an axis of length 1; the second pass rescales what
  // rounding left after the first.
  const Vec u = Unit(once);
  // The rotation builder takes degrees.
  const double degrees = theta * 180 / std::numbers::pi;
  // The trip through degrees can change the last bits, so using theta directly would give slightly
  // different matrices.
  const double radians = degrees / 180 * std::numbers::pi;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  const double t = 1 - c;
  const double x = u[0], y = u[1], z = u[2];
  // Axis-angle rotation, right-handed: 90 degrees about z gives c = 0, s = 1, so m[1] = -1 and
  // m[4] = 1, and (1, 0, 0) turns to (0, 1, 0).
  Matrix m{x * x + (1 - x * x) * c, x * y * t - z * s,       x * z * t + y * s,       0,
           x * y * t + z * s,       y * y + (1 - y * y) * c, y * z * t - x * s,       0,
           x * z * t - y * s,       y * z * t + x * s,       z * z + (1 - z * z) * c, 0};
  // The translation is origin minus turned origin, which keeps origin fixed. In that example with
  // origin (1, 0, 0), turned is (0, 1, 0) and the translation (1, -1, 0).
  const Vec turned = Linear(m, origin);
  m[3] = origin[0] - turned[0];
  m[7] = origin[1] - turned[1];
  m[11] = origin[2] - turned[2];
  return call.MakeNumbers(m);
}

JSValue Multiply(Call& call) {
  const Matrix a = call.ArgTransformation(0);
  const Matrix b = call.ArgTransformation(1);
  Matrix product{};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      // The unstored fourth row of b is 0, 0, 0, 1, so only the last column adds a's translation.
      // The product applies b first: scaling by 2 times a move of 1 along x moves by 2, the
      // reverse order by 1.
      double sum = column == 3 ? a[row * 4 + 3] : 0;
      for (int k = 0; k < 3; ++k) sum += a[row * 4 + k] * b[k * 4 + column];
      product[row * 4 + column] = sum;
    }
  }
  return call.MakeNumbers(product);
}

JSValue TransformPoint(Call& call) {
  const Matrix m = call.ArgTransformation(0);
  const Vec p = ArgVec(call, 1);
  const Vec r = Linear(m, p);
  return MakeVec(call, {r[0] + m[3], r[1] + m[7], r[2] + m[11]});
}

JSValue TransformVector(Call& call) {
  const Matrix m = call.ArgTransformation(0);
  // Directions don't move with the origin, so the translation that TransformPoint adds is left
  // out.
  return MakeVec(call, Linear(m, ArgVec(call, 1)));
}

JSValue OffsetContours(Call& call) {
  std::vector<model::Contour> contours;
  call.ForEachArgElement(0, "Expected an array of contours", [&](JSValueConst element) {
    model::Contour contour;
    contour.points = call.PointsOf(element);
    // One flag, argument 1, applies to all contours; with an empty list it is not read.
    contour.closed = call.ArgBool(1);
    contours.push_back(std::move(contour));
  });
  const double distance = ArgFinite(call, 3);
  const Vec unit = Unit(ArgVec(call, 2));
  cgmath::Vector3<double> normal{unit[0], unit[1], unit[2]};
  auto offset = model::OffsetPlanarBoundary(contours, normal, distance, false);
  if (!offset) throw MakeModelError(offset.error().message);
  JSValue result = JS_NewArray(call.Context());
  std::uint32_t i = 0;
  // Returns one array of points per resulting contour; their closed flags are not passed back.
  for (const model::Contour& contour : *offset) {
    JSValue points = JS_NewArray(call.Context());
    std::uint32_t k = 0;
    for (const cgmath::Point3<double>& point : contour.points) {
      JS_SetPropertyUint32(call.Context(), points, k++, call.MakePoint(point));
    }
    JS_SetPropertyUint32(call.Context(), result, i++, points);
  }
  return result;
}

JSValue Inverse(Call& call) {
  const Matrix m = call.ArgTransformation(0);
  const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], k = m[10];
  const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  // Only an exact 0 is refused, including one reached by underflow: scaling by 1e-120 has a
  // determinant too small for a double. Nearly singular matrices yield very large numbers.
  if (det == 0) throw MakeRangeError("Transformation is singular");
  const double r = 1 / det;
  Matrix inv{(e * k - f * h) * r, (c * h - b * k) * r, (b * f - c * e) * r, 0,
             (f * g - d * k) * r, (a * k - c * g) * r, (c * d - a * f) * r, 0,
             (d * h - e * g) * r, (b * g - a * h) * r, (a * e - b * d) * r, 0};
  // Undoing p' = Lp + t takes the inverse of L applied to t, negated. Scaling by 2 with a move of
  // 4 gives a factor of 0.5 and a move of -2, so 1 goes to 6 and back to 1.
  const Vec t = Linear(inv, {m[3], m[7], m[11]});
  inv[3] = -t[0];
  inv[7] = -t[1];
  inv[11] = -t[2];
  return call.MakeNumbers(inv);
}

// Pairs the name of each native with its function. The functions are local to this file, so one
// left out of the table can't be reached from outside.
constexpr NativeFunction kMathFunctions[] = {
    {"distance", Distance},
    {"length", Length},
    {"normalize", Normalize},
    {"angleBetween", AngleBetween},
    {"identity", Identity},
    {"translation", Translation},
    {"scaling", Scaling},
    {"rotation", Rotation},
    {"multiply", Multiply},
    {"transformPoint", TransformPoint},
    {"transformVector", TransformVector},
    {"offsetContours", OffsetContours},
    {"inverse", Inverse},
};

}  // namespace

// The span refers to a static table and stays valid for the life of the program.
std::span<const NativeFunction> MathFunctions() { return kMathFunctions; }

}  // namespace scripting
