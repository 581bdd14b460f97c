/*
 * Builds an endlessly looping GIF in memory from full-size frames of four-byte pixels, each frame
 * with its own palette of up to 256 colors. The constructor opens a giflib file that writes into a
 * byte vector. AddFrame holds the newest frame back, so that a repeat only lengthens its delay,
 * and encodes the held one once a different frame arrives. Finish encodes the last held frame,
 * closes the file and gives the bytes away; after that both calls are refused. A giflib failure
 * while starting or encoding is kept and returned whenever a held frame is due.
 */
#include "mcp/GifAnimation.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Bin numbers run from 0 to 32767 and so fit the 16-bit entries of the bin list; a larger count
// than 65536 would need a wider type there.
constexpr std::uint32_t kBinCount = 32768;
constexpr std::size_t kMaxColors = 256;
// GIF stores each side in 16 bits.
constexpr std::int32_t kMaxSide = 65535;
constexpr std::uint8_t kGraphicControlFlags = 0x04;  // leave the frame in place, no transparency

constexpr const char* kFinishedMessage = "The animation is already finished";
constexpr const char* kSizeMessage = "GIF frame pixels do not match the animation size";
constexpr const char* kNoFramesMessage = "The animation has no frames";

// giflib returns null for a code it doesn't know, which must not reach the string concatenation.
std::string GifError(const char* what, int code) {
  const char* detail = GifErrorString(code);
  return std::string(what) + ": " + (detail != nullptr ? detail : "unknown error");
}

}  // namespace

namespace gif_detail {

namespace {

// Pixel count and exact channel sums of one bin. The sums need 64 bits: 65535 × 65535 pixels of
// 255 exceed 32 bits, while the count alone still fits.
struct Bin {
  std::uint32_t count = 0;
  std::array<std::uint64_t, 3> sums{};
};

/// A range of the bin list, with the channel of its widest spread of bin means.
struct Box {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint64_t pixels = 0;
  int channel = 0;
  int spread = 0;  ///< 0 for a box of one bin
};

// Median cut over a histogram: the constructor gathers pixels into bins, and Run splits the list
// of used bins into boxes, one palette color per box. The cost of splitting depends on the bins in
// use, not on the frame size.
class MedianCut {
 public:
  explicit MedianCut(std::span<const std::uint8_t> pixels) : bins_(kBinCount), means_(kBinCount) {
    const std::size_t count = pixels.size() / 4;
    const std::uint8_t* p = pixels.data();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
      // The fourth byte of a pixel is skipped, so it has no influence on the palette.
      Bin& bin = bins_[ColorBin(p[0], p[1], p[2])];
      ++bin.count;
      bin.sums[0] += p[0];
      bin.sums[1] += p[1];
      bin.sums[2] += p[2];
    }
    for (std::uint32_t index = 0; index < kBinCount; ++index) {
      const Bin& bin = bins_[index];
      // Empty bins are left out, which also keeps the division below from dividing by zero.
      if (bin.count == 0) continue;
      list_.push_back(static_cast<std::uint16_t>(index));
      // Rounded down: red values adding up to 23 over 2 pixels give 11. These means only steer the
      // cuts; the palette is computed from the exact sums.
      means_[index] = {static_cast<std::uint8_t>(bin.sums[0] / bin.count),
                       static_cast<std::uint8_t>(bin.sums[1] / bin.count),
                       static_cast<std::uint8_t>(bin.sums[2] / bin.count)};
    }
  }

  // Needs at least one pixel, because a box's pixel count is the divisor at the end. EncodeFrame
  // returns early when it holds no frame, so that holds for its calls.
  FramePalette Run() {
    std::vector<Box> boxes;
    boxes.reserve(kMaxColors);
    Box first{0, list_.size(), 0, 0, 0};
    for (const std::uint16_t index : list_) first.pixels += bins_[index].count;
    Measure(first);
    boxes.push_back(first);
    while (boxes.size() < kMaxColors) {
      // The widest spread; ties go to the earlier box, then to R before G before B.
      std::size_t best = boxes.size();
      int bestSpread = 0;
      for (std::size_t k = 0; k < boxes.size(); ++k) {
        if (boxes[k].spread > bestSpread) {
          best = k;
          bestSpread = boxes[k].spread;
        }
      }
      // No box has a spread left, so further cuts would gain nothing and the palette ends up with
      // fewer than 256 colors.
      if (best == boxes.size()) break;
      Box& box = boxes[best];
      const int channel = box.channel;
      // Equal means keep the bins' index order, so a frame always cuts the same way.
      std::sort(list_.begin() + static_cast<std::ptrdiff_t>(box.begin),
                list_.begin() + static_cast<std::ptrdiff_t>(box.end),
                [&](std::uint16_t a, std::uint16_t b) {
                  const std::uint8_t ma = means_[a][channel];
                  const std::uint8_t mb = means_[b][channel];
                  return ma != mb ? ma < mb : a < b;
                });
      // Moves the cut up until the lower part has at least half of the pixels, leaving one bin or
      // more on each side. Counts 5, 1, 1, 1 cut after the first bin. Counts 1, 1, 1, 5 stop at
      // the last bin, giving 3 and 5 pixels.
      std::size_t split = box.begin + 1;
      std::uint64_t before = bins_[list_[box.begin]].count;
      while (split < box.end - 1 && 2 * before < box.pixels) {
        before += bins_[list_[split]].count;
        ++split;
      }
      Box upper{split, box.end, box.pixels - before, 0, 0};
      // The lower part reuses the box's slot and the upper one is appended; both are measured
      // again because their spread has changed.
      box.end = split;
      box.pixels = before;
      Measure(box);
      Measure(upper);
      boxes.push_back(upper);
    }

    FramePalette palette;
    palette.colors.reserve(boxes.size() * 3);
    // Bins without pixels keep index 0, which is never looked up for the frame the palette was cut
    // from.
    palette.binToIndex.assign(kBinCount, 0);
    for (std::size_t k = 0; k < boxes.size(); ++k) {
      const Box& box = boxes[k];
      std::array<std::uint64_t, 3> sums{};
      for (std::size_t i = box.begin; i < box.end; ++i) {
        const Bin& bin = bins_[list_[i]];
        for (int c = 0; c < 3; ++c) sums[c] += bin.sums[c];
        // There are at most 256 boxes, so the box number fits in a byte.
        palette.binToIndex[list_[i]] = static_cast<std::uint8_t>(k);
      }
      // The mean over all pixels of the box, so a bin with many pixels pulls the color towards
      // itself.
      for (int c = 0; c < 3; ++c) palette.colors.push_back(static_cast<std::uint8_t>(sums[c] / box.pixels));
    }
    return palette;
  }

 private:
  void Measure(Box& box) const {
    box.spread = 0;
    box.channel = 0;
    // A single bin can't be split; its spread of 0 keeps Run from choosing it.
    if (box.end - box.begin < 2) return;
    std::array<int, 3> low{255, 255, 255};
    std::array<int, 3> high{0, 0, 0};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      const auto& mean = means_[list_[i]];
      for (int c = 0; c < 3; ++c) {
        low[c] = std::min<int>(low[c], mean[c]);
        high[c] = std::max<int>(high[c], mean[c]);
      }
    }
    for (int c = 0; c < 3; ++c) {
      if (high[c] - low[c] > box.spread) {
        box.spread = high[c] - low[c];
        box.channel = c;
      }
    }
  }

  std::vector<Bin> bins_;
  std::vector<std::uint16_t> list_;  ///< the non-empty bins; each box is a range of it
  std::vector<std::array<std::uint8_t, 3>> means_;  ///< per bin, the integer mean of its pixels
};

}  // namespace

FramePalette CutPalette(std::span<const std::uint8_t> pixels) { return MedianCut(pixels).Run(); }

}  // namespace gif_detail

// Kept on the heap because giflib holds the address of `bytes`: moving a GifAnimation moves only
// the pointer, and the address stays valid.
struct GifAnimation::Encoder {
  std::vector<std::uint8_t> bytes;
  GifFileType* file = nullptr;
  std::string failure;  ///< why the file could not be opened or a frame not written

  // Closes a file that was never finished. Closing can still write through Write, and `bytes` is
  // alive until this body ends.
  ~Encoder() {
    if (file != nullptr) {
      int code = 0;
      EGifCloseFile(file, &code);
    }
  }

  // giflib's output callback. Returning the full length reports success; a shorter count would be
  // taken as a write error.
  static int Write(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
  }
};

// A constructor has no result to return, so a failure is stored and comes out of EncodeFrame
// later.
GifAnimation::GifAnimation(Size size) : size_(size), encoder_(std::make_unique<Encoder>()) {
  int code = 0;
  encoder_->file = EGifOpen(&encoder_->bytes, &Encoder::Write, &code);
  if (encoder_->file == nullptr) {
    encoder_->failure = GifError("Could not start the GIF file", code);
    return;
  }
  GifFileType* file = encoder_->file;
  // The loop and delay extensions need the newer GIF version, which must be chosen before the
  // screen descriptor writes the header.
  EGifSetGifVersion(file, true);
  static constexpr std::array<std::uint8_t, 3> kLoopForever{1, 0, 0};
  // Sides outside 16 bits are refused by AddFrame; the header keeps their low 16 bits.
  if (EGifPutScreenDesc(file, size.width & 0xFFFF, size.height & 0xFFFF, 8, 0, nullptr) == GIF_ERROR ||
      EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(file, 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(file, 3, kLoopForever.data()) == GIF_ERROR ||
      EGifPutExtensionTrailer(file) == GIF_ERROR) {
    encoder_->failure = GifError("Could not start the GIF file", file->Error);
  }
}

GifAnimation::~GifAnimation() = default;
GifAnimation::GifAnimation(GifAnimation&&) noexcept = default;
GifAnimation& GifAnimation::operator=(GifAnimation&&) noexcept = default;

// Takes one frame of exactly width × height × 4 bytes. A new frame is copied, so the caller may
// reuse its buffer at once. Delays are in GIF's unit, hundredths of a second.
std::expected<void, std::string> GifAnimation::AddFrame(std::span<const std::uint8_t> pixels, std::int32_t delay) {
  if (finished_) return std::unexpected(std::string(kFinishedMessage));
  const bool sidesFit = size_.width >= 1 && size_.width <= kMaxSide && size_.height >= 1 && size_.height <= kMaxSide;
  // 65535 × 65535 × 4 does not fit in 32 bits.
  if (!sidesFit ||
      pixels.size() != static_cast<std::uint64_t>(size_.width) * static_cast<std::uint64_t>(size_.height) * 4u) {
    return std::unexpected(std::string(kSizeMessage));
  }
  const std::uint32_t frameDelay = delay < 0 ? 0u : static_cast<std::uint32_t>(delay);
  // All four bytes are compared. A repeated frame isn't stored again; its delay is added to the
  // held one, and two equal frames of 10 become one of 20.
  if (!pending_.empty() && std::equal(pending_.begin(), pending_.end(), pixels.begin(), pixels.end())) {
    // The sum stops at the 32-bit maximum instead of wrapping round to a short delay.
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - pendingDelay_;
    pendingDelay_ += std::min(room, frameDelay);
    return {};
  }
  // The held frame must be written before it is overwritten. If that fails, the new frame isn't
  // taken.
  if (auto written = EncodeFrame(); !written) return written;
  pending_.assign(pixels.begin(), pixels.end());
  pendingDelay_ = frameDelay;
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> GifAnimation::Finish() {
  if (finished_) return std::unexpected(std::string(kFinishedMessage));
  if (pending_.empty()) return std::unexpected(std::string(kNoFramesMessage));
  if (auto written = EncodeFrame(); !written) return std::unexpected(written.error());
  int code = 0;
  const int closed = EGifCloseFile(encoder_->file, &code);
  // Cleared before the result is looked at, so that ~Encoder can't close the file a second time.
  encoder_->file = nullptr;
  if (closed == GIF_ERROR) return std::unexpected(GifError("Could not finish the GIF file", code));
  finished_ = true;
  return std::exchange(encoder_->bytes, {});
}

// Writes the held frame and empties `pending_`. With nothing held it succeeds even after a failed
// start, so the first AddFrame still passes and the error appears with the next different frame or
// in Finish.
std::expected<void, std::string> GifAnimation::EncodeFrame() {
  if (pending_.empty()) return {};
  if (!encoder_->failure.empty()) return std::unexpected(encoder_->failure);
  GifFileType* file = encoder_->file;
  const gif_detail::FramePalette palette = gif_detail::CutPalette(pending_);

  // The format has 16 bits for the delay, low byte first: 300 is stored as 44 and 1. Longer totals
  // are cut to 65535.
  const std::uint16_t delay = static_cast<std::uint16_t>(std::min<std::uint32_t>(pendingDelay_, 65535));
  const std::array<std::uint8_t, 4> control{kGraphicControlFlags, static_cast<std::uint8_t>(delay & 0xFF),
                                            static_cast<std::uint8_t>(delay >> 8), 0};
  // giflib only makes color maps whose size is a power of two, so the table always has 256 entries
  // and unused ones stay black.
  std::array<GifColorType, kMaxColors> table{};
  for (std::size_t k = 0; k * 3 < palette.colors.size(); ++k) {
    table[k] = {palette.colors[k * 3], palette.colors[k * 3 + 1], palette.colors[k * 3 + 2]};
  }
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(kMaxColors), table.data());
  if (map == nullptr) {
    encoder_->failure = GifError("Could not encode the GIF frame", D_GIF_ERR_NOT_ENOUGH_MEM);
    return std::unexpected(encoder_->failure);
  }
  // The control extension has to come right before the image it applies to. The chain stops at the
  // first failure, so file->Error belongs to that step.
  const bool described = EGifPutExtensionLeader(file, GRAPHICS_EXT_FUNC_CODE) != GIF_ERROR &&
                         EGifPutExtensionBlock(file, 4, control.data()) != GIF_ERROR &&
                         EGifPutExtensionTrailer(file) != GIF_ERROR &&
                         EGifPutImageDesc(file, 0, 0, size_.width, size_.height, false, map) != GIF_ERROR;
  // giflib makes its own copy of the map for the image, so this one is freed on success and
  // failure alike.
  GifFreeMapObject(map);
  if (!described) {
    encoder_->failure = GifError("Could not encode the GIF frame", file->Error);
    return std::unexpected(encoder_->failure);
  }
  const auto width = static_cast<std::size_t>(size_.width);
  std::vector<GifPixelType> row(width);
  const std::uint8_t* p = pending_.data();
  for (std::int32_t y = 0; y < size_.height; ++y) {
    // Must use the same ColorBin as MedianCut, so that each pixel's bin was given an index when
    // the palette was cut.
    for (std::size_t x = 0; x < width; ++x, p += 4) row[x] = palette.binToIndex[gif_detail::ColorBin(p[0], p[1], p[2])];
    if (EGifPutLine(file, row.data(), size_.width) == GIF_ERROR) {
      encoder_->failure = GifError("Could not encode the GIF frame", file->Error);
      return std::unexpected(encoder_->failure);
    }
  }
  // Only after the last row, so an empty `pending_` means that the frame was written whole.
  pending_.clear();
  return {};
}
