// The call frame's array readers on a bare context: they read real arrays only, never run
// script code, and range-check what becomes an integer.
#include <gtest/gtest.h>

#include <cmath>

#include "model/ModelBuilder.h"
#include "scripting/src/natives/Call.h"
#include "scripting/src/natives/Natives.h"
#include "support/BareContext.h"

namespace {

// Gives each test the base fixture's context_ and state_, so a reader can be called directly on a
// hand-made argument list. The helpers turn a thrown ScriptException into its message, which lets
// the tests compare outcomes as plain strings.
class ArgumentReaderTest : public scripting_testing::BareContextTest {
 protected:
  void SetUp() override {
    BareContextTest::SetUp();
    // Slots 0 to 2 exist, so 3 is the first key out of range; the key test relies on this size.
    state_.entities.resize(3);
  }
  /// The reader's message for `source` as argument 0, or "ok".
  template <typename Read>
  std::string Refusal(const std::string& source, Read read) {
    // This function owns the value. It is freed after the try block, so a refused read releases it
    // just as an accepted one does.
    JSValue value = Eval(source);
    std::string result = "ok";
    try {
      scripting::Call call(context_, 1, &value);
      read(call);
    } catch (const scripting::ScriptException& exception) {
      result = exception.message;
    }
    JS_FreeValue(context_, value);
    return result;
  }
  // The flag is set only by the getters and traps in the test rows. Nothing resets it, so once one
  // of them has run, the later rows of that test fail here too.
  bool Ran() {
    JSValue ran = Eval("globalThis.ran === true");
    const bool result = JS_ToBool(context_, ran) != 0;
    JS_FreeValue(context_, ran);
    return result;
  }
};

TEST_F(ArgumentReaderTest, PointListsReadOnlyPlainElements) {
  const auto points = [](scripting::Call& call) { (void)call.ArgPoints(0); };
  struct Row {
    const char* source;
    const char* message;
  };
  // The message tells how deep the reader got: the outer value was no real array, an element was
  // no point, or a coordinate was no number. Holes count as bad elements and are not looked up on
  // Array.prototype; the list of length 2 ** 32 - 1 is refused for its missing element 1. The
  // prototype getters stay in place for later rows, which is harmless to array literals because
  // they define their own elements.
  const Row rows[] = {
      {"[[0, 0, 0], [1, 2, 3]]", "ok"},
      {"new Set([[0, 0, 0]])", "Expected an iterable of points"},
      {"new Proxy([[0, 0, 0]], { get() { globalThis.ran = true; return 1; } })", "Expected an iterable of points"},
      {"(() => { const a = [[0, 0, 0], [1, 1, 1]]; Object.defineProperty(a, 1, { get() { "
       "globalThis.ran = true; return [1, 1, 1]; } }); return a; })()",
       "Expected a Point3d, Vector3d, or array of three numbers"},
      {"(() => { const a = []; a.length = 2 ** 32 - 1; a[0] = [0, 0, 0]; return a; })()",
       "Expected a Point3d, Vector3d, or array of three numbers"},
      {"(() => { Object.defineProperty(Array.prototype, 1, { get() { globalThis.ran = true; "
       "return [0, 0, 0]; }, configurable: true }); const a = [[0, 0, 0], , [1, 1, 1]]; return a; })()",
       "Expected a Point3d, Vector3d, or array of three numbers"},
      {"[[0, 0, new Proxy({}, {})]]", "Coordinates must be numbers"},
      {"(() => { Object.defineProperty(Array.prototype, 3, { get() { globalThis.ran = true; "
       "return [0, 0, 0]; }, configurable: true }); const a = [[0, 0, 0], [1, 1, 1], [2, 2, 2]]; a.length = 4; "
       "return a; })()",
       "Expected a Point3d, Vector3d, or array of three numbers"},
      {"(() => { Object.defineProperty(Array.prototype, 2, { get() { globalThis.ran = true; "
       "return 0; }, configurable: true }); const a = [[0, 0, 0], [1, 1]]; a[1].length = 3; return a; })()",
       "Coordinates must be numbers"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(Refusal(row.source, points), row.message);
    EXPECT_FALSE(Ran());
  }
}

TEST_F(ArgumentReaderTest, KeysAreRangeCheckedBeforeBecomingSlots) {
  const auto key = [](scripting::Call& call) { (void)call.ArgEntityRecord(0); };
  // The check must come before the conversion: 2 ** 40 cut to 32 bits would be 0 and name a real
  // slot. The string '1' and null are refused rather than converted to 1 and 0.
  for (const char* bad : {"3", "-1", "NaN", "Infinity", "-Infinity", "2 ** 40", "'1'", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Refusal(bad, key), "Expected a Plenora entity");
  }
  // A fraction is accepted as long as the number is below the size: 2.9 cut to an integer is 2,
  // the last slot.
  EXPECT_EQ(Refusal("2.9", key), "ok");
  EXPECT_EQ(Refusal("0", key), "ok");
}

TEST_F(ArgumentReaderTest, StringsAreValidUtf8) {
  std::string read;
  const auto text = [&](scripting::Call& call) { read = call.ArgString(0); };
  struct Row {
    const char* source;
    std::string expected;
  };
  // A surrogate without its partner becomes U+FFFD, whose UTF-8 bytes are EF BF BD. The pair D83D
  // DE00 joins to U+1F600 and takes four bytes. The second expected text is split before "b"
  // because b is a hex digit and would otherwise be read as part of the escape.
  const Row rows[] = {
      {"'a\\uD800'", "a\xEF\xBF\xBD"},
      {"'\\uDC00b'",
       "\xEF\xBF\xBD"
       "b"},
      {"'\\uD83D\\uDE00'", "\xF0\x9F\x98\x80"},
      {"'\\u20AC'", "\xE2\x82\xAC"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    // Stops at a refusal, since `read` would then still hold the previous row's text.
    ASSERT_EQ(Refusal(row.source, text), "ok");
    EXPECT_EQ(read, row.expected);
  }
  // C0 and FF can never occur in UTF-8 and AF is a continuation byte without a lead, so each of
  // the three gets its own replacement character.
  EXPECT_EQ(scripting::ToValidUtf8("\xC0\xAF\xFF"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(ArgumentReaderTest, AFreedSlotAnswersKindAndIdButCannotBeAdopted) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  model::Model model = std::move(*builder.Finish());
  auto operation = model.BeginOperation("Edge");
  auto added = model.RootContext().AddEdge(*operation, {0, 0, 0}, {1, 0, 0}, std::nullopt, model::FaceFill{});
  ASSERT_TRUE(added.has_value());
  ASSERT_TRUE(operation->Commit().has_value());
  const model::Edge edge = added->edges.at(0);
  state_.entities[1] = scripting::EntityHandleRecord{model.GetId(), edge, false};
  // The index entry must name the same slot as the record filled above: model id and entity id
  // together lead to slot 1.
  state_.entityIndex.emplace(std::make_pair(model.GetId(), edge.Id().GetValue()), 1u);

  JSValue key = JS_NewUint32(context_, 1);
  // Calls a native body with the key as its single argument. The text is copied before the C
  // string and the result are freed, and a refusal comes back with the prefix "refused: ".
  const auto call = [&](scripting::NativeBody body) -> std::string {
    try {
      scripting::Call frame(context_, 1, &key);
      JSValue result = body(frame);
      std::string text;
      if (const char* chars = JS_ToCString(context_, result)) {
        text = chars;
        JS_FreeCString(context_, chars);
      }
      JS_FreeValue(context_, result);
      return text;
    } catch (const scripting::ScriptException& exception) {
      return "refused: " + exception.message;
    }
  };
  EXPECT_EQ(call(scripting::natives::AdoptEntity), "Edge");
  EXPECT_TRUE(state_.entities[1].adopted);
  (void)call(scripting::natives::ReleaseEntity);
  // Releasing sets the model id to 0 but leaves the slot in place. Kind and EntityId below
  // therefore still answer from it, while adoption is refused and must not set the flag again.
  EXPECT_EQ(state_.entities[1].modelId, 0u);
  EXPECT_EQ(call(scripting::natives::AdoptEntity), "refused: Expected a Plenora entity");
  EXPECT_FALSE(state_.entities[1].adopted);
  EXPECT_EQ(call(scripting::natives::Kind), "Edge");
  EXPECT_EQ(call(scripting::natives::EntityId), std::to_string(edge.Id().GetValue()));
}

}  // namespace
