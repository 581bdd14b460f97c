// The widget list's fuzz entry replayed over the reader's cases, every cut and some damaged
// forms of them, and hostile texts: each must be refused with one of the reader's messages or
// read into records within its limits (the entry aborts otherwise).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugincontract/support/WidgetListCases.h"

// Declared by hand with C linkage, so the linker matches the name alone: a changed parameter list
// in the definition would still link and must be repeated here.
extern "C" int WidgetListFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using plugincontract_testing::DeepArray;
using plugincontract_testing::NestedSections;
using plugincontract_testing::NestedTreeItems;
using plugincontract_testing::Repeat;

// Passes the length explicitly, so zero bytes inside the text reach the entry too.
int Replay(const std::string& text) {
  return WidgetListFuzzOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(WidgetListFuzzReplay, CasesTheirCutsAndDamagedFormsAreRefusedOrRead) {
  for (const auto& c : plugincontract_testing::WidgetListCases()) {
    SCOPED_TRACE(c.name);
    // Runs up to and including the full size, so the empty text and the whole case are replayed as
    // well.
    for (std::size_t length = 0; length <= c.text.size(); ++length) {
      ASSERT_EQ(Replay(c.text.substr(0, length)), 0) << length;
    }
    for (std::size_t at = 0; at < c.text.size(); ++at) {
      // Six JSON structure characters, a digit, and 0xFF, a byte that valid UTF-8 never contains.
      // A case of 2 bytes gives 16 damaged forms.
      for (const char replacement : {'"', '[', '{', '}', ']', ',', '1', '\xFF'}) {
        // A fresh copy for each replacement keeps the damage to one byte.
        std::string damaged = c.text;
        damaged[at] = replacement;
        ASSERT_EQ(Replay(damaged), 0) << at << " " << replacement;
      }
    }
  }
}

TEST(WidgetListFuzzReplay, HostileTextsAreRefusedOrRead) {
  const std::string deep = DeepArray(100'000);
  // The explicit 18 on the last text keeps the part after its zero byte, where a plain literal
  // would end. Each repeated row ends in a comma, so a final text widget has to close that list.
  const std::vector<std::string> texts = {
      std::string(100'000, '['),
      Repeat("{\"a\":", 100'000),
      deep,
      R"([{"kind":"section","children":)" + deep + "}]",
      R"([{"kind":"tree","items":[{"children":)" + deep + "}]}]",
      R"([{"kind":"canvas","shapes":[{"shape":"text","points":)" + deep + "}]}]",
      R"([{"kind":"text","unknown":)" + deep + "}]",
      NestedSections(64, R"("kind":"tree","items":)" + NestedTreeItems(64)),
      NestedSections(65, R"("kind":"tree","items":)" + NestedTreeItems(65)),
      NestedSections(66, R"("kind":"text")"),
      NestedSections(1, R"("kind":"tree","items":)" + NestedTreeItems(66)),
      "[" + Repeat(R"({"kind":"row","children":[{"kind":"spacing"}]},)", 20'000) + "{\"kind\":\"text\"}]",
      R"([{"kind":"number","index":1e308,"decimals":-1e308,"number":-1.7976931348623157e308,"width":1e39,)"
      R"("height":-1e39,"min":1e-320,"max":-0.0}])",
      R"([{"kind":"canvas","shapes":[{"shape":"circle","radius":1e300,"width":-1e300,"points":[[1e39,-1e39]]}]}])",
      "[{\"kind\":\"text\",\"text\":\"" + std::string(1u << 16, 'x') + "\"}]",
      "[{\"kind\":\"text\",\"text\":\"\\ud800\"}]",
      std::string("[{\"kind\":\"te\0xt\"}]", 18),
  };
  for (const std::string& text : texts) {
    // Some texts run to hundreds of thousands of bytes, so a failure shows just the first 60.
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_EQ(Replay(text), 0);
  }
}

}  // namespace
