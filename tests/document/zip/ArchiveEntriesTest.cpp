// The entry-at-a-time form of the zip reader: the directory as declared, look-up without
// ASCII case, unpacking one entry, and the archive-level refusals it shares with ReadArchive.
#include <gtest/gtest.h>

#include "document/Zip.h"
#include "document/zip/RawZip.h"
#include "support/AllocationProbe.h"

namespace {

using namespace ziptest;

// Tests opening an archive by its directory and unpacking single entries, with archives whose
// headers are made to lie. Opening must refuse faults of the archive as a whole, with the same
// message as ReadArchive, while a fault of one entry must wait until that entry is unpacked. The
// later tests check that length and CRC are judged over large output, and that memory follows the
// data and not the declared size.
TEST(ArchiveEntries, ListsFindsAndUnpacks) {
  RawEntry badCrc = Stored("bad", ToBytes("xyz"));
  badCrc.crc = 7;
  RawEntry secret = Stored("secret", ToBytes("s"));
  secret.flags = 1;
  RawEntry other = Stored("other", ToBytes("o"));
  other.method = 12;
  const Bytes noise = Noise(5000, 4);
  const Bytes archive = BuildArchive({Stored("Dir/", {}), Stored("Dir/Stored.TXT", ToBytes("hello")),
                                      Deflated("deflated.bin", noise), Stored("\xC3\x89t\xC3\xA9", {1}),
                                      badCrc, secret, other, Stored("../outside", {2})});
  // Must succeed although entries 4, 5 and 6 can't be unpacked and entry 7 has a parent path: one
  // bad entry doesn't hide the others.
  const auto entries = zip::ArchiveEntries::Open(archive);
  ASSERT_TRUE(entries) << entries.error();
  const auto& list = entries->Entries();
  ASSERT_EQ(list.size(), 8u);
  EXPECT_TRUE(list[0].IsFolder());
  EXPECT_EQ(list[1].unpackedSize, 5u);
  EXPECT_EQ(list[2].unpackedSize, 5000u);
  EXPECT_EQ(list[2].method, 8);

  EXPECT_EQ(entries->Find("dir/stored.txt"), 1u);
  EXPECT_EQ(entries->Find("DIR/"), 0u);
  // Here only the t differs in case; the accented letters match byte for byte.
  EXPECT_EQ(entries->Find("\xC3\x89T\xC3\xA9"), 3u);
  EXPECT_FALSE(entries->Find("\xC3\xA9t\xC3\xA9"));  // only ASCII letters fold
  EXPECT_FALSE(entries->Find("missing"));
  EXPECT_EQ(entries->Find("../outside"), 7u);  // names are looked up, never used as paths

  EXPECT_EQ(entries->Unpack(1), ToBytes("hello"));
  EXPECT_EQ(entries->Unpack(2), noise);
  EXPECT_EQ(entries->Unpack(4).error(), "The archive's 'bad' is damaged");
  EXPECT_EQ(entries->Unpack(5).error(), "Encrypted zip archives aren't supported");
  EXPECT_EQ(entries->Unpack(6).error(),
            "The archive's 'other' uses a compression method that isn't supported");
}

TEST(ArchiveEntries, RefusesWhatReadArchiveRefusesOfTheDirectory) {
  const Bytes one = BuildArchive({Stored("a", ToBytes("x"))});
  struct Case {
    const char* name;
    Bytes archive;
    const char* error;
  };
  const Case cases[] = {
      {"empty", {}, "Not a zip archive"},
      {"split", BuildArchive({Stored("a", ToBytes("x"))}, EndWith([](RawEnd& e) { e.disk = 1; })),
       "Zip archives split into several parts aren't supported"},
      {"zip64",
       BuildArchive({Stored("a", ToBytes("x"))},
                    EndWith([](RawEnd& e) { e.directoryOffset = 0xFFFFFFFF; })),
       "ZIP64 archives aren't supported"},
      {"more entries than records",
       BuildArchive({Stored("a", ToBytes("x"))},
                    EndWith([](RawEnd& e) { e.entriesOnDisk = e.entryCount = 2; })),
       "The zip archive is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entries = zip::ArchiveEntries::Open(c.archive);
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error(), c.error);
    // 16 files and 1 MiB are far above what these archives hold, so the limits can't be what
    // refuses them.
    const auto read = zip::ReadArchive(c.archive, {16, 1 << 20}, false);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.error);
  }
  // The same entry with a true end record opens, so the changed end fields cause the refusals
  // above.
  EXPECT_TRUE(zip::ArchiveEntries::Open(one));
}

TEST(ArchiveEntries, DeflatedDataOfManyInflateSteps) {
  // Larger than one inflate window and several growth steps of the result: the CRC and the
  // length are judged over all of it.
  Bytes content = Noise(150'001, 6);
  // Noise hardly compresses and a run of one value compresses very well, so a single stream of
  // 300,001 bytes holds both kinds.
  content.insert(content.end(), 150'000, 7);
  const RawEntry whole = Deflated("whole", content);
  RawEntry badCrc = whole;
  badCrc.name = "crc";
  // One flipped bit, so the declared CRC is sure to differ from the real one.
  badCrc.crc = Crc(content) ^ 1u;
  RawEntry shorter = whole;
  shorter.name = "shorter";
  // Declares 300,000 bytes for 300,001; the next entry declares 300,002, so the length must fail
  // by one byte either way.
  shorter.unpackedSize = content.size() - 1;
  RawEntry longer = whole;
  longer.name = "longer";
  longer.unpackedSize = content.size() + 1;
  const Bytes archive = BuildArchive({whole, badCrc, shorter, longer});
  const auto entries = zip::ArchiveEntries::Open(archive);
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_EQ(entries->Unpack(0), content);
  EXPECT_EQ(entries->Unpack(1).error(), "The archive's 'crc' is damaged");
  EXPECT_EQ(entries->Unpack(2).error(), "The archive's 'shorter' is damaged");
  EXPECT_EQ(entries->Unpack(3).error(), "The archive's 'longer' is damaged");
}

TEST(ArchiveEntries, UnpackGrowsWithTheData) {
  RawEntry liar = Deflated("liar", Bytes(10, 3));
  liar.unpackedSize = 2'000'000'000;
  // 2,000,000,000 over 3,000,000 is about 667 to 1, under deflate's ceiling of about 1032 to 1.
  liar.payload.resize(3'000'000, 0);  // room for the declared ratio; inflate ends after 10
  const Bytes archive = BuildArchive({liar});
  const auto entries = zip::ArchiveEntries::Open(archive);
  ASSERT_TRUE(entries);
  // Made after the archive is built and opened, so those large buffers don't count.
  testing_support::AllocationProbe probe;
  EXPECT_FALSE(entries->Unpack(0));
  // Reserving the declared size up front would show here as one request of 2,000,000,000 bytes.
  EXPECT_LE(probe.Largest(), 64u * 1024);
}

}  // namespace
