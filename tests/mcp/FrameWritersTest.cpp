// The recording's frame writers: back-pressure by frames and by charged bytes, failures kept
// for the next capture, whole files by rename, the drain of the finish and of destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "mcp/src/recording/FrameWriters.h"
#include "support/RecordingFixture.h"

namespace {

using mcp_test::FolderNames;
using mcp_test::Gate;
using mcp_test::GatedEncoder;
using mcp_test::ReadFile;
using mcp_test::ReadJson;
using mcp_test::StartRequest;

// The writers store what an encoder returns without looking at it, so three letters serve as an
// image and can be compared as text.
const std::vector<std::uint8_t> kBytes = {'p', 'n', 'g'};

/// A started recording in a fresh folder of a scratch folder.
struct Started {
  // Members are destroyed in reverse order, so the recording, which still writes queued frames on
  // destruction, goes before the scratch folder that it writes into.
  testing_support::ScratchFolder scratch{"frame-writers"};
  std::filesystem::path folder = scratch.path() / "take";
  mcp::Recording recording;
  Started() {
    const auto started = recording.Start(StartRequest(folder), 64, 48, model::Camera(), true, "0.25", 0);
    EXPECT_TRUE(started.has_value()) << started.error();
  }
  // The byte count is what the caller declares for back-pressure and need not equal what the
  // encoder returns. The default 3 is the size of kBytes; another test declares 400 MiB for the
  // same three bytes.
  std::expected<void, std::string> Frame(mcp::FrameEncoder encoder, std::uint64_t byteCount = 3,
                                         std::int64_t nowMs = 0) {
    return recording.CaptureFrame(std::move(encoder), byteCount, 1, mcp::InteractionState{}, nowMs);
  }
};

/// Whether `future` is still waiting after a pause long enough for an admitted call to return.
template <typename T>
bool StillWaiting(std::future<T>& future) {
  // A timeout after 300 ms is the sole result taken as waiting; a future that is ready gives
  // false.
  return future.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
}

TEST(FrameWritersTest, TheThirteenthFrameWaitsUntilAWriterFinishesOne) {
  Started run;
  auto gate = std::make_shared<Gate>();
  // The gate is closed, so none of these can finish, and all twelve stay on their way whether a
  // writer has taken them or they are queued.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(run.Frame(GatedEncoder(gate, kBytes)).has_value());
  // The async policy is needed: a deferred call would not start until get(), and wait_for would
  // report it as deferred, not as a timeout.
  auto thirteenth = std::async(std::launch::async, [&] { return run.Frame(GatedEncoder(nullptr, kBytes)); });
  EXPECT_TRUE(StillWaiting(thirteenth)) << "12 frames on their way admit no 13th";
  gate->Open();
  ASSERT_TRUE(thirteenth.get().has_value());
  ASSERT_TRUE(run.recording.Finish(100).has_value());
  for (int i = 0; i < 13; ++i) {
    EXPECT_TRUE(std::filesystem::exists(run.folder / mcp::RecordingFrameName(i))) << i;
  }
  EXPECT_EQ(run.recording.Status(100).frames, 13u);
}

TEST(FrameWritersTest, AFrameChargedAboveOneGibibyteIsTakenOnlyByAnIdlePool) {
  // The declared 400 MiB alone is below the limit of 1024 MiB; it is the charge that goes over.
  constexpr std::uint64_t kLarge = 400ull << 20;  // charged at 1.2 GiB
  Started run;
  auto small = std::make_shared<Gate>();
  ASSERT_TRUE(run.Frame(GatedEncoder(small, kBytes)).has_value());
  // Makes sure a writer is already held at the gate, so the pool is busy for certain when the
  // large frame arrives.
  small->AwaitWaiters(1);
  auto large = std::make_shared<Gate>();
  auto waiting = std::async(std::launch::async, [&] { return run.Frame(GatedEncoder(large, kBytes), kLarge); });
  // One frame is far from the limit of twelve, so this wait comes from the charged bytes and not
  // from the number of frames.
  EXPECT_TRUE(StillWaiting(waiting)) << "a busy pool makes the large frame wait";
  small->Open();
  // Without the exception for an idle pool, a frame charged above the whole limit would wait
  // forever.
  ASSERT_TRUE(waiting.get().has_value()) << "an idle pool takes it";
  large->AwaitWaiters(1);
  // While it is written its charge leaves no room for even a small frame.
  auto next = std::async(std::launch::async, [&] { return run.Frame(GatedEncoder(nullptr, kBytes)); });
  EXPECT_TRUE(StillWaiting(next));
  large->Open();
  ASSERT_TRUE(next.get().has_value());
  ASSERT_TRUE(run.recording.Finish(100).has_value());
  EXPECT_EQ(FolderNames(run.folder),
            (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png", "inputs.jsonl",
                                      "storyboard.json"}));
}

TEST(FrameWritersTest, TheFirstFailureWinsAndEveryLaterCaptureFailsWithIt) {
  Started run;
  // Separate gates fix the order of the failures: the second encoder cannot report its error
  // before the test has seen the first one.
  auto first = std::make_shared<Gate>();
  auto second = std::make_shared<Gate>();
  ASSERT_TRUE(run.Frame(GatedEncoder(first, kBytes, "no pixels")).has_value());
  ASSERT_TRUE(run.Frame(GatedEncoder(second, kBytes, "other text")).has_value());
  ASSERT_TRUE(run.Frame(GatedEncoder(nullptr, kBytes)).has_value());
  first->Open();
  // The first failure is recorded once its writer is done; until then captures go on.
  std::expected<void, std::string> refused;
  // Captures accepted meanwhile are ordinary frames and count as such. The bound of 2000 rounds
  // turns a failure that is never reported into a failed check instead of an endless loop.
  for (int i = 0; i < 2000; ++i) {
    refused = run.Frame(GatedEncoder(nullptr, kBytes));
    if (!refused) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "could not encode recording frame: no pixels");
  // Read before the second gate opens, to show later that the refused capture did not raise the
  // count.
  const std::uint64_t frames = run.recording.Status(50).frames;
  second->Open();
  const auto again = run.Frame(GatedEncoder(nullptr, kBytes), 3, 60);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "could not encode recording frame: no pixels") << "later texts are dropped";
  EXPECT_EQ(run.recording.Status(60).frames, frames) << "a refused capture changes no count";

  // Finish returns the error but still writes the storyboard, with the same text and the frames
  // that succeeded.
  const auto finished = run.recording.Finish(100);
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error(), "could not encode recording frame: no pixels");
  const nlohmann::json storyboard = ReadJson(run.folder / "storyboard.json");
  EXPECT_EQ(storyboard["error"], "could not encode recording frame: no pixels");
  // The status counts admitted frames, including those that fail later. With 5 admitted, for
  // example, the two gated ones drop out and 3 are listed.
  EXPECT_EQ(storyboard["frames"].size(), frames - 2) << "both failed frames are dropped";
  for (const auto& frame : storyboard["frames"]) {
    EXPECT_TRUE(std::filesystem::exists(run.folder / frame["image"].get<std::string>())) << frame["image"];
  }
}

TEST(FrameWritersTest, AFailedFrameLeavesNeitherItsFileNorItsPartFile) {
  struct Case {
    const char* name;
    // A function that makes the encoder, because Frame takes its encoder by value and moves it on,
    // while the rows are const.
    std::function<mcp::FrameEncoder()> encoder;
    bool blockFinalPath;
    std::string message;
  };
  const Case cases[] = {
      {"encoder error", [] { return GatedEncoder(nullptr, kBytes, "bad"); }, false,
       "could not encode recording frame: bad"},
      {"encoder throws",
       [] {
         // Thrown on a writer thread, where an exception that escaped would end the process
         // through std::terminate. It has to come back as a message instead.
         return mcp::FrameEncoder([]() -> std::expected<std::vector<std::uint8_t>, std::string> {
           throw std::runtime_error("boom");
         });
       },
       false, "could not write recording frame: boom"},
      // The final name is taken by a folder with contents, so the written part cannot be renamed.
      {"rename fails", [] { return GatedEncoder(nullptr, kBytes); }, true, "could not finish recording frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Started run;
    if (c.blockFinalPath) {
      // Has to exist before the frame is captured, as a writer may reach the rename at any time
      // after that.
      std::filesystem::create_directories(run.folder / "frame-000000.png" / "inside");
    }
    // The capture itself succeeds, as the frame is only queued here; its failure comes out in
    // Finish.
    ASSERT_TRUE(run.Frame(c.encoder()).has_value());
    const auto finished = run.recording.Finish(10);
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error(), c.message);
    EXPECT_FALSE(std::filesystem::exists(run.folder / "frame-000000.png.part"));
    // Asks for a regular file and not for mere existence, since in the rename row the blocking
    // folder of that name is still there.
    EXPECT_EQ(std::filesystem::is_regular_file(run.folder / "frame-000000.png"), false);
    EXPECT_EQ(ReadJson(run.folder / "storyboard.json")["frames"].size(), 0u);
  }
}

TEST(FrameWritersTest, FinishWaitsForEveryQueuedFrame) {
  Started run;
  auto gate = std::make_shared<Gate>();
  // Five frames are below the limit of twelve, so these captures return although the gate is
  // closed.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(run.Frame(GatedEncoder(gate, kBytes), 3, i * 100).has_value());
  auto finish = std::async(std::launch::async, [&] { return run.recording.Finish(500); });
  EXPECT_TRUE(StillWaiting(finish));
  // The storyboard is written after the queue has drained, so it cannot list a frame that is still
  // being written.
  EXPECT_FALSE(std::filesystem::exists(run.folder / "storyboard.json"));
  gate->Open();
  ASSERT_TRUE(finish.get().has_value());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadFile(run.folder / mcp::RecordingFrameName(i)), "png") << i;
  EXPECT_EQ(ReadJson(run.folder / "storyboard.json")["frames"].size(), 5u);
}

TEST(FrameWritersTest, DestructionWritesTheQueuedFramesAndNoStoryboard) {
  testing_support::ScratchFolder scratch("frame-writers");
  const std::filesystem::path folder = scratch.path() / "take";
  // Shared with the encoders and the opener thread, each of which holds its own reference.
  auto gate = std::make_shared<Gate>();
  {
    mcp::Recording recording;
    ASSERT_TRUE(recording.Start(StartRequest(folder), 64, 48, model::Camera(), true, "0.25", 0).has_value());
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(recording.CaptureFrame(GatedEncoder(gate, kBytes), 3, 1, {}, i * 10).has_value());
    }
    // The destructor at the end of this block waits for the gated frames, so another thread has to
    // open the gate. The pause makes it likely that destruction has begun by then.
    std::thread opener([gate] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      gate->Open();
    });
    // No join is needed: the destructor cannot get past the frames until the gate is open, and the
    // thread owns its share of the gate.
    opener.detach();
  }
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::filesystem::exists(folder / mcp::RecordingFrameName(i))) << i;
  EXPECT_FALSE(std::filesystem::exists(folder / "storyboard.json"));
}

TEST(FrameWritersTest, CaptureWritesTheGivenBytesUnchanged) {
  Started run;
  std::vector<std::uint8_t> bytes(70000);
  // The pattern runs through all 256 byte values, as 7 is odd: index 0 gives 3 and index 37 gives
  // 262, stored as 6. Line ends and zero bytes are among them, so a text-mode write or a cut at a
  // zero would show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  ASSERT_TRUE(run.recording.Capture(bytes, 5, {}, 0).has_value());
  ASSERT_TRUE(run.recording.Finish(10).has_value());
  const std::string written = ReadFile(run.folder / "frame-000000.png");
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), bytes);
}

TEST(FrameWritersTest, RoomForFailuresGrowsByDoublingAndAlwaysCoversTheAdmittedFrames) {
  testing_support::ScratchFolder scratch("frame-writers");
  // Driven directly, without a recording around it, so the test can read the capacity after each
  // admission.
  mcp::Recording::FrameWriters writers;
  writers.StartThreads(2);
  // Holds each distinct capacity once. Doubling from 32 to 4096 would make eight values, the most
  // allowed below, whereas growth by one per frame would make 3000.
  std::set<std::size_t> capacities;
  constexpr std::uint64_t kFrames = 3000;
  for (std::uint64_t i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(writers.Admit(i, scratch.path() / mcp::RecordingFrameName(i), GatedEncoder(nullptr, kBytes), 3)
                    .has_value());
    const std::size_t capacity = writers.FailedFramesCapacity();
    // Frame i is the (i + 1)th admitted, so there is room even if every frame so far were to fail.
    ASSERT_GE(capacity, i + 1);
    capacities.insert(capacity);
  }
  // An exact reservation per frame would give one capacity per frame.
  EXPECT_LE(capacities.size(), 8u);
  const auto outcome = writers.Drain();
  EXPECT_TRUE(outcome.failedFrames.empty());
  EXPECT_FALSE(outcome.error.has_value());
}

TEST(FrameWritersTest, ThreadsFollowTheProcessorCount) {
  // Half the processors, rounded down and kept between 1 and 4: 7 gives 3, while 10 would give 5
  // and is held at 4. A count of 0, which the standard library reports when the number is unknown,
  // still gives one thread.
  const std::pair<unsigned, unsigned> rows[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {7, 3},
                                                {8, 4}, {9, 4}, {10, 4}, {16, 4}, {128, 4}};
  for (const auto& [processors, threads] : rows) {
    EXPECT_EQ(mcp::RecordingWriterThreads(processors), threads) << processors;
  }
}

TEST(FrameWritersTest, FrameNamesHaveAtLeastSixDigits) {
  EXPECT_EQ(mcp::RecordingFrameName(0), "frame-000000.png");
  EXPECT_EQ(mcp::RecordingFrameName(42), "frame-000042.png");
  // Six digits are a minimum width and not a limit, so a seven-digit index is written in full.
  // From there on, sorting by name no longer follows the frame order: frame-1000000 comes before
  // frame-999999.
  EXPECT_EQ(mcp::RecordingFrameName(1000000), "frame-1000000.png");
}

}  // namespace
