// A material library's "index.json": the record of one listed material and the parser that
// reads and checks an index.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "materialfile/MaterialFile.h"

namespace gui {

/// One material of a library; its file lies at id + "/material.plmat", its thumbnail at
/// id + "/thumbnail.jpg".
struct MaterialLibraryEntry {
  std::string id;  ///< 1 to 128 of a-z 0-9 - . _, not starting with '.', no ".."
  std::string name;
  std::string category;
  std::vector<std::string> tags;
  materialfile::Credit credit;
  std::string sha256;      ///< 64 lower-case hex digits: the hash of the material file
  std::uint64_t size = 0;  ///< as the index declares it; never checked
};

/// The accepted entries in index order: records with a bad id, name or sha256, or an id
/// already accepted, are left out in silence. Fails with "The material library's index isn't
/// one", "The material library needs a newer version of Plenora" or "The material library's
/// index lists no materials"; JSON nested deeper than materialfile::kMaterialJsonDepthLimit
/// counts as no index.
[[nodiscard]] std::expected<std::vector<MaterialLibraryEntry>, std::string> ParseLibraryIndex(
    std::span<const std::uint8_t> bytes);

/// Whether `id` may name a library material (and so a folder below the library's root).
[[nodiscard]] bool IsValidLibraryId(std::string_view id);

}  // namespace gui
