// The plugin catalog: the versions it lists by the digest of their files, each reviewed or only
// published by its author, and the verdict on one plugin version's files.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scripting {

enum class CatalogStatus : std::uint8_t { Community = 0, Reviewed = 1 };

/// One listed version.
struct CatalogEntry {
  std::string id;
  std::string version;  ///< as written
  std::string sha256;   ///< 64 lower-case hex digits
  CatalogStatus status = CatalogStatus::Community;

  bool operator==(const CatalogEntry&) const = default;
};

/// What the catalog says of one plugin version's files; callers keep it as its number.
enum class CatalogVerdict : std::uint8_t { NotListed = 0, Reviewed = 1, Community = 2, OtherFiles = 3 };

/// The entries of a catalog document, one per listed version in document order, duplicates
/// kept; or the first problem found as a sentence. Nothing throws.
[[nodiscard]] std::expected<std::vector<CatalogEntry>, std::string> ParseCatalog(std::string_view text);

/// A "status" member (null when absent): "reviewed" or "community", exactly. `id` serves the
/// message only.
[[nodiscard]] std::expected<CatalogStatus, std::string> ParseCatalogStatus(const nlohmann::json& value,
                                                                           std::string_view id);

/// The verdict for the files with digest `digest` of version `version` of plugin `id`: the
/// first entry with all three decides; entries of that version with other digests only give
/// OtherFiles. Comparisons are byte-wise.
[[nodiscard]] CatalogVerdict FindCatalogVerdict(std::span<const CatalogEntry> entries, std::string_view id,
                                                std::string_view version, std::string_view digest);

}  // namespace scripting
