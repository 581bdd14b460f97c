// A plugin's image shape at opacity 0.5 on its way to the screen: drawn into the view's
// overlay, turned into the presentation's viewport image and drawn by the interface on the
// GPU, saved as PNG and read back by PIL, where it blends half and half with the backdrop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "application/PluginToolShapes.h"
#include "application/PresentationBuilder.h"
#include "gui/support/GuiHarness.h"
#include "render/SnapshotFiles.h"
#include "render/SnapshotTarget.h"
#include "render/support/ExternalTools.h"
#include "render/support/GlContext.h"
#include "tools/Tools.h"
#include "viewport/View.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;
// The backdrop the pass clears to.
constexpr int kBackdrop[3] = {40, 200, 120};

class PluginImageFrame : public render::testing::GlContextTest {};

TEST_F(PluginImageFrame, AnImageAtHalfOpacityBlendsWithWhatLiesBelow) {
  gui_test::HarnessOptions options;
  options.width = kWidth;
  options.height = kHeight;
  gui_test::GuiHarness harness(options);
  harness.Frame();
  const gui::ViewportRect area = harness.gui.GetViewportRect();
  ASSERT_TRUE(area.valid);
  // A square of 40 pixels in the middle of the viewport's area.
  const float left = area.x + area.width / 2 - 20;
  const float top = area.y + area.height / 2 - 20;

  viewport::View view;
  view.SetSize({kWidth, kHeight}, {kWidth, kHeight}, 1.0f);
  auto blue = std::make_shared<drawing::ImageBitmap>(
      drawing::ImageBitmap{2, 2, std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}});
  plugincontract::PluginToolShape image;
  image.kind = plugincontract::PluginShapeKind::Image;
  image.screen = true;
  image.points = {{left, top, 0}, {left + 40, top, 0}, {left + 40, top + 40, 0}, {left, top + 40, 0}};
  image.image = "swatch";
  image.imageData = blue;
  image.opacity = 0.5f;
  const std::vector<plugincontract::PluginToolShape> shapes{image};
  application::RecordPluginToolShapes(view, shapes);
  tools::Tools registry;
  const application::PresentationState state =
      application::FillPresentationState(application::PresentationState{}, nullptr, view, registry, std::nullopt, {});
  ASSERT_EQ(state.viewportImages.size(), 1u);

  render::SnapshotTarget target;
  ASSERT_TRUE(render::CreateSnapshotTarget(target, kWidth, kHeight, 1).has_value());
  render::gpu::PassAction action;
  action.colors[0].clear = {kBackdrop[0] / 255.0f, kBackdrop[1] / 255.0f, kBackdrop[2] / 255.0f, 1.0f};
  render::BeginSnapshotPassWithAction(target, action);
  harness.Frame(state);
  render::gpu::EndPass();
  testing_support::ScratchFolder folder("plugin-image");
  const auto file = folder.path() / "image.png";
  ASSERT_TRUE(render::WritePngSnapshot(target, file, render::AlphaMode::AsDrawn).has_value());
  target.Release();
  const std::vector<std::array<int, 4>> pixels = render::testing::ReadWithPil(file);
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kWidth * kHeight));
  const auto at = [&](float x, float y) {
    return pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
  };

  const std::array<int, 4> inside = at(left + 20, top + 20);
  const int blended[3] = {kBackdrop[0] / 2, kBackdrop[1] / 2, (kBackdrop[2] + 255) / 2};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(inside[c], blended[c], 3) << "channel " << c;
  const std::array<int, 4> outside = at(left - 10, top + 20);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(outside[c], kBackdrop[c], 1) << "beside it, channel " << c;
}

}  // namespace
