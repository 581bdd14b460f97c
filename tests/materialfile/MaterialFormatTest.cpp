// The material file reader and writer, and the credit's JSON and one-line text.
#include "materialfile/MaterialFormat.h"

#include <gtest/gtest.h>

#include "document/zip/RawZip.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace materialfile {
namespace {

// Each char is converted to an unsigned byte, so values above 127 keep their bit pattern.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

/// An archive of `description` as "material.json" and the other entries as given.
std::vector<std::uint8_t> Archive(std::string_view description, std::vector<zip::ZipEntry> others = {}) {
  // The description goes in first, so in these archives the other entries' data lies behind it.
  std::vector<zip::ZipEntry> entries{{"material.json", Bytes(description)}};
  for (zip::ZipEntry& entry : others) entries.push_back(std::move(entry));
  auto archive = zip::WriteArchive(entries);
  // ASSERT can't be used in a function that returns a value. On failure the empty vector goes on
  // to the caller, and the check here shows where it began.
  EXPECT_TRUE(archive.has_value());
  return archive.value_or(std::vector<std::uint8_t>{});
}

// The valid start is fixed, and `members` adds to it or stays empty. It must be bare members
// without a leading comma: "x": 1 gives an object ending in "name": "Oak", "x": 1}.
std::string Description(std::string_view members) {
  return std::string(R"({"format": "plenora-material", "version": 1, "name": "Oak")") +
         (members.empty() ? "" : ", ") + std::string(members) + "}";
}

// Seven bytes that no image decoder would accept as a picture. The tests expect them back
// unchanged, so reading and writing must not depend on decoding the image.
const std::vector<std::uint8_t> kImage{0x89, 'P', 'N', 'G', 1, 2, 3};

// Each case is one archive and the exact message it must give. Where an archive has two faults,
// the message expected also fixes the order of the reader's checks, so moving a check can break a
// case that looks unrelated.
TEST(MaterialFormatTest, ReadEdgeCases) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> archive;
    std::string message;  // empty: read
  };
  // The image cases show that order. With the entry present, a missing height is reported as a bad
  // size; with the entry absent too, the message is that the image is missing, so the entry is
  // looked up before the size is judged. A null image counts as no image, while a string in its
  // place is an error.
  const zip::ZipEntry image{"img.png", kImage};
  // Version 1.0 is refused because JSON reads it as a floating-point number, not an integer. 2^32
  // + 1 would become 1 if it were cut to 32 bits, so it must be compared at full width. The case
  // without a format has version 2 and still gets the format message, so the format is checked
  // first. The image limit is inclusive: exactly kMaxImageBytes reads, one byte more doesn't. A
  // thumbnail whose entry is absent is no error.
  const Case kCases[] = {
      {"version 1.0", Archive(R"({"format": "plenora-material", "version": 1.0, "name": "Oak"})"),
       "The material file has no valid version"},
      {"version 2", Archive(R"({"format": "plenora-material", "version": 2, "name": "Oak"})"),
       "The material file needs a newer version of Plenora"},
      {"version 0", Archive(R"({"format": "plenora-material", "version": 0, "name": "Oak"})"),
       "The material file has no valid version"},
      {"version 2^32 + 1", Archive(R"({"format": "plenora-material", "version": 4294967297, "name": "Oak"})"),
       "The material file needs a newer version of Plenora"},
      {"version missing", Archive(R"({"format": "plenora-material", "name": "Oak"})"),
       "The material file has no valid version"},
      {"format missing", Archive(R"({"version": 2, "name": "Oak"})"),
       "This isn't a Plenora material file: its material.json isn't a Plenora material"},
      {"not json", Archive("{nope"), "This isn't a Plenora material file: its material.json isn't a Plenora material"},
      {"no material.json", [] {
         // Archive puts in a material.json of its own, so this case has to build its entries
         // directly. The lambda is called on the spot to give the table a finished archive.
         const std::vector<zip::ZipEntry> entries{{"other.json", Bytes("{}")}};
         return zip::WriteArchive(entries).value();
       }(),
       "This isn't a Plenora material file: it has no material.json"},
      {"not a zip", Bytes("plain text"), "This isn't a Plenora material file: Not a zip archive"},
      {"nested 65 deep", Archive(Description(R"("x": )" + std::string(65, '[') + std::string(65, ']'))),
       "This isn't a Plenora material file: its material.json isn't a Plenora material"},
      {"no name", Archive(R"({"format": "plenora-material", "version": 1, "name": ""})"),
       "The material file has no name"},
      {"colour integers", Archive(Description(R"("color": [1, 0, 0, 1])")), ""},
      {"colour negative zero", Archive(Description(R"("color": [-0.0, 0, 0, 1])")), ""},
      {"colour of three", Archive(Description(R"("color": [0, 0, 0])")), "The material file's color isn't four numbers"},
      {"colour null", Archive(Description(R"("color": null)")), "The material file's color isn't four numbers"},
      {"colour with a boolean", Archive(Description(R"("color": [true, 0, 0, 1])")),
       "The material file's color isn't four numbers"},
      {"colour 1.5", Archive(Description(R"("color": [1.5, 0, 0, 1])")),
       "The material file's color has values outside 0 to 1"},
      {"colour 1e300", Archive(Description(R"("color": [1e300, 0, 0, 1])")),
       "The material file's color has values outside 0 to 1"},
      {"image null", Archive(Description(R"("image": null)")), ""},
      {"image without height", Archive(Description(R"("image": {"file": "img.png", "width": 2})"), {image}),
       "The material file's image has no valid size"},
      {"image without height or entry", Archive(Description(R"("image": {"file": "img.png", "width": 2})")),
       "The material file's image is missing"},
      {"image entry empty", Archive(Description(R"("image": {"file": "e.png", "width": 2, "height": 1})"), {{"e.png", {}}}),
       "The material file's image is missing"},
      {"image not an object", Archive(Description(R"("image": "img.png")"), {image}),
       "The material file's image is missing"},
      {"image of 32 MiB", Archive(Description(R"("image": {"file": "big", "width": 2, "height": 1})"),
                                  {{"big", std::vector<std::uint8_t>(kMaxImageBytes, 7)}}),
       ""},
      {"image of 32 MiB and a byte", Archive(Description(R"("image": {"file": "big", "width": 2, "height": 1})"),
                                             {{"big", std::vector<std::uint8_t>(kMaxImageBytes + 1, 7)}}),
       "The material file's image is larger than 32 MB"},
      {"image named case-sensitively", Archive(Description(R"("image": {"file": "IMG.png", "width": 2, "height": 1})"), {image}),
       "The material file's image is missing"},
      {"thumbnail entry missing", Archive(Description(R"("thumbnail": "thumbnail.png")")), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto read = ReadMaterialFile(c.archive);
    if (c.message.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error();
      // The cases that read also check the name, so an empty record returned as a success wouldn't
      // pass.
      EXPECT_EQ(read->name, "Oak");
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error(), c.message);
    }
  }
}

// Good values are mixed with ones of the wrong type. In the optional text members a wrong type
// isn't an error: the number given as category and the list given as license both read as empty,
// and an unknown member is ignored. The entry "img.png " with a trailing space is there to show
// that names are matched exactly.
TEST(MaterialFormatTest, ReadsEveryMember) {
  const auto read = ReadMaterialFile(Archive(
      R"({"format": "plenora-material", "version": 1, "name": "Oak", "id": "oak-1", "category": 5,
          "tags": ["wood", "", 3, "oak"], "color": [-0.0, 0.5, 1, 0.25],
          "image": {"file": "img.png", "width": 2.5, "height": 1}, "thumbnail": "t.jpg",
          "credit": {"source": "Acme", "authors": ["Ann", 4, ""], "license": ["no"]}, "extra": true})",
      {{"img.png", kImage}, {"t.jpg", {9, 8}}, {"img.png ", {1}}}));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->id, "oak-1");
  EXPECT_EQ(read->category, "");
  // The empty tag and the number are dropped and the rest keep their order.
  EXPECT_EQ(read->tags, (std::vector<std::string>{"wood", "oak"}));
  // Negative zero equals zero under ==, so this accepts either sign. The other values are exact in
  // binary and need no tolerance.
  EXPECT_EQ(read->color, (std::array<float, 4>{0.0f, 0.5f, 1.0f, 0.25f}));
  ASSERT_TRUE(read->image.has_value());
  EXPECT_EQ(read->image->file, "img.png");
  EXPECT_EQ(read->image->bytes, kImage);
  EXPECT_EQ(read->image->width, 2.5);
  // The thumbnail is found through the name in the description, here t.jpg, and not under a fixed
  // entry name.
  EXPECT_EQ(read->thumbnail, (std::vector<std::uint8_t>{9, 8}));
  EXPECT_EQ(read->credit.source, "Acme");
  EXPECT_EQ(read->credit.authors, std::vector<std::string>{"Ann"});
  EXPECT_EQ(read->credit.license, "");
}

// Both members name the same entry. A reader that moved the bytes into the first would leave the
// second empty, so the test compares the two in full.
TEST(MaterialFormatTest, AnEntryNamedByImageAndThumbnailFillsBoth) {
  const auto read = ReadMaterialFile(Archive(Description(R"("image": {"file": "img.png", "width": 1, "height": 1},
                                                              "thumbnail": "img.png")"),
                                             {{"img.png", kImage}}));
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_TRUE(read->image.has_value());
  EXPECT_EQ(read->image->bytes, kImage);
  EXPECT_EQ(read->thumbnail, kImage);
}

// Each archive is read twice, once through a borrowed span and once from a vector that is handed
// over. The results and errors must match; the difference allowed is where the image's bytes end
// up in memory.
TEST(MaterialFormatTest, TakingTheBufferOverReadsTheSameRecord) {
  const std::string description = Description(R"("image": {"file": "img.png", "width": 2, "height": 1},
                                                   "thumbnail": "t.png")");
  const std::string shared = Description(R"("image": {"file": "img.png", "width": 2, "height": 1},
                                              "thumbnail": "img.png")");
  // The contents differ in length, 70,000 bytes against 900, so swapping image and thumbnail can't
  // go unnoticed.
  const ziptest::Bytes image = ziptest::Noise(70'000, 5);
  const ziptest::Bytes thumbnail = ziptest::Noise(900, 6);
  ziptest::RawEntry damaged = ziptest::Stored("img.png", image);
  // One bit of the recorded checksum is flipped and the data is left intact, so the damage can be
  // found by checking the CRC alone.
  damaged.crc = ziptest::Crc(image) ^ 1u;
  struct Case {
    // The name is more than a label: the loop below takes its expectations from it. One that
    // starts with "deflated" means a compressed image, and one that ends in "for both" means that
    // the thumbnail is the image. A renamed or new case has to keep to this.
    const char* name;
    std::vector<std::uint8_t> archive;
    std::string message;  // empty: read
  };
  // The cases vary the order of the entries, how each is compressed and whether image and
  // thumbnail share one. Those are the things that matter when the image is to stay in the buffer
  // while the thumbnail is still needed from it. The last two check that the errors are the same
  // on both paths.
  const Case kCases[] = {
      {"stored", Archive(description, {{"img.png", image}, {"t.png", thumbnail}}), ""},
      {"stored, thumbnail first", Archive(description, {{"t.png", thumbnail}, {"img.png", image}}), ""},
      {"stored, one entry for both", Archive(shared, {{"img.png", image}}), ""},
      {"deflated", ziptest::BuildArchive({ziptest::Deflated("material.json", Bytes(description)),
                                          ziptest::Deflated("img.png", image), ziptest::Deflated("t.png", thumbnail)}),
       ""},
      {"deflated, one entry for both", ziptest::BuildArchive({ziptest::Stored("material.json", Bytes(shared)),
                                                              ziptest::Deflated("img.png", image)}),
       ""},
      {"deflated image, stored thumbnail", ziptest::BuildArchive({ziptest::Stored("material.json", Bytes(description)),
                                                                  ziptest::Deflated("img.png", image),
                                                                  ziptest::Stored("t.png", thumbnail)}),
       ""},
      {"damaged image", ziptest::BuildArchive({ziptest::Stored("material.json", Bytes(description)), damaged}),
       "This isn't a Plenora material file: The archive's 'img.png' is damaged"},
      {"image missing", Archive(description, {{"t.png", thumbnail}}), "The material file's image is missing"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The explicit span selects the reading that borrows its input, so the case's archive stays
    // whole for the second run.
    const auto copied = ReadMaterialFile(std::span<const std::uint8_t>(c.archive));
    std::vector<std::uint8_t> buffer = c.archive;
    // The address is noted before the move. Moving a vector hands over its storage, so the same
    // address can be recognised in the result.
    const std::uint8_t* const memory = buffer.data();
    const auto taken = ReadMaterialFile(std::move(buffer));
    if (!c.message.empty()) {
      ASSERT_FALSE(copied);
      ASSERT_FALSE(taken);
      EXPECT_EQ(copied.error(), c.message);
      EXPECT_EQ(taken.error(), c.message);
      // A failed read has no record, so the comparisons below must be skipped.
      continue;
    }
    ASSERT_TRUE(copied) << copied.error();
    ASSERT_TRUE(taken) << taken.error();
    // One set of checks runs over both records, so neither path can drift from the other unseen.
    for (const MaterialFile* read : {&*copied, &*taken}) {
      ASSERT_TRUE(read->image.has_value());
      EXPECT_EQ(read->image->file, "img.png");
      EXPECT_EQ(read->image->bytes, image);
      EXPECT_EQ(read->image->width, 2.0);
      EXPECT_EQ(read->thumbnail, std::string_view(c.name).ends_with("for both") ? image : thumbnail);
      EXPECT_EQ(read->name, "Oak");
    }
    // A stored image keeps the buffer it came in; a deflated one has its own.
    const bool stored = !std::string_view(c.name).starts_with("deflated");
    // The image's data lies behind at least its own local header in the archive. An image that
    // starts at the buffer's first byte was therefore shifted to the front of the same storage,
    // not copied to a new block. The deflated cases must show a different address.
    EXPECT_EQ(taken->image->bytes.data() == memory, stored);
  }
}

// A record the writer accepts, with every member filled, from which the write tests start. It
// holds a few values that don't come back as given: an empty tag, an empty author and an image
// without a file name. The name has a letter outside ASCII so that the texts' encoding is
// exercised.
MaterialFile FullRecord() {
  MaterialFile file;
  file.id = "oak-1";
  file.name = "Oak \u00E9";
  file.category = "Wood";
  file.tags = {"wood", "", "oak"};
  // 0.1f and 0.3f have no exact binary form, so they would show a loss of precision on the way
  // through the JSON; 0 and 1 are the ends of the allowed range.
  file.color = {0.1f, 0.0f, 1.0f, 0.3f};
  file.image = MaterialImage{"", kImage, 2.5, 0.1};
  file.thumbnail = {1, 2, 3};
  file.credit = {"Acme", "https://acme.test", {"Ann", ""}, "CC0", "https://cc0.test"};
  return file;
}

// Each case makes its change to a fresh full record, so a refusal can come from that change alone.
// The first case changes nothing and shows that the starting record is valid.
TEST(MaterialFormatTest, WriteEdgeCases) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; one with a capture
    // wouldn't convert to it.
    void (*change)(MaterialFile&);
    std::string message;  // empty: written
  };
  // 1.0000001f rounds to the next float above 1, the smallest excess there is. NaN fails both
  // "below 0" and "above 1", so a check written that way would let it pass. The bad texts are
  // three different kinds: FF never occurs in UTF-8, C3 is a two-byte sequence cut short, and ED
  // A0 80 encodes a surrogate, which UTF-8 forbids. An image name that equals an entry the writer
  // makes itself is refused, as two entries would share it.
  const Case kCases[] = {
      {"as it is", [](MaterialFile&) {}, ""},
      {"no name", [](MaterialFile& f) { f.name.clear(); }, "A material file needs a name"},
      {"colour above 1", [](MaterialFile& f) { f.color[2] = 1.0000001f; }, "A material file's color must be between 0 and 1"},
      {"colour NaN", [](MaterialFile& f) { f.color[0] = std::nanf(""); }, "A material file's color must be between 0 and 1"},
      {"colour negative zero", [](MaterialFile& f) { f.color[0] = -0.0f; }, ""},
      {"name not UTF-8", [](MaterialFile& f) { f.name = "Oak\xFF"; }, "A material file's texts must be valid UTF-8"},
      {"author not UTF-8", [](MaterialFile& f) { f.credit.authors.push_back("\xC3"); },
       "A material file's texts must be valid UTF-8"},
      {"tag not UTF-8", [](MaterialFile& f) { f.tags.push_back("\xED\xA0\x80"); }, "A material file's texts must be valid UTF-8"},
      {"empty image", [](MaterialFile& f) { f.image->bytes.clear(); },
       "A material file's image must be a non-empty image with a positive size"},
      {"image of 32 MiB and a byte", [](MaterialFile& f) { f.image->bytes.assign(kMaxImageBytes + 1, 1); },
       "A material file's image must be a non-empty image with a positive size"},
      {"image height 0", [](MaterialFile& f) { f.image->height = 0.0; },
       "A material file's image must be a non-empty image with a positive size"},
      {"image width infinite", [](MaterialFile& f) { f.image->width = INFINITY; },
       "A material file's image must be a non-empty image with a positive size"},
      {"image named material.json", [](MaterialFile& f) { f.image->file = "material.json"; },
       "A material file's image can't be called material.json"},
      {"image named thumbnail.png", [](MaterialFile& f) { f.image->file = "thumbnail.png"; },
       "A material file's image can't be called thumbnail.png"},
      {"image named thumbnail.png, no thumbnail", [](MaterialFile& f) {
         // The name thumbnail.png is taken just while the record has a thumbnail. With the
         // thumbnail cleared, the same image name must be accepted.
         f.image->file = "thumbnail.png";
         f.thumbnail.clear();
       },
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MaterialFile file = FullRecord();
    c.change(file);
    const auto written = WriteMaterialFile(file);
    if (c.message.empty()) {
      ASSERT_TRUE(written.has_value()) << written.error();
      // What the writer accepts, the reader must accept too; the contents are compared in the
      // round trip test.
      EXPECT_TRUE(ReadMaterialFile(*written).has_value());
    } else {
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error(), c.message);
    }
  }
}

TEST(MaterialFormatTest, WriteThenReadGivesTheRecordBack) {
  const MaterialFile file = FullRecord();
  const auto written = WriteMaterialFile(file);
  ASSERT_TRUE(written.has_value()) << written.error();
  const auto read = ReadMaterialFile(*written);
  ASSERT_TRUE(read.has_value()) << read.error();
  // The expected record starts as a copy of the input and lists the changes the round trip makes:
  // the empty tag and author disappear, and the image without a file name comes back as "image".
  MaterialFile expected = file;
  expected.tags = {"wood", "oak"};
  expected.credit.authors = {"Ann"};
  expected.image->file = "image";
  EXPECT_EQ(read->id, expected.id);
  EXPECT_EQ(read->name, expected.name);
  EXPECT_EQ(read->category, expected.category);
  EXPECT_EQ(read->tags, expected.tags);
  EXPECT_EQ(read->color, expected.color);  // 0.1f survives the widening exactly
  ASSERT_TRUE(read->image.has_value());
  EXPECT_EQ(read->image->file, expected.image->file);
  EXPECT_EQ(read->image->bytes, expected.image->bytes);
  EXPECT_EQ(read->image->width, expected.image->width);
  EXPECT_EQ(read->image->height, expected.image->height);
  EXPECT_EQ(read->thumbnail, expected.thumbnail);
  EXPECT_EQ(read->credit.source, expected.credit.source);
  EXPECT_EQ(read->credit.url, expected.credit.url);
  EXPECT_EQ(read->credit.authors, expected.credit.authors);
  EXPECT_EQ(read->credit.license, expected.credit.license);
  EXPECT_EQ(read->credit.license_url, expected.credit.license_url);
}

/// Runs `command`; its standard output and whether it exited 0.
std::pair<std::string, bool> RunCommand(const std::string& command) {
  std::string out;
  // The command goes through the shell, so pipes and quotes in it work, and arguments must be
  // quoted by the caller.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", false};
  char buffer[4096];
  // A return of 0 ends the loop at the end of the output. Just the n bytes read are appended,
  // since the buffer has no terminator.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose waits for the command and returns its status. For a pipeline that is the status of the
  // last command, so a failure further left doesn't show here.
  return {out, ::pclose(pipe) == 0};
}

// The writer is checked here with unzip and Python, so that an error shared by our own writer and
// reader can't hide itself. The test needs both tools installed.
TEST(MaterialFormatTest, WrittenArchiveAsOtherToolsSeeIt) {
  const auto written = WriteMaterialFile(FullRecord());
  ASSERT_TRUE(written.has_value());
  // The process id keeps test runs at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("plmat-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "oak.plmat";
  // The stream is a temporary, so it is closed and flushed at the end of this statement, before
  // unzip opens the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(written->data()),
                                               static_cast<std::streamsize>(written->size()));
  const std::string quoted = "'" + path.string() + "'";
  // With -t unzip extracts in memory and checks each entry's CRC; the exit status carries the
  // result.
  EXPECT_TRUE(RunCommand("unzip -tq " + quoted).second);
  // -Z1 lists the names in archive order; -v shows each entry stored.
  const auto [listing, listed] = RunCommand("unzip -Z1 " + quoted);
  EXPECT_TRUE(listed);
  // The order is part of what is checked: the description comes first, then the image under its
  // default name, then the thumbnail.
  EXPECT_EQ(listing, "material.json\nimage\nthumbnail.png\n");
  const auto [verbose, ok] = RunCommand("unzip -v " + quoted + " | grep -c Stored");
  // grep -c counts matching lines, so 3 means that none of the three entries was compressed.
  EXPECT_EQ(verbose, "3\n");
  // Python's json reads it; the text is the 2-space, sorted-key form with one final line feed.
  const auto [check, checked] = RunCommand(
      "unzip -p " + quoted + " material.json | /usr/bin/python3 -c '"
      "import json,sys\n"
      "t=sys.stdin.read()\n"
      "d=json.loads(t)\n"
      "assert t==json.dumps(d,indent=2,sort_keys=True,ensure_ascii=False)+\"\\n\", t\n"
      "print(d[\"format\"], d[\"version\"], d[\"color\"][0], d[\"thumbnail\"], d[\"image\"][\"file\"])'");
  // A failed assert in the script ends Python with a nonzero status, which is how a difference in
  // the text's layout shows up here.
  EXPECT_TRUE(checked);
  // 0.10000000149011612 is the float 0.1f widened to double and printed in its shortest exact
  // form. A plain 0.1 here would mean that the writer had rounded the value.
  EXPECT_EQ(check, "plenora-material 1 0.10000000149011612 thumbnail.png image\n");
  // The checks since the folder was made are EXPECTs, which don't leave the test, so the folder is
  // removed even after one has failed.
  std::filesystem::remove_all(folder);
}

// The text joins source, authors and license with middle dots and leaves out empty parts, so a
// license alone has no separator. An author equal to the source isn't repeated: Acme with the
// authors Acme, Ann and Bo gives "Ann, Bo". The links appear in the JSON but not in the text.
TEST(MaterialFormatTest, CreditJsonAndText) {
  struct Case {
    const char* name;
    Credit credit;
    std::string text;
    std::string json;
  };
  const Case kCases[] = {
      {"all", {"Acme", "u", {"Acme", "Ann", "Bo"}, "CC0", "l"}, "Acme \u00B7 Ann, Bo \u00B7 CC0",
       R"({"authors":["Acme","Ann","Bo"],"license":"CC0","license_url":"l","source":"Acme","url":"u"})"},
      {"a license alone", {"", "", {}, "CC0", ""}, "CC0", R"({"license":"CC0"})"},
      {"authors alone", {"", "", {"Ann"}, "", ""}, "Ann", R"({"authors":["Ann"]})"},
      {"empty", {}, "", "{}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreditText(c.credit), c.text);
    // Empty members are left out of the JSON and the keys are in alphabetical order, so the text
    // can be compared as a whole.
    EXPECT_EQ(CreditToJsonText(c.credit), c.json);
    const auto parsed = ParseCredit(c.json);
    ASSERT_TRUE(parsed.has_value());
    // Writing the parsed credit again and comparing the text covers all its members at once.
    EXPECT_EQ(CreditToJsonText(*parsed), c.json);
  }
  // nlohmann's dump throws on invalid UTF-8 by default. The credit must be written all the same,
  // with the bad byte replaced by U+FFFD.
  EXPECT_EQ(CreditToJsonText({"\xFF", "", {}, "", ""}), "{\"source\":\"\xEF\xBF\xBD\"}");
  // Valid JSON that isn't an object gets the same error as text that isn't JSON. The last input
  // opens 100,000 arrays and closes none; it must come back as an ordinary error and not exhaust
  // the stack.
  for (const std::string& bad : {std::string("[1]"), std::string("nope"), std::string("\"x\""),
                                 R"({"a":)" + std::string(100000, '[')}) {
    const auto parsed = ParseCredit(bad);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), "The credit isn't a JSON object");
  }
}

// The helpers never report an error: a missing member or one of the wrong type reads as empty.
// This is what lets a material file with a wrong optional text still open.
TEST(MaterialFormatTest, StringMemberAndStringList) {
  const nlohmann::json object = nlohmann::json::parse(R"({"s": "x", "n": 1, "a": ["p", "", 2, "q"], "o": "r"})");
  EXPECT_EQ(util::StringMember(object, "s"), "x");
  EXPECT_EQ(util::StringMember(object, "n"), "");
  EXPECT_EQ(util::StringMember(object, "missing"), "");
  // The value itself is an array here. Subscripting an array with a string key throws in nlohmann,
  // so the helper has to cope with a value that isn't an object.
  EXPECT_EQ(util::StringMember(nlohmann::json::array({"s"}), "s"), "");
  EXPECT_EQ(ReadStringList(object, "a"), (std::vector<std::string>{"p", "q"}));
  // A single string isn't taken as a list of one; it gives an empty list.
  EXPECT_TRUE(ReadStringList(object, "o").empty());
}

}  // namespace
}  // namespace materialfile
