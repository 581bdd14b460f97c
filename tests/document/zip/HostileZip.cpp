// Hostile and damaged archives with the reader's expected refusal.
#include "document/zip/HostileZip.h"

namespace ziptest {
namespace {

// Builds two fixed tables for the zip reader's tests: archives it must refuse, each with limits,
// backslash mode and exact message, and archives it must accept. Nearly every refused archive
// starts from sound entries and has one thing changed, through With for an entry or EndWith for
// the end record, so that the message can be traced to that change. BuildArchive fills in true
// values for whatever a case leaves alone. Each table is built at the first call of its accessor
// and then shared.
constexpr const char* kDamaged = "The zip archive is damaged";

Bytes Text(std::string_view text) { return ToBytes(text); }

// The plain sound archive: the trailing-byte case damages a copy of it, and the sound list holds
// it as it is.
Bytes OneFile() { return BuildArchive({Stored("a.txt", Text("hello"))}); }

// Gives the cases in the order of the reader's concerns, from the end record to the local headers.
// Where a fault could trip two checks, the case keeps the other fields consistent, so the expected
// message belongs to one check.
std::vector<HostileCase> MakeHostileCases() {
  const auto M = kMaterialLimits;
  const auto P = kPluginLimits;
  std::vector<HostileCase> c;

  // Where the archive ends.
  c.push_back({"21 bytes", Bytes(21, 0), P, false, "Not a zip archive"});
  // An end record without a comment takes 22 bytes, so neither the 21 bytes above nor an empty
  // input can hold one.
  c.push_back({"empty input", {}, P, false, "Not a zip archive"});
  // Long enough for an end record, so length alone doesn't explain this refusal.
  c.push_back({"no end record", Noise(300, 1), P, false, "Not a zip archive"});
  {
    Bytes b = OneFile();
    // The end record declares no comment, so it now stops one byte short of the end. The reader
    // must want the record and its comment to reach exactly the last byte.
    b.push_back(0);
    c.push_back({"one byte after the end record", b, P, false, "Not a zip archive"});
  }
  {
    RawEnd end;
    end.comment = "note";
    // Declares 5 bytes for the 4 of "note", the opposite fault to the trailing byte: the comment
    // would run one byte past the end.
    end.commentLength = 5;
    c.push_back({"comment length past the end", BuildArchive({Stored("a", Text("x"))}, end), P,
                 false, "Not a zip archive"});
  }

  // Split and ZIP64.
  const char* split = "Zip archives split into several parts aren't supported";
  c.push_back({"split: disk 1",
               BuildArchive({Stored("a", Text("x"))}, EndWith([](RawEnd& e) { e.disk = 1; })), P,
               false, split});
  c.push_back(
      {"split: directory on disk 2",
       BuildArchive({Stored("a", Text("x"))}, EndWith([](RawEnd& e) { e.directoryDisk = 2; })), P,
       false, split});
  // Two entries in all but one on this disk: the disk numbers stay 0, and the differing counts
  // alone must mark the archive as split.
  c.push_back({"split: entries on this disk differ",
               BuildArchive({Stored("a", Text("x")), Stored("b", Text("y"))},
                            EndWith([](RawEnd& e) { e.entriesOnDisk = 1; })),
               P, false, split});
  const char* zip64 = "ZIP64 archives aren't supported";
  // 0xFFFF is the value that ZIP64 archives put in the 16-bit counts. Both counts are set alike,
  // since differing ones would mean a split archive.
  c.push_back(
      {"zip64: 65535 entries",
       BuildArchive({}, EndWith([](RawEnd& e) { e.entriesOnDisk = e.entryCount = 0xFFFF; })), P,
       false, zip64});
  // All bits set means that the real value is in a ZIP64 record. It must be recognised before the
  // range check, which would call the archive damaged, as it does for 0x7FFFFFFF below.
  c.push_back({"zip64: directory offset",
               BuildArchive({Stored("a", Text("x"))},
                            EndWith([](RawEnd& e) { e.directoryOffset = 0xFFFFFFFF; })),
               P, false, zip64});
  c.push_back({"zip64: directory size",
               BuildArchive({Stored("a", Text("x"))},
                            EndWith([](RawEnd& e) { e.directorySize = 0xFFFFFFFF; })),
               P, false, zip64});

  // File count.
  {
    std::vector<RawEntry> many;
    // One file more than the limit of 64, with distinct names so that the check for duplicates has
    // nothing to find.
    for (int i = 0; i < 65; ++i) many.push_back(Stored("f" + std::to_string(i), Text("x")));
    c.push_back({"65 files, most 64",
                 BuildArchive(many),
                 {64, M.maxUnpackedBytes},
                 false,
                 "The archive holds more than 64 files"});
  }

  // The central directory.
  c.push_back({"directory beyond the archive",
               BuildArchive({Stored("a", Text("x"))},
                            EndWith([](RawEnd& e) { e.directoryOffset = 0x7FFFFFFF; })),
               P, false, kDamaged});
  // The directory of one entry named "a" is 47 bytes; one more reaches into the end record.
  c.push_back(
      {"directory runs into the end record",
       BuildArchive({Stored("a", Text("x"))}, EndWith([](RawEnd& e) { e.directorySize = 48; })), P,
       false, kDamaged});
  // Both counts say 2, so the archive doesn't look split, but the directory's bytes end after one
  // record.
  c.push_back({"more entries than records",
               BuildArchive({Stored("a", Text("x"))},
                            EndWith([](RawEnd& e) { e.entriesOnDisk = e.entryCount = 2; })),
               P, false, kDamaged});
  c.push_back({"bad central signature",
               BuildArchive({Stored("a", Text("x"))},
                            EndWith([](RawEnd& e) { e.firstCentralSignature = 0x02014B51; })),
               P, false, kDamaged});
  // The declared directory (46 fixed bytes and a 13-byte name) ends inside the name.
  c.push_back({"name past the directory",
               BuildArchive({Stored("long-name.txt", Text("x"))},
                            EndWith([](RawEnd& e) { e.directorySize = 46 + 9; })),
               P, false, kDamaged});

  // Names.
  c.push_back(
      {"invalid UTF-8 flagged as UTF-8",
       BuildArchive({With(Stored("a\xC3(.txt", Text("x")), [](RawEntry& e) { e.flags = 0x0800; })}),
       P, false, "The zip archive has a file name that isn't valid UTF-8"});
  // C0 AF is a two-byte spelling of the slash, which UTF-8 forbids; a lenient decoder would let a
  // separator through. The literal is broken in two because the e of "etc" would otherwise be read
  // as another hex digit.
  c.push_back({"overlong UTF-8 flagged as UTF-8",
               BuildArchive({With(Stored("\xC0\xAF"
                                         "etc",
                                         Text("x")),
                                  [](RawEntry& e) { e.flags = 0x0800; })}),
               P, false, "The zip archive has a file name that isn't valid UTF-8"});
  // ED A0 80 would decode to U+D800, half of a surrogate pair, which has the right bit pattern but
  // is no character in UTF-8.
  c.push_back({"surrogate flagged as UTF-8",
               BuildArchive({With(Stored("\xED\xA0\x80", Text("x")),
                                  [](RawEntry& e) { e.flags = 0x0800; })}),
               P, false, "The zip archive has a file name that isn't valid UTF-8"});
  // The name as written into the archive, and as the message shows it after any conversion of
  // backslashes. Both are std::string because one name holds a zero byte, at which a C string
  // would end.
  struct Unsafe {
    const char* label;
    std::string stored;
    bool convert;
    std::string shown;
  };
  // With conversion on, names must be checked after it: "a\\..\\..\\b.txt" has no slash as stored,
  // yet becomes "a/../../b.txt", which climbs out of its folder.
  const Unsafe unsafe[] = {
      {"parent folder", "../evil.txt", false, "../evil.txt"},
      {"parent folder inside", "a/../../evil.txt", false, "a/../../evil.txt"},
      {"current folder", "./a.txt", false, "./a.txt"},
      {"absolute", "/etc/passwd", false, "/etc/passwd"},
      {"drive", "c:evil.txt", false, "c:evil.txt"},
      {"empty part", "a//b.txt", false, "a//b.txt"},
      {"backslash kept", "a\\b.txt", false, "a\\b.txt"},
      {"backslash converted to a parent folder", "a\\..\\..\\b.txt", true, "a/../../b.txt"},
      {"backslash converted to absolute", "\\windows\\x", true, "/windows/x"},
      {"empty name", "", false, ""},
      {"zero byte", std::string("a\0b", 3), false, std::string("a\0b", 3)},
      {"just a slash", "/", false, "/"},
  };
  // One archive for each name, so that an earlier refusal can't hide a later one.
  for (const Unsafe& u : unsafe) {
    c.push_back({std::string("unsafe name: ") + u.label,
                 BuildArchive({Stored(u.stored, Text("x"))}), kSkmLimits, u.convert,
                 "The archive's path '" + u.shown + "' leaves its folder"});
  }

  // Kinds of entry that are refused.
  c.push_back(
      {"encrypted",
       BuildArchive({With(Stored("secret.txt", Text("x")), [](RawEntry& e) { e.flags = 1; })}), P,
       false, "Encrypted zip archives aren't supported"});
  c.push_back({"symbolic link",
               BuildArchive({With(Stored("link", Text("/etc/passwd")),
                                  [](RawEntry& e) {
                                    // The high byte 3 marks the entry as made on Unix, which gives
                                    // the upper half of the external attributes its meaning as a
                                    // file mode.
                                    e.versionMadeBy = 0x031E;
                                    // A Unix mode whose type bits, 0xA000, say symbolic link; the
                                    // rest is permissions. The shift puts it in the upper 16 bits.
                                    e.externalAttributes = 0xA1FFu << 16;
                                  })}),
               P, false, "The archive's 'link' is a symbolic link, which isn't supported"});
  // The two equal names have another entry between them, so comparing neighbours alone wouldn't
  // find them.
  c.push_back({"duplicate names",
               BuildArchive({Stored("a/b.txt", Text("x")), Stored("c", Text("y")),
                             Stored("a/b.txt", Text("z"))}),
               P, false, "The archive holds 'a/b.txt' more than once"});
  // The stored names differ and become equal through the conversion, so duplicates must be judged
  // on converted names.
  c.push_back({"duplicate after backslash conversion",
               BuildArchive({Stored("a/b.txt", Text("x")), Stored("a\\b.txt", Text("z"))}),
               kSkmLimits, true, "The archive holds 'a/b.txt' more than once"});
  c.push_back({"unsupported method",
               BuildArchive({With(Stored("a.bz2", Text("x")), [](RawEntry& e) { e.method = 12; })}),
               P, false, "The archive's 'a.bz2' uses a compression method that isn't supported"});

  // Sizes beyond the limits; none of these may be allocated.
  c.push_back(
      {"declared size one byte over the material limit",
       BuildArchive({With(Stored("big", Text("x")),
                          [](RawEntry& e) { e.packedSize = e.unpackedSize = 41'943'041; })}),
       M, false, "The archive unpacks to more than 40 MB"});
  // Neither entry is over 1 MiB alone: 1,000 + (1,048,576 - 999) = 1,048,577, one byte over. The
  // second size must fail against the total, before its missing data is noticed.
  c.push_back(
      {"running total over the limit",
       BuildArchive({Stored("a", Noise(1000, 1)),
                     With(Stored("b", Text("x")),
                          [](RawEntry& e) { e.packedSize = e.unpackedSize = 1024 * 1024 - 999; })}),
       {16, 1024 * 1024},
       false,
       "The archive unpacks to more than 1 MB"});
  // The unpacked size stays at 1 byte, so the packed size must be held to the limit too. 2^31 is
  // also the first value that turns negative in a signed 32-bit integer.
  c.push_back({"compressed size of 2^31",
               BuildArchive({With(Deflated("a", Text("x")),
                                  [](RawEntry& e) { e.packedSize = 0x80000000u; })}),
               P, false, "The archive unpacks to more than 256 MB"});
  // Declares 512 MiB against a limit of 256 MiB, so the declared size is enough to refuse it
  // without inflating.
  c.push_back({"zip bomb over the limit",
               BuildArchive({With(Deflated("bomb.bin", Bytes(4096, 0)),
                                  [](RawEntry& e) { e.unpackedSize = 512u * 1024 * 1024; })}),
               P, false, "The archive unpacks to more than 256 MB"});
  // 40 MiB is exactly the material limit, so the size check passes. The 4,096 zero bytes pack into
  // a few dozen bytes at most, and deflate yields at most about 1032 bytes for each byte of input,
  // so the declared size is impossible.
  c.push_back({"zip bomb within the limit but beyond what deflate can yield",
               BuildArchive({With(Deflated("bomb.bin", Bytes(4096, 0)),
                                  [](RawEntry& e) { e.unpackedSize = 40u * 1024 * 1024; })}),
               M, false, "The archive's 'bomb.bin' is damaged"});

  // Sizes that disagree with the data.
  c.push_back(
      {"stored size larger than the data",
       BuildArchive({With(Stored("a", Text("0123456789")),
                          [](RawEntry& e) { e.packedSize = e.unpackedSize = 1024 * 1024; })}),
       M, false, kDamaged});
  // The stream is whole and ends properly after 1,000 bytes, so the fault shows only when the
  // output is compared with the declared 1,500.
  c.push_back({"deflated size larger than its output",
               BuildArchive({With(Deflated("a.txt", Noise(1000, 1)),
                                  [](RawEntry& e) { e.unpackedSize = 1500; })}),
               M, false, "The archive's 'a.txt' is damaged"});
  // Here the output has to be stopped at the declared 999 bytes and the one left over noticed;
  // cutting it off quietly would lose data.
  c.push_back({"deflated output longer than declared",
               BuildArchive({With(Deflated("a.txt", Noise(1000, 1)),
                                  [](RawEntry& e) { e.unpackedSize = 999; })}),
               M, false, "The archive's 'a.txt' is damaged"});
  c.push_back({"deflated empty output declared as one byte",
               BuildArchive({With(Deflated("a.txt", {}), [](RawEntry& e) { e.unpackedSize = 1; })}),
               M, false, "The archive's 'a.txt' is damaged"});
  // Stored data is copied as it is, so 10 packed bytes can't unpack to 9; the headers contradict
  // each other before any data is read.
  c.push_back({"stored sizes differ",
               BuildArchive({With(Stored("a", Text("0123456789")),
                                  [](RawEntry& e) { e.unpackedSize = 9; })}),
               M, false, kDamaged});

  // Damaged data.
  c.push_back({"stored CRC mismatch",
               BuildArchive({With(Stored("a.txt", Text("hello")), [](RawEntry& e) { e.crc = 1; })}),
               M, false, "The archive's 'a.txt' is damaged"});
  // The content is intact and the declared CRC differs in its top bit alone, so all 32 bits have
  // to be compared.
  c.push_back({"deflated CRC mismatch",
               BuildArchive({With(Deflated("d/a.txt", Noise(2000, 1)),
                                  [](RawEntry& e) { e.crc = Crc(e.content) ^ 0x80000000u; })}),
               M, false, "The archive's 'd/a.txt' is damaged"});
  // The low three bits of the first 0xFF announce a final block of the reserved type 3, so
  // inflating fails at once. The payload keeps its length, which leaves the headers true.
  c.push_back({"deflate stream garbage",
               BuildArchive({With(Deflated("a", Text("hello hello hello")),
                                  [](RawEntry& e) { e.payload.assign(e.payload.size(), 0xFF); })}),
               M, false, "The archive's 'a' is damaged"});
  // BuildArchive takes the packed size from the halved payload, so the archive's structure holds
  // and the stream simply stops before its final block ends.
  c.push_back({"deflate stream truncated",
               BuildArchive({With(Deflated("a", Noise(3000, 1)),
                                  [](RawEntry& e) { e.payload.resize(e.payload.size() / 2); })}),
               M, false, "The archive's 'a' is damaged"});
  // The size 0 and the CRC both fit empty content, but even an empty deflate stream needs a final
  // block, so no bytes at all must be refused.
  c.push_back({"empty deflate stream",
               BuildArchive({With(Deflated("a", {}), [](RawEntry& e) { e.payload.clear(); })}), M,
               false, "The archive's 'a' is damaged"});

  // Local headers.
  c.push_back(
      {"local header beyond the archive",
       BuildArchive({With(Stored("a", Text("x")), [](RawEntry& e) { e.localOffset = 0x10000; })}),
       M, false, kDamaged});
  // The directory is sound and points to the right place, so this fails only if the reader checks
  // the signature it finds there.
  c.push_back({"local header signature",
               BuildArchive({With(Stored("a", Text("x")),
                                  [](RawEntry& e) { e.localSignature = 0x04034B51; })}),
               M, false, kDamaged});
  // The directory still gives the name's true length of 1. The data begins after the length in the
  // local header, so 65,535 moves it beyond the archive.
  c.push_back({"local name length moves the data past the end",
               BuildArchive(
                   {With(Stored("a", Text("x")), [](RawEntry& e) { e.localNameLength = 0xFFFF; })}),
               M, false, kDamaged});
  return c;
}

// Guards against a reader that refuses too much: each archive here has a feature that is unusual
// but allowed.
std::vector<Bytes> MakeSoundArchives() {
  std::vector<Bytes> s;
  s.push_back(OneFile());
  // No entries at all: a bare end record of 22 bytes is a whole archive.
  s.push_back(BuildArchive({}));
  s.push_back(BuildArchive({Stored("docs/", {}), Stored("docs/readme.txt", Text("read me")),
                            Deflated("docs/big.bin", Bytes(100000, 7))}));
  // The local header holds zeros for CRC and sizes, so the reader must take them from the
  // directory.
  s.push_back(BuildArchive(
      {With(Deflated("d.txt", Noise(500, 1)), [](RawEntry& e) { e.dataDescriptor = true; })}));
  // The name isn't flagged as UTF-8, so the byte 0x81, which would be invalid there, is allowed.
  // The literal is split because the b would be read as a hex digit.
  s.push_back(BuildArchive({Stored("\x81"
                                   "ber.txt",
                                   Text("cp437"))},
                           EndWith([](RawEnd& e) { e.comment = "a comment"; })));
  // The case "backslash kept" expects such a name to be refused with conversion off, so this
  // archive depends on conversion being on.
  s.push_back(BuildArchive({Stored("dir\\file.txt", Text("x"))}));
  return s;
}

}  // namespace

// The static is filled once, at the first call, and lives until the program ends, so callers may
// keep references into it.
const std::vector<HostileCase>& HostileCases() {
  static const std::vector<HostileCase> cases = MakeHostileCases();
  return cases;
}

const std::vector<Bytes>& SoundArchives() {
  static const std::vector<Bytes> archives = MakeSoundArchives();
  return archives;
}

}  // namespace ziptest
