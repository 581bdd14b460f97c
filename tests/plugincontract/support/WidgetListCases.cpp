/*
 * Holds a table of JSON widget lists, each paired with the refusal message or the records that
 * reading it should give, and makes long or deeply nested JSON texts on request. Expected records
 * start from the default-constructed widget or shape and are changed by small lambdas, so a case
 * spells out just the fields it cares about. The table is built once, on first use, and shared by
 * its callers. A dump turns a widget list into indented text, one fact after another in a fixed
 * order, so that two lists can be compared as strings and a difference read in the output.
 */
#include "plugincontract/support/WidgetListCases.h"

#include <fmt/format.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <limits>

namespace plugincontract_testing {
namespace {

using plugincontract::PluginCanvasShape;
using plugincontract::PluginCanvasShapeKind;
using plugincontract::PluginColor;
using plugincontract::PluginTableColumn;
using plugincontract::PluginTableRow;
using plugincontract::PluginTextTone;
using plugincontract::PluginTreeItem;
using plugincontract::PluginWidget;
using plugincontract::PluginWidgetKind;

// The quotes make an empty string or a trailing space visible in a dump. Nothing is escaped: a
// quote or line break in the text comes out as it is, so the result is for reading and comparing,
// not for parsing.
std::string Quoted(const std::string& text) { return fmt::format("\"{}\"", text); }

// Each string is followed by a comma, the last one too. This keeps an empty list, [], apart from a
// list with one empty string, ["",].
std::string Strings(const std::vector<std::string>& strings) {
  std::string out = "[";
  for (const std::string& s : strings) out += Quoted(s) + ",";
  return out + "]";
}

// Nine significant digits are enough to tell any two different floats apart, so a component that
// is off by the smallest step still changes the dump. Half-transparent red gives (1,0,0,0.5).
std::string Color(const PluginColor& c) { return fmt::format("({:.9g},{:.9g},{:.9g},{:.9g})", c.r, c.g, c.b, c.a); }

// A missing colour prints as a word, so it can't be mistaken for a clear one, which prints as
// (0,0,0,0).
std::string OptionalColor(const std::optional<PluginColor>& c) { return c ? Color(*c) : "none"; }

// Seventeen significant digits do for doubles what nine do for floats: different values give
// different text. Negative zero prints as -0, so the dump tells it from 0 although the two compare
// equal as numbers.
std::string OptionalNumber(const std::optional<double>& n) { return n ? fmt::format("{:.17g}", *n) : "none"; }

// Walks the tree depth first, writing each item before its children. The two extra spaces per
// level are the sole record of nesting: without them a child and a following sibling would give
// the same text. The recursion goes as deep as the items do.
void DumpItems(const std::vector<PluginTreeItem>& items, const std::string& indent, std::string& out) {
  for (const PluginTreeItem& item : items) {
    out += fmt::format("{}item id={} label={} open={}\n", indent, Quoted(item.id), Quoted(item.label), item.open);
    DumpItems(item.children, indent + "  ", out);
  }
}

// Writes a widget's own fields first, then its swatches, columns, rows, shapes and tree items, and
// last its child widgets through recursion. Both lists of a comparison must come through here,
// since the order and spacing are part of the text. A field added to the widget record goes
// unnoticed by dumps until it is added here.
void DumpWidgets(const std::vector<PluginWidget>& widgets, const std::string& indent, std::string& out) {
  for (const PluginWidget& w : widgets) {
    // The kind is cast to its number because fmt does not format such an enum by itself; a
    // mismatch of kinds therefore shows as two numbers, not names.
    out += fmt::format("{}widget kind={} key={} label={} text={} number={:.17g} flag={} index={} min={} max={}\n",
                       indent, static_cast<std::uint32_t>(w.kind), Quoted(w.key), Quoted(w.label), Quoted(w.text),
                       w.number, w.flag, w.index, OptionalNumber(w.min), OptionalNumber(w.max));
    out += fmt::format("{}  decimals={} hint={} choices={} color={} alpha={} tone={} tip={} error={} disabled={}\n",
                       indent, w.decimals, Quoted(w.hint), Strings(w.choices), Color(w.color), w.alpha,
                       static_cast<std::uint32_t>(w.tone), Quoted(w.tip), Quoted(w.error), w.disabled);
    // For the image just its presence is written, so two widgets with different images give the
    // same text.
    out += fmt::format("{}  activates={} selection={} image={} width={:.9g} height={:.9g}\n", indent, w.activates,
                       Strings(w.selection), w.image ? "set" : "none", w.width, w.height);
    // This loop and the ones below write nothing for an empty list, so a missing list and an empty
    // one look alike in the dump.
    for (const PluginColor& swatch : w.swatches) out += fmt::format("{}  swatch {}\n", indent, Color(swatch));
    for (const PluginTableColumn& column : w.columns) {
      out += fmt::format("{}  column title={} numeric={}\n", indent, Quoted(column.title), column.numeric);
    }
    for (const PluginTableRow& row : w.rows) {
      out += fmt::format("{}  row id={} cells={}\n", indent, Quoted(row.id), Strings(row.cells));
    }
    for (const PluginCanvasShape& s : w.shapes) {
      // Points are joined without a separator, as their parentheses already part them: two points
      // give (0,0)(10.5,-4). Their order is kept, so swapped points count as a difference.
      std::string points;
      for (const auto& p : s.points) points += fmt::format("({:.9g},{:.9g})", p.x, p.y);
      out += fmt::format("{}  shape kind={} id={} points=[{}] radius={:.9g} text={} stroke={} fill={} width={:.9g}\n",
                         indent, static_cast<std::uint32_t>(s.kind), Quoted(s.id), points, s.radius, Quoted(s.text),
                         OptionalColor(s.stroke), OptionalColor(s.fill), s.width);
    }
    DumpItems(w.items, indent + "  ", out);
    // Child widgets go in by four spaces, two more than the detail lines of their parent, so the
    // first line of a child stands apart from them.
    DumpWidgets(w.children, indent + "    ", out);
  }
}

// Makes an expected widget: defaults first, then the kind, then the edit. Fields the edit leaves
// alone hold the record's own defaults, so a changed default in the record moves the expectation
// with it. The edit runs last and could even replace the kind.
PluginWidget Widget(PluginWidgetKind kind, const std::function<void(PluginWidget&)>& edit = {}) {
  PluginWidget widget;
  widget.kind = kind;
  // An edit left out is an empty std::function, and calling one throws std::bad_function_call,
  // hence the test.
  if (edit) edit(widget);
  return widget;
}

// The same scheme for canvas shapes, used inside the edits of canvas widgets. Stroke and fill stay
// unset unless the edit gives them a colour.
PluginCanvasShape Shape(PluginCanvasShapeKind kind, const std::function<void(PluginCanvasShape&)>& edit = {}) {
  PluginCanvasShape shape;
  shape.kind = kind;
  if (edit) edit(shape);
  return shape;
}

// The two ends at which index and decimals must stop: 2147483647 and -2147483648. Any larger or
// smaller number in the JSON is expected to land exactly here.
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// Each row holds a name, the JSON text, the expected message and the expected widgets. An empty
// message means the text is accepted; a refused row expects no widgets, even when earlier widgets
// in the list were good. Keep texts short: the fuzz replay runs every cut and eight replacements
// per byte, so a text of 20 bytes costs 21 + 160 = 181 runs.
std::vector<WidgetListCase> BuildCases() {
  using K = PluginWidgetKind;
  // One message covers both text that is not valid JSON and valid JSON of another type: {} and a
  // list with a trailing comma are expected to give the same words.
  const std::string notArray = "The widget list is not a JSON array";
  // Puts the common prefix before a detail, so malformed("widgets must be objects") gives
  // "Malformed widget: widgets must be objects". The detail is made a std::string first because a
  // string and a string_view can't be joined with + in the standards before C++26.
  const auto malformed = [](std::string_view detail) { return "Malformed widget: " + std::string(detail); };
  // Where a text has several mistakes, the expected message fixes which one is met first. The kind
  // comes before the label, the label before the tone and the tone before the children, whatever
  // their order in the JSON. A reader that checks members in another order would fail these rows
  // although it refuses the same texts.
  return {
      // The list itself.
      {"empty array", "[]", "", {}},
      {"empty array with white space after", "[] \n\t\r ", "", {}},
      {"object", "{}", notArray, {}},
      {"null", "null", notArray, {}},
      {"bare string", R"("text")", notArray, {}},
      {"empty text", "", notArray, {}},
      {"unterminated", R"([{"kind":"text"})", notArray, {}},
      {"trailing comma", R"([{"kind":"text"},])", notArray, {}},
      {"line comment", "[] // note", notArray, {}},
      {"block comment", R"([/* note */ {"kind":"text"}])", notArray, {}},
      {"text after the array", R"([{"kind":"text"}] [])", notArray, {}},
      {"invalid UTF-8 in a string", "[{\"kind\":\"text\",\"text\":\"\xFF\"}]", notArray, {}},
      {"number too large for a double", R"([{"kind":"number","number":1e400}])", notArray, {}},
      // Widgets and kinds.
      {"a number in the list", "[1]", malformed("widgets must be objects"), {}},
      {"an array in the list", "[[]]", malformed("widgets must be objects"), {}},
      {"an empty object", "[{}]", malformed("unknown widget kind ''"), {}},
      {"an empty kind", R"([{"kind":""}])", malformed("unknown widget kind ''"), {}},
      {"a capital first letter", R"([{"kind":"Text"}])", malformed("unknown widget kind 'Text'"), {}},
      {"a kind's prefix", R"([{"kind":"tex"}])", malformed("unknown widget kind 'tex'"), {}},
      {"a kind's extension", R"([{"kind":"columnsx"}])", malformed("unknown widget kind 'columnsx'"), {}},
      {"a kind as a number", R"([{"kind":5}])", malformed("\"kind\" has the wrong type"), {}},
      {"a null kind", R"([{"kind":null}])", malformed("\"kind\" has the wrong type"), {}},
      {"a bad second widget drops the first",
       R"([{"kind":"text"},{"kind":"nothing"}])",
       malformed("unknown widget kind 'nothing'"),
       {}},
      {"unknown members are ignored",
       R"([{"kind":"heading","extra":{"kind":"bad","children":[1]},"text":"T","more":[[1],{}]}])",
       "",
       {Widget(K::Heading, [](PluginWidget& w) { w.text = "T"; })}},
      {"a key given twice keeps the last",
       R"([{"kind":"text","text":"first","text":"second"}])",
       "",
       {Widget(K::Text, [](PluginWidget& w) { w.text = "second"; })}},
      {"text outside ASCII",
       R"([{"kind":"readOnly","label":"Größe","text":"\u6771\u4eac"}])",
       "",
       {Widget(K::ReadOnly,
               [](PluginWidget& w) {
                 // The label stands in the JSON as raw UTF-8 and must come back byte for byte,
                 // which needs this source file to be saved and compiled as UTF-8.
                 w.label = "Größe";
                 w.text = "\xE6\x9D\xB1\xE4\xBA\xAC";
               })}},
      // Member types.
      {"a numeric label", R"([{"kind":"text","label":3}])", malformed("\"label\" has the wrong type"), {}},
      {"a null key", R"([{"kind":"text","key":null}])", malformed("\"key\" has the wrong type"), {}},
      {"a null number", R"([{"kind":"number","number":null}])", malformed("\"number\" has the wrong type"), {}},
      {"a boolean number", R"([{"kind":"number","number":true}])", malformed("\"number\" has the wrong type"), {}},
      {"a string number", R"([{"kind":"number","number":"2"}])", malformed("\"number\" has the wrong type"), {}},
      {"numbers of each JSON form",
       R"([{"kind":"number","number":-7},{"kind":"number","number":18446744073709551615},
          {"kind":"number","number":2.5}])",
       "",
       {Widget(K::Number, [](PluginWidget& w) { w.number = -7; }),
        Widget(K::Number, [](PluginWidget& w) { w.number = 18446744073709551615.0; }),
        Widget(K::Number, [](PluginWidget& w) { w.number = 2.5; })}},
      {"a flag given as 1", R"([{"kind":"checkbox","flag":1}])", malformed("\"flag\" has the wrong type"), {}},
      {"a null min counts as absent",
       R"([{"kind":"slider","min":null,"max":4}])",
       "",
       {Widget(K::Slider, [](PluginWidget& w) { w.max = 4.0; })}},
      {"a boolean min", R"([{"kind":"slider","min":true}])", malformed("\"min\" must be a number"), {}},
      {"a string max", R"([{"kind":"slider","max":"4"}])", malformed("\"max\" must be a number"), {}},
      {"min and max of each JSON form",
       R"([{"kind":"integer","min":-3,"max":18446744073709551615}])",
       "",
       {Widget(K::Integer,
               [](PluginWidget& w) {
                 // Limits are kept as doubles even for a widget of whole numbers, so the JSON
                 // integer -3 is expected as -3.0.
                 w.min = -3.0;
                 // The largest unsigned 64-bit number has no exact double. This literal rounds to
                 // 18446744073709551616, and the number read from the JSON must round to the same
                 // value. A reader that took it as signed would give -1.
                 w.max = 18446744073709551615.0;
               })}},
      {"index true gives 1 and decimals 2.9 gives 2",
       R"([{"kind":"radio","index":true,"decimals":2.9}])",
       "",
       {Widget(K::Radio,
               [](PluginWidget& w) {
                 // A boolean is accepted where a number is read into the index, true as 1, while
                 // the "number" member refuses one.
                 w.index = 1;
                 // The fraction is dropped, not rounded: 2.9 gives 2, not 3.
                 w.decimals = 2;
               })}},
      {"negative index and decimals are kept",
       R"([{"kind":"dropdown","index":-4,"decimals":-2.9}])",
       "",
       {Widget(K::Dropdown,
               [](PluginWidget& w) {
                 // There is no lower bound of zero on reading, so code that uses the index has to
                 // expect negative values.
                 w.index = -4;
                 // Dropping the fraction goes towards zero: -2.9 gives -2, where rounding down
                 // would give -3.
                 w.decimals = -2;
               })}},
      {"index false gives 0 and no decimals gives 3",
       R"([{"kind":"dropdown","index":false}])",
       "",
       {Widget(K::Dropdown)}},
      {"a null index", R"([{"kind":"radio","index":null}])", malformed("\"index\" has the wrong type"), {}},
      {"a string decimals", R"([{"kind":"number","decimals":"2"}])", malformed("\"decimals\" has the wrong type"), {}},
      {"a choice that is not a string",
       R"([{"kind":"radio","choices":["a",1]}])",
       malformed("\"choices\" has the wrong type"),
       {}},
      {"choices that are not an array",
       R"([{"kind":"radio","choices":"a"}])",
       malformed("\"choices\" has the wrong type"),
       {}},
      {"a selection that is not an array",
       R"([{"kind":"table","selection":{}}])",
       malformed("\"selection\" has the wrong type"),
       {}},
      // Huge numbers saturate instead of wrapping or overflowing.
      {"index 1e300",
       R"([{"kind":"radio","index":1e300}])",
       "",
       {Widget(K::Radio, [](PluginWidget& w) { w.index = kIntMax; })}},
      {"index -1e300",
       R"([{"kind":"radio","index":-1e300}])",
       "",
       {Widget(K::Radio, [](PluginWidget& w) { w.index = kIntMin; })}},
      {"index 4294967297 does not wrap to 1",
       R"([{"kind":"radio","index":4294967297}])",
       "",
       {Widget(K::Radio, [](PluginWidget& w) { w.index = kIntMax; })}},
      {"index 18446744073709551615",
       R"([{"kind":"radio","index":18446744073709551615}])",
       "",
       {Widget(K::Radio, [](PluginWidget& w) { w.index = kIntMax; })}},
      {"decimals -9223372036854775808",
       R"([{"kind":"number","decimals":-9223372036854775808}])",
       "",
       {Widget(K::Number, [](PluginWidget& w) { w.decimals = kIntMin; })}},
      {"width 1e39 and height 1e300",
       R"([{"kind":"image","width":1e39,"height":1e300}])",
       "",
       {Widget(K::Image,
               [](PluginWidget& w) {
                 // A float ends near 3.4e38, so 1e39 fits a double but not a float. The size stops
                 // at the largest finite float instead of becoming infinite, which the dump would
                 // show as inf.
                 w.width = FLT_MAX;
                 w.height = FLT_MAX;
               })}},
      {"colour components beyond the float range",
       R"([{"kind":"color","color":{"r":1e39,"g":-1e39}}])",
       "",
       {Widget(K::Color,
               [](PluginWidget& w) {
                 // Saturation works at both ends: 1e39 gives FLT_MAX and -1e39 gives -FLT_MAX.
                 // Blue and alpha are absent from the JSON and take 0 and 1.
                 w.color = {FLT_MAX, -FLT_MAX, 0, 1};
               })}},
      // Colour.
      {"a string colour is opaque black",
       R"([{"kind":"color","color":"red"}])",
       "",
       {Widget(K::Color,
               [](PluginWidget& w) {
                 // A colour member that is present but not an object is not refused; it reads as a
                 // colour with every component missing. The stroke and fill of a canvas shape are
                 // stricter and refuse a string.
                 w.color = {0, 0, 0, 1};
               })}},
      {"a null colour is opaque black",
       R"([{"kind":"color","color":null}])",
       "",
       {Widget(K::Color,
               [](PluginWidget& w) {
                 // Here null does not count as absent, unlike a null min: the member is there, so
                 // the widget gets opaque black and not the clear colour it has without one.
                 w.color = {0, 0, 0, 1};
               })}},
      {"no colour leaves it clear", R"([{"kind":"color"}])", "", {Widget(K::Color)}},
      {"a colour with only r",
       R"([{"kind":"color","color":{"r":1}}])",
       "",
       {Widget(K::Color,
               [](PluginWidget& w) {
                 // Within a colour object the missing green and blue become 0 and the missing
                 // alpha 1, so giving one component is enough for an opaque colour.
                 w.color = {1, 0, 0, 1};
               })}},
      {"colour components are kept unclamped",
       R"([{"kind":"color","color":{"r":true,"g":0.5,"b":2,"a":-1},"alpha":true}])",
       "",
       {Widget(K::Color,
               [](PluginWidget& w) {
                 // Components outside 0 to 1 pass through, here blue 2 and alpha -1, so limiting
                 // them is left to whoever uses the colour. The boolean r counts as 1.
                 w.color = {1, 0.5f, 2, -1};
                 w.alpha = true;
               })}},
      {"a string colour component",
       R"([{"kind":"color","color":{"g":"1"}}])",
       malformed("\"g\" has the wrong type"),
       {}},
      // Tone.
      {"a tone with a capital first letter",
       R"([{"kind":"text","tone":"Muted"}])",
       malformed("unknown text tone 'Muted'"),
       {}},
      {"an empty tone", R"([{"kind":"text","tone":""}])", malformed("unknown text tone ''"), {}},
      {"a numeric tone", R"([{"kind":"text","tone":3}])", malformed("\"tone\" has the wrong type"), {}},
      {"each tone",
       R"([{"kind":"text","tone":"normal"},{"kind":"text","tone":"muted"},{"kind":"text","tone":"success"},
          {"kind":"text","tone":"warning"},{"kind":"text","tone":"error"}])",
       "",
       {Widget(K::Text), Widget(K::Text, [](PluginWidget& w) { w.tone = PluginTextTone::Muted; }),
        Widget(K::Text, [](PluginWidget& w) { w.tone = PluginTextTone::Success; }),
        Widget(K::Text, [](PluginWidget& w) { w.tone = PluginTextTone::Warning; }),
        Widget(K::Text, [](PluginWidget& w) { w.tone = PluginTextTone::Error; })}},
      {"the first wrong member in reading order is named",
       R"([{"tone":"x","label":3,"kind":"text"}])",
       malformed("\"label\" has the wrong type"),
       {}},
      {"a bad kind is named before a bad label",
       R"([{"label":3,"kind":"x"}])",
       malformed("unknown widget kind 'x'"),
       {}},
      {"a bad tone is named before bad children",
       R"([{"kind":"text","children":3,"tone":"x"}])",
       malformed("unknown text tone 'x'"),
       {}},
      // Children.
      {"children that are not an array",
       R"([{"kind":"section","children":{}}])",
       malformed("\"children\" must be an array"),
       {}},
      {"a child that is not an object",
       R"([{"kind":"row","children":[{"kind":"text"},1]}])",
       malformed("widgets must be objects"),
       {}},
      {"children of a kind that draws none are still checked",
       R"([{"kind":"text","children":[{"kind":"bad"}]}])",
       malformed("unknown widget kind 'bad'"),
       {}},
      {"children in order",
       R"([{"kind":"tabs","key":"t","children":[{"kind":"tab","label":"A","children":[{"kind":"spacing"}]},
          {"kind":"tab","label":"B"}]}])",
       "",
       {Widget(K::Tabs,
               [](PluginWidget& w) {
                 // Two tabs, the first with a child of its own, check both order and depth: the
                 // spacing must end up under A and not beside B.
                 w.key = "t";
                 w.children.push_back(Widget(K::Tab, [](PluginWidget& tab) {
                   tab.label = "A";
                   tab.children.push_back(Widget(K::Spacing));
                 }));
                 w.children.push_back(Widget(K::Tab, [](PluginWidget& tab) { tab.label = "B"; }));
               })}},
      // Tree items.
      {"items that are not an array", R"([{"kind":"tree","items":"a"}])", malformed("\"items\" must be an array"), {}},
      {"an item that is not an object",
       R"([{"kind":"tree","items":[{"id":"a"},[]]}])",
       malformed("\"items\" must hold objects"),
       {}},
      {"item children that are not an array",
       R"([{"kind":"tree","items":[{"id":"a","children":1}]}])",
       malformed("\"children\" must be an array"),
       {}},
      {"an item child that is not an object",
       R"([{"kind":"tree","items":[{"id":"a","children":[null]}]}])",
       malformed("\"children\" must hold objects"),
       {}},
      {"an item with a numeric label",
       R"([{"kind":"tree","items":[{"id":"a","label":1}]}])",
       malformed("\"label\" has the wrong type"),
       {}},
      {"a tree",
       R"([{"kind":"tree","key":"k","text":"b","items":[{"id":"a","label":"A","open":true,
          "children":[{"id":"b","label":"B"}]},{"id":"c"}]}])",
       "",
       {Widget(K::Tree,
               [](PluginWidget& w) {
                 w.key = "k";
                 w.text = "b";
                 // The braces follow the order id, label, open, children. Item c gives just an id
                 // in the JSON, so its label is expected empty and it is expected closed, without
                 // children.
                 w.items = {PluginTreeItem{"a", "A", true, {PluginTreeItem{"b", "B", false, {}}}},
                            PluginTreeItem{"c", "", false, {}}};
               })}},
      // Tables.
      {"columns that are not an array",
       R"([{"kind":"table","columns":{}}])",
       malformed("\"columns\" must be an array"),
       {}},
      {"a column that is not an object",
       R"([{"kind":"table","columns":["Name"]}])",
       malformed("\"columns\" must hold objects"),
       {}},
      {"rows that are not an array", R"([{"kind":"table","rows":true}])", malformed("\"rows\" must be an array"), {}},
      {"a row that is not an object",
       R"([{"kind":"table","rows":[["a"]]}])",
       malformed("\"rows\" must hold objects"),
       {}},
      {"a cell that is not a string",
       R"([{"kind":"table","rows":[{"id":"r","cells":["a",2]}]}])",
       malformed("\"cells\" has the wrong type"),
       {}},
      {"a numeric column flag",
       R"([{"kind":"table","columns":[{"title":"A","numeric":1}]}])",
       malformed("\"numeric\" has the wrong type"),
       {}},
      {"a table",
       R"([{"kind":"table","key":"parts","flag":true,"index":8,"activates":true,
          "columns":[{"title":"Name"},{"title":"Length","numeric":true}],
          "rows":[{"id":"r1","cells":["Leg","720"]},{"cells":[]}],"selection":["r1","r9"]}])",
       "",
       {Widget(K::Table,
               [](PluginWidget& w) {
                 w.key = "parts";
                 w.flag = true;
                 w.index = 8;
                 w.activates = true;
                 // The first column leaves out "numeric", which then reads as false.
                 w.columns = {PluginTableColumn{"Name", false}, PluginTableColumn{"Length", true}};
                 // The second row has no id and no cells. Both are accepted, so a row may hold
                 // fewer cells than there are columns, and an id may be empty.
                 w.rows = {PluginTableRow{"r1", {"Leg", "720"}}, PluginTableRow{"", {}}};
                 // The id r9 belongs to no row, yet it is kept: the selection is not checked
                 // against the rows.
                 w.selection = {"r1", "r9"};
               })}},
      // Swatches.
      {"swatches that are not an array",
       R"([{"kind":"swatches","swatches":{"r":1}}])",
       malformed("\"swatches\" must be an array"),
       {}},
      {"a swatch that is not an object",
       R"([{"kind":"swatches","swatches":[{"r":1},"red"]}])",
       malformed("\"swatches\" must hold objects"),
       {}},
      {"swatches",
       R"([{"kind":"swatches","label":"Paint","choices":["Red","Clear"],"index":1,
          "swatches":[{"r":1},{"g":0.25,"b":0.5,"a":0}]}])",
       "",
       {Widget(K::Swatches,
               [](PluginWidget& w) {
                 w.label = "Paint";
                 w.choices = {"Red", "Clear"};
                 w.index = 1;
                 // Each swatch fills its missing components as a single colour does: {"r":1} gives
                 // (1,0,0,1), while the second swatch lacks red and states alpha 0 itself.
                 w.swatches = {PluginColor{1, 0, 0, 1}, PluginColor{0, 0.25f, 0.5f, 0}};
               })}},
      // Canvas shapes.
      {"shapes that are not an array",
       R"([{"kind":"canvas","shapes":1}])",
       malformed("\"shapes\" must be an array"),
       {}},
      {"a shape that is not an object",
       R"([{"kind":"canvas","shapes":[[]]}])",
       malformed("\"shapes\" must hold objects"),
       {}},
      {"a shape without a shape name",
       R"([{"kind":"canvas","shapes":[{}]}])",
       malformed("unknown canvas shape ''"),
       {}},
      {"a shape name with a capital first letter",
       R"([{"kind":"canvas","shapes":[{"shape":"Circle"}]}])",
       malformed("unknown canvas shape 'Circle'"),
       {}},
      {"a string stroke",
       R"([{"kind":"canvas","shapes":[{"shape":"circle","stroke":"red"}]}])",
       malformed("\"stroke\" must be a color"),
       {}},
      {"an array fill",
       R"([{"kind":"canvas","shapes":[{"shape":"circle","fill":[1,0,0]}]}])",
       malformed("\"fill\" must be a color"),
       {}},
      {"a null stroke is no stroke and a shape's width defaults to 1",
       R"([{"kind":"canvas","shapes":[{"shape":"circle","stroke":null,"fill":{"b":1},"radius":4}]}])",
       "",
       {Widget(K::Canvas,
               [](PluginWidget& w) {
                 // The stroke is left unset because null stands for no stroke. The width isn't set
                 // either, so the record's own default is what the reader has to match.
                 w.shapes.push_back(Shape(PluginCanvasShapeKind::Circle, [](PluginCanvasShape& s) {
                   // The fill gives just blue, so red and green are expected as 0 and alpha as 1.
                   s.fill = PluginColor{0, 0, 1, 1};
                   s.radius = 4;
                 }));
               })}},
      {"a point with one number",
       R"([{"kind":"canvas","shapes":[{"shape":"polyline","points":[[1]]}]}])",
       malformed("\"points\" has the wrong type"),
       {}},
      {"points that are not arrays",
       R"([{"kind":"canvas","shapes":[{"shape":"polyline","points":[1,2]}]}])",
       malformed("\"points\" has the wrong type"),
       {}},
      {"points that are an object",
       R"([{"kind":"canvas","shapes":[{"shape":"polyline","points":{}}]}])",
       malformed("\"points\" has the wrong type"),
       {}},
      {"a point with a string",
       R"([{"kind":"canvas","shapes":[{"shape":"polyline","points":[[1,"2"]]}]}])",
       malformed("\"points\" has the wrong type"),
       {}},
      {"a null point",
       R"([{"kind":"canvas","shapes":[{"shape":"polyline","points":[null]}]}])",
       malformed("\"points\" has the wrong type"),
       {}},
      {"a point of three numbers keeps the first two",
       R"([{"kind":"canvas","shapes":[{"shape":"polygon","points":[[1,2,3],[true,false,"x"]]}]}])",
       "",
       {Widget(K::Canvas,
               [](PluginWidget& w) {
                 w.shapes.push_back(Shape(PluginCanvasShapeKind::Polygon, [](PluginCanvasShape& s) {
                   // Values after the second are ignored whatever their type, so even the string
                   // "x" passes, though a string in one of the first two places is refused.
                   // Booleans count as numbers: [true,false,"x"] gives (1,0).
                   s.points = {{1, 2}, {1, 0}};
                 }));
               })}},
      {"every shape",
       R"([{"kind":"canvas","key":"plan","number":120,"shapes":[
          {"shape":"polyline","id":"p","points":[[0,0],[10.5,-4]],"width":-2,"stroke":{"r":1}},
          {"shape":"text","text":"Hi","points":[[3,4]],"width":0}]}])",
       "",
       {Widget(K::Canvas,
               [](PluginWidget& w) {
                 w.key = "plan";
                 w.number = 120;
                 w.shapes.push_back(Shape(PluginCanvasShapeKind::Polyline, [](PluginCanvasShape& s) {
                   s.id = "p";
                   // 10.5 is exact in binary, so the float and the JSON number agree to the last
                   // bit.
                   s.points = {{0, 0}, {10.5f, -4}};
                   // A shape keeps a negative width as given, while a widget's negative width is
                   // stored as 0.
                   s.width = -2;
                   s.stroke = PluginColor{1, 0, 0, 1};
                 }));
                 w.shapes.push_back(Shape(PluginCanvasShapeKind::Text, [](PluginCanvasShape& s) {
                   s.text = "Hi";
                   s.points = {{3, 4}};
                   // An explicit 0 has to stay 0 and must not be taken for a missing width, which
                   // would give 1.
                   s.width = 0;
                 }));
               })}},
      {"a shape's string radius",
       R"([{"kind":"canvas","shapes":[{"shape":"circle","radius":"2"}]}])",
       malformed("\"radius\" has the wrong type"),
       {}},
      // Sizes.
      {"negative sizes are stored as 0",
       R"([{"kind":"image","text":"logo","width":-5,"height":-0.5}])",
       "",
       {Widget(K::Image, [](PluginWidget& w) { w.text = "logo"; })}},
      {"sizes given as booleans",
       R"([{"kind":"image","width":true,"height":32}])",
       "",
       {Widget(K::Image,
               [](PluginWidget& w) {
                 // A boolean size counts as a number, true as 1, whereas null in the same place is
                 // refused.
                 w.width = 1;
                 w.height = 32;
               })}},
      {"a null width", R"([{"kind":"image","width":null}])", malformed("\"width\" has the wrong type"), {}},
      // Every member at once, read into every field.
      {"every member",
       R"([{"kind":"slider","key":"k","label":"L","text":"T","number":0.25,"flag":true,"index":2,"min":-1,
          "max":1.5,"decimals":4,"hint":"H","choices":["x"],"color":{"r":0.5,"g":0.25,"b":0.125,"a":0.75},
          "alpha":true,"tone":"success","tip":"P","error":"E","disabled":true,"activates":true,
          "selection":["s"],"width":3.5,"height":4}])",
       "",
       {Widget(K::Slider,
               [](PluginWidget& w) {
                 // The values are picked so that a skipped member shows up: decimals is 4 and not
                 // the 3 that stands when it is absent, and the tone is not the normal one a
                 // widget starts with. The strings all differ, so two members read into each
                 // other's fields would be noticed too.
                 w.key = "k";
                 w.label = "L";
                 w.text = "T";
                 w.number = 0.25;
                 w.flag = true;
                 w.index = 2;
                 w.min = -1.0;
                 w.max = 1.5;
                 w.decimals = 4;
                 w.hint = "H";
                 w.choices = {"x"};
                 // Four different fractions, each exact in binary, reveal swapped components and
                 // need no tolerance.
                 w.color = {0.5f, 0.25f, 0.125f, 0.75f};
                 w.alpha = true;
                 w.tone = PluginTextTone::Success;
                 w.tip = "P";
                 w.error = "E";
                 w.disabled = true;
                 w.activates = true;
                 w.selection = {"s"};
                 w.width = 3.5f;
                 w.height = 4;
               })}},
  };
}

}  // namespace

// Starts the walk without indentation. An empty list gives an empty string, so an empty dump means
// no widgets.
std::string Dump(const std::vector<PluginWidget>& widgets) {
  std::string out;
  DumpWidgets(widgets, "", out);
  return out;
}

// The table is built on the first call, which C++ makes safe even when threads race to it, and the
// reference stays good until static objects are destroyed at exit. Later calls return the same
// vector without building it again.
const std::vector<WidgetListCase>& WidgetListCases() {
  static const std::vector<WidgetListCase> cases = BuildCases();
  return cases;
}

// Reserves the final size first, so the appends don't reallocate: a piece of 5 bytes taken 100,000
// times fills 500,000 bytes. A count of 0 gives an empty string. The product of size and count
// must fit in std::size_t.
std::string Repeat(std::string_view piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// Depth 2 gives [[]]. Depth 0 gives an empty string, which is not a JSON text at all.
std::string DeepArray(std::size_t depth) { return Repeat("[", depth) + Repeat("]", depth); }

// The count includes the innermost widget, so there are levels - 1 sections around it: 1 gives
// just [{innermost}], and 3 puts two sections around it. A count of 0 gives the same text as 1.
std::string NestedSections(std::size_t levels, std::string_view innermost) {
  std::string text = "[";
  for (std::size_t i = 1; i < levels; ++i) text += R"({"kind":"section","children":[)";
  text += "{";
  // The innermost part is a run of members without braces, such as "kind":"text", and is copied in
  // unchecked. It may itself end in a long nested array, which is how deep sections and deep tree
  // items are combined in one text.
  text += innermost;
  text += "}";
  // Closes exactly as many sections as were opened above; both loops must keep the same bounds or
  // the brackets no longer match.
  for (std::size_t i = 1; i < levels; ++i) text += "]}";
  return text + "]";
}

// Builds a chain of items, one inside the other, with ids counting from i0 at the outside. Two
// levels give [{"id":"i0","children":[{"id":"i1"}]}]. Call it with at least 1, because levels - 1
// is unsigned and wraps round at 0.
std::string NestedTreeItems(std::size_t levels) {
  std::string text = "[";
  // In a format string {{ stands for one brace and {} for the number. Counting from 1 but writing
  // i - 1 leaves the last id, levels - 1, for the innermost item.
  for (std::size_t i = 1; i < levels; ++i) text += fmt::format(R"({{"id":"i{}","children":[)", i - 1);
  text += fmt::format(R"({{"id":"i{}"}})", levels - 1);
  // These closing braces don't pass through fmt, so they are not doubled.
  for (std::size_t i = 1; i < levels; ++i) text += "]}";
  return text + "]";
}

}  // namespace plugincontract_testing
