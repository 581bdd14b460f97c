// The printable-character test of typed input.
#include <gtest/gtest.h>

#include "tools/TypedInput.h"

namespace tools {
namespace {

TEST(TypedInputTest, PrintableAsciiIsSpaceToTilde) {
  // The cases sit on both sides of each limit: 31 and 127 are refused, while space (32) and tilde
  // (126) pass. 0xFFFFFFFF checks the largest 32-bit value.
  const std::pair<char32_t, bool> cases[] = {
      {U'\0', false}, {U'\t', false}, {31, false},  {U' ', true},     {U'0', true},      {U'~', true},
      {127, false},   {0xA0, false},  {0xE9, false}, {0x1F600, false}, {0xFFFFFFFF, false},
  };
  for (const auto& [c, printable] : cases) EXPECT_EQ(IsPrintableAscii(c), printable) << static_cast<std::uint32_t>(c);
}

}  // namespace
}  // namespace tools
