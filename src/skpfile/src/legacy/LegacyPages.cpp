// The page list of a legacy file and the page scan.
#include "skpfile/src/legacy/LegacyPages.h"

#include <bit>
#include <string>

#include "skpfile/src/legacy/LegacyMajor.h"
#include "skpfile/src/legacy/PageReaders.h"
#include "skpfile/src/legacy/TagProbes.h"
#include "skpfile/src/records/BinaryRead.h"

namespace skpfile::detail {
namespace {

constexpr std::uint32_t kMaxScenes = 10000;
constexpr std::uint32_t kMaxCaptureFlags = 512;
constexpr std::int32_t kUnknownMajor = 99;
constexpr std::uint8_t kMaxScanName = 40;

// Reads of the light cursor; every one checks that its bytes exist.
std::uint64_t Left(const R& r) { return r.position >= r.bytes.size() ? 0 : r.bytes.size() - r.position; }

void Skip(R& r, std::uint64_t n) {
  if (n > Left(r)) throw std::out_of_range("legacy archive truncated");
  r.position += n;
}

std::uint8_t U8(R& r) {
  if (Left(r) < 1) throw std::out_of_range("legacy archive truncated");
  return r.bytes[r.position++];
}

std::uint16_t U16(R& r) {
  const std::uint16_t v = read_u16(r.bytes, r.position);
  r.position += 2;
  return v;
}

std::uint32_t U32(R& r) {
  const std::uint32_t v = read_u32(r.bytes, r.position);
  r.position += 4;
  return v;
}

std::array<double, 3> Xyz(R& r) {
  std::array<double, 3> p{};
  for (double& v : p) {
    v = read_f64(r.bytes, r.position);
    r.position += 8;
  }
  return p;
}


// A string record at `position`, which moves behind it; the page readers fail by exception.
std::string StringAt(std::span<const std::uint8_t> bytes, std::uint64_t& position) {
  auto text = read_legacy_string(bytes, position);
  if (!text) throw_legacy_error(text.error());
  return std::move(*text);
}

std::string LegacyString(R& r) { return StringAt(r.bytes, r.position); }

void SkipFlagBytes(R& r) { Skip(r, static_cast<std::uint64_t>(std::popcount(U8(r)))); }

// An image block: skipped, never copied.
void SkipDib(R& r) {
  (void)U32(r);
  const std::uint32_t n = U32(r);
  if (n > r.bytes.size()) throw std::runtime_error("implausible dib length");
  Skip(r, n);
}

void ReadPageCamera(R& r, RawPage& page) {
  page.eye = Xyz(r);
  page.target = Xyz(r);
  page.up = Xyz(r);
  Skip(r, 16);
  const std::uint8_t perspective = U8(r);
  page.field_of_view = read_f64(r.bytes, r.position);
  page.height = read_f64(r.bytes, r.position + 8);
  r.position += 16;
  page.parallel = perspective == 0;
  Skip(r, 32);
  (void)U16(r);
  (void)LegacyString(r);
  Skip(r, 33);
}

struct ClassTag {
  ClassTagKind kind = ClassTagKind::declaration;
  std::uint64_t slot = 0;
};

// An object that may stand here: none for a null tag or a back-reference.
std::optional<ClassTag> OptionalObject(R& r) {
  const std::uint16_t tag = U16(r);
  if (tag == 0xFFFF) return ClassTag{ClassTagKind::declaration, 0};
  if (tag == 0x7FFF) {
    const std::uint32_t big = U32(r);
    if ((big & 0x80000000u) == 0) return std::nullopt;
    return ClassTag{ClassTagKind::reference, big & 0x7FFFFFFFu};
  }
  if ((tag & 0x8000) != 0) return ClassTag{ClassTagKind::reference, tag & 0x7FFFu};
  return std::nullopt;
}

std::uint64_t RenderingOptionsSize(std::int32_t major) {
  if (major <= 17) return 206;
  if (major == 18) return 211;
  if (major == 19) return 212;
  return 213;
}

void SkipStyle(R& r, PageClassRegistry& context) {
  const std::optional<ClassTag> style = OptionalObject(r);
  if (!style) return;
  const std::int32_t schema = read_page_class(context, r, style->kind, style->slot, "CSkpStyle");
  if (U16(r) != 0) throw PageError("style with attributes");
  if (schema >= 2) SkipFlagBytes(r);
  Skip(r, 16);
  (void)LegacyString(r);
  (void)U32(r);
  (void)LegacyString(r);
  (void)LegacyString(r);
  const std::uint32_t groups = U32(r);
  for (std::uint32_t g = 0; g < groups; ++g) {
    (void)U32(r);
    const std::uint32_t values = U32(r);
    for (std::uint32_t v = 0; v < values; ++v) {
      switch (U32(r)) {
        case 1: Skip(r, 1); break;
        case 3: Skip(r, 2); break;
        case 4:
        case 5:
        case 6: Skip(r, 4); break;
        case 7: Skip(r, 8); break;
        default: throw PageError("unknown style value type");
      }
    }
  }
}

RawPage ReadPage(R& r, PageClassRegistry& context, std::int32_t major) {
  ClassTag page_class;
  const std::uint16_t tag = U16(r);
  if (tag == 0x7FFF) {
    const std::uint32_t big = U32(r);
    if ((big & 0x80000000u) == 0) throw PageError("expected a CViewPage record");
    page_class = {ClassTagKind::reference, big & 0x7FFFFFFFu};
  } else if (tag == 0xFFFF) {
    page_class = {ClassTagKind::declaration, 0};
  } else if ((tag & 0x8000) == 0) {
    throw PageError("expected a CViewPage record");
  } else {
    page_class = {ClassTagKind::reference, tag & 0x7FFFu};
  }
  const std::int32_t schema = read_page_class(context, r, page_class.kind, page_class.slot, "CViewPage");
  if (U16(r) != 0) throw PageError("scene with attributes");
  if (schema >= 13) SkipFlagBytes(r);
  RawPage page;
  page.name = LegacyString(r);
  (void)LegacyString(r);
  const std::uint32_t flags = U32(r);
  if (flags >= kMaxCaptureFlags) throw PageError("scene capture flags");
  if (schema < 15) {
    if (const auto camera = OptionalObject(r)) {
      (void)read_page_class(context, r, camera->kind, camera->slot, "CCamera");
      ReadPageCamera(r, page);
    }
    if (const auto dib = OptionalObject(r)) {
      (void)read_page_class(context, r, dib->kind, dib->slot, "CDib");
      SkipDib(r);
    }
    if (schema >= 13) Skip(r, 1);
  } else if ((flags & 1) != 0) {
    const auto camera = OptionalObject(r);
    if (!camera) throw PageError("expected a camera");
    (void)read_page_class(context, r, camera->kind, camera->slot, "CCamera");
    ReadPageCamera(r, page);
  }
  if ((flags & 2) != 0) {
    if (major - 14 < 0 || major - 14 > 6) throw PageError("rendering options of an unknown version");
    Skip(r, RenderingOptionsSize(major) + (schema >= 15 ? 3 : 0));
    SkipStyle(r, context);
  }
  if ((flags & 4) != 0) {
    Skip(r, schema >= 13 ? 3 : 2);
    (void)U32(r);
    Skip(r, 1);
    (void)LegacyString(r);
    (void)LegacyString(r);
    Skip(r, 60);
  }
  if ((flags & 8) != 0) Skip(r, schema >= 13 ? 111 : 110);
  if ((flags & 16) != 0) {
    Skip(r, 1);
    (void)read_backref_list(r, U32(r));
  }
  if ((flags & 32) != 0) page.hidden_layers = read_backref_list(r, U32(r));
  if ((flags & 64) != 0) (void)read_backref_list(r, U32(r));
  if (schema < 15) {
    Skip(r, 22);
    const std::uint32_t thumbnail = U32(r);
    if (thumbnail > Left(r)) throw PageError("implausible thumbnail length");
    Skip(r, thumbnail);
  } else {
    Skip(r, 21);
  }
  return page;
}

void ReadSelectedScene(R& r) {
  const std::uint16_t tag = U16(r);
  if (tag == 0x7FFF) {
    if ((U32(r) & 0x80000000u) != 0) throw PageError("no selected-scene ref");
  } else if ((tag & 0x8000) != 0) {
    throw PageError("no selected-scene ref");
  }
}

bool IsLayerObject(const Archive& table, std::uint64_t slot) {
  const SlotEntry* found = table.slots.find(slot);
  return found != nullptr && !found->is_class && found->class_name == "CLayer";
}

std::optional<std::uint64_t> FindPageList(std::span<const std::uint8_t> bytes, std::uint64_t end) {
  for (std::uint64_t p = end; p + 15 <= bytes.size(); ++p) {
    if (bytes[p] == 0xFF && bytes[p + 1] == 0xFF &&
        (bytes[p + 2] == 12 || bytes[p + 2] == 13 || bytes[p + 2] == 15) && bytes[p + 3] == 0 &&
        bytes[p + 4] == 9 && bytes[p + 5] == 0 && bytes_at(bytes, p + 6, "CViewPage")) {
      return p;
    }
  }
  return std::nullopt;
}

bool MentionsViewPage(std::span<const std::uint8_t> bytes, std::uint64_t from) {
  for (std::uint64_t p = from; p + 9 <= bytes.size(); ++p) {
    if (bytes[p] == 'C' && bytes_at(bytes, p, "CViewPage")) return true;
  }
  return false;
}

std::vector<RawPage> ReadPageList(Archive& walk, std::uint64_t list) {
  const std::uint32_t count = read_u32(walk.bytes, list - 4);
  if (count == 0 || count > kMaxScenes) throw PageError("implausible scene count");
  R r{walk.bytes, list};
  PageClassRegistry context;
  context.schemas = {{"CCamera", 5}, {"CDib", 3}};
  std::vector<RawPage> pages;
  for (std::uint32_t i = 0; i < count; ++i) pages.push_back(ReadPage(r, context, walk.version));
  ReadSelectedScene(r);
  for (RawPage& page : pages) {
    std::erase_if(page.hidden_layers, [&](std::uint64_t slot) { return !IsLayerObject(walk, slot); });
  }
  return pages;
}

std::vector<RawPage> ScanOrNothing(Archive& walk, std::uint64_t end) {
  try {
    return scan_pages_for_layers(walk, end);
  } catch (const std::exception&) {
    return {};
  }
}

// The class checks of the scan, on the walk's tables: a declaration of the expected class
// (entered when new) or a reference to it reads the body; a null tag or a back-reference
// stands for no object.
template <typename Body>
void ExpectClass(Archive& table, R& r, const std::string& expected, const Body& body) {
  if (Left(r) < 2) throw std::out_of_range("legacy archive truncated");
  const std::uint16_t tag = U16(r);
  if (tag == 0xFFFF) {
    (void)U16(r);
    const std::uint16_t n = U16(r);
    if (n >= 41) throw std::runtime_error("implausible class name length");
    if (n > Left(r)) throw std::out_of_range("legacy archive truncated");
    const std::string name(r.bytes.begin() + static_cast<std::ptrdiff_t>(r.position),
                           r.bytes.begin() + static_cast<std::ptrdiff_t>(r.position + n));
    r.position += n;
    if (name != expected) throw std::runtime_error("expected " + expected + " decl, got " + name);
    if (!table.classes.contains(name)) {
      const std::uint64_t slot = table.next_slot++;
      table.slots[slot] = SlotEntry{true, name, nullptr};
      table.classes[name] = slot;
    }
    body(r);
    return;
  }
  if (tag < 0x8000) return;
  const SlotEntry* found = table.slots.find(tag & 0x7FFF);
  if (found == nullptr || !found->is_class || found->class_name != expected) {
    throw std::runtime_error("unexpected " + expected + " class-ref");
  }
  body(r);
}

std::optional<RawPage> ScanCandidate(Archive& table, std::uint64_t p, std::uint8_t n,
                                     std::uint32_t flags, std::int32_t major) {
  RawPage page;
  std::uint64_t name_at = p;  // the name is a string record of fewer than 41 units
  page.name = StringAt(table.bytes, name_at);
  R r{table.bytes, p + 12 + 2ull * n};
  try {
    ExpectClass(table, r, "CCamera", [major](R& c) {
      Skip(c, 137);
      (void)U16(c);
      (void)LegacyString(c);
      Skip(c, major < 6 ? 10 : 33);
    });
    ExpectClass(table, r, "CDib", [](R& c) { SkipDib(c); });
    if ((flags & 0x20) != 0) {
      for (;;) {
        const std::uint16_t t = U16(r);
        if (IsLayerObject(table, t)) {
          page.hidden_layers.push_back(t);
          continue;
        }
        r.position -= 2;
        if (U32(r) != 1) throw std::runtime_error("unexpected hidden-layers marker");
        break;
      }
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return page;
}

}  // namespace

std::vector<RawPage> scan_pages_for_layers(Archive& table, std::uint64_t start) {
  const std::span<const std::uint8_t> bytes = table.bytes;
  const std::int32_t major = find_legacy_major(bytes).value_or(kUnknownMajor);
  std::vector<RawPage> pages;
  std::uint64_t pos = start;
  while (pos + 3 <= bytes.size()) {
    std::uint64_t p = pos;
    while (!string_marker_at(bytes, p)) {
      if (p + 4 > bytes.size()) return pages;
      ++p;
    }
    if (p + 3 >= bytes.size()) return pages;
    pos = p + 1;
    const std::uint8_t n = bytes[p + 3];
    if (n == 0 || n > kMaxScanName || p + 11 + 2ull * n > bytes.size()) continue;
    if (!bytes_at(bytes, p + 4 + 2ull * n, std::string_view("\xFF\xFE\xFF\x00", 4))) continue;
    const std::uint32_t flags = read_u32(bytes, p + 8 + 2ull * n);
    if ((flags & ~0x20u) != 0xC00) continue;
    if (auto page = ScanCandidate(table, p, n, flags, major)) pages.push_back(std::move(*page));
  }
  return pages;
}

std::vector<RawPage> read_legacy_pages(Archive& walk, std::uint64_t end) {
  try {
    const auto list = FindPageList(walk.bytes, end);
    if (!list) return MentionsViewPage(walk.bytes, end) ? ScanOrNothing(walk, end) : std::vector<RawPage>{};
    if (*list <= 3) return ScanOrNothing(walk, end);
    return ReadPageList(walk, *list);
  } catch (const std::exception&) {
    return ScanOrNothing(walk, end);
  }
}

}  // namespace skpfile::detail
