// Bounded stream reads, strings, object references and the shared entity blocks.
#include "skpfile/src/legacy/Archive.h"

#include <bit>

#include "skpfile/src/legacy/RecordLayouts.h"

namespace skpfile::detail {
namespace {

constexpr std::uint16_t kNullTag = 0x0000;
// Contains kClassBit, so it has to be tested before it; otherwise a declaration would pass as a
// reference to class slot 0x7FFF.
constexpr std::uint16_t kClassDeclaration = 0xFFFF;
constexpr std::uint16_t kBigTag = 0x7FFF;
constexpr std::uint16_t kClassBit = 0x8000;
constexpr std::uint32_t kBigClassBit = 0x80000000u;
constexpr std::uint16_t kMaxClassName = 40;

// Subtracts instead of adding, because position + n could wrap around for a huge n. The first test
// keeps the subtraction from going below zero.
bool HasBytes(std::span<const std::uint8_t> bytes, std::uint64_t position, std::uint64_t n) {
  return position <= bytes.size() && bytes.size() - position >= n;
}

// Puts the bytes together from the highest down, which reads little-endian data on any host. The
// caller has to check the range.
double F64At(std::span<const std::uint8_t> bytes, std::uint64_t p) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[p + static_cast<std::uint64_t>(i)];
  return std::bit_cast<double>(bits);
}

// Each UTF-16 unit on its own: one, two or three bytes.
void AppendUnit(std::string& out, std::uint16_t unit) {
  if (unit < 0x80) {
    out.push_back(static_cast<char>(unit));
  } else if (unit < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  } else {
    // Halves of a surrogate pair land here too, so a pair becomes two three-byte forms, which
    // ValidUtf8 can join.
    out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
    out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  }
}

}  // namespace

// Holds a view of the file, so the bytes must outlive the archive.
Archive::Archive(std::span<const std::uint8_t> file, std::int32_t file_version)
    : bytes(file), version(file_version) {}

LegacyResult<std::vector<std::uint8_t>> Archive::read_bytes(std::uint64_t n) {
  // Checked before the copy is allocated, since n may come straight from the file. The cursor
  // moves only on success.
  if (n > remaining()) return TruncatedError();
  const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(cursor);
  std::vector<std::uint8_t> out(first, first + static_cast<std::ptrdiff_t>(n));
  cursor += n;
  return out;
}

LegacyResult<double> Archive::read_f64() {
  if (!HasBytes(bytes, cursor, 8)) return ReadExceedsError();
  const double v = F64At(bytes, cursor);
  cursor += 8;
  return v;
}

// Leaves the cursor alone, so a caller can look at a value before deciding how to read it.
LegacyResult<double> Archive::f64_at(std::uint64_t position) const {
  if (!HasBytes(bytes, position, 8)) return ReadExceedsError();
  return F64At(bytes, position);
}

LegacyResult<std::vector<double>> Archive::read_doubles(std::size_t n) {
  // Dividing avoids the overflow that n * 8 could have, and makes the unchecked F64At calls below
  // stay in range.
  if (n > remaining() / 8) return ReadExceedsError();
  std::vector<double> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(F64At(bytes, cursor));
    cursor += 8;
  }
  return out;
}

LegacyResult<std::array<double, 3>> Archive::read_xyz() {
  std::array<double, 3> p{};
  for (double& v : p) {
    const auto read = read_f64();
    // The cursor then stays behind the doubles already read; it is not put back.
    if (!read) return std::unexpected(read.error());
    v = *read;
  }
  return p;
}

LegacyResult<std::string> Archive::read_string() { return read_legacy_string(bytes, cursor); }

// A string is FF FE FF, a length in UTF-16 units and the units. The length is one byte up to 254;
// 0xFF there announces a 16-bit length, and 0xFFFF in that a 32-bit one. A length of 300 is thus
// FF 2C 01. The position moves only on success.
LegacyResult<std::string> read_legacy_string(std::span<const std::uint8_t> bytes,
                                             std::uint64_t& position) {
  if (position > bytes.size() || bytes.size() - position < 3 || bytes[position] != 0xFF ||
      bytes[position + 1] != 0xFE || bytes[position + 2] != 0xFF) {
    return FormatError("expected legacy string record");
  }
  std::uint64_t at = position + 3;
  if (at >= bytes.size()) return TruncatedError();
  std::uint64_t length = bytes[at++];
  if (length == 0xFF) {
    if (!HasBytes(bytes, at, 2)) return ReadExceedsError();
    length = Archive::u16_unchecked(bytes, at);
    at += 2;
    if (length == 0xFFFF) {
      if (!HasBytes(bytes, at, 4)) return ReadExceedsError();
      length = Archive::u32_unchecked(bytes, at);
      at += 4;
    }
  }
  // Checked against the bytes left before anything is allocated.
  if (length > (bytes.size() - at) / 2) return TruncatedError();
  std::string out;
  out.reserve(static_cast<std::size_t>(length));
  for (std::uint64_t i = 0; i < length; ++i) {
    AppendUnit(out, Archive::u16_unchecked(bytes, at + 2 * i));
  }
  position = at + 2 * length;
  return out;
}

// Reads one tag and what it brings along. A null tag leaves the result empty, a plain number is a
// back reference, and a class declaration or class reference is followed by the body of a new
// object. Classes and objects draw their slots from one counter in file order, so skipping one
// would shift the later references.
LegacyResult<> Archive::read_class_tag(ObjectRef& out, const ExpectedClass& expected) {
  out = ObjectRef{};
  const auto tag = read_u16();
  if (!tag) return std::unexpected(tag.error());
  if (*tag == kNullTag) return {};
  if (*tag == kClassDeclaration) {
    if (auto schema = read_u16(); !schema) return std::unexpected(schema.error());
    const auto length = read_u16();
    if (!length) return std::unexpected(length.error());
    if (*length > kMaxClassName) return FormatError("implausible legacy class name");
    if (*length > remaining()) return TruncatedError();
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(cursor);
    std::string name(first, first + *length);
    cursor += *length;
    // The class takes its slot before its first object does: with next_slot at 5 the class is 5
    // and the object 6.
    const std::uint64_t slot = next_slot++;
    slots[slot] = SlotEntry{true, name, nullptr};
    classes[name] = slot;
    return read_new_object(out, name);
  }
  std::uint64_t class_slot = 0;
  if (*tag == kBigTag) {
    const auto big = read_u32();
    if (!big) return std::unexpected(big.error());
    // The top bit does here what 0x8000 does in a short tag: 0x80000012 is class slot 0x12, and
    // 0x12 is a back reference.
    if ((*big & kBigClassBit) == 0) return resolve_into(out, *big);
    class_slot = *big & ~kBigClassBit;
  } else if ((*tag & kClassBit) != 0) {
    class_slot = *tag & ~kClassBit;
  } else {
    return resolve_into(out, *tag);
  }
  const SlotEntry* found = slots.find(class_slot);
  if (found == nullptr) {
    // A class slot without an entry is accepted only if the caller says which class it expects.
    // The entry made here lets later references find the class without that help.
    if (!expected.set) return FormatError("unknown legacy class slot");
    slots[class_slot] = SlotEntry{true, expected.name, nullptr};
    classes[expected.name] = class_slot;
    return read_new_object(out, expected.name);
  }
  if (!found->is_class) return FormatError("class ref points to object");
  // Copied, because reading the object adds slots and the entry behind found may not stay where it
  // is.
  const std::string name = found->class_name;
  return read_new_object(out, name);
}

LegacyResult<> Archive::read_new_object(ObjectRef& out, const std::string& class_name) {
  // Bodies read further objects through this method, so the depth is limited here to keep deeply
  // nested data from exhausting the stack.
  const auto level = NestingLevel::enter(depth);
  if (!level) return std::unexpected(level.error());
  // The slot is taken before the body is read, because objects inside the body have later numbers.
  // Until the body is done the entry has no record, so a reference to it from inside yields the
  // class name and a null object.
  const std::uint64_t slot = next_slot++;
  slots[slot] = SlotEntry{false, class_name, nullptr};
  std::shared_ptr<V> record;
  if (auto read = read_object(record, class_name, slot); !read) return read;
  slots[slot].record = record;  // the body may have grown the table: look the slot up again
  if (class_name == "CText" || class_name == "CDimensionLinear") {
    text_boundary_slot = next_slot;
    pending_text = 1;
  }
  out = ObjectRef{std::move(record), class_name, slot};
  return {};
}

LegacyResult<ObjectRef> Archive::resolve_backref(std::uint64_t raw) const {
  LegacyResult<ObjectRef> out(std::in_place);
  if (auto resolved = resolve_into(*out, raw); !resolved) {
    out = std::unexpected(std::move(resolved.error()));
  }
  return out;
}

// Turns a number from the file into a slot of the table. Reserved ranges count in the file's
// numbering but not in the table's, so the sizes of the ranges that start below the number are
// taken off. With a range of 10 from 100 on, 105 is reserved and 115 becomes slot 105.
LegacyResult<> Archive::resolve_into(ObjectRef& out, std::uint64_t raw) const {
  std::uint64_t below = 0;
  for (const ReservedRange& range : reserved) {
    if (raw >= range.start && raw - range.start < range.count) {
      out = ObjectRef{nullptr, "reserved", raw};
      return {};
    }
    if (range.start <= raw) below += range.count;
  }
  const std::uint64_t slot = raw - below;
  const SlotEntry* found = slots.find(slot);
  if (found == nullptr) {
    // A missing slot below this limit is no error; it comes back under the name "premodel" with no
    // object.
    if (slot < premodel_limit) {
      out = ObjectRef{nullptr, "premodel", slot};
      return {};
    }
    return FormatError("legacy backref to unknown slot");
  }
  if (found->is_class) return FormatError("legacy backref to class");
  out.object = found->record;
  out.class_name = found->class_name;
  out.slot = slot;
  return {};
}

LegacyResult<> Archive::read_object(std::shared_ptr<V>& out, const std::string& class_name,
                                    std::uint64_t slot) {
  out = std::make_shared<V>();
  const LegacyLayout layout = FindLegacyLayout(class_name);
  // Without a reader nothing tells how long the body is, so the object cannot be skipped.
  if (layout == nullptr) return FormatError("no legacy reader for " + class_name);
  return layout(*this, *out, slot);
}

LegacyResult<> Archive::read_entity_base(std::optional<std::uint64_t>& attributes,
                                         std::string* class_name) {
  const auto container = ref(Expect("CAttributeContainer"));
  if (!container) return std::unexpected(container.error());
  attributes.reset();
  // Only a null tag leaves the name empty. The object is no substitute for this test, since it is
  // also null for reserved and premodel references.
  if (!container->class_name.empty()) attributes = container->slot;
  if (class_name != nullptr) *class_name = container->class_name;
  if (entity_flags == EntityFlags::present) return skip_entity_flags(*this);
  return {};
}

LegacyResult<> Archive::read_entity_base_if_v4(std::optional<std::uint64_t>& attributes) {
  attributes.reset();
  if (version >= 4) return read_entity_base(attributes);
  return {};
}

LegacyResult<> Archive::read_drawbase(V& record) {
  // The fixed block is 5 bytes long before version 4, 7 in version 4 and 8 after it. Offset 6, the
  // last one read below, fits the shorter of the two later forms.
  const std::uint64_t n = version < 4 ? 5 : version == 4 ? 7 : 8;
  if (auto room = require(n); !room) return room;
  const std::uint8_t* b = bytes.data() + cursor;
  if (version >= 4) {
    record.material_slot = static_cast<std::int32_t>(b[0] | (b[1] << 8));
    record.flag_a = b[2];
    record.flag_b = b[5];
    record.flag_c = b[6];
  }
  cursor += n;
  const auto tag = peek_u16();
  if (!tag) return std::unexpected(tag.error());
  const auto layer_class = classes.find("CLayer");
  // A reference to the class CLayer means that a whole layer stands inline and must be read
  // through. A class slot above 0x7FFE cannot occur in a 16-bit tag: 0x7FFF with the class bit
  // would be 0xFFFF, a declaration.
  if (layer_class != classes.end() && layer_class->second <= 0x7FFE &&
      *tag == (kClassBit | layer_class->second)) {
    if (auto layer = ref(Expect("CLayer")); !layer) {
      return std::unexpected(std::move(layer.error()));
    }
    record.layer_slot = 0;
  } else if (*tag == kBigTag) {
    cursor += 2;
    const auto big = read_u32();
    if (!big) return std::unexpected(big.error());
    if ((*big & kBigClassBit) != 0) return FormatError("drawbase layer: unexpected class");
    record.layer_slot = 0;
  } else {
    const auto layer = read_u16();
    if (!layer) return std::unexpected(layer.error());
    record.layer_slot = *layer;
  }
  return {};
}

LegacyResult<> skip_entity_flags(Archive& archive) {
  const auto flags = archive.read_u8();
  if (!flags) return std::unexpected(flags.error());
  // Each set bit stands for one more byte: flags of 0x05 have two bits set, so two bytes are
  // skipped.
  return archive.skip(static_cast<std::uint64_t>(std::popcount(*flags)));
}

}  // namespace skpfile::detail
