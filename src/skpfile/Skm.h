// Reading ".skm" material files (a zip archive with an XML description) into material file
// records, and the small XML scanner it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "materialfile/MaterialFile.h"

namespace skm {

/// A start tag: its attributes (entity-decoded; of a repeated name the first counts) and
/// the offset just after its ">".
struct XmlElement {
  std::map<std::string, std::string> attributes;
  std::size_t end = 0;
};

/// The material of the file; every failure is a message, nothing throws for bad input.
[[nodiscard]] std::expected<materialfile::MaterialFile, std::string> ReadMaterial(
    std::span<const std::uint8_t> bytes);

/// The first start tag whose local name is `name`; the scan stops at a malformed tag.
[[nodiscard]] std::optional<XmlElement> FindElement(std::string_view text, std::string_view name);

/// Empty when absent.
[[nodiscard]] std::string AttributeValue(const std::map<std::string, std::string>& attributes,
                                         std::string_view name);

/// The attribute as one finite decimal number, or `fallback`.
[[nodiscard]] double AttributeDouble(const std::map<std::string, std::string>& attributes,
                                     std::string_view name, double fallback);

/// The trimmed, decoded text after the element's start tag up to the next "<".
[[nodiscard]] std::string ElementText(std::string_view text, std::string_view name);

/// The five named entities and numeric character references; anything else stays.
[[nodiscard]] std::string DecodeEntities(std::string_view text);

}  // namespace skm
