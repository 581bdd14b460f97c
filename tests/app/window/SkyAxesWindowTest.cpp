// The backdrop and the reference axes in the real window. The sky lies above the horizon of
// the world, whatever the camera's up: a perspective Top view and a scene glide stopped while
// looking down show no sky at all. Inside a group whose walls stand in front of the origin
// the walls hide the axes, as they do at the root. Judged by screen grabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "model/Scene.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using app_testing::GrabImage;
using app_testing::Pixel;

const model::Color kGrey{0.8f, 0.8f, 0.8f, 1.0f};

/// On the sky's gradient from the horizon's (191, 229, 245) to the zenith's (0, 154, 217),
/// within 10 on every channel.
bool IsSky(const Pixel& p) {
  const std::array<double, 3> horizon{191, 229, 245};
  const std::array<double, 3> zenith{0, 154, 217};
  double along = 0.0;
  double length = 0.0;
  for (int c = 0; c < 3; ++c) {
    along += (p[c] - horizon[c]) * (zenith[c] - horizon[c]);
    length += (zenith[c] - horizon[c]) * (zenith[c] - horizon[c]);
  }
  const double t = std::clamp(along / length, 0.0, 1.0);
  for (int c = 0; c < 3; ++c) {
    if (std::abs(p[c] - (horizon[c] + t * (zenith[c] - horizon[c]))) > 10.0) return false;
  }
  return true;
}

/// The axes' blue (41, 98, 255) and red (211, 47, 47), also where a line covers a pixel in part.
bool IsAxisBlue(const Pixel& p) { return p[2] - p[0] > 50 && p[2] - p[1] > 30; }
bool IsAxisRed(const Pixel& p) { return p[0] - p[1] > 60 && p[0] - p[2] > 60; }

/// A unit vector at `elevation` degrees above the xy plane, towards `azimuth` degrees from +x.
V3 Direction(double azimuth, double elevation) {
  const double a = azimuth * M_PI / 180.0;
  const double e = elevation * M_PI / 180.0;
  return {std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
}

/// The camera `distance` from `target` along `towardsEye`, its up perpendicular to the view
/// and on the side of +z.
model::Camera Orbit(const P3& target, const V3& towardsEye, double distance) {
  const V3 f = towardsEye * -1.0;
  const V3 side = *cgmath::Normalized(cgmath::Cross(f, V3{0, 0, 1}));
  return model::Camera(target + towardsEye * distance, target, cgmath::Cross(side, f), true, 45.0);
}

class SkyAxesWindowTest : public ::testing::Test {
 protected:
  void Start(const model::Model& model, const model::Camera& camera) {
    const fs::path project = scratch_.path() / "house.plen";
    app_testing::WriteProjectAt(project, model, camera);
    const fs::path channel = scratch_.path() / "channel";
    fs::create_directories(channel);
    app_.emplace(PLENORA_WINDOW_HARNESS, channel, project,
                 app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                         {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
    ASSERT_TRUE(app_->WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  }

  GrabImage Grab(const std::string& name) {
    const fs::path path = scratch_.path() / (name + ".ppm");
    EXPECT_TRUE(app_->Sync());
    EXPECT_TRUE(app_->Grab(path));
    const std::optional<GrabImage> grab = app_testing::ReadGrab(path);
    EXPECT_TRUE(grab.has_value()) << path;
    return grab.value_or(GrabImage{});
  }

  /// The sky pixels inside the view's rectangle.
  int SkyPixels(const GrabImage& grab) {
    const std::optional<std::array<double, 4>> rect = app_->ViewRect();
    EXPECT_TRUE(rect.has_value());
    if (!rect || grab.width == 0) return -1;
    int count = 0;
    const int x0 = static_cast<int>((*rect)[0]);
    const int y0 = static_cast<int>((*rect)[1]);
    const int x1 = std::min(grab.width, static_cast<int>((*rect)[0] + (*rect)[2]));
    const int y1 = std::min(grab.height, static_cast<int>((*rect)[1] + (*rect)[3]));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) count += IsSky(grab.At(x, y)) ? 1 : 0;
    }
    return count;
  }

  /// Rests the pointer in the view's lower left corner, over the ground, away from the model.
  void PointerAside() {
    const std::optional<std::array<double, 4>> rect = app_->ViewRect();
    ASSERT_TRUE(rect.has_value());
    ASSERT_TRUE(app_->MoveTo(static_cast<int>((*rect)[0]) + 10, static_cast<int>((*rect)[1] + (*rect)[3]) - 10));
    ASSERT_TRUE(app_->Sync());
  }

  /// Opens the menu path, item by item, and clicks its last entry.
  void ChooseMenu(const std::vector<std::string>& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
      ASSERT_TRUE(app_->WaitForItem(path[i])) << path[i];
      ASSERT_TRUE(i + 1 < path.size() ? app_->ClickItem(path[i]) : app_->ClickLastItem(path[i])) << path[i];
    }
    ASSERT_TRUE(app_->WaitForItemGone(path.back())) << "the menu closes";
  }

  testing_support::ScratchFolder scratch_{"sky-axes-window"};
  std::optional<app_testing::WindowHarness> app_;
};

TEST_F(SkyAxesWindowTest, APerspectiveTopViewShowsNoSky) {
  // The house seen level from the front in a parallel projection.
  ASSERT_NO_FATAL_FAILURE(Start(app_testing::BoxModel({-2, -2, 0}, {2, 2, 3}, kGrey),
                                model::Camera({0, -20, 1.5}, {0, 0, 1.5}, {0, 0, 1}, false, 45.0)));
  ASSERT_NO_FATAL_FAILURE(ChooseMenu({"View", "Perspective"}));
  ASSERT_TRUE(app_->Camera().has_value());
  EXPECT_TRUE(app_->Camera()->IsPerspective());
  ASSERT_NO_FATAL_FAILURE(PointerAside());
  EXPECT_GT(SkyPixels(Grab("front")), 1000) << "looking level, the sky shows above the horizon";

  ASSERT_NO_FATAL_FAILURE(ChooseMenu({"View", "Standard Views", "Top"}));
  const std::optional<model::Camera> top = app_->Camera();
  ASSERT_TRUE(top.has_value());
  ASSERT_TRUE(top->IsPerspective());
  const V3 forward = *cgmath::Normalized(top->GetTarget() - top->GetEye());
  ASSERT_LT(forward.z, -0.999) << "the camera looks straight down";
  EXPECT_EQ(SkyPixels(Grab("top")), 0);

  ASSERT_NO_FATAL_FAILURE(ChooseMenu({"View", "Parallel Projection"}));
  EXPECT_EQ(SkyPixels(Grab("top-parallel")), 0);
}

TEST_F(SkyAxesWindowTest, AGlideStoppedWhileLookingDownShowsNoSky) {
  // Two scenes looking down on the roof, 55 and 80 degrees, from two sides; a slow glide.
  model::Model house = app_testing::BoxModel({-2, -2, 0}, {2, 2, 3}, kGrey);
  const P3 target{0, 0, 1.5};
  const model::Camera first = Orbit(target, Direction(-90, 55), 16);
  const model::Camera second = Orbit(target, Direction(0, 80), 12);
  {
    auto operation = house.BeginOperation("Scenes");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(house.SetScenes(*operation, {model::Scene{"One", first}, model::Scene{"Two", second}}).has_value());
    ASSERT_TRUE(house.SetSceneTransition(*operation, {.motion = 0, .glide_time = 40.0, .pause_time = 0.0}).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
  }
  ASSERT_NO_FATAL_FAILURE(Start(house, first));

  ASSERT_NO_FATAL_FAILURE(ChooseMenu({"View", "Scenes", "Play Scenes"}));
  // Under way: the camera has left the first scene.
  std::optional<model::Camera> moving;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    moving = app_->Camera();
    ASSERT_TRUE(moving.has_value());
    if (cgmath::Length(moving->GetEye() - first.GetEye()) > 0.5) break;
  }
  ASSERT_GT(cgmath::Length(moving->GetEye() - first.GetEye()), 0.5) << "the glide did not start";
  ASSERT_NO_FATAL_FAILURE(ChooseMenu({"View", "Scenes", "Stop Scenes"}));
  const std::optional<model::Camera> stopped = app_->Camera();
  ASSERT_TRUE(stopped.has_value());
  ASSERT_TRUE(app_->Sync());
  const std::optional<model::Camera> later = app_->Camera();
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->GetEye(), stopped->GetEye()) << "the glide stopped";
  EXPECT_GT(cgmath::Length(stopped->GetEye() - second.GetEye()), 0.5) << "stopped before the second scene";
  const V3 forward = *cgmath::Normalized(stopped->GetTarget() - stopped->GetEye());
  ASSERT_LT(forward.z, -std::sin(50 * M_PI / 180.0)) << "looking down on the roof";
  EXPECT_EQ(SkyPixels(Grab("stopped")), 0);
}

/// A group holding one box, its walls standing between the camera and the origin.
model::Model WallGroupModel(const P3& lo, const P3& hi) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const model::ComponentDefinition own = b.AddDefinition("", {});
  const model::Entities box = own.Entities();
  const model::Material paint = b.AddMaterial("Paint", kGrey, std::nullopt);
  std::vector<model::Vertex> v;
  for (int i = 0; i < 8; ++i) v.push_back(b.AddVertex(box, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
  const std::array<std::array<int, 4>, 6> faces{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  for (const auto& face : faces) {
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      const int a = face[i];
      const int c = face[(i + 1) % 4];
      auto found = std::ranges::find_if(edges, [&](const auto& e) { return e.first == std::pair{c, a}; });
      if (found != edges.end()) {
        uses.push_back(b.AddEdgeUse(box, found->second, model::UseDirection::Reversed));
      } else {
        edges.push_back({{a, c}, b.AddEdge(box, v[a], v[c], std::nullopt, {})});
        uses.push_back(b.AddEdgeUse(box, edges.back().second, model::UseDirection::Forward));
      }
    }
    const model::Loop loop = b.AddLoop(box, uses);
    b.AddFace(box, std::span<const model::Loop>(&loop, 1), paint, model::Visibility::Visible, std::nullopt);
  }
  b.AddGroup(b.RootContext(), "House", own, cgmath::Affine3<double>::Identity(), std::nullopt,
             model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

TEST_F(SkyAxesWindowTest, InsideAGroupItsWallsHideTheAxes) {
  // The front wall covers the origin and the axes' first metres; the camera looks a little down.
  ASSERT_NO_FATAL_FAILURE(Start(WallGroupModel({-1.5, -3, 0}, {1.5, -2, 1.5}),
                                model::Camera({0, -10, 2.5}, {0, 0, 0.5}, {0, 0, 1}, true, 45.0)));
  struct Stretch {
    const char* name;
    P3 from;
    P3 to;
    bool (*is)(const Pixel&);
    bool shown;
  };
  // Behind the front wall and the roof; and beside and above the house, over the ground.
  const Stretch stretches[] = {{"+Z behind the front wall", {0, 0, 0.1}, {0, 0, 0.9}, IsAxisBlue, false},
                               {"+Z behind the roof", {0, 0, 1.12}, {0, 0, 1.2}, IsAxisBlue, false},
                               {"+X behind the front wall", {0.2, 0, 0}, {1.8, 0, 0}, IsAxisRed, false},
                               {"+Z above the roof", {0, 0, 1.5}, {0, 0, 2.3}, IsAxisBlue, true},
                               {"+X beside the house", {2.6, 0, 0}, {3.4, 0, 0}, IsAxisRed, true}};
  // Per stretch, how many of its points have an axis-coloured pixel within `reach`.
  const auto marked = [&](const GrabImage& grab, const Stretch& s, int reach) {
    int count = 0;
    for (int k = 0; k <= 8; ++k) {
      const P3 p = s.from + (s.to - s.from) * (k / 8.0);
      const std::optional<std::array<int, 2>> at = app_->ScreenOf(p.x, p.y, p.z);
      EXPECT_TRUE(at.has_value()) << s.name;
      if (!at) continue;
      bool found = false;
      for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
          const int x = (*at)[0] + dx;
          const int y = (*at)[1] + dy;
          if (x >= 0 && y >= 0 && x < grab.width && y < grab.height) found = found || s.is(grab.At(x, y));
        }
      }
      count += found ? 1 : 0;
    }
    return count;
  };
  const auto expectStretches = [&](const GrabImage& grab, const char* where) {
    for (const Stretch& s : stretches) {
      SCOPED_TRACE(std::string(where) + ": " + s.name);
      if (s.shown) {
        EXPECT_EQ(marked(grab, s, 2), 9) << "the axis shows";
      } else {
        EXPECT_EQ(marked(grab, s, 1), 0) << "the wall hides the axis";
      }
    }
  };
  ASSERT_NO_FATAL_FAILURE(PointerAside());
  expectStretches(Grab("root"), "at the root");

  ASSERT_TRUE(app_->Key("space"));
  const std::optional<std::array<int, 2>> wall = app_->ScreenOf(-0.8, -3, 0.75);
  ASSERT_TRUE(wall.has_value());
  ASSERT_TRUE(app_->MoveTo((*wall)[0], (*wall)[1]));
  ASSERT_TRUE(app_->Burst("click --repeat 2 --delay 60 1"));
  ASSERT_TRUE(app_->Sync());
  EXPECT_EQ(app_->Ask("selection"), "") << "opening the group empties the selection";
  ASSERT_NO_FATAL_FAILURE(PointerAside());
  expectStretches(Grab("inside"), "inside the group");

  // The grab was taken inside the group: Select All takes its faces and edges, not the group.
  ASSERT_TRUE(app_->Key("ctrl+a"));
  const std::string selection = app_->Ask("selection").value_or("");
  EXPECT_EQ(std::ranges::count(selection, ';'), 17) << selection;
  EXPECT_EQ(selection.find("group"), std::string::npos) << selection;
}

}  // namespace
