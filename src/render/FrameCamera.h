// The GPU matrices of one frame: near and far fitted to what the frame draws, the
// view-projection for the back end's depth range, and the rotation-only camera of the sky
// and the reference axes.
#pragma once

#include <array>
#include <optional>

#include "cgmath/Point3.h"
#include "render/FrameSnapshot.h"

namespace render::detail {

/// Column-major 4 x 4: element (row r, column c) at index 4c + r; clip = M · (x, y, z, 1).
using Matrix4 = std::array<float, 16>;

/// A world box; an invalid box is empty.
struct Box {
  cgmath::Point3<double> min{};
  cgmath::Point3<double> max{};
  bool valid = false;
};

enum class ClipDepth { ZeroToOne, MinusOneToOne };

struct FrameCamera {
  cgmath::Point3<double> target{};
  cgmath::Point3<double> eye{};
  double scene_radius = 1.0;  ///< largest distance from the origin to a box corner; 1 without a box
  double distance = 0.0;      ///< eye to target
  float near = 0.0f;          ///< along the view direction
  float far = 0.0f;
  Matrix4 view_projection{};
  /// Empty when the view-projection is singular or not finite: the frame then draws no sky
  /// and no axes.
  std::optional<Matrix4> inverse_view_projection;
  /// Projection with near 1 and far 2 times the view rotation alone.
  Matrix4 direction_view_projection{};
  std::optional<Matrix4> inverse_direction_view_projection;
  std::array<float, 3> up{};  ///< the camera's up, normalised
};

/// The frame's camera for `scene` (the uploaded scene's box) and the snapshot's camera,
/// framebuffer size and shown overlay lists.
[[nodiscard]] FrameCamera ComputeFrameCamera(const Box& scene, const drawing::FrameSnapshot& frame,
                                             ClipDepth depth);

/// The inverse by cofactors, in f32; empty when the determinant is zero or not finite, or
/// an entry of the result is not finite.
[[nodiscard]] std::optional<Matrix4> InvertMatrix(const Matrix4& m);

/// M · v for a column vector.
[[nodiscard]] std::array<float, 4> Transform(const Matrix4& m, const std::array<float, 4>& v);

}  // namespace render::detail
