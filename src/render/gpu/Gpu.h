// The renderer's GPU layer on OpenGL 4.1 core: buffers, images, views, samplers, shaders,
// pipelines and passes behind 32-bit handles, offscreen multisampled targets and readback.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace render::gpu {

// Handles: 0 is none; a destroyed or never-made handle is not valid.
struct Buffer { std::uint32_t id = 0; };
struct Image { std::uint32_t id = 0; };
struct View { std::uint32_t id = 0; };
struct Sampler { std::uint32_t id = 0; };
struct Shader { std::uint32_t id = 0; };
struct Pipeline { std::uint32_t id = 0; };

inline constexpr int kMaxVertexBuffers = 4;
inline constexpr int kMaxVertexAttributes = 8;
inline constexpr int kMaxUniformBlocks = 2;  // per stage
inline constexpr int kMaxTextureBindings = 4;
inline constexpr int kMaxColorAttachments = 4;

enum class Backend : std::uint32_t { GlCore };
enum class PixelFormat : std::uint32_t { None, Rgba8, Bgra8, Depth, DepthStencil };

/// What the layer renders into by default: the window's formats and sample count.
struct Environment {
  PixelFormat colorFormat = PixelFormat::Rgba8;
  PixelFormat depthFormat = PixelFormat::DepthStencil;
  int sampleCount = 1;
};

// Setup ------------------------------------------------------------------------------------

/// Sets the layer up on the OpenGL context current on this thread (4.1 core or later).
/// Fails with a message when no context is current or its version is too old.
[[nodiscard]] std::expected<void, std::string> Setup(const Environment& environment);
/// Destroys every object still alive; the layer is then not valid.
void Shutdown();
/// Set up and not shut down.
[[nodiscard]] bool IsValid();
[[nodiscard]] Backend QueryBackend();
[[nodiscard]] const Environment& QueryEnvironment();
/// Objects alive of each kind together (for tests of release paths).
[[nodiscard]] std::size_t NumLiveObjects();

// Limits -----------------------------------------------------------------------------------

/// Every OpenGL 4.1 implementation makes 2D images at least this wide and high.
inline constexpr int kGuaranteedImageSide = 16384;
/// The widest and highest 2D image the device makes: the driver's figure once set up,
/// kGuaranteedImageSide before (so that CPU-side work sized for images has one bound).
[[nodiscard]] int MaxImageSide();

// Buffers ----------------------------------------------------------------------------------

enum class BufferUsage : std::uint32_t { Immutable, Dynamic };
enum class BufferType : std::uint32_t { Vertex, Index };
struct BufferDesc {
  BufferType type = BufferType::Vertex;
  BufferUsage usage = BufferUsage::Immutable;
  std::span<const std::byte> data;  ///< an immutable buffer's contents
  std::size_t size = 0;             ///< a dynamic buffer's size; data.size() when 0
  const char* label = "";
};
[[nodiscard]] Buffer MakeBuffer(const BufferDesc& desc);
/// An immutable buffer of `size` bytes whose contents `fill` writes once, in place, before
/// the call returns: the caller keeps no copy of its own for the upload. Handle 0 when the
/// buffer could not be made or its contents were lost.
[[nodiscard]] Buffer MakeFilledBuffer(BufferType type, std::size_t size,
                                      const std::function<void(std::span<std::byte>)>& fill, const char* label = "");
/// Replaces the start of a dynamic buffer's contents.
void UpdateBuffer(Buffer buffer, std::span<const std::byte> data);
void Destroy(Buffer buffer);
[[nodiscard]] bool IsValid(Buffer buffer);

/// The bytes of a span of trivially copyable records.
template <typename T>
std::span<const std::byte> AsBytes(std::span<const T> values) {
  return std::as_bytes(values);
}

// Images and views -------------------------------------------------------------------------

enum class ImageUsage : std::uint32_t { Texture, ColorAttachment, ResolveAttachment, DepthStencilAttachment };
struct ImageDesc {
  ImageUsage usage = ImageUsage::Texture;
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::Rgba8;
  int sampleCount = 1;
  std::span<const std::byte> data;  ///< a texture's RGBA8 rows, top row first; may be empty
  const char* label = "";
};
[[nodiscard]] Image MakeImage(const ImageDesc& desc);
void Destroy(Image image);
[[nodiscard]] bool IsValid(Image image);

enum class ViewKind : std::uint32_t { Texture, ColorAttachment, ResolveAttachment, DepthStencilAttachment };
struct ViewDesc {
  ViewKind kind = ViewKind::Texture;
  Image image;
  const char* label = "";
};
/// Fails (handle 0) when the image is not valid or was not made for that use.
[[nodiscard]] View MakeView(const ViewDesc& desc);
void Destroy(View view);
[[nodiscard]] bool IsValid(View view);

enum class Filter : std::uint32_t { Nearest, Linear };
enum class Wrap : std::uint32_t { Repeat, ClampToEdge, MirroredRepeat };
struct SamplerDesc {
  Filter minFilter = Filter::Linear;
  Filter magFilter = Filter::Linear;
  Filter mipmapFilter = Filter::Nearest;
  Wrap wrapU = Wrap::Repeat;
  Wrap wrapV = Wrap::Repeat;
  const char* label = "";
};
[[nodiscard]] Sampler MakeSampler(const SamplerDesc& desc);
void Destroy(Sampler sampler);
[[nodiscard]] bool IsValid(Sampler sampler);

// Shaders ----------------------------------------------------------------------------------

enum class Stage : std::uint32_t { Vertex, Fragment };
/// A uniform block, flattened in GLSL into `uniform vec4 <name>[size / 16]`.
struct UniformBlockDesc {
  const char* name = nullptr;  ///< nullptr: slot unused
  std::size_t size = 0;        ///< bytes, a multiple of 16
};
/// A GLSL sampler2D fed by view slot `view` through sampler slot `sampler`.
struct TextureBindingDesc {
  const char* name = nullptr;  ///< nullptr: unused
  int view = 0;
  int sampler = 0;
};
struct ShaderDesc {
  const char* vertexSource = "";    ///< GLSL "#version 410"
  const char* fragmentSource = "";  ///< GLSL "#version 410"
  /// Vertex attribute i gets location i; nullptr ends the list.
  std::array<const char*, kMaxVertexAttributes> attributes{};
  std::array<UniformBlockDesc, kMaxUniformBlocks> vertexUniforms{};
  std::array<UniformBlockDesc, kMaxUniformBlocks> fragmentUniforms{};
  std::array<TextureBindingDesc, kMaxTextureBindings> textures{};
  const char* label = "";
};
/// Fails (handle 0) when a stage does not compile or the program does not link; the GL
/// log then goes to LastShaderLog().
[[nodiscard]] Shader MakeShader(const ShaderDesc& desc);
void Destroy(Shader shader);
[[nodiscard]] bool IsValid(Shader shader);
[[nodiscard]] const std::string& LastShaderLog();

// Pipelines --------------------------------------------------------------------------------

enum class VertexStep : std::uint32_t { PerVertex, PerInstance };
enum class VertexFormat : std::uint32_t { Invalid, Float1, Float2, Float3, Float4, UInt1 };
enum class Primitive : std::uint32_t { Triangles, Lines, LineStrip, Points };
enum class CullMode : std::uint32_t { None, Front, Back };
enum class FaceWinding : std::uint32_t { CounterClockwise, Clockwise };
enum class CompareFunc : std::uint32_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class BlendFactor : std::uint32_t { Zero, One, SrcAlpha, OneMinusSrcAlpha, DstAlpha, OneMinusDstAlpha };

struct VertexBufferLayout {
  int stride = 0;  ///< 0: unused
  VertexStep step = VertexStep::PerVertex;
};
struct VertexAttribute {
  VertexFormat format = VertexFormat::Invalid;  ///< Invalid ends the list
  int buffer = 0;
  int offset = 0;
};
struct DepthState {
  CompareFunc compare = CompareFunc::Always;
  bool writeEnabled = false;
  float bias = 0.0f;            ///< constant depth offset in units of the depth format
  float biasSlopeScale = 0.0f;  ///< offset per unit of depth slope
};
struct BlendState {
  bool enabled = false;
  BlendFactor srcRgb = BlendFactor::One;
  BlendFactor dstRgb = BlendFactor::Zero;
  BlendFactor srcAlpha = BlendFactor::One;
  BlendFactor dstAlpha = BlendFactor::Zero;
};
/// Straight alpha over what is there: colour weighted by the source's alpha.
inline constexpr BlendState kAlphaOver{.enabled = true,
                                       .srcRgb = BlendFactor::SrcAlpha,
                                       .dstRgb = BlendFactor::OneMinusSrcAlpha,
                                       .srcAlpha = BlendFactor::One,
                                       .dstAlpha = BlendFactor::OneMinusSrcAlpha};
struct PipelineDesc {
  Shader shader;
  std::array<VertexBufferLayout, kMaxVertexBuffers> buffers{};
  std::array<VertexAttribute, kMaxVertexAttributes> attributes{};
  Primitive primitive = Primitive::Triangles;
  bool indexed = false;  ///< 32-bit indices
  CullMode cull = CullMode::None;
  FaceWinding winding = FaceWinding::CounterClockwise;
  DepthState depth;
  BlendState blend;
  int sampleCount = 1;
  const char* label = "";
};
/// Fails (handle 0) when the shader is not valid.
[[nodiscard]] Pipeline MakePipeline(const PipelineDesc& desc);
void Destroy(Pipeline pipeline);
[[nodiscard]] bool IsValid(Pipeline pipeline);

// Passes and drawing -----------------------------------------------------------------------

enum class LoadAction : std::uint32_t { Clear, Load, DontCare };
enum class StoreAction : std::uint32_t { Store, DontCare };
struct ColorAction {
  LoadAction load = LoadAction::Clear;
  StoreAction store = StoreAction::Store;
  std::array<float, 4> clear{0.5f, 0.5f, 0.5f, 1.0f};
};
struct DepthAction {
  LoadAction load = LoadAction::Clear;
  StoreAction store = StoreAction::Store;
  float clear = 1.0f;
};
struct StencilAction {
  LoadAction load = LoadAction::Clear;
  StoreAction store = StoreAction::DontCare;
  std::uint8_t clear = 0;
};
struct PassAction {
  std::array<ColorAction, kMaxColorAttachments> colors{};
  DepthAction depth;
  StencilAction stencil;
};
/// Offscreen attachments; a pass whose colour views are all none draws into the window.
struct Attachments {
  std::array<View, kMaxColorAttachments> colors{};
  std::array<View, kMaxColorAttachments> resolves{};  ///< resolved when the pass ends
  View depthStencil;
};
/// The window's default framebuffer, for passes without attachments.
struct Swapchain {
  int width = 0;
  int height = 0;
};
struct Pass {
  PassAction action;
  Attachments attachments;
  Swapchain swapchain;
  const char* label = "";
};
struct Bindings {
  std::array<Buffer, kMaxVertexBuffers> vertexBuffers{};
  std::array<int, kMaxVertexBuffers> vertexBufferOffsets{};
  Buffer indexBuffer;
  std::array<View, kMaxTextureBindings> views{};
  std::array<Sampler, kMaxTextureBindings> samplers{};
};

/// Begins a pass; only one is open at a time. Draws outside a pass are ignored.
void BeginPass(const Pass& pass);
/// The pass's drawing area; x and y from the bottom-left corner, or from the top-left one.
void ApplyViewport(int x, int y, int width, int height, bool originTopLeft = false);
/// Draws only inside the rectangle, until the pass ends or ResetViewport.
void ApplyScissorRect(int x, int y, int width, int height, bool originTopLeft = false);
/// The whole pass again, without a scissor rectangle.
void ResetViewport();
void ApplyPipeline(Pipeline pipeline);
void ApplyBindings(const Bindings& bindings);
/// Uploads a uniform block of the applied pipeline's shader (`data` at most the block size).
void ApplyUniforms(Stage stage, int slot, std::span<const std::byte> data);
/// Draws `count` vertices (or indices) from `base`, `instances` times.
void Draw(int base, int count, int instances);
/// Ends the pass: resolves multisampled colour into the resolve attachments by a blit and
/// discards what the store actions do not keep.
void EndPass();
/// Copies a single-sampled colour image of the window's size into the window's back buffer,
/// pixel for pixel; false (nothing copied) for another image, a size that differs, or while a
/// pass is open.
bool CopyImageToWindow(Image image, int windowWidth, int windowHeight);
/// Ends the frame's GPU work (flushes commands).
void Commit();
/// Waits until the GPU has carried out every command issued (for measuring a frame).
void Finish();
/// Draws issued since Setup (for tests: a skipped draw does not count).
[[nodiscard]] std::uint64_t NumDraws();
/// Buffers made since Setup (for tests: a reused mesh makes none).
[[nodiscard]] std::uint64_t NumBuffersMade();

// Readback ---------------------------------------------------------------------------------

/// The pixels of a single-sampled colour image as RGBA8, width · 4 bytes a row, top row
/// first (GL's bottom-up rows flipped). Waits for the GPU.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> ReadImagePixels(Image image);
struct ImageInfo {
  int width = 0;
  int height = 0;
  int sampleCount = 0;
  PixelFormat format = PixelFormat::None;
};
[[nodiscard]] ImageInfo QueryImageInfo(Image image);

}  // namespace render::gpu
