// Bounded stream reads, strings, object references and the shared entity blocks.
#include "skpfile/src/legacy/Archive.h"

#include <bit>
#include <stdexcept>

#include "skpfile/src/legacy/RecordLayouts.h"
#include "skpfile/src/records/BinaryRead.h"

namespace skpfile::detail {
namespace {

constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kClassDeclaration = 0xFFFF;
constexpr std::uint16_t kBigTag = 0x7FFF;
constexpr std::uint16_t kClassBit = 0x8000;
constexpr std::uint32_t kBigClassBit = 0x80000000u;
constexpr std::uint16_t kMaxClassName = 40;

[[noreturn]] void Truncated() { throw std::out_of_range("legacy archive truncated"); }

// Each UTF-16 unit on its own: one, two or three bytes.
void AppendUnit(std::string& out, std::uint16_t unit) {
  if (unit < 0x80) {
    out.push_back(static_cast<char>(unit));
  } else if (unit < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
    out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  }
}

}  // namespace

Archive::Archive(std::span<const std::uint8_t> file, std::int32_t file_version)
    : bytes(file), version(file_version) {}

std::uint64_t Archive::remaining() const {
  return cursor >= bytes.size() ? 0 : bytes.size() - cursor;
}

void Archive::require(std::uint64_t n) const {
  if (n > remaining()) Truncated();
}

std::vector<std::uint8_t> Archive::read_bytes(std::uint64_t n) {
  require(n);
  const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(cursor);
  std::vector<std::uint8_t> out(first, first + static_cast<std::ptrdiff_t>(n));
  cursor += n;
  return out;
}

void Archive::skip(std::uint64_t n) {
  require(n);
  cursor += n;
}

std::uint8_t Archive::read_u8() {
  require(1);
  return bytes[cursor++];
}

std::uint16_t Archive::read_u16() {
  const std::uint16_t v = skpfile::read_u16(bytes, cursor);
  cursor += 2;
  return v;
}

std::uint32_t Archive::read_u32() {
  const std::uint32_t v = skpfile::read_u32(bytes, cursor);
  cursor += 4;
  return v;
}

double Archive::read_f64() {
  const double v = skpfile::read_f64(bytes, cursor);
  cursor += 8;
  return v;
}

std::uint16_t Archive::peek_u16() const { return skpfile::read_u16(bytes, cursor); }

std::vector<double> Archive::read_doubles(std::size_t n) {
  if (n > remaining() / 8) throw std::out_of_range("binary read exceeds buffer");
  std::vector<double> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(read_f64());
  return out;
}

std::array<double, 3> Archive::read_xyz() {
  std::array<double, 3> p{};
  for (double& v : p) v = read_f64();
  return p;
}

std::string Archive::read_string() { return read_legacy_string(bytes, cursor); }

std::string read_legacy_string(std::span<const std::uint8_t> bytes, std::uint64_t& position) {
  if (position > bytes.size() || bytes.size() - position < 3 || bytes[position] != 0xFF ||
      bytes[position + 1] != 0xFE || bytes[position + 2] != 0xFF) {
    throw std::runtime_error("expected legacy string record");
  }
  std::uint64_t at = position + 3;
  if (at >= bytes.size()) Truncated();
  std::uint64_t length = bytes[at++];
  if (length == 0xFF) {
    length = skpfile::read_u16(bytes, at);
    at += 2;
    if (length == 0xFFFF) {
      length = skpfile::read_u32(bytes, at);
      at += 4;
    }
  }
  // Checked against the bytes left before anything is allocated.
  if (length > (bytes.size() - at) / 2) Truncated();
  std::string out;
  out.reserve(static_cast<std::size_t>(length));
  for (std::uint64_t i = 0; i < length; ++i) AppendUnit(out, skpfile::read_u16(bytes, at + 2 * i));
  position = at + 2 * length;
  return out;
}

ObjectRef Archive::ref(const ExpectedClass& expected) {
  ObjectRef out;
  read_class_tag(out, expected);
  return out;
}

void Archive::read_class_tag(ObjectRef& out, const ExpectedClass& expected) {
  out = ObjectRef{};
  const std::uint16_t tag = read_u16();
  if (tag == kNullTag) return;
  if (tag == kClassDeclaration) {
    (void)read_u16();  // schema
    const std::uint16_t length = read_u16();
    if (length > kMaxClassName) throw std::runtime_error("implausible legacy class name");
    require(length);
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(cursor);
    std::string name(first, first + length);
    cursor += length;
    const std::uint64_t slot = next_slot++;
    slots[slot] = SlotEntry{true, name, nullptr};
    classes[name] = slot;
    read_new_object(out, name);
    return;
  }
  std::uint64_t class_slot = 0;
  if (tag == kBigTag) {
    const std::uint32_t big = read_u32();
    if ((big & kBigClassBit) == 0) {
      out = resolve_backref(big);
      return;
    }
    class_slot = big & ~kBigClassBit;
  } else if ((tag & kClassBit) != 0) {
    class_slot = tag & ~kClassBit;
  } else {
    out = resolve_backref(tag);
    return;
  }
  const SlotEntry* found = slots.find(class_slot);
  if (found == nullptr) {
    if (!expected.set) throw std::runtime_error("unknown legacy class slot");
    slots[class_slot] = SlotEntry{true, expected.name, nullptr};
    classes[expected.name] = class_slot;
    read_new_object(out, expected.name);
    return;
  }
  if (!found->is_class) throw std::runtime_error("class ref points to object");
  const std::string name = found->class_name;
  read_new_object(out, name);
}

NestingLevel::NestingLevel(std::size_t& depth) : depth_(depth) {
  if (depth_ >= kMaxLegacyNesting) {
    throw std::runtime_error("legacy objects nest deeper than 256 levels");
  }
  ++depth_;
}

NestingLevel::~NestingLevel() { --depth_; }

void Archive::read_new_object(ObjectRef& out, const std::string& class_name) {
  const NestingLevel level(depth);
  const std::uint64_t slot = next_slot++;
  slots[slot] = SlotEntry{false, class_name, nullptr};
  std::shared_ptr<V> record;
  read_object(record, class_name, slot);
  slots[slot].record = record;  // the body may have grown the table: look the slot up again
  if (class_name == "CText" || class_name == "CDimensionLinear") {
    text_boundary_slot = next_slot;
    pending_text = 1;
  }
  out = ObjectRef{std::move(record), class_name, slot};
}

ObjectRef Archive::resolve_backref(std::uint64_t raw) const {
  std::uint64_t below = 0;
  for (const ReservedRange& range : reserved) {
    if (raw >= range.start && raw - range.start < range.count) {
      return ObjectRef{nullptr, "reserved", raw};
    }
    if (range.start <= raw) below += range.count;
  }
  const std::uint64_t slot = raw - below;
  const SlotEntry* found = slots.find(slot);
  if (found == nullptr) {
    if (slot < premodel_limit) return ObjectRef{nullptr, "premodel", slot};
    throw std::runtime_error("legacy backref to unknown slot");
  }
  if (found->is_class) throw std::runtime_error("legacy backref to class");
  return ObjectRef{found->record, found->class_name, slot};
}

void Archive::read_object(std::shared_ptr<V>& out, const std::string& class_name,
                          std::uint64_t slot) {
  out = std::make_shared<V>();
  const LegacyLayout layout = FindLegacyLayout(class_name);
  if (layout == nullptr) throw std::runtime_error("no legacy reader for " + class_name);
  layout(*this, *out, slot);
}

void Archive::read_entity_base(std::optional<std::uint64_t>& attributes,
                               std::string* class_name) {
  const ObjectRef container = ref(Expect("CAttributeContainer"));
  attributes.reset();
  if (!container.class_name.empty()) attributes = container.slot;
  if (class_name != nullptr) *class_name = container.class_name;
  if (entity_flags == EntityFlags::present) skip_entity_flags(*this);
}

void Archive::read_entity_base_if_v4(std::optional<std::uint64_t>& attributes) {
  attributes.reset();
  if (version >= 4) read_entity_base(attributes);
}

void Archive::read_drawbase(V& record) {
  const std::uint64_t n = version < 4 ? 5 : version == 4 ? 7 : 8;
  require(n);
  const std::uint8_t* b = bytes.data() + cursor;
  if (version >= 4) {
    record.material_slot = static_cast<std::int32_t>(b[0] | (b[1] << 8));
    record.flag_a = b[2];
    record.flag_b = b[5];
    record.flag_c = b[6];
  }
  cursor += n;
  const std::uint16_t tag = peek_u16();
  const auto layer_class = classes.find("CLayer");
  if (layer_class != classes.end() && layer_class->second <= 0x7FFE &&
      tag == (kClassBit | layer_class->second)) {
    (void)ref(Expect("CLayer"));
    record.layer_slot = 0;
  } else if (tag == kBigTag) {
    cursor += 2;
    if ((read_u32() & kBigClassBit) != 0) {
      throw std::runtime_error("drawbase layer: unexpected class");
    }
    record.layer_slot = 0;
  } else {
    record.layer_slot = read_u16();
  }
}

void skip_entity_flags(Archive& archive) {
  const std::uint8_t flags = archive.read_u8();
  archive.skip(static_cast<std::uint64_t>(std::popcount(flags)));
}

}  // namespace skpfile::detail
