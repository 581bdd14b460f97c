// Zip archives held in memory: a defensive reader and a writer of stored entries.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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
  /// `maxFiles` counts files only: folder entries are left out of the count, which is taken
  /// from the central directory before anything unpacks.
  bool filesOnly = false;
};

/// @name Reading
/// The archive's files in central-directory order; folders are skipped. Refuses split and
/// ZIP64 archives, encryption, symbolic links, methods other than stored and deflated, names
/// that leave their folder or repeat, damaged data and archives beyond `limits`, each with
/// its own message; no partial result. With `convertBackslashes`, every "\" of a stored name
/// becomes "/" before the name is checked.
[[nodiscard]] std::expected<std::vector<ZipEntry>, std::string> ReadArchive(
    std::span<const std::uint8_t> archive, ReadLimits limits, bool convertBackslashes);

/// ReadArchive handing each file to `take` as soon as it is unpacked, in the same order and
/// after the same checks, instead of collecting them: beyond what `take` keeps, memory for one
/// file at a time. On a refusal the files already handed over are the caller's to discard.
[[nodiscard]] std::expected<void, std::string> ReadArchiveEach(std::span<const std::uint8_t> archive,
                                                               ReadLimits limits, bool convertBackslashes,
                                                               const std::function<void(ZipEntry&&)>& take);

/// One file of an archive read in place: a stored file's bytes are a view of the archive
/// (checked against its CRC-32), a deflated file's are unpacked into `unpacked`, which `bytes`
/// views. The view stays valid while the archive lives and `unpacked` is neither changed nor
/// freed (moving the record keeps it).
struct FileView {
  std::string name;
  std::span<const std::uint8_t> bytes;
  std::vector<std::uint8_t> unpacked;
};

/// ReadArchive with the same checks, order and messages, except that stored files are not
/// copied out of `archive`.
[[nodiscard]] std::expected<std::vector<FileView>, std::string> ReadArchiveInPlace(
    std::span<const std::uint8_t> archive, ReadLimits limits, bool convertBackslashes);

/// @name Entries one at a time
/// One central-directory entry as the archive declares it. The name is the stored bytes,
/// unchecked: it serves look-ups only and is never used as a path.
struct EntryInfo {
  std::string name;
  std::uint64_t packedSize = 0;
  std::uint64_t unpackedSize = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::uint64_t localOffset = 0;
  [[nodiscard]] bool IsFolder() const { return !name.empty() && name.back() == '/'; }
};

/// The central directory of an archive in memory (which must outlive it), read once; entries
/// are unpacked one at a time on request. Memory for an entry exists only while its data
/// inflates, growing with what the data yields and never past the declared size.
class ArchiveEntries {
 public:
  /// Refuses what ReadArchive refuses of the end record and the directory: no archive,
  /// split or ZIP64 archives, a damaged directory.
  [[nodiscard]] static std::expected<ArchiveEntries, std::string> Open(
      std::span<const std::uint8_t> archive);

  /// Every entry in central-directory order, folders included.
  [[nodiscard]] const std::vector<EntryInfo>& Entries() const { return entries_; }
  /// The first entry whose name equals `name` when ASCII letters are compared without case.
  [[nodiscard]] std::optional<std::size_t> Find(std::string_view name) const;
  /// Entry `index` (below Entries().size()) unpacked: stored or deflated data of exactly the
  /// declared size whose CRC-32 matches; encryption, other methods and damage are refused.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> Unpack(
      std::size_t index) const;

 private:
  std::span<const std::uint8_t> archive_;
  std::vector<EntryInfo> entries_;
  std::unordered_map<std::string, std::size_t> byFoldedName_;
};

/// @name Writing
/// An archive of stored (uncompressed) entries with UTF-8 names, in the order given, without
/// ZIP64. Refuses invalid or repeated names and archives that would need ZIP64.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> WriteArchive(
    std::span<const ZipEntry> entries);

}  // namespace zip
