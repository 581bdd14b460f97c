// Resource creation without a set-up GPU layer: every creator fails with its code-2 message
// and leaves its record zeroed.
#include <gtest/gtest.h>

#include "render/BackgroundPasses.h"
#include "render/LineRendering.h"
#include "render/ModelShader.h"
#include "render/OverlayPipelines.h"
#include "render/Renderer.h"
#include "render/RendererImpl.h"

namespace render::detail {
namespace {

// Calls the creators while no GPU context exists, which is asserted first: with a live one they
// could succeed and there would be no error to read. Each creator fills a record of its own, and
// its error is compared whole, code and text, so rewording a message in the renderer breaks this
// test. The ids are read afterwards, because a creator that fails halfway must not leave a handle
// that later code takes for a live object. Renderer::Initialize comes last and shows that the
// model shader is the step that fails first.
TEST(CreationFailure, MessagesAndZeroedRecords) {
  ASSERT_FALSE(gpu::IsValid());
  const document::DocumentErrorCode kCode = document::DocumentErrorCode::kUnavailable;
  BackgroundPipelines background;
  EXPECT_EQ(CreateBackgroundPipelines(background, 4).error(),
            (document::DocumentError{kCode, "failed to create the sky background buffer"}));
  PipelineResources axes;
  EXPECT_EQ(CreateAxesPipeline(axes, 4).error(),
            (document::DocumentError{kCode, "failed to create the reference axes buffer"}));
  StipplePipelines stipple;
  EXPECT_EQ(CreateStipplePipelines(stipple, 4).error(),
            (document::DocumentError{kCode, "failed to create stipple shader"}));
  LinePipelines lines;
  EXPECT_EQ(CreateLinePipelines(lines, 4).error(),
            (document::DocumentError{kCode, "failed to create the line shader"}));
  EXPECT_EQ(background.sky.buffer.id, 0u);
  EXPECT_EQ(axes.buffer.id, 0u);
  EXPECT_EQ(stipple.shader.id, 0u);
  EXPECT_EQ(lines.lines_shader.id, 0u);

  SurfacePipelines surfaces{};
  EXPECT_EQ(CreateSurfacePipelines(surfaces, {}, 4).error(),
            (document::DocumentError{kCode, "failed to create a model render pipeline"}));
  OverlayPipelines overlay;
  EXPECT_EQ(CreateOverlayPipelines(overlay, {}, 4, {}, {}).error(),
            (document::DocumentError{kCode, "failed to create an overlay render pipeline"}));
  // The OR of the ids is 0 only when each of the three is 0.
  EXPECT_EQ(overlay.world_triangles.id | overlay.screen_triangles.id | overlay.stipple.shader.id, 0u);

  Renderer renderer;
  EXPECT_EQ(renderer.Initialize(4).error(), (document::DocumentError{kCode, "failed to create the model shader"}));
  EXPECT_FALSE(renderer.IsInitialized());
  EXPECT_EQ(renderer.GetImpl().model_shader.id, 0u);
}

}  // namespace
}  // namespace render::detail
