// Fuzz entry point: the zip reader over arbitrary bytes. What it accepts must respect the
// limits, and writing it and reading it back must give the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "document/Zip.h"

namespace {

constexpr zip::ReadLimits kLimits{4096, 256 * 1024 * 1024};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "zip_read_fuzz: %s\n", what);
  std::abort();
}

void CheckAccepted(const std::vector<zip::ZipEntry>& entries) {
  if (entries.size() > kLimits.maxFiles) Fail("more files than the limit");
  std::uint64_t total = 0;
  bool writable = true;
  for (const zip::ZipEntry& e : entries) {
    if (e.name.empty() || e.name.back() == '/') Fail("a folder or an empty name was returned");
    total += e.data.size();
    writable = writable && e.name.size() <= 0xFFFF;
  }
  if (total > kLimits.maxUnpackedBytes) Fail("more bytes than the limit");

  const auto written = zip::WriteArchive(entries);
  if (!written) {
    // Code page 437 names can grow past what a zip name holds; nothing else may fail.
    if (writable) Fail("an accepted archive could not be written");
    return;
  }
  const auto reread = zip::ReadArchive(*written, kLimits, false);
  if (!reread) Fail("a written archive could not be read");
  if (reread->size() != entries.size()) Fail("the entry count changed");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if ((*reread)[i].name != entries[i].name || (*reread)[i].data != entries[i].data) {
      Fail("an entry changed in a write and read");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (const bool convert : {false, true}) {
    const auto entries = zip::ReadArchive(bytes, kLimits, convert);
    if (entries) {
      CheckAccepted(*entries);
    } else if (entries.error().empty()) {
      Fail("a refusal without a message");
    }
  }
  return 0;
}
