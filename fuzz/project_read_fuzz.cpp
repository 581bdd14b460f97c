// Fuzz entry point: the project reader over arbitrary bytes. A refusal needs a message; what
// it accepts must save, read back, and save again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "project_read_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = document::ReadProject(std::span<const std::uint8_t>(data, size));
  if (!read) {
    if (read.error().empty()) Fail("a refusal without a message");
    return 0;
  }
  const auto written = document::WriteProject(read->model, read->camera);
  if (!written) Fail("an opened project could not be saved");
  const auto reread = document::ReadProject(*written);
  if (!reread) Fail("a saved project could not be read");
  const auto rewritten = document::WriteProject(reread->model, reread->camera);
  if (!rewritten || *rewritten != *written) Fail("saving the reopened project changed its bytes");
  return 0;
}
