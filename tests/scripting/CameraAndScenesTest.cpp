// Cameras, the export view, the model's scenes and writing the view as an image, from
// scripts.
#include <gtest/gtest.h>

#include "model/ModelBuilder.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::FakeTaskHost;
using scripting_testing::ScriptingTest;

/// Scenes W, X, Y and Z; W saves a hidden-layers list, and Z's eye and target lie 1e-10
/// apart, as an imported file may hold them.
model::Model SceneModel() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  std::vector<model::Scene> scenes;
  for (const char* name : {"W", "X", "Y", "Z"}) {
    model::Scene& scene = scenes.emplace_back();
    scene.name = name;
    scene.camera = model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 30);
  }
  // An empty list is still a saved value, so has_value() can later tell whether a rename dropped
  // it.
  scenes[0].hidden_layers = std::vector<model::EntityId>{};
  // Near 1e6 neighbouring doubles lie about 1.16e-10 apart, so adding 1e-10 rounds to the next
  // one: eye and target differ by a single step instead of being equal.
  scenes[3].camera = model::Camera({1e6, 0, 0}, {1e6 + 1e-10, 0, 0}, {0, 0, 1}, false, 40);
  EXPECT_TRUE(builder.SetScenes(std::move(scenes)).has_value());
  return std::move(*builder.Finish());
}

class CameraAndScenesTest : public ScriptingTest {
 protected:
  // One recorded call of the export service; entries pile up in exports_ over all the WithExport
  // calls of a test.
  struct Export {
    int width = 0;
    int height = 0;
    std::string path;
    double eyeX = 0;
  };
  /// The console's outcome with an image export service that records its calls and fails
  /// with `failure` when it is not empty.
  std::string WithExport(FakeTaskHost& host, const std::string& text, const std::string& failure = "") {
    scripting::RunOptions options;
    // The service reports success with nullopt and failure with a text. `failure` is captured by
    // value, so the callback holds its own copy inside the options.
    options.callback = [this, failure](model::Model&, const model::Camera& camera, int width, int height,
                                       const std::string& path) -> std::optional<std::string> {
      exports_.push_back({width, height, path, camera.GetEye().x});
      if (failure.empty()) return std::nullopt;
      return failure;
    };
    const auto ran = runtime_.RunConsole(host, text, std::move(options), scripting::DocumentAccess::RunTask);
    if (ran) return runtime_.ConsoleText();
    // Keeps only the first line, dropping whatever follows the message. Without a line break
    // find() returns npos and substr keeps the whole text.
    return ran.error().message.substr(0, ran.error().message.find('\n'));
  }
  std::vector<Export> exports_;
};

// These names stay declared for later inputs on the same host, so each test runs this once before
// its rows. `fails` returns the error as a string instead of letting it end the input, which
// allows several refusals in one row. The closing 0 gives the run a known result to check.
constexpr const char* kSetUp =
    "const m = plenora.activeModel; const op = (body) => m.operation('Edit', body);"
    " const C = plenora.Camera; const fails = (body) => { try { body(); return 'no error'; }"
    " catch (x) { return String(x); } }; 0";

TEST_F(CameraAndScenesTest, CamerasAreChecked) {
  // The inner quotes belong to the expected text, because the console prints a string result
  // quoted.
  constexpr const char* kRefused =
      "\"RangeError: Camera requires distinct eye and target, an up direction not parallel to the view, and 0 < "
      "fieldOfView < 180\"";
  ASSERT_EQ(Outcome(host_, kSetUp), "0\n");
  // Taken before the rows so that the check at the end covers both building cameras and setting
  // the view's camera.
  const std::uint64_t revision = host_.Model().GetRevision();
  // The second row looks straight down the z axis, parallel to the default up direction (0, 0, 1).
  // A distance of 1e-10 counts as no distance although the numbers differ. The field of view
  // excludes both limits, hence 0 and 180 fail while 0.1 and 179.9 pass. Null options give the
  // defaults: perspective, 45 degrees, up along z.
  const std::pair<const char*, std::string> rows[] = {
      {"fails(() => new C([0, 0, 0], [0, 0, 0]))", kRefused},
      {"fails(() => new C([0, 0, 10], [0, 0, 0]))", kRefused},
      {"fails(() => new C([0, 0, 0], [1e-10, 0, 0]))", kRefused},
      {"fails(() => new C([0, -5, 0], [0, 0, 0], { fieldOfView: 0 }))", kRefused},
      {"fails(() => new C([0, -5, 0], [0, 0, 0], { fieldOfView: 180 }))", kRefused},
      {"[0.1, 179.9].map((f) => new C([0, -5, 0], [0, 0, 0], { fieldOfView: f }).fieldOfView)", "[0.1, 179.9]"},
      {"fails(() => new C([0, -5, 0], [0, 0, 0], { fieldOfView: '45' }))",
       "\"TypeError: fieldOfView must be numbers\""},
      {"fails(() => new C([0, -5, 0], [0, 0, 0], { perspective: 1 }))", "\"TypeError: perspective must be a boolean\""},
      {"const c = new C([0, -5, 0], [0, 0, 0], null); [Object.isFrozen(c), c.perspective, c.fieldOfView,"
       " c.up.toArray(), String(c)]",
       "[true, true, 45, [0, 0, 1], \"Camera(eye Point3d(0, -5, 0), target Point3d(0, 0, 0))\"]"},
      // The export view starts at the default camera; setting it is no model change.
      {"const v = m.activeView.camera; [v.eye.toArray().map((x) => Math.round(x * 1e6) / 1e6), v.fieldOfView]",
       "[[2.049038, -2.049038, 0.776457], 45]"},
      {"m.activeView.camera = new C([0, -7, 1], [0, 0, 1]); m.activeView.camera.eye.y", "-7"},
      {"fails(() => { m.activeView.camera = { eye: [0, 0, 0] }; })", "\"TypeError: View.camera expects a Camera\""},
  };
  for (const auto& [text, outcome] : rows) EXPECT_EQ(Outcome(host_, text), outcome + "\n") << text;
  EXPECT_EQ(host_.Model().GetRevision(), revision);
}

TEST_F(CameraAndScenesTest, ScenesAreListedChangedAndMoved) {
  FakeTaskHost host(SceneModel());
  ASSERT_EQ(Outcome(host, kSetUp), "0\n");
  // The rows build on each other and must keep their order. The target of a move is the index in
  // the finished list: taking W from WXYZ and putting it at 2 gives XYWZ, then moving Z from 3 to
  // 1 gives XZYW. With four scenes, index 4 is already out of range. Top is added at index 4 and
  // removed again, and a refused empty name leaves the count at five.
  ExpectRows(
      host,
      {
          // Z's stored camera passes the model's rule though a script could not make it.
          {"[m.scenes.map((s) => s.name).join(''), m.scenes[3].camera.perspective, Object.isFrozen(m.scenes)]",
           "[\"WXYZ\", false, true]\n"},
          {"const moved = op(() => m.moveScene(0, 2)); [moved.name, m.scenes.map((s) => s.name).join('')]",
           "[\"W\", \"XYWZ\"]\n"},
          {"op(() => m.moveScene(3, 1)); m.scenes.map((s) => s.name).join('')", "\"XZYW\"\n"},
          {"op(() => m.moveScene(1, 1)); m.scenes.map((s) => s.name).join('')", "\"XZYW\"\n"},
          {"[fails(() => op(() => m.moveScene(0, 4))), fails(() => op(() => m.removeScene(-1))),"
           " fails(() => op(() => m.removeScene(1.5))), fails(() => op(() => m.updateScene(1e300, {})))]",
           "[\"RangeError: There is no such scene\", \"RangeError: There is no such scene\","
           " \"RangeError: There is no such scene\", \"RangeError: There is no such scene\"]\n"},
          {"const fresh = op(() => m.addScene('Top', new C([0, 0, 9], [0, 0, 0], { up: [0, 1, 0] })));"
           " [fresh.name, m.scenes.length, fails(() => op(() => m.addScene('', fresh.camera))), m.scenes.length]",
           "[\"Top\", 5, \"RangeError: Scene names must not be empty\", 5]\n"},
          {"const w = op(() => m.updateScene(3, { name: 'Front' })); [w.name, w.camera.eye.y]", "[\"Front\", -10]\n"},
          {"op(() => m.removeScene(4)); m.scenes.map((s) => s.name).join()", "\"X,Z,Y,Front\"\n"},
          {"fails(() => m.addScene('Outside', new C([0, -1, 0], [0, 0, 0])))",
           "\"ModelError: Mutation requires an active model.operation()\"\n"},
      });
  // The renamed scene (W) kept what else it saved.
  ASSERT_EQ(host.Model().Scenes().size(), 4u);
  // W ended at index 3 after the moves and was renamed there with only a name given, so its camera
  // and its layer list must be the old ones.
  EXPECT_EQ(host.Model().Scenes()[3].name, "Front");
  EXPECT_TRUE(host.Model().Scenes()[3].hidden_layers.has_value());
}

TEST_F(CameraAndScenesTest, WritingTheViewAsAnImage) {
  ASSERT_EQ(Outcome(host_, kSetUp), "0\n");
  // Only the first row reaches the service, with the largest width and the smallest height
  // allowed. The extension is compared with its case, so .PNG is refused, and a file called just
  // .png counts as having no extension. A fractional width is a TypeError, a whole number out of
  // range a RangeError.
  const std::pair<const char*, std::string> rows[] = {
      {"fails(() => m.activeView.writeImage('/tmp/a.png', { width: 8192, height: 1 }))", "\"no error\""},
      {"[8193, 0].map((w) => fails(() => m.activeView.writeImage('/tmp/a.png', { width: w, height: 10 })))",
       "[\"RangeError: Image width and height must be between 1 and 8192 pixels\","
       " \"RangeError: Image width and height must be between 1 and 8192 pixels\"]"},
      {"['/tmp/out.PNG', '/tmp/out', '/tmp/.png'].map((f) => fails(() => m.activeView.writeImage(f)))",
       "[\"RangeError: Image output must use the .png extension\", \"RangeError: Image output must use the .png "
       "extension\", \"RangeError: Image output must use the .png extension\"]"},
      {"fails(() => m.activeView.writeImage('/tmp/a.png', { width: 2.5 }))",
       "\"TypeError: Image width and height must be integers\""},
      // Inside an operation: refused, and the operation goes on.
      {"op(() => { const refusal = fails(() => m.activeView.writeImage('/tmp/a.png'));"
       " m.entities.addEdges([[0, 0, 0], [1, 0, 0]]); return refusal; })",
       "\"ModelError: Finish model.operation() before writing an image\""},
  };
  for (const auto& [text, outcome] : rows) EXPECT_EQ(WithExport(host_, text), outcome + "\n") << text;
  // Exactly one record shows that the refused rows never called the service; it also guards the
  // indexing below.
  ASSERT_EQ(exports_.size(), 1u);
  EXPECT_EQ(exports_[0].width, 8192);
  EXPECT_EQ(exports_[0].height, 1);
  EXPECT_EQ(exports_[0].path, "/tmp/a.png");
  // The edge drawn after the refusal inside the operation was committed.
  EXPECT_EQ(host_.Model().RootContext().Edges().size(), 1u);
  // The service's error text reaches the script; without a service, the build's message.
  EXPECT_EQ(WithExport(host_, "fails(() => m.activeView.writeImage('/tmp/b.png'))", "disk full"),
            "\"ModelError: disk full\"\n");
  // Outcome runs without the recording callback that WithExport installs, which is how the missing
  // service is reached.
  EXPECT_EQ(Outcome(host_, "fails(() => m.activeView.writeImage('/tmp/b.png'))"),
            "\"ModelError: Image export is not available in this build\"\n");
}

}  // namespace
