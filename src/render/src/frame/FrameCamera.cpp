// Fitting the frame's depth range and building its matrices.
#include "render/FrameCamera.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace render::detail {
namespace {

using V3 = cgmath::Vector3<double>;

// Signed distances from the eye along the view direction. Either end can be negative, for content
// behind the eye, until ComputeFrameCamera turns the pair into near and far.
struct DepthRange {
  double lo = 0.0;
  double hi = 0.0;
};

V3 Normalize(const V3& v) {
  const double length = cgmath::Length(v);
  return v / length;  // a zero vector gives non-finite matrices, as documented
}

// Projects the eight corners of the box on f, which must have unit length. The bits of i pick the
// corner: i = 5 takes max.x, min.y and max.z. The infinite start values let the first corner set
// both ends.
DepthRange BoxRange(const Box& box, const cgmath::Point3<double>& eye, const V3& f) {
  DepthRange range{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (int i = 0; i < 8; ++i) {
    const cgmath::Point3<double> c{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                   (i & 4) ? box.max.z : box.min.z};
    const double d = cgmath::Dot(c - eye, f);
    range.lo = std::min(range.lo, d);
    range.hi = std::max(range.hi, d);
  }
  // The margin keeps faces at the ends of the range from being clipped and gives a flat box seen
  // head-on some depth. For lo = 10 and hi = 20 the largest candidate is 1 % of the extent, so the
  // range becomes 9.9 to 20.1.
  const double margin = std::max({0.01, (range.hi - range.lo) * 0.01, std::abs(range.lo) * 1e-5,
                                  std::abs(range.hi) * 1e-5});
  range.lo -= margin;
  range.hi += margin;
  return range;
}

void WidenByPoints(DepthRange& range, std::span<const cgmath::Point3<double>> points,
                   const cgmath::Point3<double>& eye, const V3& f) {
  for (const auto& p : points) {
    const double d = cgmath::Dot(p - eye, f);
    // The margin grows with the point's own distance, as float rounding does: 0.05 at d = 5000,
    // but the floor of 0.01 at d = 100.
    const double m = std::max(std::abs(d) * 1e-5, 0.01);
    range.lo = std::min(range.lo, d - m);
    range.hi = std::max(range.hi, d + m);
  }
}

// World items and point items count; screen items, infinite lines and the rest do not.
void WidenByItems(DepthRange& range, const std::vector<viewport::OverlayItem>& items,
                  const cgmath::Point3<double>& eye, const V3& f) {
  for (const viewport::OverlayItem& item : items) {
    if (const auto* world = std::get_if<viewport::OverlayPrimitive>(&item)) {
      WidenByPoints(range, world->points, eye, f);
    } else if (const auto* points = std::get_if<viewport::OverlayPoints>(&item)) {
      WidenByPoints(range, points->points, eye, f);
    }
  }
}

// Returns a · b for column-major matrices, so the result applies b first; element (row, c) sits at
// index 4 * c + row.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * c + k];
      r[4 * c + row] = sum;
    }
  }
  return r;
}

float& At(Matrix4& m, int row, int column) { return m[4 * column + row]; }

// Rows (r, −r·eye), (u, −u·eye), (−f, f·eye), (0, 0, 0, 1); the camera looks along −z.
Matrix4 ViewMatrix(const V3& forward, const V3& up, const cgmath::Point3<double>& eye) {
  const std::array<float, 3> f{static_cast<float>(forward.x), static_cast<float>(forward.y),
                               static_cast<float>(forward.z)};
  const std::array<float, 3> upf{static_cast<float>(up.x), static_cast<float>(up.y), static_cast<float>(up.z)};
  auto cross = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  auto normalize = [](std::array<float, 3> v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l};
  };
  // forward must already have unit length; up may have any non-zero length and need not be
  // perpendicular to it. An up parallel to forward leaves a zero cross product, whose division
  // gives NaN, and InvertMatrix then returns no inverse.
  const auto r = normalize(cross(f, upf));
  const auto u = cross(r, f);
  const std::array<float, 3> e{static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z)};
  auto dot = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  Matrix4 m{};
  for (int c = 0; c < 3; ++c) {
    At(m, 0, c) = r[c];
    At(m, 1, c) = u[c];
    At(m, 2, c) = -f[c];
  }
  At(m, 0, 3) = -dot(r, e);
  At(m, 1, 3) = -dot(u, e);
  At(m, 2, 3) = dot(f, e);
  At(m, 3, 3) = 1.0f;
  return m;
}

}  // namespace

FrameCamera ComputeFrameCamera(const Box& scene, const drawing::FrameSnapshot& frame, ClipDepth depth) {
  const model::Camera& camera = frame.camera;
  FrameCamera result;
  result.target = camera.GetTarget();
  result.eye = camera.GetEye();
  // The radius is measured from the world origin, not from the centre of the box: a box from (1,
  // 0, 0) to (3, 4, 0) gives 5.
  if (scene.valid) {
    double radius = 0.0;
    for (int i = 0; i < 8; ++i) {
      const cgmath::Vector3<double> c{(i & 1) ? scene.max.x : scene.min.x, (i & 2) ? scene.max.y : scene.min.y,
                                      (i & 4) ? scene.max.z : scene.min.z};
      radius = std::max(radius, cgmath::Length(c));
    }
    result.scene_radius = radius;
  } else {
    result.scene_radius = 1.0;
  }
  result.distance = cgmath::Distance(result.eye, result.target);

  // Depth range: the scene box (or a range around the origin), widened by the shown overlays.
  const V3 f = Normalize(result.target - result.eye);
  DepthRange range;
  if (scene.valid) {
    range = BoxRange(scene, result.eye, f);
  } else {
    // With no scene box the range surrounds the world origin: for an eye 10 away and looking at
    // it, 8.5 to 12.5.
    const double d0 = cgmath::Dot(cgmath::Point3<double>{} - result.eye, f);
    range.hi = d0 + std::max(std::abs(d0) * 1e-5, 2.5);
    range.lo = d0 - std::max(std::abs(d0) * 1e-5, 1.5);
  }
  if (frame.show_frame_annotation_items) WidenByItems(range, frame.frame_annotation_items, result.eye, f);
  if (frame.show_view_items) WidenByItems(range, frame.view_items, result.eye, f);
  if (frame.show_guides) WidenByItems(range, frame.guide_items, result.eye, f);
  WidenByItems(range, frame.label_items, result.eye, f);
  const bool perspective = camera.IsPerspective();
  // A perspective near plane must lie in front of the eye. An orthographic one may stay negative,
  // so content behind the eye is still drawn.
  if (perspective) range.lo = std::max(range.lo, 0.001);
  result.near = static_cast<float>(range.lo);
  // Far is compared with near after its rounding to float, so the projection never divides by F -
  // N = 0. With the whole range behind a perspective eye, near is 0.001 and far 0.011.
  const double n = result.near;
  result.far = static_cast<float>(std::max(range.hi, n + std::max(std::abs(n) * 1e-5, 0.01)));

  const float aspect = static_cast<float>(frame.framebuffer_width) / static_cast<float>(frame.framebuffer_height);
  const float fov = static_cast<float>(camera.GetFieldOfView()) * static_cast<float>(M_PI) / 180.0f;
  const float tanHalf = std::tan(fov / 2.0f);
  const bool zeroToOne = depth == ClipDepth::ZeroToOne;
  auto projection = [&](float N, float F, float viewHeight) {
    Matrix4 p{};
    // The -1 in the last row makes clip w the distance in front of the eye. With ZeroToOne, a
    // point at distance N then gets depth 0 and one at F gets 1; otherwise the two ends are -1 and
    // 1.
    if (perspective) {
      const float g = 1.0f / tanHalf;
      At(p, 0, 0) = g / aspect;
      At(p, 1, 1) = g;
      At(p, 3, 2) = -1.0f;
      At(p, 2, 2) = zeroToOne ? F / (N - F) : -(F + N) / (F - N);
      At(p, 2, 3) = zeroToOne ? N * F / (N - F) : -2.0f * F * N / (F - N);
    } else {
      At(p, 0, 0) = 2.0f / (aspect * viewHeight);
      At(p, 1, 1) = 2.0f / viewHeight;
      At(p, 3, 3) = 1.0f;
      At(p, 2, 2) = zeroToOne ? -1.0f / (F - N) : -2.0f / (F - N);
      At(p, 2, 3) = zeroToOne ? -N / (F - N) : -(F + N) / (F - N);
    }
    return p;
  };
  // The orthographic view shows the height that the perspective one shows at the target, so
  // switching keeps its size: 90 degrees at distance 10 gives 20.
  const float viewHeight = 2.0f * static_cast<float>(result.distance) * tanHalf;
  result.view_projection =
      Multiply(projection(result.near, result.far, viewHeight), ViewMatrix(f, camera.GetUp(), result.eye));
  result.inverse_view_projection = InvertMatrix(result.view_projection);
  // Built with the eye at the origin, a fixed depth range of 1 to 2 and the view height at
  // distance 1, so it depends on the camera's orientation, field of view and aspect but not on its
  // position or zoom distance.
  result.direction_view_projection =
      Multiply(projection(1.0f, 2.0f, 2.0f * tanHalf), ViewMatrix(f, camera.GetUp(), cgmath::Point3<double>{}));
  result.inverse_direction_view_projection = InvertMatrix(result.direction_view_projection);
  const double upLength = cgmath::Length(camera.GetUp());
  result.up = {static_cast<float>(camera.GetUp().x / upLength), static_cast<float>(camera.GetUp().y / upLength),
               static_cast<float>(camera.GetUp().z / upLength)};
  return result;
}

std::optional<Matrix4> InvertMatrix(const Matrix4& m) {
  // Cofactor of element (r, c): the signed determinant of the 3 x 3 minor without r and c.
  auto e = [&](int r, int c) { return m[4 * c + r]; };
  auto cofactor = [&](int r, int c) {
    std::array<float, 9> minor{};
    int k = 0;
    for (int col = 0; col < 4; ++col) {
      if (col == c) continue;
      for (int row = 0; row < 4; ++row) {
        if (row == r) continue;
        minor[k++] = e(row, col);  // column-major 3 x 3
      }
    }
    const float det3 = minor[0] * (minor[4] * minor[8] - minor[7] * minor[5]) -
                       minor[3] * (minor[1] * minor[8] - minor[7] * minor[2]) +
                       minor[6] * (minor[1] * minor[5] - minor[4] * minor[2]);
    return ((r + c) % 2 == 0) ? det3 : -det3;
  };
  float determinant = 0.0f;
  for (int r = 0; r < 4; ++r) determinant += e(r, 0) * cofactor(r, 0);
  // Rejects only an exactly zero or non-finite determinant; a tiny one goes on, and the check on
  // each element below catches the overflow it can cause.
  if (!std::isfinite(determinant) || determinant == 0.0f) return std::nullopt;
  const float inverse = 1.0f / determinant;
  Matrix4 result{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The adjugate is the transposed cofactor matrix.
      result[4 * c + r] = cofactor(c, r) * inverse;
      if (!std::isfinite(result[4 * c + r])) return std::nullopt;
    }
  }
  return result;
}

std::array<float, 4> Transform(const Matrix4& m, const std::array<float, 4>& v) {
  std::array<float, 4> r{};
  for (int row = 0; row < 4; ++row) {
    // There is no division by w here, so a caller that needs a position after a projection must
    // divide by r[3] itself.
    r[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
  }
  return r;
}

}  // namespace render::detail
