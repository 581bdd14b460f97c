// Fuzz entry point: an install journal's bytes. What reads must name one plain folder, and
// must read back the same after the installer writes it again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "scripting/src/packages/InstallSteps.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "install_journal_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace packages = scripting::packages;
  const auto journal = packages::ParseInstallJournal(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!journal) return 0;
  const std::string& name = journal->directory.native();
  if (name.empty() || name.front() == '.' || journal->directory != journal->directory.filename() ||
      name.find('\0') != std::string::npos) {
    Fail("a journal names more or less than one plain folder");
  }
  const auto again =
      packages::ParseInstallJournal(packages::FormatInstallJournal(journal->directory, journal->sequence));
  if (!again || again->directory != journal->directory || again->sequence != journal->sequence) {
    Fail("a journal changed in a write and read");
  }
  return 0;
}
