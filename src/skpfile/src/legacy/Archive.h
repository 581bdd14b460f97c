// The reading state of a legacy class archive and the readers every record layout shares:
// bounded stream reads, strings, object references, the entity base and the drawing block.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "skpfile/src/legacy/LegacyError.h"
#include "skpfile/src/legacy/LegacyRecord.h"
#include "skpfile/src/legacy/SlotTable.h"

namespace skpfile::detail {

/// Objects (and attribute arrays) read inside another's body nest at most this deep.
inline constexpr std::size_t kMaxLegacyNesting = 256;

/// Whether every entity base carries a flags byte (files of version 17 and later).
enum class EntityFlags : std::uint8_t { absent = 0, present = 1 };

/// Counts one level of nesting (an object, an attribute array) for as long as it lives.
class NestingLevel {
 public:
  /// The level, or "legacy objects nest deeper than 256 levels" for one level too many.
  [[nodiscard]] static LegacyResult<NestingLevel> enter(std::size_t& depth) {
    if (depth >= kMaxLegacyNesting) {
      return FormatError("legacy objects nest deeper than 256 levels");
    }
    return NestingLevel(depth);
  }
  ~NestingLevel() {
    if (depth_ != nullptr) --*depth_;
  }
  NestingLevel(NestingLevel&& other) noexcept : depth_(other.depth_) { other.depth_ = nullptr; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  NestingLevel& operator=(NestingLevel&&) = delete;

 private:
  explicit NestingLevel(std::size_t& depth) : depth_(&depth) { ++*depth_; }
  std::size_t* depth_;
};

/// A stretch of the file's numbering that belongs to objects the reader skipped.
struct ReservedRange {
  std::uint64_t start = 0;
  std::uint64_t count = 0;
};

class Archive {
 public:
  Archive(std::span<const std::uint8_t> bytes, std::int32_t version);

  std::span<const std::uint8_t> bytes;
  std::uint64_t cursor = 0;
  std::int32_t version = 0;
  EntityFlags entity_flags = EntityFlags::absent;
  std::uint64_t next_slot = 1;
  std::uint64_t premodel_limit = 0;
  std::uint64_t current_loop_slot = 0;
  SlotTable slots;
  std::map<std::string, std::uint64_t> classes;
  std::vector<ReservedRange> reserved;
  std::uint64_t slot_shift = 0;
  std::uint64_t text_boundary_slot = 0;
  std::uint8_t pending_text = 0;
  std::vector<std::uint32_t> resync_counters;
  std::uint64_t guide_tail = 0;
  std::uint8_t guide_tail_learned = 0;
  /// Objects being read right now, one inside the other.
  std::size_t depth = 0;

  [[nodiscard]] std::uint64_t remaining() const {
    return cursor >= bytes.size() ? 0 : bytes.size() - cursor;
  }
  /// Every read fails as a value; the byte, number and string reads leave the cursor where
  /// it was. A read past the end is a range error: "legacy archive truncated", or "binary
  /// read exceeds buffer" for the fixed-width numbers.
  [[nodiscard]] LegacyResult<> require(std::uint64_t n) const {
    if (n > remaining()) return TruncatedError();
    return {};
  }
  [[nodiscard]] LegacyResult<std::vector<std::uint8_t>> read_bytes(std::uint64_t n);
  /// Moves past n bytes without copying them.
  [[nodiscard]] LegacyResult<> skip(std::uint64_t n) {
    if (n > remaining()) return TruncatedError();
    cursor += n;
    return {};
  }
  [[nodiscard]] LegacyResult<std::uint8_t> read_u8() {
    if (remaining() < 1) return TruncatedError();
    return bytes[cursor++];
  }
  [[nodiscard]] LegacyResult<std::uint16_t> read_u16() {
    if (remaining() < 2) return ReadExceedsError();
    const std::uint16_t v = u16_unchecked(bytes, cursor);
    cursor += 2;
    return v;
  }
  [[nodiscard]] LegacyResult<std::uint32_t> read_u32() {
    if (remaining() < 4) return ReadExceedsError();
    const std::uint32_t v = u32_unchecked(bytes, cursor);
    cursor += 4;
    return v;
  }
  [[nodiscard]] LegacyResult<double> read_f64();
  [[nodiscard]] LegacyResult<std::uint16_t> peek_u16() const { return u16_at(cursor); }
  /// The numbers at `position`, which the cursor does not follow.
  [[nodiscard]] LegacyResult<std::uint16_t> u16_at(std::uint64_t position) const {
    if (position > bytes.size() || bytes.size() - position < 2) return ReadExceedsError();
    return u16_unchecked(bytes, position);
  }
  [[nodiscard]] LegacyResult<std::uint32_t> u32_at(std::uint64_t position) const {
    if (position > bytes.size() || bytes.size() - position < 4) return ReadExceedsError();
    return u32_unchecked(bytes, position);
  }
  [[nodiscard]] LegacyResult<double> f64_at(std::uint64_t position) const;
  [[nodiscard]] LegacyResult<std::vector<double>> read_doubles(std::size_t n);
  [[nodiscard]] LegacyResult<std::array<double, 3>> read_xyz();
  [[nodiscard]] LegacyResult<std::string> read_string();

  /// One object reference: null, a class declaration or reference with its new object, or
  /// a back-reference.
  [[nodiscard]] LegacyResult<> read_class_tag(ObjectRef& out, const ExpectedClass& expected);
  [[nodiscard]] LegacyResult<ObjectRef> ref(const ExpectedClass& expected = {}) {
    // One object returned on every path, so that it is built in place.
    LegacyResult<ObjectRef> out(std::in_place);
    if (auto read = read_class_tag(*out, expected); !read) {
      out = std::unexpected(std::move(read.error()));
    }
    return out;
  }
  /// A raw back-reference index mapped through the reserved ranges and the slot table.
  [[nodiscard]] LegacyResult<ObjectRef> resolve_backref(std::uint64_t raw) const;

  [[nodiscard]] LegacyResult<> read_object(std::shared_ptr<V>& out, const std::string& class_name,
                                           std::uint64_t slot);
  [[nodiscard]] LegacyResult<> read_entity_base(std::optional<std::uint64_t>& attributes,
                                                std::string* class_name = nullptr);
  [[nodiscard]] LegacyResult<> read_entity_base_if_v4(std::optional<std::uint64_t>& attributes);
  [[nodiscard]] LegacyResult<> read_drawbase(V& record);

  /// Little-endian numbers of bytes known to be there.
  [[nodiscard]] static std::uint16_t u16_unchecked(std::span<const std::uint8_t> b,
                                                   std::uint64_t p) {
    return static_cast<std::uint16_t>(b[p] | (b[p + 1] << 8));
  }
  [[nodiscard]] static std::uint32_t u32_unchecked(std::span<const std::uint8_t> b,
                                                   std::uint64_t p) {
    return static_cast<std::uint32_t>(b[p]) | (static_cast<std::uint32_t>(b[p + 1]) << 8) |
           (static_cast<std::uint32_t>(b[p + 2]) << 16) |
           (static_cast<std::uint32_t>(b[p + 3]) << 24);
  }

 private:
  [[nodiscard]] LegacyResult<> read_new_object(ObjectRef& out, const std::string& class_name);
  /// resolve_backref into `out`, which a failure leaves as it was.
  [[nodiscard]] LegacyResult<> resolve_into(ObjectRef& out, std::uint64_t raw) const;
};

/// The string record at `position`, which moves behind it: FF FE FF, a length byte (FF: a
/// u16 follows, FFFF: a u32), then UTF-16 units, each encoded to UTF-8 on its own.
/// On failure `position` stays.
[[nodiscard]] LegacyResult<std::string> read_legacy_string(std::span<const std::uint8_t> bytes,
                                                           std::uint64_t& position);

/// A flags byte, then one byte for each bit set in it.
[[nodiscard]] LegacyResult<> skip_entity_flags(Archive& archive);

}  // namespace skpfile::detail
