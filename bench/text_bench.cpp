// Font validation over a whole face, and annotation labels from cached glyph triangles
// against flattening and merging the same glyphs afresh.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "text/FontValidation.h"
#include "text/GlyphOutlines.h"
#include "text/LoadedFont.h"

namespace {

std::vector<std::uint8_t> ReadFont(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_ParseFontFile(benchmark::State& state) {
  const auto bytes = ReadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (bytes.empty()) {
    state.SkipWithError("DejaVuSans.ttf missing (fonts-dejavu-core)");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(text::ParseFontFile(bytes, 0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseFontFile);

const char kLabel[] = "Section A-A, 1:50, level +3.20 m";

// Labels reuse the triangles of glyphs already built.
void BM_LabelTriangles(benchmark::State& state) {
  benchmark::DoNotOptimize(text::BuildTextOutlines(kLabel, 14, ""));
  for (auto _ : state) benchmark::DoNotOptimize(text::BuildTextOutlines(kLabel, 14, ""));
}
BENCHMARK(BM_LabelTriangles);

// The same text flattened and merged glyph by glyph, as 3D text does on every call.
void BM_GlyphOutlines(benchmark::State& state) {
  const text::LoadedFont& font = text::FallbackFont();
  for (auto _ : state) benchmark::DoNotOptimize(text::BuildGlyphOutlines(kLabel, 14, 14 * 0.0025, font));
}
BENCHMARK(BM_GlyphOutlines);

}  // namespace
