// The overlay drawing reader: every documented case as a whole record or one exact message,
// hostile texts (deep, long, out-of-range numbers), and the fuzz entry over the same texts.
#include "plugincontract/PluginShapes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "plugincontract/support/DrawingChecks.h"

// Declared at global scope with C linkage, so that it names the same function as the fuzz entry;
// inside the namespaces below with C++ linkage it would be a different one.
extern "C" int OverlayParseFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace plugincontract {
namespace {

using testing::DeepArray;
using testing::P3;
using testing::Refusal;
using testing::Shape;

const std::string kNotObject = "A plugin's overlay drawing is not a JSON object";
const std::string kPrefix = "Malformed plugin overlay drawing: ";
// Only the library's error id is given, not the words that follow it. The flag is set just for the
// refusals whose text comes from the JSON library; the reader's own messages are written out in
// full.
const Refusal kTypeError{kPrefix + "[json.exception.type_error.302]", true};
const Refusal kBadPoint{kPrefix + "points must be arrays of two or three numbers"};

// Texts longer than this are left out of the fuzz entry test, which would otherwise repeat the
// costly deep ones three times each.
constexpr std::size_t kLongText = 64 * 1024;

// One row of the table: the variant holds a whole drawing if the text must be accepted, or a
// refusal if it must not.
struct Case {
  // Only the pointer is kept, so it must outlive the table. The rows pass string literals, also
  // where a loop uses the text itself as the name.
  const char* name;
  std::string text;
  std::variant<PluginViewport, Refusal> want;
};

PluginViewport WithShape(PluginToolShape shape) {
  PluginViewport drawing;
  drawing.shapes.push_back(std::move(shape));
  return drawing;
}

PluginToolShape Lines(std::vector<P3> points) {
  PluginToolShape shape = Shape(PluginShapeKind::Lines);
  shape.points = std::move(points);
  return shape;
}

// The points repeat kCorners with a z of 0, so the two must be changed together.
PluginToolShape Image(float opacity) {
  PluginToolShape shape = Shape(PluginShapeKind::Image);
  shape.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  shape.image = "logo";
  shape.opacity = opacity;
  return shape;
}

const char* const kCorners = R"("points":[[0,0],[1,0],[1,1],[0,1]])";

// Builds the whole table anew on each call; both tests below run over it, so a row added here is
// also fed to the fuzz entry.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Wraps the members of a single shape into a full text: "kind":"lines" becomes
  // {"shapes":[{"kind":"lines"}]}.
  auto shape = [](std::string members) { return R"({"shapes":[{)" + members + "}]}"; };
  auto accept = [&](const char* name, std::string text, PluginViewport want) {
    cases.push_back({name, std::move(text), std::move(want)});
  };
  auto refuse = [&](const char* name, std::string text, Refusal want) {
    cases.push_back({name, std::move(text), std::move(want)});
  };

  // The text as a whole.
  accept("empty object", "{}", {});
  // Valid JSON of another type and text that does not parse share one message. Comments and
  // trailing commas count as errors, and so does a second value after the first.
  for (const char* text : {"[]", "null", "3", "", "{", "{} {}", "// note\n{}", "{\"shapes\":[],}"}) {
    refuse(text, text, {kNotObject});
  }
  // The inner "shapes" is null, which would be refused at the top level, but nothing inside an
  // unknown member is looked at.
  accept("unknown members are not read", R"({"errors":["x"],"other":{"shapes":null}})", {});

  // Shapes.
  refuse("shapes null", R"({"shapes":null})", {kPrefix + "\"shapes\" must be an array"});
  // With all three lists wrong, the message shows that shapes are checked first, whatever the
  // order in the text.
  refuse("shapes first of three wrong lists", R"({"items":1,"snaps":2,"shapes":3})",
         {kPrefix + "\"shapes\" must be an array"});
  refuse("a shape that is a number", R"({"shapes":[3]})", {kPrefix + "shapes must be objects"});
  accept("kind only: the defaults", shape(R"("kind":"lines")"), [] {
    // Spelled out rather than taken from the record's own defaults.
    PluginToolShape s = Lines({});
    s.screen = false;
    s.color = {0, 0, 0, 1};
    s.width = 1;
    s.stipple = PluginStipple::Solid;
    s.opacity = 1;
    return WithShape(s);
  }());
  accept("every kind by name",
         R"({"shapes":[{"kind":"lines"},{"kind":"polyline"},{"kind":"polygon"},{"kind":"points"},{"kind":"text"}]})",
         [] {
           PluginViewport drawing;
           for (const PluginShapeKind kind : {PluginShapeKind::Lines, PluginShapeKind::Polyline,
                                              PluginShapeKind::Polygon, PluginShapeKind::Points,
                                              PluginShapeKind::Text}) {
             drawing.shapes.push_back(Shape(kind));
           }
           return drawing;
         }());
  // A colour that is not an object is ignored as a whole, while a wrong type inside a colour
  // object is refused, as a later case shows.
  accept("a colour that is a string keeps black", shape(R"("kind":"lines","color":"red")"), WithShape(Lines({})));
  accept("a colour that is null keeps black", shape(R"("kind":"lines","color":null)"), WithShape(Lines({})));
  // The members are read one by one: those left out keep their defaults, here 0 for green and blue
  // and 1 for alpha.
  accept("only red set", shape(R"("kind":"lines","color":{"r":1})"), [] {
    PluginToolShape s = Lines({});
    s.color = {1, 0, 0, 1};
    return WithShape(s);
  }());
  // true and false become 1 and 0, and the 2 is kept as it is: colours are not limited to the
  // range from 0 to 1, unlike an image's opacity.
  accept("colour members as booleans and out of range, unclamped",
         shape(R"("kind":"lines","color":{"r":true,"g":0.5,"b":2,"a":false})"), [] {
           PluginToolShape s = Lines({});
           s.color = {1, 0.5f, 2, 0};
           return WithShape(s);
         }());
  refuse("a colour member that is a string", shape(R"("kind":"lines","color":{"g":"1"})"), kTypeError);
  refuse("kind with a capital", shape(R"("kind":"Lines")"), {kPrefix + "unknown shape kind 'Lines'"});
  // A missing kind is read as an empty string, so it gives the same message as an empty one; a
  // kind of the wrong type is a type error instead.
  refuse("kind absent", shape(R"("points":[])"), {kPrefix + "unknown shape kind ''"});
  refuse("kind empty", shape(R"("kind":"")"), {kPrefix + "unknown shape kind ''"});
  refuse("kind a number", shape(R"("kind":0)"), kTypeError);
  // A point of two numbers gets a z of 0.
  accept("a point of two numbers", shape(R"("kind":"lines","points":[[1,2],[-3,4.5,6]])"),
         WithShape(Lines({{1, 2, 0}, {-3, 4.5, 6}})));
  // Coordinates are doubles, so 2^64 - 1 is rounded to 2^64; the expected literal rounds the same
  // way. An integer conversion on the way could wrap or overflow at these limits.
  accept("the 64-bit integer limits",
         shape(R"("kind":"lines","points":[[18446744073709551615,-9223372036854775808]])"),
         WithShape(Lines({{18446744073709551615.0, -9223372036854775808.0, 0}})));
  // Too few or too many numbers and elements of another type all give one message. A boolean is
  // refused here, although a width or a colour member accepts it.
  for (const char* points : {"[[1]]", "[[1,2,3,4]]", "[[\"1\",2]]", "[[true,2]]", "[null]", "[[1,null]]", "[[]]",
                             "[{\"x\":1,\"y\":2}]", "[3]"}) {
    refuse(points, shape(std::string(R"("kind":"lines","points":)") + points), kBadPoint);
  }
  refuse("points an object", shape(R"("kind":"lines","points":{})"), {kPrefix + "\"points\" must be an array"});
  refuse("points null", shape(R"("kind":"lines","points":null)"), {kPrefix + "\"points\" must be an array"});
  accept("screen, stipple, width and text", shape(R"("kind":"polyline","screen":true,"stipple":"dotted",)"
                                                  R"("width":2.5,"text":"a\u00e9","opacity":0.5,"image":7)"),
         [] {
           PluginToolShape s = Shape(PluginShapeKind::Polyline);
           s.screen = true;
           s.stipple = PluginStipple::Dotted;
           s.width = 2.5f;
           s.text = "a\xC3\xA9";
           return WithShape(s);
         }());
  accept("dashed", shape(R"("kind":"lines","stipple":"dashed")"), [] {
    PluginToolShape s = Lines({});
    s.stipple = PluginStipple::Dashed;
    return WithShape(s);
  }());
  // Stipple names are case-sensitive, like kinds, and the message quotes the name as it was
  // written.
  refuse("an unknown stipple", shape(R"("kind":"lines","stipple":"Dashed")"), {kPrefix + "unknown stipple 'Dashed'"});
  refuse("a stipple that is null", shape(R"("kind":"lines","stipple":null)"), kTypeError);
  refuse("screen a string", shape(R"("kind":"lines","screen":"yes")"), kTypeError);
  refuse("text a number", shape(R"("kind":"text","text":1)"), kTypeError);
  refuse("width a string", shape(R"("kind":"lines","width":"3")"), kTypeError);
  refuse("width null", shape(R"("kind":"lines","width":null)"), kTypeError);
  // A width may be negative or a boolean, and a value beyond the float range stops at the largest
  // float of its sign. 4294967297 is within range but rounds to 4294967296, in the reader and in
  // the expected value alike.
  for (const auto& [text, width] : std::vector<std::pair<const char*, float>>{
           {"-3", -3.0f}, {"true", 1.0f}, {"1e39", FLT_MAX}, {"-1e300", -FLT_MAX}, {"4294967297", 4294967297.0f}}) {
    PluginToolShape s = Lines({});
    s.width = width;
    cases.push_back({text, shape(std::string(R"("kind":"lines","width":)") + text), WithShape(s)});
  }
  accept("an image", shape(std::string(R"("kind":"image","image":"logo",)") + kCorners), WithShape(Image(1)));
  // Opacity is limited to the range from 0 to 1, so 2 gives 1 and the -0.5 of the next case gives
  // 0; neither is refused.
  accept("an image's opacity above 1", shape(std::string(R"("kind":"image","image":"logo","opacity":2,)") + kCorners),
         WithShape(Image(1)));
  accept("an image's opacity below 0",
         shape(std::string(R"("kind":"image","image":"logo","opacity":-0.5,)") + kCorners), WithShape(Image(0)));
  accept("an image's opacity of 1e39", shape(std::string(R"("kind":"image","image":"logo","opacity":1e39,)") + kCorners),
         WithShape(Image(1)));
  accept("an image's opacity 0.25", shape(std::string(R"("kind":"image","image":"logo","opacity":0.25,)") + kCorners),
         WithShape(Image(0.25f)));
  // An image needs both its id and exactly four corners; whichever is missing, the message is the
  // same.
  refuse("an image of three corners", shape(R"("kind":"image","image":"logo","points":[[0,0],[1,0],[1,1]])"),
         {kPrefix + "images need an image id and four corners"});
  refuse("an image without an id", shape(std::string(R"("kind":"image",)") + kCorners),
         {kPrefix + "images need an image id and four corners"});
  refuse("an image with an empty id", shape(std::string(R"("kind":"image","image":"",)") + kCorners),
         {kPrefix + "images need an image id and four corners"});
  refuse("an image's opacity a string",
         shape(std::string(R"("kind":"image","image":"logo","opacity":"1",)") + kCorners), kTypeError);
  // Reading ends at the first fault: the message names 'x', the later 'y' is not mentioned, and
  // the valid first shape is not returned.
  refuse("the first bad shape stops the rest", R"({"shapes":[{"kind":"lines"},{"kind":"x"},{"kind":"y"}]})",
         {kPrefix + "unknown shape kind 'x'"});

  // Snap targets.
  refuse("snaps an object", R"({"snaps":{}})", {kPrefix + "\"snaps\" must be an array"});
  refuse("snaps null", R"({"snaps":null})", {kPrefix + "\"snaps\" must be an array"});
  refuse("a snap that is a string", R"({"snaps":["point"]})", {kPrefix + "snap targets must be objects"});
  refuse("a snap of unknown kind", R"({"snaps":[{"kind":"edge","points":[[0,0]]}]})",
         {kPrefix + "unknown snap target kind 'edge'"});
  refuse("a snap without kind", R"({"snaps":[{"points":[[0,0]]}]})", {kPrefix + "unknown snap target kind ''"});
  // A line needs two points, a point or a plane one; the message names the kind and its count.
  refuse("a line snap of one point", R"({"snaps":[{"kind":"line","points":[[0,0]]}]})",
         {kPrefix + "a line snap target needs 2 point(s)"});
  refuse("a point snap of two points", R"({"snaps":[{"kind":"point","points":[[0,0],[1,1]]}]})",
         {kPrefix + "a point snap target needs 1 point(s)"});
  // Missing points are reported as a wrong count, not as a missing member.
  refuse("a point snap without points", R"({"snaps":[{"kind":"point"}]})",
         {kPrefix + "a point snap target needs 1 point(s)"});
  // The object has one member, so a check of its size alone would pass; it must also be an array.
  refuse("a plane snap whose points are an object", R"({"snaps":[{"kind":"plane","points":{"a":[0,0]}}]})",
         {kPrefix + "a plane snap target needs 1 point(s)"});
  // Only a plane needs a normal. Its absence is reported with the JSON library's own error for a
  // missing key, hence the flag.
  refuse("a plane snap without a normal", R"({"snaps":[{"kind":"plane","points":[[0,0,0]]}]})",
         {kPrefix + "[json.exception.out_of_range.403]", true});
  refuse("a snap point of one number", R"({"snaps":[{"kind":"point","points":[[1]]}]})", kBadPoint);
  refuse("a snap label that is a number", R"({"snaps":[{"kind":"point","points":[[1,2]],"label":5}]})", kTypeError);
  // The point's normal is a string and still does no harm, because a normal is read for planes
  // only; the other kinds keep the default of (0, 0, 1). The plane's normal of two numbers is
  // completed with a z of 0, as points are.
  accept("each snap kind",
         R"({"snaps":[{"kind":"point","points":[[1,2,3]],"label":"corner","normal":"unread"},)"
         R"({"kind":"line","points":[[0,0,0],[4,5]],"infinite":true},)"
         R"({"kind":"plane","points":[[0,0,1]],"normal":[0,1],"infinite":false}]})",
         [] {
           PluginViewport drawing;
           drawing.snaps.push_back({PluginSnapKind::Point, {1, 2, 3}, {}, false, {0, 0, 1}, "corner"});
           drawing.snaps.push_back({PluginSnapKind::Line, {0, 0, 0}, {4, 5, 0}, true, {0, 0, 1}, ""});
           drawing.snaps.push_back({PluginSnapKind::Plane, {0, 0, 1}, {}, false, {0, 1, 0}, ""});
           return drawing;
         }());

  // Pickable items.
  refuse("items a string", R"({"items":"a"})", {kPrefix + "\"items\" must be an array"});
  // An item that is no object, one without an id, and ids of a wrong type all share one message.
  for (const char* item : {"3", R"({"name":"a"})", R"({"id":5})", R"({"id":null})"}) {
    refuse(item, std::string(R"({"items":[)") + item + "]}",
           {kPrefix + "pickable items must be objects with a string id"});
  }
  // Segments are a flat list of points taken in pairs, so an odd number leaves one end without its
  // partner.
  refuse("three segment points", R"({"items":[{"id":"a","segments":[[0,0],[1,0],[2,0]]}]})",
         {kPrefix + "an item's segments need two points each"});
  refuse("item points an object", R"({"items":[{"id":"a","points":{}}]})",
         {kPrefix + "an item's \"points\" must be an array"});
  refuse("item segments null", R"({"items":[{"id":"a","segments":null}]})",
         {kPrefix + "an item's \"segments\" must be an array"});
  refuse("an item point of four numbers", R"({"items":[{"id":"a","points":[[1,2,3,4]]}]})", kBadPoint);
  // An empty id is accepted for an item, while an image with an empty id is refused. Segments and
  // points may both be left out.
  accept("items, an empty id included",
         R"({"items":[{"id":"wall","segments":[[0,0],[1,0,2]],"points":[[5,5,5]]},{"id":""}]})", [] {
           PluginViewport drawing;
           drawing.items.push_back({"wall", {{0, 0, 0}, {1, 0, 2}}, {{5, 5, 5}}});
           drawing.items.push_back({"", {}, {}});
           return drawing;
         }());
  accept("all three lists", R"({"shapes":[{"kind":"lines"}],"snaps":[{"kind":"point","points":[[0,0]]}],)"
                            R"("items":[{"id":"a"}]})",
         [] {
           PluginViewport drawing = WithShape(Lines({}));
           // A default snap target is a point at the origin without a label, which is just what
           // the text describes.
           drawing.snaps.push_back({});
           drawing.items.push_back({"a", {}, {}});
           return drawing;
         }());

  // Deep arrays are refused, or left alone where they are not read, without a copy that
  // recurses once per level: a million levels where a copy would be made first, a hundred
  // thousand (still past any stack) elsewhere.
  const std::string deep = DeepArray(1'000'000);
  const std::string lessDeep = DeepArray(100'000);
  // The outer array passes as the list of points; its first element is another array rather than
  // two or three numbers, so the reader can stop there.
  refuse("deep points", shape(R"("kind":"lines","points":)" + deep), kBadPoint);
  refuse("deep shapes", R"({"shapes":)" + deep + "}", {kPrefix + "shapes must be objects"});
  refuse("deep snaps", R"({"snaps":)" + deep + "}", {kPrefix + "snap targets must be objects"});
  refuse("deep items", R"({"items":)" + deep + "}", {kPrefix + "pickable items must be objects with a string id"});
  // The parser still has to get through all the levels, even though the reader never looks at the
  // member.
  accept("deep unknown member", R"({"later":)" + deep + "}", {});
  refuse("deep shape list element", R"({"shapes":[)" + lessDeep + "]}", {kPrefix + "shapes must be objects"});
  refuse("deep kind", shape(R"("kind":)" + lessDeep), kTypeError);
  refuse("deep colour member", shape(R"("kind":"lines","color":{"r":)" + lessDeep + "}"), kTypeError);
  refuse("deep width", shape(R"("kind":"lines","width":)" + lessDeep), kTypeError);
  // The outer array has a single element, which is the count a point snap needs, so the refusal
  // comes from the point itself.
  refuse("deep snap points", R"({"snaps":[{"kind":"point","points":)" + lessDeep + "}]}", kBadPoint);
  refuse("deep item id", R"({"items":[{"id":)" + lessDeep + "}]}",
         {kPrefix + "pickable items must be objects with a string id"});
  // The points are read before they are counted in pairs, so the message is about the bad point
  // and not about the odd number.
  refuse("deep item segments", R"({"items":[{"id":"a","segments":)" + lessDeep + "}]}", kBadPoint);
  accept("deep member of a shape that is not read", shape(R"("kind":"lines","extra":)" + lessDeep),
         WithShape(Lines({})));
  // None of the brackets is closed, so the text must fail as invalid JSON without using up the
  // stack on the way.
  refuse("8 MiB of opening brackets", std::string(8 * 1024 * 1024, '['), {kNotObject});
  return cases;
}

TEST(ParseOverlay, EachCaseGivesItsRecordOrItsOneMessage) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const auto read = ParseOverlay(c.text);
    // get_if gives null when the row holds a refusal, and that selects the other branch.
    if (const auto* want = std::get_if<PluginViewport>(&c.want)) {
      // Must be an ASSERT: the next line reads the drawing, which exists only on success. A
      // failure here ends the test, so the rows after it are not run.
      ASSERT_TRUE(read.has_value()) << read.error();
      testing::ExpectDrawing(*read, *want);
    } else {
      ASSERT_FALSE(read.has_value());
      testing::ExpectRefusal(read.error(), std::get<Refusal>(c.want));
    }
  }
}

TEST(ParseOverlay, TheFuzzEntryTakesEveryCaseAndItsDamagedForms) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string& text = c.text;
    // The deep and long texts went through the reader in the table already.
    if (text.size() > kLongText) continue;
    // The text, cut at its middle, and with its last byte turned into 0xFF.
    std::string damaged = text;
    // The check is needed because back() on an empty string is undefined, and the table contains
    // an empty text.
    if (!damaged.empty()) damaged.back() = '\xFF';
    // The halves are cut by bytes, so a text of nine bytes leaves its first four. An empty text
    // simply runs three times.
    for (const std::string& input : {text, text.substr(0, text.size() / 2), damaged}) {
      // The result is expected to be 0 for accepted and refused texts alike; what the drawing or
      // message should be is checked in the test above.
      EXPECT_EQ(OverlayParseFuzzOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
    }
  }
}

}  // namespace
}  // namespace plugincontract
