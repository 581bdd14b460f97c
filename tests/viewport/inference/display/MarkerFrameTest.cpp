// An endpoint's marker in a frame the renderer draws offscreen: the green disc with its dark ring
// lands where the position projects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "model/Camera.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/support/BuilderSupport.h"
#include "render/RenderScene.h"
#include "render/Renderer.h"
#include "render/support/GlContext.h"
#include "viewport/InferenceKinds.h"
#include "viewport/InputPoint.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using render::testing::PixelAt;

constexpr int kSize = render::testing::OffscreenTest::kSize;

class MarkerFrameTest : public render::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    ASSERT_TRUE(renderer_.Initialize(1).has_value());
  }
  void TearDown() override {
    renderer_.ReleaseResources();
    OffscreenTest::TearDown();
  }

  render::Renderer renderer_;
};

bool Near(const std::array<int, 4>& pixel, const Rgba& color, int tolerance) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(pixel[static_cast<std::size_t>(i)] - static_cast<int>(std::lround(color[i] * 255.0f))) > tolerance) {
      return false;
    }
  }
  return pixel[3] == 255;
}

TEST_F(MarkerFrameTest, TheEndpointDiscShowsAtTheProjectedPoint) {
  static const model::Model kModel = *model::testing::MakeBuilder().Finish();
  View view;
  view.Camera() = model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 90.0);
  view.SetSize({kSize, kSize}, {kSize, kSize}, 1.0f);
  view.SetShowsAxes(false);

  InputPointData point;
  point.valid = true;
  point.position = {2, 0, 4};
  point.inferences = {EndpointInference{.path = *model::InstancePath::Root(kModel)}};
  DrawInferenceMarkers(view, point);

  // The renderer draws the overlay over an uploaded scene of the frame's model state: an empty one
  // of model 0, revision 0, as the view's snapshot names them.
  drawing::FrameSnapshot frame = view.Snapshot();
  drawing::RenderScene scene;
  scene.modelId = frame.model_id;
  scene.modelRevision = frame.revision;
  ASSERT_TRUE(renderer_.UploadScene(std::move(scene)).has_value());
  frame.sky_settings.backdrop = drawing::Backdrop::Plain;
  const auto pixels = Render([&] { renderer_.DrawFrame(frame); });
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kSize * kSize * 4));

  // (2, 0, 4) lands at (38.4, 19.2): above the centre and right of it.
  const cgmath::Point2<float> c = ProjectWithView(view, point.position).screen;
  ASSERT_NEAR(c.x, 38.4f, 1e-3);
  ASSERT_NEAR(c.y, 19.2f, 1e-3);
  const int x = static_cast<int>(c.x);
  const int y = static_cast<int>(c.y);
  EXPECT_TRUE(Near(PixelAt(pixels, kSize, x, y), kMarkerGreen, 8)) << "the fill at the centre";
  EXPECT_TRUE(Near(PixelAt(pixels, kSize, x + 3, y), kMarkerGreen, 8)) << "the fill 3 pixels right";
  EXPECT_TRUE(Near(PixelAt(pixels, kSize, x, y - 3), kMarkerGreen, 8)) << "the fill 3 pixels up";
  EXPECT_TRUE(Near(PixelAt(pixels, kSize, x - 6, y), kMarkerRing, 8)) << "the ring between 5 and 6.5 pixels";

  const drawing::StudioColor backdrop = frame.sky_settings.studio_color;
  const Rgba plain{backdrop.red / 255.0f, backdrop.green / 255.0f, backdrop.blue / 255.0f, 1.0f};
  EXPECT_TRUE(Near(PixelAt(pixels, kSize, x + 9, y), plain, 2)) << "beyond the ring";
  EXPECT_TRUE(Near(PixelAt(pixels, kSize, x, kSize - 1 - y), plain, 2)) << "the mirrored row stays empty";
  EXPECT_TRUE(Near(PixelAt(pixels, kSize, kSize - 1 - x, y), plain, 2)) << "the mirrored column stays empty";
}

}  // namespace
}  // namespace viewport::detail
