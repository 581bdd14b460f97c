// Tool events written as JSON (byte for byte, and read back by another JSON reader) and the
// tool state reader's cases.
#include "plugincontract/PluginToolEvents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "plugincontract/support/DrawingChecks.h"
#include "render/support/ExternalTools.h"
#include "support/ScratchFolder.h"

// Runs two tables of cases through the tool event writer and the tool state reader. EventRows
// pairs event lists with their exact JSON, which one test compares directly and another passes
// through files to Python. StateCases pairs JSON texts with either the state they must give or the
// refusal they must meet; one test checks those outcomes, and another feeds the shorter texts,
// whole and damaged, to the fuzz entry declared here. Both tables are built anew on each call, so
// the tests share no mutable state and can run in any order.
extern "C" int ToolStateFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace plugincontract {
namespace {

using testing::DeepArray;
using testing::P3;
using testing::Refusal;
using testing_support::ScratchFolder;
using EntityId = model::Id<model::EntityIdTag>;

// The name goes to SCOPED_TRACE, so a failure says which row it came from. The json text must
// match to the byte, including key order and the form of each number.
struct EventsRow {
  const char* name;
  std::vector<PluginToolEvent> events;
  std::string json;
};

// Fields other than the kind keep their defaults, so a row sets just what it is about, and the
// rest of its JSON shows how untouched fields are written.
PluginToolEvent Event(PluginToolEventKind kind) {
  PluginToolEvent event;
  event.kind = kind;
  return event;
}

// In these rows an event's members stand in alphabetical order, and alt, ctrl, shift, type, x and
// y are present for each kind. Other members depend on the kind or on a point or pick being set.
// Whole coordinates keep a decimal part, as in 120.0.
std::vector<EventsRow> EventRows() {
  std::vector<EventsRow> rows;
  rows.push_back({"no events", {}, "[]"});
  // A default event has the kind activate. It has no point or picked member at all, whereas a
  // point that is set but touches nothing is written with nulls, as in the move row below.
  rows.push_back({"activate with nothing set",
                  {PluginToolEvent{}},
                  R"([{"alt":false,"ctrl":false,"shift":false,"type":"activate","x":0.0,"y":0.0}])"});
  {
    PluginToolEvent down = Event(PluginToolEventKind::Down);
    down.x = 120;
    down.y = 80;
    PluginToolPoint point;
    // The last coordinate comes out as 1e-07, so positions are written as the doubles they are; a
    // value that had passed through float would show more digits.
    point.position = {1.5, -2, 1e-7};
    point.inferences = {PluginInference::OnFace};
    point.face = EntityId(41);
    // The second id is two below 2 to the 64th. It must be written as an unsigned integer: a
    // signed 64-bit form would give -2, and a double could not hold all its digits.
    point.path = {EntityId(3), EntityId(18446744073709551614ULL)};
    down.point = point;
    // The picked entity repeats the point's path but is written as its own member, with the entity
    // under "leaf" rather than "face".
    down.picked = PluginPickedEntity{EntityId(41), point.path};
    rows.push_back({"a down over a face inside two groups",
                    {down},
                    R"([{"alt":false,"ctrl":false,"picked":{"leaf":41,"path":[3,18446744073709551614]},)"
                    R"("point":{"edge":null,"face":41,"inferences":["onFace"],"path":[3,18446744073709551614],)"
                    R"("position":[1.5,-2.0,1e-07],"vertex":null},"shift":false,"type":"down","x":120.0,"y":80.0}])"});
  }
  {
    PluginToolEvent cancel = Event(PluginToolEventKind::Cancel);
    // Text and key are filled in to show that a cancel event leaves them out, while its own reason
    // is written even when empty.
    cancel.text = "unwritten";
    cancel.key = "unwritten";
    rows.push_back({"cancel with an empty reason",
                    {cancel},
                    R"([{"alt":false,"ctrl":false,"reason":"","shift":false,"type":"cancel","x":0.0,"y":0.0}])"});
  }
  {
    PluginToolEvent keyDown = Event(PluginToolEventKind::KeyDown);
    keyDown.key = "ArrowUp";
    keyDown.repeat = true;
    keyDown.shift = true;
    PluginToolEvent keyUp = Event(PluginToolEventKind::KeyUp);
    keyUp.key = "ArrowUp";
    // Set to true so that a writer which emitted repeat for keyUp whenever it was true would also
    // fail the row.
    keyUp.repeat = true;
    keyUp.alt = true;
    keyUp.ctrl = true;
    rows.push_back({"keyDown then keyUp, which has no repeat",
                    {keyDown, keyUp},
                    R"([{"alt":false,"ctrl":false,"key":"ArrowUp","repeat":true,"shift":true,"type":"keyDown",)"
                    R"("x":0.0,"y":0.0},{"alt":true,"ctrl":true,"key":"ArrowUp","shift":false,"type":"keyUp",)"
                    R"("x":0.0,"y":0.0}])"});
  }
  {
    PluginToolEvent move = Event(PluginToolEventKind::Move);
    move.x = 0.1f;  // widened as the float it is
    // -3.5 has an exact binary form, so widening adds no digits, unlike 0.1f, which becomes
    // 0.10000000149011612.
    move.y = -3.5f;
    PluginToolPoint point;
    // The value 99 and Other are both written as "other". The list keeps its order and its
    // duplicates, giving other, other, snap, origin.
    point.inferences = {PluginInference::Other, static_cast<PluginInference>(99), PluginInference::Snap,
                        PluginInference::Origin};
    move.point = point;
    rows.push_back({"inference 22 and beyond, nothing snapped to",
                    {move},
                    R"([{"alt":false,"ctrl":false,"point":{"edge":null,"face":null,)"
                    R"("inferences":["other","other","snap","origin"],"path":[],"position":[0.0,0.0,0.0],)"
                    R"("vertex":null},"shift":false,"type":"move","x":0.10000000149011612,"y":-3.5}])"});
  }
  {
    PluginToolEvent value = Event(PluginToolEventKind::Value);
    value.text = "3' 4\" \xC3\xA9\t\x01";
    rows.push_back({"value with quotes, control characters and non-ASCII",
                    {value},
                    "[{\"alt\":false,\"ctrl\":false,\"shift\":false,\"text\":\"3' 4\\\" \xC3\xA9\\t\\u0001\","
                    "\"type\":\"value\",\"x\":0.0,\"y\":0.0}]"});
  }
  {
    PluginToolEvent value = Event(PluginToolEventKind::Value);
    // The literal is split because a hex escape takes as many hex digits as follow, so the b would
    // otherwise join \xFF. The lone FF and the unfinished C3 at the end each become one U+FFFD,
    // written as the bytes EF BF BD.
    value.text = "a\xFF" "b\xC3";
    PluginToolEvent cancel = Event(PluginToolEventKind::Cancel);
    // These are the first two bytes of a three-byte sequence. The cut sequence gives a single
    // U+FFFD, not one for each byte.
    cancel.reason = "\xE2\x82";
    rows.push_back({"invalid UTF-8",
                    {value, cancel},
                    "[{\"alt\":false,\"ctrl\":false,\"shift\":false,\"text\":\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\","
                    "\"type\":\"value\",\"x\":0.0,\"y\":0.0},{\"alt\":false,\"ctrl\":false,"
                    "\"reason\":\"\xEF\xBF\xBD\",\"shift\":false,\"type\":\"cancel\",\"x\":0.0,\"y\":0.0}]"});
  }
  {
    std::vector<PluginToolEvent> all;
    // Casting from numbers ties each value to its name: 1 gives deactivate, 2 suspend, 3 resume, 6
    // doubleClick and 7 up. Renumbering those enumerators therefore fails this row even if the
    // names stay the same.
    for (std::uint32_t kind : {1u, 2u, 3u, 6u, 7u}) all.push_back(Event(static_cast<PluginToolEventKind>(kind)));
    rows.push_back({"the other kinds' names",
                    all,
                    R"([{"alt":false,"ctrl":false,"shift":false,"type":"deactivate","x":0.0,"y":0.0},)"
                    R"({"alt":false,"ctrl":false,"shift":false,"type":"suspend","x":0.0,"y":0.0},)"
                    R"({"alt":false,"ctrl":false,"shift":false,"type":"resume","x":0.0,"y":0.0},)"
                    R"({"alt":false,"ctrl":false,"shift":false,"type":"doubleClick","x":0.0,"y":0.0},)"
                    R"({"alt":false,"ctrl":false,"shift":false,"type":"up","x":0.0,"y":0.0}])"});
  }
  return rows;
}

TEST(ToolEventsToJson, EachRowIsWrittenByteForByte) {
  for (const EventsRow& row : EventRows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ToolEventsToJson(row.events), row.json);
  }
}

// Another reader takes every text, and writing what it read in the same compact, unescaped,
// ordered form gives the same bytes back: the texts are JSON with the members they show.
TEST(ToolEventsToJson, AnotherJsonReaderReadsEveryRowBack) {
  // Stays in scope until Python has run, because the arguments name files inside it.
  ScratchFolder folder("tool-events");
  // With -c, Python puts "-c" in sys.argv[0], so the file names appended below start at index 1.
  // The strict UTF-8 decode raises on an invalid byte, which ends the script with a nonzero exit
  // code. Keys are not sorted here: Python keeps the order it read, so key order is checked by the
  // test above alone.
  std::vector<std::string> arguments{"-c",
                                     "import json, sys\n"
                                     "for name in sys.argv[1:]:\n"
                                     "    text = open(name, 'rb').read().decode('utf-8')\n"
                                     "    again = json.dumps(json.loads(text), separators=(',', ':'), "
                                     "ensure_ascii=False)\n"
                                     "    print('same' if again == text else 'differs: ' + again)\n"};
  const std::vector<EventsRow> rows = EventRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto file = folder.path() / ("events" + std::to_string(i) + ".json");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it. Binary mode keeps line ends from being translated.
    std::ofstream(file, std::ios::binary) << ToolEventsToJson(rows[i].events);
    arguments.push_back(file.string());
  }
  const render::testing::ToolRun run = render::testing::RunTool(render::testing::kPython, arguments);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string expected;
  // One "same" line is expected for each row, so a missing line fails as surely as a "differs"
  // line, which carries Python's own text.
  for (std::size_t i = 0; i < rows.size(); ++i) expected += "same\n";
  EXPECT_EQ(run.output, expected);
}

// --- Tool state --------------------------------------------------------------------------------

const std::string kNotObject = "A plugin tool's state is not a JSON object";
// Must stay above kTypeError, which is built from it: objects in one source file are initialised
// in the order they are defined.
const std::string kPrefix = "Malformed plugin tool state: ";
// The text stops at the JSON library's exception id, the one it gives when a value is read as the
// wrong type. The library's wording after the id is not spelled out here.
const Refusal kTypeError{kPrefix + "[json.exception.type_error.302]", true};

// Far above the handwritten cases and below the deep ones, so the fuzz test skips the texts built
// from DeepArray and the 8 MiB one.
constexpr std::size_t kLongText = 64 * 1024;

// The alternative held in want decides the outcome: a PluginToolState means the text must be
// accepted, a Refusal that it must be refused.
struct StateCase {
  const char* name;
  std::string text;
  std::variant<PluginToolState, Refusal> want;
};

std::vector<StateCase> StateCases() {
  std::vector<StateCase> cases;
  // The typed last parameter lets a case write {} for an empty state here, and a braced message
  // for a Refusal in the lambda below.
  auto accept = [&](const char* name, std::string text, PluginToolState want) {
    cases.push_back({name, std::move(text), std::move(want)});
  };
  auto refuse = [&](const char* name, std::string text, Refusal want) {
    cases.push_back({name, std::move(text), std::move(want)});
  };
  accept("empty object", "{}", {});
  // Valid JSON of another type and text that does not parse at all get the same message. The
  // latter includes empty text, a cut-off object, a trailing x and a leading comment.
  for (const char* text : {"[]", "null", "\"{}\"", "", "{\"status\":", "{}x", "/**/{}"}) refuse(text, text, {kNotObject});
  accept("the five members the script sends",
         R"({"status":"Pick a point","measurementLabel":"Length","measurement":"3' 4\"",)"
         R"("reference":[1,-2,3.5],"shapes":[{"kind":"points","points":[[0,0,0]],"screen":false,)"
         R"("color":{"r":1,"g":0,"b":0,"a":1},"width":6,"stipple":"solid","text":""}],"later":[1]})",
         [] {
           // The values follow the state's member order: status, measurement label, measurement,
           // reference, shapes. The unknown "later" member in the text leaves no trace here.
           PluginToolState state{"Pick a point", "Length", "3' 4\"", P3{1, -2, 3.5}, {}};
           PluginToolShape shape = testing::Shape(PluginShapeKind::Points);
           shape.points = {{0, 0, 0}};
           shape.color = {1, 0, 0, 1};
           shape.width = 6;
           state.shapes.push_back(shape);
           return state;
         }());
  // A null reference counts as absent, but a null status or null shapes is refused in the cases
  // below.
  accept("reference null", R"({"reference":null})", {});
  // A missing third coordinate becomes 0, so [1,2] reads as the point 1, 2, 0.
  accept("reference of two numbers", R"({"reference":[1,2]})", PluginToolState{"", "", "", P3{1, 2, 0}, {}});
  // Strings are not converted, even when they hold digits, and the count of three does not help.
  refuse("reference of three strings", R"({"reference":["1","2","3"]})",
         {kPrefix + "points must be arrays of two or three numbers"});
  refuse("reference a number", R"({"reference":0})", {kPrefix + "points must be arrays of two or three numbers"});
  refuse("status a number", R"({"status":1})", kTypeError);
  refuse("status null", R"({"status":null})", kTypeError);
  refuse("measurement an array", R"({"measurement":["1"]})", kTypeError);
  refuse("measurementLabel false", R"({"measurementLabel":false})", kTypeError);
  refuse("shapes null", R"({"shapes":null})", {kPrefix + "\"shapes\" must be an array"});
  refuse("a shape that is not an object", R"({"shapes":[[]]})", {kPrefix + "shapes must be objects"});
  refuse("a shape of unknown kind", R"({"shapes":[{"kind":"circle"}]})", {kPrefix + "unknown shape kind 'circle'"});
  refuse("a shape's points an object", R"({"shapes":[{"kind":"lines","points":{}}]})",
         {kPrefix + "\"points\" must be an array"});
  refuse("a shape's stipple unknown", R"({"shapes":[{"kind":"lines","stipple":"wavy"}]})",
         {kPrefix + "unknown stipple 'wavy'"});
  // An image needs both parts: the id alone, as here, is refused.
  refuse("an image without corners", R"({"shapes":[{"kind":"image","image":"a"}]})",
         {kPrefix + "images need an image id and four corners"});
  refuse("a shape's width a string", R"({"shapes":[{"kind":"lines","width":"wide"}]})", kTypeError);
  // Both values would be odd for lists, yet the text is accepted, since this reader passes over
  // the two members.
  accept("snaps and items are not read here", R"({"snaps":3,"items":null})", {});
  // 1e39 is beyond the largest float, about 3.4e38. The width must be clamped to FLT_MAX and not
  // turn into infinity.
  accept("width 1e39 saturates", R"({"shapes":[{"kind":"lines","width":1e39}]})", [] {
    PluginToolState state;
    PluginToolShape shape = testing::Shape(PluginShapeKind::Lines);
    shape.width = FLT_MAX;
    state.shapes.push_back(shape);
    return state;
  }());

  // Used under several members, where the reader must give its ordinary answer at a million
  // levels. Under reference, for example, the first element is an array and not a number, so the
  // points message results.
  const std::string deep = DeepArray(1'000'000);
  refuse("deep reference", R"({"reference":)" + deep + "}", {kPrefix + "points must be arrays of two or three numbers"});
  refuse("deep shapes", R"({"shapes":)" + deep + "}", {kPrefix + "shapes must be objects"});
  const std::string lessDeep = DeepArray(100'000);
  refuse("deep points", R"({"shapes":[{"kind":"lines","points":)" + lessDeep + "}]}",
         {kPrefix + "points must be arrays of two or three numbers"});
  refuse("deep status", R"({"status":)" + lessDeep + "}", kTypeError);
  // An unknown member is skipped however deep it is, so the state stays empty.
  accept("deep unknown member", R"({"later":)" + deep + "}", {});
  // The brackets are never closed, so the text is not JSON and gets the same message as a short
  // broken text.
  refuse("8 MiB of opening brackets", std::string(8 * 1024 * 1024, '['), {kNotObject});
  return cases;
}

TEST(ParseToolState, EachCaseGivesItsStateOrItsOneMessage) {
  for (const StateCase& c : StateCases()) {
    SCOPED_TRACE(c.name);
    const auto read = ParseToolState(c.text);
    if (const auto* want = std::get_if<PluginToolState>(&c.want)) {
      // An ASSERT, because the state is dereferenced on the next line. A wrong outcome ends the
      // loop, so later cases do not run.
      ASSERT_TRUE(read.has_value()) << read.error();
      testing::ExpectState(*read, *want);
    } else {
      ASSERT_FALSE(read.has_value());
      testing::ExpectRefusal(read.error(), std::get<Refusal>(c.want));
    }
  }
}

// Outcomes are not compared here; the entry must take each input and return 0.
TEST(ParseToolState, TheFuzzEntryTakesEveryCaseAndItsDamagedForms) {
  for (const StateCase& c : StateCases()) {
    SCOPED_TRACE(c.name);
    // The deep and long texts went through the reader in the table already.
    if (c.text.size() > kLongText) continue;
    std::string damaged = c.text;
    // FF never occurs in UTF-8, so "{}" becomes an open brace and an invalid byte. The check for
    // empty text is needed because back() on an empty string is undefined.
    if (!damaged.empty()) damaged.back() = '\xFF';
    // The half text cuts most cases inside a value: "{}" becomes "{". For the empty text all three
    // inputs are empty.
    for (const std::string& input : {c.text, c.text.substr(0, c.text.size() / 2), damaged}) {
      EXPECT_EQ(ToolStateFuzzOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
    }
  }
}

}  // namespace
}  // namespace plugincontract
