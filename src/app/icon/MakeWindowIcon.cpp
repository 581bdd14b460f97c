// Build-time tool: draws the window icon (a shaded cube) at each size and writes the RGBA
// pixels as a C++ include file.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Coordinates run from 0 to 1 across the image, with y pointing down.
struct Point {
  double x;
  double y;
};

constexpr std::array<int, 7> kSizes = {16, 24, 32, 48, 64, 128, 256};
constexpr int kSamples = 4;  // per axis

/// Inside the convex quad a-b-c-d (either winding).
bool InsideQuad(Point p, const std::array<Point, 4>& q) {
  // The cross product's sign tells on which side of an edge p lies; one sign throughout means
  // inside. A zero, for a point on an edge, counts for neither side, so edges belong to the quad.
  int positive = 0;
  int negative = 0;
  for (int i = 0; i < 4; ++i) {
    const Point a = q[i];
    const Point b = q[(i + 1) % 4];
    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (cross > 0) ++positive;
    if (cross < 0) ++negative;
  }
  return positive == 0 || negative == 0;
}

struct Face {
  std::array<Point, 4> corners;
  std::array<double, 3> color;
};

std::vector<Face> CubeFaces() {
  const double r = 0.46;
  // The outline is a hexagon of radius 0.46 about the centre, leaving a margin of 0.04 above and
  // below; c is its half width, about 0.398.
  const double c = std::cos(M_PI / 6) * r;
  const Point center{0.5, 0.5};
  const Point top{0.5, 0.5 - r};
  const Point upperRight{0.5 + c, 0.5 - r / 2};
  const Point lowerRight{0.5 + c, 0.5 + r / 2};
  const Point bottom{0.5, 0.5 + r};
  const Point lowerLeft{0.5 - c, 0.5 + r / 2};
  const Point upperLeft{0.5 - c, 0.5 - r / 2};
  return {
      {{top, upperRight, center, upperLeft}, {0xA8, 0xD8, 0xF6}},
      {{upperLeft, center, bottom, lowerLeft}, {0x3C, 0x90, 0xD2}},
      {{center, upperRight, lowerRight, bottom}, {0x1E, 0x5C, 0x9B}},
  };
}

std::vector<std::uint8_t> Draw(int size, const std::vector<Face>& faces) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::array<double, 3> sum{};
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the middle of their sub-cells: at size 16 the first is at 0.125 / 16 =
          // 0.0078125.
          const Point p{(x + (sx + 0.5) / kSamples) / size, (y + (sy + 0.5) / kSamples) / size};
          for (const Face& face : faces) {
            if (!InsideQuad(p, face.corners)) continue;
            for (int k = 0; k < 3; ++k) sum[k] += face.color[k];
            ++covered;
            // The first face takes the sample; without this, one on a shared edge would count
            // twice and covered could pass 16.
            break;
          }
        }
      }
      if (covered == 0) continue;
      std::uint8_t* out = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
      // Divides by the samples hit, not by 16, so edge pixels keep full colour and coverage goes
      // into alpha alone: 8 of 16 gives 127.5, rounded to 128.
      for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(std::lround(sum[k] / covered));
      out[3] = static_cast<std::uint8_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
    }
  }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: MakeWindowIcon OUTPUT\n", stderr);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::trunc);
  const std::vector<Face> faces = CubeFaces();
  for (const int size : kSizes) {
    const std::vector<std::uint8_t> pixels = Draw(size, faces);
    out << "constexpr std::uint8_t kIcon" << size << "[] = {";
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // The cast prints a number; a std::uint8_t would be written as a character.
      out << (i % 32 == 0 ? "\n" : "") << static_cast<int>(pixels[i]) << ',';
    }
    out << "};\n";
  }
  out << "constexpr std::array<WindowIconImage, " << kSizes.size() << "> kIcons = {{\n";
  for (const int size : kSizes) {
    out << "    {" << size << ", " << size << ", kIcon" << size << "},\n";
  }
  out << "}};\n";
  // Closing first flushes the rest, so the test below also catches a late write error, as well as
  // a failed open.
  out.close();
  return out ? 0 : 1;
}
