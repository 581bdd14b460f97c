// The snapshot target: creation and reuse, passes, readback row order and colours, and the
// resolved pixels shown in the window.
#include <gtest/gtest.h>

// Renders into a snapshot target through a real GL context and compares the bytes that come back.
// RowPainter draws one-pixel-high rows inside a pass, ReadSnapshotPixels returns the resolved
// image as RGBA bytes, and PresentSnapshot copies it to the window, where plain GL calls read it
// again. The order is fixed: create the target, begin a pass, paint, end the pass, then read or
// present. The macro has to stand before the GL header, which declares the gl functions called in
// the last test only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <array>

#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"
#include "render/support/GlContext.h"

namespace render {
namespace {

using testing::PixelAt;

// The tests compare gpu::NumLiveObjects() with absolute counts, 6 and 0, so each of them has to
// start with no live objects.
class SnapshotTargetTest : public testing::GlContextTest {};

// A solid-colour triangle pipeline over a viewport: draws whole rows of the target.
struct RowPainter {
  gpu::Shader shader;
  gpu::Pipeline pipeline;
  gpu::Buffer buffer;

  // The sample count has to be the one the target is created with; both tests that paint pass the
  // same number to each. The label, stride and uniform size describe the shader text, so they
  // change together with it: a vec2 position is 8 bytes, one vec4 colour is 16.
  RowPainter(int samples) {
    shader = gpu::MakeShader({.vertexSource = R"(#version 410
in vec2 position;
void main() { gl_Position = vec4(position, 0.5, 1.0); })",
                              .fragmentSource = R"(#version 410
uniform vec4 paint_params[1];
out vec4 frag_color;
void main() { frag_color = paint_params[0]; })",
                              .attributes = {"position"},
                              .fragmentUniforms = {{{"paint_params", 16}}},
                              .label = "paint"});
    gpu::PipelineDesc desc;
    desc.shader = shader;
    desc.buffers[0] = {.stride = 8};
    desc.attributes[0] = {.format = gpu::VertexFormat::Float2};
    desc.sampleCount = samples;
    pipeline = gpu::MakePipeline(desc);
    // One triangle larger than the view: its long edge runs along x + y = 2 and touches the corner
    // (1, 1), so the whole clip square is covered with no diagonal seam.
    const std::array<float, 6> triangle{-1, -1, 3, -1, -1, 3};
    buffer = gpu::MakeBuffer({.data = gpu::AsBytes(std::span<const float>(triangle))});
  }
  // Fills the first width pixels of GL row y, counted from the bottom, and works only while a pass
  // is open. The viewport squeezes the clip square into that single row, so the same three
  // vertices serve for any row.
  void Paint(int y, int width, std::array<float, 4> color) {
    gpu::ApplyViewport(0, y, width, 1);
    gpu::ApplyPipeline(pipeline);
    gpu::Bindings bindings;
    bindings.vertexBuffers[0] = buffer;
    gpu::ApplyBindings(bindings);
    gpu::ApplyUniforms(gpu::Stage::Fragment, 0, std::as_bytes(std::span<const float>(color)));
    gpu::Draw(0, 3, 1);
  }
};

TEST_F(SnapshotTargetTest, RowsComeBackTopFirst) {
  // One sample and four, so that the row order is checked both with and without multisampling.
  for (int samples : {1, 4}) {
    SCOPED_TRACE(samples);
    SnapshotTarget target;
    ASSERT_TRUE(CreateSnapshotTarget(target, 4, 2, samples).has_value());
    RowPainter painter(samples);
    ASSERT_TRUE(gpu::IsValid(painter.pipeline)) << gpu::LastShaderLog();
    BeginSnapshotPass(target);
    // GL's viewport row 1 is the top row of the image.
    painter.Paint(1, 4, {1, 0, 0, 1});
    painter.Paint(0, 4, {0, 0, 1, 1});
    gpu::EndPass();
    gpu::Commit();
    auto pixels = ReadSnapshotPixels(target);
    ASSERT_TRUE(pixels.has_value()) << pixels.error();
    // 4 columns by 2 rows by 4 bytes is 32, so rows are packed without padding.
    ASSERT_EQ(pixels->size(), 4u * 2u * 4u);
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(PixelAt(*pixels, 4, x, 0), (std::array<int, 4>{255, 0, 0, 255}));
      EXPECT_EQ(PixelAt(*pixels, 4, x, 1), (std::array<int, 4>{0, 0, 255, 255}));
    }
  }
}

TEST_F(SnapshotTargetTest, ClearColourReadsBackAsRgba) {
  SnapshotTarget target;
  ASSERT_TRUE(CreateSnapshotTarget(target, 1, 1, 4).has_value());
  gpu::PassAction action;
  action.colors[0].clear = {1, 0, 0, 1};
  BeginSnapshotPassWithAction(target, action);
  gpu::EndPass();
  auto pixels = ReadSnapshotPixels(target);
  ASSERT_TRUE(pixels.has_value()) << pixels.error();
  // Red shows the channel order: with blue first the bytes would be 0, 0, 255, 255.
  EXPECT_EQ(*pixels, (std::vector<std::uint8_t>{255, 0, 0, 255}));

  BeginSnapshotPass(target);  // the transparent clear
  gpu::EndPass();
  EXPECT_EQ(*ReadSnapshotPixels(target), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST_F(SnapshotTargetTest, SameSizeIsReusedAndAnyChangeRecreates) {
  SnapshotTarget target;
  ASSERT_TRUE(CreateSnapshotTarget(target, 8, 6, 4).has_value());
  // A copy of the record, so that the old ids can still be compared after the target has been
  // recreated.
  const SnapshotTarget::Record first = target.Objects();
  const std::size_t live = gpu::NumLiveObjects();
  // Three images (multisampled colour, resolved colour, depth) and one view of each.
  EXPECT_EQ(live, 6u);
  ASSERT_TRUE(CreateSnapshotTarget(target, 8, 6, 4).has_value());
  EXPECT_EQ(target.Objects().resolved_color.id, first.resolved_color.id);
  EXPECT_EQ(target.Objects().depth_view.id, first.depth_view.id);

  // The size stays 8 by 6 and only the sample count drops from 4 to 1, yet all six objects must be
  // replaced, the resolved colour included.
  ASSERT_TRUE(CreateSnapshotTarget(target, 8, 6, 1).has_value());
  const SnapshotTarget::Record second = target.Objects();
  for (auto [a, b] : {std::pair{first.msaa_color.id, second.msaa_color.id},
                      {first.resolved_color.id, second.resolved_color.id}, {first.depth.id, second.depth.id},
                      {first.msaa_color_view.id, second.msaa_color_view.id},
                      {first.resolve_view.id, second.resolve_view.id}, {first.depth_view.id, second.depth_view.id}}) {
    EXPECT_NE(a, b);
  }
  EXPECT_EQ(gpu::NumLiveObjects(), 6u) << "the old objects are destroyed";
  EXPECT_EQ(target.Size(), (std::pair<std::int32_t, std::int32_t>{8, 6}));
  EXPECT_EQ(target.Objects().sample_count, 1);
}

TEST_F(SnapshotTargetTest, FailuresAndRelease) {
  SnapshotTarget target;
  EXPECT_EQ(ReadSnapshotPixels(target).error(), "snapshot render target is not ready");
  // Each triple breaks one value: zero width, negative height, zero samples.
  for (auto [w, h, s] : {std::array{0, 4, 1}, {4, -1, 1}, {4, 4, 0}}) {
    EXPECT_EQ(CreateSnapshotTarget(target, w, h, s).error(), "snapshot dimensions and sample count must be positive");
  }
  // 1048576 pixels wide is positive and so passes the argument check; the failure comes from
  // creating the objects, and those already made have to be destroyed again.
  EXPECT_EQ(CreateSnapshotTarget(target, 1 << 20, 4, 1).error(), "failed to create the snapshot render target");
  EXPECT_EQ(gpu::NumLiveObjects(), 0u) << "a failed creation leaves nothing behind";
  EXPECT_EQ(target.Size(), (std::pair<std::int32_t, std::int32_t>{0, 0}));

  ASSERT_TRUE(CreateSnapshotTarget(target, 2, 2, 4).has_value());
  target.Release();
  EXPECT_EQ(gpu::NumLiveObjects(), 0u);
  // Release resets the description as well as the handles, so a later creation of the same size is
  // not mistaken for reuse.
  EXPECT_EQ(target.Objects().color_format, gpu::PixelFormat::None);
  EXPECT_EQ(ReadSnapshotPixels(target).error(), "snapshot render target is not ready");
  ASSERT_TRUE(CreateSnapshotTarget(target, 2, 2, 4).has_value()) << "a released target is made again";
}

TEST_F(SnapshotTargetTest, PresentingCopiesTheResolvedPixelsIntoTheWindowUnchanged) {
  // The test window's back buffer is single-sampled, as the application's is.
  int width = 0, height = 0;
  glfwGetFramebufferSize(testing::GlWindow::Get(), &width, &height);
  // With at least 2 by 2 pixels the top and bottom rows differ, and half a row leaves its last
  // pixel unpainted.
  ASSERT_GT(width, 1);
  ASSERT_GT(height, 1);
  SnapshotTarget target;
  EXPECT_FALSE(PresentSnapshot(target, width, height)) << "nothing to show before the target exists";
  ASSERT_TRUE(CreateSnapshotTarget(target, width, height, 4).has_value());
  RowPainter painter(4);
  ASSERT_TRUE(gpu::IsValid(painter.pipeline)) << gpu::LastShaderLog();
  gpu::PassAction action;
  action.colors[0].clear = {0, 1, 0, 1};
  BeginSnapshotPassWithAction(target, action);
  painter.Paint(height - 1, width, {1, 0, 0, 1});  // the top row
  // Only the left half of the bottom row, so its right end keeps the green clear. The colour
  // becomes about 51, 102, 153: values between the extremes would shift under a gamma conversion
  // in the copy, while 0 and 255 would not.
  painter.Paint(0, width / 2, {0.2f, 0.4f, 0.6f, 1});
  EXPECT_FALSE(PresentSnapshot(target, width, height)) << "refused while the pass is open";
  gpu::EndPass();
  EXPECT_FALSE(PresentSnapshot(target, width + 1, height)) << "another size is refused";
  ASSERT_TRUE(PresentSnapshot(target, width, height));
  auto resolved = ReadSnapshotPixels(target);
  ASSERT_TRUE(resolved.has_value()) << resolved.error();

  std::vector<std::uint8_t> shown(static_cast<std::size_t>(width) * height * 4);
  // Framebuffer 0 is the window itself. Its back buffer is read before any swap, since its
  // contents are undefined after one.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // GL's row 0 is the bottom one; the readback's is the top one.
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::array<int, 4> window = PixelAt(shown, width, x, height - 1 - y);
      const std::array<int, 4> snapshot = PixelAt(*resolved, width, x, y);
      for (int c = 0; c < 3; ++c) differing += window[c] != snapshot[c] ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0);
  // In the window's bytes row height - 1 is the top one, painted red; row 0 ends in the green
  // clear.
  EXPECT_EQ(PixelAt(shown, width, 0, height - 1), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(shown, width, width - 1, 0), (std::array<int, 4>{0, 255, 0, 255}));
}

}  // namespace
}  // namespace render
