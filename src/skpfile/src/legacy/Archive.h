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

#include "skpfile/src/legacy/LegacyRecord.h"
#include "skpfile/src/legacy/SlotTable.h"

namespace skpfile::detail {

/// Objects (and attribute arrays) read inside another's body nest at most this deep.
inline constexpr std::size_t kMaxLegacyNesting = 256;

/// Whether every entity base carries a flags byte (files of version 17 and later).
enum class EntityFlags : std::uint8_t { absent = 0, present = 1 };

/// Counts one level of nesting (an object, an attribute array) for as long as it lives;
/// one level too many throws "legacy objects nest deeper than 256 levels".
class NestingLevel {
 public:
  explicit NestingLevel(std::size_t& depth);
  ~NestingLevel();
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  std::size_t& depth_;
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

  [[nodiscard]] std::uint64_t remaining() const;
  /// Throws std::out_of_range "legacy archive truncated" unless n bytes remain.
  void require(std::uint64_t n) const;
  [[nodiscard]] std::vector<std::uint8_t> read_bytes(std::uint64_t n);
  /// Moves past n bytes without copying them.
  void skip(std::uint64_t n);
  [[nodiscard]] std::uint8_t read_u8();
  [[nodiscard]] std::uint16_t read_u16();
  [[nodiscard]] std::uint32_t read_u32();
  [[nodiscard]] double read_f64();
  [[nodiscard]] std::uint16_t peek_u16() const;
  [[nodiscard]] std::vector<double> read_doubles(std::size_t n);
  [[nodiscard]] std::array<double, 3> read_xyz();
  [[nodiscard]] std::string read_string();

  /// One object reference: null, a class declaration or reference with its new object, or
  /// a back-reference.
  void read_class_tag(ObjectRef& out, const ExpectedClass& expected);
  [[nodiscard]] ObjectRef ref(const ExpectedClass& expected = {});
  /// A raw back-reference index mapped through the reserved ranges and the slot table.
  [[nodiscard]] ObjectRef resolve_backref(std::uint64_t raw) const;

  void read_object(std::shared_ptr<V>& out, const std::string& class_name, std::uint64_t slot);
  void read_entity_base(std::optional<std::uint64_t>& attributes,
                        std::string* class_name = nullptr);
  void read_entity_base_if_v4(std::optional<std::uint64_t>& attributes);
  void read_drawbase(V& record);

 private:
  void read_new_object(ObjectRef& out, const std::string& class_name);
};

/// The string record at `position`, which moves behind it: FF FE FF, a length byte (FF: a
/// u16 follows, FFFF: a u32), then UTF-16 units, each encoded to UTF-8 on its own.
[[nodiscard]] std::string read_legacy_string(std::span<const std::uint8_t> bytes,
                                             std::uint64_t& position);

/// A flags byte, then one byte for each bit set in it.
void skip_entity_flags(Archive& archive);

}  // namespace skpfile::detail
