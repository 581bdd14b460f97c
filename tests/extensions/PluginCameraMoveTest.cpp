// Plugin camera moves on a clock the test sets, against a session camera that checks cameras
// like the document's: each step's camera is the interpolation of its moment, and the move ends
// on time, on arrival, when the user moves the camera, and when its plugin is no longer current.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "extensions/PluginCameraMove.h"

namespace extensions {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

// Holds one camera in public fields, so a test can move it behind the mover's back, switch the
// model or make the session refuse cameras.
class FakeCamera final : public PluginCameraSession {
 public:
  model::Camera Camera() const override { return camera; }
  std::expected<void, std::string> SetCamera(const model::Camera& next) override {
    ++sets;
    // A refusal leaves `camera` as it was, and its text reappears in the log line that the refusal
    // test expects.
    if (!next.IsValid() || refuseAll) return std::unexpected(std::string("the camera is not valid"));
    camera = next;
    return {};
  }
  std::uint64_t ModelId() const override { return modelId; }

  model::Camera camera{{0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0};
  std::uint64_t modelId = 7;
  bool refuseAll = false;
  int sets = 0;
};

const model::Camera kTarget{{10, 0, 5}, {1, 1, 0}, {0, 0, 1}, true, 45.0};

class CameraMoves : public ::testing::Test {
 protected:
  // The origin takes the generation and model id at the moment of the call; changing
  // `runningGeneration` or `session.modelId` afterwards makes a request already made out of date.
  scripting::PluginCameraRequest Request(std::int64_t ms, model::Camera camera = kTarget) {
    return {camera, ms, {"p", generation, session.modelId}};
  }
  void Frame(std::chrono::nanoseconds step) {
    // The clock advances before the step, so the step sees the frame's new time.
    now += step;
    mover.Step(session);
  }

  FakeCamera session;
  Time now{std::chrono::seconds(100)};
  // Stamped on requests, while `runningGeneration` is what the currency check compares with; a
  // test parts the two to make a request stale.
  std::uint64_t generation = 3;
  std::uint64_t runningGeneration = 3;
  // Declared last, so the members its callbacks read through `this` are initialised before it and
  // destroyed after it.
  PluginCameraMover mover{[this] { return now; },
                          [this](const scripting::PluginOrigin& origin, std::uint64_t modelId) {
                            return origin.pluginId == "p" && origin.generation == runningGeneration &&
                                   origin.modelId == modelId;
                          }};
};

TEST_F(CameraMoves, ZeroMillisecondsSetsTheCameraAtOnce) {
  EXPECT_TRUE(mover.Request(session, Request(0)));
  EXPECT_TRUE(SameCamera(session.camera, kTarget));
  EXPECT_FALSE(mover.Move().has_value());
}

TEST_F(CameraMoves, OneMillisecondStartsAMoveThatEndsAtTheNextFrame) {
  const model::Camera start = session.camera;
  ASSERT_TRUE(mover.Request(session, Request(1)));
  ASSERT_TRUE(mover.Move().has_value());
  // The first step runs at once, at t = 0.
  EXPECT_TRUE(SameCamera(session.camera, model::InterpolateCamera(start, kTarget, 0.0, 0)));
  // 16 ms is past the 1 ms duration, so the camera must land on the target and not beyond it.
  Frame(16ms);
  EXPECT_TRUE(SameCamera(session.camera, kTarget));
  EXPECT_FALSE(mover.Move().has_value());
}

TEST_F(CameraMoves, EachFrameShowsTheInterpolationOfItsMoment) {
  const model::Camera start = session.camera;
  ASSERT_TRUE(mover.Request(session, Request(1000)));
  for (int frame = 1; frame <= 6; ++frame) {
    Frame(150ms);
    // Elapsed nanoseconds over the move's one second: frame 6 is at 900 ms, t = 0.9, so the move
    // is still running.
    const double t = (150'000'000.0 * frame) / 1e9;
    EXPECT_TRUE(SameCamera(session.camera, model::InterpolateCamera(start, kTarget, t, 0))) << "frame " << frame;
    EXPECT_TRUE(mover.Move().has_value());
  }
  // This reaches 1300 ms, beyond the 1000 ms asked for.
  Frame(400ms);
  EXPECT_TRUE(SameCamera(session.camera, kTarget));
  EXPECT_FALSE(mover.Move().has_value());
}

TEST_F(CameraMoves, AnOrbitDuringTheMoveEndsItWhereTheUserPutTheCamera) {
  ASSERT_TRUE(mover.Request(session, Request(1000)));
  Frame(100ms);
  const model::Camera orbited{{-5, -5, 5}, {0, 0, 0}, {0, 0, 1}, true, 45.0};
  // Written past SetCamera, so the mover can notice it only by reading the session's camera.
  session.camera = orbited;
  Frame(100ms);
  EXPECT_FALSE(mover.Move().has_value());
  EXPECT_TRUE(SameCamera(session.camera, orbited));
}

TEST_F(CameraMoves, ARestartOrAnotherModelEndsTheMove) {
  for (bool restart : {true, false}) {
    SCOPED_TRACE(restart ? "restart" : "another model");
    // The restart pass leaves the running generation at 4, which would turn away the next request,
    // stamped 3.
    runningGeneration = 3;
    session.modelId = 7;
    ASSERT_TRUE(mover.Request(session, Request(1000)));
    Frame(100ms);
    const model::Camera stood = session.camera;
    if (restart) {
      runningGeneration = 4;
    } else {
      // The move's origin still carries model 7, which no longer matches the session.
      session.modelId = 8;
    }
    Frame(100ms);
    EXPECT_FALSE(mover.Move().has_value());
    EXPECT_TRUE(SameCamera(session.camera, stood));
  }
}

TEST_F(CameraMoves, ASecondRequestStartsFromWhereTheFirstStood) {
  ASSERT_TRUE(mover.Request(session, Request(1000)));
  Frame(500ms);
  const model::Camera stood = session.camera;
  const model::Camera second{{0, 0, 30}, {0, 0, 0}, {0, 1, 0}, false, 30.0};
  ASSERT_TRUE(mover.Request(session, Request(2000, second)));
  ASSERT_TRUE(mover.Move().has_value());
  EXPECT_TRUE(SameCamera(mover.Move()->from, stood));
  EXPECT_TRUE(SameCamera(mover.Move()->to, second));
  // Time counts from the second request: 1000 of 2000 ms gives t = 0.5, where counting from the
  // first would give 0.75.
  Frame(1000ms);
  EXPECT_TRUE(SameCamera(session.camera, model::InterpolateCamera(stood, second, 0.5, 0)));
}

TEST_F(CameraMoves, ARequestThatIsNotCurrentIsDroppedAndLeavesTheMoveAlone) {
  ASSERT_TRUE(mover.Request(session, Request(1000)));
  // Requests now carry generation 2 against the running 3.
  generation = 2;
  EXPECT_FALSE(mover.Request(session, Request(0, model::Camera{})));
  ASSERT_TRUE(mover.Move().has_value());
  EXPECT_TRUE(SameCamera(mover.Move()->to, kTarget));
}

TEST_F(CameraMoves, ARefusedCameraIsLoggedOrReplacedByTheTarget) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  sink->set_pattern("%v");
  // The default logger is global to the process, so it is put back once the message has been
  // checked.
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
  model::Camera broken = kTarget;
  broken.SetFieldOfView(std::numeric_limits<double>::quiet_NaN());
  const model::Camera before = session.camera;
  // True although the camera is refused: the result says the request was current, not that its
  // camera was shown.
  EXPECT_TRUE(mover.Request(session, Request(0, broken)));
  EXPECT_TRUE(SameCamera(session.camera, before));
  EXPECT_EQ(sink->last_formatted(),
            (std::vector<std::string>{"A plugin's camera could not be shown: the camera is not valid\n"}));
  spdlog::set_default_logger(previous);

  // Every camera refused during a move: it stays put until its time is up.
  ASSERT_TRUE(mover.Request(session, Request(1000)));
  // Set after the request, so the move's first step was still accepted and `last` matches what the
  // session holds; the refusal at 500 ms must not pass for a user's move.
  session.refuseAll = true;
  Frame(500ms);
  EXPECT_TRUE(mover.Move().has_value());
  EXPECT_TRUE(SameCamera(session.camera, mover.Move()->last));
  // At 1100 ms the time is up, and the move ends even though the session still refuses every
  // camera.
  Frame(600ms);
  EXPECT_FALSE(mover.Move().has_value());
}

TEST(SameCamera, ComparesEveryFieldAndNeverANaN) {
  model::Camera a = kTarget;
  EXPECT_TRUE(SameCamera(a, kTarget));
  model::Camera b = kTarget;
  b.SetPerspective(false);
  EXPECT_FALSE(SameCamera(b, kTarget));
  b = kTarget;
  // The same direction at twice the length still counts as a different camera.
  b.SetUp({0, 0, 2});
  EXPECT_FALSE(SameCamera(b, kTarget));
  // NaN is unequal to itself, so this camera does not even match itself.
  a.SetEye({std::numeric_limits<double>::quiet_NaN(), 0, 5});
  EXPECT_FALSE(SameCamera(a, a));
}

}  // namespace
}  // namespace extensions
