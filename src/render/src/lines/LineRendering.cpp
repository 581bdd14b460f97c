// The line pipelines and the two draw entry points.
#include "render/LineRendering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "render/ClipPlanes.h"
#include "render/src/lines/LineShaders.h"
#include "render/src/gpu/Unavailable.h"

namespace render::detail {
namespace {

constexpr std::array<const char*, gpu::kMaxVertexAttributes> kSegmentAttributes{"start", "end", "color",
                                                                                  "explicit_color"};
constexpr std::array<const char*, gpu::kMaxVertexAttributes> kLineEndAttributes{"position", "color",
                                                                                 "explicit_color"};

// Quads: a segment per instance, its colour and flag read from its start.
gpu::PipelineDesc SegmentPipeline(gpu::Shader shader, int sampleCount) {
  gpu::PipelineDesc desc;
  desc.shader = shader;
  desc.buffers[0] = {.stride = sizeof(EdgeSegment), .step = gpu::VertexStep::PerInstance};
  desc.attributes[0] = {.format = gpu::VertexFormat::Float3, .offset = offsetof(EdgeSegment, start)};
  desc.attributes[1] = {.format = gpu::VertexFormat::Float3, .offset = offsetof(EdgeSegment, end)};
  desc.attributes[2] = {.format = gpu::VertexFormat::Float4, .offset = offsetof(LineEnd, color)};
  desc.attributes[3] = {.format = gpu::VertexFormat::Float1, .offset = offsetof(LineEnd, explicit_color)};
  desc.blend = gpu::kAlphaOver;
  desc.sampleCount = sampleCount;
  return desc;
}

// Native lines: the ends are the vertices of one draw. One instance per segment would cost a
// software renderer a pass of its whole vertex pipeline per segment.
gpu::PipelineDesc LineEndPipeline(gpu::Shader shader, int sampleCount) {
  gpu::PipelineDesc desc;
  desc.shader = shader;
  desc.buffers[0] = {.stride = sizeof(LineEnd), .step = gpu::VertexStep::PerVertex};
  desc.attributes[0] = {.format = gpu::VertexFormat::Float3, .offset = offsetof(LineEnd, position)};
  desc.attributes[1] = {.format = gpu::VertexFormat::Float4, .offset = offsetof(LineEnd, color)};
  desc.attributes[2] = {.format = gpu::VertexFormat::Float1, .offset = offsetof(LineEnd, explicit_color)};
  desc.blend = gpu::kAlphaOver;
  desc.sampleCount = sampleCount;
  return desc;
}

// The GL back end's clip depth runs from −1 to 1.
constexpr float kNearDepthFraction = -1.0f;
constexpr float kNativeDepthPull = 1e-6f;

}  // namespace

std::expected<void, document::DocumentError> CreateLinePipelines(LinePipelines& lines, int sampleCount) {
  lines.lines_shader = gpu::MakeShader({.vertexSource = kLinesVertexShader,
                                        .fragmentSource = kLinesFragmentShader,
                                        .attributes = kSegmentAttributes,
                                        .vertexUniforms = {{{"lines_vs_params", 240}}},
                                        .fragmentUniforms = {},
                                        .textures = {},
                                        .label = "lines_shader"});
  if (!gpu::IsValid(lines.lines_shader)) {
    ReleaseLinePipelines(lines);
    return Unavailable("failed to create the line shader");
  }
  lines.native_lines_shader = gpu::MakeShader({.vertexSource = kNativeLinesVertexShader,
                                               .fragmentSource = kNativeLinesFragmentShader,
                                               .attributes = kLineEndAttributes,
                                               .vertexUniforms = {{{"native_lines_vs_params", 224}}},
                                               .fragmentUniforms = {},
                                               .textures = {},
                                               .label = "native_lines_shader"});
  if (!gpu::IsValid(lines.native_lines_shader)) {
    ReleaseLinePipelines(lines);
    return Unavailable("failed to create the native line shader");
  }
  gpu::PipelineDesc native = LineEndPipeline(lines.native_lines_shader, sampleCount);
  native.primitive = gpu::Primitive::Lines;
  native.depth.compare = gpu::CompareFunc::LessEqual;
  native.label = "native-world-line-pipeline";
  lines.native_world_pipeline = gpu::MakePipeline(native);
  gpu::PipelineDesc world = SegmentPipeline(lines.lines_shader, sampleCount);
  world.depth = {.compare = gpu::CompareFunc::LessEqual, .writeEnabled = false, .bias = -1.0f, .biasSlopeScale = -1.0f};
  world.label = "world-line-pipeline";
  lines.world_pipeline = gpu::MakePipeline(world);
  gpu::PipelineDesc screen = SegmentPipeline(lines.lines_shader, sampleCount);
  screen.label = "screen-line-pipeline";
  lines.screen_pipeline = gpu::MakePipeline(screen);
  if (!gpu::IsValid(lines.native_world_pipeline) || !gpu::IsValid(lines.world_pipeline) ||
      !gpu::IsValid(lines.screen_pipeline)) {
    ReleaseLinePipelines(lines);
    return Unavailable("failed to create a line render pipeline");
  }
  return {};
}

void ReleaseLinePipelines(LinePipelines& lines) {
  if (gpu::IsValid()) {
    for (gpu::Pipeline pipeline : {lines.native_world_pipeline, lines.world_pipeline, lines.screen_pipeline}) {
      if (pipeline.id) gpu::Destroy(pipeline);
    }
    if (lines.native_lines_shader.id) gpu::Destroy(lines.native_lines_shader);
    if (lines.lines_shader.id) gpu::Destroy(lines.lines_shader);
  }
  lines = {};
}

void DrawLineSegments(const LinePipelines& lines, gpu::Buffer buffer, std::int32_t count,
                      const drawing::FrameSnapshot& frame, const FrameCamera& camera, const Matrix4& model,
                      const InheritedColor& inherited, const LineDrawStyle& style,
                      std::optional<std::span<const SectionPlane>> sections) {
  if (count <= 0 || !(style.width > 0.0f) || frame.view_width == 0 || frame.view_height == 0) return;
  const bool native = style.primitive == LinePrimitive::Native;
  gpu::ApplyPipeline(native ? lines.native_world_pipeline
                            : (style.space == LineSpace::World ? lines.world_pipeline : lines.screen_pipeline));
  gpu::Bindings bindings;
  bindings.vertexBuffers[0] = buffer;
  gpu::ApplyBindings(bindings);

  std::array<float, 60> block{};  // the larger layout; the native one is a prefix of 56 floats
  std::copy(camera.view_projection.begin(), camera.view_projection.end(), block.begin());
  std::copy(model.begin(), model.end(), block.begin() + 16);
  const std::size_t options = native ? 36 : 40;
  const std::size_t planes = native ? 40 : 44;
  if (inherited.use) {
    std::copy(inherited.color.begin(), inherited.color.end(), block.begin() + 32);
    block[options] = 1.0f;
  }
  block[options + 1] = style.fade;
  if (native) {
    block[options + 2] = kNativeDepthPull;
  } else {
    block[36] = static_cast<float>(frame.view_width);
    block[37] = static_cast<float>(frame.view_height);
    block[38] = style.width;
    block[39] = kNearDepthFraction;
    block[options + 2] = style.pattern == LinePattern::Dotted ? 1.0f : 0.0f;
    block[options + 3] = style.clampDepth == DepthClamp::On ? 1.0f : 0.0f;
  }
  if (sections && frame.section_cuts) {
    const ClipPlaneVectors vectors = ClipPlaneBlock(*sections);
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      std::copy(vectors[i].begin(), vectors[i].end(), block.begin() + static_cast<std::ptrdiff_t>(planes + 4 * i));
    }
  }
  const std::size_t bytes = native ? 224 : 240;
  gpu::ApplyUniforms(gpu::Stage::Vertex, 0, std::as_bytes(std::span(block)).first(bytes));
  if (native) {
    gpu::Draw(0, 2 * count, 1);
  } else {
    gpu::Draw(0, 6, count);
  }
}

void DrawTransientLines(const LinePipelines& lines, std::span<const cgmath::Point3<double>> points,
                        const std::array<float, 4>& color, const drawing::FrameSnapshot& frame,
                        const FrameCamera& camera, float width, LineSpace space, DepthClamp clampDepth) {
  if (!(width > 0.0f) || points.size() < 2) return;
  std::vector<EdgeSegment> segments;
  segments.reserve(points.size() / 2);
  auto f = [](const cgmath::Point3<double>& p) {
    return std::array<float, 3>{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
  };
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    segments.push_back(MakeSegment(f(points[i]), f(points[i + 1]), color, 1.0f));
  }
  const gpu::Buffer buffer =
      gpu::MakeBuffer({.data = std::as_bytes(std::span(segments)), .label = "transient-line-segments"});
  if (gpu::IsValid(buffer)) {
    DrawLineSegments(lines, buffer, static_cast<std::int32_t>(segments.size()), frame, camera, kIdentityMatrix, {},
                     {.width = width, .space = space, .clampDepth = clampDepth}, std::nullopt);
  }
  gpu::Destroy(buffer);
}

}  // namespace render::detail
