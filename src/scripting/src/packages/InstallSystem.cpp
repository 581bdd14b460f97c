// The real file system calls of installs and their recovery.
#include <cstdint>
#include <span>

#include "platform/DurableFile.h"
#include "scripting/src/packages/InstallSteps.h"

namespace scripting::packages {
namespace {

namespace fs = std::filesystem;

// Carries out the disk calls of installs by handing each to std::filesystem or the platform
// library and turning the outcome into what InstallSystem promises. The class holds no state, so
// the single object that SystemInstallCalls hands out serves every caller.
class RealInstallSystem final : public InstallSystem {
 public:
  std::optional<platform::FileLock> WaitForLock(const fs::path& path) override {
    return platform::WaitForFileLock(path);
  }
  bool CreateFolder(const fs::path& folder) override {
    std::error_code error;
    // create_directory returns false without an error when the folder exists, so true means that
    // this very call made it.
    return fs::create_directory(folder, error) && !error;
  }
  void CreateFolders(const fs::path& folder) override {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
  }
  bool WriteNewFile(const fs::path& path, std::string_view bytes) override {
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return platform::WriteNewFile(path, data).has_value();
  }
  bool FlushFolder(const fs::path& folder) override { return platform::FlushFolder(folder); }
  std::error_code Rename(const fs::path& from, const fs::path& to) override {
    std::error_code error;
    // The overload taking an error code reports a failure through it instead of throwing
    // filesystem_error.
    fs::rename(from, to, error);
    return error;
  }
  void RemoveAll(const fs::path& path) override {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

}  // namespace

InstallSystem& SystemInstallCalls() {
  static RealInstallSystem calls;
  return calls;
}

}  // namespace scripting::packages
