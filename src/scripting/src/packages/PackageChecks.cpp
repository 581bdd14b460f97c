// Loading what the user chose for installing: a folder, its plugin.json or a zip archive,
// turned into a package whose names, manifest and entry module have been checked.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <system_error>
#include <unordered_set>

#include "document/Zip.h"
#include "platform/PathText.h"
#include "scripting/PluginManifest.h"
#include "scripting/PluginPackage.h"
#include "scripting/PluginPath.h"
#include "scripting/src/packages/PackageMessages.h"

namespace scripting {

namespace fs = std::filesystem;

// Turns a folder, a plugin.json or a zip archive into a checked PluginPackage. LoadPluginPackage
// picks the reader from the chosen path, and LoadZipPackage starts from archive bytes already in
// memory. Both routes yield a plain list of paths and contents and end in CheckPackageFiles, which
// sorts it, checks the names, manifest and entry module, and computes the digest. The first
// problem ends the load and travels up as message text.
std::string TooLargeMessage() {
  return fmt::format("A plugin's files can't be larger than {} MB together", kPackageByteLimit / (1024 * 1024));
}

std::string UnsafeNameMessage(std::string_view path) {
  return fmt::format("The plugin's '{}' has a name that not every system allows", path);
}

namespace {

constexpr std::string_view kNoTopFolder = "The archive has no plugin.json at its root or in a single folder";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay intact.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

/// The whole of `name` matches "(con|prn|aux|nul|com[0-9]|lpt[0-9])([.].*)?" ignoring case.
/// Scanned by hand: a backtracking matcher recurses per character of a long name.
bool IsReservedName(std::string_view name) {
  // Only the part before the first dot counts: "COM1.tar.gz" gives "com1" and is reserved, while
  // "com10" has five characters and "console" equals no device, so both pass.
  const std::string device = LowerAscii(name.substr(0, name.find('.')));
  if (device == "con" || device == "prn" || device == "aux" || device == "nul") return true;
  return device.size() == 4 && (device.starts_with("com") || device.starts_with("lpt")) && device[3] >= '0' &&
         device[3] <= '9';
}

bool IsAllowedComponent(std::string_view component) {
  // The empty case turns away a leading, doubled or trailing slash. The final-dot case also covers
  // "." and "..", so no accepted path can climb out of its folder.
  if (component.empty() || component.back() == ' ' || component.back() == '.') return false;
  for (const char c : component) {
    // Without the cast, a platform with signed char would see UTF-8 bytes from 0x80 up as negative
    // and refuse them as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return !IsReservedName(component);
}

bool IsAllowedPath(std::string_view path) {
  // "a//b" is cut into "a" and then an empty component, which fails. The last component has no
  // slash after it, and substr with npos takes all that remains.
  for (;;) {
    const std::size_t slash = path.find('/');
    if (!IsAllowedComponent(path.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

/// Names every system allows, no two files or folders that differ only in case, no file
/// that is also a folder. `files` is sorted.
std::optional<std::string> CheckNames(std::span<const PackageFile> files) {
  std::unordered_set<std::string> fileKeys;
  // The views point into the paths in `files`, which must stay unchanged while this map is in use.
  std::map<std::string, std::string_view> folders;  // key, first way it was written
  for (const PackageFile& file : files) {
    if (!IsAllowedPath(file.path)) return UnsafeNameMessage(file.path);
    // Two entries with exactly the same path end here too, since their keys are equal.
    if (!fileKeys.insert(LowerAscii(file.path)).second) {
      return fmt::format("The plugin holds '{}' twice, in different case", file.path);
    }
    // Visits each parent folder: "a/b/c.js" gives "a", then "a/b".
    for (std::size_t slash = file.path.find('/'); slash != std::string::npos; slash = file.path.find('/', slash + 1)) {
      const std::string_view folder = std::string_view(file.path).substr(0, slash);
      // try_emplace keeps the first spelling, so "Lib/a.js" followed by "lib/b.js" finds "Lib"
      // under the key "lib" and is refused, while a second "Lib/" passes.
      const auto [known, added] = folders.try_emplace(LowerAscii(folder), folder);
      if (!added && known->second != folder) {
        return fmt::format("The plugin holds the folders '{}' and '{}', in different case", known->second, folder);
      }
    }
  }
  // Runs once all files are known, because a file may be listed before or after the folder it
  // clashes with. The keys are lower case, so a file "Lib" also clashes with "lib/a.js".
  for (const auto& [key, written] : folders) {
    if (fileKeys.contains(key)) return fmt::format("The plugin's '{}' is both a file and a folder", key);
  }
  return std::nullopt;
}

/// The archive's files as a package's, before the checks: each copied as it is unpacked and
/// its unpacked bytes freed at once; hidden ones dropped; a single top folder around
/// plugin.json taken off.
std::expected<std::vector<PackageFile>, std::string> ReadZipFiles(std::span<const std::uint8_t> archive) {
  constexpr zip::ReadLimits kLimits{
      .maxFiles = kPackageFileLimit, .maxUnpackedBytes = kPackageByteLimit, .filesOnly = true};
  std::vector<PackageFile> files;
  const auto read = zip::ReadArchiveEach(archive, kLimits, false, [&](zip::ZipEntry&& entry) {
    // Hidden entries go before the top folder is looked for; otherwise a "__MACOSX" folder beside
    // the plugin's own would count as a second one.
    if (IsHiddenPackagePath(entry.name)) return;
    std::string contents(reinterpret_cast<const char*>(entry.data.data()), entry.data.size());
    files.push_back(PackageFile{std::move(entry.name), std::move(contents)});
  });
  if (!read) return std::unexpected(read.error());
  if (files.empty()) return std::unexpected(std::string(kNoTopFolder));
  // With a manifest at the root the paths stay as they are, whatever other folders the archive
  // holds.
  if (std::ranges::any_of(files, [](const PackageFile& file) { return file.path == "plugin.json"; })) return files;

  // The first file decides the candidate folder, and every other file must then lie in it.
  const std::size_t slash = files.front().path.find('/');
  if (slash == std::string::npos) return std::unexpected(std::string(kNoTopFolder));
  // The slash is kept so that the prefix "demo/" does not match "demo2/a.js".
  const std::string top = files.front().path.substr(0, slash + 1);
  bool manifest = false;
  for (const PackageFile& file : files) {
    if (!file.path.starts_with(top)) return std::unexpected(std::string(kNoTopFolder));
    // Only a manifest directly in the top folder counts: "demo/plugin.json" does,
    // "demo/src/plugin.json" does not.
    manifest = manifest || std::string_view(file.path).substr(top.size()) == "plugin.json";
  }
  if (!manifest) return std::unexpected(std::string(kNoTopFolder));
  // Paths are cut only after every file has passed, turning "demo/src/a.js" into "src/a.js".
  for (PackageFile& file : files) file.path.erase(0, top.size());
  return files;
}

}  // namespace

std::expected<PluginPackage, std::string> CheckPackageFiles(std::vector<PackageFile> files) {
  // CheckNames expects this order, and the digest depends on it: the same files give the same
  // digest however the archive or folder listed them.
  std::ranges::sort(files, {}, &PackageFile::path);
  if (auto problem = CheckNames(files)) return std::unexpected(std::move(*problem));

  const auto manifestFile =
      std::ranges::find_if(files, [](const PackageFile& file) { return file.path == "plugin.json"; });
  if (manifestFile == files.end()) return std::unexpected(std::string("The folder has no plugin.json"));
  auto manifest = ParseManifest(manifestFile->contents);
  if (!manifest) return std::unexpected("plugin.json is invalid: " + manifest.error());
  if (auto incompatible = CheckCompatibility(*manifest, PluginFeatureNames)) return std::unexpected(*incompatible);

  // The manifest's entry is brought to the slash form of package paths, then compared byte for
  // byte, so its case must match the file's.
  const std::string entry = PluginPathText(NormalPluginPath(manifest->entry), '/');
  if (!std::ranges::any_of(files, [&](const PackageFile& file) { return file.path == entry; })) {
    return std::unexpected(fmt::format("The plugin has no entry module '{}'", manifest->entry));
  }
  // The digest has to be computed before `files` is moved into the package.
  PluginPackage package;
  package.digest = HashPluginFiles(files);
  package.manifest = std::move(*manifest);
  package.files = std::move(files);
  return package;
}

std::expected<PluginPackage, std::string> LoadZipPackage(std::span<const std::uint8_t> archive) {
  auto files = ReadZipFiles(archive);
  if (!files) return std::unexpected(std::move(files.error()));
  return CheckPackageFiles(std::move(*files));
}

std::expected<PluginPackage, std::string> LoadPluginPackage(const fs::path& chosen) {
  std::error_code error;
  // status follows links, so a link to a folder is read as a folder. This test comes first, so a
  // folder named "x.zip" is not taken for an archive.
  const bool folder = fs::is_directory(fs::status(chosen, error)) && !error;
  std::expected<std::vector<PackageFile>, std::string> files;
  if (folder) {
    files = ReadPluginPackage(chosen);
  } else if (chosen.filename() == "plugin.json") {
    // A bare "plugin.json" has an empty parent path, which stands for the current folder.
    files = ReadPluginPackage(chosen.has_parent_path() ? chosen.parent_path() : fs::path("."));
  } else {
    const std::string name = chosen.filename().native();
    const std::size_t dot = name.rfind('.');
    // The last extension decides, in any case: "demo.tar.ZIP" is accepted, and a name without a
    // dot is refused.
    if (dot == std::string::npos || LowerAscii(std::string_view(name).substr(dot)) != ".zip") {
      return std::unexpected(std::string("Choose a plugin's zip archive or its plugin.json"));
    }
    // The zip's bytes are freed before the files are checked.
    const auto archive = ReadPackageFileBytes(chosen, kPackageByteLimit);
    if (!archive) return std::unexpected(archive.error());
    files = ReadZipFiles(archive->Bytes());
  }
  if (!files) return std::unexpected(std::move(files.error()));
  return CheckPackageFiles(std::move(*files));
}

}  // namespace scripting
