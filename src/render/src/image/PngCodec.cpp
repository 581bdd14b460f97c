// PNG through libpng. libpng reports errors by longjmp, so each setjmp sits in a function of
// its own whose locals are all trivial; what lives across the jump is owned by its caller.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "render/src/image/Codecs.h"

namespace drawing::detail {
namespace {

/// How far a read got before libpng gave up.
enum class ReadStage { Header, Pixels, Done };

struct PngInput {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;
};

/// Reads that run past the end are errors, which is how a truncated file fails.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (length > input->size - input->offset) png_error(png, "unexpected end of PNG data");
  std::memcpy(out, input->data + input->offset, length);
  input->offset += length;
}

[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

/// A read struct and its info struct, destroyed together.
class PngReader {
 public:
  explicit PngReader(std::span<const std::uint8_t> bytes)
      : input_{bytes.data(), bytes.size(), 0} {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &JumpOnError, &IgnoreWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngReader() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool IsReady() const { return png_ != nullptr && info_ != nullptr; }

  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  PngInput input_;
  ReadStage stage_ = ReadStage::Header;
  ImageSize size_;
  /// Filled by the caller once the header is accepted.
  std::vector<std::uint8_t>* pixels_ = nullptr;
  std::vector<png_bytep>* rows_ = nullptr;
};

void SetUpRead(PngReader& r) {
  png_set_read_fn(r.png_, &r.input_, &ReadFromMemory);
  // The size limits are ours; libpng's own ones would refuse some files a probe can size.
  png_set_user_limits(r.png_, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_chunk_malloc_max(r.png_, 8u << 20);
}

/// Reads the header into r.size_; false when libpng failed.
bool ReadHeader(PngReader& r) {
  if (setjmp(png_jmpbuf(r.png_))) return false;
  SetUpRead(r);
  png_read_info(r.png_, r.info_);
  r.size_ = {png_get_image_width(r.png_, r.info_), png_get_image_height(r.png_, r.info_)};
  return true;
}

/// Asks libpng for 8-bit RGBA whatever the source holds.
void RequestRgba8(PngReader& r) {
  const png_byte colorType = png_get_color_type(r.png_, r.info_);
  const png_byte bitDepth = png_get_bit_depth(r.png_, r.info_);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png_);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(r.png_);
  if (png_get_valid(r.png_, r.info_, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(r.png_);
  if (bitDepth == 16) png_set_strip_16(r.png_);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(r.png_);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && png_get_valid(r.png_, r.info_, PNG_INFO_tRNS) == 0) {
    png_set_add_alpha(r.png_, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(r.png_);
  png_read_update_info(r.png_, r.info_);
}

/// Decodes the pixels into *r.pixels_ through the row pointers the caller made.
bool ReadPixels(PngReader& r) {
  if (setjmp(png_jmpbuf(r.png_))) return false;
  r.stage_ = ReadStage::Pixels;
  RequestRgba8(r);
  if (png_get_rowbytes(r.png_, r.info_) != std::size_t{r.size_.width} * 4) png_error(r.png_, "unexpected row size");
  png_read_image(r.png_, r.rows_->data());
  r.stage_ = ReadStage::Done;
  return true;
}

/// Appends what libpng writes to a vector; running out of memory becomes a libpng error.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void FlushNothing(png_structp) {}

class PngWriter {
 public:
  PngWriter() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &JumpOnError, &IgnoreWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngWriter() { png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

bool WriteRows(PngWriter& w, const ImageBitmap& bitmap, std::vector<std::uint8_t>& out,
               std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(w.png_))) return false;
  png_set_write_fn(w.png_, &out, &WriteToVector, &FlushNothing);
  png_set_user_limits(w.png_, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_IHDR(w.png_, w.info_, bitmap.width, bitmap.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(w.png_, 8);
  // With every filter allowed, libpng picks per row the one whose bytes, read as signed,
  // have the smallest sum of magnitudes.
  png_set_filter(w.png_, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(w.png_, w.info_);
  png_write_image(w.png_, rows.data());
  png_write_end(w.png_, nullptr);
  return true;
}

}  // namespace

std::optional<ImageSize> ReadPngSize(std::span<const std::uint8_t> bytes) {
  PngReader reader(bytes);
  if (!reader.IsReady() || !ReadHeader(reader)) return std::nullopt;
  return reader.size_;
}

std::expected<ImageBitmap, image::DecodeError> DecodePng(std::span<const std::uint8_t> bytes) {
  PngReader reader(bytes);
  if (!reader.IsReady() || !ReadHeader(reader)) return std::unexpected(image::DecodeError::Unrecognised);
  if (!IsWithinSizeLimits(reader.size_)) return std::unexpected(image::DecodeError::TooLarge);

  ImageBitmap bitmap{reader.size_.width, reader.size_.height, {}};
  bitmap.pixels.resize(std::size_t{bitmap.width} * bitmap.height * 4);
  std::vector<png_bytep> rows(bitmap.height);
  for (std::uint32_t y = 0; y < bitmap.height; ++y) rows[y] = bitmap.pixels.data() + std::size_t{y} * bitmap.width * 4;
  reader.pixels_ = &bitmap.pixels;
  reader.rows_ = &rows;
  if (!ReadPixels(reader)) return std::unexpected(image::DecodeError::DecodeFailed);
  return bitmap;
}

std::expected<std::vector<std::uint8_t>, std::string> WritePng(const ImageBitmap& bitmap) {
  PngWriter writer;
  if (writer.png_ == nullptr || writer.info_ == nullptr) return std::unexpected("libpng could not start");
  std::vector<png_bytep> rows(bitmap.height);
  for (std::uint32_t y = 0; y < bitmap.height; ++y) {
    // libpng only reads the rows it is given to write.
    rows[y] = const_cast<png_bytep>(bitmap.pixels.data() + std::size_t{y} * bitmap.width * 4);
  }
  std::vector<std::uint8_t> out;
  if (!WriteRows(writer, bitmap, out, rows)) return std::unexpected("libpng failed");
  return out;
}

}  // namespace drawing::detail
