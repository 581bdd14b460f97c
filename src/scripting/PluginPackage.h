// A plugin package in memory: its files, parsed manifest and the digest of exactly those
// bytes. Reading, checking, hashing and installing packages build on these records.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/PluginManifest.h"

namespace scripting {

/// One file of a package.
struct PackageFile {
  /// Relative to the plugin's top folder, UTF-8, components separated by "/".
  std::string path;
  /// The file's bytes, unchanged.
  std::string contents;
};

/// A loaded package. `files` is sorted by `path` in byte order, holds "plugin.json" and the
/// entry module, and no two paths are equal ignoring ASCII case. The package owns its bytes.
struct PluginPackage {
  PluginManifest manifest;
  std::vector<PackageFile> files;
  /// 64 lower-case hexadecimal digits over `files` in this order.
  std::string digest;
};

/// @name Limits of a plugin
/// @{

/// Regular files a plugin may hold; exactly this many load.
inline constexpr std::size_t kPackageFileLimit = 4096;
/// Bytes of all of a plugin's files together, of a chosen zip file and of what it unpacks to;
/// exactly this many load.
inline constexpr std::uint64_t kPackageByteLimit = 268435456;

/// @}
/// @name The package digest
/// @{

/// SHA-256 over every file in the order given: its path, one 0x00 byte, the contents' length
/// as 8 bytes little-endian, the contents; as 64 lower-case hex digits. Callers sort by path.
[[nodiscard]] std::string HashPluginFiles(std::span<const PackageFile> files);

/// @}
/// @name Reading and checking packages
/// Every failure is one sentence for the user, without a final period; nothing is written and
/// nothing throws.
/// @{

/// A relative path as package text: UTF-8 (a name that is not UTF-8 shows U+FFFD), each "\"
/// turned to "/".
[[nodiscard]] std::string ToPackagePath(const std::filesystem::path& relative);

/// Whether a non-empty "/"-separated component begins with "." or is "__MACOSX".
[[nodiscard]] bool IsHiddenPackagePath(std::string_view path);

/// The bytes of the regular file `file` (links followed) when it holds at most `limit` of
/// them. Never waits on a pipe or a device, and reads no more than the size the file had
/// when opened.
[[nodiscard]] std::expected<std::string, std::string> ReadPackageContents(const std::filesystem::path& file,
                                                                          std::uint64_t limit);

/// Every non-hidden regular file under `folder`, sorted by path. Links and special entries,
/// more than kPackageFileLimit files, kPackageByteLimit bytes and names that are not UTF-8
/// are refused; hidden folders are not entered.
[[nodiscard]] std::expected<std::vector<PackageFile>, std::string> ReadPluginFolder(
    const std::filesystem::path& folder);

/// A folder chosen for installing: its "plugin.json" and entry module tested on disk, then
/// its files as ReadPluginFolder reads them.
[[nodiscard]] std::expected<std::vector<PackageFile>, std::string> ReadPluginPackage(
    const std::filesystem::path& folder);

/// What the user chose (a plugin folder, the "plugin.json" in one, or a ".zip" file), read
/// and checked: names every system allows, no two in different case, a valid and compatible
/// manifest whose entry module is among the files.
[[nodiscard]] std::expected<PluginPackage, std::string> LoadPluginPackage(const std::filesystem::path& chosen);

/// The zip archive `archive` as a package, read and checked as LoadPluginPackage reads a
/// chosen zip file's bytes.
[[nodiscard]] std::expected<PluginPackage, std::string> LoadZipPackage(std::span<const std::uint8_t> archive);

/// `files` (in any order) checked and made a package as LoadPluginPackage does after reading.
[[nodiscard]] std::expected<PluginPackage, std::string> CheckPackageFiles(std::vector<PackageFile> files);

/// @}

}  // namespace scripting
