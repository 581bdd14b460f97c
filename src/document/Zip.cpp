// Zip reader and writer over byte buffers; zlib supplies raw inflate and CRC-32.
#include "document/Zip.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "platform/PathText.h"

namespace zip {
namespace {

// Signatures as U32 reads them, low byte first: the bytes 50 4B 03 04 in the file give 0x04034B50.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
// Sizes of the fixed parts only. Names, extra fields and comments follow them, with lengths stored
// inside the fixed part, so each must be bounds-checked separately.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagUtf8Names = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kVersion20 = 20;
constexpr std::uint16_t kDate1980 = 0x0021;  // 1 January 1980
constexpr std::uint8_t kHostUnix = 3;
// The file type bits of a Unix mode, which sits in the upper 16 bits of the external attributes.
constexpr std::uint32_t kUnixTypeMask = 0xF000;
constexpr std::uint32_t kUnixTypeSymlink = 0xA000;

// Entries at or above 2 GiB are refused by ReadEachFile, packed or unpacked, so the sizes it
// passes on fit zlib's 32-bit uInt counters.
constexpr std::uint64_t kMaxEntrySize = std::uint64_t{1} << 31;
constexpr std::uint64_t kMaxOffset = 0xFFFFFFFF;  // the ZIP64 marker value
constexpr std::size_t kMaxEntries = 0xFFFF;       // likewise

// Deflate emits at most 258 bytes for every two bits (a length code and a distance code of
// one bit each), so no genuine entry unpacks to more than 1032 times its compressed size.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Inflate output grows in steps from this size towards the declared size, so memory follows
// what the data really yields rather than what a header claims.
constexpr std::size_t kFirstInflateChunk = 64 * 1024;
// Inflate writes this much at a time into a window that stays in cache.
constexpr std::size_t kInflateWindow = 64 * 1024;

// kNotZip is for input without a usable end record; kDamaged is for input that has one but whose
// directory or local headers don't fit the buffer.
constexpr std::string_view kNotZip = "Not a zip archive";
constexpr std::string_view kDamaged = "The zip archive is damaged";

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCodePage437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::unexpected<std::string> Fail(std::string_view message) {
  return std::unexpected(std::string(message));
}

// ---- Names ----

void AppendUtf8(std::string& out, char32_t codePoint) {
  // Handles code points up to 0xFFFF, which is enough for the code page table. For example 0x2592
  // takes the last branch and becomes E2 96 92.
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

std::string CodePage437ToUtf8(std::string_view bytes) {
  std::string out;
  // Only a first guess: table characters from 0x800 up take three bytes, and the string then grows
  // by itself.
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // char may be signed, so without this cast a byte such as 0x81 could turn negative and miss
    // the table. As 0x81 it picks entry 1, U+00FC.
    const auto byte = static_cast<unsigned char>(c);
    AppendUtf8(out, byte < 0x80 ? char32_t{byte} : char32_t{kCodePage437[byte - 0x80]});
  }
  return out;
}

// Not empty, not absolute, no "\", ":" or zero byte, and after one trailing "/" is dropped,
// every "/"-separated part is non-empty and neither "." nor "..".
bool IsSafePath(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  // The explicit length 3 keeps the zero byte in the set; built from the plain literal, the view
  // would stop before it.
  if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  // Only one slash is dropped: "a/b/" passes as "a/b", while "a//" leaves "a/", whose last part is
  // empty and is refused.
  if (name.back() == '/') name.remove_suffix(1);
  while (true) {
    const std::size_t slash = name.find('/');
    // For the last part slash is npos, and substr then takes the whole rest, so that part is
    // tested before the function returns true.
    const std::string_view part = name.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

// ---- Little-endian access ----

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Size() const { return bytes_.size(); }
  // True when [offset, offset + length) lies inside the buffer.
  bool Has(std::uint64_t offset, std::uint64_t length) const {
    // Written with a subtraction because offset + length could wrap for large values. With 100
    // bytes, offset 10 and length 95, the test is 95 <= 90 and fails. The first comparison keeps
    // the subtraction from going below zero.
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // The U16, U32 and Bytes accessors don't check their range. Callers first establish it with Has
  // or through the size of the buffer.
  std::uint16_t U16(std::size_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  std::uint32_t U32(std::size_t offset) const {
    return std::uint32_t{U16(offset)} | (std::uint32_t{U16(offset + 2)} << 16);
  }
  std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t length) const {
    return bytes_.subspan(offset, length);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutU16(out, static_cast<std::uint16_t>(value));
  PutU16(out, static_cast<std::uint16_t>(value >> 16));
}

void PutBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  // An empty span gives 0, which is the CRC-32 of no data, so empty files need no special case.
  return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

// ---- Reading ----

// Where the end record starts: the last place with its signature whose comment length
// accounts for exactly the bytes after it.
std::optional<std::size_t> FindEndRecord(const ByteReader& in) {
  // Needs at least kEndRecordSize bytes, or this subtraction wraps; ReadEndRecord checks that
  // first.
  const std::size_t last = in.Size() - kEndRecordSize;
  const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  // Walks backwards from last down to first, both included. Comparing before the decrement lets
  // the loop stop at 0 without an unsigned wrap. In a 100-byte file last is 78, and a record at 70
  // counts only if its comment length is 8.
  for (std::size_t pos = last + 1; pos-- > first;) {
    if (in.U32(pos) == kEndRecordSignature && in.U16(pos + 20) == last - pos) return pos;
  }
  return std::nullopt;
}

// Raw deflate into exactly `unpackedSize` bytes whose CRC-32 is `crc`; nullopt for a damaged
// stream, any other length or another CRC. The data inflates into a small window, where its
// CRC is taken while the bytes are in cache, and is then appended to the result, whose
// capacity grows in doubling steps with what the data yields and never past `unpackedSize`:
// each byte of the result is written once, never zero-filled first.
std::optional<std::vector<std::uint8_t>> Inflate(std::span<const std::uint8_t> packed,
                                                 std::size_t unpackedSize, std::uint32_t crc) {
  z_stream stream{};
  // Negative window bits select raw deflate: zip entries carry no zlib header or checksum, which
  // is why the CRC is computed here.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  // Declared only after inflateInit2 succeeded, so that every return from here on releases zlib's
  // internal state.
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};

  // zlib declares next_in without const by default, but inflate only reads through it.
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());  // below 2^31, checked by the caller
  std::vector<std::uint8_t> window(std::min(unpackedSize, kInflateWindow));
  std::vector<std::uint8_t> out;
  uLong check = crc32_z(0, nullptr, 0);
  bool ended = false;
  while (!ended && out.size() < unpackedSize) {
    // The last round is cut to what is still missing, so out can't pass unpackedSize. For 100000
    // bytes the rounds offer 65536 and then at most 34464.
    const auto room = static_cast<uInt>(std::min(window.size(), unpackedSize - out.size()));
    stream.next_out = window.data();
    stream.avail_out = room;
    // A truncated stream can't loop forever: once the input is used up and no output comes,
    // inflate answers Z_BUF_ERROR, which is neither of the accepted results.
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      ended = true;
    } else if (result != Z_OK) {
      return std::nullopt;
    }
    // The bytes made are kept even when the stream has just ended, since the final call usually
    // delivers data as well.
    const std::size_t made = room - stream.avail_out;
    check = crc32_z(check, window.data(), made);
    if (out.capacity() - out.size() < made) {
      // The reserve comes before the insert so that the vector's own growth policy doesn't choose
      // the capacity. For 200000 bytes arriving in full windows, the requests are 65536, 131072
      // and then 200000, where the cap replaces the doubled 262144.
      out.reserve(std::min(unpackedSize, std::max({out.capacity() * 2, kFirstInflateChunk,
                                                   out.size() + made})));
    }
    out.insert(out.end(), window.begin(), window.begin() + static_cast<std::ptrdiff_t>(made));
  }
  if (!ended) {
    // The result is full: the stream must end here without a further byte.
    std::uint8_t extra = 0;
    // inflate can fill the output before it has read the end-of-stream code, so one more call is
    // needed to see it. The spare byte gives it somewhere to write; if the byte gets used, the
    // data is longer than declared. An empty deflated file skips the loop and is verified entirely
    // here.
    stream.next_out = &extra;
    stream.avail_out = 1;
    if (inflate(&stream, Z_NO_FLUSH) != Z_STREAM_END || stream.avail_out != 1) {
      return std::nullopt;
    }
  }
  // Also catches a stream that ended early: the loop leaves with ended set and out still short.
  if (out.size() != unpackedSize || static_cast<std::uint32_t>(check) != crc) return std::nullopt;
  return out;
}

std::string UnpackLimitMessage(const ReadLimits& limits) {
  // Whole megabytes, rounded down: a limit of 1.5 MB is reported as 1 MB.
  return fmt::format("The archive unpacks to more than {} MB",
                     limits.maxUnpackedBytes / (1024 * 1024));
}

// Where the central directory lies, from an end record that passed its checks.
struct DirectoryExtent {
  // Offsets count from the start of the archive buffer. ReadEndRecord ensures offset <= end and
  // that end doesn't pass the end record; whether entryCount records really fit is found out only
  // while walking them.
  std::size_t offset = 0;
  std::size_t end = 0;
  std::size_t entryCount = 0;
};

std::expected<DirectoryExtent, std::string> ReadEndRecord(const ByteReader& in) {
  // Must come before FindEndRecord, which subtracts the record size from the buffer size.
  if (in.Size() < kEndRecordSize) return Fail(kNotZip);
  const std::optional<std::size_t> endPos = FindEndRecord(in);
  if (!endPos) return Fail(kNotZip);

  const std::size_t e = *endPos;
  const std::uint16_t diskNumber = in.U16(e + 4);
  const std::uint16_t directoryDisk = in.U16(e + 6);
  const std::uint16_t entriesOnDisk = in.U16(e + 8);
  const std::uint16_t entryCount = in.U16(e + 10);
  const std::uint32_t directorySize = in.U32(e + 12);
  const std::uint32_t directoryOffset = in.U32(e + 16);
  if (diskNumber != 0 || directoryDisk != 0 || entriesOnDisk != entryCount) {
    return Fail("Zip archives split into several parts aren't supported");
  }
  // A field filled with ones says that the real value is in a ZIP64 record, so the largest value
  // of each field is refused along with it: at most 65534 entries are accepted.
  if (entryCount >= kMaxEntries || directorySize >= kMaxOffset || directoryOffset >= kMaxOffset) {
    return Fail("ZIP64 archives aren't supported");
  }
  // Added in 64 bits, because two 32-bit values could wrap to a small sum and pass. The directory
  // has to end at or before the end record.
  if (std::uint64_t{directoryOffset} + directorySize > e) return Fail(kDamaged);
  return DirectoryExtent{directoryOffset, std::size_t{directoryOffset} + directorySize,
                         entryCount};
}

// One central-directory record with its stored name bytes.
struct CentralRecord {
  std::uint16_t versionMadeBy = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t packedSize = 0;
  std::uint32_t unpackedSize = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t localOffset = 0;
  std::string rawName;
  std::size_t next = 0;  // where the following record starts
};

// The record at `pos`, which must lie inside the declared directory.
std::optional<CentralRecord> ReadCentralRecord(const ByteReader& in, const ByteReader& directory,
                                               std::uint64_t pos) {
  // Bounds are tested against directory but bytes are read from in. The offsets agree because
  // directory is a prefix of the same buffer. Has must come first, since U32 doesn't check its
  // range.
  if (!directory.Has(pos, kCentralHeaderSize) || in.U32(pos) != kCentralHeaderSignature) {
    return std::nullopt;
  }
  const std::size_t record = pos;
  CentralRecord r;
  r.versionMadeBy = in.U16(record + 4);
  r.flags = in.U16(record + 8);
  r.method = in.U16(record + 10);
  r.crc = in.U32(record + 16);
  r.packedSize = in.U32(record + 20);
  r.unpackedSize = in.U32(record + 24);
  const std::uint16_t nameLength = in.U16(record + 28);
  const std::uint16_t extraLength = in.U16(record + 30);
  const std::uint16_t commentLength = in.U16(record + 32);
  r.externalAttributes = in.U32(record + 38);
  r.localOffset = in.U32(record + 42);
  // The name has its own check because its length was only known after the fixed part had been
  // read.
  if (!directory.Has(record + kCentralHeaderSize, nameLength)) return std::nullopt;
  // The extra field and comment are skipped unread, so next may point past the directory. Reading
  // a further record there fails in the Has test at the top.
  r.next = record + kCentralHeaderSize + nameLength + extraLength + commentLength;
  const auto rawName = in.Bytes(record + kCentralHeaderSize, nameLength);
  r.rawName.assign(rawName.begin(), rawName.end());
  return r;
}

// Why an entry's data did not unpack: the archive's layout, or the entry's own bytes.
enum class UnpackFailure { ArchiveDamaged, EntryDamaged };

// The entry's packed bytes behind its local header.
std::optional<std::span<const std::uint8_t>> LocateData(const ByteReader& in,
                                                        std::uint32_t localOffset,
                                                        std::uint32_t packedSize) {
  // localOffset comes from the central record and may hold any 32-bit value, so the header's range
  // and signature are both tested before its lengths are used.
  if (!in.Has(localOffset, kLocalHeaderSize) || in.U32(localOffset) != kLocalHeaderSignature) {
    return std::nullopt;
  }
  // The name and extra lengths are taken from the local header, since its extra field may differ
  // in length from the one in the central record. The sum is made in 64 bits so that an offset
  // near 4 GiB doesn't wrap.
  const std::uint64_t dataOffset = std::uint64_t{localOffset} + kLocalHeaderSize +
                                   in.U16(localOffset + 26) + in.U16(localOffset + 28);
  if (!in.Has(dataOffset, packedSize)) return std::nullopt;
  return in.Bytes(dataOffset, packedSize);
}

// Stored or deflated data into exactly `unpackedSize` bytes whose CRC-32 is `crc`.
std::expected<std::vector<std::uint8_t>, UnpackFailure> UnpackData(
    std::span<const std::uint8_t> packed, std::uint16_t method, std::uint64_t unpackedSize,
    std::uint32_t crc) {
  if (method == kMethodStored) {
    // Stored data is its own unpacked form, so differing sizes mean contradictory headers,
    // reported as archive damage; a wrong CRC is blamed on the entry.
    if (packed.size() != unpackedSize) return std::unexpected(UnpackFailure::ArchiveDamaged);
    if (Crc32(packed) != crc) return std::unexpected(UnpackFailure::EntryDamaged);
    return std::vector<std::uint8_t>(packed.begin(), packed.end());
  }
  // A size that the compressed bytes cannot yield is refused before any buffer exists.
  if (unpackedSize > std::uint64_t{packed.size()} * kMaxDeflateRatio) {
    // For example, 100 packed bytes can yield at most 103200, so a declared size of 103201 ends
    // here.
    return std::unexpected(UnpackFailure::EntryDamaged);
  }
  std::optional<std::vector<std::uint8_t>> inflated = Inflate(packed, unpackedSize, crc);
  if (!inflated) return std::unexpected(UnpackFailure::EntryDamaged);
  return std::move(*inflated);
}

// The central directory's entries that are not folders: their names, as ReadArchive reads
// them, do not end in "/". Nullopt when a record does not lie inside the directory.
std::optional<std::uint64_t> CountFiles(const ByteReader& in, const ByteReader& directory,
                                        const DirectoryExtent& extent, bool convertBackslashes) {
  std::uint64_t files = 0;
  std::uint64_t pos = extent.offset;
  for (std::size_t index = 0; index < extent.entryCount; ++index) {
    const std::optional<CentralRecord> record = ReadCentralRecord(in, directory, pos);
    if (!record) return std::nullopt;
    pos = record->next;
    const std::string_view name = record->rawName;
    // Testing the raw bytes gives the same answer as testing the decoded name: in code page 437
    // "/" and "\" are plain ASCII, and bytes from 0x80 up become multi-byte sequences that never
    // end in either.
    const bool folder =
        !name.empty() && (name.back() == '/' || (convertBackslashes && name.back() == '\\'));
    if (!folder) ++files;
  }
  return files;
}

// ASCII letters folded to lower case; every other byte as it is.
std::string FoldAsciiCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Compares character ranges instead of calling tolower, so the result doesn't depend on the
    // locale and the bytes of multi-byte UTF-8 characters are untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Every check of ReadArchive, each file's packed bytes handed to `unpack(name, packed, method,
// unpackedSize, crc)`, which answers why they did not unpack.
template <typename Unpack>
std::expected<void, std::string> ReadEachFile(std::span<const std::uint8_t> archive, ReadLimits limits,
                                              bool convertBackslashes, Unpack&& unpack) {
  const ByteReader in(archive);
  const auto extent = ReadEndRecord(in);
  if (!extent) return std::unexpected(extent.error());
  // Central-directory records must lie inside the directory that the end record declares.
  const ByteReader directory(archive.first(extent->end));
  // Folder records count towards maxFiles unless filesOnly is set. Either way the limit is applied
  // before any entry is unpacked.
  std::uint64_t counted = extent->entryCount;
  if (limits.filesOnly) {
    const auto files = CountFiles(in, directory, *extent, convertBackslashes);
    if (!files) return Fail(kDamaged);
    counted = *files;
  }
  if (counted > limits.maxFiles) {
    return std::unexpected(fmt::format("The archive holds more than {} files", limits.maxFiles));
  }

  std::unordered_set<std::string> names;
  std::uint64_t totalUnpacked = 0;
  std::uint64_t pos = extent->offset;
  for (std::size_t index = 0; index < extent->entryCount; ++index) {
    // Records have variable length, so they can only be walked in order, each giving the start of
    // the next; one bad record therefore ends the whole read.
    const std::optional<CentralRecord> record = ReadCentralRecord(in, directory, pos);
    if (!record) return Fail(kDamaged);
    pos = record->next;
    const std::uint16_t flags = record->flags;
    const std::uint16_t method = record->method;
    const std::uint32_t unpackedSize = record->unpackedSize;

    std::string name = record->rawName;
    // The bytes decide before the flag does: a valid UTF-8 name is taken as it is, flagged or not.
    // Only an invalid one is read as code page 437, and if it was flagged as UTF-8 the archive is
    // refused.
    if (!platform::IsValidUtf8(name)) {
      if (flags & kFlagUtf8Names)
        return Fail("The zip archive has a file name that isn't valid UTF-8");
      name = CodePage437ToUtf8(name);
    }
    // Has to precede IsSafePath, which refuses every backslash. Converted first, "a\b.txt" passes
    // as "a/b.txt", while "..\x" becomes "../x" and is still refused.
    if (convertBackslashes) std::ranges::replace(name, '\\', '/');
    if (!IsSafePath(name)) {
      return std::unexpected(fmt::format("The archive's path '{}' leaves its folder", name));
    }
    if (flags & kFlagEncrypted) return Fail("Encrypted zip archives aren't supported");
    // The upper byte of versionMadeBy names the host system, and only for Unix are the upper
    // attribute bits read as a mode. Attributes 0xA1FF0000 give mode 0xA1FF, whose type bits are
    // 0xA000, a symbolic link.
    if ((record->versionMadeBy >> 8) == kHostUnix &&
        ((record->externalAttributes >> 16) & kUnixTypeMask) == kUnixTypeSymlink) {
      return std::unexpected(
          fmt::format("The archive's '{}' is a symbolic link, which isn't supported", name));
    }
    // back() is valid because IsSafePath has refused empty names. Folders still go through the
    // path, encryption and link checks above, but their data is never looked at and they may
    // repeat.
    if (name.back() == '/') continue;  // a folder
    if (names.contains(name)) {
      return std::unexpected(fmt::format("The archive holds '{}' more than once", name));
    }
    if (method != kMethodStored && method != kMethodDeflated) {
      return std::unexpected(
          fmt::format("The archive's '{}' uses a compression method that isn't supported", name));
    }
    // Declared sizes are enough for the limit, because unpacking fails unless it yields exactly
    // that many bytes. The 64-bit total can't wrap: there are fewer than 65535 entries, each under
    // 2 GiB.
    if (record->packedSize >= kMaxEntrySize || unpackedSize >= kMaxEntrySize ||
        totalUnpacked + unpackedSize > limits.maxUnpackedBytes) {
      return std::unexpected(UnpackLimitMessage(limits));
    }
    totalUnpacked += unpackedSize;

    const auto packed = LocateData(in, record->localOffset, record->packedSize);
    if (!packed) return Fail(kDamaged);
    // name is passed as an lvalue, so a callback that takes a string by value gets a copy. The
    // original is still needed for the error message and the duplicate set below.
    const std::expected<void, UnpackFailure> unpacked =
        unpack(name, *packed, method, std::uint64_t{unpackedSize}, record->crc);
    if (!unpacked) {
      if (unpacked.error() == UnpackFailure::ArchiveDamaged) return Fail(kDamaged);
      return std::unexpected(fmt::format("The archive's '{}' is damaged", name));
    }
    // Done last because it moves name away. From here on, a later entry with the same converted
    // name is refused.
    names.insert(std::move(name));
  }
  return {};
}

}  // namespace

// Entries reach take in directory order, each as soon as its own checks pass. An error in a later
// entry doesn't recall the earlier ones, so the caller must be ready to discard what it has
// already taken.
std::expected<void, std::string> ReadArchiveEach(std::span<const std::uint8_t> archive,
                                                 ReadLimits limits, bool convertBackslashes,
                                                 const std::function<void(ZipEntry&&)>& take) {
  return ReadEachFile(archive, limits, convertBackslashes,
                      [&](std::string name, std::span<const std::uint8_t> packed, std::uint16_t method,
                          std::uint64_t unpackedSize, std::uint32_t crc) -> std::expected<void, UnpackFailure> {
                        auto data = UnpackData(packed, method, unpackedSize, crc);
                        if (!data) return std::unexpected(data.error());
                        take(ZipEntry{std::move(name), std::move(*data)});
                        return {};
                      });
}

std::expected<std::vector<FileView>, std::string> ReadArchiveInPlace(std::span<const std::uint8_t> archive,
                                                                     ReadLimits limits, bool convertBackslashes) {
  std::vector<FileView> files;
  const auto read = ReadEachFile(
      archive, limits, convertBackslashes,
      [&](std::string name, std::span<const std::uint8_t> packed, std::uint16_t method, std::uint64_t unpackedSize,
          std::uint32_t crc) -> std::expected<void, UnpackFailure> {
        FileView file{std::move(name), {}, {}};
        // Repeats the stored-data checks of UnpackData, because calling that would copy the bytes.
        // The view points into archive instead, so the archive's buffer must outlive the returned
        // files.
        if (method == kMethodStored) {
          if (packed.size() != unpackedSize) return std::unexpected(UnpackFailure::ArchiveDamaged);
          if (Crc32(packed) != crc) return std::unexpected(UnpackFailure::EntryDamaged);
          file.bytes = packed;
        } else {
          auto data = UnpackData(packed, method, unpackedSize, crc);
          if (!data) return std::unexpected(data.error());
          file.unpacked = std::move(*data);
          // The view refers to the entry's own unpacked buffer. Moving a vector hands over its
          // heap buffer, so the view stays valid when file is moved into the list below; a plain
          // member copy would still view the original's buffer.
          file.bytes = file.unpacked;
        }
        files.push_back(std::move(file));
        return {};
      });
  if (!read) return std::unexpected(read.error());
  return files;
}

std::expected<std::vector<ZipEntry>, std::string> ReadArchive(std::span<const std::uint8_t> archive,
                                                              ReadLimits limits,
                                                              bool convertBackslashes) {
  std::vector<ZipEntry> entries;
  const auto read = ReadArchiveEach(archive, limits, convertBackslashes,
                                    [&](ZipEntry&& entry) { entries.push_back(std::move(entry)); });
  // On failure the entries collected so far are dropped with the local vector, so the caller gets
  // either all files or an error.
  if (!read) return std::unexpected(read.error());
  return entries;
}

// Only indexes the directory: names stay as stored, without conversion or path checks, and folders
// and entries of any method are listed too. Local headers and data aren't touched until Unpack.
std::expected<ArchiveEntries, std::string> ArchiveEntries::Open(
    std::span<const std::uint8_t> archive) {
  const ByteReader in(archive);
  const auto extent = ReadEndRecord(in);
  if (!extent) return std::unexpected(extent.error());
  const ByteReader directory(archive.first(extent->end));
  ArchiveEntries result;
  result.archive_ = archive;
  result.entries_.reserve(extent->entryCount);
  std::uint64_t pos = extent->offset;
  for (std::size_t index = 0; index < extent->entryCount; ++index) {
    std::optional<CentralRecord> record = ReadCentralRecord(in, directory, pos);
    if (!record) return Fail(kDamaged);
    pos = record->next;
    EntryInfo info;
    info.name = std::move(record->rawName);
    info.packedSize = record->packedSize;
    info.unpackedSize = record->unpackedSize;
    info.method = record->method;
    info.flags = record->flags;
    info.crc = record->crc;
    info.localOffset = record->localOffset;
    // Must run before info is moved away. try_emplace keeps the first of several names that differ
    // only in ASCII case, so with "A.txt" at 0 and "a.TXT" at 3, Find returns 0 for both; entry 3
    // is reachable by index only. The stored index matches the position in entries_ because each
    // round adds exactly one entry.
    result.byFoldedName_.try_emplace(FoldAsciiCase(info.name), index);
    result.entries_.push_back(std::move(info));
  }
  return result;
}

std::optional<std::size_t> ArchiveEntries::Find(std::string_view name) const {
  // The query is folded in the same way as the keys, so the lookup ignores ASCII case but treats
  // other letters exactly.
  const auto it = byFoldedName_.find(FoldAsciiCase(name));
  if (it == byFoldedName_.end()) return std::nullopt;
  return it->second;
}

std::expected<std::vector<std::uint8_t>, std::string> ArchiveEntries::Unpack(
    std::size_t index) const {
  const EntryInfo& entry = entries_.at(index);
  // Checked here rather than in Open, so that an archive with an encrypted or unusually compressed
  // entry can still be listed and its other entries unpacked.
  if (entry.flags & kFlagEncrypted) return Fail("Encrypted zip archives aren't supported");
  if (entry.method != kMethodStored && entry.method != kMethodDeflated) {
    return std::unexpected(fmt::format(
        "The archive's '{}' uses a compression method that isn't supported", entry.name));
  }
  const ByteReader in(archive_);
  // The casts lose nothing, since Open filled both values from 32-bit fields.
  const auto packed = LocateData(in, static_cast<std::uint32_t>(entry.localOffset),
                                 static_cast<std::uint32_t>(entry.packedSize));
  if (!packed) return Fail(kDamaged);
  auto data = UnpackData(*packed, entry.method, entry.unpackedSize, entry.crc);
  if (!data) return std::unexpected(fmt::format("The archive's '{}' is damaged", entry.name));
  return std::move(*data);
}

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> WriteArchive(
    std::span<const ZipEntry> entries) {
  constexpr std::string_view kTooLarge =
      "The archive would be too large for a zip archive without ZIP64";
  // 65535 itself is refused, as ReadEndRecord takes that count for the ZIP64 marker.
  if (entries.size() >= kMaxEntries) return Fail("Too many files for a zip archive");

  // Local records go straight into the output, the central directory into its own buffer
  // that is appended at the end.
  std::uint64_t outputSize = kEndRecordSize;
  for (const ZipEntry& entry : entries) {
    // The name is counted twice because it appears in the local and the central record. One
    // 10-byte file named "a.txt" gives 22 + 30 + 46 + 10 + 10 = 118 bytes in all.
    outputSize += kLocalHeaderSize + kCentralHeaderSize + 2 * entry.name.size() + entry.data.size();
  }
  std::vector<std::uint8_t> files;
  // Skipped for an oversized total, so that memory isn't claimed for an archive that will be
  // refused below.
  if (outputSize <= kMaxOffset) files.reserve(outputSize);
  std::vector<std::uint8_t> directory;
  // Holds views into entries, not copies, which works because entries isn't changed during the
  // call.
  std::unordered_set<std::string_view> names;
  for (const ZipEntry& entry : entries) {
    const std::string_view name = entry.name;
    // The empty test must come first, since back() needs a character. A trailing slash is refused
    // separately because IsSafePath accepts it for folders. The length limit protects the 16-bit
    // cast below.
    if (name.empty() || name.back() == '/' || !IsSafePath(name) || !platform::IsValidUtf8(name) ||
        name.size() > 0xFFFF) {
      return std::unexpected(fmt::format("'{}' isn't a valid path in a zip archive", name));
    }
    if (!names.insert(name).second) {
      return std::unexpected(fmt::format("The archive would hold '{}' more than once", name));
    }
    // Taken before the header is appended, so it is where this entry's local record starts; the
    // central record stores it further down.
    const std::uint64_t offset = files.size();
    // Runs before the casts, so size and offset can't be truncated. The limits are exclusive
    // because 0xFFFFFFFF is the ZIP64 marker.
    if (entry.data.size() > 0xFFFFFFFE ||
        offset + kLocalHeaderSize + name.size() + entry.data.size() >= kMaxOffset) {
      return Fail(kTooLarge);
    }
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    const auto nameLength = static_cast<std::uint16_t>(name.size());
    const std::uint32_t crc = Crc32(entry.data);
    const auto nameBytes =
        std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());

    PutU32(files, kLocalHeaderSignature);
    PutU16(files, kVersion20);
    // Set for every entry, which is correct because the name has already been checked as valid
    // UTF-8.
    PutU16(files, kFlagUtf8Names);
    PutU16(files, kMethodStored);
    PutU16(files, 0);  // time
    PutU16(files, kDate1980);
    PutU32(files, crc);
    // Packed and unpacked size are the same number because the data is stored, not deflated;
    // UnpackData requires them to match.
    PutU32(files, size);
    PutU32(files, size);
    PutU16(files, nameLength);
    PutU16(files, 0);  // extra field length
    PutBytes(files, nameBytes);
    PutBytes(files, entry.data);

    PutU32(directory, kCentralHeaderSignature);
    PutU16(directory, kVersion20);  // made by MS-DOS, version 2.0
    PutU16(directory, kVersion20);
    PutU16(directory, kFlagUtf8Names);
    PutU16(directory, kMethodStored);
    PutU16(directory, 0);  // time
    PutU16(directory, kDate1980);
    PutU32(directory, crc);
    PutU32(directory, size);
    PutU32(directory, size);
    PutU16(directory, nameLength);
    PutU16(directory, 0);  // extra field length
    PutU16(directory, 0);  // comment length
    PutU16(directory, 0);  // disk number
    PutU16(directory, 0);  // internal attributes
    PutU32(directory, 0);  // external attributes
    PutU32(directory, static_cast<std::uint32_t>(offset));
    PutBytes(directory, nameBytes);
  }
  // Covers the directory, which the per-entry check leaves out. Both parts together stay below the
  // marker value, so the casts below keep their values.
  if (std::uint64_t{files.size()} + directory.size() >= kMaxOffset) return Fail(kTooLarge);

  const auto count = static_cast<std::uint16_t>(entries.size());
  const auto directoryOffset = static_cast<std::uint32_t>(files.size());
  const auto directorySize = static_cast<std::uint32_t>(directory.size());
  // Moving keeps the capacity reserved above, which already includes the directory and end record,
  // so appending them needs no new buffer.
  std::vector<std::uint8_t> out = std::move(files);
  PutBytes(out, directory);
  PutU32(out, kEndRecordSignature);
  PutU16(out, 0);  // this disk
  PutU16(out, 0);  // disk of the central directory
  // The entry count goes in twice, for this disk and for the whole archive; ReadEndRecord refuses
  // archives where the two differ.
  PutU16(out, count);
  PutU16(out, count);
  PutU32(out, directorySize);
  PutU32(out, directoryOffset);
  PutU16(out, 0);  // comment length
  return out;
}

}  // namespace zip
