// Input requests stepped frame by frame: the events each frame releases, their timing, the
// held bits, refusals and releases; key names and UTF-8 decoding as tables.
#include <gtest/gtest.h>

#include <cmath>

#include "mcp/Runtime.h"
#include "support/Lines.h"

namespace {

using mcp::InputEvent;
using mcp::InputEventType;
using nlohmann::json;

// Time in nanoseconds that stands still until a test sets `now` or the runtime calls the second
// function, which moves it on instead of waiting. Both functions keep a pointer to this object, so
// it must stay in place for as long as the runtime uses them.
struct FakeClock {
  std::int64_t now = 1000;
  mcp::Clock Clock() {
    return {[this] { return now; }, [this](std::int64_t ns) { now += ns; }};
  }
};

// One request as a line of JSON, ended by the newline. `arguments` is pasted in as it is and must
// already be a valid JSON object.
std::string Call(int id, const std::string& tool, const std::string& arguments) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool +
         R"(","arguments":)" + arguments + "}}\n";
}

/// A runtime on a 1280 x 720 canvas, stepped as the shell steps it.
struct Stepper {
  mcp_test::Lines lines;
  FakeClock clock;
  // Declared last because it is built from the two members above it, and members are initialised
  // in order of declaration. It is also destroyed first, while the clock its functions point to
  // still exists.
  mcp::Runtime runtime{lines.Writer(), mcp::Mode::Agent, clock.Clock()};

  /// One frame: the events it releases; a ready request is answered after it.
  std::vector<InputEvent> Frame() {
    std::vector<InputEvent> events = runtime.InjectPendingInput(1280, 720);
    // Asked after the events are released but before the frame is counted; the answer itself goes
    // out only after the count.
    const bool ready = runtime.ReadyToComplete();
    runtime.CountFrame();
    if (ready) runtime.CompleteActiveRequest({});
    return events;
  }
  /// Frames until the call is answered: what each released.
  std::vector<std::vector<InputEvent>> Run(const std::string& tool, const std::string& arguments, int id = 1) {
    // One more line sent than now marks the call as answered, whether that happens in OnInput or
    // in a later frame.
    const std::size_t answers = lines.sent.size();
    runtime.OnInput(Call(id, tool, arguments));
    std::vector<std::vector<InputEvent>> frames;
    // The limit keeps a call that is never answered from looping for good. The loop does not move
    // the clock, so the drag run through here has a duration of 0; timed drags are stepped by
    // hand.
    for (int i = 0; i < 20000 && lines.sent.size() == answers; ++i) {
      std::vector<InputEvent> events = Frame();
      // Frames without events are left out, so the expected texts show the order of the releases
      // but not the gaps between them.
      if (!events.empty()) frames.push_back(std::move(events));
    }
    return frames;
  }
  // Needs at least one line sent, and the last one must be an answer with a result.
  [[nodiscard]] json LastAnswer() const { return json::parse(lines.sent.back())["result"]; }
};

/// type:key-or-button/modifiers, one frame per group, for compact expectations.
std::string Describe(const std::vector<std::vector<InputEvent>>& frames) {
  // Indexed by the event type's value, so the order must be that of InputEventType.
  static constexpr const char* kNames[] = {"move", "down", "up", "scroll", "keydown", "keyup", "char"};
  std::string text;
  for (const auto& frame : frames) {
    if (!text.empty()) text += " | ";
    for (std::size_t i = 0; i < frame.size(); ++i) {
      const InputEvent& e = frame[i];
      if (i > 0) text += " ";
      text += kNames[static_cast<int>(e.type)];
      if (e.type == InputEventType::KeyDown || e.type == InputEventType::KeyUp) text += ":" + std::to_string(e.key);
      if (e.type == InputEventType::ButtonDown || e.type == InputEventType::ButtonUp) {
        text += ":" + std::to_string(e.button);
      }
      if (e.type == InputEventType::Character) text += ":" + std::to_string(e.character);
      text += "/" + std::to_string(e.modifiers);
    }
  }
  return text;
}

TEST(InputInjection, EachRequestReleasesItsEventsFrameByFrame) {
  struct Case {
    const char* tool;
    const char* arguments;
    const char* frames;
  };
  // The number after the slash is the sum of the held bits: 1 shift, 2 ctrl, 16 left, 32 right, 64
  // middle. An event already shows its own change, so a left press with shift is down:0/17 and its
  // release is up:0/1.
  const Case cases[] = {
      // One event per frame for a click; the buttons' bits held between down and up.
      {"mouse_click", R"({"x":10,"y":20,"count":2})", "move/0 | down:0/16 | up:0/0 | down:0/16 | up:0/0"},
      {"mouse_click", R"({"x":10,"y":20,"button":"right"})", "move/0 | down:2/32 | up:2/0"},
      {"mouse_click", R"({"x":10,"y":20,"button":"middle"})", "move/0 | down:1/64 | up:1/0"},
      {"mouse_click", R"({"x":10,"y":20,"modifiers":["shift"]})",
       "move/0 | keydown:100/1 | down:0/17 | up:0/1 | keyup:100/0"},
      // A chord: the modifier around the key, z is 55.
      {"key", R"({"key":"ctrl+z"})", "keydown:101/2 | keydown:55/2 | keyup:55/2 | keyup:101/0"},
      {"key", R"({"key":"Escape"})", "keydown:60/0 | keyup:60/0"},
      {"key", R"({"key":"ESC","state":"down"})", "keydown:60/0"},
      {"key", R"({"key":"f1","state":"up"})", "keyup:80/0"},
      // Characters in one run; the second of héllo is U+00E9.
      {"type_text", R"({"text":"h\u00e9llo"})", "char:104/0 char:233/0 char:108/0 char:108/0 char:111/0"},
      {"type_text", R"({"text":""})", ""},
      {"mouse_scroll", R"({"x":10,"y":10,"deltaY":1})", "move/0 | scroll/0"},
      {"mouse_button", R"({"x":5,"y":5,"state":"down","button":"left"})", "move/0 | down:0/16"},
      {"mouse_drag", R"({"fromX":1,"fromY":2,"toX":101,"toY":202,"durationMs":0})",
       "move/0 | down:0/16 | move/16 | up:0/0"},
  };
  for (const Case& c : cases) {
    // A new runtime for each case: the cases that only press a key or button leave it held, and
    // its bits would show in the next case.
    Stepper stepper;
    EXPECT_EQ(Describe(stepper.Run(c.tool, c.arguments)), c.frames) << c.tool << " " << c.arguments;
    // An answer without isError counts as a success. The empty text is covered too: it releases
    // nothing but must still be answered.
    EXPECT_NE(stepper.LastAnswer().value("isError", false), true) << c.arguments;
  }
}

TEST(InputInjection, EventsCarryPositionsAndMotion) {
  Stepper stepper;
  auto frames = stepper.Run("mouse_scroll", R"({"x":10,"y":12,"deltaX":-2,"deltaY":1})");
  ASSERT_EQ(frames.size(), 2u);
  const InputEvent& move = frames[0][0];
  EXPECT_EQ(move.dx, 10.0f) << "the pointer starts at (0, 0)";
  EXPECT_EQ(move.dy, 12.0f);
  const InputEvent& scroll = frames[1][0];
  EXPECT_EQ(scroll.scrollX, -2.0f);
  EXPECT_EQ(scroll.scrollY, 1.0f);
  // The scroll happens where the move ended, so it carries no motion of its own.
  EXPECT_EQ(scroll.dx, 0.0f);
  EXPECT_EQ(stepper.runtime.PointerPosition(), (std::array<float, 2>{10, 12}));

  // Keys stand at the pointer the last released event left.
  frames = stepper.Run("key", R"({"key":"a"})", 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0][0].x, 10.0f);
  EXPECT_EQ(frames[0][0].y, 12.0f);
  EXPECT_EQ(frames[0][0].key, 30u);
}

TEST(InputInjection, PointerIsUnknownUntilAMoveIsReleased) {
  Stepper stepper;
  EXPECT_FALSE(stepper.runtime.PointerPosition());
  // This accessor has no unknown state: it gives the starting point (0, 0) where PointerPosition
  // gives nothing.
  EXPECT_EQ(stepper.runtime.LastPointerPosition(), (std::array<float, 2>{0, 0}));
  stepper.Run("key", R"({"key":"a"})");
  EXPECT_FALSE(stepper.runtime.PointerPosition()) << "a key does not make the pointer known";
}

TEST(InputInjection, DragStepsKeepTheirScheduleAndBatchWhenLate) {
  struct Case {
    std::uint32_t durationMs;
    std::size_t steps;
    std::int64_t stepUs;
  };
  // The step count is the duration over 16 ms, rounded up, and the step time is the duration over
  // that count in whole microseconds. 300 ms gives 18.75, so 19 steps of 300000 / 19 = 15789 µs;
  // 17 ms gives 2 steps of 8500 µs.
  for (const Case c : {Case{300, 19, 15789}, Case{60000, 3750, 16000}, Case{16, 1, 16000}, Case{17, 2, 8500}}) {
    Stepper stepper;
    stepper.runtime.OnInput(Call(1, "mouse_drag",
                                 R"({"fromX":0,"fromY":0,"toX":1000,"toY":500,"durationMs":)" +
                                     std::to_string(c.durationMs) + "}"));
    ASSERT_EQ(Describe({stepper.Frame()}), "move/0");
    ASSERT_EQ(Describe({stepper.Frame()}), "down:0/16");
    // Released at exactly each step's due time: one move per frame, each on its schedule.
    const std::int64_t start = stepper.clock.now;
    std::vector<InputEvent> moves;
    for (std::size_t i = 1; i <= c.steps; ++i) {
      // Each due time is worked out from the start, not from the step before, and 1000 turns
      // microseconds into nanoseconds. The first step of the 300 ms drag is due at start +
      // 15,789,000 ns.
      stepper.clock.now = start + static_cast<std::int64_t>(i) * c.stepUs * 1000 - 1;
      ASSERT_TRUE(stepper.Frame().empty()) << "step " << i << " is not due a nanosecond early";
      stepper.clock.now += 1;
      const std::vector<InputEvent> frame = stepper.Frame();
      ASSERT_EQ(frame.size(), 1u) << "step " << i;
      moves.push_back(frame[0]);
    }
    // 19 steps of 15789 µs end at 299,991 µs, a little before the 300 ms. The end point is still
    // met exactly, so a position follows from the step's number and not from the time passed.
    EXPECT_EQ(moves.back().x, 1000.0f) << "the last step lands on the end point";
    EXPECT_EQ(moves.back().y, 500.0f);
    EXPECT_EQ(moves.front().modifiers, 16u);
    // The release takes a frame of its own after the last move, though no more time has passed.
    EXPECT_EQ(Describe({stepper.Frame()}), "up:0/0");
  }
  // A frame that comes late takes every move due by then, at once.
  Stepper late;
  // Given no duration, the drag follows the schedule of a 300 ms one, 19 steps of 15789 µs, so 190
  // pixels make 10 a step.
  late.runtime.OnInput(Call(1, "mouse_drag", R"({"fromX":0,"fromY":0,"toX":190,"toY":0})"));
  late.Frame();
  late.Frame();
  // Five steps are due at once. The fifth stands at 5 × 10 = 50, and the second still reports a
  // motion of 10, not 20 from the start.
  late.clock.now += 5 * 15789000;
  const std::vector<InputEvent> batch = late.Frame();
  ASSERT_EQ(batch.size(), 5u);
  EXPECT_FLOAT_EQ(batch[4].x, 50.0f);
  EXPECT_FLOAT_EQ(batch[1].dx, 10.0f) << "each move's motion is from the move before it";
}

TEST(InputInjection, RefusalsAnswerWithTheirTextAndQueueNothing) {
  const std::string hint =
      ". Use a letter, digit or punctuation character, or escape, enter, tab, backspace, delete, insert, space, up, "
      "down, left, right, pageup, pagedown, home, end, f1-f12, shift, control, alt or super; a chord such as ctrl+z "
      "also works";
  struct Case {
    const char* tool;
    const char* arguments;
    std::string text;
  };
  // The canvas size itself is already outside: x must be below 1280 and y below 720. The drag
  // starts at a good point, but its bad end refuses it before even the first move is released.
  const Case cases[] = {
      {"mouse_click", R"({"x":1280,"y":5})", "coordinates are outside the 1280x720 framebuffer"},
      {"mouse_move", R"({"x":5,"y":720})", "coordinates are outside the 1280x720 framebuffer"},
      {"mouse_drag", R"({"fromX":1,"fromY":1,"toX":1,"toY":9000})", "coordinates are outside the 1280x720 framebuffer"},
      {"key", R"({"key":"numlock"})", "unsupported key: numlock" + hint},
      {"key", R"({"key":"!"})", "unsupported key: !" + hint},
  };
  for (const Case& c : cases) {
    Stepper stepper;
    EXPECT_TRUE(stepper.Run(c.tool, c.arguments).empty()) << c.arguments;
    const json answer = stepper.LastAnswer();
    EXPECT_EQ(answer["isError"], true) << c.arguments;
    EXPECT_EQ(answer["content"][0]["text"], c.text) << c.arguments;
  }
  // Fractions up to the far edge are accepted, so the limit is 1280 and not the last whole pixel
  // 1279.
  Stepper inside;
  EXPECT_EQ(Describe(inside.Run("mouse_move", R"({"x":1279.5,"y":719.5})")), "move/0");
}

TEST(InputInjection, HeldInputIsReleasedAfterAFailure) {
  Stepper stepper;
  // Two requests that succeed and leave the left button and shift held, bits 16 + 1, for the third
  // to clean up after.
  stepper.Run("mouse_button", R"({"x":30,"y":40,"state":"down","button":"left"})");
  stepper.Run("key", R"({"key":"shift","state":"down"})", 2);
  // The releases start in the frame that refuses the request.
  std::vector<std::vector<InputEvent>> after = stepper.Run("key", R"({"key":"numlock"})", 3);
  ASSERT_EQ(stepper.LastAnswer()["isError"], true);
  // More frames than the two releases need, so that a repeated or extra release would show up in
  // the text.
  for (int i = 0; i < 4; ++i) {
    if (auto events = stepper.Frame(); !events.empty()) after.push_back(events);
  }
  // One release a frame, the button before the key. Shift is still held as the button goes up,
  // hence the 1.
  EXPECT_EQ(Describe(after), "up:0/1 | keyup:100/0");
  EXPECT_EQ(after[0][0].x, 30.0f) << "released at the pointer";
}

TEST(InputInjection, AModifierHeldBeforeTheRequestStaysHeld) {
  Stepper stepper;
  EXPECT_EQ(Describe(stepper.Run("key", R"({"key":"shift","state":"down"})")), "keydown:100/1");
  // Shift is already down, so the click neither presses nor releases it. With shift up at the
  // start, the same request would wrap the click in keydown:100 and keyup:100.
  EXPECT_EQ(Describe(stepper.Run("mouse_click", R"({"x":3,"y":3,"modifiers":["shift"]})", 2)),
            "move/1 | down:0/17 | up:0/1");
  // Shutdown returns the release at once: the button first, then the keys.
  stepper.Run("mouse_button", R"({"x":3,"y":3,"state":"down","button":"left"})", 3);
  const std::vector<InputEvent> releases = stepper.runtime.Shutdown();
  // Both releases come in a single group, as no further frame follows to carry the second.
  EXPECT_EQ(Describe({releases}), "up:0/1 keyup:100/0");
}

TEST(InputInjection, AFailedAnswerReleasesHeldInput) {
  Stepper stepper;
  stepper.Run("mouse_button", R"({"x":3,"y":3,"state":"down","button":"right"})");
  stepper.runtime.OnInput(Call(2, "state_get", "{}"));
  // Called directly instead of through Frame, which would answer the request if it were ready. It
  // has to stay active for CompleteWithText to end it as failed.
  stepper.runtime.InjectPendingInput(1280, 720);
  stepper.runtime.CompleteWithText("failed on the way");
  EXPECT_EQ(Describe({stepper.Frame()}), "up:2/0");
  stepper.runtime.CompleteWithText("nothing active");
  EXPECT_TRUE(stepper.Frame().empty()) << "without an active request nothing is released";
}

TEST(KeyNames, NamesAndCharactersMapToCodes) {
  // Code 0 means no such key. Letters run from 30 and ignore case, so Z is 30 + 25 = 55; digits
  // run from 20 and f1 to f12 from 80 to 91. A name must match as a whole: "escapee" and "f13"
  // give 0.
  const std::pair<const char*, mcp::KeyCode> cases[] = {
      {"a", 30},       {"Z", 55},         {"0", 20},    {"9", 29},     {" ", 1},      {"'", 2},
      {",", 3},        {"-", 4},          {".", 5},     {"/", 6},      {";", 7},      {"=", 8},
      {"[", 9},        {"\\", 10},        {"]", 11},    {"`", 12},     {"ESC", 60},   {"Return", 61},
      {"tab", 62},     {"backspace", 63}, {"insert", 64}, {"del", 65}, {"ArrowRight", 66}, {"left", 67},
      {"down", 68},    {"up", 69},        {"PageUp", 70}, {"pagedown", 71}, {"home", 72}, {"end", 73},
      {"space", 1},    {"F12", 91},       {"f1", 80},   {"option", 102}, {"cmd", 103}, {"meta", 103},
      {"ctrl", 101},   {"shift", 100},    {"", 0},      {"!", 0},      {"numlock", 0}, {"f13", 0},
      {"escapee", 0},  {"\xc3\xa9", 0},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(mcp::KeyCodeFromName(name), code) << name;
}

TEST(Utf8, DecodesValidTextAndRefusesTheRest) {
  using Points = std::vector<std::uint32_t>;
  // No value means refused, which differs from the empty list that empty text gives. The explicit
  // length of 3 keeps the zero byte, where a plain literal would end at "a". As an example, E2 82
  // AC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
  const std::pair<std::string, std::optional<Points>> cases[] = {
      {"", Points{}},
      {std::string("a\0b", 3), Points{0x61, 0, 0x62}},
      {"h\xc3\xa9llo", Points{0x68, 0xE9, 0x6C, 0x6C, 0x6F}},
      {"\xe2\x82\xac", Points{0x20AC}},
      {"\xf0\x9f\x98\x80", Points{0x1F600}},
      {"\xf4\x8f\xbf\xbf", Points{0x10FFFF}},
      {"\xc3", std::nullopt},              // cut short
      {"\xc0\x80", std::nullopt},          // overlong zero
      {"\xed\xa0\x80", std::nullopt},      // U+D800
      {"\xe0\x9f\xbf", std::nullopt},      // overlong three bytes
      {"\xf0\x8f\xbf\xbf", std::nullopt},  // overlong four bytes
      {"\xf4\x90\x80\x80", std::nullopt},  // above U+10FFFF
      {"\x80", std::nullopt},              // a lone continuation byte
      {"\xf8\x88\x80\x80\x80", std::nullopt},
      {"\xc3\x28", std::nullopt},  // a second byte that is no continuation
  };
  for (const auto& [bytes, points] : cases) {
    // A bad sequence refuses the text as a whole, also where valid characters could be read from
    // the rest. On failure the bytes are printed as numbers, since many of them are no valid text.
    EXPECT_EQ(mcp::DecodeUtf8(bytes), points) << testing::PrintToString(std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
}

}  // namespace
