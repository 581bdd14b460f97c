// The 'name' table reader: family and style from the best-ranked name records.
#include <array>

#include "text/FontReader.h"
#include "text/src/BigEndian.h"

namespace text {
namespace {

// Larger than every real rank, so it marks both an empty slot and a record that can't be used: the
// `priority >= slot.priority` test then turns such a record away even from an empty slot.
constexpr int kUnset = 100;

struct Slot {
  std::string text;
  int priority = kUnset;
};

// Lower is better: Windows records in US English (0x0409) get 0, Windows in other languages 1,
// Macintosh Roman English 2 and the Unicode platform 3.
int RecordPriority(std::uint16_t platform, std::uint16_t encoding, std::uint16_t language) {
  switch (platform) {
    case 3:
      if (encoding == 0 || encoding == 1 || encoding == 10) return language == 0x0409 ? 0 : 1;
      return kUnset;
    case 1: return encoding == 0 && language == 0 ? 2 : kUnset;
    case 0: return 3;
    default: return kUnset;
  }
}

// Unpaired surrogates become U+FFFD instead of failing the whole name, and an odd last byte is
// ignored.
std::string DecodeUtf16BigEndian(detail::Bytes bytes) {
  std::string out;
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = detail::U16(bytes, 2 * i);
    // The test on `i + 1` keeps a high surrogate in the last unit from reading past the end.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const std::uint32_t low = detail::U16(bytes, 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra `++i`
        // steps over the low half.
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  return out;
}

std::string DecodeLatin1(detail::Bytes bytes) {
  std::string out;
  for (std::uint8_t byte : bytes) AppendUtf8(out, byte);
  return out;
}

// Text made up of nothing but white space gives an empty string, which ReadFontNames treats as no
// name at all.
std::string Trim(std::string text) {
  constexpr std::string_view kSpace = "\t\n\r ";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace

void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  // Surrogates and values past U+10FFFF have no UTF-8 form.
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = 0xFFFD;
  auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    // Two bytes carry 5 + 6 bits: 0xE9 becomes C3 A9. The longer forms below add one group of six
    // bits per byte.
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

// One pass over the records keeps the best-ranked text per slot, then the slots are combined.
// Gives nothing when the header or record array doesn't fit the table, or when no family name is
// found.
std::optional<FontNames> ReadFontNames(std::span<const std::uint8_t> table) {
  if (table.size() < 6) return std::nullopt;
  const std::uint64_t count = detail::U16(table, 2);
  const std::uint64_t stringOffset = detail::U16(table, 4);
  // The records start at byte 6 and take 12 bytes each, so 10 records need 126 bytes. Once this
  // holds, the record reads in the loop stay inside the table.
  if (6 + 12 * count > table.size()) return std::nullopt;

  // Slots for name ids 1 (family), 2 (subfamily), 16 and 17 (typographic family, subfamily).
  std::array<Slot, 4> slots;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t record = 6 + 12 * i;
    const std::uint16_t platform = detail::U16(table, record);
    const std::uint16_t encoding = detail::U16(table, record + 2);
    const std::uint16_t language = detail::U16(table, record + 4);
    const std::uint16_t nameId = detail::U16(table, record + 6);
    const std::uint64_t length = detail::U16(table, record + 8);
    const std::uint64_t offset = detail::U16(table, record + 10);
    int slotIndex = -1;
    switch (nameId) {
      case 1: slotIndex = 0; break;
      case 2: slotIndex = 1; break;
      case 16: slotIndex = 2; break;
      case 17: slotIndex = 3; break;
      // This `continue` acts on the for loop, so records with other name ids are passed over.
      default: continue;
    }
    // A record whose text is empty or runs past the table is skipped alone; the remaining records
    // can still supply the name.
    if (length == 0 || stringOffset + offset + length > table.size()) continue;
    const int priority = RecordPriority(platform, encoding, language);
    Slot& slot = slots[static_cast<std::size_t>(slotIndex)];
    // Among records of equal rank the first one wins.
    if (priority >= slot.priority) continue;
    const auto bytes = table.subspan(static_cast<std::size_t>(stringOffset + offset),
                                     static_cast<std::size_t>(length));
    std::string text = Trim(platform == 1 ? DecodeLatin1(bytes) : DecodeUtf16BigEndian(bytes));
    // Blank text must not claim the slot, or a lower-ranked record with a real name would be shut
    // out.
    if (text.empty()) continue;
    slot.text = std::move(text);
    slot.priority = priority;
  }

  FontNames names;
  // The typographic names win where present. Family and style are chosen separately, so a font
  // with id 16 but no id 17 takes its style from id 2.
  names.family = !slots[2].text.empty() ? slots[2].text : slots[0].text;
  names.style = !slots[3].text.empty() ? slots[3].text : slots[1].text;
  if (names.family.empty()) return std::nullopt;
  if (names.style.empty()) names.style = "Regular";
  return names;
}

}  // namespace text
