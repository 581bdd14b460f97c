// A plugin package in memory: its files, parsed manifest and the digest of exactly those
// bytes. Reading, checking, hashing and installing packages build on these records.
#pragma once

#include <string>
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

}  // namespace scripting
