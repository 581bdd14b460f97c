// The frame camera: depth ranges fitted to the scene and overlays, the projection per depth
// convention, and inverses that refuse singular matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "render/FrameCamera.h"

namespace render::detail {
namespace {

// Checks the numbers ComputeFrameCamera derives from a snapshot, without drawing anything. The
// shared snapshot puts the eye on the −y axis looking along +y, so a point's depth is simply its y
// plus the distance, and expected ranges can be worked out by hand. Tests then vary one thing at a
// time: the scene box, the overlays, the depth convention or a degenerate view. Matrices are
// stored by column, with element (row, column) at 4 · column + row.
drawing::FrameSnapshot FrameLookingAtOrigin(double distance, bool perspective = true) {
  drawing::FrameSnapshot frame;
  frame.camera = model::Camera({0, -distance, 0}, {0, 0, 0}, {0, 0, 1}, perspective, 45.0);
  frame.framebuffer_width = 64;
  frame.framebuffer_height = 48;
  return frame;
}

TEST(FrameCamera, DepthRangeFromBoxOrOrigin) {
  // Without a box the range still surrounds the origin at depth 10, from 1.5 before it to 2.5
  // beyond, and the radius falls back to 1.
  const FrameCamera noBox = ComputeFrameCamera({}, FrameLookingAtOrigin(10.0), ClipDepth::MinusOneToOne);
  EXPECT_FLOAT_EQ(noBox.near, 8.5f);
  EXPECT_FLOAT_EQ(noBox.far, 12.5f);
  EXPECT_DOUBLE_EQ(noBox.scene_radius, 1.0);
  EXPECT_DOUBLE_EQ(noBox.distance, 10.0);

  // A box of no size at depth −5 + 10 = 5. The range is padded by 0.01 on both sides, so near and
  // far stay apart and the projection stays usable.
  const Box point{{0, -5, 0}, {0, -5, 0}, true};
  const FrameCamera tight = ComputeFrameCamera(point, FrameLookingAtOrigin(10.0), ClipDepth::MinusOneToOne);
  EXPECT_NEAR(tight.near, 4.99f, 1e-6);
  EXPECT_NEAR(tight.far, 5.01f, 1e-6);
  EXPECT_DOUBLE_EQ(tight.scene_radius, 5.0);
}

TEST(FrameCamera, ShownOverlaysWidenTheRange) {
  drawing::FrameSnapshot frame = FrameLookingAtOrigin(10.0);
  viewport::ViewOverlay guides;
  // These points lie at depths 1010 and 1011, so far has to pass 1011 while the guides are shown.
  const std::array<cgmath::Point3<double>, 2> far{{{0, 1000, 0}, {0, 1001, 0}}};
  guides.AddLines(far);
  frame.guide_items = guides.Items();
  EXPECT_GT(ComputeFrameCamera({}, frame, ClipDepth::MinusOneToOne).far, 1011.0f);
  frame.show_guides = false;
  EXPECT_FLOAT_EQ(ComputeFrameCamera({}, frame, ClipDepth::MinusOneToOne).far, 12.5f);

  // A perspective near never comes below 0.001; an orthographic one may be negative.
  const std::array<cgmath::Point3<double>, 1> behind{{{0, -20, 0}}};
  // The label point is 10 behind the eye, at depth −10. The guides are still hidden here, so the
  // labels alone move near.
  viewport::ViewOverlay labels;
  labels.AddPoints(behind, 3.0f);
  frame.label_items = labels.Items();
  EXPECT_FLOAT_EQ(ComputeFrameCamera({}, frame, ClipDepth::MinusOneToOne).near, 0.001f);
  frame.camera.SetPerspective(false);
  EXPECT_LT(ComputeFrameCamera({}, frame, ClipDepth::MinusOneToOne).near, -9.0f);
}

TEST(FrameCamera, DepthConventionChangesOnlyTheThirdRow) {
  const drawing::FrameSnapshot frame = FrameLookingAtOrigin(10.0);
  const FrameCamera gl = ComputeFrameCamera({}, frame, ClipDepth::MinusOneToOne);
  const FrameCamera d3d = ComputeFrameCamera({}, frame, ClipDepth::ZeroToOne);
  for (int c = 0; c < 4; ++c) {
    // Rows 0, 1 and 3 produce x, y and w. They must be identical, not just close, so that both
    // conventions put a point on the same pixel.
    for (int r : {0, 1, 3}) EXPECT_EQ(gl.view_projection[4 * c + r], d3d.view_projection[4 * c + r]);
  }
  EXPECT_NE(gl.view_projection[4 * 3 + 2], d3d.view_projection[4 * 3 + 2]);
  // The near and far planes land on the convention's depth limits.
  for (auto [camera, lo] : {std::pair{gl, -1.0f}, {d3d, 0.0f}}) {
    // The eye is at y = −10, so a near of 8.5 means the world point y = −1.5. Dividing by w gives
    // the depth to compare with the convention's limit.
    auto nearPoint = Transform(camera.view_projection, {0, -10.0f + camera.near, 0, 1});
    auto farPoint = Transform(camera.view_projection, {0, -10.0f + camera.far, 0, 1});
    EXPECT_NEAR(nearPoint[2] / nearPoint[3], lo, 1e-4);
    EXPECT_NEAR(farPoint[2] / farPoint[3], 1.0f, 1e-4);
  }
  // An orthographic camera shows 2 · distance · tan(φ/2) vertically.
  const FrameCamera ortho = ComputeFrameCamera({}, FrameLookingAtOrigin(10.0, false), ClipDepth::MinusOneToOne);
  // 10 · tan(22.5°) = 4.14; a point that high must land on the top edge, NDC 1.
  const float half = static_cast<float>(10.0 * std::tan(M_PI / 8));
  auto top = Transform(ortho.view_projection, {0, 0, half, 1});
  EXPECT_NEAR(top[1] / top[3], 1.0f, 1e-5);
}

TEST(FrameCamera, InverseIsRefusedForSingularMatrices) {
  const FrameCamera camera = ComputeFrameCamera({}, FrameLookingAtOrigin(10.0), ClipDepth::MinusOneToOne);
  ASSERT_TRUE(camera.inverse_view_projection.has_value());
  Matrix4 product{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) {
        product[4 * c + r] += (*camera.inverse_view_projection)[4 * k + r] * camera.view_projection[4 * c + k];
      }
    }
  }
  // Indices 0, 5, 10 and 15 are the diagonal.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4) << i;

  EXPECT_FALSE(InvertMatrix(Matrix4{}).has_value());
  Matrix4 nan{};
  // Comparing a NaN determinant with zero is false, so an equality test alone would let this
  // matrix through.
  nan.fill(std::nanf(""));
  EXPECT_FALSE(InvertMatrix(nan).has_value());
  drawing::FrameSnapshot flat = FrameLookingAtOrigin(10.0);
  flat.framebuffer_height = 0;  // an infinite aspect makes the projection singular
  EXPECT_FALSE(ComputeFrameCamera({}, flat, ClipDepth::MinusOneToOne).inverse_view_projection.has_value());
  drawing::FrameSnapshot eyeOnTarget = FrameLookingAtOrigin(10.0);
  // The eye on the target leaves no view direction, so the direction inverse must be refused too.
  eyeOnTarget.camera.SetEye({0, 0, 0});
  EXPECT_FALSE(
      ComputeFrameCamera({}, eyeOnTarget, ClipDepth::MinusOneToOne).inverse_direction_view_projection.has_value());
}

}  // namespace
}  // namespace render::detail
