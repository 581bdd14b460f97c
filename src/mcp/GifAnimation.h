// GifAnimation: equally sized RGBA frames, each with a display time, as the bytes of one looping
// GIF89a file held in memory, with a median-cut colour table for every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

/// Writes frames one step late, so that a frame equal to the one before it only lengthens that
/// frame's display time. There is no global colour table: each frame gets a 256-entry local
/// table cut from a histogram of 15-bit colours, and no transparency (alpha is ignored).
class GifAnimation {
 public:
  struct Size {
    std::int32_t width = 0;  ///< pixels
    std::int32_t height = 0;
  };

  /// Writes the header and the looping block; the size is checked when frames are added.
  explicit GifAnimation(Size size);
  ~GifAnimation();
  GifAnimation(GifAnimation&&) noexcept;
  GifAnimation& operator=(GifAnimation&&) noexcept;
  GifAnimation(const GifAnimation&) = delete;
  GifAnimation& operator=(const GifAnimation&) = delete;

  /// `pixels`: rows from the top, 4 bytes (R, G, B, A) a pixel; `delay` in hundredths of a
  /// second, a negative one counting as 0. A failure leaves the animation as it was.
  [[nodiscard]] std::expected<void, std::string> AddFrame(std::span<const std::uint8_t> pixels, std::int32_t delay);
  /// Writes the last frame and the trailer and hands over the file's bytes. Fails, leaving the
  /// animation open, while no frame was added.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> Finish();

  [[nodiscard]] Size GetSize() const { return size_; }

 private:
  struct Encoder;

  /// Writes the pending frame, if any, and empties it.
  [[nodiscard]] std::expected<void, std::string> EncodeFrame();

  Size size_;
  std::unique_ptr<Encoder> encoder_;  ///< the open file and its byte buffer
  std::vector<std::uint8_t> pending_;
  std::uint32_t pendingDelay_ = 0;  ///< hundredths of a second, saturating
  bool finished_ = false;
};

/// @name Colour quantisation, exposed for tests and benchmarks
/// @{
namespace gif_detail {

/// A frame's colour table (at most 256 entries of R, G, B) and the table index of each of the
/// 32768 15-bit colour bins.
struct FramePalette {
  std::vector<std::uint8_t> colors;       ///< 3 bytes per entry
  std::vector<std::uint8_t> binToIndex;   ///< 32768 entries
};

/// The bin of a pixel: (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3).
[[nodiscard]] constexpr std::uint32_t ColorBin(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (static_cast<std::uint32_t>(r >> 3) << 10) | (static_cast<std::uint32_t>(g >> 3) << 5) |
         static_cast<std::uint32_t>(b >> 3);
}

/// Median cut over the histogram of `pixels` (RGBA), ties in the sort broken by bin index.
[[nodiscard]] FramePalette CutPalette(std::span<const std::uint8_t> pixels);

}  // namespace gif_detail
/// @}
