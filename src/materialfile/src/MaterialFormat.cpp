// The material file reader and writer, and the credit's JSON and text.
#include "materialfile/MaterialFormat.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "base/JsonText.h"
#include "platform/PathText.h"

namespace util {

std::string StringMember(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto member = object.find(key);
  // The type is checked before get, which throws on a value that is not a string.
  if (member == object.end() || !member->is_string()) return {};
  return member->get<std::string>();
}

}  // namespace util

namespace materialfile {
namespace {

// The writer stores this text under "format" and the reader demands exactly the same, so changing
// it makes existing files unreadable.
constexpr std::string_view kFormat = "plenora-material";
constexpr std::string_view kDescription = "material.json";
constexpr std::string_view kThumbnailName = "thumbnail.png";
constexpr std::string_view kNotMaterial = "This isn't a Plenora material file: ";

// The result converts to any std::expected whose error is a string, so functions with different
// value types can all return it.
std::unexpected<std::string> Fail(std::string_view message) { return std::unexpected(std::string(message)); }

// The pointer leads into `object` and holds only while that value lives unchanged. A JSON null
// member gives a non-null pointer, so callers tell "missing" from "null" themselves.
const nlohmann::json* Member(const nlohmann::json& object, std::string_view key) {
  const auto member = object.find(key);
  return member == object.end() ? nullptr : &*member;
}

/// In 0..1 as a 32-bit float (negative zero passes, NaN does not).
bool IsUnitComponent(float value) { return value >= 0.0f && value <= 1.0f; }

/// The version rule: integers only; 1 is read, anything above it needs a newer program.
std::expected<void, std::string> CheckVersion(const nlohmann::json& description) {
  const nlohmann::json* version = Member(description, "version");
  constexpr std::string_view kNoVersion = "The material file has no valid version";
  constexpr std::string_view kNewer = "The material file needs a newer version of Plenora";
  if (version == nullptr) return Fail(kNoVersion);
  // The parser stores non-negative integers as unsigned and negative ones as signed. Unsigned has
  // to be asked first: is_number_integer is true for both, and reading a value above the signed
  // range as int64 would turn it negative and report the wrong error. So 1 passes, 0 and -3 are
  // invalid, and 2 needs a newer program.
  if (version->is_number_unsigned()) {
    const auto value = version->get<std::uint64_t>();
    if (value < 1) return Fail(kNoVersion);
    if (value >= 2) return Fail(kNewer);
    return {};
  }
  if (version->is_number_integer()) {
    const auto value = version->get<std::int64_t>();
    if (value < 1) return Fail(kNoVersion);
    if (value >= 2) return Fail(kNewer);
    return {};
  }
  // Reached by everything that is no integer, such as 1.0, "1" or null.
  return Fail(kNoVersion);
}

std::expected<std::array<float, 4>, std::string> ReadColor(const nlohmann::json& description) {
  std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
  const nlohmann::json* value = Member(description, "color");
  // Only a missing colour defaults to opaque white; a null one is present and fails the array test
  // below.
  if (value == nullptr) return color;
  if (!value->is_array() || value->size() != 4) return Fail("The material file's color isn't four numbers");
  for (const nlohmann::json& component : *value) {
    if (!component.is_number()) return Fail("The material file's color isn't four numbers");
  }
  for (std::size_t i = 0; i < 4; ++i) {
    // The range is tested after narrowing to float, so a value that rounds to the limit is taken:
    // 1.00000001 becomes 1.0f and passes, while 1.1 does not. The test is negated so that NaN
    // fails as well.
    const double wide = (*value)[i].get<double>();
    // Out of float range the conversion is undefined; such values are outside 0..1 anyway.
    if (!(wide >= -1.0 && wide <= 2.0) || !IsUnitComponent(static_cast<float>(wide))) {
      return Fail("The material file's color has values outside 0 to 1");
    }
    color[i] = static_cast<float>(wide);
  }
  return color;
}

// Zero stands for a missing or non-numeric member; ReadImage relies on that, since its size check
// refuses zero.
double NumberMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* member = Member(object, key);
  return member != nullptr && member->is_number() ? member->get<double>() : 0.0;
}

/// The first file named exactly `name`, or null.
const zip::FileView* FindFile(std::span<const zip::FileView> files, std::string_view name) {
  // With duplicate names the first entry wins. The result points into `files`, which TakeData
  // needs to find the entry again.
  for (const zip::FileView& file : files) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

/// The image's checked file and size, its bytes still in the archive.
struct ImageEntry {
  std::string file;
  // Points into the vector of files, so that vector must not grow or shrink until the bytes are
  // taken.
  const zip::FileView* entry = nullptr;
  double width = 0.0;
  double height = 0.0;
};

// The two layers mean different things: an error is a broken image description, while an empty
// optional is a material without an image, which is valid. A null "image" counts as none.
std::expected<std::optional<ImageEntry>, std::string> ReadImage(const nlohmann::json& description,
                                                                std::span<const zip::FileView> files) {
  const nlohmann::json* value = Member(description, "image");
  if (value == nullptr || value->is_null()) return std::optional<ImageEntry>{};
  const std::string file = util::StringMember(*value, "file");
  const zip::FileView* entry = FindFile(files, file);
  if (entry == nullptr || entry->bytes.empty()) return Fail("The material file's image is missing");
  if (entry->bytes.size() > kMaxImageBytes) {
    // The shift turns bytes into units of 1,048,576, so the limit of 33,554,432 reads as 32 MB.
    return Fail(fmt::format("The material file's image is larger than {} MB", kMaxImageBytes >> 20));
  }
  const double width = value->is_object() ? NumberMember(*value, "width") : 0.0;
  const double height = value->is_object() ? NumberMember(*value, "height") : 0.0;
  // Written as a negated "all good" test, so a missing width or height, read as 0, fails together
  // with negative and non-finite sizes.
  if (!(std::isfinite(width) && width > 0.0 && std::isfinite(height) && height > 0.0)) {
    return Fail("The material file's image has no valid size");
  }
  return std::optional<ImageEntry>{ImageEntry{file, entry, width, height}};
}

/// The file's bytes: its unpacked buffer moved out unless `keep` (another field still reads
/// them), else a copy; a stored file's bytes move to the front of `archive` when it is given
/// (the buffer the file views) and become that buffer.
std::vector<std::uint8_t> TakeData(std::vector<zip::FileView>& files, const zip::FileView* file, bool keep,
                                   std::vector<std::uint8_t>* archive) {
  // The index recovers a writable entry from the const pointer, so `file` must point into `files`.
  zip::FileView& owned = files[static_cast<std::size_t>(file - files.data())];
  const bool stored = owned.unpacked.empty();
  // Moving the buffer out leaves `unpacked` empty, which a second call would mistake for a stored
  // file. That is why the first of two calls for one entry has to pass `keep`.
  if (!keep && !stored) return std::move(owned.unpacked);
  if (keep || archive == nullptr) return std::vector<std::uint8_t>(owned.bytes.begin(), owned.bytes.end());
  const std::size_t size = owned.bytes.size();
  // Source and target lie in the same buffer and may overlap, which memmove allows and memcpy does
  // not. A 100-byte image at offset 40 of a 300-byte archive moves to offsets 0 to 99, and the
  // buffer then shrinks to 100 bytes. Views of other stored entries no longer show their own data
  // after this.
  std::memmove(archive->data(), owned.bytes.data(), size);
  // Shrinking a vector does not reallocate, so the image keeps the capacity of the whole archive.
  archive->resize(size);
  owned.bytes = {};
  return std::move(*archive);
}

bool CreditIsUtf8(const Credit& credit) {
  for (const std::string& author : credit.authors) {
    if (!platform::IsValidUtf8(author)) return false;
  }
  return platform::IsValidUtf8(credit.source) && platform::IsValidUtf8(credit.url) &&
         platform::IsValidUtf8(credit.license) && platform::IsValidUtf8(credit.license_url);
}

/// Every text the writer puts into "material.json" or an entry name.
bool TextsAreUtf8(const MaterialFile& file) {
  // The strict dump in WriteMaterialFile throws on invalid UTF-8; checking here first lets the
  // writer return a message instead.
  for (const std::string& tag : file.tags) {
    if (!platform::IsValidUtf8(tag)) return false;
  }
  if (file.image && !platform::IsValidUtf8(file.image->file)) return false;
  return platform::IsValidUtf8(file.id) && platform::IsValidUtf8(file.name) &&
         platform::IsValidUtf8(file.category) && CreditIsUtf8(file.credit);
}

}  // namespace

nlohmann::json ParseBoundedJson(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The nesting is measured on the raw text before any parsing. The discarded value is no object,
  // so callers refuse it with the same check that catches malformed JSON.
  if (base::JsonNestsDeeperThan(text, kMaterialJsonDepthLimit)) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  return base::ParseJson(text);
}

const zip::ZipEntry* FindEntry(std::span<const zip::ZipEntry> entries, std::string_view name) {
  for (const zip::ZipEntry& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::vector<std::string> ReadStringList(const nlohmann::json& object, std::string_view key) {
  std::vector<std::string> list;
  const nlohmann::json* member = object.is_object() ? Member(object, key) : nullptr;
  if (member == nullptr || !member->is_array()) return list;
  for (const nlohmann::json& element : *member) {
    // Unsuitable elements are skipped without failing the list: ["a", "", 3, "b"] gives "a" and
    // "b", in that order. Duplicates stay.
    if (element.is_string() && !element.get_ref<const std::string&>().empty()) list.push_back(element.get<std::string>());
  }
  return list;
}

namespace {

/// The material file in `bytes`; `archive`, when given, is the buffer `bytes` views, which a
/// stored image takes over once everything else is read.
std::expected<MaterialFile, std::string> ReadMaterial(std::span<const std::uint8_t> bytes,
                                                      std::vector<std::uint8_t>* archive) {
  // The entries view `bytes` where they can, so the buffer must stay unchanged until the last
  // entry has been taken.
  auto files = zip::ReadArchiveInPlace(bytes, zip::ReadLimits{kMaxArchiveEntries, kMaxUnpackedBytes}, false);
  if (!files) return Fail(std::string(kNotMaterial) + files.error());
  const zip::FileView* descriptionEntry = FindFile(*files, kDescription);
  if (descriptionEntry == nullptr) return Fail(std::string(kNotMaterial) + "it has no material.json");
  // The parsed value owns its strings, so it stays valid when the image later takes over the
  // archive buffer.
  const nlohmann::json description = ParseBoundedJson(descriptionEntry->bytes);
  // The format is checked before the version, so some other kind of file is reported as not a
  // material and not as a version problem.
  if (!description.is_object() || util::StringMember(description, "format") != kFormat) {
    return Fail(std::string(kNotMaterial) + "its material.json isn't a Plenora material");
  }
  if (auto version = CheckVersion(description); !version) return std::unexpected(std::move(version.error()));

  MaterialFile file;
  file.id = util::StringMember(description, "id");
  file.name = util::StringMember(description, "name");
  if (file.name.empty()) return Fail("The material file has no name");
  file.category = util::StringMember(description, "category");
  file.tags = ReadStringList(description, "tags");
  auto color = ReadColor(description);
  if (!color) return std::unexpected(std::move(color.error()));
  file.color = *color;
  auto image = ReadImage(description, *files);
  if (!image) return std::unexpected(std::move(image.error()));
  // A credit of the wrong type is ignored, whereas a bad colour or image fails the whole file.
  if (const nlohmann::json* credit = Member(description, "credit"); credit != nullptr && credit->is_object()) {
    file.credit = ReadCredit(*credit);
  }
  // The thumbnail first, while the archive is whole; the image last, since taking over the
  // archive overwrites it. A file named twice is copied for the thumbnail.
  const zip::FileView* thumbnail = FindFile(*files, util::StringMember(description, "thumbnail"));
  // True when image and thumbnail name the same entry. The thumbnail then gets a copy and leaves
  // the entry intact for the image.
  const bool shared = *image && (**image).entry == thumbnail;
  // No archive is passed, so a stored thumbnail is copied out and the buffer stays whole for the
  // image. A thumbnail name that matches no entry just leaves the thumbnail empty.
  if (thumbnail != nullptr) file.thumbnail = TakeData(*files, thumbnail, shared, nullptr);
  if (*image) {
    const ImageEntry& found = **image;
    // This may overwrite the archive buffer, so no entry may be read after it.
    file.image = MaterialImage{found.file, TakeData(*files, found.entry, false, archive), found.width, found.height};
  }
  return file;
}

}  // namespace

std::expected<MaterialFile, std::string> ReadMaterialFile(std::span<const std::uint8_t> bytes) {
  // Without an archive pointer stored data is copied, and the caller's bytes are never modified.
  return ReadMaterial(bytes, nullptr);
}

std::expected<MaterialFile, std::string> ReadMaterialFile(std::vector<std::uint8_t>&& bytes) {
  // The span and the pointer must describe the same buffer, because TakeData moves data within it.
  // The buffer is only taken over when the image is stored uncompressed.
  return ReadMaterial(bytes, &bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> WriteMaterialFile(const MaterialFile& file) {
  if (file.name.empty()) return Fail("A material file needs a name");
  for (const float component : file.color) {
    if (!IsUnitComponent(component)) return Fail("A material file's color must be between 0 and 1");
  }
  if (!TextsAreUtf8(file)) return Fail("A material file's texts must be valid UTF-8");

  nlohmann::json description = nlohmann::json::object();
  description["format"] = kFormat;
  description["version"] = 1;
  if (!file.id.empty()) description["id"] = file.id;
  description["name"] = file.name;
  if (!file.category.empty()) description["category"] = file.category;
  if (!file.tags.empty()) description["tags"] = file.tags;
  nlohmann::json color = nlohmann::json::array();
  // Widening to double is exact, so reading narrows back to the same float: 0.1f is written as
  // 0.10000000149011612 and returns as 0.1f.
  for (const float component : file.color) color.push_back(static_cast<double>(component));
  description["color"] = std::move(color);

  std::vector<zip::ZipEntry> entries;
  // The description takes the first place now but stays empty until the image and thumbnail
  // members have been added to it.
  entries.push_back({std::string(kDescription), {}});
  if (file.image) {
    const MaterialImage& image = *file.image;
    // These are the limits ReadImage applies, so the reader does not refuse an image written here
    // for its size.
    if (image.bytes.empty() || image.bytes.size() > kMaxImageBytes || !std::isfinite(image.width) ||
        !(image.width > 0.0) || !std::isfinite(image.height) || !(image.height > 0.0)) {
      return Fail("A material file's image must be a non-empty image with a positive size");
    }
    const std::string name = image.file.empty() ? std::string("image") : image.file;
    // Tested on the final name, after the default. Lookups take the first entry of a name, so an
    // image called this would resolve to the description itself.
    if (name == kDescription) return Fail("A material file's image can't be called material.json");
    description["image"] = {{"file", name}, {"width", image.width}, {"height", image.height}};
    entries.push_back({name, image.bytes});
  }
  if (!file.thumbnail.empty()) {
    // The name is only taken when a thumbnail is written; without one, an image may be called
    // thumbnail.png.
    if (file.image && file.image->file == kThumbnailName) {
      return Fail("A material file's image can't be called thumbnail.png");
    }
    description["thumbnail"] = kThumbnailName;
    entries.push_back({std::string(kThumbnailName), file.thumbnail});
  }
  if (!file.credit.IsEmpty()) description["credit"] = CreditToJson(file.credit);

  const std::string text = description.dump(2) + "\n";
  // Later entries were only appended, so the front is still the description.
  entries.front().data.assign(text.begin(), text.end());
  return zip::WriteArchive(entries);
}

std::expected<Credit, std::string> ParseCredit(std::string_view text) {
  const nlohmann::json value = ParseBoundedJson(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // Covers unparsable and too deeply nested text as well, since both arrive as a discarded value.
  if (!value.is_object()) return Fail("The credit isn't a JSON object");
  return ReadCredit(value);
}

Credit ReadCredit(const nlohmann::json& object) {
  Credit credit;
  credit.source = util::StringMember(object, "source");
  credit.url = util::StringMember(object, "url");
  credit.authors = ReadStringList(object, "authors");
  credit.license = util::StringMember(object, "license");
  credit.license_url = util::StringMember(object, "license_url");
  return credit;
}

// Left-out members read back as empty through ReadCredit, so dropping them loses nothing.
nlohmann::json CreditToJson(const Credit& credit) {
  nlohmann::json object = nlohmann::json::object();
  if (!credit.source.empty()) object["source"] = credit.source;
  if (!credit.url.empty()) object["url"] = credit.url;
  if (!credit.authors.empty()) object["authors"] = credit.authors;
  if (!credit.license.empty()) object["license"] = credit.license;
  if (!credit.license_url.empty()) object["license_url"] = credit.license_url;
  return object;
}

std::string CreditToJsonText(const Credit& credit) {
  // The arguments mean no indentation, no escaping of non-ASCII characters, and replacing bad
  // bytes where the default handler would throw. No UTF-8 check is therefore needed beforehand.
  return CreditToJson(credit).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AppendCreditPart(std::string& text, std::string_view part) {
  if (part.empty()) return;
  // The separator depends on the text so far, so an empty source leaves no leading dot.
  if (!text.empty()) text += " \u00B7 ";
  text += part;
}

std::string CreditText(const Credit& credit) {
  std::string text = credit.source;
  std::string authors;
  for (const std::string& author : credit.authors) {
    // The comparison is exact, including case. Source "Lib" with authors "Lib", "A" and "B" and
    // license "L" gives "Lib · A, B · L".
    if (author == credit.source) continue;
    if (!authors.empty()) authors += ", ";
    authors += author;
  }
  AppendCreditPart(text, authors);
  AppendCreditPart(text, credit.license);
  return text;
}

}  // namespace materialfile
