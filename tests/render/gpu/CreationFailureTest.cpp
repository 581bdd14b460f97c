// Resource creation without a set-up GPU layer: every creator fails with its code-2 message
// and leaves its record zeroed.
#include <gtest/gtest.h>

#include "render/BackgroundPasses.h"
#include "render/LineRendering.h"

namespace render::detail {
namespace {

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
}

}  // namespace
}  // namespace render::detail
