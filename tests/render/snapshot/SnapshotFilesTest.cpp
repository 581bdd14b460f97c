// Snapshot encoding and files: limits and messages, files that other programs read with the
// same pixels, the folder check before readback, and writes that never lose the old file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "render/SnapshotFiles.h"
#include "render/SnapshotTarget.h"
#include "render/support/GlContext.h"
#include "render/support/ExternalTools.h"
#include "support/ScratchFolder.h"

namespace render {
namespace {

using testing::ReadWithPil;
using testing::RunTool;
using testing::ToolRun;
using testing_support::ScratchFolder;

// Binary mode keeps the bytes exact. A file that cannot be opened reads as empty, so callers that
// compare contents still fail.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A smooth test picture: red across, green down, blue constant, opaque.
std::vector<std::uint8_t> Gradient(int width, int height) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer steps run from 0 to exactly 255: at width 32, x = 1 gives 8 and x = 31 gives 255.
      // The max() avoids dividing by zero when a side is one pixel.
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1)),
                                   static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1)), 96, 255});
    }
  }
  return pixels;
}

TEST(SnapshotJpeg, LimitsAndMessages) {
  const std::vector<std::uint8_t> one{10, 20, 30, 255};
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::size_t bytes;
    const char* message;
  };
  // Each row isolates one rule. Zero width comes with the 0 bytes it implies, so the dimension
  // itself is refused; 2 × 2 needs 16 bytes and gets 15. The 65536 and 65501 rows carry the right
  // byte count, leaving only the side limit to refuse them. The last row has both sides under that
  // limit and no bytes at all, yet expects the size message, so the pixel count must be judged
  // before the buffer length.
  const Case kCases[] = {
      {"zero width", 0, 1, 0, "JPEG pixels do not match the image size"},
      {"negative height", 1, -2, 4, "JPEG pixels do not match the image size"},
      {"one byte short", 2, 2, 15, "JPEG pixels do not match the image size"},
      {"width 65536", 65536, 1, 65536 * 4, "image is too large to encode as JPEG"},
      {"height 65501", 1, 65501, 65501 * 4, "image is too large to encode as JPEG"},
      {"2^29 pixels", 32768, 16384, 0, "image is too large to encode as JPEG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> pixels(c.bytes, 0);
    auto encoded = EncodeSnapshotJpeg(pixels, c.width, c.height, 90);
    ASSERT_FALSE(encoded.has_value());
    EXPECT_EQ(encoded.error(), c.message);
  }
  // 65500 (the codec's largest side) × 1 is still allowed; qualities outside 1..100 are
  // clamped, not refused.
  EXPECT_TRUE(EncodeSnapshotJpeg(std::vector<std::uint8_t>(65500 * 4, 128), 65500, 1, 90).has_value());
  const auto pixels = Gradient(32, 32);
  const auto q0 = EncodeSnapshotJpeg(pixels, 32, 32, 0);
  const auto q1 = EncodeSnapshotJpeg(pixels, 32, 32, 1);
  const auto q100 = EncodeSnapshotJpeg(pixels, 32, 32, 100);
  const auto q250 = EncodeSnapshotJpeg(pixels, 32, 32, 250);
  ASSERT_TRUE(q0 && q1 && q100 && q250);
  // Equal bytes show that 0 acts as 1 and 250 as 100. The size comparison after them is needed
  // too: an encoder that ignored quality would pass both equalities.
  EXPECT_EQ(*q0, *q1);
  EXPECT_EQ(*q100, *q250);
  EXPECT_LT(q1->size(), q100->size());
}

TEST(SnapshotFiles, UnpremultiplyRestoresStraightColour) {
  // Four RGBA pixels, one case each. At alpha 128, 64 becomes 64 · 255 / 128 = 127.5, rounded to
  // 128, and 32 becomes 64. Alpha 0 has nothing to divide by and stays as it is, alpha 255 changes
  // nothing, and 255 at alpha 1 must stop at 255 instead of overflowing the byte.
  std::vector<std::uint8_t> pixels{64, 32, 0, 128, 7, 8, 9, 0, 200, 100, 50, 255, 255, 255, 255, 1};
  UnpremultiplyAlpha(pixels);
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{128, 64, 0, 128, 7, 8, 9, 0, 200, 100, 50, 255, 255, 255, 255, 1}));
}

TEST(SnapshotFiles, FolderCheckAndReplacingWrites) {
  ScratchFolder folder("snapshot-files");
  // A bare name has no parent part, which must not count as a missing folder.
  EXPECT_TRUE(CheckSnapshotDirectory("bare-name.png").has_value());
  EXPECT_TRUE(CheckSnapshotDirectory(folder.path() / "a.png").has_value());
  const auto missing = folder.path() / "missing" / "a.png";
  EXPECT_EQ(CheckSnapshotDirectory(missing).error(),
            "snapshot parent directory does not exist: " + (folder.path() / "missing").string());
  std::ofstream(folder.path() / "plain-file") << "x";
  // The parent exists here but is a regular file, so existence alone is not enough.
  EXPECT_FALSE(CheckSnapshotDirectory(folder.path() / "plain-file" / "a.png").has_value());

  const auto file = folder.path() / "shot.jpg";
  const std::vector<std::uint8_t> first{1, 2, 3};
  ASSERT_TRUE(WriteSnapshotFile(file, first, "JPEG").has_value());
  EXPECT_EQ(ReadFile(file), first);
  // The second content is shorter than the first, so a write that left old bytes behind would show
  // a third byte.
  const std::vector<std::uint8_t> second{4, 5};
  ASSERT_TRUE(WriteSnapshotFile(file, second, "JPEG").has_value());
  EXPECT_EQ(ReadFile(file), second);

  // A name so long that no temporary sibling can be made beside it: the write fails and the
  // old file stays whole.
  const auto longName = folder.path() / (std::string(250, 'n') + ".jpg");
  std::ofstream(longName, std::ios::binary).write("old", 3);
  const auto refused = WriteSnapshotFile(longName, std::vector<std::uint8_t>(1000, 9), "JPEG");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "could not write JPEG file '" + longName.string() + "'");
  EXPECT_EQ(ReadFile(longName), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  // The three entries are plain-file, shot.jpg and the long name. The count also shows that
  // checking the missing folder did not create it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3) << "no temporary file left";
}

// A suite of its own, because gtest does not let TEST and TEST_F share a suite name; only these
// tests need an OpenGL context.
class SnapshotFileTest : public testing::GlContextTest {};

// A target cleared to `color` and read through the file functions.
void ClearTarget(SnapshotTarget& target, int width, int height, std::array<float, 4> color) {
  // ASSERT macros return without a value, so this helper has to be void and fills the caller's
  // target by reference.
  ASSERT_TRUE(CreateSnapshotTarget(target, width, height, 4).has_value());
  gpu::PassAction action;
  action.colors[0].clear = color;
  // Nothing is drawn between begin and end: the pass's clear alone gives every pixel its colour.
  BeginSnapshotPassWithAction(target, action);
  gpu::EndPass();
  gpu::Commit();
}

TEST_F(SnapshotFileTest, JpegFileReadsBackInOtherPrograms) {
  ScratchFolder folder("snapshot-jpeg");
  SnapshotTarget target;
  ClearTarget(target, 16, 8, {0.2f, 0.6f, 0.8f, 1.0f});
  const auto file = folder.path() / "view.jpg";
  ASSERT_TRUE(WriteJpegSnapshot(target, file, 95).has_value());
  const auto pixels = ReadWithPil(file);
  // ReadWithPil returns no pixels when PIL fails, so without this count the loop below would pass
  // having checked nothing.
  ASSERT_EQ(pixels.size(), 16u * 8u);
  for (const auto& p : pixels) {
    // The clear colour in bytes: 0.2 · 255 = 51, 0.6 · 255 = 153 and 0.8 · 255 = 204. The margin
    // of 4 allows for JPEG loss.
    EXPECT_NEAR(p[0], 51, 4);
    EXPECT_NEAR(p[1], 153, 4);
    EXPECT_NEAR(p[2], 204, 4);
  }
  const ToolRun djpeg = RunTool("djpeg", {"-pnm", "-outfile", (folder.path() / "view.ppm").string(), file.string()});
  EXPECT_EQ(djpeg.exitCode, 0) << djpeg.output;
  const auto ppm = ReadFile(folder.path() / "view.ppm");
  // min() keeps the range valid if djpeg wrote a short file or none. Nine characters reach the
  // first digit of the maximum sample value, after the size 16 8.
  const std::string header(ppm.begin(), ppm.begin() + std::min<std::size_t>(ppm.size(), 9));
  EXPECT_EQ(header, "P6\n16 8\n2");

  // A bigger, varied picture keeps its pixels within the JPEG tolerance.
  const auto gradient = Gradient(64, 48);
  auto encoded = EncodeSnapshotJpeg(gradient, 64, 48, 95);
  ASSERT_TRUE(encoded.has_value());
  ASSERT_TRUE(WriteSnapshotFile(folder.path() / "gradient.jpg", *encoded, "JPEG").has_value());
  const auto decoded = ReadWithPil(folder.path() / "gradient.jpg");
  ASSERT_EQ(decoded.size(), 64u * 48u);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    // The source has four bytes per pixel, hence i * 4, but only three channels are compared
    // because JPEG stores no alpha.
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(decoded[i][c], gradient[i * 4 + c], 8) << "pixel " << i;
  }
}

TEST_F(SnapshotFileTest, MissingFolderFailsBeforeReadback) {
  ScratchFolder folder("snapshot-missing");
  SnapshotTarget unready;  // a readback would fail with "snapshot render target is not ready"
  const auto path = folder.path() / "nowhere" / "view.jpg";
  const std::string message = "snapshot parent directory does not exist: " + (folder.path() / "nowhere").string();
  // Both the folder and the target are unusable here, so the message tells which check ran first.
  // The next call has a good folder and gets as far as the readback.
  EXPECT_EQ(WriteJpegSnapshot(unready, path, 90).error(), message);
  EXPECT_EQ(WriteJpegSnapshot(unready, folder.path() / "view.jpg", 90).error(), "snapshot render target is not ready");
  // A failed readback must not leave an empty or partial file behind.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "view.jpg"));
}

}  // namespace
}  // namespace render
