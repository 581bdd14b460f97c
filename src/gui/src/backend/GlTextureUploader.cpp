// GUI textures on OpenGL: linear, clamped RGBA8 textures named by their GL names.
#include "gui/GuiTextures.h"
#include "render/gpu/Gpu.h"

// Has to stand before the include: the GL header declares its function prototypes only when this
// is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace gui {

GlTextureUploader::~GlTextureUploader() { DestroyAll(); }

std::optional<TextureHandle> GlTextureUploader::Upload(const drawing::ImageBitmap& image) {
  if (!render::gpu::IsValid() || !image.IsWellFormed()) return std::nullopt;
  const std::uint32_t maxSide = static_cast<std::uint32_t>(render::gpu::MaxImageSide());
  if (image.width > maxSide || image.height > maxSide) return std::nullopt;
  // Empties the error flags left by earlier GL calls, so that the check after the upload speaks
  // for this texture alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Level 0 is the only level filled, and this tells GL not to expect more.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // RGBA8 rows are a multiple of 4 bytes long, so this alignment adds no padding; row length 0
  // means rows follow each other at the image's width.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return std::nullopt;
  }
  live_.insert(texture);
  return texture;
}

void GlTextureUploader::Destroy(TextureHandle handle) {
  // A GL name has 32 bits, so a larger handle cannot be one; an unknown or already destroyed
  // handle erases nothing and is never queued twice.
  if (handle > 0xFFFFFFFFu || live_.erase(static_cast<std::uint32_t>(handle)) == 0) return;
  queue_.push_back(static_cast<std::uint32_t>(handle));
}

void GlTextureUploader::ReleaseQueued() {
  if (render::gpu::IsValid() && !queue_.empty()) {
    glDeleteTextures(static_cast<GLsizei>(queue_.size()), queue_.data());
  }
  queue_.clear();
}

void GlTextureUploader::DestroyAll() {
  // Live names join those already queued, so one release deletes both.
  queue_.insert(queue_.end(), live_.begin(), live_.end());
  live_.clear();
  ReleaseQueued();
}

}  // namespace gui
