// Reading plugin files from disk: one whole file within a limit, every file of a plugin
// folder, and a folder chosen for installing with its manifest and entry module.
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "platform/PathText.h"
#include "platform/RegularFile.h"
#include "scripting/PluginManifest.h"
#include "scripting/PluginPackage.h"
#include "scripting/src/packages/PackageMessages.h"

namespace scripting {

namespace fs = std::filesystem;

// Reads plugin files from disk into lists of package paths and contents. ReadPluginPackage first
// checks the manifest and the entry module, then has ReadPluginFolder walk the whole folder under
// one shared file count and byte budget. Each file is read through ReadPackageContents, which
// copies the bytes that ReadPackageFileBytes obtains. Failures come back as message text, and no
// partial list is returned.
std::string ToPackagePath(const fs::path& relative) {
  std::string text = platform::ToUtf8(relative);
  std::ranges::replace(text, '\\', '/');
  return text;
}

// One hidden component hides everything below it: "src/.git/config" is hidden because of ".git".
// An empty path is not hidden.
bool IsHiddenPackagePath(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (component.starts_with('.') || component == "__MACOSX") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

namespace {

// The platform readers refuse a file of `sizeLimit` bytes or more; one of exactly `limit` passes.
std::uint64_t SizeLimit(std::uint64_t limit) { return limit == UINT64_MAX ? limit : limit + 1; }

std::string ReadFailure(const fs::path& file, platform::ReadFileError error) {
  // The limit may be just what earlier files left of the shared budget, so the message speaks of
  // all files together instead of naming this one.
  if (error == platform::ReadFileError::TooLarge) return TooLargeMessage();
  return "Could not read " + platform::ToUtf8(file);
}

}  // namespace

std::expected<platform::FileBytes, std::string> ReadPackageFileBytes(const fs::path& file, std::uint64_t limit) {
  auto bytes = platform::ReadRegularFileBytes(file, SizeLimit(limit));
  if (!bytes) return std::unexpected(ReadFailure(file, bytes.error()));
  return std::move(*bytes);
}

std::expected<std::string, std::string> ReadPackageContents(const fs::path& file, std::uint64_t limit) {
  const auto bytes = ReadPackageFileBytes(file, limit);
  if (!bytes) return std::unexpected(bytes.error());
  const std::span<const std::uint8_t> read = bytes->Bytes();
  return std::string(reinterpret_cast<const char*>(read.data()), read.size());
}

std::expected<std::vector<PackageFile>, std::string> ReadPluginFolder(const fs::path& folder) {
  const std::string walkFailed = "Could not read the folder " + platform::ToUtf8(folder);
  std::error_code error;
  // With these options the walk does not enter linked folders, and a folder it may not open is an
  // error instead of being skipped.
  fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
  if (error) return std::unexpected(walkFailed);

  std::vector<PackageFile> files;
  std::uint64_t total = 0;
  // A failed increment turns the iterator into the end iterator, so the loop stops and the check
  // after it reports the failure.
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) return std::unexpected(walkFailed);
    const fs::directory_entry& entry = *walk;
    const fs::path relative = entry.path().lexically_relative(folder);
    std::string path = ToPackagePath(relative);
    // Tested before the name and type checks, so a hidden link or an oddly named hidden file is
    // left out without failing the read.
    if (IsHiddenPackagePath(path)) {
      walk.disable_recursion_pending();  // only a folder would be entered next
      continue;
    }
    // A name that is not UTF-8 is shown with U+FFFD; nothing under it is read.
    if (!platform::IsValidUtf8(relative.native())) return std::unexpected(UnsafeNameMessage(path));
    // symlink_status looks at the link itself, so a link reaches the refusal below even when it
    // points to a regular file.
    const fs::file_status status = entry.symlink_status(error);
    if (error) return std::unexpected("Could not read " + platform::ToUtf8(entry.path()));
    if (fs::is_regular_file(status)) {
      // Checked before reading, so the first file over the limit is never loaded.
      if (files.size() >= kPackageFileLimit) {
        return std::unexpected(fmt::format("A plugin can't hold more than {} files", kPackageFileLimit));
      }
      // Each file may use only what is left: with a limit of 256 MB and 200 MB read, the next may
      // hold 56 MB. A larger one fails, so `total` never passes the limit and the subtraction
      // cannot wrap.
      auto contents = ReadPackageContents(entry.path(), kPackageByteLimit - total);
      if (!contents) return std::unexpected(std::move(contents.error()));
      total += contents->size();
      files.push_back(PackageFile{std::move(path), std::move(*contents)});
    } else if (!fs::is_directory(status)) {
      return std::unexpected(
          fmt::format("The plugin's '{}' is a link or special file, which plugins can't hold", path));
    }
  }
  if (error) return std::unexpected(walkFailed);
  // The order in which a directory is listed is unspecified; sorting makes the result repeatable.
  std::ranges::sort(files, {}, &PackageFile::path);
  return files;
}

std::expected<std::vector<PackageFile>, std::string> ReadPluginPackage(const fs::path& folder) {
  const std::string shown = platform::ToUtf8(folder);
  const fs::path manifestPath = folder / "plugin.json";
  std::error_code error;
  // status follows links, so a linked plugin.json passes here, but the walk in ReadPluginFolder
  // then refuses it.
  if (!fs::is_regular_file(fs::status(manifestPath, error)) || error) {
    return std::unexpected(fmt::format("{} has no plugin.json", shown));
  }
  const auto text = ReadPackageContents(manifestPath, kPackageByteLimit);
  if (!text) return std::unexpected(text.error());
  // The manifest is parsed here only to decide whether to go on, so a wrong folder fails before
  // all its files are read. CheckPackageFiles parses it again from the list.
  const auto manifest = ParseManifest(*text);
  if (!manifest) return std::unexpected("plugin.json is invalid: " + manifest.error());
  if (auto incompatible = CheckCompatibility(*manifest, PluginFeatureNames)) return std::unexpected(*incompatible);

  bool entryFound = false;
  // An entry that is not valid UTF-8 is never made into a path and is reported as not found.
  if (platform::IsValidUtf8(manifest->entry)) {
    const fs::path entryPath = folder / platform::PathFromUtf8(manifest->entry);
    entryFound = fs::is_regular_file(fs::status(entryPath, error)) && !error;
  }
  if (!entryFound) {
    return std::unexpected(
        fmt::format("{} holds plugin.json but not its entry module '{}'. {}", shown, manifest->entry, kChooseHint));
  }
  auto files = ReadPluginFolder(folder);
  // The walk's own message comes first, followed by the folder and the hint, since a wrongly
  // chosen folder may be the cause.
  if (!files) return std::unexpected(fmt::format("{}, reading {}. {}", files.error(), shown, kChooseHint));
  return files;
}

}  // namespace scripting
