// Fuzz entry point: a recovery copy's description ("<id>.json" in the recovery folder, which
// the start-up listing reads) over arbitrary bytes. What is read must survive a write and a
// read unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "recovery/src/Description.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "recovery_description_fuzz: %s\n", what);
  std::abort();
}

/// A file of this process's own, rewritten by each input.
const std::filesystem::path& Scratch() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("plenora-description-fuzz-" + std::to_string(::getpid()) + ".json");
  return path;
}

void Write(const std::uint8_t* data, std::size_t size) {
  std::ofstream out(Scratch(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool Same(const recovery::RecoveryInfo& a, const recovery::RecoveryInfo& b) {
  return a.documentPath == b.documentPath && a.name == b.name && a.savedAt == b.savedAt && a.appVersion == b.appVersion;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Write(data, size);
  const recovery::RecoveryInfo info = recovery::ReadDescription(Scratch());
  const std::string written = recovery::FormatDescription(info);
  Write(reinterpret_cast<const std::uint8_t*>(written.data()), written.size());
  if (!Same(recovery::ReadDescription(Scratch()), info)) Fail("the description changed in a write and read");
  std::error_code error;
  std::filesystem::remove(Scratch(), error);
  return 0;
}
