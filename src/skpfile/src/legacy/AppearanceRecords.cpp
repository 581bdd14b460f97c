// The appearance and user-data records: materials and their textures, images, attribute
// containers and dictionaries, layers and face texture coordinates.
#include <algorithm>
#include <stdexcept>

#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/LayerList.h"
#include "skpfile/src/legacy/RecordLayouts.h"
#include "skpfile/src/legacy/TagProbes.h"
#include "skpfile/src/records/BinaryRead.h"

namespace skpfile::detail {
namespace {

constexpr std::uint32_t kMaxAttributeArray = 100000;
constexpr std::uint64_t kSizeBlockWindow = 28;

// A stand-alone or inline image: an unused u32, then the length and the bytes.
void ReadDib(Archive& a, V& v) {
  (void)a.read_u32();
  const std::uint32_t length = a.read_u32();
  if (length > a.bytes.size()) throw std::runtime_error("implausible dib length");
  v.more().dib = a.read_bytes(length);
}

// The transparency and its switch: a cleared switch means opaque.
void ReadTransparency(Archive& a, V& v) {
  v.more().transparency = a.read_f64();
  if (a.read_u8() == 0) v.more().transparency = 0.0;
}

void SkipSizeBlockPadding(Archive& a) {
  const std::uint64_t window = std::min<std::uint64_t>(kSizeBlockWindow, a.remaining());
  for (std::uint64_t d = 0; d + 3 <= window; ++d) {
    if (!string_marker_at(a.bytes, a.cursor + d)) continue;
    if (d == 16) return;
    if (d == 20) {
      (void)a.read_u32();
      return;
    }
    break;
  }
  throw std::runtime_error("texture size block misaligned");
}

// The colour bytes of a colour layer; the alpha stays opaque.
void ReadRgb(V& v, const std::vector<std::uint8_t>& block) {
  for (std::size_t i = 0; i < 3; ++i) v.color[i] = block[i];
}

void SkipLayerPadding(Archive& a) {
  if (a.remaining() < 18) return;
  for (std::uint64_t i = 0; i < 12; ++i) {
    if (a.bytes[a.cursor + i] != 0) return;
  }
  if (is_layer_tag_at(a, a.cursor + 16, LayerProbe::lenient)) a.skip(16);
}

bool IsLayerObject(const Archive& a, std::uint64_t slot) {
  const SlotEntry* found = a.slots.find(slot);
  return found != nullptr && !found->is_class && found->class_name == "CLayer";
}

void SkipLayerBackref(Archive& a, std::uint64_t own_slot) {
  if (a.remaining() < 4) return;
  const std::uint16_t first = a.peek_u16();
  const std::uint16_t second = skpfile::read_u16(a.bytes, a.cursor + 2);
  if (first == 0 || second == 0 || first >= 0x7FFF || second >= 0x7FFF || first == own_slot) {
    return;
  }
  if (IsLayerObject(a, first) && IsLayerObject(a, second)) a.skip(2);
}

}  // namespace

void read_texture_block(Archive& a, V& v) {
  if (a.version >= 6) {
    --a.cursor;  // the texture flag's second byte opens the entity base
    std::optional<std::uint64_t> attributes;
    a.read_entity_base(attributes);
    v.more().dib_slot = a.ref(Expect("CDib")).slot;
  } else {
    ReadDib(a, v);
    v.more().has_inline_dib = 1;
  }
  SkipSizeBlockPadding(a);
  v.more().texture_width = a.read_f64();
  v.more().texture_height = a.read_f64();
  v.more().texture_file = a.read_string();
  a.require(9);
  const std::uint8_t* colour = a.bytes.data() + a.cursor;
  for (std::size_t i = 0; i < 3; ++i) v.color[i] = colour[i];
  const bool opaque_alpha = colour[3] == 0xFF;
  a.skip(9);
  (void)a.read_string();
  a.require(8);
  const bool alpha_byte = a.bytes[a.cursor + 4] != 0;
  a.skip(8);
  ReadTransparency(a, v);
  v.more().texture_alpha = (alpha_byte || opaque_alpha) ? 1 : 0;
}

void read_attribute_value(Archive& a, ParsedAttribute& out, std::uint8_t code) {
  using Kind = ParsedAttribute::Kind;
  out = ParsedAttribute{};
  switch (code) {
    case 0: return;
    case 4: {
      a.require(4);
      out.kind = Kind::Int;
      out.integer = static_cast<std::int32_t>(a.read_u32());
      return;
    }
    case 6: out.kind = Kind::Double; out.number = a.read_f64(); return;
    case 7: out.kind = Kind::Bool; out.integer = a.read_u8() != 0 ? 1 : 0; return;
    case 9: out.kind = Kind::Int; out.integer = a.read_u32(); return;
    case 10: out.kind = Kind::String; out.text = a.read_string(); return;
    case 11: {
      const NestingLevel level(a.depth);
      const std::uint32_t count = a.read_u32();
      if (count > kMaxAttributeArray) throw std::runtime_error("attr array too large");
      // Every item takes at least its type byte.
      a.require(count);
      out.kind = Kind::List;
      out.items.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t item_code = a.read_u8();
        read_attribute_value(a, out.items.emplace_back(), item_code);
      }
      return;
    }
    case 12: out.kind = Kind::Real; out.number = a.read_f64(); return;
    case 17:
    case 18: out.kind = Kind::Vector3; out.vector = a.read_xyz(); return;
    default: throw std::runtime_error("unknown legacy attribute type");
  }
}

void read_material(Archive& a, V& v, std::uint64_t) {
  v.kind = "material";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base_if_v4(attributes);
  v.name = a.read_string();
  if (a.read_u16() != 0) {
    read_texture_block(a, v);
    return;
  }
  const std::vector<std::uint8_t> colour = a.read_bytes(4);
  for (std::size_t i = 0; i < 4; ++i) v.color[i] = colour[i];
  (void)a.read_string();
  a.skip(8);
  ReadTransparency(a, v);
}

void read_dib(Archive& a, V& v, std::uint64_t) {
  v.kind = "dib";
  ReadDib(a, v);
}

void read_attribute_container(Archive& a, V& v, std::uint64_t) {
  v.kind = "attrs";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  while (a.remaining() >= 2 && a.peek_u16() != 0) {
    v.refs.push_back(a.ref(Expect("CAttributeNamed")));
  }
  (void)a.read_u16();
}

void read_attribute_dictionary(Archive& a, V& v, std::uint64_t) {
  v.kind = "dict";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  a.skip(4);
  v.name = a.read_string();
  for (;;) {
    std::string key = a.read_string();
    if (key.empty()) break;
    const std::uint8_t code = a.read_u8();
    ParsedAttribute value;
    read_attribute_value(a, value, code);
    v.more().dictionary[std::move(key)] = std::move(value);
  }
  if (a.version >= 7) (void)a.read_u32();
}

void read_layer(Archive& a, V& v, std::uint64_t slot) {
  v.kind = "layer";
  a.read_entity_base_if_v4(v.attributes_slot);
  v.name = a.read_string();
  for (int i = 0; i < 8; ++i) {
    if (a.remaining() >= 3 && string_marker_at(a.bytes, a.cursor)) break;
    const std::uint8_t flag = a.read_u8();
    if (i == 0) v.flag_a = flag;
  }
  (void)a.read_string();
  if ((a.read_u16() & 0xFF) != 0) {
    read_texture_block(a, v);
    a.skip(4);
    return;
  }
  ReadRgb(v, a.read_bytes(4));
  (void)a.read_string();
  a.skip(a.version < 4 ? 17 : 21);
  SkipLayerPadding(a);
  SkipLayerBackref(a, slot);
}

void read_face_texture_coords(Archive& a, V& v, std::uint64_t) {
  v.kind = "ftc";
  std::optional<std::uint64_t> attributes;
  a.read_entity_base(attributes);
  (void)a.read_u32();
  const std::vector<double> values = a.read_doubles(24);
  v.more().uv_front.assign(values.begin(), values.begin() + 9);
  v.more().uv_back.assign(values.begin() + 12, values.begin() + 21);
  for (int list = 0; list < 2; ++list) {
    const std::uint32_t count = a.read_u32();
    a.skip(32ull * count);
  }
  v.more().uv_front_flag = (a.read_u32() >> 1) & 1;
  v.more().uv_back_flag = (a.read_u32() >> 1) & 1;
}

void read_layer_list(Archive& a, std::vector<std::uint64_t>* slots, std::vector<SlotRecord>* layers,
                     LayerProbe probe) {
  while (a.remaining() >= 2) {
    if (a.peek_u16() == 0) {
      a.cursor += 2;
      continue;
    }
    if (!is_layer_tag_at(a, a.cursor, probe)) return;
    ObjectRef layer = a.ref(Expect("CLayer"));
    if (!layer.object) continue;
    if (slots != nullptr) slots->push_back(layer.slot);
    if (layers != nullptr) layers->push_back(SlotRecord{layer.slot, std::move(layer.object)});
  }
}

}  // namespace skpfile::detail
