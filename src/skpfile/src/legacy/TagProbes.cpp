// Peeks at tags and byte patterns ahead of the cursor.
#include "skpfile/src/legacy/TagProbes.h"

#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/records/BinaryRead.h"

namespace skpfile::detail {
namespace {

bool Available(std::span<const std::uint8_t> bytes, std::uint64_t position, std::uint64_t n) {
  return position <= bytes.size() && bytes.size() - position >= n;
}

}  // namespace

bool bytes_at(std::span<const std::uint8_t> bytes, std::uint64_t position,
              std::string_view pattern) {
  if (!Available(bytes, position, pattern.size())) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (bytes[position + i] != static_cast<std::uint8_t>(pattern[i])) return false;
  }
  return true;
}

bool string_marker_at(std::span<const std::uint8_t> bytes, std::uint64_t position) {
  return bytes_at(bytes, position, "\xFF\xFE\xFF");
}

bool class_declaration_at(std::span<const std::uint8_t> bytes, std::uint64_t position,
                          std::string_view class_name) {
  if (!Available(bytes, position, 6 + class_name.size())) return false;
  return bytes[position] == 0xFF && bytes[position + 1] == 0xFF &&
         read_u16(bytes, position + 4) == class_name.size() &&
         bytes_at(bytes, position + 6, class_name);
}

bool is_class_ref_at(std::span<const std::uint8_t> bytes, std::uint64_t position,
                     std::uint64_t class_slot) {
  if (class_slot <= 0x7FFF) {
    return Available(bytes, position, 2) && read_u16(bytes, position) == (0x8000 | class_slot);
  }
  return Available(bytes, position, 6) && read_u16(bytes, position) == 0x7FFF &&
         read_u32(bytes, position + 2) == (0x80000000u | class_slot);
}

bool is_new_object_tag_at(const Archive& archive, std::uint64_t position, NullTag null_tag) {
  if (!Available(archive.bytes, position, 2)) return false;
  const std::uint16_t tag = read_u16(archive.bytes, position);
  if (tag == 0) return null_tag == NullTag::accepted;
  if (tag == 0x7FFF || tag == 0xFFFF) return true;
  if ((tag & 0x8000) == 0) return false;
  const SlotEntry* found = archive.slots.find(tag & 0x7FFF);
  return found != nullptr && found->is_class;
}

bool is_layer_tag_at(const Archive& archive, std::uint64_t position, LayerProbe probe) {
  if (!Available(archive.bytes, position, 2)) return false;
  if (class_declaration_at(archive.bytes, position, "CLayer")) return true;
  const auto layer = archive.classes.find("CLayer");
  if (layer != archive.classes.end()) {
    return is_class_ref_at(archive.bytes, position, layer->second) ||
           (probe == LayerProbe::lenient && read_u16(archive.bytes, position) >= 0x8000 &&
            read_u16(archive.bytes, position) != 0xFFFF);
  }
  const std::uint16_t tag = read_u16(archive.bytes, position);
  return probe == LayerProbe::lenient && tag >= 0x8000 && tag != 0xFFFF;
}

}  // namespace skpfile::detail
