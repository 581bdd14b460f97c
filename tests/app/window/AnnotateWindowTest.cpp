// The tools that start by id, in the real window: a section plane previewed over a box and
// placed with a typed name, a screen text typed into one step, and a component given new axes
// by three clicks while its geometry stays where it was.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "scene/SectionPlaneOutline.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

// These ids travel as text: Activate sends one with "usetool" and expects "tool" to answer the
// same number, so they have to match the program's own numbering.
constexpr int kTextTool = 28;
constexpr int kSectionPlaneTool = 35;
constexpr int kChangeAxesTool = 22;

// Splits as std::getline does: an empty text gives no parts, a doubled separator gives an empty
// part, and a separator at the end adds none, so "a;b" and "a;b;" both give two.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

/// The 2 m box [0, 2]³ as six faces, or as the definition "Box" of one instance at the origin.
model::Model BoxProjectModel(bool component) {
  if (!component) return app_testing::BoxModel({0, 0, 0}, {2, 2, 2}, {0.6f, 0.6f, 0.6f, 1.0f});
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const model::ComponentDefinition box = b.AddDefinition("Box", {});
  const model::Entities inside = box.Entities();
  std::vector<model::Vertex> v;
  // The bits of i pick the corner: bit 0 is x, bit 1 is y, bit 2 is z, so corner 5 is (2, 0, 2).
  // The face table below relies on this numbering.
  for (int i = 0; i < 8; ++i)
    v.push_back(b.AddVertex(inside, {i & 1 ? 2.0 : 0.0, i & 2 ? 2.0 : 0.0, i & 4 ? 2.0 : 0.0}));
  // Each face lists its corners counter-clockwise as seen from outside, so two neighbouring faces
  // run along their common edge in opposite directions.
  const std::array<std::array<int, 4>, 6> faces{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  // Edges made so far, keyed by the corner pair in the direction of their first use. Neighbouring
  // faces must share one edge, not own two equal ones, so the box ends up with 12 edges and 24
  // uses.
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  for (const auto& face : faces) {
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      const int a = face[i];
      const int c = face[(i + 1) % 4];
      std::optional<model::EdgeUse> use;
      // Looks the side up in both directions. The first face walks 0 to 2 and creates that edge;
      // the fifth face closes with 2 to 0, finds the pair (0, 2) and takes the same edge reversed.
      for (const auto& [ends, edge] : edges) {
        if (ends == std::pair{a, c}) use = b.AddEdgeUse(inside, edge, model::UseDirection::Forward);
        if (ends == std::pair{c, a}) use = b.AddEdgeUse(inside, edge, model::UseDirection::Reversed);
      }
      if (!use) {
        edges.push_back({{a, c}, b.AddEdge(inside, v[a], v[c], std::nullopt, {})});
        use = b.AddEdgeUse(inside, edges.back().second, model::UseDirection::Forward);
      }
      uses.push_back(*use);
    }
    const model::Loop loop = b.AddLoop(inside, uses);
    b.AddFace(inside, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  }
  // The identity placement makes the definition's coordinates the model's too, so the tests can
  // name the same points for the plain box and the component.
  b.AddComponentInstance(b.RootContext(), "", box, cgmath::Affine3<double>::Identity(), std::nullopt,
                         model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

/// The application on the box project, seen from the front (−y) and a little above.
class AnnotateWindow {
 public:
  AnnotateWindow(const char* name, bool component)
      : scratch_{name}, channel_(scratch_.path() / "channel"), project_(scratch_.path() / "box.plen") {
    // The channel folder and the project file must exist before the harness starts, since it is
    // given both paths. That is why app_ is created in the body and not in the initializer list.
    fs::create_directories(channel_);
    app_testing::WriteProjectAt(project_, BoxProjectModel(component), camera_);
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }
  const fs::path& Channel() const { return channel_; }
  fs::path File(const std::string& name) const { return scratch_.path() / name; }

  // The window pixel of a model point. ASSERT macros need a void function, so a point without a
  // screen position is recorded as a failure and (0, 0) is returned.
  std::array<int, 2> Screen(const P3& p) {
    const std::optional<std::array<int, 2>> screen = app_->ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(screen.has_value()) << p.x << " " << p.y << " " << p.z;
    return screen.value_or(std::array<int, 2>{0, 0});
  }
  // The sync after the move lets the window take in the new pointer position before the caller
  // grabs an image or presses a button. A failed ASSERT leaves just this helper; the test is still
  // marked as failed.
  void PointAtPixel(std::array<int, 2> pixel) {
    ASSERT_TRUE(app_->MoveTo(pixel[0], pixel[1]));
    ASSERT_TRUE(app_->Sync());
  }
  void ClickPixel(std::array<int, 2> pixel) {
    PointAtPixel(pixel);
    ASSERT_TRUE(app_->Press(1));
    ASSERT_TRUE(app_->Release(1));
    ASSERT_TRUE(app_->Sync());
  }
  void Click(const P3& p) { ClickPixel(Screen(p)); }
  void Activate(int tool) {
    EXPECT_EQ(app_->Ask("usetool", std::to_string(tool)), "ok");
    EXPECT_EQ(app_->Ask("tool"), std::to_string(tool));
  }
  // Sends one key per character, with the character itself as the key's name, and syncs once at
  // the end. Keys with longer names, such as Return, go through Key directly.
  void Type(const std::string& keys) {
    for (const char c : keys) ASSERT_TRUE(app_->Key(std::string(1, c)));
    ASSERT_TRUE(app_->Sync());
  }
  /// The exact dump; the first one records the table end later dumps leave tombstones past.
  std::string Dump(const std::string& name) {
    const fs::path path = File(name);
    // An answer such as "ok 57" stores "57", and later calls pass it back through "dumpto". Each
    // test therefore takes its first dump before it edits, so that the dump after undo can be
    // compared with it as text.
    const std::optional<std::string> answer =
        tableEnd_.empty() ? app_->Ask("dump", path.string()) : app_->Ask("dumpto", tableEnd_ + " " + path.string());
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    if (tableEnd_.empty() && answer) tableEnd_ = answer->substr(3);
    return app_testing::ReadFile(path);
  }
  void Quit() {
    EXPECT_EQ(app_->Ask("quit"), "ok");
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
  }

  // Looks from in front of and above the box at its centre (1, 1, 1), so the front face y = 0 and
  // the top face are in view. The constructor writes it into the project.
  const model::Camera camera_{{1, -7, 2.5}, {1, 1, 1}, {0, 0, 1}, true, 45.0};

 private:
  // The order matters: both paths are built from scratch_, and members are destroyed in reverse,
  // so the harness goes before the folder its program works in.
  testing_support::ScratchFolder scratch_;
  fs::path channel_;
  fs::path project_;
  std::unique_ptr<app_testing::WindowHarness> app_;
  std::string tableEnd_;
};

/// How near any pixel around the spots comes to `color` (largest channel difference).
int NearestAround(const fs::path& image, const std::vector<std::array<int, 2>>& centres,
                  const app_testing::Pixel& color) {
  // Takes the 7 by 7 pixels around each centre, 49 spots apiece, which allows for rounding and for
  // a thin line passing slightly beside the projected point.
  std::vector<app_testing::Spot> spots;
  for (const auto& c : centres) {
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3; dx <= 3; ++dx) spots.push_back({c[0] + dx, c[1] + dy});
    }
  }
  // The smallest distance over all centres wins, so one matching pixel is enough. Without any
  // pixels the result stays at the largest int, which an upper bound rejects.
  int best = std::numeric_limits<int>::max();
  for (const app_testing::Pixel& p : app_testing::ReadPixels(image, spots)) {
    best = std::min(best, app_testing::Distance(p, color));
  }
  return best;
}

TEST(AnnotateWindowTest, ASectionPlaneIsPreviewedOnTheFacePlacedActiveAndNamed) {
  AnnotateWindow w("annotate-window-section", false);
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.Dump("before.txt");
  w.Activate(kSectionPlaneTool);
  const std::array<int, 2> front = w.Screen({1, 0, 1});
  w.PointAtPixel(front);

  // The preview's sides: the outline of the front face's plane around the box.
  const scene::SectionPlaneOutline outline = scene::BuildAnnotationGeometry(
      {{1, 0, 1}, {0, 1, 0}}, cgmath::BBox3<double>{{0, 0, 0}, {2, 2, 2}}, cgmath::Affine3<double>::Identity());
  // The middles of the four sides, where the outline is expected; the modulo joins the last corner
  // to the first.
  std::vector<std::array<int, 2>> sides;
  for (std::size_t i = 0; i < 4; ++i) {
    const P3& a = outline.corners[i];
    const P3& b = outline.corners[(i + 1) % 4];
    sides.push_back(w.Screen({(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}));
  }
  const app_testing::Pixel orange{217, 115, 13};
  ASSERT_TRUE(app.Grab(w.File("preview.ppm")));
  EXPECT_LE(NearestAround(w.File("preview.ppm"), sides, orange), 40);

  w.ClickPixel(front);
  w.Type("A");
  ASSERT_TRUE(app.Key("Return"));
  ASSERT_TRUE(app.Sync());
  // One step after both placing and naming: the typed name adds none of its own, so the single
  // undo below has to bring back the first dump.
  EXPECT_EQ(app.Ask("steps"), "Section Plane");
  EXPECT_EQ(app.Ask("annotations"), "plane 1 A active");
  EXPECT_EQ(app.Ask("check"), "sound");
  // With naming done the preview is back, and no orange is left once the tool is gone.
  w.Activate(3);
  w.PointAtPixel({5, 5});
  ASSERT_TRUE(app.Grab(w.File("after.ppm")));
  // Looks at the clicked spot and not at the sides, where the placed plane's own outline could
  // still match: AnnotationWindowTest expects an active plane in (255, 128, 0), which is 38 from
  // this orange in its largest channel and so within 40.
  EXPECT_GT(NearestAround(w.File("after.ppm"), {front}, orange), 40);
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.Dump("undone.txt"), before);
  w.Quit();
}

TEST(AnnotateWindowTest, AClickOnEmptySpaceMakesAScreenTextThatTypingFills) {
  AnnotateWindow w("annotate-window-text", false);
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.Dump("before.txt");
  w.Activate(kTextTool);
  // Sky above the box, away from the axes.
  const std::array<int, 2> sky = w.Screen({-1.5, 1, 3.2});
  w.ClickPixel(sky);
  w.Type("ab");
  EXPECT_EQ(app.Ask("steps"), "Text");

  // The text keeps its place as a fraction of the view, from the view's corner.
  const std::optional<std::array<double, 4>> view = app.ViewRect();
  ASSERT_TRUE(view);
  // The click is in window pixels, so the view's corner is subtracted before dividing. With a view
  // starting at 200 and 800 wide, a click at x = 400 gives 0.25.
  const auto [left, top, width, height] = *view;
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  // The answer is split at spaces, so the typed text must not contain one if the count of five
  // words is to hold.
  const std::vector<std::string> words = Split(app.Ask("annotations").value_or(""), ' ');
  ASSERT_EQ(words.size(), 5u);
  EXPECT_EQ(words[0], "text");
  EXPECT_EQ(words[1], "ab");
  EXPECT_EQ(words[2], "screen");
  // The tolerance is one and a half pixels expressed as a fraction of the view: 0.0015 for a view
  // 1000 pixels wide.
  EXPECT_NEAR(std::stod(words[3]), (sky[0] - left) / width, 1.5 / width);
  EXPECT_NEAR(std::stod(words[4]), (sky[1] - top) / height, 1.5 / height);
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.Dump("undone.txt"), before);
  // An empty answer means no annotations; a missing answer is an empty optional, which does not
  // equal "" and fails here.
  EXPECT_EQ(app.Ask("annotations"), "");
  w.Quit();
}

TEST(AnnotateWindowTest, ChangeAxesTurnsTheComponentsAxesAndLeavesItsGeometryInPlace) {
  AnnotateWindow w("annotate-window-axes", true);
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.Dump("before.txt");
  const std::string vertices = app.Ask("instancevertices").value_or("");
  ASSERT_EQ(Split(vertices, ';').size(), 8u);

  ASSERT_TRUE(app.Key("space"));
  ASSERT_TRUE(app.Sync());
  // The component has to be selected as an instance before the axes tool starts, and the selection
  // is checked first so that a missed click shows up here.
  w.Click({1, 0, 1});
  ASSERT_EQ(Split(app.Ask("selection").value_or(""), ' ').front(), "instance");
  w.Activate(kChangeAxesTool);
  w.Click({0, 0, 0});  // the corner
  w.Click({0, 2, 0});  // along green
  w.Click({0, 0, 2});  // along blue
  EXPECT_EQ(app.Ask("steps"), "Change component axes");
  // The third click completes the change, and the program has left the axes tool without being
  // asked to.
  EXPECT_EQ(app.Ask("tool"), "3");

  // Vertices are paired by index, so the check also needs the program to list them in the same
  // order before and after.
  const std::vector<std::string> was = Split(vertices, ';');
  const std::vector<std::string> now = Split(app.Ask("instancevertices").value_or(""), ';');
  ASSERT_EQ(now.size(), was.size());
  for (std::size_t i = 0; i < was.size(); ++i) {
    std::istringstream a(was[i]), b(now[i]);
    P3 p, q;
    a >> p.x >> p.y >> p.z;
    b >> q.x >> q.y >> q.z;
    // Compared as numbers with a small tolerance, because re-expressing the points in the new axes
    // and placing them back may round.
    EXPECT_NEAR(q.x, p.x, 1e-9);
    EXPECT_NEAR(q.y, p.y, 1e-9);
    EXPECT_NEAR(q.z, p.z, 1e-9);
  }
  // The definition's old green axis is its new red: the instance's first column is +y.
  const std::string dump = w.Dump("changed.txt");
  // With red along +y, the old corner (0, 2, 0) becomes (2, 0, 0) in the definition, and the first
  // column (0, 1, 0) times 2 puts it back at (0, 2, 0). This shows that the axes really turned,
  // which the unchanged positions alone would not.
  EXPECT_NE(dump.find(" at 0,1,0,"), std::string::npos) << dump.substr(0, 2000);
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.Dump("undone.txt"), before);
  w.Quit();
}

}  // namespace
