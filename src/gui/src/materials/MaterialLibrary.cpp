// The material library client: requests, checks, the decoded materials and the disk cache.
#include "gui/MaterialLibrary.h"

#include <system_error>

#include "document/Sha256.h"
#include "materialfile/MaterialFormat.h"
#include "platform/DurableFile.h"
#include "platform/RegularFile.h"

namespace gui {
namespace {

// Keeps a list of library entries and, by material id, their decoded materials and thumbnails,
// filled from a disk cache or from a source that answers later. Update drives it: the first call
// loads the cached index and asks for a fresh one, and each call hands finished fetches to
// HandleResult, which matches them to requests_ by id. Each material or thumbnail request
// remembers the sha256 its entry had when it was sent, so an answer that arrives after the index
// changed can be told apart. SetEntries swaps the list and drops what no longer matches it.
constexpr std::string_view kIndexPath = "index.json";
constexpr std::string_view kMaterialSuffix = ".plmat";
constexpr std::string_view kThumbnailSuffix = "-thumbnail.jpg";

}  // namespace

MaterialLibrary::MaterialLibrary(std::unique_ptr<MaterialLibrarySource> source, std::filesystem::path cacheFolder)
    : source_(std::move(source)), cacheFolder_(std::move(cacheFolder)) {}

void MaterialLibrary::Update() {
  if (!started_) {
    started_ = true;
    // The cached index fills the list before any answer arrives, and without touching indexState_,
    // so the fresh answer still decides between Ready and Offline.
    if (auto cached = ReadCacheFile(std::string(kIndexPath))) {
      if (auto entries = ParseLibraryIndex(*cached)) SetEntries(std::move(*entries));
    }
    requests_.emplace(source_->Fetch(std::string(kIndexPath)), LibraryRequest{LibraryRequestKind::Index, {}, {}});
  }
  // Runs after the index fetch on purpose: a folder source has its answer ready as soon as Fetch
  // returns, so its index is handled within the first Update.
  for (LibraryFetchResult& result : source_->TakeResults()) HandleResult(std::move(result));
}

// While the index request is unanswered, cached entries already count as Ready. Once it has failed
// the state is Offline, even if cached entries can still be shown.
LibraryState MaterialLibrary::GetState() const {
  if (indexState_ != LibraryState::Loading) return indexState_;
  return entries_.empty() ? LibraryState::Loading : LibraryState::Ready;
}

void MaterialLibrary::HandleResult(LibraryFetchResult result) {
  const auto found = requests_.find(result.id);
  if (found == requests_.end()) return;
  // Moved out before the erase, which destroys the stored request; the handlers below still need
  // its id and sha256.
  const LibraryRequest request = std::move(found->second);
  requests_.erase(found);
  switch (request.kind) {
    case LibraryRequestKind::Index: {
      // A failed or unparsable answer keeps the entries there are (the cached index's, or none).
      if (!result.outcome) {
        indexState_ = LibraryState::Offline;
        return;
      }
      auto entries = ParseLibraryIndex(*result.outcome);
      if (!entries) {
        indexState_ = LibraryState::Offline;
        return;
      }
      // Written only after the answer parsed, so a broken one can't replace a usable cached index.
      WriteCacheFile(std::string(kIndexPath), *result.outcome);
      SetEntries(std::move(*entries));
      indexState_ = LibraryState::Ready;
      return;
    }
    case LibraryRequestKind::Thumbnail: {
      // Counted down before the checks, so a failed or outdated answer frees its slot too.
      --thumbnailRequests_;
      const MaterialLibraryEntry* entry = FindEntry(request.materialId);
      // The sha256 is the material's, not the picture's: it shows whether the entry still has the
      // version the thumbnail was asked for. On a failed fetch the empty placeholder stays in
      // thumbnails_, so the thumbnail isn't asked for again until SetEntries drops it.
      if (!result.outcome || result.outcome->empty() || entry == nullptr || entry->sha256 != request.sha256) return;
      WriteCacheFile(CachePath(*entry, kThumbnailSuffix), *result.outcome);
      thumbnails_[request.materialId] = std::move(*result.outcome);
      return;
    }
    case LibraryRequestKind::Material:
      HandleMaterial(request, result.id, std::move(result.outcome));
      return;
  }
}

void MaterialLibrary::HandleMaterial(const LibraryRequest& request, std::uint64_t id,
                                     std::expected<std::vector<std::uint8_t>, std::string> outcome) {
  // Has to come before the LoadMaterial call below, which returns at once for an id still in
  // downloads_.
  if (const auto download = downloads_.find(request.materialId); download != downloads_.end() && download->second == id) {
    downloads_.erase(download);
  }
  const auto position = entryById_.find(request.materialId);
  if (position == entryById_.end()) return;
  const MaterialLibraryEntry& entry = entries_[position->second];
  if (entry.sha256 != request.sha256) {
    LoadMaterial(position->second);  // the index changed meanwhile: its current version
    return;
  }
  if (!outcome) {
    errors_.emplace_back(request.materialId, std::move(outcome.error()));
    return;
  }
  // Checked before the cache and the decoder see the bytes. Nothing is stored on a mismatch, so a
  // later LoadMaterial fetches the file again.
  if (util::Sha256Hex(*outcome) != request.sha256) {
    errors_.emplace_back(request.materialId, "The downloaded material doesn't match the library");
    return;
  }
  // Cached before decoding, since decoding takes the downloaded buffer over; a file that does
  // not decode leaves no cache behind.
  const std::filesystem::path cachePath = CachePath(entry, kMaterialSuffix);
  WriteCacheFile(cachePath, *outcome);
  auto decoded = materialfile::ReadMaterialFile(std::move(*outcome));
  if (!decoded) {
    RemoveCacheFile(cachePath);
    errors_.emplace_back(request.materialId, std::move(decoded.error()));
    return;
  }
  materials_.insert_or_assign(request.materialId, std::move(*decoded));
}

// Does nothing for a material that is decoded or on its way, so repeated calls are cheap.
// Otherwise the cache is tried first, and the result shows up through GetMaterial.
void MaterialLibrary::LoadMaterial(std::size_t index) {
  if (index >= entries_.size()) return;
  const MaterialLibraryEntry& entry = entries_[index];
  if (materials_.contains(entry.id) || downloads_.contains(entry.id)) return;
  // The cached file is hashed again on each load. A damaged or undecodable one falls through to a
  // download, whose write replaces it.
  if (auto cached = ReadCacheFile(CachePath(entry, kMaterialSuffix)); cached && util::Sha256Hex(*cached) == entry.sha256) {
    if (auto decoded = materialfile::ReadMaterialFile(std::move(*cached))) {
      materials_.insert_or_assign(entry.id, std::move(*decoded));
      return;
    }
  }
  // The path names no version, so a library updated after the index was read answers with bytes
  // that fail the sha256 check.
  const std::uint64_t id = source_->Fetch(entry.id + "/material.plmat");
  requests_.emplace(id, LibraryRequest{LibraryRequestKind::Material, entry.id, entry.sha256});
  downloads_[entry.id] = id;
}

// Never starts a load. The pointer leads into materials_, so don't keep it across an Update, which
// can drop or replace the material.
const materialfile::MaterialFile* MaterialLibrary::GetMaterial(std::size_t index) const {
  if (index >= entries_.size()) return nullptr;
  const auto found = materials_.find(entries_[index].id);
  return found == materials_.end() ? nullptr : &found->second;
}

bool MaterialLibrary::IsDownloading(std::size_t index) const {
  return index < entries_.size() && downloads_.contains(entries_[index].id);
}

// Meant to be called repeatedly: it returns null until the picture is there, starting at most one
// fetch per call.
const std::vector<std::uint8_t>* MaterialLibrary::RequestThumbnail(std::size_t index) {
  if (index >= entries_.size()) return nullptr;
  const MaterialLibraryEntry& entry = entries_[index];
  if (const auto found = thumbnails_.find(entry.id); found != thumbnails_.end()) {
    // An empty vector marks a request that is pending or has failed.
    return found->second.empty() ? nullptr : &found->second;
  }
  if (auto cached = ReadCacheFile(CachePath(entry, kThumbnailSuffix)); cached && !cached->empty()) {
    return &(thumbnails_[entry.id] = std::move(*cached));
  }
  if (thumbnailRequests_ >= kMaxThumbnailRequests) return nullptr;  // asked again in a later frame
  thumbnails_[entry.id];  // the pending placeholder: no second request while the entry is unchanged
  const std::uint64_t id = source_->Fetch(entry.id + "/thumbnail.jpg");
  requests_.emplace(id, LibraryRequest{LibraryRequestKind::Thumbnail, entry.id, entry.sha256});
  ++thumbnailRequests_;
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> MaterialLibrary::TakeErrors() { return std::exchange(errors_, {}); }

void MaterialLibrary::SetEntries(std::vector<MaterialLibraryEntry> entries) {
  std::unordered_map<std::string, std::size_t> byId;
  byId.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) byId.emplace(entries[i].id, i);
  // Kept only when the id is in both lists with the same sha256.
  const auto stale = [&](const std::string& id) {
    const auto before = entryById_.find(id);
    const auto after = byId.find(id);
    return before == entryById_.end() || after == byId.end() ||
           entries_[before->second].sha256 != entries[after->second].sha256;
  };
  // stale compares against the old entries_ and entryById_, so both purges must run before those
  // two are replaced.
  std::erase_if(materials_, [&](const auto& item) { return stale(item.first); });
  std::erase_if(thumbnails_, [&](const auto& item) { return stale(item.first); });
  entries_ = std::move(entries);
  entryById_ = std::move(byId);
}

const MaterialLibraryEntry* MaterialLibrary::FindEntry(const std::string& id) const {
  const auto found = entryById_.find(id);
  return found == entryById_.end() ? nullptr : &entries_[found->second];
}

// With the sha256 in the file name, a new version of a material never reads the old version's
// file. The id serves as a folder name, which relies on the check in ParseLibraryIndex.
std::filesystem::path MaterialLibrary::CachePath(const MaterialLibraryEntry& entry, std::string_view suffix) {
  return std::filesystem::path(entry.id) / (entry.sha256 + std::string(suffix));
}

std::optional<std::vector<std::uint8_t>> MaterialLibrary::ReadCacheFile(const std::filesystem::path& relative) const {
  // An empty folder turns the cache off; without this test the relative path would resolve against
  // the working directory.
  if (cacheFolder_.empty()) return std::nullopt;
  auto bytes = platform::ReadRegularFile(cacheFolder_ / relative, kMaxLibraryFileBytes + 1);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

void MaterialLibrary::WriteCacheFile(const std::filesystem::path& relative, std::span<const std::uint8_t> bytes) const {
  if (cacheFolder_.empty()) return;
  const std::filesystem::path target = cacheFolder_ / relative;
  std::error_code ignored;
  // An error here is ignored because the write that follows fails as well, and a missing cache
  // file only costs another download.
  std::filesystem::create_directories(target.parent_path(), ignored);
  try {
    // Through a temporary sibling: a torn write never leaves a file that reads as whole.
    (void)platform::ReplaceFileContents(target, bytes);
  } catch (const std::exception&) {
    // no temporary name could be made; the cache stays as it was
  }
}

void MaterialLibrary::RemoveCacheFile(const std::filesystem::path& relative) const {
  if (cacheFolder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(cacheFolder_ / relative, ignored);
}

}  // namespace gui
