// Snapshot pixels as JPEG through libjpeg-turbo, with errors caught by a jump out of the
// library's error handler.
#include "render/SnapshotFiles.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace render {
namespace {

// The codec refuses sides above JPEG_MAX_DIMENSION (65500).
constexpr std::int32_t kMaxJpegSide = JPEG_MAX_DIMENSION;
// Exclusive bound on the pixel count; at four bytes each, the accepted input stays below 2 GiB.
constexpr std::uint64_t kMaxJpegPixels = std::uint64_t{1} << 29;

struct ErrorJump {
  // Must stay the first member: the library only knows the address of manager, and OnJpegError
  // casts it back to the whole ErrorJump.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Replaces the library's default handler, which would exit the process. It must not return, as the
// library doesn't expect to continue after a fatal error.
[[noreturn]] void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

// Keeps library messages off stderr; failure is reported through the return value of Compress.
void IgnoreMessage(j_common_ptr) {}

// The compressor's state lives outside the function that calls setjmp, so that nothing
// with a destructor is skipped by the jump.
struct Compression {
  jpeg_compress_struct info{};
  ErrorJump error{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Set only once jpeg_create_compress has returned, so the destructor never destroys a compressor
  // that was not set up.
  bool created = false;

  ~Compression() {
    if (created) jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

bool Compress(Compression& c, const std::uint8_t* pixels, int width, int height, int quality) {
  // The error manager has to be in place before jpeg_create_compress, which can already report
  // errors through it.
  c.info.err = jpeg_std_error(&c.error.manager);
  c.error.manager.error_exit = OnJpegError;
  c.error.manager.output_message = IgnoreMessage;
  // Has to run before the first library call that can fail. A later error lands here a second time
  // with a non-zero value.
  if (setjmp(c.error.jump) != 0) return false;
  jpeg_create_compress(&c.info);
  c.created = true;
  // Given a null buffer, the library allocates the output with malloc, hence std::free in the
  // destructor.
  jpeg_mem_dest(&c.info, &c.buffer, &c.size);
  c.info.image_width = static_cast<JDIMENSION>(width);
  c.info.image_height = static_cast<JDIMENSION>(height);
  c.info.input_components = 4;
  c.info.in_color_space = JCS_EXT_RGBA;  // alpha is dropped by the colour conversion
  // Reads in_color_space to choose the defaults, so it must follow the input fields and precede
  // the quality, which it would otherwise reset.
  jpeg_set_defaults(&c.info);
  jpeg_set_quality(&c.info, quality, TRUE);
  jpeg_start_compress(&c.info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  while (c.info.next_scanline < c.info.image_height) {
    // Rows are read straight from the caller's pixels, top row first. The cast only satisfies the
    // library's non-const row type.
    JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<std::size_t>(c.info.next_scanline) * stride);
    jpeg_write_scanlines(&c.info, &row, 1);
  }
  jpeg_finish_compress(&c.info);
  return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> EncodeSnapshotJpeg(std::span<const std::uint8_t> pixels,
                                                                         std::int32_t width, std::int32_t height,
                                                                         std::int32_t quality) {
  if (width < 1 || height < 1) return std::unexpected(std::string("JPEG pixels do not match the image size"));
  const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (width > kMaxJpegSide || height > kMaxJpegSide || count >= kMaxJpegPixels) {
    return std::unexpected(std::string("image is too large to encode as JPEG"));
  }
  // Compared after the limits, so count * 4 is known to be small; a 3 x 2 image needs exactly 24
  // bytes.
  if (pixels.size() != count * 4) return std::unexpected(std::string("JPEG pixels do not match the image size"));
  // Zero and negative qualities become 1, and 250 becomes 100.
  const int clamped = quality < 2 ? 1 : (quality > 100 ? 100 : quality);
  Compression compression;
  if (!Compress(compression, pixels.data(), width, height, clamped) || compression.buffer == nullptr) {
    return std::unexpected(std::string("could not encode snapshot as JPEG"));
  }
  // Copied out because the destructor of compression frees the library's buffer on return.
  return std::vector<std::uint8_t>(compression.buffer, compression.buffer + compression.size);
}

}  // namespace render
