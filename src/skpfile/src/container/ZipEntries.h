// The zip archive of a ".skp" file and the guarded extraction of its entries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/Zip.h"

namespace skpfile {

/// What one parse lets the archive's entries unpack to; every test uses declared sizes only
/// and runs before memory for the entry exists.
struct EntryLimits {
  std::uint64_t size_ceiling = 17179869184;    ///< declared bytes of one entry, at most
  std::uint64_t ratio_threshold = 1048576;     ///< entries this large pass the ratio test
  std::uint64_t ratio_limit = 1000;            ///< declared / compressed, at most
  std::uint64_t total_unpacked = 2147483648;   ///< declared bytes of all extractions together
};

/// The open archive of one parse: its directory over the file's own bytes (which must outlive
/// it), the names of the entries that are not folders in directory order, and what has been
/// extracted so far.
class ZipContainer {
 public:
  /// Empty when the bytes are no zip archive the reader can open.
  [[nodiscard]] static std::optional<ZipContainer> open(std::span<const std::uint8_t> archive,
                                                        EntryLimits limits = {});

  zip::ArchiveEntries zip;
  std::vector<std::string> entries;
  EntryLimits limits;
  std::uint64_t unpacked = 0;  ///< declared bytes of every extraction so far

  /// The first of `entries` in directory order that starts with `prefix`, is longer than
  /// 4 characters and does not end with ".xml"; null when there is none.
  [[nodiscard]] const std::string* first_image_candidate(std::string_view prefix) const;

 private:
  explicit ZipContainer(zip::ArchiveEntries archive);

  // Indices into `entries` of the names that qualify as images, sorted by name, and a sparse
  // table of range minima over them, so that a prefix query costs two binary searches.
  std::vector<std::vector<std::size_t>> minimum_;
};

/// Refuses an entry by its declared sizes: above the ceiling; at least the ratio threshold
/// with no compressed bytes or a ratio above the limit; or taking the parse's total past its
/// limit (`already` bytes extracted before). Throws SkpParseError with stage zip_extract.
void check_entry_sizes(std::string_view name, std::uint64_t uncompressed,
                       std::uint64_t compressed, std::uint64_t already,
                       const EntryLimits& limits);

/// The bytes of the entry named `name` (letter case ignored); empty when there is none or it
/// does not unpack. Throws SkpParseError (stage zip_extract) when a limit refuses it.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> extract_zip_entry(
    ZipContainer& container, const std::string& name);

}  // namespace skpfile
