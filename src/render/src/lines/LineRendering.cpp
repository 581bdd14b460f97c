// The line pipelines and the two draw entry points.
#include "render/LineRendering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "render/ClipPlanes.h"
#include "render/src/lines/LineShaders.h"
#include "render/src/gpu/ShaderDefines.h"
#include "render/src/gpu/Unavailable.h"

namespace render::detail {
namespace {

// The position in each list is the attribute index, so the order must match the attributes[]
// entries of the pipeline function for the same layout: here SegmentPipeline, then
// LineEndPipeline, BareSegmentPipeline and BareEndPipeline for the lists below.
constexpr std::array<const char*, gpu::kMaxVertexAttributes> kSegmentAttributes{"start", "end", "color",
                                                                                  "explicit_color"};
constexpr std::array<const char*, gpu::kMaxVertexAttributes> kLineEndAttributes{"position", "color",
                                                                                 "explicit_color"};
constexpr std::array<const char*, gpu::kMaxVertexAttributes> kBareSegmentAttributes{"start", "end"};
constexpr std::array<const char*, gpu::kMaxVertexAttributes> kBareEndAttributes{"position"};

// One buffer of `stride` read at `step`, drawn over what is there; the caller adds the
// attributes.
gpu::PipelineDesc LinePipeline(gpu::Shader shader, int sampleCount, std::size_t stride, gpu::VertexStep step) {
  gpu::PipelineDesc desc;
  desc.shader = shader;
  desc.buffers[0] = {.stride = static_cast<int>(stride), .step = step};
  // Blending is on by default for all line pipelines; CreateLinePipelines switches it off for the
  // opaque native ones.
  desc.blend = gpu::kAlphaOver;
  desc.sampleCount = sampleCount;
  return desc;
}

// Quads: a segment per instance, its colour and flag read from its start.
gpu::PipelineDesc SegmentPipeline(gpu::Shader shader, int sampleCount) {
  gpu::PipelineDesc desc = LinePipeline(shader, sampleCount, sizeof(EdgeSegment), gpu::VertexStep::PerInstance);
  desc.attributes[0] = {.format = gpu::VertexFormat::Float3, .offset = offsetof(EdgeSegment, start)};
  desc.attributes[1] = {.format = gpu::VertexFormat::Float3, .offset = offsetof(EdgeSegment, end)};
  // These offsets are within a LineEnd but are applied from the first byte of an EdgeSegment, so
  // they reach the start's colour and flag only while the segment begins with its start laid out
  // like a LineEnd.
  desc.attributes[2] = {.format = gpu::VertexFormat::Float4, .offset = offsetof(LineEnd, color)};
  desc.attributes[3] = {.format = gpu::VertexFormat::Float1, .offset = offsetof(LineEnd, explicit_color)};
  return desc;
}

// Native lines: the ends are the vertices of one draw. One instance per segment would cost a
// software renderer a pass of its whole vertex pipeline per segment.
gpu::PipelineDesc LineEndPipeline(gpu::Shader shader, int sampleCount) {
  gpu::PipelineDesc desc = LinePipeline(shader, sampleCount, sizeof(LineEnd), gpu::VertexStep::PerVertex);
  desc.attributes[0] = {.format = gpu::VertexFormat::Float3, .offset = offsetof(LineEnd, position)};
  desc.attributes[1] = {.format = gpu::VertexFormat::Float4, .offset = offsetof(LineEnd, color)};
  desc.attributes[2] = {.format = gpu::VertexFormat::Float1, .offset = offsetof(LineEnd, explicit_color)};
  return desc;
}

// Bare ends: a segment per instance is two ends (stride 24), the native vertices one end each.
gpu::PipelineDesc BareSegmentPipeline(gpu::Shader shader, int sampleCount) {
  gpu::PipelineDesc desc =
      LinePipeline(shader, sampleCount, 2 * sizeof(drawing::EdgeEnd), gpu::VertexStep::PerInstance);
  desc.attributes[0] = {.format = gpu::VertexFormat::Float3, .offset = 0};
  desc.attributes[1] = {.format = gpu::VertexFormat::Float3, .offset = sizeof(drawing::EdgeEnd)};
  return desc;
}

// Reads the same bytes as BareSegmentPipeline, but steps one end per vertex, so a buffer of bare
// ends can be drawn either way without being rebuilt.
gpu::PipelineDesc BareEndPipeline(gpu::Shader shader, int sampleCount) {
  gpu::PipelineDesc desc = LinePipeline(shader, sampleCount, sizeof(drawing::EdgeEnd), gpu::VertexStep::PerVertex);
  desc.attributes[0] = {.format = gpu::VertexFormat::Float3, .offset = 0};
  return desc;
}

// The shaders of one layout. The quads have no unclipped variant; only the native lines get a
// second shader that leaves the section planes out.
struct LineShaders {
  gpu::Shader quads;
  gpu::Shader native;
  gpu::Shader unclippedNative;
};

// The quad and native shaders of one layout; a failure names the one that did not build and
// leaves none behind.
std::expected<LineShaders, document::DocumentError> MakeLineShaders(LineLayout layout) {
  const bool bare = layout == LineLayout::Ends;
  const auto source = [&](const char* text, bool unclipped) {
    // The lists are named because a braced list cannot be an operand of ?:, and because their
    // arrays must live until WithDefines has read them.
    std::initializer_list<const char*> both{"BARE_ENDS", "UNCLIPPED"};
    std::initializer_list<const char*> bareOnly{"BARE_ENDS"};
    std::initializer_list<const char*> unclippedOnly{"UNCLIPPED"};
    return WithDefines(text, bare ? (unclipped ? both : bareOnly) : (unclipped ? unclippedOnly
                                                                              : std::initializer_list<const char*>{}));
  };
  // The sources are kept in named strings because MakeShader is handed raw pointers into them; a
  // temporary would be gone before the call.
  const std::string quadsVertex = source(kLinesVertexShader, false);
  const std::string quadsFragment = source(kLinesFragmentShader, false);
  LineShaders shaders;
  // The uniform size of 240 bytes is the 60 floats that DrawLineSegments fills for quads; the
  // native block below has 56 floats, so 224 bytes. Sizes here, the shader text and the bytes
  // uploaded there have to change together.
  shaders.quads = gpu::MakeShader({.vertexSource = quadsVertex.c_str(),
                                   .fragmentSource = quadsFragment.c_str(),
                                   .attributes = bare ? kBareSegmentAttributes : kSegmentAttributes,
                                   .vertexUniforms = {{{"lines_vs_params", 240}}},
                                   .fragmentUniforms = {},
                                   .textures = {},
                                   .label = bare ? "end_lines_shader" : "lines_shader"});
  if (!gpu::IsValid(shaders.quads)) return Unavailable("failed to create the line shader");
  // The clipped shader is made first, so when the unclipped one fails, shaders.native is already
  // set and the clean-up destroys it along with the quads.
  for (const bool unclipped : {false, true}) {
    const std::string vertex = source(kNativeLinesVertexShader, unclipped);
    const std::string fragment = source(kNativeLinesFragmentShader, unclipped);
    const gpu::Shader shader = gpu::MakeShader({.vertexSource = vertex.c_str(),
                                                .fragmentSource = fragment.c_str(),
                                                .attributes = bare ? kBareEndAttributes : kLineEndAttributes,
                                                .vertexUniforms = {{{"native_lines_vs_params", 224}}},
                                                .fragmentUniforms = {},
                                                .textures = {},
                                                .label = bare ? "end_native_lines_shader" : "native_lines_shader"});
    if (!gpu::IsValid(shader)) {
      for (gpu::Shader made : {shaders.quads, shaders.native}) {
        // If the first native shader fails, shaders.native was never made, hence the test of its
        // id.
        if (made.id) gpu::Destroy(made);
      }
      return Unavailable("failed to create the native line shader");
    }
    (unclipped ? shaders.unclippedNative : shaders.native) = shader;
  }
  return shaders;
}

// The GL back end's clip depth runs from −1 to 1.
constexpr float kNearDepthFraction = -1.0f;
// Only native lines carry this value, in the slot where the quads carry their dotted flag. Their
// pipelines set no depth bias, unlike the world quads.
constexpr float kNativeDepthPull = 1e-6f;

// The one list that both the validity check and the release walk through. A pipeline added to
// LinePipelines but not here would be neither checked nor destroyed.
std::array<gpu::Pipeline, 10> AllPipelines(const LinePipelines& lines) {
  return {lines.native_world_pipeline,
          lines.unclipped_native_world_pipeline,
          lines.world_pipeline,
          lines.screen_pipeline,
          lines.end_native_world_pipeline,
          lines.end_unclipped_native_world_pipeline,
          lines.end_opaque_native_world_pipeline,
          lines.end_opaque_unclipped_native_world_pipeline,
          lines.end_world_pipeline,
          lines.end_screen_pipeline};
}

}  // namespace

// Builds everything or nothing: on any failure, what was made so far is released and `lines` is
// left empty. Handles are overwritten without being destroyed, so `lines` should hold none on
// entry.
std::expected<void, document::DocumentError> CreateLinePipelines(LinePipelines& lines, int sampleCount) {
  for (const LineLayout layout : {LineLayout::Segments, LineLayout::Ends}) {
    auto shaders = MakeLineShaders(layout);
    if (!shaders) {
      // When the second layout fails, the first one's shaders and pipelines are already stored in
      // `lines`, so this frees them too; MakeLineShaders has cleaned up its own.
      ReleaseLinePipelines(lines);
      return std::unexpected(std::move(shaders.error()));
    }
    // The shaders are stored before any pipeline is made from them, so that a later failure finds
    // them in `lines` and destroys them.
    const bool bare = layout == LineLayout::Ends;
    (bare ? lines.end_lines_shader : lines.lines_shader) = shaders->quads;
    (bare ? lines.end_native_lines_shader : lines.native_lines_shader) = shaders->native;
    (bare ? lines.end_unclipped_native_lines_shader : lines.unclipped_native_lines_shader) = shaders->unclippedNative;
    for (const bool unclipped : {false, true}) {
      const gpu::Shader shader = unclipped ? shaders->unclippedNative : shaders->native;
      gpu::PipelineDesc native = bare ? BareEndPipeline(shader, sampleCount) : LineEndPipeline(shader, sampleCount);
      native.primitive = gpu::Primitive::Lines;
      native.depth.compare = gpu::CompareFunc::LessEqual;
      native.label = bare ? "end-native-world-line-pipeline" : "native-world-line-pipeline";
      const gpu::Pipeline pipeline = gpu::MakePipeline(native);
      if (unclipped) {
        (bare ? lines.end_unclipped_native_world_pipeline : lines.unclipped_native_world_pipeline) = pipeline;
      } else {
        (bare ? lines.end_native_world_pipeline : lines.native_world_pipeline) = pipeline;
      }
      // Only bare ends get an opaque variant: they take one colour for the whole draw, so its
      // alpha is known when the pipeline is chosen, while segments carry a colour each. The
      // description is reused, so this has to come after the blended pipeline is made.
      if (bare) {
        native.blend.enabled = false;
        native.label = "end-opaque-native-world-line-pipeline";
        (unclipped ? lines.end_opaque_unclipped_native_world_pipeline : lines.end_opaque_native_world_pipeline) =
            gpu::MakePipeline(native);
      }
    }
    gpu::PipelineDesc world =
        bare ? BareSegmentPipeline(shaders->quads, sampleCount) : SegmentPipeline(shaders->quads, sampleCount);
    // World quads are tested against depth but do not write it, so lines do not hide one another.
    // The negative bias pulls them towards the viewer, which lets an edge lying on a surface pass
    // the test against that surface.
    world.depth = {.compare = gpu::CompareFunc::LessEqual, .writeEnabled = false, .bias = -1.0f, .biasSlopeScale = -1.0f};
    world.label = bare ? "end-world-line-pipeline" : "world-line-pipeline";
    (bare ? lines.end_world_pipeline : lines.world_pipeline) = gpu::MakePipeline(world);
    // Screen quads use the same shader and buffer layout as the world ones; they differ by leaving
    // the depth settings at their defaults.
    gpu::PipelineDesc screen =
        bare ? BareSegmentPipeline(shaders->quads, sampleCount) : SegmentPipeline(shaders->quads, sampleCount);
    screen.label = bare ? "end-screen-line-pipeline" : "screen-line-pipeline";
    (bare ? lines.end_screen_pipeline : lines.screen_pipeline) = gpu::MakePipeline(screen);
  }
  // No pipeline is checked as it is made; one pass at the end covers both layouts.
  for (gpu::Pipeline pipeline : AllPipelines(lines)) {
    if (!gpu::IsValid(pipeline)) {
      ReleaseLinePipelines(lines);
      return Unavailable("failed to create a line render pipeline");
    }
  }
  return {};
}

// Works on a partly filled `lines`, since handles with a zero id are skipped, and may be called
// twice, since the handles are reset at the end. CreateLinePipelines relies on this for its
// failure paths.
void ReleaseLinePipelines(LinePipelines& lines) {
  // Without a running GPU layer there is nothing to destroy the handles with, so they are only
  // forgotten.
  if (gpu::IsValid()) {
    for (gpu::Pipeline pipeline : AllPipelines(lines)) {
      if (pipeline.id) gpu::Destroy(pipeline);
    }
    for (gpu::Shader shader : {lines.lines_shader, lines.native_lines_shader, lines.unclipped_native_lines_shader,
                               lines.end_lines_shader, lines.end_native_lines_shader,
                               lines.end_unclipped_native_lines_shader}) {
      if (shader.id) gpu::Destroy(shader);
    }
  }
  lines = {};
}

// Draws `count` segments, not ends. The buffer must match style.layout: one EdgeSegment per
// segment for Segments, two consecutive EdgeEnds for Ends. The call fills the uniform block, picks
// a pipeline by primitive, layout, clipping and opacity, then issues a single draw.
void DrawLineSegments(const LinePipelines& lines, gpu::Buffer buffer, std::int32_t count,
                      const drawing::FrameSnapshot& frame, const FrameCamera& camera, const Matrix4& model,
                      const InheritedColor& inherited, const LineDrawStyle& style,
                      std::optional<std::span<const SectionPlane>> sections) {
  // Writing the width test as a negation also rejects NaN, which a plain `<= 0` would let through.
  // A view without area has nothing to draw into.
  if (count <= 0 || !(style.width > 0.0f) || frame.view_width == 0 || frame.view_height == 0) return;
  const bool native = style.primitive == LinePrimitive::Native;
  std::array<float, 60> block{};  // the larger layout; the native one is a prefix of 56 floats
  // Both layouts start alike: view-projection in floats 0–15, model in 16–31, inherited colour in
  // 32–35. Whatever is not written below stays zero, and zero means off for the flags and no plane
  // for the planes.
  std::copy(camera.view_projection.begin(), camera.view_projection.end(), block.begin());
  std::copy(model.begin(), model.end(), block.begin() + 16);
  // Quads need four extra floats at 36–39 for the view size, width and near depth, which moves
  // their options to 40–43 and planes to 44–59. Native lines have options at 36–39 and planes at
  // 40–55, and the sixteen plane floats end each block exactly.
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
    // These four floats exist only in the quad layout; in the native one the same indices are the
    // options, so writing them there would overwrite the inherited flag and the fade.
    block[36] = static_cast<float>(frame.view_width);
    block[37] = static_cast<float>(frame.view_height);
    block[38] = style.width;
    block[39] = kNearDepthFraction;
    block[options + 2] = style.pattern == LinePattern::Dotted ? 1.0f : 0.0f;
    block[options + 3] = style.clampDepth == DepthClamp::On ? 1.0f : 0.0f;
  }
  // Records whether any plane is really in use, which decides between the clipped and unclipped
  // native pipelines. Quads ignore it, as their one shader reads the planes in every case.
  bool clipped = false;
  // An absent list and a frame with section cuts turned off have the same effect: the planes stay
  // zero and no line is cut.
  if (sections && frame.section_cuts) {
    const ClipPlaneVectors vectors = ClipPlaneBlock(*sections);
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      std::copy(vectors[i].begin(), vectors[i].end(), block.begin() + static_cast<std::ptrdiff_t>(planes + 4 * i));
      clipped = clipped || std::ranges::any_of(vectors[i], [](float v) { return v != 0.0f; });
    }
  }
  // Planes all zero keep every line: native lines then go without them. Bare ends take one
  // colour: black, or the inherited one; of alpha 1, it is written as it is, without blending.
  const bool bare = style.layout == LineLayout::Ends;
  // An inherited colour with alpha 0.5 therefore goes to a blended pipeline, while no inherited
  // colour at all counts as opaque. Segments are never treated as opaque here.
  const bool opaque = bare && (!inherited.use || inherited.color[3] >= 1.0f);
  // The opaque case is tested first, so the two native branches after it handle only blended
  // lines. style.space matters only once the native cases are ruled out: native lines always use a
  // world pipeline.
  if (native && opaque) {
    gpu::ApplyPipeline(clipped ? lines.end_opaque_native_world_pipeline
                               : lines.end_opaque_unclipped_native_world_pipeline);
  } else if (native && clipped) {
    gpu::ApplyPipeline(bare ? lines.end_native_world_pipeline : lines.native_world_pipeline);
  } else if (native) {
    gpu::ApplyPipeline(bare ? lines.end_unclipped_native_world_pipeline : lines.unclipped_native_world_pipeline);
  } else if (style.space == LineSpace::World) {
    gpu::ApplyPipeline(bare ? lines.end_world_pipeline : lines.world_pipeline);
  } else {
    gpu::ApplyPipeline(bare ? lines.end_screen_pipeline : lines.screen_pipeline);
  }
  gpu::Bindings bindings;
  // Slot 0 is the one buffer whose stride and step LinePipeline sets, so no other binding is
  // needed.
  bindings.vertexBuffers[0] = buffer;
  gpu::ApplyBindings(bindings);
  // Only the part that the chosen shader declares is uploaded: 56 floats for native lines, all 60
  // for quads.
  const std::size_t bytes = native ? 224 : 240;
  gpu::ApplyUniforms(gpu::Stage::Vertex, 0, std::as_bytes(std::span(block)).first(bytes));
  if (native) {
    // Three segments become 6 vertices in one instance here, and 3 instances of 6 vertices, two
    // triangles each, on the quad path.
    gpu::Draw(0, 2 * count, 1);
  } else {
    gpu::Draw(0, 6, count);
  }
}

// Takes the points in pairs, each pair a separate segment rather than a joined strip: five points
// give two segments, and the fifth is ignored. The segments go into a buffer that lives for this
// one call and are drawn by DrawLineSegments.
void DrawTransientLines(const LinePipelines& lines, std::span<const cgmath::Point3<double>> points,
                        const std::array<float, 4>& color, const drawing::FrameSnapshot& frame,
                        const FrameCamera& camera, float width, LineSpace space, DepthClamp clampDepth) {
  // Fewer than two points make no segment, so this also avoids creating an empty buffer.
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
    // The identity matrix means the points are already in world coordinates, and nullopt means
    // section planes never cut these lines. The style leaves the layout at its default, which has
    // to be Segments because the buffer holds EdgeSegments.
    DrawLineSegments(lines, buffer, static_cast<std::int32_t>(segments.size()), frame, camera, kIdentityMatrix, {},
                     {.width = width, .space = space, .clampDepth = clampDepth}, std::nullopt);
  }
  gpu::Destroy(buffer);
}

}  // namespace render::detail
