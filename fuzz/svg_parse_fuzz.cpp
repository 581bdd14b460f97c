// Fuzz entry point: SVG text from outside (plugins' command icons) through svg::Parse. A text
// that parses must have a finite box and rasterise at icon size into exactly its pixel count.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "svg/Svg.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "svg_parse_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = svg::Parse(text);
  if (!parsed) {
    if (parsed.error().empty()) Fail("a refusal without a message");
    return 0;
  }
  // A parsed document has a visible shape, so its box is a real one.
  const svg::Box box = svg::Bounds(*parsed);
  for (const double value : {box.x, box.y, box.width, box.height}) {
    if (!std::isfinite(value)) Fail("a box that is not finite");
  }
  if (box.width < 0 || box.height < 0) Fail("a box of negative size");
  constexpr std::int32_t kSide = 24;
  svg::RasterizeOptions options;
  options.scale = 0.5;
  for (const std::uint32_t layers : {0u, 1u, 2u}) {
    options.layers = layers;
    if (svg::Rasterize(*parsed, kSide, kSide, options).size() != std::size_t{kSide} * kSide * 4) {
      Fail("a raster of the wrong size");
    }
  }
  return 0;
}
