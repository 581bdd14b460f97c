// Fuzz entry point: a zip archive chosen for installing a plugin, through
// scripting::LoadZipPackage. A package that loads keeps every invariant of a package.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "scripting/PluginPackage.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "plugin_package_fuzz: %s\n", what);
  std::abort();
}

// Folds ASCII letters only and ignores the locale; other bytes, such as those of UTF-8 sequences,
// stay as they are.
std::string Folded(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto package = scripting::LoadZipPackage(std::span(data, size));
  if (!package) {
    if (package.error().empty()) Fail("a refusal without a message");
    return 0;
  }
  const auto& files = package->files;
  if (files.empty() || files.size() > scripting::kPackageFileLimit) Fail("a file count outside the limits");
  std::uint64_t total = 0;
  bool manifest = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    total += files[i].contents.size();
    // Only this exact path counts: "Plugin.json" or "sub/plugin.json" would not satisfy the check
    // after the loop.
    manifest = manifest || files[i].path == "plugin.json";
    if (scripting::IsHiddenPackagePath(files[i].path)) Fail("a hidden file kept");
    // The comparison is strict, so two equal paths side by side fail as well.
    if (i > 0 && !(files[i - 1].path < files[i].path)) Fail("files not sorted by path");
    // Comparing neighbours would not be enough, because the order is that of the unfolded paths:
    // "B", "a", "b" is sorted, yet the first and last clash.
    for (std::size_t j = 0; j < i; ++j) {
      const std::string earlier = Folded(files[j].path);
      const std::string later = Folded(files[i].path);
      if (earlier == later) Fail("two paths that differ only in case");
      // The added slash keeps "lib" and "library.js" apart while "lib" and "lib/a.js" clash. Both
      // directions are needed, since "LIB/a.js" sorts before "lib".
      if (later.starts_with(earlier + "/") || earlier.starts_with(later + "/")) Fail("a file that is also a folder");
    }
  }
  if (total > scripting::kPackageByteLimit) Fail("more bytes than the limit");
  if (!manifest) Fail("no plugin.json");
  if (package->digest != scripting::HashPluginFiles(files)) Fail("a digest of other files");
  return 0;
}
