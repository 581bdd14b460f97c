// Limits of the model data walk: nesting depth, work and memory that grow with the input,
// and the fuzz entry point replaying every hostile row.
#include <gtest/gtest.h>

#include "skpfile/ModelData.h"
#include "support/AllocationProbe.h"
#include "support/HostileModelData.h"

// This entry takes bare model data, without a ZIP container around it. It is declared by hand, so
// its signature must be kept equal to the definition.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace skptest;
using skpfile::read_model_data;
using testing_support::AllocationProbe;

TEST(HostileModelData, NestingLimits) {
  struct Case {
    const char* name;
    Bytes modelData;
    const char* error;  // null: it parses
  };
  // Records and attribute dictionaries have separate limits of 256 with different messages. In
  // both, the place named is the outermost record, at offset 0, not the level at which the limit
  // was passed.
  const char* records =
      "records nest deeper than 256 levels | stage=tlv_walk | record=0/1 | tag= | offset=0x0";
  const char* attributes =
      "attribute records nest deeper than 256 levels | stage=tlv_walk | record=0/1 | tag=F601 | "
      "offset=0x0";
  // Rows come in pairs around the limit, 256 and 257, so a change by one in either direction
  // fails. The 100000-level rows show that the walk stops at the limit instead of using up the
  // stack.
  const Case cases[] = {
      {"records 256 levels", NestedRecords(256), nullptr},
      {"records 257 levels", NestedRecords(257), records},
      {"records 100000 levels", NestedRecords(100'000), records},
      // The model's entities record counts as the first level of the records below it.
      {"entities and 255 levels", Record("F601", NestedRecords(255)), nullptr},
      {"entities and 256 levels", Record("F601", NestedRecords(256)), records},
      {"attributes 256 levels", NestedAttributes(256), nullptr},
      {"attributes 257 levels", NestedAttributes(257), attributes},
      {"attributes 100000 levels", NestedAttributes(100'000), attributes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = read_model_data(c.modelData);
    // This has to stop the test on a mismatch, because error() below may be called only on a
    // failed result.
    ASSERT_EQ(parsed.has_value(), c.error == nullptr);
    if (c.error != nullptr) {
      EXPECT_STREQ(parsed.error().what(), c.error);
    }
  }
}

TEST(HostileModelData, ElevenMillionEmptyRecordsAreWalkedNotStored) {
  // The input is built before the probe starts, so the 1 MiB limit covers what the walk itself
  // allocates.
  const Bytes md = EmptyRecords(11'000'000);
  std::uint64_t last = 0;
  skpfile::ParseOptions options;
  // Each report overwrites the one before, so the check below needs the final report to count the
  // whole list, whatever the interval between reports.
  options.progress = [&](skpfile::ParseProgress p) { last = p.current; };
  AllocationProbe probe;
  const auto parsed = read_model_data(md, options);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(last, 11'000'000u);
  EXPECT_LT(probe.PeakInUse(), 1u << 20);  // a stored list of spans alone would be 176 MB
}

TEST(HostileModelData, DimensionScanStopsAtItsBudget) {
  const Bytes md = DimensionLeadsEverySixBytes(20'000);
  std::vector<std::string> warnings;
  skpfile::ParseOptions options;
  options.log = [&](skpfile::LogLevel level, std::string_view text) {
    if (level == skpfile::LogLevel::warning) warnings.emplace_back(text);
  };
  AllocationProbe probe;
  const auto parsed = read_model_data(md, options);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->dimensions.empty());
  // Running out of budget costs the dimensions and one warning, not the model. Comparing the whole
  // list also shows that the warning is not repeated.
  EXPECT_EQ(warnings, std::vector<std::string>{"Failed to parse dimensions"});
  EXPECT_LT(probe.PeakInUse(), 8 * md.size());
}

TEST(HostileModelData, NestingDoesNotMultiplyDecoding) {
  {
    SCOPED_TRACE("definitions keep their own entities only");
    // If a definition also gathered what lies in the definitions below it, 200 levels would store
    // 200 + 199 + ... + 1 = 20,100 vertices instead of 200.
    const auto parsed = read_model_data(NestedDefinitions(200));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->definitions.size(), 200u);
    for (const auto& [id, definition] : parsed->definitions) {
      ASSERT_EQ(definition.geometry.vertices.size(), 1u) << id;
      EXPECT_TRUE(definition.geometry.vertices.contains(1000 + id));
    }
  }
  {
    SCOPED_TRACE("an instance's records stop at a definition below it");
    const Bytes md = AlternatingInstancesAndDefinitions(120, 4096);
    AllocationProbe probe;
    const auto parsed = read_model_data(md);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->definitions.size(), 120u);
    const skpfile::RawInstance& inner = parsed->definitions.at(1).geometry.instances.at(0);
    ASSERT_FALSE(inner.records.empty());
    // The nested definition stays in the list as a stub: its tag and length are kept, its children
    // are not. A reader can see that it was there and find its content in the definitions map.
    const skpfile::TlvNode& nested = inner.records.back();
    EXPECT_EQ(nested.tag, "7C15");
    EXPECT_TRUE(nested.children.empty());
    EXPECT_GT(nested.length, 0u);
    // Copying every level's subtree again would hold 120 × 60 padded copies.
    EXPECT_LT(probe.PeakInUse(), 40 * md.size());
  }
  {
    SCOPED_TRACE("an edge use belongs to its nearest loop");
    const auto parsed = read_model_data(NestedLoops(200));
    ASSERT_TRUE(parsed);
    const skpfile::RawFace& face = parsed->root.geometry.faces.at(1);
    ASSERT_EQ(face.loops.size(), 200u);
    for (std::size_t i = 0; i < face.loops.size(); ++i) {
      ASSERT_EQ(face.loops[i].size(), 1u);
      // Loops come out from the outermost inwards, loop i holding edge i + 1. Without the
      // nearest-loop rule the outermost one would hold 200 uses.
      EXPECT_EQ(face.loops[i][0].edge_id, static_cast<std::int64_t>(i + 1));
    }
  }
}

TEST(HostileModelData, NestedDictionariesWithinTheBudget) {
  // Three levels flatten as they should; a hundred would be read a hundred times over.
  const auto shallow = read_model_data(NestedDictionaries(3));
  ASSERT_TRUE(shallow);
  const auto& attributes = shallow->root.geometry.instances.at(0).attributes;
  // Flattening lists an inner entry again under the levels above it: top has 4 entries and d1 has
  // 3, down to the single leaf in d3. The work thus grows with the square of the depth.
  EXPECT_EQ(attributes.at("top").size(), 4u);  // a1 and, flattened, a2, a3 and leaf
  EXPECT_EQ(attributes.at("d3").at("leaf").text, "x");
  EXPECT_EQ(attributes.at("d1").size(), 3u);

  // Past the budget the whole read fails, unlike the dimension scan, which gives up with a warning
  // and keeps the model.
  const auto deep = read_model_data(NestedDictionaries(100));
  ASSERT_FALSE(deep);
  EXPECT_STREQ(deep.error().what(),
               "attribute dictionaries read more than 16 times the bytes scanned | "
               "stage=tlv_walk | record=0/1 | tag=F601 | offset=0x0");
}

TEST(HostileModelData, FuzzEntryReplaysEveryRow) {
  for (const HostileRow& row : HostileRows()) {
    SCOPED_TRACE(row.name);
    AllocationProbe probe;
    EXPECT_EQ(LLVMFuzzerTestOneInput(row.modelData.data(), row.modelData.size()), 0);
    EXPECT_LT(probe.PeakInUse(), 64 * row.modelData.size() + (1u << 20));
  }
}

}  // namespace
