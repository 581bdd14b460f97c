// One frame of a GIF animation as the export adds it: the histogram, the median cut and the
// LZW coding of a rendered-looking view, at 480 × 270 and 1920 × 1080 (cost per pixel).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mcp/GifAnimation.h"

namespace {

/// A view as the renderer draws one: a sky gradient, shaded faces of a few boxes, edge lines
/// and the soft noise of antialiased edges; `shift` moves the boxes as a glide does.
std::vector<std::uint8_t> RenderedFrame(int width, int height, int shift) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  std::mt19937 random(static_cast<std::uint32_t>(shift));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      int r = 150 + 80 * y / height;
      int g = 180 + 60 * y / height;
      int b = 235;
      for (int box = 0; box < 4; ++box) {
        const int left = (box * width / 4 + shift * (box + 1)) % width;
        const int top = height / 3 + box * height / 12;
        if (x >= left && x < left + width / 6 && y >= top && y < top + height / 3) {
          const int shade = 60 + 120 * (x - left) / (width / 6) + box * 10;
          r = shade;
          g = shade * 3 / 4;
          b = shade / 2;
          if (x == left || y == top) r = g = b = 20;  // edge lines
          else if (x == left + 1) r = g = b = 20 + static_cast<int>(random() % 120);
        }
      }
      p[0] = static_cast<std::uint8_t>(r);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(b);
      p[3] = 255;
    }
  }
  return pixels;
}

void BM_GifFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  // Two views that differ, so that every added frame writes the one before it.
  const std::vector<std::uint8_t> frames[2] = {RenderedFrame(width, height, 0), RenderedFrame(width, height, 7)};
  GifAnimation gif({width, height});
  std::size_t added = 0;
  for (auto _ : state) {
    if (auto done = gif.AddFrame(frames[added % 2], 10); !done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
    ++added;
  }
  auto bytes = gif.Finish();
  if (bytes) state.counters["bytes_per_frame"] = static_cast<double>(bytes->size()) / static_cast<double>(added);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(width) * height);
}

BENCHMARK(BM_GifFrame)->Args({480, 270})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
