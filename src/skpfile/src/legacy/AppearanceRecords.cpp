// The appearance and user-data records: materials and their textures, images, attribute
// containers and dictionaries, layers and face texture coordinates.
#include <algorithm>

#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/LayerList.h"
#include "skpfile/src/legacy/RecordLayouts.h"
#include "skpfile/src/legacy/TagProbes.h"

namespace skpfile::detail {
namespace {

constexpr std::uint32_t kMaxAttributeArray = 100000;
// Markers are looked for at offsets 0 to 25, the last one that leaves room for three bytes.
constexpr std::uint64_t kSizeBlockWindow = 28;

// A stand-alone or inline image: an unused u32, then the length and the bytes.
LegacyResult<> ReadDib(Archive& a, V& v) {
  if (auto unused = a.read_u32(); !unused) return std::unexpected(unused.error());
  const auto length = a.read_u32();
  if (!length) return std::unexpected(length.error());
  // A length beyond the whole file is a format error; one that only exceeds the bytes left fails
  // in read_bytes as a truncation.
  if (*length > a.bytes.size()) return FormatError("implausible dib length");
  auto dib = a.read_bytes(*length);
  if (!dib) return std::unexpected(std::move(dib.error()));
  v.more().dib = std::move(*dib);
  return {};
}

// The transparency and its switch: a cleared switch means opaque.
LegacyResult<> ReadTransparency(Archive& a, V& v) {
  const auto transparency = a.read_f64();
  if (!transparency) return std::unexpected(transparency.error());
  v.more().transparency = *transparency;
  const auto on = a.read_u8();
  if (!on) return std::unexpected(on.error());
  if (*on == 0) v.more().transparency = 0.0;
  return {};
}

// Width and height take 16 bytes and the file name follows, so the name's string marker shows
// whether padding stands before them. A marker at 16 means none, and one at 20 means four bytes to
// skip. The first marker found decides; at another distance, or with no marker, the block is
// refused.
LegacyResult<> SkipSizeBlockPadding(Archive& a) {
  const std::uint64_t window = std::min<std::uint64_t>(kSizeBlockWindow, a.remaining());
  for (std::uint64_t d = 0; d + 3 <= window; ++d) {
    if (!string_marker_at(a.bytes, a.cursor + d)) continue;
    if (d == 16) return {};
    if (d == 20) {
      if (auto unused = a.read_u32(); !unused) return std::unexpected(unused.error());
      return {};
    }
    break;
  }
  return FormatError("texture size block misaligned");
}

// The colour bytes of a colour layer; the alpha stays opaque.
void ReadRgb(V& v, const std::vector<std::uint8_t>& block) {
  for (std::size_t i = 0; i < 3; ++i) v.color[i] = block[i];
}

// Skips 16 bytes if the first 12 are zero and a layer tag follows the block; bytes 12 to 15 may
// hold anything. The 18 bytes asked for are the padding and that two-byte tag. If a condition
// fails the cursor stays where it is.
void SkipLayerPadding(Archive& a) {
  if (a.remaining() < 18) return;
  for (std::uint64_t i = 0; i < 12; ++i) {
    if (a.bytes[a.cursor + i] != 0) return;
  }
  if (is_layer_tag_at(a, a.cursor + 16, LayerProbe::lenient)) a.cursor += 16;
}

// The class entry itself also carries the name "CLayer", hence the test of is_class.
bool IsLayerObject(const Archive& a, std::uint64_t slot) {
  const SlotEntry* found = a.slots.find(slot);
  return found != nullptr && !found->is_class && found->class_name == "CLayer";
}

// Two layer references in a row are taken as one that closes this record and one that belongs to
// what follows, so only the first is skipped; a single one stays unread. Null tags, tags from
// 0x7FFF up and a first reference to the layer being read rule the case out.
void SkipLayerBackref(Archive& a, std::uint64_t own_slot) {
  if (a.remaining() < 4) return;
  const std::uint16_t first = *a.peek_u16();
  const std::uint16_t second = *a.u16_at(a.cursor + 2);
  if (first == 0 || second == 0 || first >= 0x7FFF || second >= 0x7FFF || first == own_slot) {
    return;
  }
  if (IsLayerObject(a, first) && IsLayerObject(a, second)) a.cursor += 2;
}

}  // namespace

// Shared by read_material and read_layer, which must call it right after reading the two-byte
// texture flag, because from version 6 the cursor goes back by one. From that version the image is
// an object of its own, remembered by slot; before it, the image bytes stand inline and go into
// the record.
LegacyResult<> read_texture_block(Archive& a, V& v) {
  if (a.version >= 6) {
    --a.cursor;  // the texture flag's second byte opens the entity base
    std::optional<std::uint64_t> attributes;
    if (auto base = a.read_entity_base(attributes); !base) return base;
    const auto dib = a.ref(Expect("CDib"));
    if (!dib) return std::unexpected(dib.error());
    v.more().dib_slot = dib->slot;
  } else {
    if (auto dib = ReadDib(a, v); !dib) return dib;
    v.more().has_inline_dib = 1;
  }
  if (auto padding = SkipSizeBlockPadding(a); !padding) return padding;
  const auto width = a.read_f64();
  if (!width) return std::unexpected(width.error());
  v.more().texture_width = *width;
  const auto height = a.read_f64();
  if (!height) return std::unexpected(height.error());
  v.more().texture_height = *height;
  auto file = a.read_string();
  if (!file) return std::unexpected(std::move(file.error()));
  v.more().texture_file = std::move(*file);
  // Covers the three colour bytes, the fourth one tested below and five that are passed over, so
  // the raw pointer stays inside the file.
  if (auto room = a.require(9); !room) return room;
  const std::uint8_t* colour = a.bytes.data() + a.cursor;
  for (std::size_t i = 0; i < 3; ++i) v.color[i] = colour[i];
  const bool opaque_alpha = colour[3] == 0xFF;
  a.cursor += 9;
  if (auto text = a.read_string(); !text) return std::unexpected(std::move(text.error()));
  if (auto room = a.require(8); !room) return room;
  const bool alpha_byte = a.bytes[a.cursor + 4] != 0;
  a.cursor += 8;
  if (auto transparency = ReadTransparency(a, v); !transparency) return transparency;
  // Either sign is enough: a non-zero fifth byte in the block of eight, or a fourth colour byte of
  // exactly 0xFF.
  v.more().texture_alpha = (alpha_byte || opaque_alpha) ? 1 : 0;
  return {};
}

namespace {

// Stores a read number as the attribute's value of `kind`.
template <typename T, typename Store>
LegacyResult<> Value(LegacyResult<T> read, ParsedAttribute& out, ParsedAttribute::Kind kind,
                     const Store& store) {
  if (!read) return std::unexpected(std::move(read.error()));
  out.kind = kind;
  store(*read);
  return {};
}

}  // namespace

// Reads the value behind a type code that the caller has already taken. Code 0 has no bytes and
// leaves the default value. An unknown code has to fail, because its length is not known and the
// next value could not be found.
LegacyResult<> read_attribute_value(Archive& a, ParsedAttribute& out, std::uint8_t code) {
  using Kind = ParsedAttribute::Kind;
  out = ParsedAttribute{};
  switch (code) {
    case 0: return {};
    case 4: {
      if (auto room = a.require(4); !room) return room;
      out.kind = Kind::Int;
      // The cast keeps the sign: FF FF FF FF becomes -1 here, while code 9 stores the same bytes
      // without it.
      out.integer = static_cast<std::int32_t>(*a.read_u32());
      return {};
    }
    case 6: return Value(a.read_f64(), out, Kind::Double, [&](double d) { out.number = d; });
    case 7:
      return Value(a.read_u8(), out, Kind::Bool,
                   [&](std::uint8_t b) { out.integer = b != 0 ? 1 : 0; });
    case 9: return Value(a.read_u32(), out, Kind::Int, [&](std::uint32_t n) { out.integer = n; });
    case 10:
      return Value(a.read_string(), out, Kind::String,
                   [&](std::string& text) { out.text = std::move(text); });
    case 11: {
      // Stays in scope while the items are read, so lists inside lists add up in a.depth and the
      // recursion has a limit.
      const auto level = NestingLevel::enter(a.depth);
      if (!level) return std::unexpected(level.error());
      const auto count = a.read_u32();
      if (!count) return std::unexpected(count.error());
      if (*count > kMaxAttributeArray) return FormatError("attr array too large");
      // Every item takes at least its type byte.
      if (auto room = a.require(*count); !room) return room;
      out.kind = Kind::List;
      // Reserved only after both checks, so a damaged count cannot ask for more items than there
      // are bytes left.
      out.items.reserve(*count);
      for (std::uint32_t i = 0; i < *count; ++i) {
        const auto item_code = a.read_u8();
        if (!item_code) return std::unexpected(item_code.error());
        if (auto item = read_attribute_value(a, out.items.emplace_back(), *item_code); !item) {
          return item;
        }
      }
      return {};
    }
    case 12: return Value(a.read_f64(), out, Kind::Real, [&](double d) { out.number = d; });
    // Both codes are three doubles and give the same kind, so the value does not tell which one
    // was read.
    case 17:
    case 18:
      return Value(a.read_xyz(), out, Kind::Vector3,
                   [&](const std::array<double, 3>& p) { out.vector = p; });
    default: return FormatError("unknown legacy attribute type");
  }
}

LegacyResult<> read_material(Archive& a, V& v, std::uint64_t) {
  v.kind = "material";
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base_if_v4(attributes); !base) return base;
  auto name = a.read_string();
  if (!name) return std::unexpected(std::move(name.error()));
  v.name = std::move(*name);
  // Read as two bytes even though any non-zero value means a texture: read_texture_block counts on
  // the cursor being behind both.
  const auto textured = a.read_u16();
  if (!textured) return std::unexpected(textured.error());
  if (*textured != 0) return read_texture_block(a, v);
  const auto colour = a.read_bytes(4);
  if (!colour) return std::unexpected(colour.error());
  for (std::size_t i = 0; i < 4; ++i) v.color[i] = (*colour)[i];
  // The string and the eight bytes are not kept; they lie between the colour and the transparency.
  if (auto text = a.read_string(); !text) return std::unexpected(std::move(text.error()));
  if (auto skipped = a.skip(8); !skipped) return skipped;
  return ReadTransparency(a, v);
}

LegacyResult<> read_dib(Archive& a, V& v, std::uint64_t) {
  v.kind = "dib";
  return ReadDib(a, v);
}

LegacyResult<> read_attribute_container(Archive& a, V& v, std::uint64_t) {
  v.kind = "attrs";
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base(attributes); !base) return base;
  // The list has no count and ends at a zero tag. The loop also stops when fewer than two bytes
  // are left, and the read of the end tag then reports the error.
  while (a.remaining() >= 2 && *a.peek_u16() != 0) {
    auto dictionary = a.ref(Expect("CAttributeNamed"));
    if (!dictionary) return std::unexpected(std::move(dictionary.error()));
    v.refs.push_back(std::move(*dictionary));
  }
  if (auto end = a.read_u16(); !end) return std::unexpected(end.error());
  return {};
}

LegacyResult<> read_attribute_dictionary(Archive& a, V& v, std::uint64_t) {
  v.kind = "dict";
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base(attributes); !base) return base;
  if (auto skipped = a.skip(4); !skipped) return skipped;
  auto name = a.read_string();
  if (!name) return std::unexpected(std::move(name.error()));
  v.name = std::move(*name);
  // Key, type code and value repeat until an empty key. A key that comes twice keeps its last
  // value.
  for (;;) {
    auto key = a.read_string();
    if (!key) return std::unexpected(std::move(key.error()));
    if (key->empty()) break;
    const auto code = a.read_u8();
    if (!code) return std::unexpected(code.error());
    // Read into a local first, so a value that fails half way adds no entry to the dictionary.
    ParsedAttribute value;
    if (auto read = read_attribute_value(a, value, *code); !read) return read;
    v.more().dictionary[std::move(*key)] = std::move(value);
  }
  if (a.version >= 7) {
    if (auto unused = a.read_u32(); !unused) return std::unexpected(unused.error());
  }
  return {};
}

LegacyResult<> read_layer(Archive& a, V& v, std::uint64_t slot) {
  v.kind = "layer";
  // The slot goes straight into the record, so a layer keeps its attributes, unlike the other
  // records here that read a base.
  if (auto base = a.read_entity_base_if_v4(v.attributes_slot); !base) return base;
  auto name = a.read_string();
  if (!name) return std::unexpected(std::move(name.error()));
  v.name = std::move(*name);
  // The number of flag bytes varies, so they are read up to the marker of the next string, eight
  // at most, and only the first is kept. After eight, read_string below decides whether a string
  // really follows.
  for (int i = 0; i < 8; ++i) {
    if (a.remaining() >= 3 && string_marker_at(a.bytes, a.cursor)) break;
    const auto flag = a.read_u8();
    if (!flag) return std::unexpected(flag.error());
    if (i == 0) v.flag_a = *flag;
  }
  if (auto text = a.read_string(); !text) return std::unexpected(std::move(text.error()));
  const auto textured = a.read_u16();
  if (!textured) return std::unexpected(textured.error());
  // Only the low byte counts, unlike in read_material: 0x0100 is an untextured layer.
  if ((*textured & 0xFF) != 0) {
    if (auto texture = read_texture_block(a, v); !texture) return texture;
    return a.skip(4);
  }
  const auto colour = a.read_bytes(4);
  if (!colour) return std::unexpected(colour.error());
  ReadRgb(v, *colour);
  if (auto text = a.read_string(); !text) return std::unexpected(std::move(text.error()));
  // From version 4 this block is four bytes longer.
  if (auto skipped = a.skip(a.version < 4 ? 17 : 21); !skipped) return skipped;
  // The padding has to go first, because the back references are looked for right at the cursor.
  SkipLayerPadding(a);
  SkipLayerBackref(a, slot);
  return {};
}

LegacyResult<> read_face_texture_coords(Archive& a, V& v, std::uint64_t) {
  v.kind = "ftc";
  std::optional<std::uint64_t> attributes;
  if (auto base = a.read_entity_base(attributes); !base) return base;
  if (auto unused = a.read_u32(); !unused) return std::unexpected(unused.error());
  // Two groups of twelve doubles, of which the first nine are kept: 0 to 8 for the front and 12 to
  // 20 for the back.
  const auto values = a.read_doubles(24);
  if (!values) return std::unexpected(values.error());
  v.more().uv_front.assign(values->begin(), values->begin() + 9);
  v.more().uv_back.assign(values->begin() + 12, values->begin() + 21);
  for (int list = 0; list < 2; ++list) {
    const auto count = a.read_u32();
    if (!count) return std::unexpected(count.error());
    // The multiplication is done in 64 bits. In 32 bits a count of 0x10000000 would wrap to a skip
    // of 0 and pass unnoticed.
    if (auto skipped = a.skip(32ull * *count); !skipped) return skipped;
  }
  const auto front = a.read_u32();
  if (!front) return std::unexpected(front.error());
  // Takes bit 1 alone: 2 and 3 give 1, while 1 and 4 give 0.
  v.more().uv_front_flag = (*front >> 1) & 1;
  const auto back = a.read_u32();
  if (!back) return std::unexpected(back.error());
  v.more().uv_back_flag = (*back >> 1) & 1;
  return {};
}

// Reads layers until a tag that the probe does not accept, passing over zero words between them.
// That tag is no error: the cursor stays on it for the caller. Either output may be null.
LegacyResult<> read_layer_list(Archive& a, std::vector<std::uint64_t>* slots,
                               std::vector<SlotRecord>* layers, LayerProbe probe) {
  while (a.remaining() >= 2) {
    if (*a.peek_u16() == 0) {
      a.cursor += 2;
      continue;
    }
    if (!is_layer_tag_at(a, a.cursor, probe)) return {};
    auto layer = a.ref(Expect("CLayer"));
    if (!layer) return std::unexpected(std::move(layer.error()));
    // A reference that has no record behind it, such as one to a reserved slot, is consumed but
    // not reported.
    if (!layer->object) continue;
    if (slots != nullptr) slots->push_back(layer->slot);
    if (layers != nullptr) layers->push_back(SlotRecord{layer->slot, std::move(layer->object)});
  }
  return {};
}

}  // namespace skpfile::detail
