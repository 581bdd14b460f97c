// The widget events' JSON: byte-exact texts for each kind of value, read back by Python's json
// module, which must write the same bytes again.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "plugincontract/PluginWidgetEvents.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

namespace {

using plugincontract::PluginCanvasEvent;
using plugincontract::PluginCanvasEventKind;
using plugincontract::PluginColor;
using plugincontract::PluginTableActivation;
using plugincontract::PluginWidgetEvent;
using plugincontract::WidgetEventsToJson;
using Strings = std::vector<std::string>;

// Checks the JSON object that a list of widget events becomes, with one member for each key. Cases
// holds the table of event lists and expected texts, and both tests walk it. The first test
// compares the writer's output directly. The second writes one text per line to a file, has a
// Python child process parse and rewrite each line, and matches the replies to the cases by order.
// That pairing relies on no text containing a raw line break.
struct Case {
  const char* name;
  std::vector<PluginWidgetEvent> events;
  std::string json;
};

// Each event is a key, a value and a number that does not reach the JSON: the 7 and the 3 in the
// first filled row appear nowhere in its text. The type of the value alone decides the JSON form:
// a bool, a number, a string, a list of strings, or an object for a canvas event, a color or a
// table activation.
std::vector<Case> Cases() {
  // Keys are sorted by their UTF-8 bytes, so "B" precedes "a", and "a" precedes a key starting
  // with C3. A repeated key keeps its last value: width 1.0 then 3.0 gives 3.0, even with another
  // event between them. Strings are spelled std::string so that the value's type does not depend
  // on a conversion from a character pointer. Split literals end a hex escape before a letter that
  // would be read as another hex digit.
  return {
      {"no events", {}, "{}"},
      {"a text field, a canvas click and a checkbox, sorted by key",
       {{"rail", true, 7},
        {"plan", PluginCanvasEvent{PluginCanvasEventKind::Click, 10, 20, 0, 0, "a", 0}, 0},
        {"name", std::string("Desk"), 3}},
       R"({"name":"Desk","plan":{"button":0,"dx":0.0,"dy":0.0,"item":"a","type":"click","x":10.0,"y":20.0},)"
       R"("rail":true})"},
      {"opaque red", {{"paint", PluginColor{1, 0, 0, 1}, 0}}, R"({"paint":{"a":1.0,"b":0.0,"g":0.0,"r":1.0}})"},
      {"two events of one key keep the later value",
       {{"width", 1.0, 1}, {"other", false, 0}, {"width", 3.0, 1}},
       R"({"other":false,"width":3.0})"},
      {"the later value may be of another kind",
       {{"k", std::string("first"), 0}, {"k", Strings{"r"}, 0}},
       R"({"k":["r"]})"},
      {"a table selection in list order", {{"parts", Strings{"r2", "r1"}, 0}}, R"({"parts":["r2","r1"]})"},
      {"an empty selection", {{"parts", Strings{}, 0}}, R"({"parts":[]})"},
      {"a table activation",
       {{"parts", PluginTableActivation{{"r1", "r2"}, "r2"}, 0}},
       R"({"parts":{"activated":"r2","selection":["r1","r2"]}})"},
      {"floats are widened exactly, whole doubles end in .0",
       {{"drag", PluginCanvasEvent{PluginCanvasEventKind::Drag, 0.1f, -2.5f, 1.5f, -0.25f, "", 2}, 0},
        {"index", 3.0, 0},
        {"tone", PluginColor{0.1f, 0.5f, 0.25f, 0}, 0},
        {"value", 0.1, 0}},
       R"({"drag":{"button":2,"dx":1.5,"dy":-0.25,"item":"","type":"drag","x":0.10000000149011612,"y":-2.5},)"
       R"("index":3.0,"tone":{"a":0.0,"b":0.25,"g":0.5,"r":0.10000000149011612},"value":0.1})"},
      {"the other canvas event kinds",
       {{"c1", PluginCanvasEvent{PluginCanvasEventKind::DoubleClick, 1, 2, 0, 0, "s", 1}, 0},
        {"c2", PluginCanvasEvent{PluginCanvasEventKind::Release, 3, 4, 0, 0, "", 0}, 0}},
       R"({"c1":{"button":1,"dx":0.0,"dy":0.0,"item":"s","type":"doubleClick","x":1.0,"y":2.0},)"
       R"("c2":{"button":0,"dx":0.0,"dy":0.0,"item":"","type":"release","x":3.0,"y":4.0}})"},
      {"text outside ASCII is written as UTF-8",
       {{"gr\xC3\xB6\xC3\x9F"
         "e",
         std::string("\xC3\x98 12 mm \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x93\x90"), 0},
        {"a", true, 0}},
       "{\"a\":true,\"gr\xC3\xB6\xC3\x9F"
       "e\":\"\xC3\x98 12 mm \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x93\x90\"}"},
      {"keys sort by bytes",
       {{"b", true, 0}, {"\xC3\xA4", true, 0}, {"B", true, 0}, {"a", true, 0}},
       "{\"B\":true,\"a\":true,\"b\":true,\"\xC3\xA4\":true}"},
      {"quotes and control characters are escaped",
       {{"say \"k\"", std::string("\"hi\"\\/\n\t\r\b\f\x01\x1f\x7f"), 0}},
       R"({"say \"k\"":"\"hi\"\\/\n\t\r\b\f\u0001\u001f)"
       "\x7f"
       R"("})"},
      {"bytes that are not UTF-8 become U+FFFD",
       {{"id",
         std::string("a\xFF"
                     "b"),
         0},
        {"k\xFF", Strings{"\xC3", "ok"}, 0}},
       "{\"id\":\"a\xEF\xBF\xBD"
       "b\",\"k\xEF\xBF\xBD\":[\"\xEF\xBF\xBD\",\"ok\"]}"},
  };
}

TEST(PluginWidgetEvents, EventsAreWrittenByteExact) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WidgetEventsToJson(c.events), c.json);
  }
}

// Python parses every text and writes it again sorted and compact: the same bytes come back,
// so each text is standard JSON holding what the row says.
TEST(PluginWidgetEvents, PythonReadsEveryTextBack) {
  const testing_support::ScratchFolder folder("widget-events");
  const std::string path = (folder.path() / "events.jsonl").string();
  // Kept in one list because the replies are matched to it in the order the texts were written.
  const std::vector<Case> cases = Cases();
  {
    // The inner block closes the stream, so the whole file is on disk before Python starts.
    std::ofstream file(path, std::ios::binary);
    // A line break can serve as separator because those inside strings are written as the escape
    // \n.
    for (const Case& c : cases) file << WidgetEventsToJson(c.events) << '\n';
  }
  // Encoding and line ends are set for both input and output, so neither the locale nor newline
  // translation can alter a byte. Sorting in Python goes by code point, which gives the same order
  // as sorting by UTF-8 bytes. The assert rejects a text that is valid JSON but not an object.
  testing_support::ChildProcess python(
      "python3",
      {"-c",
       "import json, sys\n"
       "out = open(sys.stdout.fileno(), 'w', encoding='utf-8', newline='\\n')\n"
       "for line in open(sys.argv[1], encoding='utf-8', newline='\\n'):\n"
       "    value = json.loads(line)\n"
       "    assert isinstance(value, dict)\n"
       "    out.write(json.dumps(value, ensure_ascii=False, separators=(',', ':'), sort_keys=True) + '\\n')\n"
       "out.flush()\n",
       path});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> line = python.ReadLine();
    // An ASSERT, since the line is dereferenced next and no later case could be matched once the
    // output has ended.
    ASSERT_TRUE(line.has_value()) << "Python did not read the text";
    EXPECT_EQ(*line, c.json);
  }
  // A further line would mean that some text was split in two.
  EXPECT_FALSE(python.ReadLine().has_value());
  const int status = python.Wait();
  // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first. An exception
  // in the script gives a nonzero status.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
