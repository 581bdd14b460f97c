// Plugin-data merging: which map comes back, and that the kept map's values win.
#include <gtest/gtest.h>

#include <memory>

#include "model/src/topology/PluginDataMerge.h"

namespace model::testing {
namespace {

using detail::PluginDataMap;
using detail::SharedPluginData;

// Each call makes a new object, so two maps with equal entries still have different addresses. The
// tests below depend on that to tell which input came back.
SharedPluginData Map(PluginDataMap entries) {
  return std::make_shared<const PluginDataMap>(std::move(entries));
}

TEST(PluginDataMerge, ReturnsAnInputWheneverNothingIsAdded) {
  const SharedPluginData a = Map({{"p", "1"}, {"q", "2"}});
  const SharedPluginData sameEntries = Map({{"p", "1"}, {"q", "2"}});
  const SharedPluginData subset = Map({{"p", "other"}});
  const SharedPluginData empty = Map({});
  struct Case {
    const char* name;
    SharedPluginData kept;
    SharedPluginData other;
    SharedPluginData expected;
  };
  // In "other adds no key" the value for "p" differs, yet the kept map itself is expected, since
  // only missing keys count as additions.
  const Case cases[] = {
      {"other absent", a, nullptr, a},
      {"other empty", a, empty, a},
      {"same object", a, a, a},
      {"equal entries", a, sameEntries, a},
      {"kept absent", nullptr, a, a},
      {"kept empty", empty, a, a},
      {"other adds no key", a, subset, a},
      {"both absent", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing addresses instead of contents makes a needless copy fail, even one with equal
    // entries. When both inputs are absent the result must be null, not an empty map.
    EXPECT_EQ(detail::MergePluginData(c.kept, c.other).get(), c.expected.get());
  }
}

TEST(PluginDataMerge, NewMapKeepsKeptValuesAndGainsMissingKeys) {
  const SharedPluginData kept = Map({{"p", "mine"}});
  // "p" is in both maps with different values and "r" only in this one, so a single merge shows
  // the conflict and the addition.
  const SharedPluginData other = Map({{"p", "theirs"}, {"r", "3"}});
  const SharedPluginData merged = detail::MergePluginData(kept, other);
  ASSERT_NE(merged, nullptr);
  EXPECT_NE(merged.get(), kept.get());
  EXPECT_NE(merged.get(), other.get());
  EXPECT_EQ(*merged, (PluginDataMap{{"p", "mine"}, {"r", "3"}}));
  // The inputs are shared and must not change.
  EXPECT_EQ(*kept, (PluginDataMap{{"p", "mine"}}));
  EXPECT_EQ(other->size(), 2u);
}

}  // namespace
}  // namespace model::testing
