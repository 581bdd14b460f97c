// Fuzz entry point: the legacy walk over arbitrary bytes. It must never crash or hang; a
// refusal is the walk's parse error with its stage and cause, and a parsed file's faces
// name only edges of their own drawing context.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "skpfile/ParseError.h"
#include "skpfile/src/legacy/LegacyWalk.h"

// The test program links this entry beside others and renames it.
#ifndef PLENORA_FUZZ_ENTRY
#define PLENORA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "skp_legacy_fuzz: %s\n", what);
  std::abort();
}

void CheckGeometry(const skpfile::GeometryBuilder& geometry) {
  for (const auto& [id, face] : geometry.faces) {
    for (const auto& loop : face.loops) {
      for (const skpfile::RawEdgeUse& use : loop) {
        if (!geometry.edges.contains(use.edge_id)) Fail("a face names an edge it did not file");
        if (use.direction != 1 && use.direction != -1) Fail("an edge use without a direction");
      }
    }
  }
  for (const auto& [id, edge] : geometry.edges) {
    if (!edge.start_vertex || !edge.end_vertex) Fail("an edge without both ends");
  }
}

}  // namespace

extern "C" int PLENORA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto parsed = skpfile::read_legacy(bytes, skpfile::ParseOptions{});
  if (parsed) {
    CheckGeometry(parsed->root.geometry);
    for (const auto& [id, definition] : parsed->definitions) CheckGeometry(definition.geometry);
    return 0;
  }
  const skpfile::SkpParseError& e = parsed.error();
  if (std::string_view(e.what()).find("legacy .skp parse failed") != 0) Fail("a refusal that is not the walk's");
  if (e.stage != skpfile::ParseStage::legacy_walk || !e.cause) Fail("a refusal without stage or cause");
  return 0;
}
