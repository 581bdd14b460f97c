// Fuzz entry point: the model data walk over arbitrary bytes. It must never crash; a refusal
// carries its message, and a finished walk leaves the default layer and no empty face loop.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "skpfile/ModelData.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "skp_model_data_fuzz: %s\n", what);
  std::abort();
}

void CheckGeometry(const skpfile::GeometryBuilder& geometry) {
  for (const auto& [id, face] : geometry.faces) {
    for (const auto& loop : face.loops) {
      if (loop.empty()) Fail("an empty face loop was kept");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  const auto parsed = skpfile::read_model_data(bytes);
  if (!parsed) {
    if (std::string_view(parsed.error().what()).empty()) Fail("a refusal without a message");
    return 0;
  }
  if (!parsed->layer_names.contains(1) || !parsed->layer_colors.contains("Layer0") ||
      !parsed->layer_hidden.contains("Layer0")) {
    Fail("the default layer is missing");
  }
  CheckGeometry(parsed->root.geometry);
  for (const auto& [id, definition] : parsed->definitions) CheckGeometry(definition.geometry);
  return 0;
}
