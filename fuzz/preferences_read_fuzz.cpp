// Fuzz entry point: "preferences.json" over arbitrary bytes. A record read from any text must
// survive a write and a read unchanged, and the written text must be the normal form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/Preferences.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "preferences_read_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Preferences preferences = ParsePreferences(text);
  const std::string written = FormatPreferences(preferences, text);
  if (ParsePreferences(written) != preferences) Fail("the record changed in a write and read");
  if (FormatPreferences(preferences, written) != written) Fail("the written text is not stable");
  return 0;
}
