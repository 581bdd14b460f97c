// The page scan's readers of fixed class declarations and back-reference lists.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "skpfile/src/legacy/LegacyError.h"

namespace skpfile::detail {

/// The page scan's light cursor over the file.
struct R {
  std::span<const std::uint8_t> bytes;
  std::uint64_t position = 0;
};

/// Classes the page scan has met: schema and class slot by name.
struct PageClassRegistry {
  std::map<std::string, std::int32_t> schemas;
  std::map<std::string, std::uint64_t> class_slots;
};

/// How the tag just read introduced the class.
enum class ClassTagKind : std::uint8_t { declaration = 1, reference = 2 };

/// Checks that the class the walker just met is the expected one; returns its schema.
[[nodiscard]] LegacyResult<std::int32_t> read_page_class(PageClassRegistry& registry, R& cursor, ClassTagKind kind,
                                                         std::uint64_t class_slot, const std::string& expected);

/// `count` back-references; the count is checked against the bytes left before reading.
[[nodiscard]] LegacyResult<std::vector<std::uint64_t>> read_backref_list(R& cursor, std::uint64_t count);

}  // namespace skpfile::detail
