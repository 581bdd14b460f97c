// SHA-256 against the published vectors and against the machine's sha256sum.
#include <gtest/gtest.h>

#include <random>

#include "document/ExternalTool.h"
#include "document/Sha256.h"

namespace {

using testing_support::HasTool;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Checks the hasher along three routes: the one-call `Sha256Hex`, `Update` with whole or split
// text, and `Update` with pieces of random length. The results are compared with fixed hex digests
// or with what the command-line tool prints for the same bytes. `Digest` ends a message in the
// streaming tests, and several of them go on using the same hasher afterwards, so they depend on
// `Final` resetting it.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Changes the hasher: `Final` closes the message, so a second call with no `Update` in between
// gives the digest of the empty message.
std::string Digest(util::Sha256& hasher) {
  std::array<std::uint8_t, util::Sha256::kDigestSize> digest{};
  hasher.Final(digest);
  return util::ToHex(digest);
}

// Feeds `bytes` in pieces of random length (empty pieces included).
std::string DigestInPieces(std::span<const std::uint8_t> bytes, std::mt19937& random) {
  util::Sha256 hasher;
  std::uniform_int_distribution<std::size_t> pieceLength(0, 150);
  for (std::size_t at = 0; at < bytes.size();) {
    // The cap keeps the last piece inside the input. A draw of 0 passes an empty piece and leaves
    // `at` where it was, so the loop simply draws again. Pieces of up to 150 bytes can span more
    // than two 64-byte blocks.
    const std::size_t n = std::min(pieceLength(random), bytes.size() - at);
    hasher.Update(bytes.subspan(at, n));
    at += n;
  }
  return Digest(hasher);
}

struct Vector {
  const char* label;
  std::string message;
  const char* digest;
};

// Later tests pick entries by index (0 empty, 1 "abc", 2 the 448-bit message), so new vectors
// belong at the end.
const Vector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"896 bits",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "q"
     "rsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"one million a", std::string(1'000'000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, PublishedVectors) {
  std::mt19937 random(7);
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.label);
    EXPECT_EQ(util::Sha256Hex(AsBytes(v.message)), v.digest);
    util::Sha256 hasher;
    hasher.Update(std::string_view(v.message));
    EXPECT_EQ(Digest(hasher), v.digest);
    EXPECT_EQ(DigestInPieces(AsBytes(v.message), random), v.digest);
  }
}

TEST(Sha256, EverySplitOfOneInputGivesOneDigest) {
  std::string input(1000, '\0');
  // The cast keeps the low eight bits: indexes 0, 1 and 2 give bytes 7, 138 and 13 (269 - 256). As
  // 131 is odd, all 256 values occur before the pattern repeats.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 131 + 7);
  const std::string whole = util::Sha256Hex(AsBytes(input));
  util::Sha256 hasher;  // reused: Final must leave it ready for the next message
  // Both ends are included: at 0 the first `Update` is empty, at 1000 the second is.
  for (std::size_t split = 0; split <= input.size(); ++split) {
    hasher.Update(std::string_view(input).substr(0, split));
    hasher.Update(std::string_view(input).substr(split));
    ASSERT_EQ(Digest(hasher), whole) << "split at " << split;
  }
  hasher.Update(std::string_view("a"));
  hasher.Update(std::string_view("bc"));
  EXPECT_EQ(Digest(hasher), kVectors[1].digest);
}

TEST(Sha256, FinalResetsForTheNextMessage) {
  util::Sha256 hasher;
  hasher.Update(std::string_view("abc"));
  EXPECT_EQ(Digest(hasher), kVectors[1].digest);
  // Nothing was added since the last `Final`, so the empty message's digest is due; state left
  // from "abc" would show here.
  EXPECT_EQ(Digest(hasher), kVectors[0].digest);
  hasher.Update(std::string_view(kVectors[2].message));
  EXPECT_EQ(Digest(hasher), kVectors[2].digest);
  hasher.Update(std::string_view("leftover"));
  // `Init` has to drop the eight bytes already taken in, or the digest would be that of
  // "leftoverabc".
  hasher.Init();
  hasher.Update(std::string_view("abc"));
  EXPECT_EQ(Digest(hasher), kVectors[1].digest);
}

TEST(Sha256, MatchesSha256sumOnRandomFiles) {
  ASSERT_TRUE(HasTool("sha256sum")) << "sha256sum (Debian's coreutils) is needed for this test";
  TempDir dir;
  std::mt19937 random(20261221);
  // Lengths around the padding boundaries (55 fits one block, 56 needs two), then random ones.
  std::vector<std::size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 65'537};
  std::uniform_int_distribution<std::size_t> randomLength(0, 300'000);
  for (int i = 0; i < 8; ++i) lengths.push_back(randomLength(random));
  // Drawn as `int` because the standard does not allow byte-sized types for this distribution; the
  // range 0 to 255 makes the later cast lossless.
  std::uniform_int_distribution<int> byte(0, 255);
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(byte(random));
    const auto path = dir.Path() / ("f" + std::to_string(length));
    WriteBytes(path, data);
    const auto result = RunCommand("sha256sum " + ShellQuote(path.string()));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The tool prints the digest first and the file name after it; 32 bytes make 64 hex digits.
    const std::string expected = result.output.substr(0, 64);
    EXPECT_EQ(DigestInPieces(data, random), expected);
    EXPECT_EQ(util::Sha256Hex(data), expected);
  }
}

}  // namespace
