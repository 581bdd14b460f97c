// PNG snapshots: limits and messages, straight alpha on request, and files that pngcheck
// accepts and PIL reads with the same pixels.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <fstream>
#include <iterator>

#include "render/ImageCodec.h"
#include "render/SnapshotFiles.h"
#include "render/SnapshotTarget.h"
#include "render/support/GlContext.h"
#include "render/support/ExternalTools.h"
#include "support/ScratchFolder.h"

namespace render {
namespace {

using testing::kPython;
using testing::ReadWithPil;
using testing::RunTool;
using testing_support::ScratchFolder;

TEST(SnapshotPng, LimitsAndMessages) {
  EXPECT_EQ(EncodeSnapshotPng(std::vector<std::uint8_t>(15, 0), 2, 2).error(), "PNG pixels do not match the image size");
  // Zero bytes do match 0 × 0, so the empty size itself has to be refused.
  EXPECT_EQ(EncodeSnapshotPng({}, 0, 0).error(), "PNG pixels do not match the image size");
  // (16384 · 4 + 1) · 16384 raw bytes reach 1 GiB. The pixels are address space that is never
  // touched: the size alone refuses them.
  const std::size_t bytes = std::size_t{16384} * 16384 * 4;
  // MAP_NORESERVE and untouched pages keep this 1 GiB range from using real memory. An encoder
  // that read the pixels before checking the size would lose that.
  void* memory = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // mmap reports failure as MAP_FAILED, not as a null pointer.
  ASSERT_NE(memory, MAP_FAILED);
  const std::span<const std::uint8_t> huge(static_cast<const std::uint8_t*>(memory), bytes);
  EXPECT_EQ(EncodeSnapshotPng(huge, 16384, 16384).error(), "image is too large to encode as PNG");
  ::munmap(memory, bytes);

  const std::vector<std::uint8_t> red{255, 0, 0, 255};
  auto png = EncodeSnapshotPng(red, 1, 1);
  ASSERT_TRUE(png.has_value());
  auto decoded = drawing::DecodeImage(*png);
  ASSERT_TRUE(decoded.has_value());
  // PNG is lossless, so the round trip is compared exactly.
  EXPECT_EQ(decoded->pixels, red);
}

class SnapshotPngFileTest : public testing::GlContextTest {};

TEST_F(SnapshotPngFileTest, FilesOtherProgramsRead) {
  ScratchFolder folder("snapshot-png");
  SnapshotTarget target;
  ASSERT_TRUE(CreateSnapshotTarget(target, 8, 4, 4).has_value());
  gpu::PassAction action;
  // Dividing by 255 makes the stored bytes come out as 64, 32, 0 and 128, the values expected as
  // drawn.
  action.colors[0].clear = {64 / 255.0f, 32 / 255.0f, 0.0f, 128 / 255.0f};
  BeginSnapshotPassWithAction(target, action);
  gpu::EndPass();

  // Both files come from the same drawn target. Dividing by alpha turns 64 into 64 · 255 / 128 =
  // 127.5, rounded to 128, and 32 into 64. The drawn file comes first and the straight one still
  // expects values divided once.
  for (auto [alpha, name, expected] :
       {std::tuple{AlphaMode::AsDrawn, "drawn.png", std::array<int, 4>{64, 32, 0, 128}},
        {AlphaMode::DividedByAlpha, "straight.png", std::array<int, 4>{128, 64, 0, 128}}}) {
    SCOPED_TRACE(name);
    const auto file = folder.path() / name;
    ASSERT_TRUE(WritePngSnapshot(target, file, alpha).has_value());
    const auto check = RunTool("pngcheck", {file.string()});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // The mode is asked for separately because ReadWithPil converts to RGBA, which would hide a
    // file stored without alpha.
    const auto mode = RunTool(kPython, {"-c", "import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).mode)",
                                        file.string()});
    EXPECT_EQ(mode.output, "RGBA\n");
    const auto pixels = ReadWithPil(file);
    ASSERT_EQ(pixels.size(), 8u * 4u);
    for (const auto& p : pixels) EXPECT_EQ(p, expected);
  }

  // A write that cannot go through keeps the old file; a missing folder is refused first.
  const auto longName = folder.path() / (std::string(250, 'p') + ".png");
  std::ofstream(longName, std::ios::binary).write("old", 3);
  // The target is ready and the folder exists, so only the file write is left to fail.
  EXPECT_EQ(WritePngSnapshot(target, longName, AlphaMode::AsDrawn).error(),
            "could not write PNG file '" + longName.string() + "'");
  std::ifstream in(longName, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  SnapshotTarget unready;
  // This target could not be read back either, so getting the folder message proves that the
  // folder is checked before the readback.
  EXPECT_EQ(WritePngSnapshot(unready, folder.path() / "no" / "x.png", AlphaMode::AsDrawn).error(),
            "snapshot parent directory does not exist: " + (folder.path() / "no").string());
}

}  // namespace
}  // namespace render
