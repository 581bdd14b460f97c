// Material files: reading and writing the archive with its "material.json", the credit's JSON
// and its one-line text, and the JSON helpers the readers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/Zip.h"
#include "materialfile/MaterialFile.h"

namespace util {

/// The member `key` of `object` as text; empty when `object` is no object, the member is
/// missing or it is not a JSON string.
[[nodiscard]] std::string StringMember(const nlohmann::json& object, std::string_view key);

}  // namespace util

namespace materialfile {

/// @name Limits
/// Entries and unpacked bytes an archive may hold, and the bytes of its image entry.
inline constexpr std::uint64_t kMaxArchiveEntries = 16;
inline constexpr std::uint64_t kMaxUnpackedBytes = 41'943'040;
inline constexpr std::size_t kMaxImageBytes = 33'554'432;
/// The deepest nesting of arrays and objects taken in a material's or a library's JSON;
/// deeper text counts as unparsable, so nothing recursive ever walks it.
inline constexpr std::size_t kMaterialJsonDepthLimit = 64;

/// @name The file
/// The record of a material file's bytes, or a message for the user ("This isn't a Plenora
/// material file: …", "The material file has no valid version", …).
[[nodiscard]] std::expected<MaterialFile, std::string> ReadMaterialFile(std::span<const std::uint8_t> bytes);
/// ReadMaterialFile taking the buffer over: a stored image keeps the buffer's memory instead
/// of being copied out. `bytes` is left unspecified, on success and on failure alike.
[[nodiscard]] std::expected<MaterialFile, std::string> ReadMaterialFile(std::vector<std::uint8_t>&& bytes);

/// The archive of `file`: "material.json" (sorted keys, 2-space indent, final line feed),
/// the image, then "thumbnail.png", all stored. Fails with a message for a nameless file,
/// colours outside 0..1, text that is not UTF-8, a bad image or a clash of entry names.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> WriteMaterialFile(const MaterialFile& file);

/// @name Credits
/// `text` as a credit; "The credit isn't a JSON object" when it is no JSON object.
[[nodiscard]] std::expected<Credit, std::string> ParseCredit(std::string_view text);
/// The credit members of `object`: missing or mistyped members read as empty; only the
/// non-empty string authors count. Never fails.
[[nodiscard]] Credit ReadCredit(const nlohmann::json& object);
/// The members that are not empty; an empty credit gives an empty object.
[[nodiscard]] nlohmann::json CreditToJson(const Credit& credit);
/// CreditToJson as compact text; text that is not UTF-8 is written with U+FFFD in its place.
[[nodiscard]] std::string CreditToJsonText(const Credit& credit);
/// "source · authors · license", leaving out empty parts and authors equal to the source.
[[nodiscard]] std::string CreditText(const Credit& credit);
/// Appends `part` to a credit line: alone when the line is empty, else after " · ".
void AppendCreditPart(std::string& text, std::string_view part);

/// @name Reading helpers
/// The first entry named exactly `name`, or null.
[[nodiscard]] const zip::ZipEntry* FindEntry(std::span<const zip::ZipEntry> entries, std::string_view name);
/// The non-empty string elements of the array member `key`; empty when it is no array.
[[nodiscard]] std::vector<std::string> ReadStringList(const nlohmann::json& object, std::string_view key);
/// `bytes` parsed strictly (no comments) as one JSON value nested at most
/// kMaterialJsonDepthLimit deep; a discarded value otherwise.
[[nodiscard]] nlohmann::json ParseBoundedJson(std::span<const std::uint8_t> bytes);

}  // namespace materialfile
