// The widget list reader: its edge cases, every kind, the nesting limits, and hostile texts
// whose depth or numbers must not crash or wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "plugincontract/PluginWidgets.h"
#include "plugincontract/support/WidgetListCases.h"

namespace {

using plugincontract::ParseWidgetList;
using plugincontract::PluginTreeItem;
using plugincontract::PluginWidget;
using plugincontract::PluginWidgetKind;
using plugincontract_testing::DeepArray;
using plugincontract_testing::Dump;
using plugincontract_testing::NestedSections;
using plugincontract_testing::NestedTreeItems;

// Feeds widget list texts to ParseWidgetList and checks either the exact error message or the
// widgets that come back. ExpectOutcome takes an empty error to mean that the text must be
// accepted, and then compares dumps of the parsed and expected lists. The nesting tests instead
// build texts with generators and measure the result with WidgetDepth, ItemDepth and Innermost.
// Those three recurse or walk through children, so they are applied to accepted results, whose
// depth the reader has already limited.
void ExpectOutcome(const std::string& text, const std::string& error, const std::vector<PluginWidget>& widgets) {
  const auto parsed = ParseWidgetList(text);
  if (error.empty()) {
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(Dump(*parsed), Dump(widgets));
  } else {
    ASSERT_FALSE(parsed.has_value()) << Dump(*parsed);
    EXPECT_EQ(parsed.error(), error);
  }
}

// A failed ASSERT inside ExpectOutcome returns from that helper alone, so the remaining cases
// still run.
TEST(PluginWidgets, EdgeCasesGiveTheirMessageOrEveryField) {
  for (const auto& c : plugincontract_testing::WidgetListCases()) {
    SCOPED_TRACE(c.name);
    ExpectOutcome(c.text, c.error, c.widgets);
  }
}

TEST(PluginWidgets, EveryKindIsReadWithTheDefaults) {
  // The position of a name is the numeric value of its kind, from 0 for "text" to 30 for "row". A
  // new name must go where its enumerator stands, or the dumps stop matching.
  const char* const names[] = {
      "text",     "heading", "separator", "spacing", "readOnly",      "textField", "textBox", "number",
      "integer",  "length",  "angle",     "slider",  "integerSlider", "checkbox",  "toggle",  "radio",
      "dropdown", "color",   "swatches",  "button",  "progress",      "image",     "tree",    "table",
      "canvas",   "section", "columns",   "column",  "tabs",          "tab",       "row",
  };
  std::string text = "[";
  std::vector<PluginWidget> expected;
  for (std::uint32_t value = 0; value < std::size(names); ++value) {
    // The comma goes before each object but the first, which gives
    // [{"kind":"text"},{"kind":"heading"} and so on.
    text += std::string(value == 0 ? "" : ",") + R"({"kind":")" + names[value] + "\"}";
    PluginWidget widget;
    widget.kind = static_cast<PluginWidgetKind>(value);
    expected.push_back(widget);
  }
  text += "]";
  // Catches a name added or dropped by accident; adding a kind to the list means raising this
  // count too.
  ASSERT_EQ(expected.size(), 31u);
  // The defaults the record's fields start from.
  const PluginWidget& fresh = expected.front();
  // The expected widgets come from the same default values as the parsed ones, so comparing the
  // two could not notice a changed default. These literals pin them.
  EXPECT_EQ(fresh.decimals, 3);
  EXPECT_EQ(fresh.tone, plugincontract::PluginTextTone::Normal);
  // A widget without a color has all four parts at 0. A color member of the wrong type gives alpha
  // 1 instead, as the deep nesting test shows.
  EXPECT_EQ(fresh.color, (plugincontract::PluginColor{0, 0, 0, 0}));
  EXPECT_FALSE(fresh.min.has_value());
  EXPECT_FALSE(fresh.max.has_value());
  EXPECT_EQ(fresh.index, 0);
  EXPECT_EQ(fresh.number, 0.0);
  EXPECT_EQ(fresh.width, 0.0f);
  ExpectOutcome(text, "", expected);
}

// Counts levels, not depth from 0: an empty list gives 0, a lone widget 1, and a section holding a
// heading 2. A widget at depth 64 therefore means a result of 65.
int WidgetDepth(const std::vector<PluginWidget>& widgets) {
  int deepest = 0;
  for (const PluginWidget& widget : widgets) deepest = std::max(deepest, 1 + WidgetDepth(widget.children));
  return deepest;
}

// Counts the same way, but within one tree's items; the widgets around the tree add nothing.
int ItemDepth(const std::vector<PluginTreeItem>& items) {
  int deepest = 0;
  for (const PluginTreeItem& item : items) deepest = std::max(deepest, 1 + ItemDepth(item.children));
  return deepest;
}

// The list must not be empty. The walk follows the first child at each level, and the returned
// reference points into the caller's list, which has to outlive it.
const PluginWidget& Innermost(const std::vector<PluginWidget>& widgets) {
  const PluginWidget* widget = &widgets.front();
  while (!widget->children.empty()) widget = &widget->children.front();
  return *widget;
}

TEST(PluginWidgets, WidgetsAndTreeItemsNestAtMost64Deep) {
  // 65 levels: depths 0 to 64.
  const auto deepest = ParseWidgetList(NestedSections(65, R"("kind":"heading","text":"bottom")"));
  ASSERT_TRUE(deepest.has_value()) << deepest.error();
  EXPECT_EQ(WidgetDepth(*deepest), 65);
  // The text sits on the innermost widget, so finding it shows that the chain was kept down to its
  // last level.
  EXPECT_EQ(Innermost(*deepest).text, "bottom");
  // One more level puts a widget at depth 65, and the whole list is refused rather than cut off at
  // the limit.
  EXPECT_EQ(ParseWidgetList(NestedSections(66, R"("kind":"heading")")).error(),
            "Malformed widget: widgets may nest at most 64 deep");

  // Tree items count from 0 inside each tree, even a tree at widget depth 64.
  const auto tree = ParseWidgetList(NestedSections(65, R"("kind":"tree","items":)" + NestedTreeItems(65)));
  ASSERT_TRUE(tree.has_value()) << tree.error();
  // Here 65 widget levels and 65 item levels are accepted together, so the two limits do not add
  // up.
  EXPECT_EQ(ItemDepth(Innermost(*tree).items), 65);
  EXPECT_EQ(Innermost(*tree).items.front().id, "i0");
  EXPECT_EQ(ParseWidgetList(NestedSections(65, R"("kind":"tree","items":)" + NestedTreeItems(66))).error(),
            "Malformed widget: tree items may nest at most 64 deep");
  // The same 66 item levels fail in a tree at widget depth 0 with the same message, so the
  // widget's own depth plays no part.
  EXPECT_EQ(ParseWidgetList(NestedSections(1, R"("kind":"tree","items":)" + NestedTreeItems(66))).error(),
            "Malformed widget: tree items may nest at most 64 deep");
  // A tree beyond the widget limit fails on the widget's depth first.
  EXPECT_EQ(ParseWidgetList(NestedSections(66, R"("kind":"tree","items":)" + NestedTreeItems(1))).error(),
            "Malformed widget: widgets may nest at most 64 deep");
}

// Members are read in place: a copy of a deep member would recurse once per level and run
// out of stack long before the reader could refuse it.
TEST(PluginWidgets, DeeplyNestedTextsAreRefusedOrIgnoredWithoutRecursion) {
  constexpr std::size_t kMillion = 1'000'000;
  // Built once and placed under a different member in each text below.
  const std::string deep = DeepArray(kMillion);
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // Each text is refused near the top of the deep value. Under "children", for example, the first
  // element is already an array where an object is needed. Which message appears depends on the
  // member: lists of records report that they must hold objects, while "points" and "choices"
  // report a wrong type.
  const Case cases[] = {
      {"children", R"([{"kind":"section","children":)" + deep + "}]", "Malformed widget: widgets must be objects"},
      {"items", R"([{"kind":"tree","items":)" + deep + "}]", "Malformed widget: \"items\" must hold objects"},
      {"tree item children", R"([{"kind":"tree","items":[{"id":"a","children":)" + deep + "}]}]",
       "Malformed widget: \"children\" must hold objects"},
      {"shapes", R"([{"kind":"canvas","shapes":)" + deep + "}]", "Malformed widget: \"shapes\" must hold objects"},
      {"points", R"([{"kind":"canvas","shapes":[{"shape":"polyline","points":)" + deep + "}]}]",
       "Malformed widget: \"points\" has the wrong type"},
      {"choices", R"([{"kind":"radio","choices":)" + deep + "}]", "Malformed widget: \"choices\" has the wrong type"},
      {"rows", R"([{"kind":"table","rows":)" + deep + "}]", "Malformed widget: \"rows\" must hold objects"},
      {"the list itself", deep, "Malformed widget: widgets must be objects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseWidgetList(c.text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.error);
  }

  // Deep values under members the reader does not know, or reads only as scalars, are left
  // alone or give the member's default.
  const auto unknown =
      ParseWidgetList(R"([{"kind":"text","text":"kept","unknown":)" + deep + R"(,"color":)" + deep + "}]");
  ASSERT_TRUE(unknown.has_value()) << unknown.error();
  ASSERT_EQ(unknown->size(), 1u);
  // The text is kept, so an odd value in one member does not cost the widget its others.
  EXPECT_EQ((*unknown)[0].text, "kept");
  // The deep color gives opaque black, not the all-zero color of a widget that has no such member.
  EXPECT_EQ((*unknown)[0].color, (plugincontract::PluginColor{0, 0, 0, 1}));
}

TEST(PluginWidgets, EightMebibytesOfOpeningBracketsAreNotAList) {
  // 8u << 20 is 8,388,608 brackets, none of them closed. The text never becomes an array, so the
  // message is about the list as a whole, whereas the closed deep array above is a list whose
  // first element is not an object.
  const auto parsed = ParseWidgetList(std::string(8u << 20, '['));
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), "The widget list is not a JSON array");
}

}  // namespace
