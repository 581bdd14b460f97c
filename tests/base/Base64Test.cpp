/*
 * Checks base::EncodeBase64 on short texts, on the last two symbols of the alphabet and on every
 * byte value. Only encoding is under test, so the last case brings its own decoder.
 */
#include "base/Base64.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string Encode(std::string_view text) {
  return base::EncodeBase64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(Base64Test, TheStandardVectorsAndEveryPaddingLength) {
  struct Case {
    std::string_view in, out;
  };
  // "f" is 01100110: 011001 gives Z, the remaining 10 is filled up with zeros to 100000 for g, and
  // two = complete the group.
  const Case cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                        {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) EXPECT_EQ(Encode(c.in), c.out) << c.in;
}

TEST(Base64Test, HighBytesUseTheLastTwoLettersOfTheAlphabet) {
  // The first three bytes split into 62, 62, 63, 63 and the next three into 0, 1, 2, 3.
  const std::vector<std::uint8_t> bytes = {0xFB, 0xEF, 0xFF, 0x00, 0x10, 0x83};
  EXPECT_EQ(base::EncodeBase64(bytes), "++//ABCD");
  const std::vector<std::byte> one = {std::byte{0xFF}};
  EXPECT_EQ(base::EncodeBase64(one), "/w==");
}

TEST(Base64Test, EveryByteValueSurvivesARoundTripThroughALengthOfFourPerThree) {
  std::vector<std::uint8_t> bytes;
  // Since 7 is odd, each run of 256 steps hits every byte value once; the extra byte makes 769,
  // which ends in a padded group.
  for (int i = 0; i < 256 * 3 + 1; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  const std::string text = base::EncodeBase64(bytes);
  ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
  // Decode by hand to check every group.
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> back;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    // Old bits shifted out at the top do no harm, as at most the low 12 are still pending.
    bits = (bits << 6) | static_cast<std::uint32_t>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      back.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  EXPECT_EQ(back, bytes);
}

}  // namespace
