// Sweeping in the real window: a chain of three edges selected with the Select tool, then the
// Sweep tool's click on a profile face makes one step "Sweep" whose new faces are the loops
// the planner gives for that path, and undo takes it back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "model/Sweep.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;
using Loop = std::vector<P3>;

// Three unit edges turning from +x to +y to +z, so the path bends twice and does not stay in one
// plane. It starts at x = 0.5, in front of the middle of the profile at (0, 0, 0.5), and touches
// it nowhere. The test clicks these edges and also hands the same points to the planner, so both
// work from one path.
const std::vector<P3> kChain = {{0.5, 0, 0.5}, {1.5, 0, 0.5}, {1.5, 1, 0.5}, {1.5, 1, 1.5}};

/// A square profile in x = 0 facing along x, and a free chain of three edges beside it.
model::Model ProfileAndChain(model::Face& profile) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const model::Entities root = b.RootContext();
  // Counter-clockwise seen from +x: the first two sides run along +y and then +z, whose cross
  // product points along +x, towards the chain.
  const std::array<P3, 4> corners{{{0, -0.2, 0.3}, {0, 0.2, 0.3}, {0, 0.2, 0.7}, {0, -0.2, 0.7}}};
  std::vector<model::Vertex> v;
  for (const P3& p : corners) v.push_back(b.AddVertex(root, p));
  std::vector<model::EdgeUse> uses;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const model::Edge edge = b.AddEdge(root, v[i], v[(i + 1) % v.size()], std::nullopt, {});
    uses.push_back(b.AddEdgeUse(root, edge, model::UseDirection::Forward));
  }
  const model::Loop loop = b.AddLoop(root, uses);
  profile =
      b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  std::vector<model::Vertex> chain;
  for (const P3& p : kChain) chain.push_back(b.AddVertex(root, p));
  // These edges get no edge use, so they bound no face; stopping at i + 1 < size leaves the chain
  // open, unlike the profile's loop, which wraps round with the modulo.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) b.AddEdge(root, chain[i], chain[i + 1], std::nullopt, {});
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

/// The harness's "faces" answer as outer loops.
std::vector<Loop> ParseFaces(const std::string& text) {
  // Faces are split at ';', corners at ',' and coordinates at blanks: "0 0 0,1 0 0,1 1 0" gives
  // one loop of three points. Empty text gives no faces, and a corner without three readable
  // numbers is dropped.
  std::vector<Loop> faces;
  std::istringstream all(text);
  std::string face;
  while (std::getline(all, face, ';')) {
    Loop loop;
    std::istringstream corners(face);
    std::string corner;
    while (std::getline(corners, corner, ',')) {
      std::istringstream in(corner);
      P3 p;
      if (in >> p.x >> p.y >> p.z) loop.push_back(p);
    }
    faces.push_back(std::move(loop));
  }
  return faces;
}

/// The same points in the same cyclic order, from any start.
bool SameLoop(const Loop& a, const Loop& b) {
  if (a.size() != b.size() || a.empty()) return false;
  const auto near = [](const P3& p, const P3& q) { return std::hypot(p.x - q.x, p.y - q.y, p.z - q.z) < 1e-9; };
  // Tries each point of b as the partner of a[0]: for a = A B C and b = C A B, shift 1 matches.
  // The reversed order C B A matches at no shift, so a face wound the other way counts as
  // different.
  for (std::size_t shift = 0; shift < b.size(); ++shift) {
    bool all = true;
    for (std::size_t i = 0; i < a.size() && all; ++i) all = near(a[i], b[(i + shift) % b.size()]);
    if (all) return true;
  }
  return false;
}

bool Contains(const std::vector<Loop>& loops, const Loop& loop) {
  for (const Loop& l : loops) {
    if (SameLoop(l, loop)) return true;
  }
  return false;
}

TEST(SweepWindowTest, ASelectedChainAndAClickOnTheProfileMakeTheFacesThePlannerGave) {
  testing_support::ScratchFolder scratch{"sweep-window"};
  const fs::path channel = scratch.path() / "channel";
  const fs::path project = scratch.path() / "sweep.plen";
  fs::create_directories(channel);
  model::Face profile;
  const model::Model model = ProfileAndChain(profile);
  app_testing::WriteProjectAt(project, model, model::Camera({-2, -4, 3}, {0.75, 0.4, 0.6}, {0, 0, 1}, true, 45.0));
  app_testing::WindowHarness app(
      PLENORA_WINDOW_HARNESS, channel, project,
      app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch.path() / "data").string()},
                                              {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");

  // Empty until the first dump, then the text that followed "ok " in its answer. Later dumps pass
  // it back through "dumpto", so the first dump has to come before the edit for the comparison
  // after undo to hold.
  std::string tableEnd;
  const auto dump = [&](const std::string& name) {
    const fs::path path = scratch.path() / name;
    const std::optional<std::string> answer =
        tableEnd.empty() ? app.Ask("dump", path.string()) : app.Ask("dumpto", tableEnd + " " + path.string());
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    if (tableEnd.empty() && answer) tableEnd = answer->substr(3);
    const std::string text = app_testing::ReadFile(path);
    EXPECT_TRUE(text.ends_with("\nvalid\n")) << name;
    EXPECT_EQ(app.Ask("check"), "sound") << name;
    return text;
  };
  const auto screen = [&](const P3& p) {
    const auto at = app.ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(at.has_value());
    return at.value_or(std::array<int, 2>{0, 0});
  };
  // An ASSERT in here leaves only the lambda, not the test; the checks on the selection and the
  // steps afterwards catch a click that had no effect.
  const auto click = [&](const P3& p) {
    const std::array<int, 2> at = screen(p);
    ASSERT_TRUE(app.MoveTo(at[0], at[1]));
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.Press(1));
    ASSERT_TRUE(app.Release(1));
    ASSERT_TRUE(app.Sync());
  };
  const std::string before = dump("before.txt");
  const std::vector<Loop> facesBefore = ParseFaces(app.Ask("faces").value_or(""));

  // The chain, edge by edge: a click, then Ctrl-clicks adding the others.
  ASSERT_TRUE(app.Key("space"));
  ASSERT_TRUE(app.Sync());
  // Midpoints, here (1, 0, 0.5), keep each click away from the corners that neighbouring edges
  // share.
  click(cgmath::Midpoint(kChain[0], kChain[1]));
  ASSERT_TRUE(app.KeyDown("ctrl"));
  ASSERT_TRUE(app.Sync());
  click(cgmath::Midpoint(kChain[1], kChain[2]));
  click(cgmath::Midpoint(kChain[2], kChain[3]));
  ASSERT_TRUE(app.KeyUp("ctrl"));
  ASSERT_TRUE(app.Sync());
  const std::string selected = app.Ask("selection").value_or("");
  // Entries are separated by ';', so two separators mean three selected entries.
  ASSERT_EQ(std::count(selected.begin(), selected.end(), ';'), 2) << selected;
  EXPECT_EQ(selected.find("face"), std::string::npos) << selected;

  ASSERT_EQ(app.Ask("usetool", "21"), "ok");
  ASSERT_EQ(app.Ask("tool"), "21");
  // A point inside the square, whose y runs from -0.2 to 0.2 and z from 0.3 to 0.7. The pointer
  // rests there before the status is read, and the same point is clicked next.
  const std::array<int, 2> onProfile = screen({0, 0.05, 0.55});
  ASSERT_TRUE(app.MoveTo(onProfile[0], onProfile[1]));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("status"), "Click the profile to sweep along the selected path.");
  click({0, 0.05, 0.55});
  EXPECT_EQ(app.Ask("steps"), "Sweep");

  // The new faces are the planner's loops for the chain walked from its end at x = 0.5.
  auto planned = model::SweepAlongPath(profile, kChain);
  ASSERT_TRUE(planned.has_value()) << planned.error().message;
  const std::vector<Loop> facesAfter = ParseFaces(app.Ask("faces").value_or(""));
  std::vector<Loop> added;
  for (const Loop& face : facesAfter) {
    // Compared by geometry, since the answer carries only coordinates; a face that was there
    // before is left out whatever its place in the list.
    if (!Contains(facesBefore, face)) added.push_back(face);
  }
  // The count rules out extra faces, and the loop below then looks for each planned one. Only
  // front() is compared, because the "faces" answer holds outer loops.
  ASSERT_EQ(added.size(), planned->size());
  for (const model::SweepPolygonSet& face : *planned) {
    ASSERT_FALSE(face.empty());
    EXPECT_TRUE(Contains(added, face.front()));
  }
  EXPECT_FALSE(Contains(facesAfter, facesBefore.front())) << "the profile is swept away";
  // The text is not needed; the call is made for the validity and "sound" checks inside dump, here
  // on the swept model.
  dump("swept.txt");

  EXPECT_EQ(app.Ask("undo"), "ok");
  // The whole text must match, so anything the undo left behind within the dumped range fails
  // here, even if the faces look the same.
  EXPECT_EQ(dump("undone.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
