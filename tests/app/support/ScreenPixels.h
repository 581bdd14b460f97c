// Reading a screen grab at chosen spots, for the window tests that judge what was drawn.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

/// The largest difference of one channel.
inline int Distance(const Pixel& a, const Pixel& b) {
  int d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

}  // namespace app_testing
