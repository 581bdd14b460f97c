// Reading screen grabs and snapshots, for the window tests that judge what was drawn: PPM grabs
// whole, PNG files at chosen spots.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace app_testing {

using Pixel = std::array<int, 3>;
using Spot = std::array<int, 2>;

/// PIL's reading of `image` at the spots (Debian's interpreter, which has python3-pil); empty
/// when it cannot be read. Needs PLENORA_SOURCE_DIR.
inline std::vector<Pixel> ReadPixels(const std::filesystem::path& image, const std::vector<Spot>& spots) {
  std::string command = "/usr/bin/python3 '" + std::string(PLENORA_SOURCE_DIR) + "/tests/app/window/read_pixels.py' '" +
                        image.string() + "'";
  for (const Spot& p : spots) command += " " + std::to_string(p[0]) + "," + std::to_string(p[1]);
  std::vector<Pixel> pixels;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return pixels;
  int width = 0;
  int height = 0;
  if (std::fscanf(pipe, "%d %d", &width, &height) == 2) {
    Pixel c{};
    while (std::fscanf(pipe, "%d %d %d", &c[0], &c[1], &c[2]) == 3) pixels.push_back(c);
  }
  pclose(pipe);
  return pixels;
}

/// Whether each channel of the packed 0xRRGGBB colours is within 3 of the other's.
inline bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) return false;
  }
  return true;
}

/// The largest difference of one channel.
inline int Distance(const Pixel& a, const Pixel& b) {
  int d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

/// A whole screen grab in memory, 8 bits a channel.
struct GrabImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  [[nodiscard]] Pixel At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  /// The pixel as 0xRRGGBB.
  [[nodiscard]] std::uint32_t Rgb(int x, int y) const {
    const Pixel p = At(x, y);
    return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
  }
};

/// A binary PPM (P6) as xwdtopnm writes it, 8 or 16 bits a sample, kept as 8 bits; none when
/// it cannot be read.
inline std::optional<GrabImage> ReadGrab(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  GrabImage grab;
  in >> magic >> grab.width >> grab.height >> maxValue;
  if (!in || magic != "P6" || grab.width <= 0 || grab.height <= 0 || maxValue <= 0 || maxValue > 65535) {
    return std::nullopt;
  }
  in.get();
  const std::size_t samples = static_cast<std::size_t>(grab.width) * grab.height * 3;
  const std::size_t bytesPerSample = maxValue > 255 ? 2 : 1;
  std::vector<std::uint8_t> raw(samples * bytesPerSample);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  if (!in) return std::nullopt;
  grab.rgb.resize(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const unsigned value = bytesPerSample == 2 ? (unsigned{raw[2 * i]} << 8) | raw[2 * i + 1] : raw[i];
    grab.rgb[i] = static_cast<std::uint8_t>((value * 255 + maxValue / 2) / maxValue);
  }
  return grab;
}

/// 0xRRGGBB as a pixel.
inline Pixel PixelOf(std::uint32_t rgb) {
  return {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)};
}

/// How many pixels of the rectangle [x0, x1) × [y0, y1) lie within `tolerance` of `color`
/// in every channel.
inline int CountNear(const GrabImage& grab, int x0, int y0, int x1, int y1, const Pixel& color, int tolerance = 3) {
  int count = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, grab.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, grab.width); ++x) {
      count += Distance(grab.At(x, y), color) <= tolerance ? 1 : 0;
    }
  }
  return count;
}

}  // namespace app_testing
