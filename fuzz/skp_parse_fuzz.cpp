// Fuzz entry point: the whole-file parse over arbitrary bytes. It must never crash; a refusal
// carries its message, and a parsed model's material index points into its materials.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "skpfile/Parse.h"

// The test program links this entry beside another one and renames it.
#ifndef PLENORA_FUZZ_ENTRY
#define PLENORA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "skp_parse_fuzz: %s\n", what);
  std::abort();
}

void CheckDefinition(const skpfile::SkpDefinition& definition) {
  for (const auto& [id, face] : definition.faces) {
    if (face.id != id || !face.normal) Fail("a face without its id or normal");
  }
  for (const auto& [id, edge] : definition.edges) {
    if (edge.id != id) Fail("an edge filed under another id");
  }
}

}  // namespace

extern "C" int PLENORA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const auto model = skpfile::parse(std::span<const std::uint8_t>(data, size));
  if (!model) {
    if (std::string_view(model.error().what()).empty()) Fail("a refusal without a message");
    return 0;
  }
  for (const auto& [id, index] : model->material_index) {
    if (index >= model->materials.size()) Fail("a material id indexes past the materials");
    const auto& material = model->materials[index];
    if (!material.id || *material.id > id) Fail("a material does not keep its smallest id");
  }
  CheckDefinition(model->root);
  for (const auto& [id, definition] : model->definitions) CheckDefinition(definition);
  return 0;
}
