// Placing pasted content and combining solids in the real window: a copied rectangle pasted
// onto an endpoint is one "Paste" step that leaves the copy selected and Select active; two
// overlapping box groups clicked with Subtract become one selected group of the right volume
// in one step; hovering an open box with a solid tool says why it is refused.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

std::vector<P3> ParsePoints(const std::string& text, char separator) {
  std::vector<P3> points;
  for (const std::string& part : Split(text, separator)) {
    std::istringstream in(part);
    P3 p;
    in >> p.x >> p.y >> p.z;
    EXPECT_TRUE(in) << part;
    points.push_back(p);
  }
  return points;
}

/// Adds the box [lo, hi] to `context` as faces sharing edges, the top left out when `open`.
void AddBox(model::ModelBuilder& b, const model::Entities& context, const P3& lo, const P3& hi, bool open) {
  std::vector<model::Vertex> v;
  for (int i = 0; i < 8; ++i) {
    v.push_back(b.AddVertex(context, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
  }
  // Counter-clockwise seen from outside; the second is the top.
  const std::array<std::array<int, 4>, 6> faces{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    if (open && f == 1) continue;
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      const int a = faces[f][i];
      const int c = faces[f][(i + 1) % 4];
      model::UseDirection direction = model::UseDirection::Forward;
      std::optional<model::Edge> edge;
      for (const auto& [ends, known] : edges) {
        if (ends == std::pair{a, c}) edge = known;
        if (ends == std::pair{c, a}) {
          edge = known;
          direction = model::UseDirection::Reversed;
        }
      }
      if (!edge) {
        edges.push_back({{a, c}, b.AddEdge(context, v[a], v[c], std::nullopt, {})});
        edge = edges.back().second;
      }
      uses.push_back(b.AddEdgeUse(context, *edge, direction));
    }
    const model::Loop loop = b.AddLoop(context, uses);
    b.AddFace(context, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  }
}

/// Each box a group of its own.
model::Model BoxGroups(const std::vector<std::array<P3, 2>>& boxes, const std::vector<bool>& open) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const model::ComponentDefinition own = b.AddDefinition("", {});
    AddBox(b, own.Entities(), boxes[i][0], boxes[i][1], open[i]);
    b.AddGroup(b.RootContext(), "", own, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  }
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

/// The rectangle face (0, 0)–(2, 1) on the ground with its edges, and a free edge from (5, 3, 0)
/// away to (4, 4, 0), whose loose end a pasted copy lands on and joins.
model::Model RectangleAndEdge() {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const model::Entities root = b.RootContext();
  const std::array<P3, 4> corners{{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}};
  std::vector<model::Vertex> v;
  for (const P3& c : corners) v.push_back(b.AddVertex(root, c));
  std::vector<model::EdgeUse> uses;
  for (int i = 0; i < 4; ++i) {
    uses.push_back(
        b.AddEdgeUse(root, b.AddEdge(root, v[i], v[(i + 1) % 4], std::nullopt, {}), model::UseDirection::Forward));
  }
  const model::Loop loop = b.AddLoop(root, uses);
  b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  b.AddEdge(root, b.AddVertex(root, {5, 3, 0}), b.AddVertex(root, {4, 4, 0}), std::nullopt, {});
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

/// The application on a project written from `model`, and the pointer moves and clicks a user
/// makes at model points.
class Window {
 public:
  Window(const char* name, const model::Model& model, const model::Camera& camera)
      : scratch_{name}, channel_(scratch_.path() / "channel") {
    const fs::path project = scratch_.path() / "project.plen";
    app_testing::WriteProjectAt(project, model, camera);
    fs::create_directories(channel_);
    app_.emplace(PLENORA_WINDOW_HARNESS, channel_, project,
                 app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                         {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }
  std::string Errors() const { return app_testing::ReadFile(channel_ / "stderr.txt"); }
  std::string Ask(const std::string& verb) { return app_->Ask(verb).value_or("(no answer)"); }

  std::array<int, 2> Screen(const P3& p) {
    const std::optional<std::array<int, 2>> at = app_->ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(at.has_value()) << p.x << " " << p.y << " " << p.z;
    return at.value_or(std::array<int, 2>{0, 0});
  }
  // A synchronous move to where the pointer already is would wait for motion that never comes.
  void MoveTo(const P3& p) {
    const std::array<int, 2> at = Screen(p);
    if (pointer_ == at) return;
    ASSERT_TRUE(app_->MoveTo(at[0], at[1]));
    ASSERT_TRUE(app_->Sync());
    pointer_ = at;
  }
  void Click(const P3& p) {
    MoveTo(p);
    ASSERT_TRUE(app_->Press(1));
    ASSERT_TRUE(app_->Release(1));
    ASSERT_TRUE(app_->Sync());
  }

 private:
  testing_support::ScratchFolder scratch_;
  fs::path channel_;
  std::optional<app_testing::WindowHarness> app_;
  std::optional<std::array<int, 2>> pointer_;
};

TEST(PasteSolidWindowTest, ACopiedRectanglePastedOntoAnEndpointIsOneSelectedStep) {
  Window w("paste-window", RectangleAndEdge(), model::Camera({3, -6, 12}, {3, 2, 0}, {0, 0, 1}, true, 45.0));
  ASSERT_TRUE(w.App().WaitReady()) << w.Errors();
  w.Click({1, 0.5, 0});  // the face with its edges
  ASSERT_EQ(Split(w.Ask("selection"), ';').size(), 5u);
  const std::string stepsBefore = w.Ask("steps");
  const std::size_t edgesBefore = Split(w.Ask("edges"), ';').size();
  ASSERT_TRUE(w.App().Key("ctrl+c"));
  ASSERT_TRUE(w.App().Key("ctrl+v"));
  ASSERT_TRUE(w.App().Sync());
  EXPECT_EQ(w.Ask("tool"), "15");
  EXPECT_EQ(w.Ask("status"), "Click to place.");
  w.MoveTo({5, 3, 0});
  w.Click({5, 3, 0});

  EXPECT_EQ(w.Ask("steps"), stepsBefore.empty() ? "Paste" : stepsBefore + "|Paste");
  EXPECT_EQ(w.Ask("tool"), "3");
  const std::vector<std::string> edges = Split(w.Ask("edges"), ';');
  ASSERT_EQ(edges.size(), edgesBefore + 4);
  // The new edges are the copy: its minimum corner sits on the endpoint.
  P3 lo{1e9, 1e9, 1e9};
  for (std::size_t i = edgesBefore; i < edges.size(); ++i) {
    std::istringstream in(edges[i]);
    P3 a, b;
    in >> a.x >> a.y >> a.z >> b.x >> b.y >> b.z;
    ASSERT_TRUE(in) << edges[i];
    for (const P3& p : {a, b}) lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
  }
  EXPECT_NEAR(lo.x, 5, 1e-9);
  EXPECT_NEAR(lo.y, 3, 1e-9);
  EXPECT_NEAR(lo.z, 0, 1e-9);
  // The copy's face and edges are selected, and nothing else.
  const std::vector<std::string> selected = Split(w.Ask("selection"), ';');
  ASSERT_EQ(selected.size(), 5u);
  std::size_t faces = 0;
  for (const std::string& entry : selected) faces += entry.starts_with("face ") ? 1 : 0;
  EXPECT_EQ(faces, 1u);
  EXPECT_EQ(Split(w.Ask("faces"), ';').size(), 2u);
  EXPECT_EQ(w.Ask("check"), "sound");
}

/// The signed volume the faces bound (outer loops only, fronts outward).
double SignedVolume(const std::vector<std::vector<P3>>& faces) {
  double volume = 0;
  for (const std::vector<P3>& loop : faces) {
    for (std::size_t i = 1; i + 1 < loop.size(); ++i) {
      const P3& a = loop[0];
      const P3& b = loop[i];
      const P3& c = loop[i + 1];
      volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6.0;
    }
  }
  return volume;
}

TEST(PasteSolidWindowTest, SubtractCombinesTwoClickedGroupsAndAnOpenBoxIsRefused) {
  // A (0, 0, 0)–(1, 1, 1) and B (0.5, 0.5, 0.5)–(1.5, 1.5, 1.5) overlap; the open box O stands apart.
  Window w("solid-window",
           BoxGroups({{P3{0, 0, 0}, P3{1, 1, 1}}, {P3{0.5, 0.5, 0.5}, P3{1.5, 1.5, 1.5}}, {P3{3, 0, 0}, P3{4, 1, 1}}},
                     {false, false, true}),
           model::Camera({1.5, -5, 7}, {1.5, 0.75, 0.5}, {0, 0, 1}, true, 45.0));
  ASSERT_TRUE(w.App().WaitReady()) << w.Errors();
  EXPECT_EQ(w.Ask("usetool 30"), "ok");
  EXPECT_EQ(w.Ask("tool"), "30");
  EXPECT_EQ(w.Ask("status"), "Click the solid group or component to cut with.");

  w.MoveTo({3.5, 0.5, 0});  // the open box's floor, seen through its open top
  EXPECT_EQ(w.Ask("status"), "A group is not a closed solid; each of its edges must join exactly two faces.");
  EXPECT_EQ(w.Ask("tooltip"), "Not a solid");
  w.MoveTo({2.2, 3, 0});  // empty ground
  EXPECT_EQ(w.Ask("status"), "Click the solid group or component to cut with.");
  EXPECT_EQ(w.Ask("tooltip"), "");

  const std::string stepsBefore = w.Ask("steps");
  w.Click({0.25, 0, 0.25});  // A's front, below B: the cutter
  EXPECT_EQ(w.Ask("status"), "Click the solid group or component to cut.");
  w.Click({1.25, 1.25, 1.5});  // B's top: the solid that is cut
  EXPECT_EQ(w.Ask("steps"), stepsBefore.empty() ? "Subtract" : stepsBefore + "|Subtract");
  const std::vector<std::string> groups = Split(w.Ask("groupfaces"), '|');
  ASSERT_EQ(groups.size(), 2u);  // the result and the open box
  std::string id;
  std::vector<std::vector<P3>> faces;
  for (const std::string& group : groups) {
    std::vector<std::vector<P3>> loops;
    bool openBox = false;
    for (const std::string& face : Split(group.substr(group.find(':') + 1), ';')) {
      loops.push_back(ParsePoints(face, ','));
      for (const P3& p : loops.back()) openBox = openBox || p.x > 2.5;
    }
    if (openBox) continue;
    id = group.substr(0, group.find(':'));
    faces = std::move(loops);
  }
  ASSERT_FALSE(faces.empty());
  // B less the eighth of it that A held.
  EXPECT_NEAR(SignedVolume(faces), 1.0 - 0.125, 1e-9);
  EXPECT_EQ(w.Ask("selection"), "group " + id);
  EXPECT_EQ(w.Ask("check"), "sound");
}

}  // namespace
