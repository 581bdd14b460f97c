// The shapes plugin through the host: each shape's dialog adds a closed group whose volume is the
// one its vertices give, the problems block adding, and Properties rebuilds one copy.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "BuiltInPluginFixture.h"

namespace {

using scripting_testing::BuiltInPluginTest;
constexpr double kPi = std::numbers::pi;

class ShapesPluginTest : public BuiltInPluginTest {
 protected:
  void SetUp() override {
    BuiltInPluginTest::SetUp();
    LoadBuiltIns();
  }
  /// Opens the shape's dialog, sets the fields given and presses Add; the dialog's last widgets.
  Widgets Add(const std::string& shape, const std::vector<std::pair<std::string, double>>& values = {}) {
    EXPECT_EQ(Command("shapes", shape), std::nullopt);
    Widgets widgets = Draw("shapes", "add");
    std::vector<plugincontract::PluginWidgetEvent> events;
    for (const auto& [label, value] : values) events.push_back(Set(widgets, label, value));
    if (!events.empty()) widgets = Draw("shapes", "add", events);
    const Widgets before = widgets;
    if (const auto* add = Find(widgets, "Add"); add != nullptr && !add->disabled) {
      widgets = Draw("shapes", "add", {Set(widgets, "Add", true)});
    }
    return before;
  }
  /// What the console prints for `text` against the plugins' model.
  std::string Ask(const std::string& text) { return Outcome(*document_, text); }
};

/// The area of a regular polygon of `sides` corners on a circle of `radius`.
double PolygonArea(double radius, int sides) { return sides / 2.0 * radius * radius * std::sin(2 * kPi / sides); }

/// The volume of a closed profile (x, z) turned about the z axis in `segments` steps, each step
/// a band of quadrilaterals between the profile's copies.
double RevolvedVolume(const std::vector<std::pair<double, double>>& profile, int segments) {
  using P = std::array<double, 3>;
  const auto at = [&](std::size_t i, int j) {
    const double t = 2 * kPi * j / segments;
    return P{profile[i].first * std::cos(t), profile[i].first * std::sin(t), profile[i].second};
  };
  const auto tetra = [](const P& a, const P& b, const P& c) {
    return (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
            a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
  };
  double volume = 0;
  for (int j = 0; j < segments; ++j) {
    for (std::size_t i = 0; i < profile.size(); ++i) {
      const std::size_t k = (i + 1) % profile.size();
      volume += tetra(at(i, j), at(k, j), at(k, j + 1)) + tetra(at(i, j), at(k, j + 1), at(i, j + 1));
    }
  }
  return std::abs(volume);
}

std::vector<std::pair<double, double>> TorusProfile(double outer, double profile, int segments) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < segments; ++i) {
    const double t = 2 * kPi * i / segments;
    points.push_back({outer - profile + profile * std::cos(t), profile * std::sin(t)});
  }
  return points;
}
std::vector<std::pair<double, double>> DomeProfile(double radius, int segments) {
  std::vector<std::pair<double, double>> points{{0, 0}};
  for (int i = 0; i <= segments; ++i) {
    const double t = kPi / 2 * i / segments;
    points.push_back({i == segments ? 0 : radius * std::cos(t), radius * std::sin(t)});
  }
  return points;
}
std::vector<std::pair<double, double>> SphereProfile(double radius, int segments) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i <= 2 * segments; ++i) {
    const double t = kPi * i / (2 * segments) - kPi / 2;
    points.push_back({i == 0 || i == 2 * segments ? 0 : radius * std::cos(t), radius * std::sin(t)});
  }
  return points;
}

// Each solid shape at its defaults and at the ends of its limits: a closed group named after the
// shape, selected alone, valid, one undo step that one undo takes back whole.
TEST_F(ShapesPluginTest, EachSolidShapeIsClosedWithTheVolumeOfItsVertices) {
  struct Row {
    const char* shape;
    std::vector<std::pair<std::string, double>> values;
    double volume;
    const char* name;
  };
  const std::vector<Row> rows = {
      {"box", {}, 1, "Box"},
      {"box", {{"Width", 0.001}, {"Depth", 0.001}, {"Height", 0.001}}, 1e-9, "Box"},
      {"cylinder", {}, PolygonArea(0.5, 24), "Cylinder"},
      {"cylinder", {{"Segments", 3}}, PolygonArea(0.5, 3), "Cylinder"},
      {"cylinder", {{"Segments", 360}, {"Height", 2}}, 2 * PolygonArea(0.5, 360), "Cylinder"},
      {"cone", {}, PolygonArea(0.5, 24) / 3, "Cone"},
      {"cone", {{"Segments", 3}}, PolygonArea(0.5, 3) / 3, "Cone"},
      {"torus", {}, RevolvedVolume(TorusProfile(1, 0.25, 12), 24), "Torus"},
      {"torus", {{"Profile segments", 3}, {"Ring segments", 96}}, RevolvedVolume(TorusProfile(1, 0.25, 3), 96),
       "Torus"},
      {"tube", {}, PolygonArea(0.5, 24) - PolygonArea(0.45, 24), "Tube"},
      {"tube", {{"Wall thickness", 0.499}, {"Segments", 3}}, PolygonArea(0.5, 3) - PolygonArea(0.001, 3), "Tube"},
      {"prism", {}, PolygonArea(0.5, 6), "Prism"},
      {"prism", {{"Sides", 360}}, PolygonArea(0.5, 360), "Prism"},
      {"pyramid", {}, PolygonArea(0.5, 4) / 3, "Pyramid"},
      {"pyramid", {{"Sides", 3}}, PolygonArea(0.5, 3) / 3, "Pyramid"},
      {"dome", {}, RevolvedVolume(DomeProfile(0.5, 6), 24), "Dome"},
      {"dome", {{"Segments per 90°", 1}}, RevolvedVolume(DomeProfile(0.5, 1), 4), "Dome"},
      {"sphere", {}, RevolvedVolume(SphereProfile(0.5, 6), 24), "Sphere"},
      {"sphere", {{"Segments per 90°", 24}}, RevolvedVolume(SphereProfile(0.5, 24), 96), "Sphere"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shape + std::string(" ") + std::to_string(row.values.size()));
    const std::string before = Dump();
    Add(row.shape, row.values);
    EXPECT_EQ(Invalid(), std::nullopt);
    EXPECT_EQ(Model().GetUndoName(), "Add " + std::string(row.name));
    EXPECT_EQ(Ask("((g) => [g.name, g.isSolid, plenora.activeModel.selection.at(0) === g].join(' '))"
                  "(plenora.activeModel.entities.at(-1))"),
              "\"" + std::string(row.name) + " true true\"\n");
    const double volume = std::stod(Ask("plenora.activeModel.entities.at(-1).volume").substr(0));
    EXPECT_NEAR(volume, row.volume, row.volume * 1e-9);
    ExpectOneUndoRestores(before);
  }
  EXPECT_EQ(TakeNotices(), std::vector<std::string>{});
}

// The helix is edges only, one per step, turning clockwise and going down for negative turns;
// the ramp is a surface of two triangles per step, fronts up.
TEST_F(ShapesPluginTest, HelixAndRampAreOpenWithOneSegmentPerStep) {
  Add("helix");
  EXPECT_EQ(Ask("((g) => [g.entities.ofType('Face').length, g.entities.ofType('Edge').length].join(' '))"
                "(plenora.activeModel.entities.at(-1))"),
            "\"0 48\"\n");
  Add("helix", {{"Turns", -1}, {"Segments per turn", 4}});
  EXPECT_EQ(Ask("plenora.activeModel.entities.at(-1).entities.vertices.map((v) => v.position.toArray().map("
                "(n) => Math.round(n * 1000) / 1000 + 0).join(',')).sort().join(' ')"),
            "\"-0.5,0,-0.25 0,-0.5,-0.125 0,0.5,-0.375 0.5,0,-0.5 0.5,0,0\"\n");
  Add("helical-ramp");
  EXPECT_EQ(Ask("((g) => [g.isSolid, g.entities.ofType('Face').length, "
                "g.entities.ofType('Face').every((f) => f.normal.z > 0)].join(' '))"
                "(plenora.activeModel.entities.at(-1))"),
            "\"false 48 true\"\n");
  Add("helical-ramp", {{"Turns", -1}});
  EXPECT_EQ(Ask("plenora.activeModel.entities.at(-1).entities.ofType('Face').every((f) => f.normal.z > 0)"),
            "true\n");
  EXPECT_EQ(Invalid(), std::nullopt);
}

// A problem shows in the warning tone, disables Add and adds nothing.
TEST_F(ShapesPluginTest, ProblemsBlockAdding) {
  struct Row {
    const char* shape;
    std::vector<std::pair<std::string, double>> values;
    const char* problem;
  };
  const std::vector<Row> rows = {
      {"torus", {{"Outer radius", 1}, {"Profile radius", 0.5}}, "The profile radius must be less than half the outer radius."},
      {"tube", {{"Wall thickness", 0.5}}, "The wall must be thinner than the radius."},
      {"helix", {{"Turns", 0.01}}, "Too few turns to draw one segment."},
      {"helix", {{"Pitch", 0}, {"Turns", 3}}, "Without a pitch, the turns would overlap."},
      {"helical-ramp", {{"Pitch", 0}, {"Turns", 3}}, "Without a pitch, the turns would overlap."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.problem);
    const std::string before = Dump();
    const Widgets shown = Add(row.shape, row.values);
    EXPECT_EQ(Texts(shown), std::vector<std::string>{row.problem});
    ASSERT_NE(Find(shown, "Add"), nullptr);
    EXPECT_TRUE(Find(shown, "Add")->disabled);
    EXPECT_EQ(Dump(), before);
  }
  // A flat helix whose radius grows by more than the width per turn is fine.
  const std::string before = Dump();
  Add("helix", {{"Pitch", 0}, {"Turns", 3}, {"End radius", 2}});
  EXPECT_NE(Dump(), before);
}

// A helix of a billion turns ends with the run's limit, leaves the model as it was, and the
// plugin adds shapes afterwards.
TEST_F(ShapesPluginTest, ARunawayHelixStopsAtTheRunLimitAndChangesNothing) {
  const std::string before = Dump();
  ASSERT_EQ(Command("shapes", "helix"), std::nullopt);
  Widgets widgets = Draw("shapes", "add");
  widgets = Draw("shapes", "add", {Set(widgets, "Turns", 1e9)});
  const std::uint64_t generation = Record("shapes").status.generation;
  (void)Draw("shapes", "add", {Set(widgets, "Add", true)}, 1000);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Invalid(), std::nullopt);
  // The time limit stopped the run, which restarts the plugin; its dialog is gone with it.
  EXPECT_EQ(Record("shapes").status.generation, generation + 1);
  EXPECT_FALSE(IsOpen("shapes", "add"));
  Add("box");
  EXPECT_EQ(Model().GetUndoName(), "Add Box");
}

class ShapePropertiesTest : public ShapesPluginTest {
 protected:
  /// The Properties section for the root's group `index`, selected alone.
  Widgets Section(std::size_t index, std::vector<plugincontract::PluginWidgetEvent> events = {}) {
    EXPECT_TRUE(Selection().SelectOnly(Model().RootContext().Groups().at(index)).has_value());
    return Draw("shapes", "shape", std::move(events));
  }
  double Volume(std::size_t index) {
    return std::stod(Ask("plenora.activeModel.entities.ofType('Group')[" + std::to_string(index) + "].volume"));
  }
};

// Two copies of a box share their definition; editing one rebuilds only it, in one step.
TEST_F(ShapePropertiesTest, AnEditRebuildsOnlyThatCopy) {
  Add("box");
  ASSERT_EQ(Ask("plenora.activeModel.operation('Copy', () => plenora.activeModel.entities.copyEntities("
                "plenora.Transformation.translation([5, 0, 0]), [plenora.activeModel.entities.at(-1)]).length)"),
            "1\n");
  ASSERT_EQ(Ask("((g) => g[0].definition === g[1].definition)(plenora.activeModel.entities.ofType('Group'))"),
            "true\n");
  Widgets widgets = Section(1);
  ASSERT_NE(Find(widgets, "Shape"), nullptr);
  EXPECT_EQ(Find(widgets, "Shape")->text, "Box");
  const std::string before = Dump();
  widgets = Section(1, {Set(widgets, "Width", 2.0)});
  EXPECT_EQ(Model().GetUndoName(), "Change Box");
  EXPECT_EQ(Invalid(), std::nullopt);
  EXPECT_NEAR(Volume(0), 1, 1e-12);
  EXPECT_NEAR(Volume(1), 2, 1e-12);
  EXPECT_EQ(Find(Section(1), "Width")->number, 2);
  EXPECT_EQ(Find(Section(0), "Width")->number, 1);
  const std::uint64_t steps = Model().GetUndoCount();
  (void)Section(1);
  EXPECT_EQ(Model().GetUndoCount(), steps) << "drawing again rebuilds nothing";
  ExpectOneUndoRestores(before);
}

// A bad value keeps the group and shows the problem with the edited value; fixing it rebuilds
// once; an undo that changes the stored parameters drops the pending edit.
TEST_F(ShapePropertiesTest, ABadValueKeepsTheGroupUntilFixed) {
  Add("torus");
  const std::string added = Dump();
  Widgets widgets = Section(0);
  widgets = Section(0, {Set(widgets, "Profile radius", 0.5)});
  EXPECT_EQ(Dump(), added);
  EXPECT_EQ(Texts(widgets), std::vector<std::string>{"The profile radius must be less than half the outer radius."});
  EXPECT_EQ(Find(widgets, "Profile radius")->number, 0.5);
  widgets = Section(0);
  EXPECT_EQ(Find(widgets, "Profile radius")->number, 0.5) << "the pending edit stays";
  widgets = Section(0, {Set(widgets, "Outer radius", 2.0)});
  EXPECT_EQ(Model().GetUndoName(), "Change Torus");
  EXPECT_EQ(Texts(widgets), std::vector<std::string>{});
  EXPECT_NEAR(Volume(0), RevolvedVolume(TorusProfile(2, 0.5, 12), 24), 1e-9);

  // A fresh pending edit, then an undo of the change: the stored parameters are the first ones.
  widgets = Section(0, {Set(Section(0), "Profile radius", 1.0)});
  EXPECT_EQ(Find(widgets, "Profile radius")->number, 1.0);
  ExpectOneUndoRestores(added);
  widgets = Section(0);
  EXPECT_EQ(Find(widgets, "Profile radius")->number, 0.25);
  EXPECT_EQ(Find(widgets, "Outer radius")->number, 1.0);
  EXPECT_EQ(Texts(widgets), std::vector<std::string>{});
  EXPECT_EQ(Invalid(), std::nullopt);
}

// Groups that are not shapes and a component instance show no section.
TEST_F(ShapePropertiesTest, OtherContainersShowNothing) {
  ASSERT_EQ(Ask("plenora.activeModel.operation('Box', () => plenora.activeModel.entities.addBox([0, 0, 0], 1, 1, 1)"
                ".type)"),
            "\"Group\"\n");
  EXPECT_TRUE(Section(0).empty());
  EXPECT_FALSE(IsOpen("shapes", "shape"));
}

}  // namespace
