// Plugin shapes drawn by the renderer offscreen, saved as PNG and read back by PIL: a screen
// square covers exactly its pixels and a model polyline passes where its points project.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "application/PluginToolShapes.h"
#include "model/Camera.h"
#include "render/RenderScene.h"
#include "render/Renderer.h"
#include "render/SnapshotFiles.h"
#include "render/SnapshotTarget.h"
#include "render/support/ExternalTools.h"
#include "render/support/GlContext.h"
#include "support/ScratchFolder.h"
#include "viewport/View.h"

namespace application {
namespace {

using P3 = cgmath::Point3<double>;
using Pixel = std::array<int, 4>;

// The snapshot target and the view both take this size at a scale of 1, so a screen point and a
// pixel index share one grid. At also uses the width as its row stride.
constexpr int kWidth = 200;
constexpr int kHeight = 100;

class PluginShapesFrame : public render::testing::GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    // When one of these assertions fails, GoogleTest skips the test body but still runs TearDown,
    // so the two releases there can meet objects that were never set up.
    ASSERT_TRUE(render::CreateSnapshotTarget(target_, kWidth, kHeight, 1).has_value());
    ASSERT_TRUE(renderer_.Initialize(1).has_value());
  }
  void TearDown() override {
    // Both releases come before the base class's TearDown, because freeing GL objects needs the
    // context to be alive still.
    renderer_.ReleaseResources();
    target_.Release();
    GlContextTest::TearDown();
  }

  /// The view's frame drawn over an empty scene, as PIL reads it from the saved PNG.
  std::vector<Pixel> DrawAndRead(const viewport::View& view, const std::filesystem::path& file) {
    drawing::FrameSnapshot frame = view.Snapshot();
    drawing::RenderScene scene;
    scene.modelId = frame.model_id;
    scene.modelRevision = frame.revision;
    EXPECT_TRUE(renderer_.UploadScene(std::move(scene)).has_value());
    // IsBackdrop compares with a single colour, so the backdrop has to be plain. That colour is
    // kept from this frame, which means IsBackdrop has a meaning only after DrawAndRead has run.
    frame.sky_settings.backdrop = drawing::Backdrop::Plain;
    backdrop_ = frame.sky_settings.studio_color;
    render::BeginSnapshotPass(target_);
    renderer_.DrawFrame(frame);
    render::gpu::EndPass();
    // The function returns a value, which rules out the ASSERT macros; after a failure here the
    // file is still read.
    EXPECT_TRUE(render::WritePngSnapshot(target_, file, render::AlphaMode::AsDrawn).has_value());
    return render::testing::ReadWithPil(file);
  }

  bool IsBackdrop(const Pixel& p) const {
    return std::abs(p[0] - backdrop_.red) <= 2 && std::abs(p[1] - backdrop_.green) <= 2 &&
           std::abs(p[2] - backdrop_.blue) <= 2;
  }

  render::SnapshotTarget target_;
  render::Renderer renderer_;
  drawing::StudioColor backdrop_{};
};

// Pixels are stored row by row: (100, 50) is index 50 * 200 + 100 = 10100. There is no range
// check, so callers keep x below 200 and y below 100.
Pixel At(const std::vector<Pixel>& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
}

TEST_F(PluginShapesFrame, AScreenSquareAndAModelPolylineLandOnTheirPixels) {
  testing_support::ScratchFolder folder("plugin-shapes");
  viewport::View view;
  view.Camera() = model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
  view.SetSize({kWidth, kHeight}, {kWidth, kHeight}, 1.0f);
  // The axes meet at the origin, which projects to (100, 50), the square's own centre. Drawn, they
  // could colour the pixels beside it that must show the backdrop.
  view.SetShowsAxes(false);

  plugincontract::PluginToolShape square;
  square.kind = plugincontract::PluginShapeKind::Points;
  square.screen = true;
  square.points = {{100, 50, 0}};
  square.width = 6;
  square.color = {1, 0, 0, 1};
  plugincontract::PluginToolShape polyline;
  polyline.kind = plugincontract::PluginShapeKind::Polyline;
  polyline.points = {{-6, 0, -1.5}, {-2, 0, 2}, {5, 0, 1}};
  polyline.width = 3;
  polyline.color = {0, 0, 1, 1};
  const std::vector<plugincontract::PluginToolShape> shapes{square, polyline};
  // The shapes go into the view, and DrawAndRead takes its snapshot from that view, so recording
  // must come first.
  RecordPluginToolShapes(view, shapes);

  const std::vector<Pixel> pixels = DrawAndRead(view, folder.path() / "shapes.png");
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kWidth * kHeight));

  // Exactly the 6 x 6 pixels from (97, 47) are red.
  int red = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Pixel p = At(pixels, x, y);
      const bool isRed = p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255;
      red += isRed ? 1 : 0;
      if (x >= 97 && x < 103 && y >= 47 && y < 53) EXPECT_TRUE(isRed) << x << ", " << y;
    }
  }
  // All 36 pixels inside were checked one by one, so a total of 36 also proves that no pure red
  // pixel lies elsewhere. A blended edge pixel would not count as red; the four probes next to the
  // sides look for those.
  EXPECT_EQ(red, 36);
  for (const auto& [x, y] : {std::pair{96, 50}, {103, 50}, {100, 46}, {100, 53}}) {
    EXPECT_TRUE(IsBackdrop(At(pixels, x, y))) << "beside the square at " << x << ", " << y;
  }

  // The line passes through the pixels its corners and the middles of its segments project
  // to; a point off it shows the backdrop.
  const auto bluish = [](const Pixel& p) { return p[2] > 150 && p[0] < 100 && p[1] < 100; };
  const std::vector<P3>& c = polyline.points;
  for (const P3& point : {c[0], c[1], c[2], P3{(c[0].x + c[1].x) / 2, 0, (c[0].z + c[1].z) / 2},
                          P3{(c[1].x + c[2].x) / 2, 0, (c[1].z + c[2].z) / 2}}) {
    const auto screen = view.ProjectToScreen(point);
    ASSERT_TRUE(screen.has_value());
    // Pixel n covers n up to n + 1, hence the floor. A plain cast would turn -0.3 into 0 and let a
    // point outside the frame pass the range check, while floor gives -1.
    const int x = static_cast<int>(std::floor(screen->x));
    const int y = static_cast<int>(std::floor(screen->y));
    ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight);
    EXPECT_TRUE(bluish(At(pixels, x, y))) << "at " << x << ", " << y;
  }
  // This point lies three units straight below the middle corner (-2, 0, 2), clear of both
  // segments and of the square.
  const auto off = view.ProjectToScreen({-2, 0, -1});
  ASSERT_TRUE(off.has_value());
  EXPECT_TRUE(IsBackdrop(At(pixels, static_cast<int>(off->x), static_cast<int>(off->y))));
}

}  // namespace
}  // namespace application
