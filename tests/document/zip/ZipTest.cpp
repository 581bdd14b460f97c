// The zip reader and writer against hand-made archives: main paths, limits and refusals.
#include <gtest/gtest.h>

#include "support/AllocationProbe.h"
#include "document/zip/HostileZip.h"
#include "document/zip/RawZip.h"
#include "document/Zip.h"

namespace {

using testing_support::AllocationProbe;
using ziptest::BuildArchive;
using ziptest::Bytes;
using ziptest::Deflated;
using ziptest::Noise;
using ziptest::RawEnd;
using ziptest::RawEntry;
using ziptest::Stored;
using ziptest::ToBytes;

// Far below what any refused case would need if a declared size were allocated on trust.
constexpr std::size_t kSmallAllocation = 256 * 1024;

// A mixed set for round trips: text, two entries with small data edge cases, several-part paths
// and non-ASCII names. The names are in no sorted order, so a writer or reader that sorted them
// would fail the order check in ExpectSameEntries.
std::vector<zip::ZipEntry> SampleEntries() {
  std::vector<zip::ZipEntry> entries;
  entries.push_back({"readme.txt", ToBytes("Plenora material\n")});
  entries.push_back({"empty.bin", {}});
  // 70,000 bytes is more than a 16-bit field can hold (65,535), so a size cut to two bytes would
  // show up as wrong data.
  entries.push_back({"textures/brick/albedo.png", Noise(70'000, 1)});
  // The literal is split because a hex escape takes in as many hex digits as follow it: without
  // the break, the "be" of "ber" would become part of \xBC.
  entries.push_back(
      {"\xCE\xA9/\xC3\xBC"
       "ber caf\xC3\xA9.txt",
       ToBytes("utf-8 name")});
  // One zero byte, as opposed to the empty entry above: the two differ in length alone, so a
  // reader that treated zero content as no content would be caught.
  entries.push_back({"one", {0x00}});
  entries.push_back({"z/\xF0\x9F\x98\x80", Noise(64, 2)});
  return entries;
}

// Compares names, bytes and order. The size check has to come first because the loop indexes
// `expected` by the length of `actual`. A failed ASSERT leaves this helper only, not the test that
// called it.
void ExpectSameEntries(const std::vector<zip::ZipEntry>& actual,
                       const std::vector<zip::ZipEntry>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].name, expected[i].name) << "entry " << i;
    EXPECT_EQ(actual[i].data, expected[i].data) << "entry " << i;
  }
}

zip::ZipEntry Entry(std::string name, std::string_view text) {
  return {std::move(name), ToBytes(text)};
}

TEST(ZipAllocationProbe, SeesLargeRequests) {
  // Guards the other tests: a probe that saw nothing would let every bound pass.
  AllocationProbe probe;
  // Three times the bound the refusal tests use, 786,432 bytes against 262,144, so the probe is
  // shown to notice a request that those tests would have to reject.
  std::vector<std::uint8_t> big(3 * kSmallAllocation, 1);
  // The volatile copy makes the vector's content matter, which keeps the compiler from dropping
  // the allocation the probe is meant to see.
  volatile std::uint8_t sink = big[big.size() - 1];
  (void)sink;
  EXPECT_GE(probe.Largest(), big.size());
}

TEST(ZipWriter, ReadsBackByteForByteInOrder) {
  const std::vector<zip::ZipEntry> entries = SampleEntries();
  const auto archive = zip::WriteArchive(entries);
  ASSERT_TRUE(archive) << archive.error();
  // None of the sample names holds a backslash, so converting backslashes must change nothing and
  // both settings have to give the same entries.
  for (const bool convert : {false, true}) {
    const auto read = zip::ReadArchive(*archive, ziptest::kPluginLimits, convert);
    ASSERT_TRUE(read) << read.error();
    ExpectSameEntries(*read, entries);
  }
}

TEST(ZipWriter, WritesTheDocumentedFields) {
  // The builder lays records out field by field; a stored entry with UTF-8 names and the
  // 1980 date must come out identical from the writer.
  RawEntry a = Stored("a.txt", ToBytes("hello"));
  RawEntry b = Stored("dir/b.bin", Noise(300, 3));
  // 0x0800 is the flag bit that marks a name as UTF-8. Both names here are plain ASCII, so the
  // comparison also requires the writer to set the bit when the name would not need it.
  a.flags = b.flags = 0x0800;
  const Bytes expected = BuildArchive({a, b});
  const auto written =
      zip::WriteArchive(std::vector<zip::ZipEntry>{{"a.txt", a.content}, {"dir/b.bin", b.content}});
  ASSERT_TRUE(written) << written.error();
  // Comparing whole archives covers the header fields, the offsets and the order of the records at
  // once. A deliberate change to the writer's output must be matched in the entries built above.
  EXPECT_EQ(*written, expected);
}

TEST(ZipWriter, EmptyListIsAnEmptyArchive) {
  const auto written = zip::WriteArchive({});
  ASSERT_TRUE(written);
  // An end record without a comment is 22 bytes: a 4-byte signature, four 2-byte counts, the
  // 4-byte directory size and offset, and the 2-byte comment length. With no entries, nothing else
  // may be written.
  EXPECT_EQ(written->size(), 22u);
  const auto read = zip::ReadArchive(*written, ziptest::kMaterialLimits, false);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->empty());
}

TEST(ZipWriter, RefusesInvalidAndRepeatedNames) {
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::string message;
  };
  // A name's length is stored in 16 bits, so 65,535 is the longest that fits and this is one byte
  // more. LongestNameRoundTrips covers the other side of the boundary.
  const std::string longName(65'536, 'n');
  // The messages quote the name exactly as given, even when its bytes are not UTF-8. In the cases
  // with several names, good ones come first, so the writer must go on checking past the first
  // entry and report the offending one.
  const Case cases[] = {
      {"empty", {""}, "'' isn't a valid path in a zip archive"},
      {"folder", {"dir/"}, "'dir/' isn't a valid path in a zip archive"},
      {"parent", {"../x"}, "'../x' isn't a valid path in a zip archive"},
      {"absolute", {"/x"}, "'/x' isn't a valid path in a zip archive"},
      {"backslash", {"a\\b"}, "'a\\b' isn't a valid path in a zip archive"},
      {"colon", {"c:x"}, "'c:x' isn't a valid path in a zip archive"},
      {"empty part", {"a//b"}, "'a//b' isn't a valid path in a zip archive"},
      {"dot", {"a/./b"}, "'a/./b' isn't a valid path in a zip archive"},
      {"not UTF-8", {"ok", "bad\xFF"}, "'bad\xFF' isn't a valid path in a zip archive"},
      {"65536 bytes", {longName}, "'" + longName + "' isn't a valid path in a zip archive"},
      {"repeated", {"a/b", "c", "a/b"}, "The archive would hold 'a/b' more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<zip::ZipEntry> entries;
    // The entries share the same one-byte content, which leaves the name as the sole reason for a
    // refusal.
    for (const std::string& name : c.names) entries.push_back(Entry(name, "x"));
    const auto written = zip::WriteArchive(entries);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.message);
  }
}

TEST(ZipWriter, LongestNameRoundTrips) {
  // 65,535 bytes is the largest value of the 16-bit name length. It appears in the local header
  // and again in the central directory, and the reader must cope with it in both.
  const std::vector<zip::ZipEntry> entries{Entry(std::string(65'535, 'n'), "x")};
  const auto written = zip::WriteArchive(entries);
  ASSERT_TRUE(written) << written.error();
  const auto read = zip::ReadArchive(*written, ziptest::kMaterialLimits, false);
  ASSERT_TRUE(read) << read.error();
  ExpectSameEntries(*read, entries);
}

TEST(ZipWriter, EntryCountStopsBelowTheZip64Marker) {
  // A count of 65,535 (0xFFFF) in the end record means that the real count is in a Zip64 record,
  // so 65,534 is the most a plain archive can state. The entries are named "0" to "65533" to keep
  // them distinct.
  std::vector<zip::ZipEntry> entries(65'534);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].name = std::to_string(i);
  const auto written = zip::WriteArchive(entries);
  ASSERT_TRUE(written) << written.error();
  // The file limit equals the entry count, and the unpack limit is zero: the entries are empty, so
  // their total of zero bytes still fits.
  const auto read = zip::ReadArchive(*written, {65'534, 0}, false);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), entries.size());
  EXPECT_EQ(read->back().name, "65533");

  // This makes 65,535 entries, which would write the marker value itself as the count. The new
  // name differs from the numbered ones, so the refusal cannot come from a repeated name.
  entries.push_back(Entry("one more", ""));
  const auto refused = zip::WriteArchive(entries);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Too many files for a zip archive");
}

TEST(ZipReader, ReadsStoredAndDeflatedEntriesOfOtherWriters) {
  RawEntry described = Deflated("described.txt", Noise(5000, 4));
  described.dataDescriptor = true;  // sizes and CRC only in the central directory
  RawEntry extra = Stored("extra.txt", ToBytes("local extra field"));
  // A well-formed extra field of nine bytes: a two-byte id, the length 5 in two little-endian
  // bytes, then five bytes of data. It is in the local header alone, so the payload starts nine
  // bytes later than the central directory would suggest.
  extra.localExtra = {0x55, 0x54, 0x05, 0x00, 0x03, 0x01, 0x02, 0x03, 0x04};
  const Bytes archive = BuildArchive({
      Stored("docs/", {}),
      Stored("docs/readme.txt", ToBytes("read me")),
      Deflated("docs/zeros.bin", Bytes(300'000, 0)),
      Deflated("empty-deflated", {}),
      described,
      extra,
  });
  const auto read = zip::ReadArchive(archive, ziptest::kMaterialLimits, false);
  ASSERT_TRUE(read) << read.error();
  // Six records give five files: the "docs/" record is a folder and is left out, while the others
  // keep their archive order. An empty file that was deflated must come back as an empty file and
  // not disappear.
  ExpectSameEntries(*read, {{"docs/readme.txt", ToBytes("read me")},
                            {"docs/zeros.bin", Bytes(300'000, 0)},
                            {"empty-deflated", {}},
                            {"described.txt", Noise(5000, 4)},
                            {"extra.txt", ToBytes("local extra field")}});
}

TEST(ZipReader, NamesFollowTheirEncoding) {
  struct Case {
    const char* label;
    std::string stored;
    std::uint16_t flags;
    bool convert;
    std::string read;
  };
  // The flag decides first, then whether the bytes are valid UTF-8. In the first case 0x81 cannot
  // start a UTF-8 character, so the name is read as code page 437: 0x81 becomes U+00FC, stored as
  // C3 BC, and 0xE1 becomes U+00DF, stored as C3 9F. In the second, C3 A9 is valid UTF-8 and stays
  // as it is.
  const Case cases[] = {
      {"code page 437 without the UTF-8 flag",
       "\x81"
       "ber/\xE1.txt",
       0, false,
       "\xC3\xBC"
       "ber/\xC3\x9F.txt"},
      {"UTF-8 without the flag is kept", "caf\xC3\xA9.txt", 0, false, "caf\xC3\xA9.txt"},
      {"UTF-8 with the flag", "\xE2\x82\xAC.txt", 0x0800, false, "\xE2\x82\xAC.txt"},
      {"backslashes converted", "dir\\sub\\file.txt", 0, true, "dir/sub/file.txt"},
      {"code page 437 then backslashes", "d\\\x9C.txt", 0, true, "d/\xC2\xA3.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RawEntry e = Stored(c.stored, ToBytes("x"));
    e.flags = c.flags;
    const auto read = zip::ReadArchive(BuildArchive({e}), ziptest::kSkmLimits, c.convert);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(read->front().name, c.read);
  }
}

TEST(ZipReader, FileCountLimitCountsEveryRecord) {
  std::vector<RawEntry> entries;
  for (int i = 0; i < 64; ++i) entries.push_back(Stored("f" + std::to_string(i), ToBytes("x")));
  // The limit equals the number of records, so this pins it as inclusive: 64 files pass a limit of
  // 64. Their 64 bytes are far below the unpack limit of 1024.
  const auto read = zip::ReadArchive(BuildArchive(entries), {64, 1024}, false);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->size(), 64u);
  EXPECT_EQ(read->back().name, "f63");
}

TEST(ZipReader, FilesOnlyCountLeavesFolderEntriesOut) {
  // Four files among three folder entries ("c\" is a folder once backslashes are converted).
  const Bytes archive = BuildArchive({Stored("a/", {}), Stored("a/x", ToBytes("x")), Stored("b/", {}),
                                      Stored("b/y", ToBytes("y")), Stored("c\\", {}), Stored("z1", ToBytes("1")),
                                      Stored("z2", ToBytes("2"))});
  struct Limit {
    zip::ReadLimits limits;
    bool convertBackslashes;
    std::string message;  // empty: the four files are read
  };
  // The seven records are three folders and four files. With "c\" unconverted, the files are a/x,
  // b/y, "c\", z1 and z2. Under a limit of 4 the count is reported although the bad name is the
  // third file, so counting has to finish before a name is refused. With a limit of 5 the count
  // passes and the name is reported.
  const std::vector<Limit> cases = {
      {{4, 1024}, true, "The archive holds more than 4 files"},  // every record counts by default
      {{7, 1024}, true, ""},
      {{4, 1024, true}, true, ""},  // files only
      {{3, 1024, true}, true, "The archive holds more than 3 files"},
      // Unconverted, "c\" is a name: five files, and one that leaves its folder.
      {{4, 1024, true}, false, "The archive holds more than 4 files"},
      {{5, 1024, true}, false, "The archive's path 'c\\' leaves its folder"},
  };
  for (const Limit& c : cases) {
    // Several cases expect an empty message, so the file limit is added to tell them apart in the
    // output.
    SCOPED_TRACE(c.message + " " + std::to_string(c.limits.maxFiles));
    const auto read = zip::ReadArchive(archive, c.limits, c.convertBackslashes);
    if (c.message.empty()) {
      ASSERT_TRUE(read) << read.error();
      ASSERT_EQ(read->size(), 4u);
      EXPECT_EQ(read->back().name, "z2");
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.message);
    }
  }
}

TEST(ZipReader, UnpackLimitIsInclusive) {
  // Two deflated halves of the material limit: exactly the limit passes, one byte more fails.
  constexpr std::size_t kHalf = 41'943'040 / 2;
  const Bytes zeros(kHalf, 0);
  const Bytes exact = BuildArchive({Deflated("a", zeros), Deflated("b", zeros)});
  const auto read = zip::ReadArchive(exact, ziptest::kMaterialLimits, false);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[1].data.size(), kHalf);

  // Each entry alone is well within the limit and just their sum exceeds it, by one byte, so the
  // reader must keep a running total over the entries.
  const Bytes over = BuildArchive({Deflated("a", zeros), Deflated("b", Bytes(kHalf + 1, 0))});
  const auto refused = zip::ReadArchive(over, ziptest::kMaterialLimits, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The archive unpacks to more than 40 MB");
}

TEST(ZipReader, FindsTheEndRecordBehindTheLongestComment) {
  // 65,535 is the most the 16-bit comment length can state. The end record then starts 22 + 65,535
  // = 65,557 bytes before the end of the archive, the farthest back a reader has to search.
  const RawEnd end = ziptest::EndWith([](RawEnd& e) { e.comment = std::string(65'535, 'c'); });
  const auto read = zip::ReadArchive(BuildArchive({Stored("a.txt", ToBytes("x"))}, end),
                                     ziptest::kMaterialLimits, false);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ(read->front().name, "a.txt");
}

TEST(ZipReader, RefusesHostileArchivesWithoutLargeAllocations) {
  for (const ziptest::HostileCase& c : ziptest::HostileCases()) {
    SCOPED_TRACE(c.name);
    std::size_t largest = 0;
    // Declared outside the block so that it outlives the probe. It starts out holding an empty
    // list, which counts as a success, so the assertion below fails unless the read has replaced
    // it with an error.
    std::expected<std::vector<zip::ZipEntry>, std::string> read;
    {
      // The probe lives for the read alone and its result is copied out before the block ends, so
      // what the assertions and their messages allocate is not measured.
      AllocationProbe probe;
      read = zip::ReadArchive(c.archive, c.limits, c.convertBackslashes);
      largest = probe.Largest();
    }
    ASSERT_FALSE(read) << "read " << read->size() << " entries";
    EXPECT_EQ(read.error(), c.message);
    EXPECT_LT(largest, kSmallAllocation);
  }
}

TEST(ZipReader, EntriesHandedOverOneByOneMatchTheWholeRead) {
  // Hostile archives: the same message; sound ones: the same files in the same order, each
  // handed over before the next is unpacked.
  for (const ziptest::HostileCase& c : ziptest::HostileCases()) {
    SCOPED_TRACE(c.name);
    const auto read =
        zip::ReadArchiveEach(c.archive, c.limits, c.convertBackslashes, [](zip::ZipEntry&&) {});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.message);
  }
  for (const Bytes& archive : ziptest::SoundArchives()) {
    const auto whole = zip::ReadArchive(archive, ziptest::kPluginLimits, true);
    ASSERT_TRUE(whole) << whole.error();
    std::vector<zip::ZipEntry> taken;
    // The callback receives an rvalue and may keep the entry by moving it, as here. The order of
    // `taken` is therefore the order of the calls.
    const auto read = zip::ReadArchiveEach(archive, ziptest::kPluginLimits, true,
                                           [&](zip::ZipEntry&& entry) { taken.push_back(std::move(entry)); });
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(taken.size(), whole->size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
      EXPECT_EQ(taken[i].name, (*whole)[i].name);
      EXPECT_EQ(taken[i].data, (*whole)[i].data);
    }
  }
  // A refusal after good files: those were handed over, and the read still fails.
  RawEntry bad = Stored("second.txt", ToBytes("data"));
  // Zero is an explicit value for the central directory, unlike an unset field, which the builder
  // would fill with the real CRC. The CRC of "data" is not zero, so the check must fail.
  bad.crc = 0;
  std::vector<std::string> names;
  const auto read = zip::ReadArchiveEach(BuildArchive({Stored("first.txt", ToBytes("ok")), bad}),
                                         ziptest::kMaterialLimits, false,
                                         [&](zip::ZipEntry&& entry) { names.push_back(entry.name); });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "The archive's 'second.txt' is damaged");
  // The damaged file itself must not reach the callback. A caller that acts on files as they
  // arrive has to undo that work when the final result is an error.
  EXPECT_EQ(names, std::vector<std::string>{"first.txt"});
}

TEST(ZipReader, FilesReadInPlaceMatchTheWholeRead) {
  // Hostile archives: the same message; sound ones: the same names and bytes in the same
  // order, stored files viewed inside the archive and deflated ones unpacked beside it.
  for (const ziptest::HostileCase& c : ziptest::HostileCases()) {
    SCOPED_TRACE(c.name);
    std::size_t largest = 0;
    std::expected<std::vector<zip::FileView>, std::string> read;
    {
      AllocationProbe probe;
      read = zip::ReadArchiveInPlace(c.archive, c.limits, c.convertBackslashes);
      largest = probe.Largest();
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.message);
    EXPECT_LT(largest, kSmallAllocation);
  }
  for (const Bytes& archive : ziptest::SoundArchives()) {
    const auto whole = zip::ReadArchive(archive, ziptest::kPluginLimits, true);
    ASSERT_TRUE(whole) << whole.error();
    const auto read = zip::ReadArchiveInPlace(archive, ziptest::kPluginLimits, true);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), whole->size());
    for (std::size_t i = 0; i < read->size(); ++i) {
      const zip::FileView& file = (*read)[i];
      EXPECT_EQ(file.name, (*whole)[i].name);
      EXPECT_EQ(std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end()), (*whole)[i].data);
      // An empty view has no bytes to locate, so its pointer is not examined and it counts as
      // lying in the archive.
      const bool inArchive = file.bytes.empty() ||
                             (file.bytes.data() >= archive.data() && file.bytes.data() < archive.data() + archive.size());
      // Works in both directions: a file viewed in the archive must have no buffer of its own, and
      // a file viewed elsewhere must have one.
      EXPECT_EQ(inArchive, file.unpacked.empty()) << file.name;
    }
  }
  const Bytes content = Noise(5000, 3);
  // The archive is kept in a named variable because the view of the stored file points into it and
  // must not outlive it. Both entries hold the same content, so the loop below can compare them
  // with one value.
  const Bytes archive = BuildArchive({Stored("s.bin", content), Deflated("d.bin", content)});
  // Not const, unlike the other results, because the list is moved out of it further down.
  auto read = zip::ReadArchiveInPlace(archive, ziptest::kMaterialLimits, false);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  EXPECT_TRUE((*read)[0].unpacked.empty());
  EXPECT_EQ((*read)[1].unpacked, content);
  // Moving the records keeps every view valid.
  const std::vector<zip::FileView> moved = std::move(*read);
  for (const zip::FileView& file : moved) {
    EXPECT_EQ(std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end()), content) << file.name;
  }
  RawEntry bad = Stored("second.txt", ToBytes("data"));
  bad.crc = 0;
  // A temporary archive will do here, since no view is used after the call and the error owns its
  // text.
  const auto damaged = zip::ReadArchiveInPlace(BuildArchive({Stored("first.txt", ToBytes("ok")), bad}),
                                               ziptest::kMaterialLimits, false);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error(), "The archive's 'second.txt' is damaged");
}

TEST(ZipReader, OneBadEntryRefusesTheWholeArchive) {
  RawEntry bad = Stored("second.txt", ToBytes("data"));
  bad.crc = 0;
  // The sound file comes first, so it has already passed its checks when the second one fails.
  // ReadArchive still returns no partial list, where ReadArchiveEach would have handed that file
  // over.
  const auto read = zip::ReadArchive(BuildArchive({Stored("first.txt", ToBytes("ok")), bad}),
                                     ziptest::kMaterialLimits, false);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "The archive's 'second.txt' is damaged");
}

}  // namespace
