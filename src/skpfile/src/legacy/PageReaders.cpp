// Class checks and back-reference lists of the page scan.
#include "skpfile/src/legacy/PageReaders.h"

#include "skpfile/src/legacy/Archive.h"

namespace skpfile::detail {
namespace {

// A position past the end gives 0; the bare unsigned subtraction would wrap to a huge count.
std::uint64_t Remaining(const R& r) { return r.position >= r.bytes.size() ? 0 : r.bytes.size() - r.position; }

// Leaves the position unchanged on failure.
LegacyResult<std::uint16_t> TakeU16(R& r) {
  if (Remaining(r) < 2) return ReadExceedsError();
  const std::uint16_t v = Archive::u16_unchecked(r.bytes, r.position);
  r.position += 2;
  return v;
}

}  // namespace

// A declaration is read from the cursor and stores its schema; a reference reads nothing and only
// checks the slot. Both end in the schema lookup, so a reference to a class not yet declared fails
// there.
LegacyResult<std::int32_t> read_page_class(PageClassRegistry& registry, R& cursor, ClassTagKind kind,
                                           std::uint64_t class_slot, const std::string& expected) {
  if (kind == ClassTagKind::declaration) {
    const auto schema = TakeU16(cursor);
    if (!schema) return std::unexpected(schema.error());
    const auto length = TakeU16(cursor);
    if (!length) return std::unexpected(length.error());
    if (*length > Remaining(cursor)) return TruncatedError();
    const auto first = cursor.bytes.begin() + static_cast<std::ptrdiff_t>(cursor.position);
    const std::string name(first, first + *length);
    cursor.position += *length;
    if (name != expected) return FormatError("expected a " + expected + " declaration");
    registry.schemas[expected] = *schema;
  } else {
    const auto known = registry.class_slots.find(expected);
    if (known == registry.class_slots.end()) {
      // The first reference fixes the slot: after one to slot 40, a reference to slot 41 is an
      // error.
      registry.class_slots[expected] = class_slot;
    } else if (known->second != class_slot) {
      return FormatError(expected + " class-ref to another slot");
    }
  }
  const auto schema = registry.schemas.find(expected);
  if (schema == registry.schemas.end()) return FormatError(expected + " object of an unknown schema");
  return schema->second;
}

LegacyResult<std::vector<std::uint64_t>> read_backref_list(R& cursor, std::uint64_t count) {
  // A reference takes at least two bytes, so 9 bytes left allow a count of 4 but not 5. Dividing
  // avoids the overflow that doubling `count` could cause, and the check also bounds the reserve
  // below.
  if (Remaining(cursor) / 2 < count) return FormatError("implausible ref count");
  std::vector<std::uint64_t> out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto tag = TakeU16(cursor);
    if (!tag) return std::unexpected(tag.error());
    std::uint64_t value = *tag;
    // 0x7FFF announces a 32-bit value in the next four bytes; smaller nonzero tags are the value
    // themselves. The count check assumed the short form, so the bytes left are tested again.
    if (*tag == 0x7FFF) {
      if (Remaining(cursor) < 4) return ReadExceedsError();
      const std::uint32_t big = Archive::u32_unchecked(cursor.bytes, cursor.position);
      cursor.position += 4;
      if ((big & 0x80000000u) != 0) return FormatError("expected a back-ref");
      value = big;
    } else if (*tag == 0 || (*tag & 0x8000) != 0) {
      return FormatError("expected a back-ref");
    }
    out.push_back(value);
  }
  return out;
}

}  // namespace skpfile::detail
