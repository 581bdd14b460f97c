// Image codecs against an independent decoder (PIL) and the limits, error kinds, shrinking
// filter and PNG output checked by pngcheck.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/ExternalTool.h"
#include "render/ImageCodec.h"

namespace {

using drawing::ImageBitmap;
using image::DecodeError;
using Bytes = std::vector<std::uint8_t>;
using testing_support::ReadBytes;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Debian's interpreter: python3-pil is installed for it, whatever python3 PATH finds first.
constexpr const char* kPython = "/usr/bin/python3 ";

// Tests the codecs on three sorts of input: files that PIL writes through a script, sound files
// patched or cut short, and Pattern bitmaps run through EncodePng. The refusals sort into
// Unrecognised for a header that cannot be read or is not supported, TooLarge for a side over
// 8192, and DecodeFailed for a good header whose pixels are missing. ProbeImageSize is checked
// next to DecodeImage because it still gives the size of an image that is too large to decode. The
// script is found below the directory named in the environment, or else below the current one, so
// without the variable the tests must run from the source root.
std::string SourceDir() {
  const char* dir = std::getenv("PLENORA_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

// Gives each channel its own formula, so swapped channels or mixed-up rows and columns show as
// wrong bytes. The pixel at x = 3, y = 2 is 23, 26, 1, 252. Alpha falls from 255 to 0 at x = 255
// and then wraps, so column 0 is opaque and a bitmap wider than one pixel has transparency.
ImageBitmap Pattern(std::uint32_t width, std::uint32_t height) {
  ImageBitmap bitmap{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = bitmap.pixels.data() + (std::size_t{y} * width + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 13);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = static_cast<std::uint8_t>(255 - x);
    }
  }
  return bitmap;
}

Bytes Png(const ImageBitmap& bitmap) {
  auto png = drawing::EncodePng(bitmap);
  // EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function with a
  // result. On failure the caller goes on with empty bytes.
  EXPECT_TRUE(png) << png.error();
  return png.value_or(Bytes{});
}

class PilImages : public ::testing::Test {
 protected:
  // Runs the script once for the whole suite; the tests only read the folder, so they do not
  // depend on each other's order.
  static void SetUpTestSuite() {
    folder_ = new TempDir();
    const auto made = RunCommand(kPython + ShellQuote(SourceDir() + "/tests/render/support/make_images.py") +
                                 " " + ShellQuote(folder_->Path().string()));
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::filesystem::path Path(const std::string& name) { return folder_->Path() / name; }

  // Static because the suite's set-up and tear-down are static; valid only between those two.
  static TempDir* folder_;
};
TempDir* PilImages::folder_ = nullptr;

TEST_F(PilImages, DecodeToPilsPixels) {
  std::ifstream list(Path("cases.txt"));
  std::string line;
  int cases = 0;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string name, file;
    std::uint32_t width = 0, height = 0;
    // Each line of the list holds a name, an encoded file and its size; the expected raw pixels
    // lie in a file called after the name.
    fields >> name >> file >> width >> height;
    SCOPED_TRACE(name);
    ++cases;
    const Bytes encoded = ReadBytes(Path(file));
    const Bytes expected = ReadBytes(Path(name + ".rgba"));
    const auto probed = drawing::ProbeImageSize(encoded);
    ASSERT_TRUE(probed);
    EXPECT_EQ(*probed, (drawing::ImageSize{width, height}));
    const auto decoded = drawing::DecodeImage(encoded);
    ASSERT_TRUE(decoded) << static_cast<int>(decoded.error());
    ASSERT_EQ(decoded->width, width);
    ASSERT_EQ(decoded->height, height);
    // The loop below indexes the decoded pixels up to the expected length, so the sizes and the
    // byte count are settled first.
    ASSERT_TRUE(decoded->IsWellFormed());
    // PIL and libjpeg-turbo may round JPEG's colour conversion differently.
    const int tolerance = file.ends_with(".jpg") ? 2 : 0;
    // Keeps only the largest difference, so a bad image gives one message instead of one for each
    // byte.
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      worst = std::max(worst, std::abs(int(decoded->pixels[i]) - int(expected[i])));
    }
    EXPECT_LE(worst, tolerance);
    if (name == "jpeg_grey") EXPECT_FALSE(drawing::HasTransparency(*decoded));
  }
  // A missing or empty list would skip the loop and pass without testing anything; the count
  // prevents that.
  EXPECT_GE(cases, 16);
}

TEST_F(PilImages, JpegPastTheLimitIsTooLarge) {
  for (const char* file : {"jpeg_wide.jpg", "jpeg_tall.jpg"}) {
    SCOPED_TRACE(file);
    const Bytes encoded = ReadBytes(Path(file));
    EXPECT_EQ(drawing::DecodeImage(encoded).error(), DecodeError::TooLarge);
    EXPECT_TRUE(drawing::ProbeImageSize(encoded));
  }
}

TEST_F(PilImages, TruncatedJpegFailsToDecode) {
  Bytes encoded = ReadBytes(Path("jpeg_rgb.jpg"));
  // Half the file still holds the header, so the format is recognised and the failure comes from
  // the scan data.
  encoded.resize(encoded.size() / 2);
  EXPECT_EQ(drawing::DecodeImage(encoded).error(), DecodeError::DecodeFailed);
}

TEST_F(PilImages, BmpKindsWeDoNotReadAreUnrecognisedAndShortOnesFail) {
  const Bytes rgb = ReadBytes(Path("bmp_rgb.bmp"));
  // Returns a copy of the sound file with some bytes replaced; at plus the number of values must
  // stay inside the file. BMP fields are little-endian: 8193 is 0x2001, written 01 20 00 00, and
  // the height -8193 is FF DF FF FF, where the minus sign means rows stored top-down.
  const auto patched = [&](std::size_t at, std::vector<std::uint8_t> values) {
    Bytes copy = rgb;
    for (std::size_t i = 0; i < values.size(); ++i) copy[at + i] = values[i];
    return copy;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    DecodeError error;
  };
  Bytes cut = rgb;
  // Five bytes off the end leave the header whole and only the last row short.
  cut.resize(cut.size() - 5);
  const Case cases[] = {
      {"8-bit run-length", patched(28, {8, 0, 1, 0, 0, 0}), DecodeError::Unrecognised},
      {"24-bit marked run-length", patched(30, {1, 0, 0, 0}), DecodeError::Unrecognised},
      {"4-bit run-length", patched(28, {4, 0, 2, 0, 0, 0}), DecodeError::Unrecognised},
      {"16-bit", patched(28, {16, 0}), DecodeError::Unrecognised},
      {"the old 12-byte header", patched(14, {12, 0, 0, 0}), DecodeError::Unrecognised},
      {"zero width", patched(18, {0, 0, 0, 0}), DecodeError::Unrecognised},
      {"8193 wide", patched(18, {0x01, 0x20, 0, 0}), DecodeError::TooLarge},
      {"8193 tall, top-down", patched(22, {0xFF, 0xDF, 0xFF, 0xFF}), DecodeError::TooLarge},
      {"rows cut short", cut, DecodeError::DecodeFailed},
      {"pixels said to start past the end", patched(10, {0xFF, 0xFF, 0, 0}), DecodeError::DecodeFailed},
      {"header only", Bytes(rgb.begin(), rgb.begin() + 54), DecodeError::DecodeFailed},
      {"cut inside the header", Bytes(rgb.begin(), rgb.begin() + 30), DecodeError::Unrecognised},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = drawing::DecodeImage(c.bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
  }
  // A header past the limits still gives its size, as for the other formats.
  EXPECT_EQ(drawing::ProbeImageSize(patched(18, {0x01, 0x20, 0, 0})), (drawing::ImageSize{8193, 23}));
  // Unlike an excessive size, an unsupported compression makes the probe fail too.
  EXPECT_FALSE(drawing::ProbeImageSize(patched(30, {1, 0, 0, 0})));
}

TEST(ImageDecode, RefusalsByKind) {
  const Bytes truncatedPng = [] {
    Bytes png = Png(Pattern(64, 64));
    png.resize(png.size() - 40);  // into the image data, the header intact
    return png;
  }();
  const Bytes badSignature = [] {
    Bytes png = Png(Pattern(4, 4));
    // Byte 1 is the P of the PNG signature.
    png[1] = 'Q';
    return png;
  }();
  const Bytes headerOnly = [] {
    Bytes png = Png(Pattern(4, 4));
    // The signature, chunk length and chunk type take 16 bytes, so 20 bytes hold the width but
    // stop before the height.
    png.resize(20);
    return png;
  }();
  struct Case {
    const char* name;
    Bytes bytes;
    DecodeError error;
  };
  // The two 8193 cases exceed the limit by one pixel on one side each, so width and height are
  // both seen to be checked.
  const Case cases[] = {
      {"empty", {}, DecodeError::Unrecognised},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, DecodeError::Unrecognised},
      {"bad signature", badSignature, DecodeError::Unrecognised},
      {"cut inside the header", headerOnly, DecodeError::Unrecognised},
      {"8193 x 1", Png(Pattern(8193, 1)), DecodeError::TooLarge},
      {"1 x 8193", Png(Pattern(1, 8193)), DecodeError::TooLarge},
      {"truncated pixels", truncatedPng, DecodeError::DecodeFailed},
      {"jpeg signature only", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, DecodeError::Unrecognised},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = drawing::DecodeImage(c.bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
  }
  EXPECT_FALSE(drawing::ProbeImageSize(Bytes{}));
  EXPECT_EQ(drawing::ProbeImageSize(Png(Pattern(8193, 1))), (drawing::ImageSize{8193, 1}));
}

TEST(ImageDecode, LimitItselfIsAccepted) {
  // 8192 is the largest side allowed; one more is refused above.
  const ImageBitmap wide = Pattern(8192, 1);
  const auto decoded = drawing::DecodeImage(Png(wide));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, wide);
}

TEST(ImageDecode, MoreThanTwoGigabytesIsRefusedUnread) {
  // Address space only: nothing may read these pages (reading would fault).
  const std::size_t size = 0x80000000u;
  // The size is 2^31, one more than a 32-bit int can hold. MAP_NORESERVE asks for no swap space
  // behind it, so the test does not need two gigabytes of memory.
  void* pages = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(pages), size);
  EXPECT_EQ(drawing::DecodeImage(bytes).error(), DecodeError::Unrecognised);
  EXPECT_FALSE(drawing::ProbeImageSize(bytes));
  ::munmap(pages, size);
}

TEST(ImageTransparency, LooksAtCompletePixelsOnly) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> pixels;
    bool transparent;
  };
  const Case cases[] = {
      {"none", {}, false},
      {"three bytes", {0, 0, 0}, false},
      {"opaque", {1, 2, 3, 255, 4, 5, 6, 255}, false},
      {"second pixel", {1, 2, 3, 255, 4, 5, 6, 254}, true},
      {"seven bytes, trailing partial pixel", {1, 2, 3, 255, 9, 9, 0}, false},
      {"seven bytes, first alpha", {1, 2, 3, 0, 9, 9, 9}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bitmap claims 2 by 1 pixels in each case, whatever the vector holds, so the answer has
    // to come from the bytes present. Alpha sits at indexes 3 and 7; with seven bytes index 7 does
    // not exist and must not be read.
    EXPECT_EQ(drawing::HasTransparency(ImageBitmap{2, 1, c.pixels}), c.transparent);
  }
}

TEST(ImageDownscale, SizesAndBoxFilter) {
  struct Case {
    std::uint32_t w, h;
    int limit;
    std::uint32_t W, H;
  };
  // The longer side becomes the limit and the other follows in proportion, rounded: 10 · 256 /
  // 1000 = 2.56 gives 3. For 2000 by 1 the result 0.128 would round to 0, so a side is kept at 1
  // or more.
  const Case cases[] = {{1000, 10, 256, 256, 3}, {2000, 1, 256, 256, 1}, {200, 100, 256, 200, 100},
                        {10, 1000, 256, 3, 256}, {300, 300, 256, 256, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const ImageBitmap source = Pattern(c.w, c.h);
    const ImageBitmap shrunk = drawing::DownscaleToFit(source, c.limit);
    EXPECT_EQ(shrunk.width, c.W);
    EXPECT_EQ(shrunk.height, c.H);
    EXPECT_TRUE(shrunk.IsWellFormed());
    // A source that already fits comes back unchanged, never enlarged.
    if (c.w <= 256 && c.h <= 256) EXPECT_EQ(shrunk, source);
  }
  // 0, 0, 1, 2: the sum 3 over 4 rounds half up to 1.
  const ImageBitmap square{2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}};
  EXPECT_EQ(drawing::DownscaleToFit(square, 1), (ImageBitmap{1, 1, {1, 1, 1, 1}}));
}

TEST(ImageDownscale, WideSourcesDoNotOverflow) {
  // x · w passes 2^31 here: 8191 · 300000.
  const std::uint32_t w = 300000;
  ImageBitmap source{w, 1, std::vector<std::uint8_t>(std::size_t{w} * 4)};
  for (std::uint32_t x = 0; x < w; ++x) {
    // A ramp from 0 to 255 over the whole width: the last pixel gives 299999 · 256 / 300000, which
    // truncates to 255.
    const auto v = static_cast<std::uint8_t>(std::uint64_t{x} * 256 / w);
    for (int c = 0; c < 4; ++c) source.pixels[std::size_t{x} * 4 + c] = v;
  }
  const ImageBitmap shrunk = drawing::DownscaleToFit(source, 8192);
  ASSERT_EQ(shrunk.width, 8192u);
  ASSERT_EQ(shrunk.height, 1u);
  // Averages over a rising ramp can never fall. A source position that wrapped round would jump
  // back to darker pixels and show up as a drop.
  for (std::uint32_t x = 1; x < shrunk.width; ++x) {
    ASSERT_GE(shrunk.pixels[x * 4], shrunk.pixels[(x - 1) * 4]) << x;
  }
  // Each result pixel covers about 37 source pixels and each grey level about 1172, so the two
  // ends are pure 0 and 255.
  EXPECT_EQ(shrunk.pixels[0], 0);
  EXPECT_EQ(shrunk.pixels[(shrunk.width - 1) * 4], 255);
}

TEST(ImageEncode, RefusesMalformedBitmaps) {
  // No pixels at all, 15 bytes where 2 · 2 · 4 = 16 are needed, and a width whose byte count,
  // 2^33, wraps to 0 in 32-bit arithmetic.
  const ImageBitmap cases[] = {ImageBitmap{0, 0, {}}, ImageBitmap{2, 2, std::vector<std::uint8_t>(15)},
                               ImageBitmap{0x80000000u, 1, std::vector<std::uint8_t>(4)}};
  for (const ImageBitmap& bitmap : cases) {
    const auto png = drawing::EncodePng(bitmap);
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error(), "the image has no pixels, or not as many as its size needs");
  }
}

TEST(ImageEncode, PngPassesPngcheckAndRoundTrips) {
  TempDir folder;
  // The smallest image, one with odd sides, and one wide enough for the pattern's bytes to wrap.
  for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{37u, 23u}, std::pair{300u, 2u}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    const ImageBitmap bitmap = Pattern(w, h);
    const Bytes png = Png(bitmap);
    const auto path = folder.Path() / "out.png";
    WriteBytes(path, png);
    const auto checked = RunCommand("pngcheck -v " + ShellQuote(path.string()));
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    // The 1 by 1 pattern is fully opaque, so this also shows that alpha is written when no pixel
    // needs it.
    EXPECT_NE(checked.output.find("RGB+alpha"), std::string::npos) << checked.output;
    const auto back = drawing::DecodeImage(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bitmap);
    // An independent reader sees the same pixels.
    const auto pil = RunCommand(std::string(kPython) + "-c " + ShellQuote("import sys; from PIL import Image; "
                                                            "sys.stdout.buffer.write(Image.open(sys.argv[1]).tobytes())") +
                                " " + ShellQuote(path.string()));
    ASSERT_EQ(pil.exitCode, 0) << pil.output;
    // PIL hands out RGBA rows top first without padding, the layout of our pixels, and writes them
    // through the binary stream, so the output can be compared byte for byte.
    EXPECT_EQ(Bytes(pil.output.begin(), pil.output.end()), bitmap.pixels);
  }
}

}  // namespace
