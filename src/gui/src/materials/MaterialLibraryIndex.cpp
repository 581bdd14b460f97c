// Reading and checking a material library's index.
#include "gui/MaterialLibraryIndex.h"

#include <unordered_set>

#include "materialfile/MaterialFormat.h"

namespace gui {
namespace {

// Turns the raw bytes of an index into a list of entries whose ids are unique and fit for use in
// paths. A wrong format, version or materials member fails the whole index with a message, while a
// bad record is merely skipped, so one mistake doesn't empty the library.
constexpr std::size_t kMaxIdLength = 128;
constexpr std::size_t kSha256Length = 64;

// Uppercase hex is refused, because hashes are compared as plain text elsewhere.
bool IsSha256(std::string_view text) {
  if (text.size() != kSha256Length) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

// An id becomes a cache folder and part of a fetch path, so it must stay a single plain path
// component. "oak-01" passes; "a/b", ".oak", "a..b" and "Oak" don't.
bool IsValidLibraryId(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength || id.front() == '.' || id.find("..") != std::string_view::npos) {
    return false;
  }
  for (const char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')) return false;
  }
  return true;
}

std::expected<std::vector<MaterialLibraryEntry>, std::string> ParseLibraryIndex(std::span<const std::uint8_t> bytes) {
  const nlohmann::json index = materialfile::ParseBoundedJson(bytes);
  if (!index.is_object() || util::StringMember(index, "format") != "plenora-material-library") {
    return std::unexpected("The material library's index isn't one");
  }
  const auto version = index.find("version");
  // Both tests need an integer, so 1.0 and the string "1" are refused as well.
  const bool versionOne = version != index.end() &&
                          ((version->is_number_unsigned() && version->get<std::uint64_t>() == 1) ||
                           (version->is_number_integer() && version->get<std::int64_t>() == 1));
  if (!versionOne) return std::unexpected("The material library needs a newer version of Plenora");
  const auto materials = index.find("materials");
  if (materials == index.end() || !materials->is_array()) {
    return std::unexpected("The material library's index lists no materials");
  }

  std::vector<MaterialLibraryEntry> entries;
  std::unordered_set<std::string> accepted;
  for (const nlohmann::json& record : *materials) {
    if (!record.is_object()) continue;
    MaterialLibraryEntry entry;
    entry.id = util::StringMember(record, "id");
    entry.name = util::StringMember(record, "name");
    entry.category = util::StringMember(record, "category");
    entry.sha256 = util::StringMember(record, "sha256");
    // The first valid record with an id wins. Since accepted is filled only at the end of the
    // loop, a broken record doesn't block a later good one with the same id.
    if (!IsValidLibraryId(entry.id) || entry.name.empty() || !IsSha256(entry.sha256) || accepted.contains(entry.id)) {
      continue;
    }
    if (const auto tags = record.find("tags"); tags != record.end() && tags->is_array()) {
      for (const nlohmann::json& tag : *tags) {
        if (tag.is_string()) entry.tags.push_back(tag.get<std::string>());
      }
    }
    // A missing, negative or fractional size leaves the member's default and keeps the record.
    if (const auto size = record.find("size"); size != record.end() && size->is_number_unsigned()) {
      entry.size = size->get<std::uint64_t>();
    }
    // Read from the parsed value itself: a round trip through text would walk it recursively.
    if (const auto credit = record.find("credit"); credit != record.end() && credit->is_object()) {
      entry.credit = materialfile::ReadCredit(*credit);
    }
    accepted.insert(entry.id);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace gui
