// The GPU layer on OpenGL 4.1 core: object pools behind 32-bit handles and the GL calls.
#include "render/gpu/Gpu.h"

// Must stand before the include: glcorearb.h declares the GL functions themselves, and not just
// their pointer types, only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace render::gpu {
namespace {

// A handle is the slot index + 1 in the low 16 bits and the slot's generation above them,
// so a handle of a destroyed object never names the object that later takes its slot.
template <typename T>
class Pool {
 public:
  // Stores the value in the most recently freed slot, or in a new one, and returns its handle. A
  // result of 0 means the pool is full; the value is then dropped, so the caller must delete the
  // GL object it names.
  std::uint32_t Add(T value) {
    std::size_t index = 0;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      // The index + 1 has to fit in 16 bits, which allows 65535 slots.
      if (slots_.size() >= 0xFFFF) return 0;
      index = slots_.size();
      slots_.push_back({});
    }
    Slot& slot = slots_[index];
    slot.generation = static_cast<std::uint16_t>(slot.generation + 1 == 0 ? 1 : slot.generation + 1);
    slot.value = std::move(value);
    ++live_;
    // The first object in slot 2 gets generation 1 and the handle 0x10003; after its removal the
    // next one there gets 0x20003. As index + 1 is at least 1, no handle is 0.
    return (static_cast<std::uint32_t>(slot.generation) << 16) | static_cast<std::uint32_t>(index + 1);
  }
  // Returns null for the handle 0, an index beyond the slots, a free slot or an old generation.
  // The pointer leads into slots_, so an Add that grows the vector makes it dangle: don't keep it
  // across one.
  T* Find(std::uint32_t handle) {
    const std::uint32_t index = (handle & 0xFFFF);
    if (index == 0 || index > slots_.size()) return nullptr;
    Slot& slot = slots_[index - 1];
    if (!slot.value || slot.generation != (handle >> 16)) return nullptr;
    return &*slot.value;
  }
  // Moves the value out, so that the caller can delete the GL object after the handle has died. A
  // second removal with the same handle finds nothing, which makes a repeated Destroy harmless.
  std::optional<T> Remove(std::uint32_t handle) {
    if (!Find(handle)) return std::nullopt;
    const std::size_t index = (handle & 0xFFFF) - 1;
    std::optional<T> value = std::move(slots_[index].value);
    // A moved-from optional still counts as filled; without the reset Find would go on accepting
    // the handle.
    slots_[index].value.reset();
    free_.push_back(index);
    --live_;
    return value;
  }
  template <typename F>
  void ForEach(F&& f) {
    for (Slot& slot : slots_) {
      if (slot.value) f(*slot.value);
    }
  }
  // Forgets the records without touching GL, so Shutdown first runs ForEach on the pools whose
  // records own GL objects.
  void Clear() {
    slots_.clear();
    free_.clear();
    live_ = 0;
  }
  std::size_t Live() const { return live_; }

 private:
  // The generation outlives the value: a free slot has an empty optional but keeps its count for
  // the next Add.
  struct Slot {
    std::uint16_t generation = 0;
    std::optional<T> value;
  };
  std::vector<Slot> slots_;
  std::vector<std::size_t> free_;
  std::size_t live_ = 0;
};

struct BufferRecord {
  GLuint gl = 0;
  GLenum target = GL_ARRAY_BUFFER;
  std::size_t size = 0;
  BufferUsage usage = BufferUsage::Immutable;
};
// MakeImage fills exactly one of the two GL names, depending on the sample count; the other stays
// 0, and AttachImage and the readback code tell the kinds apart by that.
struct ImageRecord {
  GLuint texture = 0;       // single-sampled images
  GLuint renderbuffer = 0;  // multisampled attachments
  ImageUsage usage = ImageUsage::Texture;
  ImageInfo info;
};
// Refers to the image by handle and does not own it. Destroying the image leaves the view in its
// pool, but lookups through it then find nothing.
struct ViewRecord {
  ViewKind kind = ViewKind::Texture;
  Image image;
};
struct SamplerRecord {
  GLuint gl = 0;
};
// A location of -1 marks a block that was not declared or that the linked program does not use;
// ApplyUniforms skips it. The size is in bytes and bounds the data accepted.
struct UniformSlot {
  GLint location = -1;
  std::size_t size = 0;
};
struct ShaderRecord {
  GLuint program = 0;
  std::array<UniformSlot, kMaxUniformBlocks> vertexUniforms{};
  std::array<UniformSlot, kMaxUniformBlocks> fragmentUniforms{};
  std::array<TextureBindingDesc, kMaxTextureBindings> textures{};
};
// GL 4.1 has no pipeline object, so this is just the description; ApplyPipeline turns it into
// separate state calls.
struct PipelineRecord {
  PipelineDesc desc;
};

// What EndPass needs to finish a pass. BeginPass fills a local copy and moves it into State once
// the target is known to be usable, so a failed start leaves no half-open pass.
struct PassState {
  bool open = false;
  GLuint framebuffer = 0;  // 0: the window
  // These names are also in ownFramebuffers, which is the list EndPass deletes from.
  std::vector<std::pair<GLuint, GLuint>> resolves;  // (source fb, target fb) per attachment
  std::vector<GLuint> ownFramebuffers;
  int width = 0;
  int height = 0;
  PassAction action;
  bool hasDepth = false;
  bool depthStencil = false;
};

// The one state of the layer, shared by the functions below. Its objects belong to the GL context
// that was current in Setup, so later calls need that context, or one sharing its objects where no
// vertex array or framebuffer is involved.
struct State {
  bool valid = false;
  Environment environment;
  GLuint vertexArray = 0;
  Pool<BufferRecord> buffers;
  Pool<ImageRecord> images;
  Pool<ViewRecord> views;
  Pool<SamplerRecord> samplers;
  Pool<ShaderRecord> shaders;
  Pool<PipelineRecord> pipelines;
  PassState pass;
  // A copy rather than a handle, so destroying the pipeline during the pass leaves its layout
  // usable. When empty, ApplyBindings, ApplyUniforms and Draw do nothing.
  std::optional<PipelineDesc> pipeline;  // the applied pipeline of the open pass
  GLuint program = 0;
  /// Made once: the framebuffer a colour texture is attached to while it is read or copied.
  GLuint readFramebuffer = 0;
  std::uint64_t draws = 0;
  std::uint64_t buffersMade = 0;
  std::string shaderLog;
};

State& Gpu() {
  static State state;
  return state;
}

/// Binds `texture` as the read framebuffer's colour, true when it can be read from; every
/// caller then calls DetachReadTexture, so no texture stays attached.
bool AttachReadTexture(State& s, GLuint texture) {
  if (s.readFramebuffer == 0) glGenFramebuffers(1, &s.readFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s.readFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  return glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// GL keeps the storage of a deleted texture while a framebuffer that is not bound still holds it,
// so the long-lived read framebuffer must let go after each use. Reading then goes back to the
// window's framebuffer.
void DetachReadTexture() {
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

GLenum ToGl(CompareFunc f) {
  switch (f) {
    case CompareFunc::Never: return GL_NEVER;
    case CompareFunc::Less: return GL_LESS;
    case CompareFunc::Equal: return GL_EQUAL;
    case CompareFunc::LessEqual: return GL_LEQUAL;
    case CompareFunc::Greater: return GL_GREATER;
    case CompareFunc::NotEqual: return GL_NOTEQUAL;
    case CompareFunc::GreaterEqual: return GL_GEQUAL;
    case CompareFunc::Always: return GL_ALWAYS;
  }
  return GL_ALWAYS;
}

GLenum ToGl(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
  }
  return GL_ONE;
}

GLenum ToGl(Primitive p) {
  switch (p) {
    case Primitive::Triangles: return GL_TRIANGLES;
    case Primitive::Lines: return GL_LINES;
    case Primitive::LineStrip: return GL_LINE_STRIP;
    case Primitive::Points: return GL_POINTS;
  }
  return GL_TRIANGLES;
}

GLenum ToGl(Filter f) { return f == Filter::Nearest ? GL_NEAREST : GL_LINEAR; }

GLenum ToGl(Wrap w) {
  switch (w) {
    case Wrap::Repeat: return GL_REPEAT;
    case Wrap::ClampToEdge: return GL_CLAMP_TO_EDGE;
    case Wrap::MirroredRepeat: return GL_MIRRORED_REPEAT;
  }
  return GL_REPEAT;
}

struct GlFormat {
  GLenum internal = 0;
  GLenum format = 0;
  GLenum type = 0;
};

// Both colour formats are stored as GL_RGBA8 and differ only in the byte order expected of
// uploaded data. None has no GL counterpart and gives an empty result, which MakeImage refuses.
std::optional<GlFormat> ToGl(PixelFormat f) {
  switch (f) {
    case PixelFormat::Rgba8: return GlFormat{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case PixelFormat::Bgra8: return GlFormat{GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case PixelFormat::Depth: return GlFormat{GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
    case PixelFormat::DepthStencil: return GlFormat{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    case PixelFormat::None: return std::nullopt;
  }
  return std::nullopt;
}

bool IsDepthFormat(PixelFormat f) { return f == PixelFormat::Depth || f == PixelFormat::DepthStencil; }

void DeleteImage(ImageRecord& image) {
  if (image.texture) glDeleteTextures(1, &image.texture);
  if (image.renderbuffer) glDeleteRenderbuffers(1, &image.renderbuffer);
}

// Attaches a view's image to the bound draw framebuffer.
void AttachImage(GLenum attachment, const ImageRecord& image) {
  // Multisampled images live in renderbuffers and the others in textures, and GL attaches the two
  // through different calls. GL_FRAMEBUFFER must already be bound to the framebuffer being built.
  if (image.renderbuffer) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, image.renderbuffer);
  } else {
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, image.texture, 0);
  }
}

// Follows view to image through both pools and gives null when either is gone, so a view of a
// destroyed image acts like an empty one. BeginPass uses this to find the end of the attachment
// list.
const ImageRecord* ImageOfView(View view) {
  State& s = Gpu();
  const ViewRecord* record = s.views.Find(view.id);
  return record ? s.images.Find(record->image.id) : nullptr;
}

// Returns 0 on failure, with the compiler's message in log and the shader object already deleted.
// On success the caller owns the shader and must delete it.
GLuint CompileStage(GLenum stage, const char* source, std::string& log) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the closing zero and is 0 when there is no message, so at least
    // one byte is kept.
    std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    log = std::move(text);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Sets each piece of state it manages in both directions, on as well as off, so nothing carries
// over from the pipeline applied before.
void ApplyPipelineState(const PipelineDesc& desc) {
  // GL writes depth only while the depth test is enabled. A pipeline that accepts each fragment
  // but writes depth therefore has to keep the test on with GL_ALWAYS.
  if (desc.depth.compare == CompareFunc::Always && !desc.depth.writeEnabled) {
    glDisable(GL_DEPTH_TEST);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(ToGl(desc.depth.compare));
  }
  glDepthMask(desc.depth.writeEnabled ? GL_TRUE : GL_FALSE);
  if (desc.depth.bias != 0.0f || desc.depth.biasSlopeScale != 0.0f) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    // GL takes the slope factor first and the constant units second. The offset is enabled for
    // filled polygons only, so lines and points get no bias.
    glPolygonOffset(desc.depth.biasSlopeScale, desc.depth.bias);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  if (desc.blend.enabled) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(ToGl(desc.blend.srcRgb), ToGl(desc.blend.dstRgb), ToGl(desc.blend.srcAlpha),
                        ToGl(desc.blend.dstAlpha));
    glBlendEquation(GL_FUNC_ADD);
  } else {
    glDisable(GL_BLEND);
  }
  if (desc.cull == CullMode::None) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(desc.cull == CullMode::Front ? GL_FRONT : GL_BACK);
  }
  glFrontFace(desc.winding == FaceWinding::CounterClockwise ? GL_CCW : GL_CW);
  if (desc.sampleCount > 1) {
    glEnable(GL_MULTISAMPLE);
  } else {
    glDisable(GL_MULTISAMPLE);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace

// Setup ------------------------------------------------------------------------------------

std::expected<void, std::string> Setup(const Environment& environment) {
  State& s = Gpu();
  // A second Setup would overwrite the vertex array name and lose the object; Shutdown has to come
  // first.
  if (s.valid) return std::unexpected(std::string("the GPU layer is already set up"));
  const GLubyte* version = glGetString(GL_VERSION);
  // glGetString returns null when no context is current, so this check must come before the other
  // GL queries.
  if (version == nullptr) return std::unexpected(std::string("no OpenGL context is current"));
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Version 4.1 becomes 41 and passes; 3.3 becomes 33 and is refused.
  if (major * 10 + minor < 41) {
    return std::unexpected("OpenGL 4.1 is needed, the context offers " + std::to_string(major) + "." +
                           std::to_string(minor));
  }
  s.environment = environment;
  // A core profile refuses vertex attribute setup and drawing without a bound vertex array. This
  // one stays bound until Shutdown, and ApplyBindings rewrites its contents.
  glGenVertexArrays(1, &s.vertexArray);
  glBindVertexArray(s.vertexArray);
  // Rows are exchanged tightly packed, which is the layout the size computations in MakeImage and
  // ReadImagePixels assume.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  s.valid = true;
  s.draws = 0;
  s.buffersMade = 0;
  return {};
}

// Deletes the GL objects still held by the pools and returns to the state before Setup. It must
// run while the context is current; a second call returns at once.
void Shutdown() {
  State& s = Gpu();
  if (!s.valid) return;
  // Pipelines and views hold no GL objects, so clearing their pools is enough.
  s.pipelines.Clear();
  s.shaders.ForEach([](ShaderRecord& r) { glDeleteProgram(r.program); });
  s.shaders.Clear();
  s.samplers.ForEach([](SamplerRecord& r) { glDeleteSamplers(1, &r.gl); });
  s.samplers.Clear();
  s.views.Clear();
  s.images.ForEach([](ImageRecord& r) { DeleteImage(r); });
  s.images.Clear();
  s.buffers.ForEach([](BufferRecord& r) { glDeleteBuffers(1, &r.gl); });
  s.buffers.Clear();
  if (s.readFramebuffer != 0) glDeleteFramebuffers(1, &s.readFramebuffer);
  s.readFramebuffer = 0;
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &s.vertexArray);
  s.vertexArray = 0;
  s.pipeline.reset();
  s.pass = {};
  s.valid = false;
}

bool IsValid() { return Gpu().valid; }
Backend QueryBackend() { return Backend::GlCore; }
const Environment& QueryEnvironment() { return Gpu().environment; }

std::size_t NumLiveObjects() {
  State& s = Gpu();
  return s.buffers.Live() + s.images.Live() + s.views.Live() + s.samplers.Live() + s.shaders.Live() +
         s.pipelines.Live();
}

// Buffers ----------------------------------------------------------------------------------

namespace {

/// Hands out a handle to a made buffer, or deletes it when no handle is left.
Buffer KeepBuffer(State& s, const BufferRecord& record) {
  const std::uint32_t id = s.buffers.Add(record);
  if (id == 0) {
    glDeleteBuffers(1, &record.gl);
    return {};
  }
  ++s.buffersMade;
  return {id};
}

}  // namespace

// Returns an empty handle on failure. A size of 0 means the size of the data. An immutable buffer
// must bring its whole contents here, since UpdateBuffer refuses to change it later.
Buffer MakeBuffer(const BufferDesc& desc) {
  State& s = Gpu();
  if (!s.valid) return {};
  const std::size_t size = desc.size != 0 ? desc.size : desc.data.size();
  if (size == 0) return {};
  if (desc.usage == BufferUsage::Immutable && desc.data.size() < size) return {};
  BufferRecord record;
  record.target = desc.type == BufferType::Index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  record.size = size;
  record.usage = desc.usage;
  glGenBuffers(1, &record.gl);
  // The element binding belongs to the vertex array; upload through the array target.
  glBindBuffer(GL_COPY_WRITE_BUFFER, record.gl);
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), desc.data.empty() ? nullptr : desc.data.data(),
               desc.usage == BufferUsage::Immutable ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  // Catches a failed allocation, such as GL_OUT_OF_MEMORY, before a handle is given out for a
  // buffer without storage.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &record.gl);
    return {};
  }
  return KeepBuffer(s, record);
}

// Lets fill write straight into the mapped GL store, which saves a second copy of large data in
// memory. The span starts with undefined contents, so fill must write each byte the draws will
// read and must not read from it.
Buffer MakeFilledBuffer(BufferType type, std::size_t size, const std::function<void(std::span<std::byte>)>& fill,
                        const char* /*label*/) {
  State& s = Gpu();
  if (!s.valid || size == 0 || !fill) return {};
  BufferRecord record;
  record.target = type == BufferType::Index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  record.size = size;
  record.usage = BufferUsage::Immutable;
  glGenBuffers(1, &record.gl);
  glBindBuffer(GL_COPY_WRITE_BUFFER, record.gl);
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STATIC_DRAW);
  // Mapping is tried only if the allocation succeeded; a null pointer from either step leads to
  // the deletion below, and fill is not called.
  void* mapped = glGetError() == GL_NO_ERROR
                     ? glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(size),
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)
                     : nullptr;
  bool kept = false;
  if (mapped != nullptr) {
    fill(std::span(static_cast<std::byte*>(mapped), size));
    // False when the store was lost while mapped: its contents are then undefined.
    kept = glUnmapBuffer(GL_COPY_WRITE_BUFFER) == GL_TRUE;
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (!kept || glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &record.gl);
    return {};
  }
  return KeepBuffer(s, record);
}

// Writes from the start of the buffer and cuts off data beyond its size; bytes after shorter data
// keep their old values. Immutable buffers and dead handles are ignored silently.
void UpdateBuffer(Buffer buffer, std::span<const std::byte> data) {
  BufferRecord* record = Gpu().buffers.Find(buffer.id);
  if (!record || record->usage != BufferUsage::Dynamic || data.empty()) return;
  const std::size_t size = std::min(data.size(), record->size);
  glBindBuffer(GL_COPY_WRITE_BUFFER, record->gl);
  glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(size), data.data());
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void Destroy(Buffer buffer) {
  if (auto record = Gpu().buffers.Remove(buffer.id)) glDeleteBuffers(1, &record->gl);
}
bool IsValid(Buffer buffer) { return Gpu().buffers.Find(buffer.id) != nullptr; }

// Images and views -------------------------------------------------------------------------

Image MakeImage(const ImageDesc& desc) {
  State& s = Gpu();
  if (!s.valid || desc.width < 1 || desc.height < 1 || desc.sampleCount < 1) return {};
  const std::optional<GlFormat> format = ToGl(desc.format);
  if (!format) return {};
  const bool depth = IsDepthFormat(desc.format);
  // Depth formats and the depth-stencil usage must come together: an Rgba8 image for depth is
  // refused, and so is a Depth image used as a plain texture.
  if ((desc.usage == ImageUsage::DepthStencilAttachment) != depth) return {};
  GLint maxSize = 0, maxSamples = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  if (desc.width > maxSize || desc.height > maxSize || desc.sampleCount > std::max(maxSamples, 1)) return {};
  // Images that are sampled or resolved into must hold one sample per pixel; only the colour and
  // depth attachments may be multisampled.
  if (desc.sampleCount > 1 && (desc.usage == ImageUsage::Texture || desc.usage == ImageUsage::ResolveAttachment)) {
    return {};
  }
  // Clears errors left by earlier calls, so that the check after the allocation reports on this
  // image alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  ImageRecord record;
  record.usage = desc.usage;
  record.info = {desc.width, desc.height, desc.sampleCount, desc.format};
  if (desc.sampleCount > 1) {
    glGenRenderbuffers(1, &record.renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, record.renderbuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, desc.sampleCount, format->internal, desc.width, desc.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
  } else {
    glGenTextures(1, &record.texture);
    glBindTexture(GL_TEXTURE_2D, record.texture);
    // There is just the base level; limiting the range to it keeps the texture complete without
    // mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Both colour formats take 4 bytes per pixel, so 100 x 50 needs 20000 bytes. With less data
    // nothing is uploaded and the pixels stay undefined until something is drawn; data for a depth
    // image is ignored.
    const std::size_t needed = static_cast<std::size_t>(desc.width) * static_cast<std::size_t>(desc.height) * 4;
    const bool upload = !depth && desc.data.size() >= needed;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format->internal), desc.width, desc.height, 0, format->format,
                 format->type, upload ? desc.data.data() : nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  if (glGetError() != GL_NO_ERROR) {
    DeleteImage(record);
    return {};
  }
  const std::uint32_t id = s.images.Add(record);
  // With the pool full there is no handle through which the image could ever be destroyed, so it
  // is deleted now and the empty handle 0 is returned.
  if (id == 0) DeleteImage(record);
  return {id};
}

void Destroy(Image image) {
  if (auto record = Gpu().images.Remove(image.id)) DeleteImage(*record);
}
// Falls back to the constant while the layer is not set up or when the query gives nothing, so the
// result can be used before Setup.
int MaxImageSide() {
  if (!IsValid()) return kGuaranteedImageSide;
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  return side > 0 ? static_cast<int>(side) : kGuaranteedImageSide;
}

bool IsValid(Image image) { return Gpu().images.Find(image.id) != nullptr; }

ImageInfo QueryImageInfo(Image image) {
  const ImageRecord* record = Gpu().images.Find(image.id);
  return record ? record->info : ImageInfo{};
}

View MakeView(const ViewDesc& desc) {
  State& s = Gpu();
  const ImageRecord* image = s.images.Find(desc.image.id);
  if (!s.valid || !image) return {};
  // A view must match the usage the image was made with; a colour attachment, for instance, cannot
  // get a texture view even if it is single-sampled.
  const bool fits = [&] {
    switch (desc.kind) {
      case ViewKind::Texture: return image->usage == ImageUsage::Texture && image->texture != 0;
      case ViewKind::ColorAttachment: return image->usage == ImageUsage::ColorAttachment;
      case ViewKind::ResolveAttachment: return image->usage == ImageUsage::ResolveAttachment;
      case ViewKind::DepthStencilAttachment: return image->usage == ImageUsage::DepthStencilAttachment;
    }
    return false;
  }();
  if (!fits) return {};
  return {s.views.Add({desc.kind, desc.image})};
}

void Destroy(View view) { (void)Gpu().views.Remove(view.id); }
// Valid only while the image lives too; the live count still includes a view whose image is gone
// until the view itself is destroyed.
bool IsValid(View view) {
  const ViewRecord* record = Gpu().views.Find(view.id);
  return record && IsValid(record->image);
}

// Once bound to a unit, a sampler overrides the filter and wrap settings of the texture there,
// including the GL_NEAREST set in MakeImage.
Sampler MakeSampler(const SamplerDesc& desc) {
  State& s = Gpu();
  if (!s.valid) return {};
  SamplerRecord record;
  glGenSamplers(1, &record.gl);
  glSamplerParameteri(record.gl, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(ToGl(desc.minFilter)));
  glSamplerParameteri(record.gl, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(ToGl(desc.magFilter)));
  glSamplerParameteri(record.gl, GL_TEXTURE_WRAP_S, static_cast<GLint>(ToGl(desc.wrapU)));
  glSamplerParameteri(record.gl, GL_TEXTURE_WRAP_T, static_cast<GLint>(ToGl(desc.wrapV)));
  const std::uint32_t id = s.samplers.Add(record);
  if (id == 0) glDeleteSamplers(1, &record.gl);
  return {id};
}

void Destroy(Sampler sampler) {
  if (auto record = Gpu().samplers.Remove(sampler.id)) glDeleteSamplers(1, &record->gl);
}
bool IsValid(Sampler sampler) { return Gpu().samplers.Find(sampler.id) != nullptr; }

// Shaders ----------------------------------------------------------------------------------

Shader MakeShader(const ShaderDesc& desc) {
  State& s = Gpu();
  if (!s.valid) return {};
  s.shaderLog.clear();
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, desc.vertexSource, s.shaderLog);
  if (vs == 0) return {};
  const GLuint fs = CompileStage(GL_FRAGMENT_SHADER, desc.fragmentSource, s.shaderLog);
  if (fs == 0) {
    glDeleteShader(vs);
    return {};
  }
  ShaderRecord record;
  record.program = glCreateProgram();
  glAttachShader(record.program, vs);
  glAttachShader(record.program, fs);
  // Attribute i gets location i, which ApplyBindings relies on when it uses the attribute's index
  // as its location. This has to precede the link, because GL reads the bindings only then. The
  // list ends at the first null name.
  for (std::size_t i = 0; i < desc.attributes.size() && desc.attributes[i]; ++i) {
    glBindAttribLocation(record.program, static_cast<GLuint>(i), desc.attributes[i]);
  }
  glLinkProgram(record.program);
  // The linked program no longer needs the stages; GL frees them once they are detached or the
  // program is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(record.program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(record.program, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(record.program, length, nullptr, text.data());
    s.shaderLog = std::move(text);
    glDeleteProgram(record.program);
    return {};
  }
  auto locate = [&](const std::array<UniformBlockDesc, kMaxUniformBlocks>& blocks,
                    std::array<UniformSlot, kMaxUniformBlocks>& slots) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].name == nullptr) continue;
      // GL answers -1 for a name the program does not use, so a uniform the linker removed is
      // skipped later without an error.
      slots[i] = {glGetUniformLocation(record.program, blocks[i].name), blocks[i].size};
    }
  };
  locate(desc.vertexUniforms, record.vertexUniforms);
  locate(desc.fragmentUniforms, record.fragmentUniforms);
  record.textures = desc.textures;
  // glUniform1i acts on the program in use. The texture units never change afterwards, so setting
  // them once here is enough: the number stored is the index of the view in Bindings, which
  // ApplyBindings also uses as the unit.
  glUseProgram(record.program);
  for (const TextureBindingDesc& texture : desc.textures) {
    if (texture.name == nullptr) continue;
    glUniform1i(glGetUniformLocation(record.program, texture.name), texture.view);
  }
  glUseProgram(0);
  const std::uint32_t id = s.shaders.Add(record);
  if (id == 0) glDeleteProgram(record.program);
  return {id};
}

void Destroy(Shader shader) {
  if (auto record = Gpu().shaders.Remove(shader.id)) glDeleteProgram(record->program);
}
bool IsValid(Shader shader) { return Gpu().shaders.Find(shader.id) != nullptr; }
const std::string& LastShaderLog() { return Gpu().shaderLog; }

// Pipelines --------------------------------------------------------------------------------

Pipeline MakePipeline(const PipelineDesc& desc) {
  State& s = Gpu();
  if (!s.valid || !IsValid(desc.shader)) return {};
  // The attributes end at the first Invalid format; later entries are neither checked nor used. An
  // attribute needs a buffer index in range and a positive stride in that buffer's layout.
  for (const VertexAttribute& attribute : desc.attributes) {
    if (attribute.format == VertexFormat::Invalid) break;
    if (attribute.buffer < 0 || attribute.buffer >= kMaxVertexBuffers || desc.buffers[attribute.buffer].stride <= 0) {
      return {};
    }
  }
  return {s.pipelines.Add({desc})};
}

void Destroy(Pipeline pipeline) { (void)Gpu().pipelines.Remove(pipeline.id); }
bool IsValid(Pipeline pipeline) {
  const PipelineRecord* record = Gpu().pipelines.Find(pipeline.id);
  return record && IsValid(record->desc.shader);
}

// Passes and drawing -----------------------------------------------------------------------

void BeginPass(const Pass& pass) {
  State& s = Gpu();
  if (!s.valid || s.pass.open) return;
  PassState state;
  state.action = pass.action;
  const ImageRecord* first = ImageOfView(pass.attachments.colors[0]);
  if (first != nullptr) {
    glGenFramebuffers(1, &state.framebuffer);
    state.ownFramebuffers.push_back(state.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, state.framebuffer);
    std::vector<GLenum> drawBuffers;
    for (int i = 0; i < kMaxColorAttachments; ++i) {
      const ImageRecord* image = ImageOfView(pass.attachments.colors[i]);
      // Colour attachments have to be contiguous: the first gap ends the list, and views after it
      // are not drawn to.
      if (!image) break;
      AttachImage(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), *image);
      drawBuffers.push_back(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
    }
    if (const ImageRecord* depth = ImageOfView(pass.attachments.depthStencil)) {
      state.depthStencil = depth->info.format == PixelFormat::DepthStencil;
      // An image with stencil needs the combined attachment point, or its stencil part would stay
      // unattached.
      AttachImage(state.depthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, *depth);
      state.hasDepth = true;
    }
    glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    // On an incomplete framebuffer the pass stays closed, and the apply and draw calls up to the
    // next successful BeginPass do nothing.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &state.framebuffer);
      return;
    }
    state.width = first->info.width;
    state.height = first->info.height;
    // A blit reads one colour buffer, so each attachment to resolve gets its own pair of
    // framebuffers with the image at attachment 0. They are made here and used by EndPass.
    for (int i = 0; i < kMaxColorAttachments; ++i) {
      const ImageRecord* source = ImageOfView(pass.attachments.colors[i]);
      const ImageRecord* target = ImageOfView(pass.attachments.resolves[i]);
      if (!source || !target) continue;
      GLuint read = 0, draw = 0;
      glGenFramebuffers(1, &read);
      glBindFramebuffer(GL_FRAMEBUFFER, read);
      AttachImage(GL_COLOR_ATTACHMENT0, *source);
      glGenFramebuffers(1, &draw);
      glBindFramebuffer(GL_FRAMEBUFFER, draw);
      AttachImage(GL_COLOR_ATTACHMENT0, *target);
      state.ownFramebuffers.push_back(read);
      state.ownFramebuffers.push_back(draw);
      state.resolves.emplace_back(read, draw);
    }
    // The loop above leaves other framebuffers bound; the clears and draws must go to the pass's
    // own.
    glBindFramebuffer(GL_FRAMEBUFFER, state.framebuffer);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    state.width = pass.swapchain.width;
    state.height = pass.swapchain.height;
    state.hasDepth = true;
  }
  state.open = true;
  glViewport(0, 0, state.width, state.height);
  // Clears obey the scissor rectangle and the write masks. Without these resets, a pipeline with
  // depth writes off in the previous pass would keep the depth buffer from being cleared.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  for (int i = 0; i < kMaxColorAttachments; ++i) {
    if (state.framebuffer != 0 && !ImageOfView(pass.attachments.colors[i])) break;
    // The window has a single colour buffer, so only action 0 counts for it.
    if (state.framebuffer == 0 && i > 0) break;
    if (pass.action.colors[i].load == LoadAction::Clear) {
      if (state.framebuffer == 0) {
        const auto& c = pass.action.colors[0].clear;
        glClearColor(c[0], c[1], c[2], c[3]);
        glClear(GL_COLOR_BUFFER_BIT);
      } else {
        // Clears attachment i alone; glClear would give one colour to each draw buffer.
        glClearBufferfv(GL_COLOR, i, pass.action.colors[i].clear.data());
      }
    }
  }
  if (state.hasDepth) {
    const bool clearDepth = pass.action.depth.load == LoadAction::Clear;
    const bool clearStencil = pass.action.stencil.load == LoadAction::Clear;
    if (clearDepth && clearStencil) {
      glClearBufferfi(GL_DEPTH_STENCIL, 0, pass.action.depth.clear, pass.action.stencil.clear);
    } else if (clearDepth) {
      glClearBufferfv(GL_DEPTH, 0, &pass.action.depth.clear);
    } else if (clearStencil) {
      const GLint stencil = pass.action.stencil.clear;
      glClearBufferiv(GL_STENCIL, 0, &stencil);
    }
  }
  s.pass = std::move(state);
  // A pipeline does not carry over: each pass has to call ApplyPipeline before its first draw.
  s.pipeline.reset();
}

namespace {

/// The rectangle from the pass's bottom-left corner, with no negative size.
std::array<int, 4> PassRect(const PassState& pass, int x, int y, int width, int height, bool originTopLeft) {
  // GL rejects negative sizes. The clamp comes first because the height also enters the flipped y.
  width = std::max(width, 0);
  height = std::max(height, 0);
  // GL counts y from the bottom. In a pass 600 high, a rectangle at y = 10 from the top with
  // height 100 starts at 600 - 110 = 490.
  return {x, originTopLeft ? pass.height - (y + height) : y, width, height};
}

}  // namespace

void ApplyViewport(int x, int y, int width, int height, bool originTopLeft) {
  const PassState& pass = Gpu().pass;
  if (!pass.open) return;
  const std::array<int, 4> r = PassRect(pass, x, y, width, height, originTopLeft);
  glViewport(r[0], r[1], r[2], r[3]);
}

// The clipping stays on for later draws until ResetViewport or the next BeginPass turns it off.
void ApplyScissorRect(int x, int y, int width, int height, bool originTopLeft) {
  const PassState& pass = Gpu().pass;
  if (!pass.open) return;
  const std::array<int, 4> r = PassRect(pass, x, y, width, height, originTopLeft);
  glEnable(GL_SCISSOR_TEST);
  glScissor(r[0], r[1], r[2], r[3]);
}

void ResetViewport() {
  const PassState& pass = Gpu().pass;
  if (!pass.open) return;
  glViewport(0, 0, pass.width, pass.height);
  glDisable(GL_SCISSOR_TEST);
}

// Must come before ApplyBindings, ApplyUniforms and Draw, which read the pipeline stored here. The
// old one is dropped first, so with a dead handle the following draws are skipped instead of
// running with the previous state.
void ApplyPipeline(Pipeline pipeline) {
  State& s = Gpu();
  s.pipeline.reset();
  if (!s.pass.open) return;
  const PipelineRecord* record = s.pipelines.Find(pipeline.id);
  if (!record) return;
  const ShaderRecord* shader = s.shaders.Find(record->desc.shader.id);
  if (!shader) return;
  ApplyPipelineState(record->desc);
  glUseProgram(shader->program);
  s.program = shader->program;
  s.pipeline = record->desc;
  // Arrays enabled for the previous pipeline would still be read by the next draw; ApplyBindings
  // enables those this one needs.
  for (GLuint i = 0; i < static_cast<GLuint>(kMaxVertexAttributes); ++i) glDisableVertexAttribArray(i);
}

// Connects buffers, textures and samplers to the applied pipeline. It is needed again after each
// ApplyPipeline, which switches the vertex arrays off.
void ApplyBindings(const Bindings& bindings) {
  State& s = Gpu();
  if (!s.pass.open || !s.pipeline) return;
  const PipelineDesc& desc = *s.pipeline;
  for (std::size_t i = 0; i < desc.attributes.size(); ++i) {
    const VertexAttribute& attribute = desc.attributes[i];
    if (attribute.format == VertexFormat::Invalid) break;
    const BufferRecord* buffer = s.buffers.Find(bindings.vertexBuffers[attribute.buffer].id);
    const GLuint location = static_cast<GLuint>(i);
    if (!buffer) {
      // Without its buffer the attribute is not read from memory; the shader sees one constant
      // value for each vertex.
      glDisableVertexAttribArray(location);
      continue;
    }
    const VertexBufferLayout& layout = desc.buffers[attribute.buffer];
    glBindBuffer(GL_ARRAY_BUFFER, buffer->gl);
    // The byte position of the first element: an attribute at 12 in a buffer bound at 256 starts
    // at 268. GL takes it disguised as a pointer.
    const auto offset = static_cast<std::uintptr_t>(attribute.offset + bindings.vertexBufferOffsets[attribute.buffer]);
    const void* pointer = reinterpret_cast<const void*>(offset);
    switch (attribute.format) {
      case VertexFormat::Float1: glVertexAttribPointer(location, 1, GL_FLOAT, GL_FALSE, layout.stride, pointer); break;
      case VertexFormat::Float2: glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, layout.stride, pointer); break;
      case VertexFormat::Float3: glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, layout.stride, pointer); break;
      case VertexFormat::Float4: glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, layout.stride, pointer); break;
      // The integer variant keeps the value an unsigned integer in the shader; the plain call
      // would convert it to float.
      case VertexFormat::UInt1: glVertexAttribIPointer(location, 1, GL_UNSIGNED_INT, layout.stride, pointer); break;
      case VertexFormat::Invalid: break;
    }
    // A divisor of 1 moves on once per instance, 0 once per vertex. It is set in both cases
    // because the vertex array remembers the last value.
    glVertexAttribDivisor(location, layout.step == VertexStep::PerInstance ? 1 : 0);
    glEnableVertexAttribArray(location);
  }
  // The pointer calls have already recorded their buffers in the vertex array, so this unbinding
  // does not affect them.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (const BufferRecord* index = s.buffers.Find(bindings.indexBuffer.id)) {
    // This binding is part of the vertex array and stays when a later call names no index buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index->gl);
  }
  for (int i = 0; i < kMaxTextureBindings; ++i) {
    const ImageRecord* image = ImageOfView(bindings.views[i]);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    // Units without a view or sampler are reset to 0, so no texture of an earlier draw remains
    // visible to the shader.
    glBindTexture(GL_TEXTURE_2D, image ? image->texture : 0);
    const SamplerRecord* sampler = s.samplers.Find(bindings.samplers[i].id);
    glBindSampler(static_cast<GLuint>(i), sampler ? sampler->gl : 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

// Uploads one uniform block to the program ApplyPipeline put in use. Data larger than the declared
// block is ignored as a whole; shorter data is completed with zeros, not with the earlier values.
void ApplyUniforms(Stage stage, int slot, std::span<const std::byte> data) {
  State& s = Gpu();
  if (!s.pass.open || !s.pipeline || slot < 0 || slot >= kMaxUniformBlocks) return;
  const ShaderRecord* shader = s.shaders.Find(s.pipeline->shader.id);
  if (!shader) return;
  const UniformSlot& uniform = stage == Stage::Vertex ? shader->vertexUniforms[slot] : shader->fragmentUniforms[slot];
  if (uniform.location < 0 || data.size() > uniform.size) return;
  // The block is sent as an array of vec4, so its size is rounded up to 16 bytes: 20 bytes give 35
  // / 16 = 2 vectors, or 8 floats. The copy fits, as the data is no larger than the block.
  std::vector<float> vectors((uniform.size + 15) / 16 * 4, 0.0f);
  std::memcpy(vectors.data(), data.data(), data.size());
  glUniform4fv(uniform.location, static_cast<GLsizei>(vectors.size() / 4), vectors.data());
}

// For an indexed pipeline base counts indices, otherwise vertices. Out-of-range arguments, or a
// missing pass or pipeline, skip the draw and leave the counter alone.
void Draw(int base, int count, int instances) {
  State& s = Gpu();
  if (!s.pass.open || !s.pipeline || count <= 0 || instances <= 0 || base < 0) return;
  const GLenum primitive = ToGl(s.pipeline->primitive);
  if (s.pipeline->indexed) {
    // Indices are 32-bit and GL wants a byte offset, so base 6 becomes 24.
    const auto offset = static_cast<std::uintptr_t>(base) * sizeof(std::uint32_t);
    glDrawElementsInstanced(primitive, count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(offset), instances);
  } else {
    glDrawArraysInstanced(primitive, base, count, instances);
  }
  ++s.draws;
}

// Resolves the multisampled colours, deletes the pass's framebuffers and closes the pass. The
// images themselves belong to the pools and survive.
void EndPass() {
  State& s = Gpu();
  if (!s.pass.open) return;
  PassState& pass = s.pass;
  if (pass.framebuffer != 0) {
    for (const auto& [read, draw] : pass.resolves) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
      // Source and target rectangles are equal, as GL demands for a multisample resolve, so each
      // resolve image should have the size of the pass.
      glBlitFramebuffer(0, 0, pass.width, pass.height, 0, 0, pass.width, pass.height, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    }
    std::vector<GLenum> discard;
    for (int i = 0; i < kMaxColorAttachments; ++i) {
      if (pass.action.colors[i].store == StoreAction::DontCare) {
        discard.push_back(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
      }
    }
    if (pass.hasDepth && pass.action.depth.store == StoreAction::DontCare) {
      discard.push_back(pass.depthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
    }
    if (!discard.empty()) {
      glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
      glInvalidateFramebuffer(GL_FRAMEBUFFER, static_cast<GLsizei>(discard.size()), discard.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(static_cast<GLsizei>(pass.ownFramebuffers.size()), pass.ownFramebuffers.data());
  }
  glUseProgram(0);
  s.pass = {};
  s.pipeline.reset();
}

// Copies pixel for pixel, without scaling, so the image must have exactly the window's size. It
// returns false without copying during an open pass and for depth or multisampled images.
bool CopyImageToWindow(Image image, int windowWidth, int windowHeight) {
  State& s = Gpu();
  const ImageRecord* record = s.images.Find(image.id);
  if (!s.valid || s.pass.open || !record || record->texture == 0 || IsDepthFormat(record->info.format) ||
      record->info.width != windowWidth || record->info.height != windowHeight) {
    return false;
  }
  const bool complete = AttachReadTexture(s, record->texture);
  if (complete) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Blits to the window are clipped by the scissor test, so a rectangle left from a pass would
    // let only part of the image through.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, windowWidth, windowHeight, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  DetachReadTexture();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

// Hands the queued commands to the driver without waiting for them; Finish blocks until they are
// done.
void Commit() {
  if (Gpu().valid) glFlush();
}

void Finish() {
  if (Gpu().valid) glFinish();
}

std::uint64_t NumDraws() { return Gpu().draws; }
std::uint64_t NumBuffersMade() { return Gpu().buffersMade; }

// Readback ---------------------------------------------------------------------------------

std::expected<std::vector<std::uint8_t>, std::string> ReadImagePixels(Image image) {
  State& s = Gpu();
  const ImageRecord* record = s.images.Find(image.id);
  if (!s.valid || !record) return std::unexpected(std::string("the image to read back does not exist"));
  if (record->texture == 0 || IsDepthFormat(record->info.format)) {
    return std::unexpected(std::string("only single-sampled colour images can be read back"));
  }
  const std::size_t width = static_cast<std::size_t>(record->info.width);
  const std::size_t height = static_cast<std::size_t>(record->info.height);
  const std::size_t row = width * 4;
  std::vector<std::uint8_t> pixels(row * height, 0);
  // Errors from earlier calls would otherwise be reported as a failed read below.
  while (glGetError() != GL_NO_ERROR) {
  }
  const bool complete = AttachReadTexture(s, record->texture);
  if (complete) {
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, record->info.width, record->info.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  // Detaching comes before the error returns, so the texture is released on failure too.
  DetachReadTexture();
  if (!complete) return std::unexpected(std::string("the image cannot be attached for reading"));
  if (glGetError() != GL_NO_ERROR) return std::unexpected(std::string("OpenGL refused to read the pixels"));
  // GL's row 0 is the bottom one.
  std::vector<std::uint8_t> swap(row);
  // Swaps rows from the outside in. For a height of 5, rows 0 and 4 and rows 1 and 3 change
  // places, and row 2 stays.
  for (std::size_t y = 0; y < height / 2; ++y) {
    std::uint8_t* top = pixels.data() + y * row;
    std::uint8_t* bottom = pixels.data() + (height - 1 - y) * row;
    std::memcpy(swap.data(), top, row);
    std::memcpy(top, bottom, row);
    std::memcpy(bottom, swap.data(), row);
  }
  return pixels;
}

}  // namespace render::gpu
