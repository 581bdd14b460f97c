// Booleans of curved meshes against independent references: inclusion and exclusion of the
// volumes the test computes from the loops, and random points classified by the test's own
// ray parity against the inputs.
#include <gtest/gtest.h>

#include <random>

#include "model/SolidBooleans.h"
#include "model/Solids.h"
#include "model/support/SolidSupport.h"

namespace model {
namespace {

using namespace solid_testing;

/// A rotation by `angle` radians about the unit `axis`, then a translation.
Transform Placement(Vector axis, double angle, const Vector& translation) {
  // The axis is scaled to unit length here, so callers may pass one such as {1, 2, 3}. A zero axis
  // would divide by zero.
  axis = axis / cgmath::Length(axis);
  const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
  const double x = axis.x, y = axis.y, z = axis.z;
  Transform t = Transform::Identity();
  // The three axes are the images of the unit vectors under the rotation (Rodrigues' formula
  // written out). For a quarter turn about z, c = 0, s = 1 and k = 1, so x_axis becomes {0, 1, 0}:
  // x turns towards y.
  t.x_axis = {c + x * x * k, y * x * k + z * s, z * x * k - y * s};
  t.y_axis = {x * y * k - z * s, c + y * y * k, z * y * k + x * s};
  t.z_axis = {x * z * k + y * s, y * z * k - x * s, c + z * z * k};
  t.translation = translation;
  return t;
}

// Meshes are kept in their own coordinates beside their placements, so the same operands can be
// built again for each tool and for the reference volumes.
struct Operands {
  Mesh a;
  Transform placeA;
  Mesh b;
  Transform placeB;
};

// Wraps a single group in a list so that the one-group tools return the same type as the split. An
// error passes through unchanged.
std::expected<std::vector<Group>, ModelError> AsList(std::expected<Group, ModelError> group) {
  if (!group) return std::unexpected(std::move(group.error()));
  return std::vector<Group>{*group};
}

enum class Tool { Union, Subtract, Intersect, Split };

/// One tool on fresh copies of the operands: the result volumes (one per group) and, when
/// `points` is set, random points checked against the inputs' own classification.
std::vector<double> RunOn(const Operands& operands, Tool tool, int points = 0) {
  TopologyModel m;
  const Group a = AddSolidGroup(m, operands.a, operands.placeA);
  const Group b = AddSolidGroup(m, operands.b, operands.placeB);
  // The classifiers and the sampling box are made from the operands before the tool runs, because
  // a tool may erase the groups it combines.
  const PlacedSolid solidA(a);
  const PlacedSolid solidB(b);
  cgmath::BBox3<double> box = *a.Bounds();
  box.Extend(*b.Bounds());
  auto groups = RunTool(m, [&](ModelOperation& op) -> std::expected<std::vector<Group>, ModelError> {
    const DrawingElement both[] = {a, b};
    switch (tool) {
      case Tool::Union:
        return AsList(SolidUnion(m.Root(), op, both));
      case Tool::Subtract:
        return AsList(SolidIntersectOrSubtract(m.Root(), op, a, b, SolidBooleanMode::Subtract));
      case Tool::Intersect:
        return AsList(SolidIntersectOrSubtract(m.Root(), op, a, b, SolidBooleanMode::Intersect));
      case Tool::Split:
        return SolidSplit(m.Root(), op, a, b);
    }
    // Reached only by a value outside the enum. It gives the lambda a result on every path.
    return std::unexpected(MakeModelError("no such tool"));
  });
  EXPECT_TRUE(groups.has_value()) << groups.error().message;
  // The failure is already recorded above. The function returns a value, so it cannot use ASSERT;
  // the empty list then fails the size checks in the callers.
  if (!groups) return {};
  std::vector<double> volumes;
  for (const Group& group : *groups) {
    EXPECT_TRUE(IsSolid(group.Definition().Entities()));
    volumes.push_back(SignedGroupVolume(group));
    EXPECT_GT(volumes.back(), 0.0);
  }
  // Sampling compares against one result solid, so it is skipped when several groups come back.
  if (points == 0 || groups->size() != 1) return volumes;
  const PlacedSolid result(groups->front());
  // A fixed seed repeats the same points from run to run, so a misclassified point can be
  // reproduced.
  std::mt19937_64 random(20261227);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int checked = 0;
  for (int i = 0; i < points; ++i) {
    const Point p{box.min.x + unit(random) * (box.max.x - box.min.x),
                  box.min.y + unit(random) * (box.max.y - box.min.y),
                  box.min.z + unit(random) * (box.max.z - box.min.z)};
    // Points within 1e-6 of either input surface are left out, since rounding could put them on
    // either side. The faces of a boolean result lie on the input surfaces, so this also keeps the
    // points off the result's own boundary.
    if (solidA.Distance(p) <= 1e-6 || solidB.Distance(p) <= 1e-6) continue;
    const bool inA = solidA.Inside(p);
    const bool inB = solidB.Inside(p);
    const bool expected = tool == Tool::Union ? (inA || inB) : tool == Tool::Subtract ? (inA && !inB) : (inA && inB);
    ++checked;
    if (result.Inside(p) != expected) {
      ADD_FAILURE() << fmt::format("point ({}, {}, {}) misclassified", p.x, p.y, p.z);
      // One wrong point is enough to fail, and stopping here avoids thousands of similar messages.
      break;
    }
  }
  // Guards against a test that passes because nearly everything was skipped: with 10,000 points
  // more than 9,000 must really have been compared. The product is formed before the integer
  // division, so nothing is lost for small counts.
  EXPECT_GT(checked, points * 9 / 10);
  return volumes;
}

double Sum(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return sum;
}

TEST(SolidBooleanReferenceTest, BoxAndUvSphere) {
  const Operands operands{BoxMesh({0, -0.5, -0.4}, {1.5, 0.5, 0.6}),
                          Placement({1, 2, 3}, 0.3, {0.05, 0.02, -0.03}),
                          SphereMesh({0, 0, 0}, 1.0, 32, 16), Transform::Identity()};
  // The inputs are measured in a separate model, as placed but before any boolean. These volumes
  // therefore do not depend on the code being checked.
  TopologyModel reference;
  const double volumeA = SignedGroupVolume(AddSolidGroup(reference, operands.a, operands.placeA));
  const double volumeB = SignedGroupVolume(AddSolidGroup(reference, operands.b, operands.placeB));
  const std::vector<double> unite = RunOn(operands, Tool::Union, 10'000);
  const std::vector<double> subtract = RunOn(operands, Tool::Subtract, 10'000);
  const std::vector<double> intersect = RunOn(operands, Tool::Intersect, 10'000);
  ASSERT_EQ(unite.size(), 1u);
  ASSERT_EQ(subtract.size(), 1u);
  ASSERT_EQ(intersect.size(), 1u);
  // Both operands overlap for real: neither identity holds trivially.
  EXPECT_GT(intersect[0], 0.1);
  EXPECT_GT(subtract[0], 0.1);
  // Inclusion and exclusion: the union is A plus B less what was counted twice. The line after it
  // says that cutting A by B and keeping the overlap must together give A back. The tolerance is
  // relative, one part in 10^9.
  EXPECT_NEAR(unite[0], volumeA + volumeB - intersect[0], 1e-9 * unite[0]);
  EXPECT_NEAR(subtract[0] + intersect[0], volumeA, 1e-9 * volumeA);
}

TEST(SolidBooleanReferenceTest, SplitOfSkewPrisms) {
  const Operands operands{PrismMesh(1.0, 2.0, 24), Placement({1, 0, 0}, 0.35, {0, 0, -1}),
                          PrismMesh(0.8, 2.5, 24), Placement({0.3, 1, 0.2}, 1.1, {0.4, -1.1, 0.3})};
  const std::vector<double> unite = RunOn(operands, Tool::Union);
  const std::vector<double> parts = RunOn(operands, Tool::Split);
  ASSERT_EQ(unite.size(), 1u);
  // Three parts mean that each prism sticks out of the other and that both overlap. The parts do
  // not overlap one another and fill the union, so their volumes must add up to it.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_NEAR(Sum(parts), unite[0], 1e-9 * unite[0]);
}

}  // namespace
}  // namespace model
