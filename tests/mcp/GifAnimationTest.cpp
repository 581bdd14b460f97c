// The GIF writer's bytes: header, frame blocks, colour tables, merged frames, delays and refusals.
#include "mcp/GifAnimation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets in the tests rest on these two sizes: 13 bytes of signature and screen description plus
// 19 of the looping block make 32. The first frame's control block is then at 32, its descriptor
// at 40, its colour table at 50 and its pixel data at 32 + 786 = 818.
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kFrameHeadSize = 8 + 10 + 768;  // control block, descriptor, colour table

// Four bytes a pixel, row after row, with full alpha. A side of 0 gives an empty vector.
Bytes Solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Bytes pixels;
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
  return pixels;
}

// A failed Finish is reported with its error text and gives an empty vector, so the caller's test
// goes on with an empty file.
Bytes Finished(GifAnimation& gif) {
  auto bytes = gif.Finish();
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error());
  return bytes ? *bytes : Bytes{};
}

// The range must lie inside `bytes`; nothing here checks it.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

/// The delay of the graphic control block of the frame starting at `offset`.
int DelayAt(const Bytes& bytes, std::size_t offset) { return bytes[offset + 4] | (bytes[offset + 5] << 8); }

/// Offsets of the graphic control blocks, walking the file's blocks.
std::vector<std::size_t> FrameOffsets(const Bytes& bytes) {
  std::vector<std::size_t> frames;
  std::size_t at = kHeaderSize;
  // The trailer 0x3B ends the walk, as does any block that is no graphic control block.
  while (at < bytes.size() && bytes[at] == 0x21 && bytes[at + 1] == 0xF9) {
    frames.push_back(at);
    // Lands on the length byte of the first data sub-block. Each sub-block is skipped by its
    // length plus that byte, until a length of 0. In the 826-byte file of one pixel: 32 + 787 =
    // 819, length 4 leads to 824, and past the 0 there lies the trailer at 825.
    at += kFrameHeadSize + 1;  // and the minimum code size
    while (bytes[at] != 0) at += bytes[at] + 1u;
    ++at;
  }
  // Catches a walk that stopped early on an unexpected block, which would otherwise just give too
  // few frames.
  EXPECT_EQ(at + 1, bytes.size()) << "blocks do not end at the trailer";
  return frames;
}

TEST(GifAnimation, OnePixelFileIsLaidOutByteForByte) {
  GifAnimation gif({1, 1});
  ASSERT_TRUE(gif.AddFrame(Solid(1, 1, 90, 160, 33), 7));
  const Bytes file = Finished(gif);
  ASSERT_EQ(file.size(), 826u);
  const Bytes header{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x77, 0, 0, 0x21, 0xFF, 0x0B,
                     'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0};
  EXPECT_EQ(Slice(file, 0, 32), header);
  EXPECT_EQ(Slice(file, 32, 8), (Bytes{0x21, 0xF9, 0x04, 0x04, 7, 0, 0, 0}));
  EXPECT_EQ(Slice(file, 40, 10), (Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87}));
  // One colour: that colour exactly as entry 0, the other entries black.
  EXPECT_EQ(Slice(file, 50, 3), (Bytes{90, 160, 33}));
  EXPECT_EQ(Slice(file, 53, 765), Bytes(765, 0));
  // Minimum code size 8, then a sub-block of 4 bytes. Read from the low bits up, 9 at a time, they
  // hold 256 (clear), 0 (the pixel) and 257 (end): 27 bits, so 4 bytes.
  EXPECT_EQ(Slice(file, 818, 7), (Bytes{0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}));
  EXPECT_EQ(file.back(), 0x3B);
}

TEST(GifAnimation, HeaderKeepsTheSidesLowSixteenBits) {
  GifAnimation gif({640, 480});
  ASSERT_TRUE(gif.AddFrame(Solid(640, 480, 1, 2, 3), 1));
  const Bytes file = Finished(gif);
  // Low byte first: 640 is 0x0280 and 480 is 0x01E0. The frame descriptor repeats them after its
  // 0x2C and four bytes of position, hence 40 + 5.
  EXPECT_EQ(Slice(file, 6, 4), (Bytes{0x80, 0x02, 0xE0, 0x01}));
  EXPECT_EQ(Slice(file, 40 + 5, 4), (Bytes{0x80, 0x02, 0xE0, 0x01}));
}

TEST(GifAnimation, OneColourFrameCodesEveryPixelAsIndexZero) {
  GifAnimation gif({4, 3});
  ASSERT_TRUE(gif.AddFrame(Solid(4, 3, 17, 130, 250), 5));
  const Bytes file = Finished(gif);
  // After the clear code, the codes 0, 258, 259, 260 and 258 stand for runs of 1, 2, 3, 4 and 2
  // pixels, 12 in all. With the end code that is 7 × 9 = 63 bits in 8 bytes.
  EXPECT_EQ(Slice(file, 50, 3), (Bytes{17, 130, 250}));
  EXPECT_EQ(Slice(file, 53, 765), Bytes(765, 0));
  // Twelve index-0 pixels: clear, 0, 258, 259, 260, 258 and the end code at 9 bits.
  EXPECT_EQ(Slice(file, 818, 11), (Bytes{0x08, 0x08, 0x00, 0x01, 0x08, 0x1C, 0x48, 0x50, 0x60, 0x40, 0x00}));
}

TEST(GifAnimation, TwoColoursAreCutOnRedInOrder) {
  GifAnimation gif({2, 1});
  const Bytes pixels{10, 20, 30, 255, 200, 100, 50, 255};
  ASSERT_TRUE(gif.AddFrame(pixels, 1));
  const Bytes file = Finished(gif);
  // Red has the widest spread, 190 against 80 and 20, and the lower red comes first in the table.
  EXPECT_EQ(Slice(file, 50, 6), (Bytes{10, 20, 30, 200, 100, 50}));
  EXPECT_EQ(Slice(file, 56, 762), Bytes(762, 0));
  // Codes 256, 0, 1, 257 at 9 bits.
  EXPECT_EQ(Slice(file, 818, 8), (Bytes{0x08, 0x05, 0x00, 0x01, 0x04, 0x08, 0x08, 0x00}));
  // One byte more than the one-pixel file: four codes take 36 bits, so 5 bytes instead of 4.
  EXPECT_EQ(file.size(), 827u);
}

TEST(GifAnimation, EqualFramesMergeIntoOneWithTheSumOfTheirDelays) {
  GifAnimation gif({3, 2});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(gif.AddFrame(Solid(3, 2, 40, 50, 60), 10));
  const Bytes file = Finished(gif);
  const std::vector<std::size_t> frames = FrameOffsets(file);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(DelayAt(file, frames[0]), 30);
}

TEST(GifAnimation, ChangedFramesAreWrittenEachWithItsOwnDelay) {
  GifAnimation gif({3, 2});
  ASSERT_TRUE(gif.AddFrame(Solid(3, 2, 40, 50, 60), 10));
  ASSERT_TRUE(gif.AddFrame(Solid(3, 2, 40, 50, 60), 4));
  // The comparison is of exact pixels, so one step of red is enough to start a new frame and close
  // the sum 10 + 4 = 14.
  ASSERT_TRUE(gif.AddFrame(Solid(3, 2, 41, 50, 60), 3));  // one byte differs
  // Equal to the first frame but not to the one just before it, so it is written again: only
  // neighbours merge.
  ASSERT_TRUE(gif.AddFrame(Solid(3, 2, 40, 50, 60), 9));
  const Bytes file = Finished(gif);
  const std::vector<std::size_t> frames = FrameOffsets(file);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(DelayAt(file, frames[0]), 14);
  EXPECT_EQ(DelayAt(file, frames[1]), 3);
  EXPECT_EQ(DelayAt(file, frames[2]), 9);
  // 18 is the control block's 8 bytes plus the descriptor's 10, which is where the colour table
  // starts.
  EXPECT_EQ(file[frames[1] + 18], 41);  // the second frame's first table entry
}

TEST(GifAnimation, DelaysAreClampedToWhatTheFileHolds) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* name;
    std::vector<std::int32_t> delays;  // of equal frames
    int written;
  };
  // The delay field has two bytes, so 65535 is its largest value and 40000 + 40000 stops there. A
  // negative delay counts as 0 before it is added: 10, −5, 10 gives 20, where a plain sum would
  // give 15.
  const std::vector<Case> cases = {
      {"negative", {-5}, 0},
      {"most negative", {std::numeric_limits<std::int32_t>::min()}, 0},
      {"merged above 16 bits", {40000, 40000}, 65535},
      {"exactly 16 bits", {65000, 535}, 65535},
      {"just below", {65000, 534}, 65534},
      // 2 × (2^31 − 1) + 2 is 2^32: a 32-bit sum would come back to 0.
      {"merged past 32 bits", {kMax, kMax, 2}, 65535},
      {"negative merged", {10, -5, 10}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifAnimation gif({1, 1});
    for (const std::int32_t delay : c.delays) ASSERT_TRUE(gif.AddFrame(Solid(1, 1, 9, 9, 9), delay));
    const Bytes file = Finished(gif);
    // The delays must all have gone into one frame, or the field read next would hold only a part
    // of the sum.
    ASSERT_EQ(FrameOffsets(file).size(), 1u);
    EXPECT_EQ(DelayAt(file, kHeaderSize), c.written);
  }
}

TEST(GifAnimation, RefusesFramesOfAnotherSizeAndLeavesTheAnimationAsItWas) {
  const std::string sizeMessage = "GIF frame pixels do not match the animation size";
  struct Case {
    const char* name;
    GifAnimation::Size size;
    std::size_t bytes;
  };
  // In the first two cases the byte count agrees with width × height × 4, so the refusal must come
  // from the side itself: 65536 does not fit in 16 bits, and 0 is no size. The later cases have
  // good sides and a wrong byte count.
  const std::vector<Case> cases = {
      {"width 65536", {65536, 1}, 65536u * 4},
      {"height 0", {1, 0}, 0},
      {"negative width", {-1, 1}, 4},
      {"one byte short", {3, 2}, 3 * 2 * 4 - 1},
      {"one byte over", {3, 2}, 3 * 2 * 4 + 1},
      {"empty", {3, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifAnimation gif(c.size);
    const Bytes pixels(c.bytes, 7);
    const auto added = gif.AddFrame(pixels, 1);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), sizeMessage);
    // The refused frame must not count as one, so Finish still sees an empty animation.
    const auto finished = gif.Finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error(), "The animation has no frames");
  }

  // A refused frame between two good ones changes nothing in the file.
  GifAnimation plain({2, 2});
  ASSERT_TRUE(plain.AddFrame(Solid(2, 2, 1, 2, 3), 5));
  ASSERT_TRUE(plain.AddFrame(Solid(2, 2, 4, 5, 6), 6));
  GifAnimation refused({2, 2});
  ASSERT_TRUE(refused.AddFrame(Solid(2, 2, 1, 2, 3), 5));
  // One byte short of the 16 that a 2 × 2 frame needs. Neither its pixels nor its delay of 9 may
  // reach the file.
  const Bytes shortFrame(15, 1);
  EXPECT_FALSE(refused.AddFrame(shortFrame, 9));
  ASSERT_TRUE(refused.AddFrame(Solid(2, 2, 4, 5, 6), 6));
  EXPECT_EQ(Finished(refused), Finished(plain));
}

TEST(GifAnimation, FinishNeedsAFrameAndHappensOnce) {
  GifAnimation gif({1, 1});
  const auto empty = gif.Finish();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "The animation has no frames");
  // Still open: a frame can follow and the file is complete.
  ASSERT_TRUE(gif.AddFrame(Solid(1, 1, 90, 160, 33), 7));
  EXPECT_EQ(Finished(gif).size(), 826u);
  // Only a successful Finish closes the animation. From then on both Finish and AddFrame refuse,
  // even a frame of the right size.
  const auto again = gif.Finish();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "The animation is already finished");
  const auto late = gif.AddFrame(Solid(1, 1, 1, 1, 1), 1);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "The animation is already finished");
}

TEST(GifAnimation, AlphaIsIgnored) {
  GifAnimation opaque({2, 1});
  ASSERT_TRUE(opaque.AddFrame(Bytes{10, 20, 30, 255, 200, 100, 50, 255}, 1));
  GifAnimation clear({2, 1});
  ASSERT_TRUE(clear.AddFrame(Bytes{10, 20, 30, 0, 200, 100, 50, 17}, 1));
  EXPECT_EQ(Finished(clear), Finished(opaque));
}

TEST(GifPalette, MedianCutBreaksEqualMeansByBinIndex) {
  // Cut on red (spread 100 against 50 on green): the two bins of red 100 tie, and the one of the
  // lower bin index goes to the lower half with black; that half is cut next.
  const Bytes pixels{0, 0, 0, 255, 100, 50, 0, 255, 100, 0, 0, 255};
  const gif_detail::FramePalette palette = gif_detail::CutPalette(pixels);
  // After a cut the lower half keeps its place and the upper half goes to the end of the table.
  // The first cut leaves {black, (100, 0, 0)} at 0 and (100, 50, 0) at 1; cutting entry 0 again
  // puts (100, 0, 0) at 2. The palette holds just the colours in use; the black padding appears
  // only in the file.
  EXPECT_EQ(palette.colors, (Bytes{0, 0, 0, 100, 50, 0, 100, 0, 0}));
  EXPECT_EQ(palette.binToIndex[gif_detail::ColorBin(100, 0, 0)], 2);
  EXPECT_EQ(palette.binToIndex[gif_detail::ColorBin(100, 50, 0)], 1);
}

TEST(GifPalette, BinsAreAveragedAndManyColoursGetAtMost256Entries) {
  // Two colours in one bin give their mean; the pixel counts weigh it.
  const Bytes sameBin{8, 16, 24, 255, 8, 16, 24, 255, 11, 19, 31, 255};
  // Red is (8 + 8 + 11) / 3 = 9, green 51 / 3 = 17 and blue 79 / 3, written as 26. Without the
  // pixel counts blue would be 27.5.
  EXPECT_EQ(gif_detail::CutPalette(sameBin).colors, (Bytes{9, 17, 26}));

  // 32 reds × 16 greens × 4 blues, one pixel each, are far more bins than the table has entries.
  Bytes many;
  for (int r = 0; r < 256; r += 8) {
    for (int g = 0; g < 256; g += 16) {
      for (int b = 0; b < 256; b += 64) {
        many.insert(many.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(b), 255});
      }
    }
  }
  const gif_detail::FramePalette palette = gif_detail::CutPalette(many);
  EXPECT_EQ(palette.colors.size(), 256u * 3);
  // 2048 bins: exactly 256 boxes, every one used.
  std::vector<int> used(256, 0);
  for (std::size_t i = 0; i < many.size(); i += 4) {
    ++used[palette.binToIndex[gif_detail::ColorBin(many[i], many[i + 1], many[i + 2])]];
  }
  // An index that no pixel uses would mean an empty box, and so a wasted table entry.
  for (int k = 0; k < 256; ++k) EXPECT_GT(used[k], 0) << k;
}

}  // namespace
