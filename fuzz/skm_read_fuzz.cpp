// Fuzz entry point: the ".skm" material reader over arbitrary bytes. It must never crash or
// throw; a read material has a colour within 0..1 and an image within the reader's limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "skpfile/Skm.h"

// The test program links this entry beside others and renames it.
#ifndef PLENORA_FUZZ_ENTRY
#define PLENORA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "skm_read_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int PLENORA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const auto read = skm::ReadMaterial(std::span<const std::uint8_t>(data, size));
  if (!read) {
    if (read.error().empty()) Fail("a refusal without a message");
    return 0;
  }
  for (const float channel : read->color) {
    if (!(channel >= 0.0f && channel <= 1.0f)) Fail("a colour channel outside 0..1");
  }
  if (read->image) {
    if (read->image->bytes.empty() || read->image->bytes.size() > 33554432) {
      Fail("an image outside the reader's limit");
    }
    if (!(read->image->width > 0.0) || !(read->image->height > 0.0)) Fail("a texture without size");
  }
  return 0;
}
