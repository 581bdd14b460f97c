// Shared pieces of the install tests: hand-built packages with their digest, the plugins
// folder read back as a map of names to bytes, and platform doubles that record the install's
// calls or fail the n-th call of one kind.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "document/Sha256.h"
#include "scripting/PluginInstall.h"
#include "scripting/src/packages/InstallSteps.h"

namespace install_testing {

namespace fs = std::filesystem;

/// The package digest: per file, its path, a 0 byte, its length as 8 bytes little-endian and
/// its contents, all through one SHA-256.
inline std::string DigestOf(const std::vector<scripting::PackageFile>& files) {
  util::Sha256 hash;
  for (const scripting::PackageFile& file : files) {
    hash.Update(file.path);
    hash.Update(std::string_view("\0", 1));
    std::array<std::uint8_t, 8> length{};
    for (std::size_t i = 0; i < length.size(); ++i) {
      length[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(file.contents.size()) >> (8 * i));
    }
    hash.Update(std::span<const std::uint8_t>(length));
    hash.Update(file.contents);
  }
  std::array<std::uint8_t, util::Sha256::kDigestSize> digest{};
  hash.Final(digest);
  return util::ToHex(digest);
}

/// A package of `id` whose files are sorted by path and hashed.
inline scripting::PluginPackage MakePackage(const std::string& id, std::vector<scripting::PackageFile> files) {
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  scripting::PluginPackage package;
  package.manifest.id = id;
  package.manifest.name = id;
  package.manifest.version = "1.0";
  package.manifest.apiVersion = 1;
  package.files = std::move(files);
  package.digest = DigestOf(package.files);
  return package;
}

/// Version `version` of the plugin `id`: a manifest, an entry module that says its version,
/// and a nested file.
inline scripting::PluginPackage VersionedPackage(const std::string& id, int version) {
  const std::string text = std::to_string(version);
  return MakePackage(
      id, {{"plugin.json", R"({"id":")" + id + R"(","name":"P","version":")" + text + R"(.0","apiVersion":1})"},
           {"index.js", "export function activate() { return " + text + "; }\n"},
           {"lib/deep/util.js", "// version " + text + "\n"}});
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

/// Every file under `folder` by its relative path, with its bytes; folders end in "/".
inline std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string relative = entry->path().lexically_relative(folder).generic_string();
    if (entry->is_directory()) {
      tree[relative + "/"] = "";
    } else {
      tree[relative] = ReadBytes(entry->path());
    }
  }
  return tree;
}

/// What the installed folder must hold for `package`: its files and the install record.
inline std::map<std::string, std::string> InstalledTree(const scripting::PluginPackage& package) {
  std::map<std::string, std::string> tree;
  for (const scripting::PackageFile& file : package.files) {
    tree[file.path] = file.contents;
    for (std::size_t slash = file.path.find('/'); slash != std::string::npos; slash = file.path.find('/', slash + 1)) {
      tree[file.path.substr(0, slash) + "/"] = "";
    }
  }
  tree[scripting::kInstallRecordName] = package.digest;
  return tree;
}

/// The names directly in `folder`, sorted.
inline std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// The calls of the install's platform interface.
enum class Call { WaitForLock, CreateFolder, CreateFolders, WriteNewFile, FlushFolder, Rename, RemoveAll };

/// Passes every call on to the real system, recording it; fails the calls of one kind from
/// the `first`-th to the `last`-th (counting from 1). `beforeLock` runs before a lock request.
class RecordingSystem : public scripting::packages::InstallSystem {
 public:
  struct Record {
    Call call;
    fs::path path;
    fs::path to;  ///< renames only
  };

  void Fail(Call call, int first, int last) {
    failing_ = call;
    first_ = first;
    last_ = last;
  }

  std::function<void()> beforeLock;

  const std::vector<Record>& records() const { return records_; }

  std::optional<platform::FileLock> WaitForLock(const fs::path& path) override {
    if (Note(Call::WaitForLock, path)) return std::nullopt;
    if (beforeLock) beforeLock();
    return real_.WaitForLock(path);
  }
  bool CreateFolder(const fs::path& folder) override {
    return !Note(Call::CreateFolder, folder) && real_.CreateFolder(folder);
  }
  void CreateFolders(const fs::path& folder) override {
    if (!Note(Call::CreateFolders, folder)) real_.CreateFolders(folder);
  }
  bool WriteNewFile(const fs::path& path, std::string_view bytes) override {
    return !Note(Call::WriteNewFile, path) && real_.WriteNewFile(path, bytes);
  }
  bool FlushFolder(const fs::path& folder) override {
    return !Note(Call::FlushFolder, folder) && real_.FlushFolder(folder);
  }
  std::error_code Rename(const fs::path& from, const fs::path& to) override {
    if (Note(Call::Rename, from, to)) return std::make_error_code(std::errc::device_or_resource_busy);
    return real_.Rename(from, to);
  }
  void RemoveAll(const fs::path& path) override {
    if (!Note(Call::RemoveAll, path)) real_.RemoveAll(path);
  }

 private:
  /// Records the call; whether it is to fail.
  bool Note(Call call, const fs::path& path, const fs::path& to = {}) {
    records_.push_back({call, path, to});
    if (!failing_ || *failing_ != call) return false;
    ++seen_;
    return seen_ >= first_ && seen_ <= last_;
  }

  scripting::packages::InstallSystem& real_ = scripting::packages::SystemInstallCalls();
  std::vector<Record> records_;
  std::optional<Call> failing_;
  int first_ = 0;
  int last_ = 0;
  int seen_ = 0;
};

}  // namespace install_testing
