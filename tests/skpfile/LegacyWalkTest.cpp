// The legacy walk's refusals and limits: the model's start, the slot base probe and its
// candidates, the counts of the walk, the page list and the page scan; hostile files fail
// or finish as stated in bounded memory, and every row is replayed through the legacy fuzz
// entry point.
#include <gtest/gtest.h>

#include <string>

#include "skpfile/Parse.h"
#include "skpfile/src/legacy/LegacyPages.h"
#include "skpfile/src/legacy/LegacyWalk.h"
#include "support/AllocationProbe.h"
#include "support/LegacyScenario.h"

extern "C" int SkpLegacyFuzzEntry(const std::uint8_t* data, std::size_t size);

namespace {

using namespace skptest;

std::string CauseOf(const std::exception_ptr& cause) {
  try {
    std::rethrow_exception(cause);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// The walk's failure: its message and stage, and the cause it carries.
std::string LegacyFailure(const Bytes& file) {
  try {
    (void)skpfile::parse_legacy(file, skpfile::ParseOptions{});
  } catch (const skpfile::SkpParseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("legacy .skp parse failed", 0), 0u) << e.what();
    EXPECT_EQ(e.stage, skpfile::ParseStage::legacy_walk);
    return e.cause ? CauseOf(e.cause) : "no cause";
  }
  return "parsed";
}

// A file of the given version whose stream `body` writes, behind 40 slots of earlier objects.
Bytes File(int major, const std::function<void(LegacyWriter&)>& body) {
  LegacyWriter w(major);
  w.Raw(SkpHeader("{" + std::to_string(major) + ".1.0}"));
  w.SkipSlots(40);
  body(w);
  return w.bytes();
}

// The layer list's header for a file without materials: unused u32, count.
void LayerHeader(LegacyWriter& w, std::uint32_t count) {
  w.Raw(U32(0));
  if (w.version() >= 17) w.Raw(Bytes{0});
  w.Raw(U32(count));
}

// One layer and the anchor naming it, ready for the definition count.
std::uint64_t OneLayer(LegacyWriter& w) {
  w.Raw(U32(0));  // no materials
  LayerHeader(w, 1);
  const std::uint64_t layer = w.Layer(u"A", {1, 2, 3});
  w.BackRef(layer);
  return layer;
}

struct Row {
  std::string what;
  Bytes file;
  std::string cause;  ///< "parsed" when the file reads
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  const auto material_count = [](std::uint32_t count) {
    return File(5, [count](LegacyWriter& w) {
      w.Raw(U32(count));
      w.Material(u"A", {1, 2, 3, 255});
      w.Material(u"B", {1, 2, 3, 255});
    });
  };
  rows.push_back({"material count 100001", material_count(100001), "implausible material count"});
  rows.push_back({"material count 100000", material_count(100000), "binary read exceeds buffer"});
  {
    Bytes early{0, 0};
    Append(early, Cat({U16(0xFFFF), U16(1), U16(9)}));
    for (const char c : std::string("CMaterial")) early.push_back(static_cast<std::uint8_t>(c));
    for (const char c : std::string("   {5.0}")) early.push_back(static_cast<std::uint8_t>(c));
    Append(early, Bytes(40, 1));
    rows.push_back({"material declaration at offset 2", early,
                    "no CMaterial or CLayer class record found"});
  }
  rows.push_back({"no header version", Bytes(200, 7), "invalid stoi argument"});
  rows.push_back({"version beyond int", Cat({SkpHeader("{99999999999.0}"), Bytes(40, 0)}),
                  "stoi argument out of range"});
  rows.push_back({"second material a back-reference", File(5, [](LegacyWriter& w) {
                    w.Raw(U32(2));
                    w.Material(u"A", {1, 2, 3, 255});
                    w.BackRef(3);
                  }),
                  "cannot bootstrap the slot base"});
  for (const std::uint32_t count : {0u, 100001u}) {
    rows.push_back({"probe layer count " + std::to_string(count), File(5, [count](LegacyWriter& w) {
                      w.Raw(U32(0));
                      LayerHeader(w, count);
                      w.Layer(u"A", {1, 2, 3});
                    }),
                    "implausible layer count in base probe"});
  }
  rows.push_back({"probe anchor names a probed layer", File(5, [](LegacyWriter& w) {
                    w.Raw(U32(0));
                    LayerHeader(w, 1);
                    w.Layer(u"A", {1, 2, 3});
                    w.BackRef(0x100001);
                  }),
                  "base probe: anchor resolved to CLayer"});
  rows.push_back({"walk layer count 100001", File(5, [](LegacyWriter& w) {
                    w.Raw(U32(1));
                    w.Material(u"A", {1, 2, 3, 255});
                    LayerHeader(w, 100001);
                    w.Layer(u"L", {1, 2, 3});
                  }),
                  "implausible layer count in base probe"});
  rows.push_back({"definition count 1000001", File(5, [](LegacyWriter& w) {
                    OneLayer(w);
                    w.Raw(Cat({U32(1000001), Bytes(40, 0)}));
                  }),
                  "invalid definition count"});
  rows.push_back({"definition count 1000000 is used", File(5, [](LegacyWriter& w) {
                    OneLayer(w);
                    w.Raw(Cat({U32(1000000), Bytes(40, 0)}));
                  }),
                  "binary read exceeds buffer"});
  rows.push_back({"root count 5000001", File(5, [](LegacyWriter& w) {
                    OneLayer(w);
                    w.Raw(Cat({U32(0), U32(5000001), Bytes(40, 0)}));
                  }),
                  "implausible root entity count"});
  rows.push_back({"root count 5000000, a few bytes", File(5, [](LegacyWriter& w) {
                    OneLayer(w);
                    w.Raw(Cat({U32(0), U32(5000000), Bytes(40, 0)}));
                  }),
                  "binary read exceeds buffer"});
  rows.push_back({"an empty model", File(5, [](LegacyWriter& w) {
                    OneLayer(w);
                    w.Raw(Cat({U32(0), U32(0)}));
                  }),
                  "parsed"});
  rows.push_back({"anchor names a material", File(5, [](LegacyWriter& w) {
                    w.Raw(U32(2));
                    const std::uint64_t material = w.Material(u"A", {1, 2, 3, 255});
                    w.Material(u"B", {1, 2, 3, 255});
                    LayerHeader(w, 1);
                    w.Layer(u"L", {1, 2, 3});
                    w.BackRef(material);
                  }),
                  "definition anchor is not a layer"});
  rows.push_back({"layer name of 2^32 units", File(5, [](LegacyWriter& w) {
                    w.Raw(U32(0));
                    LayerHeader(w, 1);
                    w.Begin("CLayer");
                    w.EntityBase();
                    w.Raw(Cat({Bytes{0xFF, 0xFE, 0xFF, 0xFF}, U16(0xFFFF), U32(0xFFFFFFFF), Bytes(64, 0x41)}));
                  }),
                  "legacy archive truncated"});
  {
    // Attribute containers, each the entity base of the one before, 100,000 deep.
    Bytes nest = Cat({U16(0xFFFF), U16(1), U16(19)});
    for (const char c : std::string("CAttributeContainer")) nest.push_back(static_cast<std::uint8_t>(c));
    for (int i = 0; i < 100000; ++i) Append(nest, U16(0x8000 | 43));
    rows.push_back({"100,000 nested objects", File(5, [&](LegacyWriter& w) {
                      w.Raw(U32(1));
                      w.Begin("CMaterial");
                      w.Raw(nest);
                    }),
                    "legacy objects nest deeper than 256 levels"});
  }
  {
    // 100,000 layers give 100,000 distinct slot bases; the material's container, a
    // back-reference behind every one of them, fails each walk at once.
    rows.push_back({"100,000 candidates", File(5, [](LegacyWriter& w) {
                      w.Raw(U32(1));
                      w.Begin("CMaterial");
                      w.BackRef(250000);
                      w.String(u"M");
                      w.Raw(Cat({U16(0), Bytes{1, 2, 3, 4}}));
                      w.String(u"");
                      w.Raw(Cat({Bytes(8, 0), F64(0), Bytes{0}}));
                      LayerHeader(w, 100000);
                      for (int i = 0; i < 100000; ++i) w.Layer(u"", {0, 0, 0});
                      w.BackRef(200000);
                    }),
                    "legacy backref to unknown slot"});
    // 3000 bases whose walks each read the whole file: the failed walks stop once they
    // have read 32 times the file between them.
    rows.push_back({"3000 candidates reading the whole file", File(3, [](LegacyWriter& w) {
                      w.Raw(Cat({U32(0), U32(0)}));
                      for (int i = 0; i < 3000; ++i) w.Layer(u"", {0, 0, 0});
                      w.BackRef(5000);
                    }),
                    "binary read exceeds buffer"});
  }
  return rows;
}

TEST(LegacyWalk, RefusalsAndLimits) {
  for (const Row& row : Rows()) {
    testing_support::AllocationProbe probe;
    const std::string cause = LegacyFailure(row.file);
    EXPECT_EQ(cause, row.cause) << row.what;
    // Nothing much larger than the file is ever allocated at once.
    EXPECT_LT(probe.Largest(), row.file.size() * 4 + 65536) << row.what;
  }
}

TEST(LegacyWalk, RowsReplayThroughTheFuzzEntry) {
  for (const Row& row : Rows()) EXPECT_EQ(SkpLegacyFuzzEntry(row.file.data(), row.file.size()), 0) << row.what;
  for (int major = 3; major <= 20; ++major) {
    const Bytes file = LegacyScenarioFile(major);
    EXPECT_EQ(SkpLegacyFuzzEntry(file.data(), file.size()), 0);
    for (const std::size_t cut : {file.size() / 3, file.size() / 2, file.size() - 40}) {
      EXPECT_EQ(SkpLegacyFuzzEntry(file.data(), cut), 0);
    }
  }
}

TEST(LegacyWalk, TheCandidateThatGotFurtherIsReported) {
  // Without materials both layers give a base; the first (from "Walls") is one off and fails
  // at the first edge use, the second reads on to the cut in the last root entity.
  const Bytes file = LegacyScenarioFile(5, 0);
  const std::size_t pages = [&] {
    for (std::size_t p = 0;; ++p) {
      if (std::string(file.begin() + p, file.begin() + p + 9) == "CViewPage") return p - 6;
    }
  }();
  const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(pages - 30));
  EXPECT_EQ(LegacyFailure(cut), "binary read exceeds buffer");
  EXPECT_EQ(LegacyFailure(file), "parsed");
}

// 24 layers give 24 slot bases, tried from the first layer's (23 above the writer's own
// numbering) down to the last one's (the writer's). The root's face has a loop whose edge use
// names the loop as a base `above` the writer's numbers it; every other candidate fails there
// with a mismatch. The root count then asks for `entities`.
struct CandidateFile {
  Bytes bytes;
  std::uint64_t face = 0;  ///< the face's slot as the base `above` numbers it
};

CandidateFile ManyCandidates(std::uint64_t above, std::uint32_t entities) {
  constexpr std::uint32_t kLayers = 24;
  CandidateFile out;
  out.bytes = File(5, [&](LegacyWriter& w) {
    w.Raw(U32(0));  // no materials
    LayerHeader(w, kLayers);
    std::uint64_t last = 0;
    for (std::uint32_t i = 0; i < kLayers; ++i) last = w.Layer(u"", {0, 0, 0});
    w.BackRef(last);
    w.Raw(Cat({U32(0), U32(entities)}));
    out.face = above + w.Face({[&] {
      w.Loop([&](std::uint64_t loop) { w.EdgeUse([&] { w.Null(); }, false, loop + above); });
    }});
  });
  return out;
}

std::string CauseKind(const Bytes& file) {
  try {
    (void)skpfile::parse_legacy(file, skpfile::ParseOptions{});
  } catch (const skpfile::SkpParseError& e) {
    try {
      std::rethrow_exception(e.cause);
    } catch (const std::out_of_range&) {
      return "range";
    } catch (const std::exception&) {
      return "other";
    }
  }
  return "parsed";
}

TEST(LegacyWalk, AmongManyCandidatesTheFurthestIsReported) {
  struct Case {
    const char* what;
    std::uint64_t above;
    std::uint32_t entities;
    std::string cause;
    std::string kind;
  };
  const Case cases[] = {
      // Only the matching walk reads past the edge use, to the end of the file.
      {"a middle candidate reads furthest", 11, 2, "binary read exceeds buffer", "range"},
      {"the first candidate reads furthest", 23, 2, "binary read exceeds buffer", "range"},
      {"the last candidate reads furthest", 0, 2, "binary read exceeds buffer", "range"},
      // All fail at the same edge use.
      {"no candidate matches", 50, 2, "edge-use parent mismatch", "other"},
      {"a middle candidate reads the file", 11, 1, "parsed", "parsed"},
  };
  for (const Case& c : cases) {
    const CandidateFile file = ManyCandidates(c.above, c.entities);
    EXPECT_EQ(LegacyFailure(file.bytes), c.cause) << c.what;
    EXPECT_EQ(CauseKind(file.bytes), c.kind) << c.what;
    if (c.cause != "parsed") continue;
    // The model is read in the numbering of the candidate that matched.
    const skpfile::RawParsed parsed = skpfile::parse_legacy(file.bytes, skpfile::ParseOptions{});
    ASSERT_EQ(parsed.root.geometry.faces.size(), 1u) << c.what;
    EXPECT_EQ(parsed.root.geometry.faces.begin()->first, static_cast<std::int64_t>(file.face)) << c.what;
  }
}

TEST(LegacyPages, CountsAndFallback) {
  struct Case {
    std::uint32_t extra;
    std::optional<std::uint32_t> count;
    std::size_t pages;
  };
  for (const Case c : {Case{0, std::nullopt, 2}, Case{9998, std::nullopt, 10000}, Case{9999, 10001, 0},
                       Case{0, 0, 0}, Case{0, 3, 0}}) {
    const auto parsed = skpfile::parse(LegacyScenarioFile(15, 2, nullptr, c.extra, c.count));
    ASSERT_TRUE(parsed) << parsed.error().what();
    EXPECT_EQ(parsed->pages.size(), c.pages) << c.extra;
  }
}

TEST(LegacyPages, ScanByPattern) {
  struct Case {
    const char* what;
    std::u16string name;
    std::uint32_t flags;
    Bytes hidden;  ///< the list and its end marker
    std::vector<std::uint64_t> layers;  ///< empty: no page
    bool page;
  };
  const std::u16string forty(40, u'n');
  const Case cases[] = {
      {"name of 1", u"a", 0xC00, {}, {}, true},
      {"name of 40", forty, 0xC00, {}, {}, true},
      {"name of 41", forty + u"x", 0xC00, {}, {}, false},
      {"two hidden layers", u"\u4E2D", 0xC20, Cat({U16(7), U16(8), U32(1)}), {7, 8}, true},
      {"list ended by 2", u"b", 0xC20, Cat({U16(7), U32(2)}), {}, false},
      {"other flags", u"c", 0xC01, {}, {}, false},
  };
  for (const Case& c : cases) {
    LegacyWriter w(5);
    w.Raw(Bytes(7, 0));
    w.Raw(Bytes{0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(c.name.size())});
    for (const char16_t u : c.name) w.Raw(U16(u));
    w.Raw(Cat({Bytes{0xFF, 0xFE, 0xFF, 0x00}, U32(c.flags)}));
    w.Begin("CCamera");
    w.Raw(Bytes(137, 0));
    w.Raw(U16(0));
    w.String(u"");
    w.Raw(Bytes(33, 0));  // a file without a version reads as a recent one
    w.Dib({9, 9});
    w.Raw(c.hidden);
    w.Raw(Bytes(8, 0));
    skpfile::detail::Archive table(w.bytes(), 5);
    table.next_slot = 100;
    for (const std::uint64_t s : {7, 8}) table.slots[s] = {false, "CLayer", nullptr};
    const auto pages = skpfile::detail::scan_pages_for_layers(table, 0);
    ASSERT_EQ(pages.size(), c.page ? 1u : 0u) << c.what;
    if (!c.page) continue;
    EXPECT_EQ(pages[0].hidden_layers, c.layers) << c.what;
    EXPECT_FALSE(pages[0].eye);
    if (c.name == u"\u4E2D") EXPECT_EQ(pages[0].name, "\xE4\xB8\xAD");
  }
}

// The scenario without its page list: the pages stand as the scan finds them, behind a page
// class of a schema the list reader does not know, and the file ends inside `cut`.
Bytes ScannedPagesFile(const Bytes& cut) {
  LegacyScenarioSlots slots;
  const Bytes scenario = LegacyScenarioFile(15, 2, &slots);
  std::size_t list = 0;
  while (std::string(scenario.begin() + static_cast<std::ptrdiff_t>(list),
                     scenario.begin() + static_cast<std::ptrdiff_t>(list + 9)) != "CViewPage") {
    ++list;
  }
  list -= 6 + 4;  // the declaration and the count before it
  LegacyWriter w(15);
  w.Raw(Bytes(scenario.begin(), scenario.begin() + static_cast<std::ptrdiff_t>(list)));
  const auto declaration = [&](std::uint16_t schema, const std::string& name) {
    w.Raw(Cat({U16(0xFFFF), U16(schema), U16(static_cast<std::uint16_t>(name.size()))}));
    w.Raw(Bytes(name.begin(), name.end()));
  };
  w.Raw(U32(2));
  declaration(14, "CViewPage");
  const auto page = [&](std::u16string_view name, const std::vector<std::uint64_t>& hidden) {
    w.String(name);
    w.String(u"");
    w.Raw(U32(hidden.empty() ? 0xC00 : 0xC20));
    declaration(5, "CCamera");
    w.Raw(Cat({Bytes(137, 0), U16(0)}));
    w.String(u"");
    w.Raw(Bytes(33, 0));
    declaration(3, "CDib");
    w.Raw(Cat({U32(0), U32(2), Bytes{9, 9}}));
    if (hidden.empty()) return;
    for (const std::uint64_t layer : hidden) w.BackRef(layer);
    w.Raw(U32(1));
  };
  page(u"Front", {});
  page(u"Top", {slots.hidden});
  w.Raw(cut);
  return w.bytes();
}

TEST(LegacyPages, AScanCutByTheEndKeepsThePagesFound) {
  struct Case {
    const char* what;
    Bytes cut;  ///< the last bytes of the file
  };
  LegacyWriter name(15);
  name.String(u"Side");
  name.String(u"");
  const Bytes flags = U32(0xC00);
  const Case cases[] = {
      {"nothing behind the pages", {}},
      {"a page name and no flags", name.bytes()},
      {"two bytes of flags", Cat({name.bytes(), Bytes(flags.begin(), flags.begin() + 2)})},
      {"three bytes of flags", Cat({name.bytes(), Bytes(flags.begin(), flags.begin() + 3)})},
      {"a candidate cut in its camera", Cat({name.bytes(), flags, U16(0xFFFF), U16(5)})},
  };
  for (const Case& c : cases) {
    const auto parsed = skpfile::parse(ScannedPagesFile(c.cut));
    ASSERT_TRUE(parsed) << c.what << ": " << parsed.error().what();
    ASSERT_EQ(parsed->pages.size(), 2u) << c.what;
    EXPECT_EQ(parsed->pages[0].name, "Front") << c.what;
    EXPECT_TRUE(parsed->pages[0].hidden_layers.empty()) << c.what;
    EXPECT_EQ(parsed->pages[1].name, "Top") << c.what;
    EXPECT_EQ(parsed->pages[1].hidden_layers, (std::vector<std::string>{"Hidden"})) << c.what;
  }
}

}  // namespace

namespace {

using namespace skptest;

// A page list of one page of schema 15 in a file of `major`: the header, the count, the
// page's class declaration, `body` (behind the flags) and the selected-page tag.
Bytes PageList(int major, std::uint32_t flags, const std::function<void(LegacyWriter&)>& body,
               const Bytes& selected = U16(0)) {
  LegacyWriter w(major);
  w.Raw(SkpHeader("{" + std::to_string(major) + ".0.0}"));
  w.Raw(U32(1));
  w.Begin("CViewPage", 15);
  w.Raw(Cat({U16(0), Bytes{0}}));
  w.String(u"Scene");
  w.String(u"");
  w.Raw(U32(flags));
  body(w);
  w.Raw(Bytes(21, 0));
  w.Raw(selected);
  return w.bytes();
}

void Style(LegacyWriter& w, std::uint32_t value_type) {
  w.Begin("CSkpStyle", 2);
  w.Raw(Cat({U16(0), Bytes{0}, Bytes(16, 0)}));
  w.String(u"Style");
  w.Raw(U32(0));
  w.String(u"");
  w.String(u"");
  w.Raw(Cat({U32(1), U32(0), U32(2), U32(1), Bytes{1}, U32(value_type), Bytes(8, 0)}));
}

TEST(LegacyPages, PageBlocksBySchemaAndFlags) {
  struct Case {
    const char* what;
    int major;
    std::uint32_t flags;
    std::function<void(LegacyWriter&)> body;
    Bytes selected;
    std::size_t pages;
  };
  const auto nothing = [](LegacyWriter&) {};
  const auto camera = [](LegacyWriter& w) {
    w.Begin("CCamera", 5);
    w.Raw(Cat({Doubles({1, 2, 3, 0, 0, 0, 0, 0, 1, 0, 0}), Bytes{1}, Doubles({30, 0}), Bytes(32, 0), U16(0)}));
    w.String(u"");
    w.Raw(Bytes(33, 0));
  };
  const auto options = [](int size) { return [size](LegacyWriter& w) { w.Raw(Bytes(size, 0)); w.Null(); }; };
  const Case cases[] = {
      {"no camera", 20, 0, nothing, U16(0), 1},
      {"a camera", 20, 1, camera, U16(0), 1},
      {"a null camera", 20, 1, [](LegacyWriter& w) { w.Null(); }, U16(0), 0},
      {"rendering options of 20", 20, 2, options(213 + 3), U16(0), 1},
      {"rendering options of 14", 14, 2, options(206 + 3), U16(0), 1},
      {"rendering options of 13", 13, 2, options(206 + 3), U16(0), 0},
      {"a style", 19, 2, [](LegacyWriter& w) { w.Raw(Bytes(212 + 3, 0)); Style(w, 7); }, U16(0), 1},
      {"a style value of type 2", 19, 2, [](LegacyWriter& w) { w.Raw(Bytes(212 + 3, 0)); Style(w, 2); },
       U16(0), 0},
      {"skipped blocks and lists", 18, 4 | 8 | 16 | 64,
       [](LegacyWriter& w) {
         w.Raw(Cat({Bytes(3, 0), U32(0), Bytes{0}}));
         w.String(u"");
         w.String(u"");
         w.Raw(Cat({Bytes(60, 0), Bytes(111, 0), Bytes{0}, U32(1), U16(5), U32(1), U16(6)}));
       },
       U16(0), 1},
      {"capture flags of 512", 20, 512, nothing, U16(0), 0},
      {"selected page a new object", 20, 0, nothing, U16(0x8001), 0},
      {"selected page a big back-reference", 20, 0, nothing, Cat({U16(0x7FFF), U32(9)}), 1},
  };
  for (const Case& c : cases) {
    const Bytes file = PageList(c.major, c.flags, c.body, c.selected);
    skpfile::detail::Archive walk(file, c.major);
    const auto pages = skpfile::detail::read_legacy_pages(walk, 0);
    ASSERT_EQ(pages.size(), c.pages) << c.what;
    if (c.pages == 1) EXPECT_EQ(pages[0].name, "Scene") << c.what;
    if (std::string(c.what) == "a camera") {
      ASSERT_TRUE(pages[0].eye);
      EXPECT_EQ(*pages[0].eye, (std::array<double, 3>{1, 2, 3}));
      EXPECT_EQ(pages[0].field_of_view, 30);
      EXPECT_FALSE(pages[0].parallel);
    }
  }
}

}  // namespace
