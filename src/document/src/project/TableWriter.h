// Tables of one kind written straight into the project buffer, byte for byte as the builder
// writes them, for the long lists of a context.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "document/ProjectFormat.h"

namespace document {

/// Copies `count` bytes between buffers that do not overlap, inline: a few fixed-size copies,
/// which may cover some bytes twice, where the library's call would cost more than the copy
/// for the handful of bytes of one table or one short list.
[[gnu::always_inline]] inline void CopyFew(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  if (count >= 16) {
    if (count > 64) {
      std::memcpy(to, from, count);
    } else if (count > 32) {
      std::memcpy(to, from, 32);
      std::memcpy(to + count - 32, from + count - 32, 32);
    } else {
      std::memcpy(to, from, 16);
      std::memcpy(to + count - 16, from + count - 16, 16);
    }
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

/// Clears the up to 3 bytes of padding after a list of 4-byte elements.
inline void ClearPadding(std::uint8_t* at, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) at[i] = 0;
}

/// One field of a table kind: its vtable slot (the generated VT_ constant), its size (1 or 4
/// bytes), whether it holds an offset, and its default, which the builder leaves out.
struct TableField {
  flatbuffers::voffset_t slot;
  std::uint8_t size;
  bool offset;
  std::uint32_t byDefault;
};

/// Writes tables of one kind with `N` fields into a builder that also gives `Space(bytes)`,
/// room at the buffer's front. The first table of each shape (which fields
/// differ from their defaults, and the buffer's size modulo 8, which fixes the padding) goes
/// through the builder; its bytes, field places and vtable are kept, and every later table of
/// that shape is copied into place with its fields stored, with no vtable search.
template <std::size_t N>
class TableWriter {
  static_assert(N <= 8);

 public:
  /// Scalars as their bits; offsets as the builder's offset of what they name (0: none).
  using Values = std::array<std::uint32_t, N>;

  TableWriter(const std::array<TableField, N>& fields, bool inPlace)
      : fields_(fields), inPlace_(inPlace), index_(inPlace ? (std::size_t{1} << N) * 8 : 0, kUnknown) {}

  /// The table of `values`; `build()` writes the same table through the builder and returns
  /// its offset.
  template <typename Builder, typename Build>
  flatbuffers::uoffset_t Write(Builder& builder, const Values& values, Build&& build) {
    if (!inPlace_) return build();
    const flatbuffers::uoffset_t start = builder.GetSize();
    const std::size_t key = KeyOf(values, start);
    const std::int32_t at = index_[key];
    if (at == kUnknown) {
      const flatbuffers::uoffset_t written = build();
      index_[key] = Learn(builder, static_cast<unsigned>(key >> 3), start, written);
      return written;
    }
    if (at == kBuilderOnly) return build();
    const Shape& shape = shapes_[static_cast<std::size_t>(at)];
    const flatbuffers::uoffset_t offset = start + shape.size;
    Put(builder.Space(shape.size), offset, at, values);
    return offset;
  }

  /// The shape that the table of `values` has when the builder's size is `start` before it,
  /// once an earlier table of that shape taught it: a number for SizeOf and Put. Negative when
  /// the table must go through Write (a shape not seen yet, one the builder alone writes, or
  /// no writing in place at all).
  [[nodiscard]] std::int32_t Learned(const Values& values, flatbuffers::uoffset_t start) const {
    if (!inPlace_) return kBuilderOnly;
    return index_[KeyOf(values, start)];
  }
  /// Learned for a table whose fields that differ from their defaults are the bits of `mask`
  /// (bit i for field i), where the caller knows them without making the values.
  [[nodiscard]] std::int32_t LearnedMask(unsigned mask, flatbuffers::uoffset_t start) const {
    if (!inPlace_) return kBuilderOnly;
    return index_[std::size_t{mask} << 3 | (start & 7u)];
  }
  /// The bytes a table of the learned `shape` takes, its padding included.
  [[nodiscard]] std::uint16_t SizeOf(std::int32_t shape) const {
    return shapes_[static_cast<std::size_t>(shape)].size;
  }
  /// Writes the table of `values`, of the learned `shape`, at `table`: the first of its
  /// SizeOf(shape) bytes in the buffer, which the builder numbers `offset` (the table's
  /// offset: the builder's size just after it). Tables of one run may be put from several
  /// threads at once, each into bytes of its own.
  void Put(std::uint8_t* table, flatbuffers::uoffset_t offset, std::int32_t at, const Values& values) const {
    const Shape& shape = PutShape(table, offset, at);
    for (std::size_t k = 0; k < shape.presentCount; ++k) {
      const std::size_t i = shape.present[k];
      PutField(table, offset, i, shape.places[i], values[i]);
    }
  }

  /// Put for a run of tables in which only the first `K` fields change from table to table:
  /// every other field the shape holds must have the value it had in the table the shape was
  /// learned from (a flag that is set in every table of the shape), so it is left as copied.
  template <std::size_t K>
  [[gnu::always_inline]] void PutLeading(std::uint8_t* table, flatbuffers::uoffset_t offset, std::int32_t at,
                                         const std::array<std::uint32_t, K>& values) const {
    static_assert(K <= N);
    const Shape& shape = PutShape(table, offset, at);
    for (std::size_t i = 0; i < K; ++i) {
      if (shape.places[i] != 0) PutField(table, offset, i, shape.places[i], values[i]);
    }
  }

 private:
  /// Copies the learned `at`'s bytes to `table`, whose offset is `offset`, with its vtable
  /// reference; the shape.
  [[gnu::always_inline]] const auto& PutShape(std::uint8_t* table, flatbuffers::uoffset_t offset,
                                              std::int32_t at) const {
    const auto& shape = shapes_[static_cast<std::size_t>(at)];
    CopyFew(table, shape.bytes.data(), shape.size);
    flatbuffers::WriteScalar<flatbuffers::soffset_t>(
        table, static_cast<flatbuffers::soffset_t>(static_cast<std::int64_t>(shape.vtable) - offset));
    return shape;
  }
  /// Stores `value` as field `i` at `place` of the table at `table`, whose offset is `offset`.
  [[gnu::always_inline]] void PutField(std::uint8_t* table, flatbuffers::uoffset_t offset, std::size_t i,
                                       std::uint16_t place, std::uint32_t value) const {
    if (fields_[i].offset) {
      flatbuffers::WriteScalar<flatbuffers::uoffset_t>(table + place, offset - place - value);
    } else if (fields_[i].size == 4) {
      flatbuffers::WriteScalar<std::uint32_t>(table + place, value);
    } else {
      table[place] = static_cast<std::uint8_t>(value);
    }
  }

  /// The fields that differ from their defaults, as bits, then the size modulo 8.
  [[nodiscard]] std::size_t KeyOf(const Values& values, flatbuffers::uoffset_t start) const {
    unsigned mask = 0;
    for (std::size_t i = 0; i < N; ++i) {
      if (values[i] != fields_[i].byDefault) mask |= 1u << i;
    }
    return std::size_t{mask} << 3 | (start & 7u);
  }

  static constexpr std::int32_t kUnknown = -1;
  /// A shape whose layout was not as expected: always written by the builder.
  static constexpr std::int32_t kBuilderOnly = -2;
  static constexpr std::size_t kMaxBytes = 64;

  struct Shape {
    std::uint16_t size = 0;
    /// The builder's offset of the shared vtable.
    flatbuffers::uoffset_t vtable = 0;
    /// Each field's place from the table's start; 0 for a field left out.
    std::array<std::uint16_t, N> places{};
    /// The fields with a place, in field order: the first `presentCount` of `present`.
    std::array<std::uint8_t, N> present{};
    std::uint8_t presentCount = 0;
    std::array<std::uint8_t, kMaxBytes> bytes{};
  };

  /// The shape of the table the builder just wrote at `offset`, from `start`.
  template <typename Builder>
  std::int32_t Learn(const Builder& builder, unsigned mask, flatbuffers::uoffset_t start,
                     flatbuffers::uoffset_t offset) {
    const flatbuffers::uoffset_t size = builder.GetSize();
    if (offset <= start || offset > size || offset - start > kMaxBytes) return kBuilderOnly;
    const std::uint8_t* front = builder.GetCurrentBufferPointer();
    const std::uint8_t* table = front + (size - offset);
    Shape shape;
    shape.size = static_cast<std::uint16_t>(offset - start);
    const std::int64_t vtable =
        static_cast<std::int64_t>(offset) + flatbuffers::ReadScalar<flatbuffers::soffset_t>(table);
    if (vtable <= 0 || vtable > size) return kBuilderOnly;
    shape.vtable = static_cast<flatbuffers::uoffset_t>(vtable);
    const std::uint8_t* entries = front + (size - shape.vtable);
    const auto vtableBytes = flatbuffers::ReadScalar<flatbuffers::voffset_t>(entries);
    for (std::size_t i = 0; i < N; ++i) {
      const flatbuffers::voffset_t slot = fields_[i].slot;
      const flatbuffers::voffset_t place =
          slot + sizeof(flatbuffers::voffset_t) <= vtableBytes
              ? flatbuffers::ReadScalar<flatbuffers::voffset_t>(entries + slot)
              : 0;
      const bool present = (mask >> i & 1u) != 0;
      if ((place != 0) != present || place + fields_[i].size > shape.size) return kBuilderOnly;
      shape.places[i] = place;
      if (place != 0) shape.present[shape.presentCount++] = static_cast<std::uint8_t>(i);
    }
    std::memcpy(shape.bytes.data(), table, shape.size);
    shapes_.push_back(shape);
    return static_cast<std::int32_t>(shapes_.size() - 1);
  }

  std::array<TableField, N> fields_;
  bool inPlace_;
  /// Position in `shapes_` by mask and size modulo 8, or kUnknown or kBuilderOnly.
  std::vector<std::int32_t> index_;
  std::vector<Shape> shapes_;
};

/// The writers of the long lists' tables, shared by all contexts of one buffer.
struct ContextTables {
  explicit ContextTables(bool inPlace)
      : edges({{{format::Edge::VT_START, 4, false, 0},
                {format::Edge::VT_END, 4, false, 0},
                {format::Edge::VT_MATERIAL, 4, false, kNone},
                {format::Edge::VT_SOFT, 1, false, 0},
                {format::Edge::VT_SMOOTH, 1, false, 0},
                {format::Edge::VT_HIDDEN, 1, false, 0},
                {format::Edge::VT_PLUGIN_DATA, 4, true, 0},
                {format::Edge::VT_LAYER, 4, false, kNone}}},
              inPlace),
        loops({{{format::Loop::VT_EDGE_USES, 4, true, 0}}}, inPlace),
        faces({{{format::Face::VT_LOOPS, 4, true, 0},
                {format::Face::VT_MATERIAL, 4, false, kNone},
                {format::Face::VT_BACK_MATERIAL, 4, false, kNone},
                {format::Face::VT_HIDDEN, 1, false, 0},
                {format::Face::VT_TEXTURE_PLACEMENT, 4, true, 0},
                {format::Face::VT_BACK_TEXTURE_PLACEMENT, 4, true, 0},
                {format::Face::VT_PLUGIN_DATA, 4, true, 0},
                {format::Face::VT_LAYER, 4, false, kNone}}},
              inPlace) {}

  /// The bits of -1, the default of the index fields.
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  TableWriter<8> edges;
  TableWriter<1> loops;
  TableWriter<8> faces;
};

}  // namespace document
