// The parse fuzz entry replayed over hostile SVG texts of the kind plugins may hand over as
// command icons: each must be refused with a message or parse into a usable image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "svg/Svg.h"

// Declared by hand, with C linkage and this exact signature, so that the linker finds the entry
// under its unmangled name. The entry takes a pointer and a length, so the bytes need no closing
// NUL.
extern "C" int SvgParseFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace std::string_literals;

// Zero or a negative count gives an empty string.
std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The root element is left open here, so an entry that appends no closing tag is itself a
// truncated document.
const std::string kOpen = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\">";

TEST(SvgFuzzReplay, HostileTextsAreRefusedOrRasterised) {
  // Entries pair a small fault with a large one: 10001 copies of "1," leave the last polygon point
  // without its y, while 3000 nested groups stress depth. The s suffix on the entry with \0
  // matters: without it the literal would end at the NUL and the second rectangle would be lost.
  const std::vector<std::string> texts = {
      "",
      "<svg",
      "<svg>",
      "<svg/>",
      kOpen,
      kOpen + "<rect width=\"10\" height=\"10\"/>",
      kOpen + "<path d=\"M 1 1 L\"/></svg>",
      kOpen + "<path d=\"M1e999 1e999 L-1e999 5 Z\" stroke=\"red\"/></svg>",
      kOpen + "<path d=\"M 0 0 A 1e308 1e308 0 1 1 10 10 a nan nan 0 0 0 1 1\"/></svg>",
      kOpen + "<path d=\"" + Repeat("M0 0C1 1 2 2 3 3", 5000) + "\" fill=\"#000\"/></svg>",
      kOpen + Repeat("<g transform=\"matrix(1,2,3,4,5,6,7,8,9,10,11,12)\">", 3000) +
          "<rect width=\"5\" height=\"5\"/>" + Repeat("</g>", 3000) + "</svg>",
      kOpen + "<rect width=\"5\" height=\"5\" fill=\"url(#missing)\" stroke=\"url(#\"/></svg>",
      kOpen +
          "<linearGradient id=\"a\" xlink:href=\"#a\"><stop offset=\"2\"/></linearGradient>"
          "<rect width=\"5\" height=\"5\" fill=\"url(#a)\"/></svg>",
      kOpen + "<rect width=\"5\" height=\"5\" stroke=\"#000\" stroke-dasharray=\"" + Repeat("1,", 200) + "1\"/></svg>",
      kOpen + "<rect width=\"5\" height=\"5\" fill=\"#fffffffffffffffff\" style=\"" + Repeat("fill:rgb(", 500) +
          "\"/></svg>",
      kOpen + "<rect width=\"5\" height=\"5\" fill=\"rgb(999999999999,-1e400,nan)\"/></svg>",
      kOpen + "<polygon points=\"" + Repeat("1,", 10001) + "\"/></svg>",
      kOpen + "<rect " + Repeat("a", 70000) + "=\"1\" width=\"5\" height=\"5\"/></svg>",
      kOpen + "<rect width=\"5\" height=\"5\" " + Repeat("style=\"fill:red\" ", 2000) + "/></svg>",
      kOpen + "<rect width=\"5\" height=\"5\" stroke=\"#000\" stroke-width=\"1e39\"/></svg>",
      kOpen + "<circle r=\"1e38\"/><ellipse rx=\"-1\" ry=\"3\"/><line x2=\"1e39\"/></svg>",
      "<svg width=\"1e30\" height=\"1e30\" viewBox=\"0 0 1e-30 1e-30\"><rect width=\"1\" height=\"1\"/></svg>",
      "<svg viewBox=\"0 0 0 0\" preserveAspectRatio=\"xMidYMid slice\"><rect width=\"1\" height=\"1\"/></svg>",
      kOpen + "<rect width=\"5\" height=\"5\"/>\0<rect width=\"9\" height=\"9\"/></svg>"s,
      "\xEF\xBB\xBF" + kOpen + "<!-- " + Repeat("-", 1000) + "<![CDATA[" + Repeat("<svg", 1000) + "</svg>",
      Repeat("<svg>", 20000),
      Repeat("<", 50000) + "svg",
  };
  for (const std::string& text : texts) {
    // The cut at 60 characters keeps entries such as the 100000-character run of open tags out of
    // a failure message.
    SCOPED_TRACE(text.substr(0, 60));
    // The size comes from the string and not from a search for NUL, so the bytes after an embedded
    // NUL are passed on too.
    EXPECT_EQ(SvgParseFuzzOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0);
  }
}

}  // namespace
