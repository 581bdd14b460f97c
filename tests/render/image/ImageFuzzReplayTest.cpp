// Replays the image corpus through the decode fuzz entry point, so its checks run in every
// test build: sound PNGs of every shape our encoder makes, and damaged ones (cut short at
// many places, header fields and chunk bytes overwritten) and hostile JPEG headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes EncodedPattern(std::uint32_t width, std::uint32_t height) {
  drawing::ImageBitmap bitmap{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) bitmap.pixels[i] = static_cast<std::uint8_t>(i * 31 / 7);
  return drawing::EncodePng(bitmap).value();
}

void PutBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

/// A minimal baseline JPEG header (SOI, SOF0 of the given size, one component) without scans.
Bytes JpegHeader(std::uint16_t width, std::uint16_t height) {
  return {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, std::uint8_t(height >> 8), std::uint8_t(height),
          std::uint8_t(width >> 8), std::uint8_t(width), 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
}

std::vector<Bytes> Corpus() {
  std::vector<Bytes> corpus;
  for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{3u, 5u}, std::pair{64u, 2u}, std::pair{17u, 40u}}) {
    corpus.push_back(EncodedPattern(w, h));
  }
  const Bytes sound = EncodedPattern(33, 21);
  for (std::size_t cut = 0; cut < sound.size(); cut += 23) corpus.emplace_back(sound.begin(), sound.begin() + cut);
  for (const std::uint32_t width : {0u, 8192u, 8193u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    Bytes forged = sound;
    PutBigEndian(forged, 16, width);  // IHDR width, CRC left stale
    corpus.push_back(forged);
  }
  for (std::size_t at = 8; at < sound.size(); at += 11) {
    Bytes flipped = sound;
    flipped[at] ^= 0x5A;
    corpus.push_back(flipped);
  }
  for (const auto& [w, h] : {std::pair<std::uint16_t, std::uint16_t>{1, 1}, {0, 10}, {10, 0}, {8193, 1}, {65535, 65535}}) {
    corpus.push_back(JpegHeader(w, h));
  }
  corpus.push_back({0xFF, 0xD8, 0xFF});
  return corpus;
}

TEST(ImageFuzzReplay, CorpusPassesTheEntryPointChecks) {
  int decoded = 0;
  for (const Bytes& input : Corpus()) {
    EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
    decoded += drawing::DecodeImage(input).has_value() ? 1 : 0;
  }
  // The sound images at least (a flipped ancillary byte may leave an image readable too).
  EXPECT_GE(decoded, 5);
}

}  // namespace
