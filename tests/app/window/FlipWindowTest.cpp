// Flipping in the real window: the Flip tool, which has no key, is started by its tool id; on
// a selected box group turned 30° about the vertical, the right arrow mirrors it across its
// own red plane through the box centre, and with "Model axes" (Alt) across the context's red
// plane; each is one "Flip" step that undo takes back exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "app/window/GripWindow.h"

namespace {

using namespace grip_window;
using V3 = cgmath::Vector3<double>;

const Affine kPlacement = Affine::RotationAbout({2.5, 2.5, 0}, {0, 0, 1}, std::numbers::pi / 6.0);

Affine Reflection(const P3& p, const V3& n) {
  Affine f;
  f.x_axis = V3{1, 0, 0} - n * (2.0 * n.x);
  f.y_axis = V3{0, 1, 0} - n * (2.0 * n.y);
  f.z_axis = V3{0, 0, 1} - n * (2.0 * n.z);
  f.translation = p.AsVector() - f.ApplyVector(p.AsVector());
  return f;
}

/// Every number of the "groupfaces" answer after its group's "ID:".
std::vector<double> Numbers(const std::string& text) {
  std::string cleaned = text.substr(text.find(':') + 1);
  for (char& c : cleaned) {
    if (c == ',' || c == ';' || c == '|') c = ' ';
  }
  std::istringstream in(cleaned);
  std::vector<double> numbers;
  for (double v = 0; in >> v;) numbers.push_back(v);
  return numbers;
}

/// The box's face corners in loop order, placed by `t`.
std::vector<double> BoxCorners(const Affine& t) {
  const std::array<std::array<int, 4>, 6> faces{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  std::vector<double> numbers;
  for (const auto& face : faces) {
    for (const int i : face) {
      const P3 p = t.ApplyPoint({i & 1 ? kHigh.x : kLow.x, i & 2 ? kHigh.y : kLow.y, i & 4 ? kHigh.z : kLow.z});
      numbers.insert(numbers.end(), {p.x, p.y, p.z});
    }
  }
  return numbers;
}

void ExpectGroupAt(app_testing::WindowHarness& app, const Affine& placement) {
  const std::vector<double> shown = Numbers(app.Ask("groupfaces").value_or(""));
  const std::vector<double> wanted = BoxCorners(placement);
  ASSERT_EQ(shown.size(), wanted.size());
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], wanted[i], 1e-6) << i;
}

TEST(FlipWindowTest, TheRightArrowMirrorsAcrossTheGroupsOwnRedPlaneAndWithModelAxesTheContexts) {
  GripWindow w("flip-window", kPlacement);
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox({2.5, 2.5, 1});
  ASSERT_EQ(app.Ask("usetool", "20"), "ok");
  ASSERT_EQ(app.Ask("tool"), "20");
  EXPECT_EQ(app.Ask("status"), "Click or drag a plane; hover a face for a custom plane.");
  const P3 centre = kPlacement.ApplyPoint({2.5, 2.5, 0.5});

  w.Key("Right");
  EXPECT_EQ(app.Ask("steps"), "Flip");
  w.CheckedDump("own.txt");
  ExpectGroupAt(app, Reflection(centre, kPlacement.x_axis) * kPlacement);
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("own-undone.txt"), before);

  w.Key("alt");
  w.Key("Right");
  EXPECT_EQ(app.Ask("steps"), "Flip");
  w.CheckedDump("context.txt");
  ExpectGroupAt(app, Reflection(centre, {1, 0, 0}) * kPlacement);
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("context-undone.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

}  // namespace
