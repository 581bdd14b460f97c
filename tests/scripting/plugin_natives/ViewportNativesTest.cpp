// The viewport natives over the host's copy of the view: camera moves left in the host with
// their rounded durations and origins, refused cameras and durations, projection and pick rays
// of perspective and orthographic cameras and of an empty view, the view state as plugins read
// it, and the picked items of the calling plugin only.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "HostRun.h"
#include "PluginRun.h"
#include "scripting/ChangeEvents.h"
#include "scripting/HostRequests.h"

namespace {

using scripting_testing::HostRunTest;
using scripting_testing::NativeCallTest;

constexpr const char* kBadCamera =
    "Camera requires distinct eye and target, an up direction not parallel to the view, and 0 < fieldOfView < 180";
constexpr const char* kBadDuration = "A camera move takes between 0 and 60 seconds";

class ViewportNativesTest : public NativeCallTest {
 protected:
  void SetUp() override {
    NativeCallTest::SetUp();
    record_.status.manifest.id = "p";
    plugin_.record = &record_;
    plugin_.generation = 7;
    plugin_.viewportState = &view_;
    plugin_.cameraRequest = &request_;
    plugin_.pickedItems = &picked_;
    state_.plugin = &plugin_;
    view_.camera = model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45);
    view_.width = 800;
    view_.height = 600;
  }

  /// The native's result as JSON text, or the thrown message after "!".
  std::string Json(const std::string& name, const std::string& arguments) {
    const std::span<const scripting::NativeFunction> table = scripting::PluginHostFunctions();
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const scripting::NativeFunction& entry) { return name == entry.name; });
    EXPECT_NE(row, table.end());
    JSValue array = JS_Eval(context_, arguments.c_str(), arguments.size(), "<arguments>", JS_EVAL_TYPE_GLOBAL);
    std::vector<JSValue> values;
    std::uint32_t count = 0;
    JSValue length = JS_GetPropertyStr(context_, array, "length");
    JS_ToUint32(context_, &count, length);
    for (std::uint32_t i = 0; i < count; ++i) values.push_back(JS_GetPropertyUint32(context_, array, i));
    std::string text;
    try {
      scripting::Call call(context_, static_cast<int>(count), values.data());
      JSValue result = row->function(call);
      JSValue json = JS_JSONStringify(context_, result, JS_UNDEFINED, JS_UNDEFINED);
      const char* bytes = JS_ToCString(context_, json);
      text = bytes != nullptr ? bytes : "undefined";
      if (bytes != nullptr) JS_FreeCString(context_, bytes);
      JS_FreeValue(context_, json);
      JS_FreeValue(context_, result);
    } catch (const scripting::ScriptException& exception) {
      text = "!" + exception.message;
    }
    for (JSValue value : values) JS_FreeValue(context_, value);
    JS_FreeValue(context_, length);
    JS_FreeValue(context_, array);
    return text;
  }
  /// A lease on `document_` for the natives that need the run's document.
  void Lease() {
    task_.emplace(document_.Model(), document_.Selection(), document_.Context(), noChange_);
    lease_.emplace(*task_, output_, false);
    state_.lease = &*lease_;
  }

  scripting::PluginRecord record_;
  scripting::PluginNativeContext plugin_;
  scripting::ViewportState view_;
  std::optional<scripting::PluginCameraRequest> request_;
  std::vector<scripting::PickedItem> picked_;
  scripting_testing::FakeTaskHost document_;
  std::function<void()> noChange_;
  std::optional<document::DocumentTask> task_;
  std::string output_;
  std::optional<scripting::Lease> lease_;
};

// Durations from 0 to 60000 ms are rounded half away from zero; others, and bad cameras (which
// are refused before the duration is read), leave the pending request as it was.
TEST_F(ViewportNativesTest, CameraMovesAreQueuedWithRoundedDurations) {
  Lease();
  const std::string camera = "[0, -10, 5], [0, 0, 0], [0, 0, 1], true, 45, ";
  struct Row {
    std::string arguments;
    std::optional<std::int64_t> duration;  ///< none: refused with `message`
    const char* message = nullptr;
  };
  const std::vector<Row> rows = {
      {"[" + camera + "60000]", 60000},
      {"[" + camera + "0.4]", 0},
      {"[" + camera + "0.5]", 1},
      {"[" + camera + "2.5]", 3},
      {"[" + camera + "0]", 0},
      {"[" + camera + "60000.5]", std::nullopt, kBadDuration},
      {"[" + camera + "-0.1]", std::nullopt, kBadDuration},
      {"[" + camera + "NaN]", std::nullopt, kBadDuration},
      {"[[1, 2, 3], [1, 2, 3], [0, 0, 1], true, 45, NaN]", std::nullopt, kBadCamera},
      {"[[0, -10, 0], [0, 0, 0], [0, 1, 0], true, 45, 0]", std::nullopt, kBadCamera},
      {"[" + std::string("[0, -10, 5], [0, 0, 0], [0, 0, 1], true, 180, 0]"), std::nullopt, kBadCamera},
  };
  const scripting::PluginCameraRequest pending{model::Camera(), 42, {"other", 1, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    request_ = pending;
    const std::string result = Json("setViewportCamera", row.arguments);
    if (!row.duration) {
      EXPECT_EQ(result, std::string("!") + row.message);
      ASSERT_TRUE(request_.has_value());
      EXPECT_EQ(request_->duration, 42);
      EXPECT_EQ(request_->origin.pluginId, "other");
      continue;
    }
    EXPECT_EQ(result, "undefined");
    ASSERT_TRUE(request_.has_value());
    EXPECT_EQ(request_->duration, *row.duration);
    EXPECT_EQ(request_->origin, (scripting::PluginOrigin{"p", 7, document_.Model().GetId()}));
    EXPECT_EQ(request_->camera.GetEye(), (cgmath::Point3<double>{0, -10, 5}));
  }

  // Without the run's document: the lease's error, nothing stored.
  state_.lease = nullptr;
  request_.reset();
  EXPECT_EQ(Json("setViewportCamera", "[" + camera + "0]"), "!The script's document lease has expired");
  EXPECT_FALSE(request_.has_value());
}

// The target of a perspective camera lies at the view's centre; a point behind the eye gives
// null, the same point seen by an orthographic camera a position; an empty view gives null.
TEST_F(ViewportNativesTest, ProjectionAndRaysFollowTheHostsView) {
  const auto point = [&](const std::string& arguments) {
    const nlohmann::json value = nlohmann::json::parse(Json("projectToViewport", arguments));
    return value;
  };
  nlohmann::json centre = point("[[0, 0, 0]]");
  ASSERT_TRUE(centre.is_array()) << centre;
  EXPECT_NEAR(centre[0].get<double>(), 400, 1e-3);
  EXPECT_NEAR(centre[1].get<double>(), 300, 1e-3);
  const nlohmann::json above = point("[[0, 0, 1]]");
  ASSERT_TRUE(above.is_array());
  EXPECT_NEAR(above[0].get<double>(), 400, 1e-3);
  EXPECT_LT(above[1].get<double>(), 300);  // y grows downward
  EXPECT_TRUE(point("[[0, -20, 0]]").is_null());  // behind the eye
  EXPECT_TRUE(point("[[0, -10, 0]]").is_null());  // in the eye's plane

  // The ray through the centre passes the target along the view direction.
  nlohmann::json ray = nlohmann::json::parse(Json("viewportRay", "[400, 300]"));
  ASSERT_TRUE(ray.is_array()) << ray;
  const nlohmann::json& origin = ray[0];
  const nlohmann::json& direction = ray[1];
  EXPECT_NEAR(direction[0].get<double>(), 0, 1e-5);
  EXPECT_GT(direction[1].get<double>(), 0);
  EXPECT_NEAR(direction[2].get<double>(), 0, 1e-5);
  EXPECT_NEAR(origin[0].get<double>(), 0, 1e-4);
  EXPECT_NEAR(origin[2].get<double>(), 0, 1e-4);
  // x and y are read apart: a point left of the centre gives a ray leaning to -x.
  ray = nlohmann::json::parse(Json("viewportRay", "[100, 300]"));
  ASSERT_TRUE(ray.is_array());
  EXPECT_LT(ray[1][0].get<double>(), 0);
  EXPECT_NEAR(ray[1][2].get<double>(), 0, 1e-5);

  view_.camera = model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, false, 45);
  const nlohmann::json behind = point("[[0, -20, 0]]");
  ASSERT_TRUE(behind.is_array()) << behind;
  EXPECT_NEAR(behind[0].get<double>(), 400, 1e-3);
  EXPECT_NEAR(behind[1].get<double>(), 300, 1e-3);

  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 0}, {800, 0}, {-5, 600}}) {
    SCOPED_TRACE(width);
    view_.width = width;
    view_.height = height;
    EXPECT_EQ(Json("projectToViewport", "[[0, 0, 0]]"), "null");
    EXPECT_EQ(Json("viewportRay", "[0, 0]"), "null");
  }
}

TEST_F(ViewportNativesTest, TheViewStateAndTheCallersPickedItems) {
  EXPECT_EQ(Json("viewportState", "[]"), "[[0,-10,0],[0,0,0],[0,0,1],true,45,800,600]");
  view_.camera = model::Camera({1, 2, 3}, {4, 5, 6}, {0, 0, 1}, false, 30);
  view_.width = 0;
  EXPECT_EQ(Json("viewportState", "[]"), "[[1,2,3],[4,5,6],[0,0,1],false,30,0,600]");

  EXPECT_EQ(Json("selectedItems", "[]"), "[]");
  picked_ = {{"p", "a"}, {"q", "b"}, {"pp", "x"}, {"p", "c"}, {"P", "y"}, {"p", "a"}};
  EXPECT_EQ(Json("selectedItems", "[]"), R"(["a","c","a"])");
  record_.status.manifest.id = "q";
  EXPECT_EQ(Json("selectedItems", "[]"), R"(["b"])");
}

class ViewportHostTest : public HostRunTest {};

// Through the prelude and the host: the viewport a plugin reads is the one stored last, its
// camera moves carry its origin, only the second of two moves in one run stays, and picked
// items of two plugins reach each only as its own.
TEST_F(ViewportHostTest, PluginsReadTheStoredViewAndQueueCameraMoves) {
  const std::string show =
      "context.registerCommand({ id: 'look', title: 'Look', run() {\n"
      "  const v = context.viewport;\n"
      "  context.showMessage(JSON.stringify([v.width, v.height, v.project(v.camera.target),\n"
      "    context.selectedItems]));\n"
      "} });\n"
      "context.registerCommand({ id: 'move', title: 'Move', run() {\n"
      "  const C = plenora.Camera;\n"
      "  context.viewport.setCamera(new C([5, 5, 5], [0, 0, 0]), { duration: 2 });\n"
      "  context.viewport.setCamera(new C([0, -8, 3], [0, 0, 0]), { duration: 0.25 });\n"
      "} });\n";
  Load({Plugin("p", show), Plugin("q", show)});
  plugins_.SetPickedItems({{"q", "one"}, {"p", "two"}, {"q", "three"}});
  ASSERT_TRUE(plugins_.RunCommand(session_, "p", "look", Limited(5000)).has_value());
  ASSERT_TRUE(plugins_.RunCommand(session_, "q", "look", Limited(5000)).has_value());
  const std::vector<std::string> heard = TakeHeard();
  ASSERT_EQ(heard.size(), 2u);
  const nlohmann::json p = nlohmann::json::parse(heard[0]);
  EXPECT_EQ(p[0], kWidth);
  EXPECT_EQ(p[1], kHeight);
  EXPECT_NEAR(p[2][0].get<double>(), kWidth / 2.0, 1e-2);
  EXPECT_NEAR(p[2][1].get<double>(), kHeight / 2.0, 1e-2);
  EXPECT_EQ(p[3], nlohmann::json::array({"two"}));
  EXPECT_EQ(nlohmann::json::parse(heard[1])[3], nlohmann::json::array({"one", "three"}));

  ASSERT_TRUE(plugins_.RunCommand(session_, "q", "move", Limited(5000)).has_value());
  const std::optional<scripting::PluginCameraRequest> request = plugins_.TakeCameraRequest();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->duration, 250);
  EXPECT_EQ(request->camera.GetEye(), (cgmath::Point3<double>{0, -8, 3}));
  EXPECT_EQ(request->origin, plugins_.OriginOf("q", session_.GetModel().GetId()));
  EXPECT_TRUE(plugins_.IsCurrent(request->origin, session_.GetModel().GetId()));
  EXPECT_FALSE(plugins_.TakeCameraRequest().has_value());
}

}  // namespace
