// The model shader, its vertex layout and the surface pipelines.
#include "render/ModelShader.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "render/src/gpu/ShaderDefines.h"
#include "render/src/renderer/ModelShaderSources.h"

namespace render::detail {
namespace {

// The position in this list is the attribute slot: entry i names the shader input that reads
// desc.attributes[i] in ModelPipelineDesc. Reordering one without the other would feed, say,
// normals into color.
constexpr std::array<const char*, gpu::kMaxVertexAttributes> kModelAttributes{"position", "normal", "color",
                                                                                "appearance_mask", "uv"};

// Holds only what differs from one surface pipeline to the next; CreateSurfacePipelines takes the
// rest from ModelPipelineDesc. For example, a translucent draw in the back-face pass of a mirrored
// instance uses index 4 + 2 + 1 = 7: no depth write, blending on, front faces culled, clockwise
// winding.
struct SurfaceState {
  bool depthWrite;
  bool blend;
  gpu::CullMode cull;
  gpu::FaceWinding winding;
};

// Index = 4 · translucent + 2 · back-face pass + mirrored; then the opaque pipelines that
// draw both faces.
constexpr std::array<SurfaceState, kNumSurfacePipelines> kSurfaceStates{{
    {true, false, gpu::CullMode::Back, gpu::FaceWinding::CounterClockwise},
    {true, false, gpu::CullMode::Back, gpu::FaceWinding::Clockwise},
    {true, false, gpu::CullMode::Front, gpu::FaceWinding::CounterClockwise},
    {true, false, gpu::CullMode::Front, gpu::FaceWinding::Clockwise},
    {false, true, gpu::CullMode::Back, gpu::FaceWinding::CounterClockwise},
    {false, true, gpu::CullMode::Back, gpu::FaceWinding::Clockwise},
    {false, true, gpu::CullMode::Front, gpu::FaceWinding::CounterClockwise},
    {false, true, gpu::CullMode::Front, gpu::FaceWinding::Clockwise},
    {true, false, gpu::CullMode::None, gpu::FaceWinding::CounterClockwise},
    {true, false, gpu::CullMode::None, gpu::FaceWinding::Clockwise},
}};

// Fallback of NormalMatrix for transforms that have no usable inverse.
constexpr Matrix4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// Both stages go through the same defines, because v_clip and v_uv must be declared on both sides
// or on neither for the stages to link.
gpu::Shader MakeModelShader(ModelShaderInputs inputs) {
  const auto variant = [&](const char* source) {
    std::string text = source;
    // Each step works on the text the previous one left, so a shader can have both defines at
    // once.
    if (!inputs.clipPlanes) text = WithDefines(text.c_str(), {"UNCLIPPED"});
    if (!inputs.texture) text = WithDefines(text.c_str(), {"UNTEXTURED"});
    return text;
  };
  const std::string vertex = variant(kModelVertexShader);
  const std::string fragment = variant(kModelFragmentShader);
  // The fragment stage reads vs_params too, yet only the vertex stage lists it: in a linked GLSL
  // program a uniform of the same name and type is one variable. The array has 21 vec4s, so
  // ModelUniforms has to fill 21 * 16 = 336 bytes in that order.
  return gpu::MakeShader({.vertexSource = vertex.c_str(),
                          .fragmentSource = fragment.c_str(),
                          .attributes = kModelAttributes,
                          .vertexUniforms = {{{"vs_params", sizeof(ModelUniforms)}}},
                          .fragmentUniforms = {},
                          .textures = {{{.name = "surface_image_surface_sampler", .view = 0, .sampler = 0}}},
                          .label = "model_shader"});
}

// An all-zero plane gives a distance of 0 for every point, and the shader discards only below 0,
// so such planes cut nothing. A single non-zero component, as in (0, 0, 1, -2), is enough to
// return true.
bool HasClipPlanes(const ModelUniforms& uniforms) {
  return std::ranges::any_of(uniforms.clip_planes,
                             [](const auto& plane) { return std::ranges::any_of(plane, [](float v) { return v != 0.0f; }); });
}

// Leaves culling, winding, depth and indexing to the caller.
gpu::PipelineDesc ModelPipelineDesc(gpu::Shader shader, int sampleCount) {
  gpu::PipelineDesc desc;
  desc.shader = shader;
  desc.buffers[0] = {.stride = sizeof(ModelVertex), .step = gpu::VertexStep::PerVertex};
  desc.attributes[0] = {.format = gpu::VertexFormat::Float3, .offset = offsetof(ModelVertex, position)};
  desc.attributes[1] = {.format = gpu::VertexFormat::Float3, .offset = offsetof(ModelVertex, normal)};
  desc.attributes[2] = {.format = gpu::VertexFormat::Float4, .offset = offsetof(ModelVertex, color)};
  // The shader declares this input as uint and tests bit 0, so it must arrive as an integer and
  // not be converted to float.
  desc.attributes[3] = {.format = gpu::VertexFormat::UInt1, .offset = offsetof(ModelVertex, appearance_mask)};
  // The third component is a divisor: (2, 4, 2) becomes (1, 2) in the fragment shader before the
  // texture scale is applied.
  desc.attributes[4] = {.format = gpu::VertexFormat::Float3, .offset = offsetof(ModelVertex, uv)};
  desc.primitive = gpu::Primitive::Triangles;
  desc.blend = gpu::kAlphaOver;
  desc.blend.enabled = false;  // surface states that need it turn it on
  desc.sampleCount = sampleCount;
  return desc;
}

// Fills every slot or leaves them all empty. Slots are overwritten without destroying what they
// held, so release the array before calling this again.
std::expected<void, document::DocumentError> CreateSurfacePipelines(SurfacePipelines& pipelines, gpu::Shader shader,
                                                                   int sampleCount) {
  for (int index = 0; index < kNumSurfacePipelines; ++index) {
    const SurfaceState& state = kSurfaceStates[static_cast<std::size_t>(index)];
    gpu::PipelineDesc desc = ModelPipelineDesc(shader, sampleCount);
    desc.indexed = true;
    desc.cull = state.cull;
    desc.winding = state.winding;
    // The positive bias pushes surfaces slightly back, more so on steep slopes, so that unbiased
    // geometry drawn at the same depth is not hidden by them.
    desc.depth = {.compare = gpu::CompareFunc::LessEqual,
                  .writeEnabled = state.depthWrite,
                  .bias = 1.0f,
                  .biasSlopeScale = 2.0f};
    desc.blend.enabled = state.blend;
    desc.label = "model-surface-pipeline";
    pipelines[static_cast<std::size_t>(index)] = gpu::MakePipeline(desc);
    // The release also covers the pipelines made in earlier rounds; slots not reached yet are
    // skipped if their id is zero.
    if (!gpu::IsValid(pipelines[static_cast<std::size_t>(index)])) {
      ReleaseSurfacePipelines(pipelines);
      return std::unexpected(document::DocumentError{document::DocumentErrorCode::kUnavailable,
                                                     "failed to create a model render pipeline"});
    }
  }
  return {};
}

// Without a running GPU layer the handles are only forgotten, not destroyed. Clearing them makes a
// second call do nothing.
void ReleaseSurfacePipelines(SurfacePipelines& pipelines) {
  if (gpu::IsValid()) {
    for (gpu::Pipeline pipeline : pipelines) {
      if (pipeline.id) gpu::Destroy(pipeline);
    }
  }
  pipelines = {};
}

// Computes the inverse transpose, which keeps normals perpendicular to surfaces under uneven
// scaling. Scaling x by 2 gives a determinant of 2 and a first column of (1, 0, 0) / 2, so x is
// halved. Dividing by the signed determinant matters for mirrored transforms, where the cross
// products alone would point the wrong way. The result does not keep unit length; the fragment
// shader normalizes.
Matrix4 NormalMatrix(const cgmath::Affine3<double>& transform) {
  const double determinant = transform.Determinant();
  // A flattened or non-finite transform would put infinities or NaN into the normals.
  if (determinant == 0.0 || !std::isfinite(determinant)) return kIdentity;
  // The inverse's rows are the axis cross products over the determinant; transposed, they are
  // the columns.
  const std::array<cgmath::Vector3<double>, 3> columns{cgmath::Cross(transform.y_axis, transform.z_axis),
                                                       cgmath::Cross(transform.z_axis, transform.x_axis),
                                                       cgmath::Cross(transform.x_axis, transform.y_axis)};
  Matrix4 result{};
  for (std::size_t c = 0; c < 3; ++c) {
    // Column-major, as the shader's mat4 expects: 4 * c selects the column and the addend the row.
    result[4 * c + 0] = static_cast<float>(columns[c].x / determinant);
    result[4 * c + 1] = static_cast<float>(columns[c].y / determinant);
    result[4 * c + 2] = static_cast<float>(columns[c].z / determinant);
  }
  result[15] = 1.0f;
  return result;
}

// Unpacks the column-major floats, so a(1, 2) reads model[9]. The translation is left empty
// because it does not affect normals.
Matrix4 NormalMatrix(const Matrix4& model) {
  const auto a = [&](std::size_t r, std::size_t c) { return static_cast<double>(model[4 * c + r]); };
  return NormalMatrix(cgmath::Affine3<double>{{a(0, 0), a(1, 0), a(2, 0)}, {a(0, 1), a(1, 1), a(2, 1)},
                                              {a(0, 2), a(1, 2), a(2, 2)}, {}});
}

}  // namespace render::detail
