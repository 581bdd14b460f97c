// Fuzz entry point: the update service's answer, version numbers and the "updates.txt" lines
// over arbitrary bytes. What the parsers accept must hold what they promise, and settings must
// survive a write and a read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "http/UpdateAnswer.h"
#include "http/UpdateSettings.h"

namespace {

// Ends the run through abort, so the fuzzer records the input as a crash, with the broken rule on
// stderr.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "update_answer_fuzz: %s\n", what);
  std::abort();
}

bool IsSecure(std::string_view url) { return url.starts_with("https://"); }

// A refusal only needs a message. An accepted answer must pass ParseVersion again, and an empty
// notes link is allowed where an empty download link is not.
void CheckAnswer(std::span<const std::uint8_t> bytes) {
  const auto release = updates::ParseUpdateAnswer(bytes);
  if (!release) {
    if (release.error().empty()) Fail("a refused answer without a message");
    return;
  }
  if (!updates::ParseVersion(release->version)) Fail("an accepted answer with a bad version");
  if (!IsSecure(release->download_url)) Fail("an accepted download link that is not https");
  if (!release->notes_url.empty() && !IsSecure(release->notes_url)) {
    Fail("an accepted notes link that is not https");
  }
}

void CheckVersion(std::string_view text) {
  const auto version = updates::ParseVersion(text);
  if (!version) return;
  // Both ends are allowed: 0 and 999999 pass, 1000000 fails.
  for (const std::int32_t part : {version->major, version->minor, version->patch}) {
    if (part < 0 || part > 999999) Fail("a version part out of range");
  }
  const std::string canonical = fmt::format("{}.{}.{}", version->major, version->minor, version->patch);
  // Parts 1, 20 and 3 are written as "1.20.3" and must parse to the same three. A refusal of the
  // rewritten text also compares unequal and fails here.
  if (updates::ParseVersion(canonical) != version) Fail("a version changed when written again");
}

// ParseSettings has no refusal path, so arbitrary text reaches both checks.
void CheckSettings(std::string_view text) {
  const updates::UpdateSettings settings = updates::ParseSettings(text);
  if (!settings.skipped_version.empty() && !updates::ParseVersion(settings.skipped_version)) {
    Fail("a skipped version that does not parse");
  }
  // Settings are compared rather than text, since the input need not be in the form FormatSettings
  // writes.
  if (updates::ParseSettings(updates::FormatSettings(settings)) != settings) {
    Fail("settings changed in a write and read");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckAnswer(bytes);
  CheckVersion(text);
  CheckSettings(text);
  return 0;
}
