// Verifying a plugin folder's files against the package digest recorded when it was installed.
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginPackage.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {
namespace {

constexpr std::string_view kFilesChanged = "Its files changed since it was installed; install it again";

/// The folder's text after its last separator of either kind.
std::string FolderName(const std::filesystem::path& folder) {
  std::string text = platform::ToUtf8(folder);
  const std::size_t separator = text.find_last_of("\\/");
  if (separator != std::string::npos) text.erase(0, separator + 1);
  return text;
}

}  // namespace

std::optional<std::string> PluginHost::VerifyInstalledFiles(std::uint64_t index) {
  Impl& impl = *impl_;
  PluginRecord& record = impl.Record(index);
  PluginStatus& status = record.status;
  status.filesDigest.clear();
  status.packageInstalled = false;
  if (status.builtIn) return std::nullopt;
  record.files = {};

  std::expected<std::vector<PackageFile>, std::string> read = ReadPluginFolder(status.folder);
  if (read) status.filesDigest = HashPluginFiles(*read);

  std::optional<std::string> recorded;
  if (const auto entry = impl.installed.find(FolderName(status.folder)); entry != impl.installed.end()) {
    recorded = entry->second;
  } else {
    recorded = ReadFileText(status.folder / ".plenora-install", kPluginFileReadLimit);
  }
  status.packageInstalled = recorded.has_value();
  if (!recorded) return std::nullopt;
  // A folder that could not be read matches nothing, not even an empty record.
  if (!read || *recorded != status.filesDigest) return std::string(kFilesChanged);
  for (PackageFile& file : *read) record.files.emplace(std::move(file.path), std::move(file.contents));
  return std::nullopt;
}

}  // namespace scripting
