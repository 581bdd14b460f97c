// Explainer recordings: the frame-rate grid, the storyboard's durations and contents, the
// input log with its keys label, and the messages of start, marks and finish.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/RecordingFixture.h"

namespace {

using json = nlohmann::json;
using mcp_test::GatedEncoder;
using mcp_test::Gate;
using mcp_test::ReadFile;
using mcp_test::ReadJson;
using mcp_test::ReadLines;
using mcp_test::StartRequest;

// Fed to the encoders as the content of each stored picture. It need not be a real image, as the
// tests check the names and times of frames and do not decode the files.
const std::vector<std::uint8_t> kBytes = {'p', 'n', 'g'};

// A recording that is already running in a folder of its own. The order of the members matters:
// folder is built from scratch, and since members are destroyed in reverse, the recording is gone
// before the scratch folder is.
struct Started {
  testing_support::ScratchFolder scratch{"recording"};
  std::filesystem::path folder = scratch.path() / "take";
  mcp::Recording recording;
  // With the default startMs of 0, the times a test passes in are also the times since the start.
  // No clock is read here; time enters as an argument.
  explicit Started(std::uint32_t fps = 10, std::int32_t width = 640, std::int64_t startMs = 0) {
    const auto started = recording.Start(StartRequest(folder, fps), width, 360, model::Camera(), true, "0.25", startMs);
    // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor cannot do
    // that. The streamed error() is evaluated only when the check fails, so it is not called on a
    // success.
    EXPECT_TRUE(started.has_value()) << started.error();
  }
  // Stores one frame at a time chosen by the test, whether or not FrameDue would ask for it. The 7
  // is the rendered frame number, which the storyboard gives back as "rendered_frame".
  void Frame(std::int64_t nowMs, mcp::FrameEncoder encoder = GatedEncoder(nullptr, kBytes)) {
    const auto stored = recording.CaptureFrame(std::move(encoder), 3, 7, mcp::InteractionState{}, nowMs);
    EXPECT_TRUE(stored.has_value()) << stored.error();
  }
  // Parses the file anew on each call, so it belongs after Finish, which writes it.
  json Storyboard() const { return ReadJson(folder / "storyboard.json"); }
};

// The storyboard is const here, so operator[] cannot add a missing key: "frames" and "duration_ms"
// have to exist. get throws when a value has the wrong type.
std::vector<std::int64_t> Durations(const json& storyboard) {
  std::vector<std::int64_t> durations;
  for (const json& frame : storyboard["frames"]) durations.push_back(frame["duration_ms"].get<std::int64_t>());
  return durations;
}

std::vector<std::string> Images(const json& storyboard) {
  std::vector<std::string> images;
  for (const json& frame : storyboard["frames"]) images.push_back(frame["image"].get<std::string>());
  return images;
}

// Fills just the fields that many events share. Tests set button, key, character or scroll on the
// result where they need them; otherwise those keep the defaults of InputEvent.
mcp::InputEvent Event(mcp::InputEventType type, float x = 0, float y = 0, std::uint32_t modifiers = 0) {
  mcp::InputEvent event;
  event.type = type;
  event.x = x;
  event.y = y;
  event.modifiers = modifiers;
  return event;
}

// Starts at 1000 and not at 0, so that a grid laid from time zero without regard to the start
// would have to deal with the offset. At 10 fps the slots are 100 ms apart.
TEST(RecordingTest, FramesFallOnTheGridAndMissedSlotsAreSkipped) {
  Started run(10, 640, 1000);
  EXPECT_TRUE(run.recording.FrameDue(1000)) << "the first frame after the start";
  run.Frame(1000);
  struct Row {
    std::int64_t now;
    bool due;
  };
  // Slot k at 100 k - 4 ms after the start.
  for (const Row row : {Row{1001, false}, Row{1095, false}, Row{1096, true}}) {
    // Asking changes nothing: the query is made several times in a row, and the answer depends on
    // the time and on the frames stored so far.
    EXPECT_EQ(run.recording.FrameDue(row.now), row.due) << row.now;
  }
  run.Frame(1096);
  EXPECT_FALSE(run.recording.FrameDue(1195));
  EXPECT_TRUE(run.recording.FrameDue(1196));
  run.Frame(1250);  // late: the 196 ms slot is skipped, not made up
  // The next slot is counted from the start and not from the late frame: after a frame at 1250 it
  // is 1000 + 300 - 4 = 1296, where counting from the frame would give about 1350.
  EXPECT_FALSE(run.recording.FrameDue(1295));
  EXPECT_TRUE(run.recording.FrameDue(1296));

  // Logged at 1260, ahead of the slot at 1296, so that the frame due at 1261 can come from the
  // input alone.
  ASSERT_TRUE(run.recording.LogInput(Event(mcp::InputEventType::PointerMove), std::nullopt, 1260).has_value());
  EXPECT_TRUE(run.recording.FrameDue(1261)) << "an input forces the next frame";
  run.Frame(1261);
  // Storing the frame uses up the request of the input; the grid decides again, and its next slot
  // is still ahead.
  EXPECT_FALSE(run.recording.FrameDue(1262));
  mcp::Request mark;
  mark.kind = mcp::RequestKind::RecordingMark;
  // The mark has no caption or label, and it still forces a frame.
  ASSERT_TRUE(run.recording.Mark(mark, 1263).has_value());
  EXPECT_TRUE(run.recording.FrameDue(1263)) << "so does a mark";

  ASSERT_TRUE(run.recording.Finish(1300).has_value());
  EXPECT_FALSE(run.recording.FrameDue(5000)) << "never due once finished";
  mcp::Recording idle;
  EXPECT_FALSE(idle.FrameDue(0));
}

// Durations are multiples of 10 ms and at least 10. The rounding applies to the moments where
// frames meet and not to each length, so the errors do not pile up.
TEST(RecordingTest, FinalDurationsAddUpToTheTimeSinceTheFirstFrame) {
  struct Row {
    const char* name;
    std::vector<std::int64_t> frames;
    std::int64_t finish;
    std::vector<std::int64_t> durations;
  };
  // On the grid, the lengths 97, 106 and 97 would round to 100, 110 and 100, or 310 in all.
  // Rounding the moments 97, 203 and 300 to 100, 200 and 300 keeps the total right. In the second
  // row 12 and 14 would both become 10, so the later one moves to 20 to leave the frame its 10 ms,
  // and the end comes to 30.
  const Row rows[] = {
      {"on the grid", {0, 97, 203}, 300, {100, 100, 100}},
      {"closer than 10 ms", {0, 12, 14}, 25, {10, 10, 10}},
      {"a single frame", {40}, 40, {10}},
      {"uneven", {0, 33, 71, 150}, 254, {30, 40, 80, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Started run;
    // Several of these times are not due on the 10 fps grid. CaptureFrame accepts them all the
    // same; keeping to the grid is up to the caller, through FrameDue.
    for (const std::int64_t at : row.frames) run.Frame(at);
    ASSERT_TRUE(run.recording.Finish(row.finish).has_value());
    EXPECT_EQ(Durations(run.Storyboard()), row.durations);
  }
}

// A frame that could not be encoded is dropped from the storyboard, yet the durations still cover
// the whole recording and the remaining files keep their original numbers.
TEST(RecordingTest, FailedFramesGiveTheirTimeToTheFrameBefore) {
  struct Row {
    const char* name;
    std::vector<int> failing;
    std::vector<std::string> kept;
    std::vector<std::int64_t> durations;
  };
  // Five frames lie 100 ms apart and the finish is at 500. When 0 and 2 fail, frame 1 covers 0 to
  // 300: the time of frame 0, which has no frame before it to take it, its own, and that of frame
  // 2. When 4 fails, frame 3 runs from 300 to the end and gets 200.
  const Row rows[] = {
      {"frames 0 and 2", {0, 2}, {"frame-000001.png", "frame-000003.png", "frame-000004.png"}, {300, 100, 100}},
      {"frame 4",
       {4},
       {"frame-000000.png", "frame-000001.png", "frame-000002.png", "frame-000003.png"},
       {100, 100, 100, 200}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Started run;
    // Every frame is admitted before any is written, so that no capture sees a failure.
    auto gate = std::make_shared<Gate>();
    for (int i = 0; i < 5; ++i) {
      const bool fails = std::find(row.failing.begin(), row.failing.end(), i) != row.failing.end();
      run.Frame(i * 100, GatedEncoder(gate, kBytes, fails ? "broken" : ""));
    }
    // Has to come before Finish, whose result and storyboard already account for how each encode
    // went.
    gate->Open();
    const auto finished = run.recording.Finish(500);
    ASSERT_FALSE(finished.has_value());
    // In the first row two frames fail, and the message still appears once.
    EXPECT_EQ(finished.error(), "could not encode recording frame: broken");
    // A failed encode makes Finish return an error, but the storyboard is written nevertheless and
    // holds the frames that worked.
    const json storyboard = run.Storyboard();
    EXPECT_EQ(Images(storyboard), row.kept);
    EXPECT_EQ(Durations(storyboard), row.durations);
    // The count was five on admission; the failed frames are taken off it again.
    EXPECT_EQ(run.recording.Status(600).frames, row.kept.size());
    EXPECT_EQ(storyboard["duration_ms"], 500);
  }
}

// Runs one recording through start, frame, mark, input, frame and finish. The start is at 1000, so
// the times in the file are the arguments less 1000.
TEST(RecordingTest, TheStoryboardHoldsTheHeaderFramesAndMarks) {
  testing_support::ScratchFolder scratch("recording");
  const std::filesystem::path folder = scratch.path() / "take";
  mcp::Recording recording;
  const model::Camera camera({1, 2, 3}, {0, 0, 0}, {0, 0, 1}, false, 30);
  ASSERT_TRUE(recording.Start(StartRequest(folder, 24), 320, 200, camera, false, "0.25", 1000).has_value());
  mcp::InteractionState state;
  state.activeTool = "Select";
  state.selectionCount = 2;
  ASSERT_TRUE(recording.CaptureFrame(GatedEncoder(nullptr, kBytes), 3, 11, state, 1010).has_value());
  mcp::Request mark;
  mark.kind = mcp::RequestKind::RecordingMark;
  mark.caption = "Step 1";
  mark.label = "intro";
  mark.durationMs = 1500;
  ASSERT_TRUE(recording.Mark(mark, 1020).has_value());
  ASSERT_TRUE(recording.LogInput(Event(mcp::InputEventType::ButtonDown, 5, 6, 16), 4, 1030).has_value());
  ASSERT_TRUE(recording.CaptureFrame(GatedEncoder(nullptr, kBytes), 3, 12, state, 1040).has_value());
  ASSERT_TRUE(recording.Finish(1100).has_value());

  const std::string text = ReadFile(folder / "storyboard.json");
  // ASSERT, since back() on an empty string is undefined.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // "build" comes first because nlohmann::json keeps the keys of an object sorted. The fourteen
  // characters are the brace, the line break, two spaces, the quoted key, the colon, a space and
  // the opening quote.
  EXPECT_EQ(text.substr(0, 14), "{\n  \"build\": \"") << "two spaces a level";
  const json storyboard = json::parse(text);
  EXPECT_EQ(storyboard["title"], "PLENORA / EXPLAINER");
  // The picture is 320 wide, so the minimum applies here, while "capture_size" keeps the true
  // size.
  EXPECT_EQ(storyboard["width"], 480) << "at least 480";
  EXPECT_EQ(storyboard["capture_size"], json({{"height", 200}, {"width", 320}}));
  EXPECT_EQ(storyboard["view_height"], 200);
  EXPECT_EQ(storyboard["fps"], 24);
  EXPECT_EQ(storyboard["include_interface"], false);
  EXPECT_EQ(storyboard["build"], "0.25");
  EXPECT_EQ(storyboard["camera"], json::parse(R"({"eye":[1.0,2.0,3.0],"fieldOfView":30.0,"perspective":false,
                                                  "target":[0.0,0.0,0.0],"up":[0.0,0.0,1.0]})"));
  EXPECT_EQ(storyboard["error"], "");
  // Counted from the start, 1100 - 1000, and not from the first frame.
  EXPECT_EQ(storyboard["duration_ms"], 100);
  EXPECT_EQ(storyboard["markers"],
            json::parse(R"([{"caption":"Step 1","duration_ms":1500,"label":"intro","timestamp_ms":20}])"));
  ASSERT_EQ(storyboard["frames"].size(), 2u);
  const json& first = storyboard["frames"][0];
  EXPECT_EQ(first["caption"], "");
  EXPECT_FALSE(first.contains("pointer")) << "no input before it";
  EXPECT_EQ(first["keys"], json::array());
  EXPECT_EQ(first["rendered_frame"], 11);
  EXPECT_EQ(first["timestamp_ms"], 10);
  EXPECT_EQ(first["state"], json::parse(R"({"active_tool":"Select","copy_mode":false,"inference_lock":"none",
                                            "measurement_text":"","selection_count":2})"));
  const json& second = storyboard["frames"][1];
  // The mark at 1020 came after the first frame and before the second, so its caption and label
  // show from the second one on.
  EXPECT_EQ(second["caption"], "Step 1");
  EXPECT_EQ(second["label"], "intro");
  // The event names no button, and the default one is labelled as the left.
  EXPECT_EQ(second["keys"], json::array({"left click"}));
  EXPECT_EQ(second["pointer"], json::parse(R"({"buttons":16,"kind":"mouse_down","x":5.0,"y":6.0})"));
  // The first frame is at 10 ms, the second at 40 and the end at 100, which gives 30 and 60. The
  // sum is 90 and not 100, as the time before the first frame belongs to no frame.
  EXPECT_EQ(Durations(storyboard), (std::vector<std::int64_t>{30, 60}));
}

// The rows take the ends of the runs of digits, letters and function keys together with codes just
// outside them, where a wrong limit would show. Within a run the label follows the offset: 48 is
// 18 past the A at 30, so it is S.
TEST(RecordingTest, KeyLabels) {
  const std::pair<std::uint32_t, const char*> rows[] = {
      {1, "Space"}, {2, "'"},  {10, "\\"},       {12, "`"},          {20, "0"},         {29, "9"},
      {30, "A"},    {55, "Z"}, {60, "Esc"},      {61, "Enter"},      {66, "Right arrow"}, {69, "Up arrow"},
      {70, "Page Up"}, {73, "End"}, {80, "F1"}, {91, "F12"},        {100, "Shift"},    {101, "Ctrl"},
      {102, "Alt"}, {103, "Super"}, {0, "Unknown"}, {13, "Unknown"}, {19, "Unknown"}, {56, "Unknown"},
      {74, "Unknown"}, {79, "Unknown"}, {92, "Unknown"}, {104, "Unknown"}};
  for (const auto& [code, label] : rows) {
    EXPECT_EQ(mcp::Recording::KeyLabel(static_cast<mcp::KeyCode>(code)), label) << code;
  }
}

TEST(RecordingTest, TheInputLogHasOneLinePerEventAndTheKeysLabelFollowsIt) {
  Started run;
  // Comes from no command, so its log line has no "command_token" at all instead of an empty one.
  ASSERT_TRUE(run.recording.LogInput(Event(mcp::InputEventType::PointerMove, 100, 80.5f), std::nullopt, 40)
                  .has_value());
  mcp::InputEvent right = Event(mcp::InputEventType::ButtonDown, 3, 4, 32);
  right.button = static_cast<std::uint32_t>(mcp::MouseButton::Right);
  ASSERT_TRUE(run.recording.LogInput(right, 7, 50).has_value());
  struct Row {
    const char* name;
    mcp::InputEvent event;
    std::uint64_t sequence;
    std::vector<std::string> keys;
  };
  // The label follows the larger of the two amounts: (3, -2) is sideways and (1, -2) is down. On a
  // tie, as in (2, 2), the vertical one wins.
  const auto scroll = [](float x, float y) {
    mcp::InputEvent event = Event(mcp::InputEventType::Scroll);
    event.scrollX = x;
    event.scrollY = y;
    return event;
  };
  const auto key = [](mcp::InputEventType type, std::uint32_t code, std::uint32_t modifiers) {
    mcp::InputEvent event = Event(type, 9, 10, modifiers);
    event.key = static_cast<mcp::KeyCode>(code);
    return event;
  };
  const auto character = [](std::uint32_t c) {
    mcp::InputEvent event = Event(mcp::InputEventType::Character);
    event.character = c;
    return event;
  };
  // Copied after right has its button, so that the release names the same one.
  mcp::InputEvent rightUp = right;
  rightUp.type = mcp::InputEventType::ButtonUp;
  // The order of the rows is part of the test, because the label carries over from one event to
  // the next. Characters with the same sequence number join into one text, which is how "héllo"
  // grows under 10, and the change to 11 begins with "x". A modifier key pressed alone is named
  // once, not as "Ctrl + Ctrl".
  const Row rows[] = {
      {"release sets the label again", rightUp, 7, {"right click"}},
      {"sideways", scroll(3, -2), 8, {"scroll sideways"}},
      {"down", scroll(1, -2), 8, {"scroll down"}},
      {"up", scroll(0, 2), 8, {"scroll up"}},
      {"even is up", scroll(2, 2), 8, {"scroll up"}},
      {"chord", key(mcp::InputEventType::KeyDown, 48, 3), 9, {"Ctrl + Shift + S"}},
      {"key up keeps it", key(mcp::InputEventType::KeyUp, 48, 3), 9, {"Ctrl + Shift + S"}},
      {"control alone", key(mcp::InputEventType::KeyDown, 101, 2), 9, {"Ctrl"}},
      {"shift alone", key(mcp::InputEventType::KeyDown, 100, 1), 9, {"Shift"}},
      {"h", character('h'), 10, {"h"}},
      {"é", character(0xE9), 10, {"hé"}},
      {"l", character('l'), 10, {"hél"}},
      {"l", character('l'), 10, {"héll"}},
      {"o", character('o'), 10, {"héllo"}},
      {"a new request starts a new label", character('x'), 11, {"x"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(run.recording.LogInput(row.event, row.sequence, 60).has_value());
    // One frame after each event, so that frame i shows the label as row i left it. All of them
    // share the time 60, which CaptureFrame accepts.
    ASSERT_TRUE(run.recording.CaptureFrame(GatedEncoder(nullptr, kBytes), 3, 1, {}, 60).has_value());
  }
  ASSERT_TRUE(run.recording.Finish(100).has_value());
  const json storyboard = run.Storyboard();
  // Stops here on a mismatch, as the loop below indexes the frames by row.
  ASSERT_EQ(storyboard["frames"].size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(storyboard["frames"][i]["keys"], json(rows[i].keys)) << rows[i].name;
  }
  // Frame 6 belongs to the key release. Its modifiers were 3, the bits for Shift and Ctrl, and
  // "buttons" leaves them out. The pointer follows a release although the label does not.
  EXPECT_EQ(storyboard["frames"][6]["pointer"], json::parse(R"({"buttons":0,"kind":"key_up","x":9.0,"y":10.0})"));

  const std::vector<std::string> lines = ReadLines(run.folder / "inputs.jsonl");
  ASSERT_EQ(lines.size(), 2 + std::size(rows));
  EXPECT_EQ(lines[0], R"({"kind":"mouse_move","modifiers":0,"timestamp_ms":40,"x":100.0,"y":80.5})");
  EXPECT_EQ(lines[1],
            R"({"button":"right","command_token":7,"kind":"mouse_down","modifiers":32,"timestamp_ms":50,"x":3.0,"y":4.0})");
  EXPECT_EQ(lines[3], R"({"command_token":8,"kind":"mouse_scroll","modifiers":0,"scroll_x":3.0,"scroll_y":-2.0,)"
                      R"("timestamp_ms":60,"x":0.0,"y":0.0})");
  EXPECT_EQ(lines[7], R"({"command_token":9,"key":"S","kind":"key_down","modifiers":3,"timestamp_ms":60,"x":9.0,"y":10.0})");
  // An ordinary literal and not a raw one, because the two UTF-8 bytes of U+00E9 are written as
  // escapes, which a raw string would leave as text.
  EXPECT_EQ(lines[12], "{\"codepoint\":233,\"command_token\":10,\"kind\":\"character\",\"modifiers\":0,"
                       "\"text\":\"\xC3\xA9\",\"timestamp_ms\":60,\"x\":0.0,\"y\":0.0}");
}

// After a mark the pointer keeps its place but is shown as a move, so the press logged earlier
// does not appear again in the frame that follows.
TEST(RecordingTest, AMarkClearsKeysOnRequestAndShowsThePointerAsAMove) {
  Started run;
  mcp::InputEvent down = Event(mcp::InputEventType::ButtonDown, 1, 2, 16);
  ASSERT_TRUE(run.recording.LogInput(down, 3, 10).has_value());
  mcp::Request mark;
  mark.kind = mcp::RequestKind::RecordingMark;
  mark.caption = "Next";
  mark.clearKeys = true;
  ASSERT_TRUE(run.recording.Mark(mark, 20).has_value());
  run.Frame(30);
  mark.caption = "";
  mark.clearKeys = false;
  ASSERT_TRUE(run.recording.Mark(mark, 40).has_value());
  run.Frame(50);
  ASSERT_TRUE(run.recording.Finish(100).has_value());
  // A copy and not a reference: Storyboard() returns a temporary, which is gone at the end of this
  // statement.
  const json frames = run.Storyboard()["frames"];
  EXPECT_EQ(frames[0]["keys"], json::array());
  EXPECT_EQ(frames[0]["caption"], "Next");
  EXPECT_EQ(frames[0]["pointer"]["kind"], "mouse_move");
  EXPECT_EQ(frames[1]["caption"], "") << "an empty caption clears it";
}

// Logging while idle counts as a success, so a caller can pass on events without asking whether a
// recording runs. It does not make a frame due either.
TEST(RecordingTest, LogInputWithoutARecordingWritesNothing) {
  mcp::Recording recording;
  EXPECT_TRUE(recording.LogInput(Event(mcp::InputEventType::PointerMove), 1, 0).has_value());
  EXPECT_FALSE(recording.FrameDue(0));
}

TEST(RecordingTest, StartRefusals) {
  testing_support::ScratchFolder scratch("recording");
  const std::filesystem::path existing = scratch.path() / "existing";
  std::filesystem::create_directories(existing);
  const std::filesystem::path file = scratch.path() / "file.txt";
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // table is used.
  std::ofstream(file) << "x";
  struct Row {
    const char* name;
    mcp::Request request;
    std::int32_t width;
    std::int32_t height;
    std::string message;
  };
  const std::string dims = "recording requires valid dimensions and FPS from 1 to 60";
  const std::string fresh = (scratch.path() / "fresh").string();
  // A folder that already exists is refused even when empty. The last path is built with an
  // explicit length, since a plain literal would end at the NUL.
  const Row rows[] = {
      {"fps 0", StartRequest(fresh, 0), 64, 64, dims},
      {"fps 61", StartRequest(fresh, 61), 64, 64, dims},
      {"width 0", StartRequest(fresh, 10), 0, 64, dims},
      {"height 0", StartRequest(fresh, 10), 64, 0, dims},
      {"existing empty folder", StartRequest(existing), 64, 64,
       "recording requires a new output directory: " + existing.string()},
      {"existing file", StartRequest(file), 64, 64, "recording requires a new output directory: " + file.string()},
      {"parent is a file", StartRequest(file / "take"), 64, 64,
       "recording requires a new output directory: " + (file / "take").string()},
      {"empty", StartRequest(""), 64, 64, "recording requires a new output directory: "},
      {"a NUL inside", StartRequest(fresh + std::string("\0x", 2)), 64, 64,
       "could not resolve recording directory: Invalid argument"},
  };
  // One object serves all rows, so a refusal that left something behind would show in the rows
  // after it.
  mcp::Recording recording;
  recording.SetFinishReason("earlier");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto started = recording.Start(row.request, row.width, row.height, model::Camera(), true, "0.25", 0);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), row.message);
    EXPECT_FALSE(recording.IsActive());
    EXPECT_EQ(recording.Status(0).error, "earlier") << "a refused start keeps the last status";
  }
  // The dimensions are checked before a folder is made. The row with the NUL matters here too: a
  // path cut off at that byte would have created this very folder.
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

// Each thread has its own Recording, so the refusal cannot come from the "already active" check.
// It has to come from making the folder, where a test for existence followed by a creation would
// let both through.
TEST(RecordingTest, TwoRecordingsStartingInOneFolderAtOnceGetItOnlyOnce) {
  testing_support::ScratchFolder scratch("recording");
  for (int trial = 0; trial < 100; ++trial) {
    const std::filesystem::path folder = scratch.path() / std::to_string(trial);
    std::atomic<int> ready = 0;
    std::atomic<int> started = 0;
    const auto race = [&] {
      mcp::Recording recording;
      ++ready;
      // Holds each thread until the other has arrived, so that the two calls to Start overlap as
      // closely as possible.
      while (ready.load() < 2) {
      }
      if (recording.Start(StartRequest(folder), 64, 64, model::Camera(), true, "0.25", 0)) ++started;
    };
    std::thread first(race);
    std::thread second(race);
    // Both threads use the counters and the path of this trial by reference, so they must end
    // before the trial does.
    first.join();
    second.join();
    ASSERT_EQ(started.load(), 1) << "trial " << trial;
  }
}

TEST(RecordingTest, StartCreatesParentsResolvesRelativePathsAndRefusesASecondStart) {
  testing_support::ScratchFolder scratch("recording");
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  mcp::Recording recording;
  const auto started = recording.Start(StartRequest("a/b/take", 1), 64, 64, model::Camera(), true, "0.25", 0);
  // Restored ahead of the ASSERT, which returns on failure and would leave the later tests in the
  // scratch folder. It also shows that the relative path was resolved during Start, since the
  // status below still names the right folder.
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(started.has_value()) << started.error();
  const std::filesystem::path folder = scratch.path() / "a/b/take";
  const mcp::RecordingStatus status = recording.Status(250);
  EXPECT_TRUE(status.active);
  EXPECT_EQ(status.outputDirectory, folder.string());
  EXPECT_EQ(status.storyboard, (folder / "storyboard.json").string());
  EXPECT_EQ(status.inputLog, (folder / "inputs.jsonl").string());
  EXPECT_EQ(status.durationMs, 250);
  EXPECT_EQ(status.fps, 1);
  // The log exists from the start on, before there is an event to write.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "inputs.jsonl"));

  // The request is valid by itself, with a fresh folder and the highest rate allowed, so the
  // running recording is the sole reason to refuse it.
  const auto second = recording.Start(StartRequest(scratch.path() / "other", 60), 64, 64, model::Camera(), true,
                                      "0.25", 10);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "a recording is already active");
  EXPECT_EQ(recording.Status(250).outputDirectory, folder.string());
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "other"));
}

// Covers both ways of not being active: never started, and finished. The messages are the same.
TEST(RecordingTest, IdleAndFinishedRecordingsRefuseMarksAndFinishes) {
  mcp::Recording recording;
  mcp::Request mark;
  mark.kind = mcp::RequestKind::RecordingMark;
  EXPECT_EQ(recording.Mark(mark, 0).error(), "no recording is active");
  EXPECT_EQ(recording.Finish(0).error(), "no recording is active");
  EXPECT_EQ(recording.CaptureFrame(nullptr, 3, 1, {}, 0).error(), "no recording is active")
      << "before the encoder is looked at";
  recording.SetFinishReason("why");
  const mcp::RecordingStatus idle = recording.Status(5);
  EXPECT_EQ(idle.error, "why");
  EXPECT_EQ(idle.fps, 10);
  // Without a start there is nothing to count from, so the time passed in has no effect.
  EXPECT_EQ(idle.durationMs, 0);

  Started run;
  // Now that a recording runs, the missing encoder is what gets refused. The frame is not counted,
  // and the recording goes on to accept the next one.
  EXPECT_EQ(run.recording.CaptureFrame(nullptr, 3, 1, {}, 0).error(), "recording frame has no encoder");
  EXPECT_EQ(run.recording.Status(0).frames, 0u);
  run.Frame(0);
  ASSERT_TRUE(run.recording.Finish(300).has_value());
  EXPECT_EQ(run.recording.Mark(mark, 400).error(), "no recording is active");
  EXPECT_EQ(run.recording.Finish(400).error(), "no recording is active");
  const mcp::RecordingStatus finished = run.recording.Status(1000);
  EXPECT_FALSE(finished.active);
  EXPECT_EQ(finished.frames, 1u);
  // Fixed at the finish: asking at 1000 still gives 300.
  EXPECT_EQ(finished.durationMs, 300);
}

// The reason and the failure of the writer are joined by "; ", with the reason first. When both
// are the same text it is given once, and the storyboard carries the same message that Finish
// returns.
TEST(RecordingTest, FinishReportsTheReasonBeforeTheWritersFailureOnce) {
  struct Row {
    const char* name;
    std::string reason;
    std::string message;
  };
  const std::string writer = "could not encode recording frame: broken";
  const Row rows[] = {
      {"a reason", "application closed before recording_stop",
       "application closed before recording_stop; could not encode recording frame: broken"},
      {"the failure as the reason", writer, writer},
      {"no reason", "", writer},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Started run;
    run.Frame(0, GatedEncoder(nullptr, kBytes, "broken"));
    run.recording.SetFinishReason(row.reason);
    const auto finished = run.recording.Finish(100);
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error(), row.message);
    EXPECT_EQ(run.Storyboard()["error"], row.message);
  }
  Started quiet;
  quiet.recording.SetFinishReason("application closed before recording_stop");
  // The reason is still recorded as "error" in the storyboard, although Finish succeeds. This
  // recording has no frames, which is no failure either.
  ASSERT_TRUE(quiet.recording.Finish(100).has_value()) << "a reason alone is no failure";
  EXPECT_EQ(quiet.Storyboard()["error"], "application closed before recording_stop");
}

TEST(RecordingTest, AStoryboardThatCannotBeWrittenFailsTheFinishAndEndsTheRecording) {
  Started run;
  run.Frame(0);
  // A directory with something in it stands where the file should go, so it can be neither opened
  // for writing nor replaced by a file.
  std::filesystem::create_directories(run.folder / "storyboard.json" / "inside");
  const auto finished = run.recording.Finish(100);
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error(), "could not finalize recording artifacts");
  // The recording ends even though its last step failed, so the object does not stay active for
  // good.
  EXPECT_FALSE(run.recording.IsActive());
  EXPECT_EQ(run.recording.Status(100).error, "could not finalize recording artifacts");
}

// The first run leaves a pressed button, a frame and a finish reason behind, and the second must
// show none of them.
TEST(RecordingTest, ANewStartAfterAFinishBeginsAfresh) {
  testing_support::ScratchFolder scratch("recording");
  mcp::Recording recording;
  ASSERT_TRUE(recording.Start(StartRequest(scratch.path() / "one"), 64, 64, model::Camera(), true, "0.25", 0));
  ASSERT_TRUE(recording.LogInput(Event(mcp::InputEventType::ButtonDown, 1, 1, 16), 1, 5).has_value());
  ASSERT_TRUE(recording.CaptureFrame(GatedEncoder(nullptr, kBytes), 3, 1, {}, 10).has_value());
  recording.SetFinishReason("stopped");
  ASSERT_TRUE(recording.Finish(20).has_value());
  ASSERT_TRUE(recording.Start(StartRequest(scratch.path() / "two", 30), 64, 64, model::Camera(), true, "0.25", 100));
  const mcp::RecordingStatus status = recording.Status(100);
  EXPECT_EQ(status.frames, 0u);
  EXPECT_EQ(status.error, "");
  EXPECT_EQ(status.fps, 30);
  ASSERT_TRUE(recording.CaptureFrame(GatedEncoder(nullptr, kBytes), 3, 1, {}, 110).has_value());
  ASSERT_TRUE(recording.Finish(200).has_value());
  const json frame = ReadJson(scratch.path() / "two" / "storyboard.json")["frames"][0];
  EXPECT_EQ(frame["image"], "frame-000000.png");
  EXPECT_EQ(frame["keys"], json::array());
  EXPECT_FALSE(frame.contains("pointer"));
  // Measured from the second start, 110 - 100, as the numbering of the images also begins again at
  // zero.
  EXPECT_EQ(frame["timestamp_ms"], 10);
}

}  // namespace
