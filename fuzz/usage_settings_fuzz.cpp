// Fuzz entry point: "analytics.txt" over arbitrary bytes. What is read must hold a valid id,
// and settings must survive a write and a read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "http/UsageSettings.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "usage_settings_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const telemetry::Settings settings = telemetry::ReadSettings(text);
  if (settings.installation_id.empty() || settings.installation_id.size() > 128) {
    Fail("an installation id outside 1 to 128 characters");
  }
  const std::string written = telemetry::WriteSettings(settings);
  if (telemetry::ReadSettings(written) != settings) Fail("settings changed in a write and read");
  if (telemetry::WriteSettings(telemetry::ReadSettings(written)) != written) {
    Fail("the normal form is not stable");
  }
  return 0;
}
