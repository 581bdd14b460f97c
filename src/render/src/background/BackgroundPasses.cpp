// The sky, reference-axes and stipple resources and draws.
#include "render/BackgroundPasses.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/src/background/BackgroundShaders.h"
#include "render/src/gpu/Unavailable.h"

namespace render::detail {
namespace {

// Builds the GPU objects for the sky, the reference axes and stippled triangles, and draws them
// inside a pass the caller has begun. Handles live in structs the caller passes in; a failed
// creation releases what it made and returns an error. The depth-tested axes pipeline shares the
// plain one's shader and vertex buffer. Each axes draw clips six rays on the CPU and sends their
// ends as uniforms, because the vertex buffer holds indices, colours and sign flags but no
// positions. The block sizes declared at creation must match the float arrays filled at drawing.
constexpr std::array<float, 4> Rgb(int r, int g, int b) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f};
}

// What differs between the sky and the axes when CreatePass builds them. `vertices` is a view, so
// the array behind it must outlive the call. The pipeline's shader field is left empty by the
// callers, as the shader does not exist yet.
struct PassDescription {
  std::span<const std::byte> vertices;
  const char* bufferLabel;
  gpu::ShaderDesc shader;
  gpu::PipelineDesc pipeline;
  const char* bufferMessage;
  const char* shaderMessage;
  const char* pipelineMessage;
};

// Makes the buffer, the shader and the pipeline in that order, testing each before going on. Each
// failure path releases the earlier objects and resets `resources`, so the caller has nothing to
// clean up.
std::expected<void, document::DocumentError> CreatePass(PipelineResources& resources, PassDescription description) {
  resources.buffer = gpu::MakeBuffer({.data = description.vertices, .label = description.bufferLabel});
  if (!gpu::IsValid(resources.buffer)) {
    ReleasePipelineResources(resources);
    return Unavailable(description.bufferMessage);
  }
  resources.shader = gpu::MakeShader(description.shader);
  if (!gpu::IsValid(resources.shader)) {
    ReleasePipelineResources(resources);
    return Unavailable(description.shaderMessage);
  }
  // The pipeline can't be made without a valid shader, so the handle goes in here. `description`
  // is a by-value copy, and the caller's own stays as it was.
  description.pipeline.shader = resources.shader;
  resources.pipeline = gpu::MakePipeline(description.pipeline);
  if (!gpu::IsValid(resources.pipeline)) {
    ReleasePipelineResources(resources);
    return Unavailable(description.pipelineMessage);
  }
  return {};
}

// One triangle larger than the view: its slanted edge from (3, -1) to (-1, 3) passes through (1,
// 1), so the square from -1 to 1 is covered without a diagonal seam.
constexpr std::array<float, 6> kSkyTriangle{-1, -1, 3, -1, -1, 3};

// The axes' vertex layout and state; the depth test is left at always.
gpu::PipelineDesc AxesPipelineDesc(int sampleCount) {
  // Shared by the plain and the depth-tested axes pipelines, which therefore read the same buffer.
  // Depth writing stays off by default, so axes leave the depth buffer as they found it.
  gpu::PipelineDesc desc;
  // 24 bytes: a 4-byte index, 16 bytes of colour and a 4-byte negative flag. The offsets 0, 4 and
  // 20 must follow the layout of AxesVertex.
  desc.buffers[0] = {.stride = 24};
  desc.attributes[0] = {.format = gpu::VertexFormat::Float1, .offset = 0};
  desc.attributes[1] = {.format = gpu::VertexFormat::Float4, .offset = 4};
  desc.attributes[2] = {.format = gpu::VertexFormat::Float1, .offset = 20};
  desc.primitive = gpu::Primitive::Lines;
  desc.sampleCount = sampleCount;
  return desc;
}

}  // namespace

// Two vertices per ray and two rays per axis, in the order of `directions` in ClipAxisRays: +x,
// -x, +y, -y, +z, -z. Changing one order without the other would pair colours with the wrong rays.
const std::array<AxesVertex, 12> kReferenceAxesVertices = [] {
  const std::array<std::array<float, 4>, 3> colors{Rgb(211, 47, 47), Rgb(46, 173, 74), Rgb(41, 98, 255)};
  std::array<AxesVertex, 12> vertices{};
  for (int i = 0; i < 12; ++i) {
    // Vertex 6, for example, takes colour 6 / 4 = 1, the green of the y axis, and 6 / 2 = 3 is
    // odd, so it is flagged negative: it starts ray 3, the -y one.
    vertices[i] = {static_cast<float>(i), colors[i / 4], (i / 2) % 2 == 1 ? 1.0f : 0.0f};
  }
  return vertices;
}();

std::expected<void, document::DocumentError> CreateSkyPipeline(PipelineResources& sky, int sampleCount) {
  // The 96 bytes of `sky_fs_params` are the 24 floats that DrawSky fills; a change to one needs
  // the same change to the other.
  PassDescription d{.vertices = std::as_bytes(std::span(kSkyTriangle)),
                    .bufferLabel = "sky-background-vertices",
                    .shader = {.vertexSource = kSkyVertexShader,
                               .fragmentSource = kSkyFragmentShader,
                               .attributes = {"position"},
                               .vertexUniforms = {},
                               .fragmentUniforms = {{{"sky_fs_params", 96}}},
                               .textures = {},
                               .label = "sky_shader"},
                    .pipeline = {},
                    .bufferMessage = "failed to create the sky background buffer",
                    .shaderMessage = "failed to create the sky background shader",
                    .pipelineMessage = "failed to create the sky background pipeline"};
  d.pipeline.buffers[0] = {.stride = 8};
  d.pipeline.attributes[0] = {.format = gpu::VertexFormat::Float2};
  d.pipeline.sampleCount = sampleCount;
  d.pipeline.label = "sky-background-pipeline";
  return CreatePass(sky, d);
}

std::expected<void, document::DocumentError> CreateAxesPipeline(PipelineResources& axes, int sampleCount) {
  // The 272 bytes of `axes_vs_params` are the 68 floats of the block in DrawAxes, that is 17
  // vec4s.
  PassDescription d{.vertices = std::as_bytes(std::span(kReferenceAxesVertices)),
                    .bufferLabel = "reference-axes-vertices",
                    .shader = {.vertexSource = kAxesVertexShader,
                               .fragmentSource = kAxesFragmentShader,
                               .attributes = {"vertex_index", "color", "negative"},
                               .vertexUniforms = {{{"axes_vs_params", 272}}},
                               .fragmentUniforms = {},
                               .textures = {},
                               .label = "axes_shader"},
                    .pipeline = {},
                    .bufferMessage = "failed to create the reference axes buffer",
                    .shaderMessage = "failed to create the reference axes shader",
                    .pipelineMessage = "failed to create the reference axes pipeline"};
  d.pipeline = AxesPipelineDesc(sampleCount);
  d.pipeline.label = "reference-axes-pipeline";
  return CreatePass(axes, d);
}

// Can be called on partly made or already released resources: handles of 0 are skipped and the
// struct ends up empty.
void ReleasePipelineResources(PipelineResources& resources) {
  // Shutdown has already destroyed the objects still alive, so once the layer is down the handles
  // are just forgotten.
  if (gpu::IsValid()) {
    if (resources.pipeline.id) gpu::Destroy(resources.pipeline);
    if (resources.shader.id) gpu::Destroy(resources.shader);
    if (resources.buffer.id) gpu::Destroy(resources.buffer);
  }
  resources = {};
}

std::expected<void, document::DocumentError> CreateStipplePipelines(StipplePipelines& stipple, int sampleCount) {
  // The fragment block sits in slot 1 and slot 0 is left unused, so DrawStippleTriangles has to
  // upload it to slot 1 as well.
  stipple.shader = gpu::MakeShader({.vertexSource = kStippleVertexShader,
                                    .fragmentSource = kStippleFragmentShader,
                                    .attributes = {"position"},
                                    .vertexUniforms = {{{"stipple_vs_params", 64}}},
                                    .fragmentUniforms = {{{}, {"stipple_fs_params", 32}}},
                                    .textures = {},
                                    .label = "stipple_shader"});
  if (!gpu::IsValid(stipple.shader)) {
    ReleaseStipplePipelines(stipple);
    return Unavailable("failed to create stipple shader");
  }
  gpu::PipelineDesc desc;
  desc.shader = stipple.shader;
  desc.buffers[0] = {.stride = 12};
  desc.attributes[0] = {.format = gpu::VertexFormat::Float3};
  desc.blend = gpu::kAlphaOver;
  desc.sampleCount = sampleCount;
  // World triangles are hidden by nearer geometry but still show on a surface at equal depth.
  // Neither stipple pipeline writes depth.
  desc.depth.compare = gpu::CompareFunc::LessEqual;
  desc.label = "stipple-world-triangles";
  stipple.worldPipeline = gpu::MakePipeline(desc);
  // The same description serves again for the screen pipeline, with the depth comparison now
  // letting everything pass. Blend, layout and sample count carry over.
  desc.depth.compare = gpu::CompareFunc::Always;
  desc.label = "stipple-screen-triangles";
  stipple.screenPipeline = gpu::MakePipeline(desc);
  // Tested together after both attempts; the release skips whichever handle is 0 and also frees
  // the shared shader.
  if (!gpu::IsValid(stipple.worldPipeline) || !gpu::IsValid(stipple.screenPipeline)) {
    ReleaseStipplePipelines(stipple);
    return Unavailable("failed to create stipple pipeline");
  }
  return {};
}

void ReleaseStipplePipelines(StipplePipelines& stipple) {
  if (gpu::IsValid()) {
    if (stipple.worldPipeline.id) gpu::Destroy(stipple.worldPipeline);
    if (stipple.screenPipeline.id) gpu::Destroy(stipple.screenPipeline);
    if (stipple.shader.id) gpu::Destroy(stipple.shader);
  }
  stipple = {};
}

std::expected<void, document::DocumentError> CreateBackgroundPipelines(BackgroundPipelines& background,
                                                                      int sampleCount) {
  // CreateSkyPipeline has released its own parts when it fails, and nothing else exists yet, so
  // the error can be returned directly.
  if (auto sky = CreateSkyPipeline(background.sky, sampleCount); !sky) return sky;
  if (auto axes = CreateAxesPipeline(background.axes, sampleCount); !axes) {
    ReleasePipelineResources(background.axes);
    ReleasePipelineResources(background.sky);
    return axes;
  }
  // Differs from the plain axes pipeline in its depth comparison and label. It uses the axes'
  // shader, so the axes must have been created first.
  gpu::PipelineDesc context = AxesPipelineDesc(sampleCount);
  context.shader = background.axes.shader;
  context.depth.compare = gpu::CompareFunc::LessEqual;
  context.label = "reference-axes-context-pipeline";
  background.context_axes_pipeline = gpu::MakePipeline(context);
  if (!gpu::IsValid(background.context_axes_pipeline)) {
    ReleaseBackgroundPipelines(background);
    return Unavailable("failed to create the reference axes pipeline");
  }
  return {};
}

void ReleaseBackgroundPipelines(BackgroundPipelines& background) {
  // The pipeline goes before the axes resources, whose shader it was made from. Its handle is
  // cleared even when the layer is no longer valid, so a second release does nothing.
  if (gpu::IsValid() && background.context_axes_pipeline.id) gpu::Destroy(background.context_axes_pipeline);
  background.context_axes_pipeline = {};
  ReleasePipelineResources(background.axes);
  ReleasePipelineResources(background.sky);
}

// Fills the view with the backdrop. The pipeline neither tests nor writes depth and does not
// blend, so the sky has to be drawn before whatever should appear in front of it. Without an
// inverse matrix nothing is drawn.
void DrawSky(const PipelineResources& sky, const FrameCamera& camera, const drawing::Environment& backdrop) {
  if (!camera.inverse_direction_view_projection) return;
  // Layout: floats 0 to 15 hold the inverse matrix, 16 to 18 the up direction, 19 the backdrop
  // kind and 20 to 23 the studio colour.
  std::array<float, 24> block{};
  std::copy(camera.inverse_direction_view_projection->begin(), camera.inverse_direction_view_projection->end(),
            block.begin());
  block[16] = kWorldUp[0];
  block[17] = kWorldUp[1];
  block[18] = kWorldUp[2];
  // 0 selects the sky, 1 the studio, and 2 stands for any other backdrop. The studio colour is
  // sent in each case.
  block[19] = backdrop.backdrop == drawing::Backdrop::Sky ? 0.0f
              : backdrop.backdrop == drawing::Backdrop::Studio ? 1.0f
                                                               : 2.0f;
  block[20] = static_cast<float>(backdrop.studio_color.red) / 255.0f;
  block[21] = static_cast<float>(backdrop.studio_color.green) / 255.0f;
  block[22] = static_cast<float>(backdrop.studio_color.blue) / 255.0f;
  block[23] = 1.0f;
  gpu::ApplyPipeline(sky.pipeline);
  gpu::Bindings bindings;
  bindings.vertexBuffers[0] = sky.buffer;
  gpu::ApplyBindings(bindings);
  gpu::ApplyUniforms(gpu::Stage::Fragment, 0, std::as_bytes(std::span(block)));
  gpu::Draw(0, 3, 1);
}

// Finds where each half axis of `frame` starts and ends on screen, in normalized device
// coordinates where the view runs from -1 to 1. A ray starts at the projected origin, even when
// that is off screen, and ends at the view's edge or at its vanishing point.
std::array<AxisRay, 6> ClipAxisRays(const Matrix4& m, const cgmath::Affine3<double>& frame) {
  const auto& o3 = frame.translation;
  const std::array<float, 4> c =
      Transform(m, {static_cast<float>(o3.x), static_cast<float>(o3.y), static_cast<float>(o3.z), 1.0f});
  const double ox = c[0] / c[3];
  const double oy = c[1] / c[3];
  const std::array<cgmath::Vector3<double>, 6> directions{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1},
                                                           {0, 0, -1}}};
  std::array<AxisRay, 6> rays{};
  for (std::size_t k = 0; k < directions.size(); ++k) {
    const auto& d = directions[k];
    const cgmath::Vector3<double> world = frame.x_axis * d.x + frame.y_axis * d.y + frame.z_axis * d.z;
    // With w = 0 the translation drops out, so `e` is the change of the clip position per unit
    // along the axis.
    const std::array<float, 4> e =
        Transform(m, {static_cast<float>(world.x), static_cast<float>(world.y), static_cast<float>(world.z), 0.0f});
    // Quotient rule for x / w at the origin, giving the ray's direction on screen. With c = (0, 0,
    // 0, 2) and e = (1, 0, 0, 0), sx = (1 · 2 - 0) / 4 = 0.5.
    const double sx = static_cast<float>((e[0] * c[3] - c[0] * e[3]) / (c[3] * c[3]));
    const double sy = static_cast<float>((e[1] * c[3] - c[1] * e[3]) / (c[3] * c[3]));
    double best = -std::numeric_limits<double>::infinity();
    // Keeps the largest forward t that still lands on the view's border. The largest is needed
    // when the origin is off screen: from x = -2 with sx = 1 and sy = 0, t = 1 enters at -1 and t
    // = 3 leaves at 1. The slack just above 1 absorbs rounding at the border.
    auto consider = [&](double t) {
      if (!std::isfinite(t) || t < 0.0) return;
      const double px = ox + t * sx;
      const double py = oy + t * sy;
      if (std::abs(px) <= 1.000000001 && std::abs(py) <= 1.000000001) best = std::max(best, t);
    };
    // A ray parallel to a pair of edges has no usable crossing with them, and dividing by a tiny
    // slope would give a meaningless t. From (0.5, 0) with slopes (1, 1), the edge x = 1 gives t =
    // 0.5 and the point (1, 0.5), while y = 1 gives x = 1.5 and is rejected.
    if (std::abs(sx) > 1e-9) {
      consider((-1.0 - ox) / sx);
      consider((1.0 - ox) / sx);
    }
    if (std::abs(sy) > 1e-9) {
      consider((-1.0 - oy) / sy);
      consider((1.0 - oy) / sy);
    }
    // With no accepted crossing the end stays at the origin, and the ray has no length. An axis
    // pointing straight along the view ends up so.
    double endX = ox;
    double endY = oy;
    if (std::isfinite(best)) {
      endX = ox + best * sx;
      endY = oy + best * sy;
    }
    // Under perspective an endless axis approaches e.xy / e.w. If that point is in view and ahead
    // of the origin, the ray stops there instead of at the edge. From (0, -0.5) with slope (0,
    // 0.25) and vanishing point (0, 0), the product is 0.125, so it ends at (0, 0); the opposite
    // ray gives -0.125 and runs on to y = -1.
    if (std::abs(e[3]) > 1e-9) {
      const double vx = e[0] / e[3];
      const double vy = e[1] / e[3];
      if (std::abs(vx) <= 1.0 && std::abs(vy) <= 1.0 && (vx - ox) * sx + (vy - oy) * sy > 0.0) {
        endX = vx;
        endY = vy;
      }
    }
    rays[k] = {{{static_cast<float>(ox), static_cast<float>(oy), 1.0f},
                {static_cast<float>(endX), static_cast<float>(endY), 1.0f}}};
  }
  return rays;
}

namespace {

// Pass w = 1 for a point and w = 0 for a direction, which must not pick up the matrix's
// translation.
std::array<float, 4> ClipOf(const Matrix4& m, const cgmath::Vector3<double>& v, float w) {
  return Transform(m, {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), w});
}

// Common draw for both depth modes. `pipeline` and `depth` have to agree, because the pipeline
// sets the depth comparison while the flag in the block tells the shader which mode is on.
void DrawAxes(const PipelineResources& axes, gpu::Pipeline pipeline, const FrameCamera& camera,
              std::int32_t framebufferWidth, std::int32_t framebufferHeight,
              const cgmath::Affine3<double>& axesFrame, AxesDepth depth) {
  // The inverse is tested for presence but not used further; the rays come from `view_projection`.
  if (!camera.inverse_view_projection) return;
  const std::array<AxisRay, 6> rays = ClipAxisRays(camera.view_projection, axesFrame);
  std::array<float, 68> block{};
  for (std::size_t k = 0; k < rays.size(); ++k) {
    for (std::size_t end = 0; end < 2; ++end) {
      // Ray k fills the vec4s 2k and 2k + 1, which matches the index stored in the vertices:
      // vertex 6 belongs to ray 3, end 0, at float 24. The points are already divided by w, hence
      // the w of 1.
      float* v = &block[(2 * k + end) * 4];
      v[0] = rays[k][end][0];
      v[1] = rays[k][end][1];
      v[2] = 1.0f;
      v[3] = 1.0f;
    }
  }
  // GL framebuffer rows run bottom-up, as NDC y does: the sign of the y flip is +1.
  const float sign = 1.0f;
  // The origin in framebuffer pixels, counted from the bottom-left. At a width of 800, x = 0.5
  // gives 800 · 0.75 = 600. The rays share their start, so ray 0 serves for it.
  block[48] = static_cast<float>(framebufferWidth) * (rays[0][0][0] * 0.5f + 0.5f);
  block[49] = static_cast<float>(framebufferHeight) * (sign * rays[0][0][1] * 0.5f + 0.5f);
  block[50] = depth == AxesDepth::Tested ? 1.0f : 0.0f;
  const cgmath::Vector3<double>& origin = axesFrame.translation;
  // The unclipped axes in clip space: the point s units along x is clip[0] + s · clip[1]. They
  // fill floats 52 to 67, the end of the block; float 51 stays 0.
  const std::array<std::array<float, 4>, 4> clip{ClipOf(camera.view_projection, origin, 1.0f),
                                                 ClipOf(camera.view_projection, axesFrame.x_axis, 0.0f),
                                                 ClipOf(camera.view_projection, axesFrame.y_axis, 0.0f),
                                                 ClipOf(camera.view_projection, axesFrame.z_axis, 0.0f)};
  for (std::size_t i = 0; i < clip.size(); ++i) std::copy(clip[i].begin(), clip[i].end(), block.begin() + 52 + 4 * i);
  gpu::ApplyPipeline(pipeline);
  gpu::Bindings bindings;
  bindings.vertexBuffers[0] = axes.buffer;
  gpu::ApplyBindings(bindings);
  gpu::ApplyUniforms(gpu::Stage::Vertex, 0, std::as_bytes(std::span(block)));
  gpu::Draw(0, 12, 1);
}

}  // namespace

void DrawReferenceAxes(const PipelineResources& axes, const FrameCamera& camera, std::int32_t framebufferWidth,
                       std::int32_t framebufferHeight, const cgmath::Affine3<double>& axesFrame) {
  DrawAxes(axes, axes.pipeline, camera, framebufferWidth, framebufferHeight, axesFrame, AxesDepth::Behind);
}

void DrawDepthTestedAxes(const PipelineResources& axes, gpu::Pipeline contextPipeline, const FrameCamera& camera,
                         std::int32_t framebufferWidth, std::int32_t framebufferHeight,
                         const cgmath::Affine3<double>& axesFrame) {
  DrawAxes(axes, contextPipeline, camera, framebufferWidth, framebufferHeight, axesFrame, AxesDepth::Tested);
}

void DrawBackgroundSky(const BackgroundPipelines& background, const FrameCamera& camera,
                       const drawing::Environment& backdrop) {
  DrawSky(background.sky, camera, backdrop);
}

void DrawBackgroundAxes(const BackgroundPipelines& background, const FrameCamera& camera,
                        std::int32_t framebufferWidth, std::int32_t framebufferHeight,
                        const cgmath::Affine3<double>& axesFrame, AxesDepth depth) {
  // Tested axes can be hidden by geometry already in the depth buffer; the others are drawn over
  // whatever is there, so they belong before the scene.
  if (depth == AxesDepth::Tested) {
    DrawDepthTestedAxes(background.axes, background.context_axes_pipeline, camera, framebufferWidth,
                        framebufferHeight, axesFrame);
  } else {
    DrawReferenceAxes(background.axes, camera, framebufferWidth, framebufferHeight, axesFrame);
  }
}

// Draws `points` as triangles, three at a time. Both modes transform them by the camera's
// `view_projection`, so for screen triangles the caller must supply a camera whose matrix suits
// their coordinates.
void DrawStippleTriangles(const StipplePipelines& stipple, std::span<const cgmath::Point3<double>> points,
                          const std::array<float, 4>& color, float pixelScale, const FrameCamera& camera,
                          bool world) {
  if (points.empty()) return;
  std::vector<float> vertices;
  vertices.reserve(points.size() * 3);
  for (const auto& p : points) {
    vertices.push_back(static_cast<float>(p.x));
    vertices.push_back(static_cast<float>(p.y));
    vertices.push_back(static_cast<float>(p.z));
  }
  // The buffer lives for this one call and is made anew each time. If it can't be made, the
  // triangles are left out and no error is reported.
  const gpu::Buffer buffer =
      gpu::MakeBuffer({.data = std::as_bytes(std::span(vertices)), .label = "stipple-triangle-vertices"});
  if (gpu::IsValid(buffer)) {
    gpu::ApplyPipeline(world ? stipple.worldPipeline : stipple.screenPipeline);
    gpu::Bindings bindings;
    bindings.vertexBuffers[0] = buffer;
    gpu::ApplyBindings(bindings);
    gpu::ApplyUniforms(gpu::Stage::Vertex, 0, std::as_bytes(std::span(camera.view_projection)));
    // The pixel scale is kept at 0.01 or more, so a scale of 0 reaches the shader as 0.01. The
    // three zeros pad the block to its declared 32 bytes.
    const std::array<float, 8> fragment{color[0], color[1], color[2], color[3], std::max(0.01f, pixelScale), 0, 0, 0};
    gpu::ApplyUniforms(gpu::Stage::Fragment, 1, std::as_bytes(std::span(fragment)));
    gpu::Draw(0, static_cast<int>(points.size()), 1);
  }
  // Destroyed after the draw is issued; OpenGL carries out commands in order, so the draw still
  // reads its vertices.
  gpu::Destroy(buffer);
}

}  // namespace render::detail
