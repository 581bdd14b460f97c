// Zip archives held in memory: a defensive reader and a writer of stored entries.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zip {

/// One file of an archive: `name` is a UTF-8 relative path with "/" between folders,
/// `data` the file's unpacked bytes.
struct ZipEntry {
  std::string name;
  std::vector<std::uint8_t> data;
};

/// What a caller lets one archive unpack to. Both bound memory: nothing is allocated for an
/// entry before its declared size has been checked against them and against the archive.
struct ReadLimits {
  std::uint64_t maxFiles = 0;          ///< entries in the central directory, folders included
  std::uint64_t maxUnpackedBytes = 0;  ///< total of the files' unpacked sizes
};

/// @name Reading
/// The archive's files in central-directory order; folders are skipped. Refuses split and
/// ZIP64 archives, encryption, symbolic links, methods other than stored and deflated, names
/// that leave their folder or repeat, damaged data and archives beyond `limits`, each with
/// its own message; no partial result. With `convertBackslashes`, every "\" of a stored name
/// becomes "/" before the name is checked.
[[nodiscard]] std::expected<std::vector<ZipEntry>, std::string> ReadArchive(
    std::span<const std::uint8_t> archive, ReadLimits limits, bool convertBackslashes);

/// @name Writing
/// An archive of stored (uncompressed) entries with UTF-8 names, in the order given, without
/// ZIP64. Refuses invalid or repeated names and archives that would need ZIP64.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> WriteArchive(
    std::span<const ZipEntry> entries);

}  // namespace zip
