// The container: header and routing, finding and opening the archive, the entries it reads,
// the entry limits at their exact edges, the header functions and the unit entry.
#include <gtest/gtest.h>

#include "skpfile/Parse.h"
#include "skpfile/src/container/Container.h"
#include "skpfile/src/container/ZipEntries.h"
#include "skpfile/src/legacy/Header.h"
#include "support/AllocationProbe.h"
#include "support/ContainerWriter.h"

namespace {

using namespace skptest;
using testing_support::AllocationProbe;

// Parse options whose log callback stores each line in the same object. The callback captures
// `this`, so the object must stay where it was built: a copy's callback would still write into the
// first one.
struct Logged {
  std::vector<std::pair<skpfile::LogLevel, std::string>> lines;
  skpfile::ParseOptions options;
  Logged() {
    options.log = [this](skpfile::LogLevel level, std::string_view text) {
      // The text arrives as a view, so it is copied to stay valid after the callback returns.
      lines.emplace_back(level, std::string(text));
    };
  }
  // Matches a whole line at any level. A line with a varying part, such as a byte count, needs a
  // prefix test instead.
  bool Has(std::string_view text) const {
    for (const auto& line : lines) {
      if (line.second == text) return true;
    }
    return false;
  }
};

std::vector<RawEntry> ModelOnly() { return {Stored("model.dat", ScenarioModelData())}; }

// Each row is a complete file with either the exact error text, stage included, or null for a file
// that must parse.
TEST(Container, Table) {
  struct Case {
    const char* name;
    Bytes file;
    const char* error;    // null: the file parses
    const char* logLine;  // a line the parse must log, or null
  };
  // The entry with the overwritten checksum comes first, so the good material and the model are
  // both read after the damaged one.
  Bytes damagedMaterial;
  {
    RawEntry broken = Stored("materials/Bad/material.xml", XmlBytes("<material name='Bad'/>"));
    broken.crc = 1;
    damagedMaterial = SkpFile({broken, Stored("materials/Good/material.xml", XmlBytes("<material name='Good'/>")),
                               Stored("model.dat", ScenarioModelData())});
  }
  // Declares 2097152 bytes from 1 packed byte. That is past the size of 1048576 from which the
  // ratio counts, and far above the limit of 1000, so the entry is refused by its declared sizes.
  // The parse must go on without units.
  Bytes bombMeta;
  {
    RawEntry meta = Stored("meta/meta.dat", MetaUnits("Feet"));
    meta.unpackedSize = 2097152;
    meta.packedSize = 1;
    bombMeta = SkpFile({Stored("model.dat", ScenarioModelData()), meta});
  }
  // The rows follow the order of the decisions: header magic, then version, then the search for
  // the archive, then its entries. The version 20 row holds a good archive and still goes to the
  // legacy path, so the version is decided before any archive is looked for. For the search it is
  // the start of the signature that counts: 4095 is the last offset that is found.
  const Case cases[] = {
      {"bad magic", BuildArchive(ModelOnly()), "Not a valid .skp file (bad header magic) | stage=header", nullptr},
      {"empty file", {}, "Not a valid .skp file (bad header magic) | stage=header", nullptr},
      {"version 20 with a zip goes to the legacy path", SkpFile(ModelOnly(), "{20.1.2}"),
       "legacy .skp parse failed: no CMaterial or CLayer class record found | stage=legacy_walk",
       "Detected legacy MFC container; routing to legacy walker"},
      {"signature at offset 4095 is found", SkpFileAt(4095, ModelOnly()), nullptr, "Parsing buffer ("},
      {"signature at offset 4096 is not", SkpFileAt(4096, ModelOnly()), "No ZIP container found | stage=zip_extract",
       nullptr},
      {"magic alone", SkpHeader("{21.0.1}"), "No ZIP container found | stage=zip_extract", nullptr},
      {"invalid archive", Cat({SkpHeader("{21.0.1}"), Bytes{0x50, 0x4B, 3, 4}, Bytes(40, 7)}),
       "Invalid ZIP container | stage=zip_extract", nullptr},
      {"no model.dat", SkpFile({Stored("materials/A/material.xml", XmlBytes("<material name='A'/>"))}),
       "model.dat not found in ZIP container | stage=zip_extract", nullptr},
      {"MODEL.DAT found by look-up", SkpFile({Stored("MODEL.DAT", ScenarioModelData())}), nullptr, nullptr},
      {"damaged material skipped", damagedMaterial, nullptr, nullptr},
      {"oversized meta.dat only logged", bombMeta, nullptr, "Failed to read units from meta/meta.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logged log;
    const auto model = skpfile::parse(c.file, log.options);
    if (c.error != nullptr) {
      // A failed ASSERT leaves the whole test, so the rows after it do not run. It is used here
      // because the next line reads the error, which exists only when the parse failed.
      ASSERT_FALSE(model);
      EXPECT_STREQ(model.error().what(), c.error);
    } else {
      ASSERT_TRUE(model) << model.error().what();
      // The same counts hold for every parsing row because they all carry ScenarioModelData, so
      // skipped or damaged side entries must not change the geometry.
      EXPECT_EQ(model->root.faces.size(), 1u);
      EXPECT_EQ(model->definitions.size(), 2u);
    }
    // A log line that ends in "(" is a prefix, because a byte count follows it that differs by
    // row. It must also be the first line logged; other lines may stand anywhere but must match in
    // full.
    if (c.logLine != nullptr && std::string_view(c.logLine).ends_with("(")) {
      ASSERT_FALSE(log.lines.empty());
      EXPECT_TRUE(log.lines.front().second.starts_with(c.logLine));
    } else if (c.logLine != nullptr) {
      EXPECT_TRUE(log.Has(c.logLine));
    }
  }
}

// Looks at the raw result for what the table's two similar rows leave open: which materials
// remain, and that the units stay unset instead of taking a default.
TEST(Container, DamagedMaterialAndBombMetaLeaveTheRestIntact) {
  RawEntry broken = Stored("materials/Bad/material.xml", XmlBytes("<material name='Bad'/>"));
  broken.crc = 1;
  RawEntry meta = Stored("meta/meta.dat", MetaUnits("Feet"));
  meta.unpackedSize = 2097152;
  meta.packedSize = 1;
  const auto raw =
      skpfile::parse_raw(SkpFile({broken, Stored("materials/Good/material.xml", XmlBytes("<material name='Good'/>")),
                                  Stored("model.dat", ScenarioModelData()), meta}));
  ASSERT_TRUE(raw) << raw.error().what();
  EXPECT_FALSE(raw->materials.contains("Bad"));
  EXPECT_TRUE(raw->materials.contains("Good"));
  EXPECT_FALSE(raw->units);
}

TEST(Container, ScenarioFile) {
  Logged log;
  const auto raw = skpfile::parse_raw(SkpFile(ScenarioEntries()), log.options);
  ASSERT_TRUE(raw) << raw.error().what();
  EXPECT_EQ(raw->version, "{21.0.339}");
  EXPECT_EQ(raw->units, "Inches");
  ASSERT_TRUE(raw->materials.contains("Brick"));
  const skpfile::RawMaterial& brick = *raw->materials.at("Brick");
  // Both maps must point to one and the same material object, not to equal copies.
  EXPECT_EQ(raw->materials_by_folder.at("Brick").get(), &brick);
  EXPECT_EQ(brick.red, 200);
  EXPECT_DOUBLE_EQ(brick.opacity, 0.75);
  ASSERT_TRUE(brick.texture);
  EXPECT_EQ(brick.texture->filename, "brick.png");
  EXPECT_EQ(brick.texture->image_data, (Bytes{0x89, 'P', 'N', 'G', 1, 2, 3, 4}));
  // "Layer_" materials colour their layer, clamped to bytes, in first-seen order.
  EXPECT_EQ(raw->layer_colors.at("Walls"), (std::array<std::uint8_t, 3>{255, 20, 0}));
  EXPECT_EQ(raw->layer_order, (std::vector<std::string>{"Walls", "Layer0"}));
  ASSERT_EQ(raw->styles.size(), 1u);
  const skpfile::RawStyle& style = raw->styles[0];
  EXPECT_EQ(style.name, "Default & Co");
  EXPECT_EQ(style.folder, "Default");
  EXPECT_EQ(style.item_2002_color, (std::array<std::uint8_t, 3>{255, 0, 255}));
  ASSERT_EQ(style.screen_images.size(), 1u);
  EXPECT_EQ(style.screen_images[0].name, "Logo");
  EXPECT_EQ(style.screen_images[0].image_data, (Bytes{'P', 'I', 'C', 9}));
  // The size comes from building the file a second time, so this relies on SkpFile giving the same
  // length for the same entries.
  EXPECT_EQ(log.lines.front().second,
            "Parsing buffer (" + std::to_string(SkpFile(ScenarioEntries()).size()) + " bytes)");
  EXPECT_EQ(log.lines.back().second, "Parse complete: 2 defs");
}

TEST(Container, EntryFiling) {
  // Folder names, same-named materials, directory entries and style image look-ups.
  const auto raw = skpfile::parse_raw(SkpFile({
      Stored("materials/", {}),
      Stored("materials/material.xml", XmlBytes("<material name='Top'/>")),
      Stored("materials/A/material.xml", XmlBytes("<material name='Same' colorRed='1'/>")),
      Stored("materials/B/sub/material.xml", XmlBytes("<material name='Same' colorRed='2'/>")),
      Stored("styles/S/style.xml", XmlBytes("<style><item id='5001'><variant><screenimage name='one'><image "
                                            "path='./././img/a.png'></screenimage><screenimage name='two'>"
                                            "<image path='./'></screenimage><screenimage name='three'>"
                                            "<image path='/b.png'></screenimage></variant></item></style>")),
      Stored("img/a.png", {1}),
      Stored("b.png", {2}),
      Stored("styles/S/img/a.png", {3}),
      Stored("model.dat", ScenarioModelData()),
  }));
  ASSERT_TRUE(raw) << raw.error().what();
  // A material directly under "materials/" has no folder, so its file name takes the folder's
  // place as the key.
  EXPECT_EQ(raw->materials_by_folder.at("material.xml")->name, "Top");
  EXPECT_EQ(raw->materials.at("Same")->red, 2);  // the later entry
  // Same-named materials replace each other by name but not by folder, so both stay reachable
  // here. The key is the first folder alone: "materials/B/sub/material.xml" is filed under "B".
  EXPECT_EQ(raw->materials_by_folder.at("A")->red, 1);
  EXPECT_EQ(raw->materials_by_folder.at("B")->red, 2);
  ASSERT_EQ(raw->styles.size(), 1u);
  const auto& images = raw->styles[0].screen_images;
  // The image with the empty path is still listed; it just has no data.
  ASSERT_EQ(images.size(), 3u);
  // "./././img/a.png" loses every leading "./" and becomes "img/a.png". That exists both at the
  // top, with byte 1, and under "styles/S/", with byte 3, so the 3 proves which place is tried
  // first.
  EXPECT_EQ(images[0].image_data, Bytes{3});  // the style folder first
  EXPECT_FALSE(images[1].image_data);         // "./" is skipped
  // "/b.png" has no match in the style folder and is found as "b.png" at the top of the archive.
  EXPECT_EQ(images[2].image_data, Bytes{2});  // then the path alone
}

// Passes bare numbers to the size check, so the real limits of 2^34 bytes for an entry and 2^31
// bytes in total are tested without data of that size.
TEST(ZipEntryLimits, DeclaredSizesAtTheRealConstants) {
  struct Case {
    const char* name;
    std::uint64_t u, c, already;
    const char* error;
  };
  const char* ceiling =
      "ZIP entry 'e' declares 17179869185 bytes uncompressed, exceeding the 17179869184-byte "
      "safety ceiling | stage=zip_extract";
  // The ratio is a whole-number quotient, and 1000 itself still passes: 1048576 / 1048 is 1000.5,
  // cut to 1000, while 1048576 / 1047 is 1001.5, cut to 1001 and refused. Zero packed bytes have
  // no quotient and are refused with the same message. For the total, 2147483548 + 100 is exactly
  // 2147483648 and passes; one byte more does not.
  const Case cases[] = {
      {"ceiling exactly", 17179869184u, 17179869184u, 0, nullptr},
      {"ceiling plus one", 17179869185u, 17179869185u, 0, ceiling},
      {"below the threshold from 1 byte", 1048575, 1, 0, nullptr},
      {"quotient 1000", 1048576, 1048, 0, nullptr},
      {"quotient 1001", 1048576, 1047, 0,
       "ZIP entry 'e' declares an implausible compression ratio (1048576 bytes from 1047 bytes "
       "compressed) - likely a decompression bomb | stage=zip_extract"},
      {"nothing compressed", 2097152, 0, 0,
       "ZIP entry 'e' declares an implausible compression ratio (2097152 bytes from 0 bytes "
       "compressed) - likely a decompression bomb | stage=zip_extract"},
      {"total exactly", 100, 100, 2147483548u, nullptr},
      {"total plus one", 101, 101, 2147483548u, "ZIP entries unpack to more than 2147483648 bytes | stage=zip_extract"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ceiling rows pass the total, which is the only other test such sizes meet.
    skpfile::EntryLimits limits;
    // The limits are built anew for each row, so the raised total does not carry over to the rows
    // below.
    if (c.u > limits.total_unpacked) limits.total_unpacked = UINT64_MAX;
    if (c.error == nullptr) {
      EXPECT_NO_THROW(skpfile::check_entry_sizes("e", c.u, c.c, c.already, limits));
      continue;
    }
    try {
      skpfile::check_entry_sizes("e", c.u, c.c, c.already, limits);
      // Reached when nothing was thrown; without it a size that is wrongly accepted would pass the
      // row in silence.
      ADD_FAILURE() << "not refused";
    } catch (const skpfile::SkpParseError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

// Extracts `names` in order from an archive of `entries` under `limits`; the last result, or
// the refusal's text.
struct Extraction {
  // Empty when the last entry could not be read. After a refusal it may still hold an earlier
  // entry's bytes, so look at `error` first.
  std::optional<Bytes> bytes;
  std::string error;
  // The largest allocation the probe reports for the extraction phase.
  std::size_t largest = 0;
};

Extraction Extract(const std::vector<RawEntry>& entries, const std::vector<std::string>& names,
                   const skpfile::EntryLimits& limits) {
  const Bytes archive = BuildArchive(entries);
  auto container = skpfile::ZipContainer::open(archive, limits);
  // ASSERT needs a function that returns void, so the failure is recorded here and the early
  // return below keeps the empty container from being used.
  EXPECT_TRUE(container);
  Extraction result;
  if (!container) return result;
  // Created after the archive is built and opened, so that their buffers do not hide how much
  // memory the extraction takes.
  AllocationProbe probe;
  try {
    // One container serves all names, since the running total is kept across calls on it; a fresh
    // one for each name would never reach the total limit.
    for (const std::string& name : names) result.bytes = skpfile::extract_zip_entry(*container, name);
  } catch (const skpfile::SkpParseError& e) {
    result.error = e.what();
  }
  result.largest = probe.Largest();
  return result;
}

TEST(ZipEntryLimits, EveryEdgeWithSmallLimits) {
  // In order: the ceiling for one entry, the size from which the ratio counts, the highest ratio,
  // and the total for all extractions.
  const skpfile::EntryLimits small{4000, 1000, 10, 6000};
  const Bytes zeros999(999, 0);
  const Bytes zeros1000(1000, 0);
  // Limits of the ratio rows come from the data, so that quotient and limit meet exactly.
  const Bytes mixed = Cat({ziptest::Noise(300, 5), Bytes(2700, 0)});
  const RawEntry ratioEntry = Deflated("r", mixed);
  // Computed from the real packed size, because that depends on the compressor. It is the same
  // whole-number division as in the check, so this value passes as a limit and one less is
  // refused.
  const std::uint64_t quotient = mixed.size() / ratioEntry.payload.size();
  // 1000 bytes is exactly the size from which the ratio counts, so the zero packed size is not let
  // through as a small entry.
  RawEntry noPacked = Stored("z", Bytes(1000, 1));
  noPacked.packedSize = 0;

  struct Case {
    const char* name;
    std::vector<RawEntry> entries;
    std::vector<std::string> names;
    skpfile::EntryLimits limits;
    std::size_t extracted;  // bytes of the last extraction when it succeeds
    const char* error;
    // The bound is exclusive. In the "total plus one" row the accepted entry takes 3000 bytes and
    // the refused one would take 3001, so the largest allocation must stay below 3001. The last
    // row accepts 3001 bytes before its refusal and so needs 3002.
    std::size_t refusedSize = 3001;  // more than anything extracted before the refusal
  };
  const Case cases[] = {
      {"ceiling exactly", {Stored("a", Bytes(4000, 1))}, {"a"}, small, 4000, nullptr},
      {"ceiling plus one",
       {Stored("a", Bytes(4001, 1))},
       {"a"},
       small,
       0,
       "ZIP entry 'a' declares 4001 bytes uncompressed, exceeding the 4000-byte safety ceiling "
       "| stage=zip_extract"},
      {"below the threshold any ratio passes", {Deflated("a", zeros999)}, {"a"}, small, 999, nullptr},
      {"at the threshold the ratio counts",
       {Deflated("a", zeros1000)},
       {"a"},
       small,
       0,
       "ZIP entry 'a' declares an implausible compression ratio (1000 bytes from "},
      {"quotient at the limit", {ratioEntry}, {"r"}, {1 << 20, 1000, quotient, 1 << 20}, 3000, nullptr},
      {"quotient above the limit",
       {ratioEntry},
       {"r"},
       {1 << 20, 1000, quotient - 1, 1 << 20},
       0,
       "ZIP entry 'r' declares an implausible compression ratio (3000 bytes from "},
      {"nothing compressed",
       {noPacked},
       {"z"},
       small,
       0,
       "ZIP entry 'z' declares an implausible compression ratio (1000 bytes from 0 bytes "
       "compressed) - likely a decompression bomb | stage=zip_extract"},
      {"total exactly", {Stored("a", Bytes(3000, 1)), Stored("b", Bytes(3000, 2))}, {"a", "b"}, small, 3000, nullptr},
      {"total plus one",
       {Stored("a", Bytes(3000, 1)), Stored("b", Bytes(3001, 2))},
       {"a", "b"},
       small,
       0,
       "ZIP entries unpack to more than 6000 bytes | stage=zip_extract"},
      {"an entry extracted twice counts twice",
       {Stored("a", Bytes(3001, 1))},
       {"a", "a"},
       small,
       0,
       "ZIP entries unpack to more than 6000 bytes | stage=zip_extract",
       3002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Extraction e = Extract(c.entries, c.names, c.limits);
    if (c.error != nullptr) {
      // A prefix is enough because the ratio messages go on with the packed size, which depends on
      // the compressor.
      EXPECT_TRUE(e.error.starts_with(c.error)) << e.error;
      // The refused entry got no memory: only the earlier, accepted ones did.
      EXPECT_LT(e.largest, c.refusedSize);
    } else {
      EXPECT_EQ(e.error, "");
      ASSERT_TRUE(e.bytes);
      EXPECT_EQ(e.bytes->size(), c.extracted);
    }
  }
}

TEST(ZipEntryLimits, BuffersGrowOnlyWithInflatedData) {
  // The ratio counts from 2^40 bytes, which is above the ceiling of 2^34, so it never applies
  // here. Otherwise the first entry, 3,000,000 bytes from a handful, would be refused before any
  // unpacking.
  const skpfile::EntryLimits roomy{1ull << 34, 1ull << 40, 1000, 1ull << 31};
  // Declared 3 MB, inflating to 10 bytes: the buffer stays at its first step.
  RawEntry liar = Deflated("liar", Bytes(10, 4));
  liar.unpackedSize = 3'000'000;
  // Inflating past the declared size: refused as damaged without growing past it.
  RawEntry longer = Deflated("longer", Bytes(100'000, 5));
  longer.unpackedSize = 50'000;
  for (const RawEntry& entry : {liar, longer}) {
    SCOPED_TRACE(entry.name);
    const Extraction e = Extract({entry}, {entry.name}, roomy);
    // A damaged entry is no refusal: nothing is thrown and the result is simply empty, so a caller
    // can skip it and go on.
    EXPECT_EQ(e.error, "");
    EXPECT_FALSE(e.bytes);
    // 64 KiB is far below the 3,000,000 bytes the first entry declares and below the 100,000 the
    // second inflates to, so neither figure may set the buffer size.
    EXPECT_LE(e.largest, 64u * 1024);
  }
}

TEST(ZipEntryLimits, RealTotalRefusedBeforeAnyAllocation) {
  // One entry declares 2^31 - 5 bytes (its stored data is short, so it fails to unpack but
  // counts), the next one 6 bytes: past 2147483648 in all.
  RawEntry big = Stored("big", ziptest::Noise(2'200'000, 9));
  // The 2,200,000 stored bytes keep the ratio legal: 2147483643 / 2200000 is 976, under the limit
  // of 1000. With 2,000,000 bytes it would be 1073, and the ratio would refuse the entry before
  // the total was tested. Adding the 6 bytes of the second entry gives 2147483649, one too many.
  big.unpackedSize = 2147483643u;
  const Extraction e = Extract({big, Stored("small", Bytes(6, 1))}, {"big", "small"}, {});
  EXPECT_EQ(e.error, "ZIP entries unpack to more than 2147483648 bytes | stage=zip_extract");
  // Leaves room for the 2.2 MB really stored, but not for the 2 GB declared.
  EXPECT_LT(e.largest, 3'000'000u);
}

TEST(ZipEntryLimits, LookUpIgnoresCaseAndMissingNamesAreEmpty) {
  const Bytes archive = BuildArchive({Stored("Dir/Model.DAT", Bytes{1, 2}), Stored("empty", {})});
  auto container = skpfile::ZipContainer::open(archive);
  ASSERT_TRUE(container);
  EXPECT_EQ(skpfile::extract_zip_entry(*container, "dir/model.dat"), (Bytes{1, 2}));
  EXPECT_EQ(skpfile::extract_zip_entry(*container, "empty"), Bytes{});  // engaged, empty
  // A missing name gives a disengaged optional, which keeps it apart from the entry above that
  // exists but has no bytes.
  EXPECT_FALSE(skpfile::extract_zip_entry(*container, "missing"));
}

TEST(SkpHeader, VersionAndLegacyTest) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* version;
    bool legacy;
  };
  // 4 bytes of magic and 508 of filler put the second marker at offset 512, just past the part
  // that is searched.
  Bytes late = Cat({Bytes{0xFF, 0xFE, 0xFF, 0x0E}, Bytes(508, 0x20), Bytes{0xFF, 0xFE, 0xFF, 8}, Utf16("{8.0.1}")});
  // Legacy needs the magic, a number before a dot, and that number to be at most 20. The version
  // text is read more loosely: "{.5}" and "{20}" are returned as they stand but are not legacy,
  // and without the magic "{5.0}" is still read.
  const Case cases[] = {
      {"major 20", SkpHeader("{20.0.1}"), "{20.0.1}", true},
      {"major 21", SkpHeader("{21.0.339}"), "{21.0.339}", false},
      {"major 3", SkpHeader("{3.1}"), "{3.1}", true},
      {"no braces", SkpHeader("21.0"), "unknown", false},
      {"no number before the dot", SkpHeader("{.5}"), "{.5}", false},
      {"no dot", SkpHeader("{20}"), "{20}", false},
      {"text behind offset 511", late, "unknown", false},
      {"no magic", Cat({Bytes{0xFF, 0xFE, 0xFF, 0x0D}, Bytes{0xFF, 0xFE, 0xFF, 6}, Utf16("{5.0}")}), "{5.0}", false},
      {"six bytes", Bytes{0xFF, 0xFE, 0xFF, 0x0E, 0, 0}, "unknown", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(skpfile::read_version_string(c.bytes), c.version);
    EXPECT_EQ(skpfile::is_legacy_container(c.bytes), c.legacy);
  }
}

TEST(SkpHeader, MetaUnits) {
  // 100000 "6400" headers, each holding the rest, around one "6D00".
  const Bytes units = Record("6D00", Text("Millimeters"));
  constexpr std::uint32_t kLevels = 100'000;
  Bytes deep;
  for (std::uint32_t i = 0; i < kLevels; ++i) {
    // A header takes 6 bytes, so each size covers the headers still to come and the units record.
    // The first one covers 99,999 * 6 = 599,994 bytes plus that record, the last one the record
    // alone.
    Append(deep, Header("6400", static_cast<std::uint32_t>((kLevels - 1 - i) * 6 + units.size())));
  }
  Append(deep, units);
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string> units;
  };
  // The deep row would need 100,000 nested calls if the reader recursed, which could exhaust the
  // stack. Once a "6400" is present it alone is searched: an empty one gives no units, even with a
  // "6D00" beside it.
  const Case cases[] = {
      {"inside 6400", MetaUnits("Inches"), "Inches"},
      {"top level", Record("6D00", Text("Feet")), "Feet"},
      {"100000 levels, no stack", deep, "Millimeters"},
      {"6400 wins over a 6D00 beside it", Cat({Record("6D00", Text("Feet")), Record("6400", Record("0000", {}))}),
       std::nullopt},
      {"none", Record("0100", Text("x")), std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(skpfile::read_meta_units(c.bytes), c.units);
  }
}

}  // namespace
