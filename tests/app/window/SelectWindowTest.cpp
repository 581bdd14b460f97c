// Selecting in the real window: the session starts with Select; a window to the right takes
// a drawn rectangle's face and edges, a crossing to the left takes a box group alone, a
// click takes a face with its visible edges and Shift-click takes them back off. Selecting
// edits nothing: no undo step, the same model dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

/// A model whose root holds one group: the box [lo, hi] as six faces sharing twelve edges.
model::Model BoxGroupModel(const P3& lo, const P3& hi) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const model::ComponentDefinition own = b.AddDefinition("", {});
  const model::Entities box = own.Entities();
  std::vector<model::Vertex> v;
  for (int i = 0; i < 8; ++i)
    v.push_back(b.AddVertex(box, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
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
    b.AddFace(box, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  }
  b.AddGroup(b.RootContext(), "", own, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

/// The harness's "selection" answer as its "KIND ID" entries, sorted.
std::vector<std::string> Entries(const std::string& text) {
  std::vector<std::string> entries;
  std::istringstream in(text);
  std::string entry;
  while (std::getline(in, entry, ';')) entries.push_back(entry);
  std::ranges::sort(entries);
  return entries;
}

std::size_t CountKind(const std::vector<std::string>& entries, const std::string& kind) {
  return std::ranges::count_if(entries, [&](const std::string& e) { return e.starts_with(kind + " "); });
}

TEST(SelectWindowTest, WindowCrossingClickAndShiftClickSelectAsTheyShould) {
  testing_support::ScratchFolder scratch{"select-window"};
  const fs::path project = scratch.path() / "group.plen";
  app_testing::WriteProjectAt(project, BoxGroupModel({1, -1.5, 0}, {4, 1.5, 1.5}),
                              model::Camera({0, -6, 20}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(
      PLENORA_WINDOW_HARNESS, channel, project,
      {{"PLENORA_DATA_DIR", (scratch.path() / "data").string()}, {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  EXPECT_EQ(app.Ask("tool"), "3") << "the session starts with Select";

  const auto screen = [&](const P3& p) {
    const std::optional<std::array<int, 2>> at = app.ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(at.has_value()) << p.x << " " << p.y << " " << p.z;
    return at.value_or(std::array<int, 2>{0, 0});
  };
  // A synchronous move to where the pointer already is would wait for motion that never comes.
  std::optional<std::array<int, 2>> pointer;
  const auto moveTo = [&](std::array<int, 2> at) {
    if (pointer == at) return;
    ASSERT_TRUE(app.MoveTo(at[0], at[1]));
    ASSERT_TRUE(app.Sync());
    pointer = at;
  };
  const auto click = [&](std::array<int, 2> at) {
    moveTo(at);
    ASSERT_TRUE(app.Press(1));
    ASSERT_TRUE(app.Release(1));
    ASSERT_TRUE(app.Sync());
  };
  const auto drag = [&](std::array<int, 2> from, std::array<int, 2> to) {
    moveTo(from);
    ASSERT_TRUE(app.Press(1));
    ASSERT_TRUE(app.Sync());
    moveTo({(from[0] + to[0]) / 2, (from[1] + to[1]) / 2});
    moveTo(to);
    ASSERT_TRUE(app.Release(1));
    ASSERT_TRUE(app.Sync());
  };

  // The rectangle (−4, −2)–(−1, 2) on the ground, drawn with the Rectangle tool.
  const std::array<P3, 4> corners{{{-4, -2, 0}, {-1, -2, 0}, {-1, 2, 0}, {-4, 2, 0}}};
  ASSERT_TRUE(app.Key("r"));
  ASSERT_TRUE(app.Sync());
  click(screen(corners[0]));
  moveTo(screen(corners[2]));
  click(screen(corners[2]));
  ASSERT_EQ(app.Ask("steps"), "Draw rectangle");
  ASSERT_TRUE(app.Key("space"));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("tool"), "3");
  const fs::path before = scratch.path() / "before.txt";
  ASSERT_TRUE(app.Ask("dump", before.string()).value_or("").starts_with("ok "));

  // A window to the right around the rectangle: its face and four edges, not the group.
  std::array<int, 2> lo{1 << 20, 1 << 20};
  std::array<int, 2> hi{-(1 << 20), -(1 << 20)};
  for (const P3& corner : corners) {
    const std::array<int, 2> at = screen(corner);
    for (int i = 0; i < 2; ++i) {
      lo[i] = std::min(lo[i], at[i]);
      hi[i] = std::max(hi[i], at[i]);
    }
  }
  drag({lo[0] - 15, lo[1] - 15}, {hi[0] + 15, hi[1] + 15});
  const std::vector<std::string> windowed = Entries(app.Ask("selection").value_or(""));
  EXPECT_EQ(windowed.size(), 5u);
  EXPECT_EQ(CountKind(windowed, "face"), 1u);
  EXPECT_EQ(CountKind(windowed, "edge"), 4u);

  // A crossing to the left from beside the group into its middle: the group alone.
  const std::array<int, 2> beside = screen({4, 0, 0.75});
  drag({beside[0] + 30, beside[1] - 10}, screen({2.5, 0, 0.75}));
  const std::vector<std::string> crossed = Entries(app.Ask("selection").value_or(""));
  ASSERT_EQ(crossed.size(), 1u);
  EXPECT_EQ(CountKind(crossed, "group"), 1u);

  // A click on the rectangle's face: the face with its visible edges, the window's pick.
  const std::array<int, 2> centre = screen({-2.5, 0, 0});
  click(centre);
  EXPECT_EQ(Entries(app.Ask("selection").value_or("")), windowed);

  // Shift-click on it again takes all of them off.
  ASSERT_TRUE(app.KeyDown("shift"));
  ASSERT_TRUE(app.Sync());
  click(centre);
  ASSERT_TRUE(app.KeyUp("shift"));
  EXPECT_EQ(app.Ask("selection"), "");

  // Selecting made no step and changed nothing in the model.
  EXPECT_EQ(app.Ask("steps"), "Draw rectangle");
  const fs::path after = scratch.path() / "after.txt";
  ASSERT_TRUE(app.Ask("dump", after.string()).value_or("").starts_with("ok "));
  EXPECT_EQ(app_testing::ReadFile(after), app_testing::ReadFile(before));
  EXPECT_TRUE(app_testing::ReadFile(after).ends_with("\nvalid\n"));
  EXPECT_EQ(app.Ask("check"), "sound");
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
