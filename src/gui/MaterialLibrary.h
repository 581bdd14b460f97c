// The material library client: the index, thumbnails and material files of one library,
// fetched once, checked by SHA-256, cached on disk and served from the cache when offline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui/MaterialLibraryIndex.h"
#include "gui/MaterialLibrarySource.h"
#include "materialfile/MaterialFile.h"

namespace gui {

enum class LibraryState : std::int32_t { Loading = 0, Ready = 1, Offline = 2 };
enum class LibraryRequestKind : std::int32_t { Index = 0, Thumbnail = 1, Material = 2 };

/// A request in flight: what it is for, and the entry's sha256 when it was made.
struct LibraryRequest {
  LibraryRequestKind kind = LibraryRequestKind::Index;
  std::string materialId;
  std::string sha256;
};

/// Runs on the GUI thread; takes no locks. Entries are addressed by their index in
/// GetEntries. The cache folder holds "index.json" and, per material, "<id>/<sha256>.plmat"
/// and "<id>/<sha256>-thumbnail.jpg"; with an empty cache folder nothing touches the disk.
class MaterialLibrary {
 public:
  /// Thumbnail requests in flight at once; more wait, so that a material download always
  /// finds one of the fetcher's workers free.
  static constexpr std::size_t kMaxThumbnailRequests = 4;

  /// Nothing is read or requested before the first Update.
  MaterialLibrary(std::unique_ptr<MaterialLibrarySource> source, std::filesystem::path cacheFolder);

  /// The frame step: on the first call the cached index is applied and the index requested
  /// (once in the library's life); then the source's finished requests are handled.
  void Update();

  /// Loading until the source's index answer, unless a cached index gave entries (Ready);
  /// then Ready or Offline for good.
  [[nodiscard]] LibraryState GetState() const;
  [[nodiscard]] std::span<const MaterialLibraryEntry> GetEntries() const { return entries_; }

  /// Decodes the material from the cache when its file there matches the entry's sha256,
  /// else starts one download (repeated calls start no other).
  void LoadMaterial(std::size_t index);
  /// The decoded material, or null; valid until the material is dropped or replaced.
  [[nodiscard]] const materialfile::MaterialFile* GetMaterial(std::size_t index) const;
  [[nodiscard]] bool IsDownloading(std::size_t index) const;
  /// The thumbnail's undecoded bytes, or null while they are not there: read from the cache,
  /// else requested (while fewer than kMaxThumbnailRequests are in flight; callers ask again
  /// in later frames). A failed thumbnail stays null until its entry changes.
  [[nodiscard]] const std::vector<std::uint8_t>* RequestThumbnail(std::size_t index);
  /// (material id, message) of failed material downloads since the previous call.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> TakeErrors();

 private:
  void SetEntries(std::vector<MaterialLibraryEntry> entries);
  void HandleResult(LibraryFetchResult result);
  void HandleMaterial(const LibraryRequest& request, std::uint64_t id,
                      std::expected<std::vector<std::uint8_t>, std::string> outcome);
  [[nodiscard]] const MaterialLibraryEntry* FindEntry(const std::string& id) const;
  [[nodiscard]] static std::filesystem::path CachePath(const MaterialLibraryEntry& entry, std::string_view suffix);
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadCacheFile(const std::filesystem::path& relative) const;
  void WriteCacheFile(const std::filesystem::path& relative, std::span<const std::uint8_t> bytes) const;
  void RemoveCacheFile(const std::filesystem::path& relative) const;

  std::unique_ptr<MaterialLibrarySource> source_;
  std::filesystem::path cacheFolder_;
  bool started_ = false;
  LibraryState indexState_ = LibraryState::Loading;
  std::vector<MaterialLibraryEntry> entries_;
  std::unordered_map<std::string, std::size_t> entryById_;  // id to its index in entries_
  std::map<std::uint64_t, LibraryRequest> requests_;
  std::size_t thumbnailRequests_ = 0;  // of requests_, those of kind Thumbnail
  std::map<std::string, std::vector<std::uint8_t>> thumbnails_;  // empty: pending or failed
  std::map<std::string, materialfile::MaterialFile> materials_;
  std::map<std::string, std::uint64_t> downloads_;  // material id to its request id
  std::vector<std::pair<std::string, std::string>> errors_;
};

}  // namespace gui
