// The page list of a legacy file and the page scan.
#include "skpfile/src/legacy/LegacyPages.h"

#include <bit>
#include <string>

#include "skpfile/src/legacy/LegacyMajor.h"
#include "skpfile/src/legacy/PageReaders.h"
#include "skpfile/src/legacy/TagProbes.h"

namespace skpfile::detail {
namespace {

// Reads the scenes of a legacy file in two ways. The exact way finds the first CViewPage
// declaration, takes the count in front of it and reads page after page with a class registry of
// its own. If that fails, a scan looks for byte patterns that resemble a page and keeps what reads
// well, entering new classes into the walk's table. Failures travel as values up to the two public
// functions, which answer them with the scan or with an empty list. Both ways need the walk's slot
// table to tell layers from other objects.
constexpr std::uint32_t kMaxScenes = 10000;
// Flags must be below this, so only the nine lowest bits may be set.
constexpr std::uint32_t kMaxCaptureFlags = 512;
// Used by the scan when the header holds no version; being above 5, it selects the longer camera
// ending.
constexpr std::int32_t kUnknownMajor = 99;
constexpr std::uint8_t kMaxScanName = 40;

// Reads of the light cursor; every one checks that its bytes exist and fails as a value.
std::uint64_t Left(const R& r) { return r.position >= r.bytes.size() ? 0 : r.bytes.size() - r.position; }

LegacyResult<> Skip(R& r, std::uint64_t n) {
  // Compares with what is left instead of adding to the position, so a huge n cannot wrap around.
  // The cursor stays put on failure.
  if (n > Left(r)) return TruncatedError();
  r.position += n;
  return {};
}

LegacyResult<std::uint8_t> U8(R& r) {
  if (Left(r) < 1) return TruncatedError();
  return r.bytes[r.position++];
}

LegacyResult<std::uint16_t> U16(R& r) {
  // Reads of whole numbers wider than a byte report "binary read exceeds buffer", while U8 and
  // Skip report a truncated archive; both are range errors.
  if (Left(r) < 2) return ReadExceedsError();
  const std::uint16_t v = Archive::u16_unchecked(r.bytes, r.position);
  r.position += 2;
  return v;
}

LegacyResult<std::uint32_t> U32(R& r) {
  if (Left(r) < 4) return ReadExceedsError();
  const std::uint32_t v = Archive::u32_unchecked(r.bytes, r.position);
  r.position += 4;
  return v;
}

// Builds the number from the highest byte down, as it is stored little-endian: 00 00 00 00 00 00
// F0 3F gives 1.0. The caller must have checked that 8 bytes exist.
double F64Unchecked(std::span<const std::uint8_t> bytes, std::uint64_t p) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[p + static_cast<std::uint64_t>(i)];
  return std::bit_cast<double>(bits);
}

LegacyResult<double> F64(R& r) {
  if (Left(r) < 8) return ReadExceedsError();
  const double v = F64Unchecked(r.bytes, r.position);
  r.position += 8;
  return v;
}

LegacyResult<std::array<double, 3>> Xyz(R& r) {
  std::array<double, 3> p{};
  for (double& v : p) {
    const auto read = F64(r);
    if (!read) return std::unexpected(read.error());
    v = *read;
  }
  return p;
}

LegacyResult<std::string> LegacyString(R& r) { return read_legacy_string(r.bytes, r.position); }

// Reads that only move the cursor.
LegacyResult<> SkipU16(R& r) { return Skip(r, 2); }

LegacyResult<> SkipString(R& r) {
  if (auto text = LegacyString(r); !text) return std::unexpected(std::move(text.error()));
  return {};
}

LegacyResult<> SkipFlagBytes(R& r) {
  const auto flags = U8(r);
  if (!flags) return std::unexpected(flags.error());
  // One byte follows for each set bit, so a flag byte of 0x05 skips two more.
  return Skip(r, static_cast<std::uint64_t>(std::popcount(*flags)));
}

// An image block: skipped, never copied.
LegacyResult<> SkipDib(R& r) {
  if (auto unused = U32(r); !unused) return std::unexpected(unused.error());
  const auto n = U32(r);
  if (!n) return std::unexpected(n.error());
  // A length above the whole file is a format error; one that merely runs past the end fails in
  // Skip as a range error.
  if (*n > r.bytes.size()) return FormatError("implausible dib length");
  return Skip(r, *n);
}

// Keeps the three points, the projection, the field of view and the height, and steps over the
// rest. The skipped parts still have to be counted exactly, because whatever follows the camera is
// read from where this ends.
LegacyResult<> ReadPageCamera(R& r, RawPage& page) {
  const auto eye = Xyz(r);
  if (!eye) return std::unexpected(eye.error());
  page.eye = *eye;
  const auto target = Xyz(r);
  if (!target) return std::unexpected(target.error());
  page.target = *target;
  const auto up = Xyz(r);
  if (!up) return std::unexpected(up.error());
  page.up = *up;
  if (auto skipped = Skip(r, 16); !skipped) return skipped;
  const auto perspective = U8(r);
  if (!perspective) return std::unexpected(perspective.error());
  // One check covers both doubles, which is why the two reads below need none of their own.
  if (Left(r) < 16) return ReadExceedsError();
  page.field_of_view = F64Unchecked(r.bytes, r.position);
  page.height = F64Unchecked(r.bytes, r.position + 8);
  r.position += 16;
  page.parallel = *perspective == 0;
  if (auto skipped = Skip(r, 32); !skipped) return skipped;
  if (auto skipped = SkipU16(r); !skipped) return skipped;
  if (auto skipped = SkipString(r); !skipped) return skipped;
  return Skip(r, 33);
}

// The slot has a meaning for a reference only; a declaration carries 0.
struct ClassTag {
  ClassTagKind kind = ClassTagKind::declaration;
  std::uint64_t slot = 0;
};

// An object that may stand here: none for a null tag or a back-reference.
LegacyResult<std::optional<ClassTag>> OptionalObject(R& r) {
  const auto tag = U16(r);
  if (!tag) return std::unexpected(tag.error());
  // Tested before the high bit, which 0xFFFF also has; otherwise a declaration would pass for a
  // reference to slot 0x7FFF.
  if (*tag == 0xFFFF) return ClassTag{ClassTagKind::declaration, 0};
  // 0x7FFF announces a wide tag in the next u32, where bit 31 marks a class reference: 0x80010000
  // means slot 65536.
  if (*tag == 0x7FFF) {
    const auto big = U32(r);
    if (!big) return std::unexpected(big.error());
    if ((*big & 0x80000000u) == 0) return std::nullopt;
    return ClassTag{ClassTagKind::reference, *big & 0x7FFFFFFFu};
  }
  // In the short form bit 15 marks the class reference, so 0x8005 means slot 5.
  if ((*tag & 0x8000) != 0) return ClassTag{ClassTagKind::reference, *tag & 0x7FFFu};
  return std::nullopt;
}

// The block has no length of its own, so its size is derived from the major version.
// ReadCapturedBlocks lets versions 14 to 20 through, so 213 is the size for 20.
std::uint64_t RenderingOptionsSize(std::int32_t major) {
  if (major <= 17) return 206;
  if (major == 18) return 211;
  if (major == 19) return 212;
  return 213;
}

// A u16 that must be zero: an object without attributes.
LegacyResult<> NoAttributes(R& r, const char* message) {
  const auto attributes = U16(r);
  if (!attributes) return std::unexpected(attributes.error());
  if (*attributes != 0) return FormatError(message);
  return {};
}

// Nothing here is kept, but the values have no total length and must be walked to find the end.
// Each pass of either loop reads at least four bytes, so an absurd count ends in an error when the
// bytes run out.
LegacyResult<> SkipStyleValues(R& r) {
  const auto groups = U32(r);
  if (!groups) return std::unexpected(groups.error());
  for (std::uint32_t g = 0; g < *groups; ++g) {
    if (auto unused = U32(r); !unused) return std::unexpected(unused.error());
    const auto values = U32(r);
    if (!values) return std::unexpected(values.error());
    for (std::uint32_t v = 0; v < *values; ++v) {
      const auto type = U32(r);
      if (!type) return std::unexpected(type.error());
      std::uint64_t size = 0;
      switch (*type) {
        case 1:
          size = 1;
          break;
        case 3:
          size = 2;
          break;
        case 4:
        case 5:
        case 6:
          size = 4;
          break;
        case 7:
          size = 8;
          break;
        default:
          // Without a known size the next value cannot be found, so the read has to stop here.
          return FormatError("unknown style value type");
      }
      if (auto skipped = Skip(r, size); !skipped) return skipped;
    }
  }
  return {};
}

LegacyResult<> SkipStyle(R& r, PageClassRegistry& context) {
  const auto style = OptionalObject(r);
  if (!style) return std::unexpected(style.error());
  // No style object means no style bytes follow, and the cursor already stands behind the tag.
  if (!*style) return {};
  const auto schema = read_page_class(context, r, (*style)->kind, (*style)->slot, "CSkpStyle");
  if (!schema) return std::unexpected(schema.error());
  if (auto none = NoAttributes(r, "style with attributes"); !none) return none;
  // The flag bytes exist from schema 2 on, so the class has to be read before the layout is known.
  if (*schema >= 2) {
    if (auto skipped = SkipFlagBytes(r); !skipped) return skipped;
  }
  if (auto skipped = Skip(r, 16); !skipped) return skipped;
  if (auto skipped = SkipString(r); !skipped) return skipped;
  if (auto unused = U32(r); !unused) return std::unexpected(unused.error());
  if (auto skipped = SkipString(r); !skipped) return skipped;
  if (auto skipped = SkipString(r); !skipped) return skipped;
  return SkipStyleValues(r);
}

LegacyResult<ClassTag> PageClassTag(R& r) {
  const auto tag = U16(r);
  if (!tag) return std::unexpected(tag.error());
  if (*tag == 0x7FFF) {
    const auto big = U32(r);
    if (!big) return std::unexpected(big.error());
    // Unlike in OptionalObject, a null tag or a back-reference is an error here, since a counted
    // page must be present.
    if ((*big & 0x80000000u) == 0) return FormatError("expected a CViewPage record");
    return ClassTag{ClassTagKind::reference, *big & 0x7FFFFFFFu};
  }
  if (*tag == 0xFFFF) return ClassTag{ClassTagKind::declaration, 0};
  if ((*tag & 0x8000) == 0) return FormatError("expected a CViewPage record");
  return ClassTag{ClassTagKind::reference, *tag & 0x7FFFu};
}

// A camera, then an image, of the page schemas before 15.
LegacyResult<> ReadEarlyPageObjects(R& r, PageClassRegistry& context, std::int32_t schema, RawPage& page) {
  const auto camera = OptionalObject(r);
  if (!camera) return std::unexpected(camera.error());
  // A missing camera is accepted in these schemas and leaves the page's camera fields at their
  // defaults.
  if (*camera) {
    if (auto read = read_page_class(context, r, (*camera)->kind, (*camera)->slot, "CCamera"); !read) {
      return std::unexpected(std::move(read.error()));
    }
    if (auto read = ReadPageCamera(r, page); !read) return read;
  }
  const auto dib = OptionalObject(r);
  if (!dib) return std::unexpected(dib.error());
  if (*dib) {
    if (auto read = read_page_class(context, r, (*dib)->kind, (*dib)->slot, "CDib"); !read) {
      return std::unexpected(std::move(read.error()));
    }
    if (auto skipped = SkipDib(r); !skipped) return skipped;
  }
  // From schema 13 on, one more byte stands here whether or not there was an image.
  if (schema >= 13) return Skip(r, 1);
  return {};
}

LegacyResult<> ReadCamera(R& r, PageClassRegistry& context, RawPage& page) {
  const auto camera = OptionalObject(r);
  if (!camera) return std::unexpected(camera.error());
  // The caller gets here when capture flag 1 promised a camera, so its absence means that the
  // bytes were misread.
  if (!*camera) return FormatError("expected a camera");
  if (auto read = read_page_class(context, r, (*camera)->kind, (*camera)->slot, "CCamera"); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return ReadPageCamera(r, page);
}

// A back-reference list behind its u32 count.
LegacyResult<std::vector<std::uint64_t>> CountedBackrefs(R& r) {
  const auto count = U32(r);
  if (!count) return std::unexpected(count.error());
  return read_backref_list(r, *count);
}

// The blocks the capture flags name, in their order.
LegacyResult<> ReadCapturedBlocks(R& r, PageClassRegistry& context, std::int32_t major, std::int32_t schema,
                                  std::uint32_t flags, RawPage& page) {
  // The blocks follow each other without tags or lengths, in rising order of their bits. Each one
  // named must be consumed, even if its content is dropped, or the next block and the next page
  // would start at the wrong byte.
  if ((flags & 2) != 0) {
    // Admits major versions 14 to 20 only, because the size of the block is not known for others.
    if (major - 14 < 0 || major - 14 > 6) return FormatError("rendering options of an unknown version");
    // Major 18 with schema 15 skips 211 + 3 = 214 bytes.
    if (auto skipped = Skip(r, RenderingOptionsSize(major) + (schema >= 15 ? 3 : 0)); !skipped) return skipped;
    if (auto skipped = SkipStyle(r, context); !skipped) return skipped;
  }
  if ((flags & 4) != 0) {
    if (auto skipped = Skip(r, schema >= 13 ? 3 : 2); !skipped) return skipped;
    if (auto unused = U32(r); !unused) return std::unexpected(unused.error());
    if (auto skipped = Skip(r, 1); !skipped) return skipped;
    if (auto skipped = SkipString(r); !skipped) return skipped;
    if (auto skipped = SkipString(r); !skipped) return skipped;
    if (auto skipped = Skip(r, 60); !skipped) return skipped;
  }
  if ((flags & 8) != 0) {
    if (auto skipped = Skip(r, schema >= 13 ? 111 : 110); !skipped) return skipped;
  }
  if ((flags & 16) != 0) {
    if (auto skipped = Skip(r, 1); !skipped) return skipped;
    // Read just to move the cursor past it; of the three lists only the one for bit 32 is stored.
    if (auto list = CountedBackrefs(r); !list) return std::unexpected(std::move(list.error()));
  }
  if ((flags & 32) != 0) {
    auto hidden = CountedBackrefs(r);
    if (!hidden) return std::unexpected(std::move(hidden.error()));
    // May still name slots that are not layers; ReadPageList sorts those out once the list has
    // been read.
    page.hidden_layers = std::move(*hidden);
  }
  if ((flags & 64) != 0) {
    if (auto list = CountedBackrefs(r); !list) return std::unexpected(std::move(list.error()));
  }
  return {};
}

// Reads one page from its class tag to its last byte. The schema from the class record selects the
// layout: before 15 the camera and image come regardless of capture flag 1 and a thumbnail closes
// the page, from 15 on the flag decides about the camera and there is no thumbnail.
LegacyResult<RawPage> ReadPage(R& r, PageClassRegistry& context, std::int32_t major) {
  const auto page_class = PageClassTag(r);
  if (!page_class) return std::unexpected(page_class.error());
  const auto schema = read_page_class(context, r, page_class->kind, page_class->slot, "CViewPage");
  if (!schema) return std::unexpected(schema.error());
  if (auto none = NoAttributes(r, "scene with attributes"); !none) return std::unexpected(std::move(none.error()));
  if (*schema >= 13) {
    if (auto skipped = SkipFlagBytes(r); !skipped) return std::unexpected(std::move(skipped.error()));
  }
  RawPage page;
  auto name = LegacyString(r);
  if (!name) return std::unexpected(std::move(name.error()));
  page.name = std::move(*name);
  if (auto skipped = SkipString(r); !skipped) return std::unexpected(std::move(skipped.error()));
  const auto flags = U32(r);
  if (!flags) return std::unexpected(flags.error());
  // Catches a cursor that has lost its place before the flags steer the reads below.
  if (*flags >= kMaxCaptureFlags) return FormatError("scene capture flags");
  if (*schema < 15) {
    if (auto read = ReadEarlyPageObjects(r, context, *schema, page); !read) {
      return std::unexpected(std::move(read.error()));
    }
  } else if ((*flags & 1) != 0) {
    if (auto read = ReadCamera(r, context, page); !read) return std::unexpected(std::move(read.error()));
  }
  if (auto read = ReadCapturedBlocks(r, context, major, *schema, *flags, page); !read) {
    return std::unexpected(std::move(read.error()));
  }
  if (*schema < 15) {
    if (auto skipped = Skip(r, 22); !skipped) return std::unexpected(std::move(skipped.error()));
    const auto thumbnail = U32(r);
    if (!thumbnail) return std::unexpected(thumbnail.error());
    // Checked here so that an impossible length is reported as a format error and not as a
    // truncated archive.
    if (*thumbnail > Left(r)) return FormatError("implausible thumbnail length");
    if (auto skipped = Skip(r, *thumbnail); !skipped) return std::unexpected(std::move(skipped.error()));
  } else if (auto skipped = Skip(r, 21); !skipped) {
    return std::unexpected(std::move(skipped.error()));
  }
  return page;
}

// What follows the last page must be a null tag or an object back-reference. A class tag there
// shows that the pages did not end where they should, and the whole list is then given up.
LegacyResult<> ReadSelectedScene(R& r) {
  const auto tag = U16(r);
  if (!tag) return std::unexpected(tag.error());
  if (*tag == 0x7FFF) {
    const auto big = U32(r);
    if (!big) return std::unexpected(big.error());
    if ((*big & 0x80000000u) != 0) return FormatError("no selected-scene ref");
  } else if ((*tag & 0x8000) != 0) {
    return FormatError("no selected-scene ref");
  }
  return {};
}

bool IsLayerObject(const Archive& table, std::uint64_t slot) {
  const SlotEntry* found = table.slots.find(slot);
  // The entry of the class itself is named "CLayer" too, so it has to be excluded.
  return found != nullptr && !found->is_class && found->class_name == "CLayer";
}

std::optional<std::uint64_t> FindPageList(std::span<const std::uint8_t> bytes, std::uint64_t end) {
  // 15 bytes are the 6 in front of the name and the 9 of "CViewPage".
  for (std::uint64_t p = end; p + 15 <= bytes.size(); ++p) {
    // Matches a class declaration: the tag 0xFFFF, a schema of 12, 13 or 15 and the name length 9,
    // each as a little-endian u16.
    if (bytes[p] == 0xFF && bytes[p + 1] == 0xFF && (bytes[p + 2] == 12 || bytes[p + 2] == 13 || bytes[p + 2] == 15) &&
        bytes[p + 3] == 0 && bytes[p + 4] == 9 && bytes[p + 5] == 0 && bytes_at(bytes, p + 6, "CViewPage")) {
      return p;
    }
  }
  return std::nullopt;
}

bool MentionsViewPage(std::span<const std::uint8_t> bytes, std::uint64_t from) {
  for (std::uint64_t p = from; p + 9 <= bytes.size(); ++p) {
    // The comparison of one byte first spares the full one at most positions.
    if (bytes[p] == 'C' && bytes_at(bytes, p, "CViewPage")) return true;
  }
  return false;
}

// `list` lies at least 4 bytes in, behind its count.
LegacyResult<std::vector<RawPage>> ReadPageList(Archive& walk, std::uint64_t list) {
  // The count lies directly in front of the first page's declaration; read_legacy_pages has made
  // sure that those four bytes exist.
  const std::uint32_t count = Archive::u32_unchecked(walk.bytes, list - 4);
  if (count == 0 || count > kMaxScenes) return FormatError("implausible scene count");
  R r{walk.bytes, list};
  PageClassRegistry context;
  // Gives CCamera and CDib a schema before the first page is read. The same registry is then
  // passed to each page in turn.
  context.schemas = {{"CCamera", 5}, {"CDib", 3}};
  std::vector<RawPage> pages;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto page = ReadPage(r, context, walk.version);
    // One bad page discards the whole list, after which the caller falls back to the scan.
    if (!page) return std::unexpected(std::move(page.error()));
    pages.push_back(std::move(*page));
  }
  if (auto selected = ReadSelectedScene(r); !selected) return std::unexpected(std::move(selected.error()));
  for (RawPage& page : pages) {
    // Keeps only slots that hold a layer object in the walk's table.
    std::erase_if(page.hidden_layers, [&](std::uint64_t slot) { return !IsLayerObject(walk, slot); });
  }
  return pages;
}

// The class checks of the scan, on the walk's tables: a declaration of the expected class
// (entered when new) or a reference to it reads the body; a null tag or a back-reference
// stands for no object.
template <typename Body>
LegacyResult<> ExpectClass(Archive& table, R& r, const std::string& expected, const Body& body) {
  const auto tag = U16(r);
  if (!tag) return TruncatedError();
  if (*tag == 0xFFFF) {
    if (auto schema = SkipU16(r); !schema) return ReadExceedsError();
    const auto n = U16(r);
    if (!n) return std::unexpected(n.error());
    // Bounds the length before the name is copied; the next check makes sure that its bytes exist.
    if (*n >= 41) return FormatError("implausible class name length");
    if (*n > Left(r)) return TruncatedError();
    const std::string name(r.bytes.begin() + static_cast<std::ptrdiff_t>(r.position),
                           r.bytes.begin() + static_cast<std::ptrdiff_t>(r.position + *n));
    r.position += *n;
    if (name != expected) return FormatError("expected " + expected + " decl, got " + name);
    // A new class takes the next free slot, so that a later reference can find it by number. A
    // class already known uses up no slot.
    if (!table.classes.contains(name)) {
      const std::uint64_t slot = table.next_slot++;
      table.slots[slot] = SlotEntry{true, name, nullptr};
      table.classes[name] = slot;
    }
    return body(r);
  }
  // No class tag means no object: the body is not run, and the result still counts as success.
  if (*tag < 0x8000) return {};
  const SlotEntry* found = table.slots.find(*tag & 0x7FFF);
  // The slot must hold the class itself; an object of that class does not count as a reference to
  // it.
  if (found == nullptr || !found->is_class || found->class_name != expected) {
    return FormatError("unexpected " + expected + " class-ref");
  }
  return body(r);
}

// The hidden layers of a scanned page: layer back-references up to the marker u32 1.
LegacyResult<> ScanHiddenLayers(const Archive& table, R& r, RawPage& page) {
  for (;;) {
    const auto tag = U16(r);
    if (!tag) return std::unexpected(tag.error());
    // A back-reference is the bare slot number without the high bit, so the tag can be looked up
    // as it is.
    if (IsLayerObject(table, *tag)) {
      page.hidden_layers.push_back(*tag);
      continue;
    }
    // The two bytes were the lower half of the u32 marker, so they are put back. With 01 00 00 00
    // the tag reads as 1, and if slot 1 is no layer the marker is then read whole as 1.
    r.position -= 2;
    const auto marker = U32(r);
    if (!marker) return std::unexpected(marker.error());
    if (*marker != 1) return FormatError("unexpected hidden-layers marker");
    return {};
  }
}

// The page at `p`, or nothing when the bytes behind its name do not read as one.
LegacyResult<std::optional<RawPage>> ScanCandidate(Archive& table, std::uint64_t p, std::uint8_t n, std::uint32_t flags,
                                                   std::int32_t major) {
  RawPage page;
  // A copy, so that p still points at the marker when the start of the objects is worked out
  // below.
  std::uint64_t name_at = p;  // the name is a string record of fewer than 41 units
  auto name = read_legacy_string(table.bytes, name_at);
  // This error ends the whole scan, whereas a failure in the objects further down only rejects the
  // candidate.
  if (!name) return std::unexpected(std::move(name.error()));
  page.name = std::move(*name);
  // Behind the marker and length (4), the name (2n), the empty string (4) and the flags (4). A
  // name of 5 units puts the objects at p + 22.
  R r{table.bytes, p + 12 + 2ull * n};
  const auto camera = ExpectClass(table, r, "CCamera", [major](R& c) -> LegacyResult<> {
    // Covers the fixed front part that ReadPageCamera reads field by field: 72 + 16 + 1 + 16 + 32
    // = 137. A scanned page therefore keeps its default camera values.
    if (auto skipped = Skip(c, 137); !skipped) return skipped;
    if (auto skipped = SkipU16(c); !skipped) return skipped;
    if (auto skipped = SkipString(c); !skipped) return skipped;
    return Skip(c, major < 6 ? 10 : 33);
  });
  if (!camera) return std::nullopt;
  if (auto dib = ExpectClass(table, r, "CDib", [](R& c) { return SkipDib(c); }); !dib) return std::nullopt;
  // The same bit as 32 in ReadCapturedBlocks; without it no layer list follows.
  if ((flags & 0x20) != 0) {
    if (auto hidden = ScanHiddenLayers(table, r, page); !hidden) return std::nullopt;
  }
  return page;
}

LegacyResult<std::vector<RawPage>> ScanPages(Archive& table, std::uint64_t start) {
  const std::span<const std::uint8_t> bytes = table.bytes;
  const auto found_major = find_legacy_major(bytes);
  if (!found_major) return std::unexpected(found_major.error());
  const std::int32_t major = found_major->value_or(kUnknownMajor);
  std::vector<RawPage> pages;
  std::uint64_t pos = start;
  while (pos + 3 <= bytes.size()) {
    std::uint64_t p = pos;
    while (!string_marker_at(bytes, p)) {
      if (p + 4 > bytes.size()) return pages;
      ++p;
    }
    if (p + 3 >= bytes.size()) return pages;
    // The search resumes one byte behind this marker whatever becomes of the candidate, so a
    // rejected one cannot hide a page that starts inside it.
    pos = p + 1;
    const std::uint8_t n = bytes[p + 3];
    // The last test makes sure that the marker compared next lies within the bytes.
    if (n == 0 || n > kMaxScanName || p + 11 + 2ull * n > bytes.size()) continue;
    // A page name is followed by an empty string, a marker with length 0. The explicit size 4 is
    // needed because the literal ends in a zero byte, which would otherwise be cut off.
    if (!bytes_at(bytes, p + 4 + 2ull * n, std::string_view("\xFF\xFE\xFF\x00", 4))) continue;
    // A candidate whose flags run past the end ends the scan with the pages found before it.
    if (p + 12 + 2ull * n > bytes.size()) return pages;
    const std::uint32_t flags = Archive::u32_unchecked(bytes, p + 8 + 2ull * n);
    // Lets 0xC00 and 0xC20 through, differing in the hidden-layers bit; 0xC01, for instance, is
    // refused.
    if ((flags & ~0x20u) != 0xC00) continue;
    auto page = ScanCandidate(table, p, n, flags, major);
    if (!page) return std::unexpected(std::move(page.error()));
    if (*page) pages.push_back(std::move(**page));
  }
  return pages;
}

}  // namespace

// An error in the scan yields an empty list, including when pages had been found before it.
std::vector<RawPage> scan_pages_for_layers(Archive& table, std::uint64_t start) {
  auto pages = ScanPages(table, start);
  return pages ? std::move(*pages) : std::vector<RawPage>{};
}

std::vector<RawPage> read_legacy_pages(Archive& walk, std::uint64_t end) {
  const auto list = FindPageList(walk.bytes, end);
  // With no declaration to start from, the slower scan runs only if the class name occurs at all
  // behind `end`.
  if (!list) return MentionsViewPage(walk.bytes, end) ? scan_pages_for_layers(walk, end) : std::vector<RawPage>{};
  // Fewer than four bytes in front leave no room for the count that ReadPageList reads.
  if (*list <= 3) return scan_pages_for_layers(walk, end);
  auto pages = ReadPageList(walk, *list);
  // The list reader works on its own cursor and registry, so the scan starts from the walk's table
  // as it was.
  if (!pages) return scan_pages_for_layers(walk, end);
  return std::move(*pages);
}

}  // namespace skpfile::detail
