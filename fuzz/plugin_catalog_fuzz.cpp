// Fuzz entry point: a plugin catalog fetched from the catalog address, through
// scripting::ParseCatalog. Every kept entry is well formed and finds itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "scripting/PluginCatalog.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "plugin_catalog_fuzz: %s\n", what);
  std::abort();
}

// Also holds the length to 64, two digits for each of the 32 bytes of a SHA-256. Upper-case digits
// are refused.
bool IsLowerHex(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = scripting::ParseCatalog(text);
  if (!entries) {
    if (entries.error().empty()) Fail("a refusal without a message");
    return 0;
  }
  // An accepted catalog may be empty; then nothing here runs and the input passes.
  for (const scripting::CatalogEntry& entry : *entries) {
    if (entry.id.empty()) Fail("an entry without an id");
    if (!IsLowerHex(entry.sha256)) Fail("a digest that is not 64 lower-case hex digits");
    // Searches the whole list, not just this entry. If two entries shared an id and version but
    // had different digests, a lookup that stopped at the first would fail here for the second.
    const auto verdict = scripting::FindCatalogVerdict(*entries, entry.id, entry.version, entry.sha256);
    if (verdict != scripting::CatalogVerdict::Reviewed && verdict != scripting::CatalogVerdict::Community) {
      Fail("a listed version not found by its own digest");
    }
    // This text can't equal a listed digest, since each one reaching this point has passed the
    // 64-digit check above.
    if (scripting::FindCatalogVerdict(*entries, entry.id, entry.version, "not a digest") !=
        scripting::CatalogVerdict::OtherFiles) {
      Fail("a listed version with other files not told apart");
    }
  }
  return 0;
}
