/*
 * Picks the data folder, creates it and proves it writable before handing it out. The first source
 * that yields a path wins, and a failure in a later step is returned as an error without trying
 * the next source. Existing contents stay, apart from the small test file.
 */
#include "app/DataFolder.h"

#include <fstream>
#include <optional>
#include <system_error>

#include "platform/Environment.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWriteTestName = ".plenora-write-test";

/// The per-user application data folder of this platform, without "plenora".
std::optional<fs::path> LocalApplicationData() {
  if (const auto xdg = platform::GetEnvironmentVariable("XDG_DATA_HOME")) return fs::path(*xdg);
  if (const auto home = platform::GetEnvironmentVariable("HOME")) {
    return fs::path(*home) / ".local" / "share";
  }
  return std::nullopt;
}

}  // namespace

std::expected<fs::path, std::string> ResolveDataFolder(const fs::path& given) {
  fs::path folder = given;
  if (folder.empty()) {
    if (const auto fromEnvironment = platform::GetEnvironmentVariable("PLENORA_DATA_DIR")) {
      folder = *fromEnvironment;
    } else if (const auto local = LocalApplicationData()) {
      folder = *local / "plenora";
    } else {
      return std::unexpected("could not locate the local application data folder");
    }
  }

  std::error_code error;
  // An existing folder makes this return false without an error, so the error code is tested and
  // not the result.
  fs::create_directories(folder, error);
  if (error) {
    return std::unexpected("could not create the data directory " + folder.string() + ": " +
                           error.message());
  }

  // The stream has its own scope so that the file is closed before it is removed.
  const fs::path testFile = folder / kWriteTestName;
  {
    std::ofstream test(testFile, std::ios::out | std::ios::trunc);
    if (!test) return std::unexpected("cannot write to the data directory " + folder.string());
  }
  fs::remove(testFile, error);  // a leftover test file does not make the folder unusable
  return folder;
}
