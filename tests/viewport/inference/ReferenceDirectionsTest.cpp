// The reference direction read from a solved point's inferences, and the perpendicular
// directions made of it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/support/BuilderSupport.h"
#include "viewport/ReferenceDirections.h"
#include "viewport/support/CommittedEdit.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using A3 = cgmath::Affine3<double>;

// Direction within 1e-12 of `expected`, component by component.
void ExpectDirection(const std::optional<V3>& got, const std::optional<V3>& expected) {
  ASSERT_EQ(got.has_value(), expected.has_value());
  if (!got) return;
  EXPECT_NEAR(got->x, expected->x, 1e-12);
  EXPECT_NEAR(got->y, expected->y, 1e-12);
  EXPECT_NEAR(got->z, expected->z, 1e-12);
}

// An edge from (0, 0, 0) to (1, 2, 0) that stays, and one along z that is erased.
struct Edges {
  model::Model model;
  model::Edge kept;
  model::Edge erased;
};

Edges MakeEdges() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  const model::Edge kept =
      b.AddEdge(root, b.AddVertex(root, {0, 0, 0}), b.AddVertex(root, {1, 2, 0}), std::nullopt, {});
  const model::Edge erased =
      b.AddEdge(root, b.AddVertex(root, {0, 0, 0}), b.AddVertex(root, {0, 0, 4}), std::nullopt, {});
  Edges e{*b.Finish(), kept, erased};
  (void)viewport::testing::Edit(e.model, [&](model::ModelOperation& op) {
    const std::vector<model::Edge> edges{e.erased};
    return e.model.RootContext().EraseEdges(op, edges);
  });
  return e;
}

// Converting to a Custom inference throws, which leaves the variant it is emplaced into
// without a value.
struct ThrowingLabel {
  operator CustomInference() const { throw std::runtime_error("no label"); }
};

TEST(ReferenceDirectionsTest, TheFirstInferenceWithADirectionGivesIt) {
  const Edges e = MakeEdges();
  A3 scaled = A3::Scaling(2, 1, 1);
  scaled.translation = {5, 5, 5};
  const V3 keptScaled{2, 2, 0};
  const model::InstancePath root = *model::InstancePath::Root(e.model);

  struct Case {
    const char* name;
    std::vector<Inference> inferences;
    std::optional<V3> direction;
  };
  const Case cases[] = {
      {"nothing", {}, std::nullopt},
      {"intersection and face",
       {IntersectionInference{e.kept, root, scaled}, OnFaceInference{{}, root, {}, {0, 0, 1}}},
       std::nullopt},
      {"endpoint through its transform", {EndpointInference{e.kept.Start(), e.kept, root, scaled}}, keptScaled},
      {"midpoint", {MidpointInference{e.kept, root, scaled}}, keptScaled},
      {"on edge", {OnEdgeInference{e.kept, root, scaled}}, keptScaled},
      {"on line, as stored", {OnLineInference{{7, 7, 7}, {0, 3, 0}}}, V3{0, 3, 0}},
      {"perpendicular with an edge", {PerpendicularInference{e.kept, root, scaled, std::nullopt}}, keptScaled},
      {"perpendicular without one",
       {PerpendicularInference{std::nullopt, std::nullopt, scaled, V3{0, 0, 3}}},
       V3{0, 0, 3}},
      {"an erased edge is passed over",
       {OnEdgeInference{e.erased, root, {}}, OnLineInference{{}, {0, 0, -1}}, OnEdgeInference{e.kept, root, {}}},
       V3{0, 0, -1}},
      {"axes, section and perpendicular to edge give none",
       {RedAxisInference{{}, {1, 0, 0}}, OnSectionInference{{}, {0, 1, 0}}, PerpendicularToEdgeInference{{}, {0, 0, 1}},
        FromPointInference{}, OnEdgeInference{e.kept, root, {}}},
       V3{1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectDirection(FirstInferenceDirection(c.inferences), c.direction);
  }
}

TEST(ReferenceDirectionsTest, AnInferenceWithoutAValueIsPassedOver) {
  std::vector<Inference> inferences{OriginInference{}, OnLineInference{{}, {0, 2, 0}}};
  EXPECT_THROW(inferences[0].emplace<CustomInference>(ThrowingLabel{}), std::runtime_error);
  ASSERT_TRUE(inferences[0].valueless_by_exception());
  ExpectDirection(FirstInferenceDirection(inferences), V3{0, 2, 0});
}

TEST(ReferenceDirectionsTest, PerpendicularsSkipAxesAndDirectionsAlreadyListed) {
  const double h = std::sqrt(0.5);
  const V3 blue{0, 0, 1};
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    V3 direction;
    V3 normal;
    A3 axes;
    std::vector<V3> before;
    std::vector<V3> after;
  };
  const Case cases[] = {
      {"along red on the ground: both are axes", {3, 0, 0}, blue, A3{}, {}, {}},
      {"at 45 degrees on the ground: the one at 135", {1, 1, 0}, blue, A3{}, {}, {{h, -h, 0}}},
      {"sloped: the in-plane one, then the upright one",
       {1, 1, 1},
       blue,
       A3{},
       {},
       {{h, -h, 0}, {-1 / std::sqrt(6.0), -1 / std::sqrt(6.0), 2 / std::sqrt(6.0)}}},
      {"sloped over red: the in-plane one runs along green, the upright one stays",
       {1, 0, 1},
       blue,
       A3{},
       {},
       {{-h, 0, h}}},
      {"a direction already listed is not added twice", {1, 1, 0}, blue, A3{}, {{-h, h, 0}}, {{-h, h, 0}}},
      {"nor is one merely parallel to it", {1, 1, 0}, blue, A3{}, {{-2, 2, 0}}, {{-2, 2, 0}}},
      {"the second is checked against the first", {1, 0, 1}, {0, 1, 0}, A3{}, {}, {{-h, 0, h}}},
      {"a zero direction", {0, 0, 0}, blue, A3{}, {}, {}},
      {"a direction of squared length 1e-16", {1e-8, 0, 0}, {0, 1, 0}, A3{}, {}, {}},
      {"one of squared length 2e-14", {1.01e-7, 1.01e-7, 0}, blue, A3{}, {}, {{h, -h, 0}}},
      {"an infinite direction", {inf, 1, 0}, blue, A3{}, {}, {}},
      {"a normal along the direction leaves only the upright one",
       {1, 1, 1},
       {2, 2, 2},
       A3{},
       {},
       {{-1 / std::sqrt(6.0), -1 / std::sqrt(6.0), 2 / std::sqrt(6.0)}}},
      {"turned axes: red at 45 degrees", {1, 1, 0}, blue, A3::Rotation({0, 0, 1}, std::acos(-1.0) / 4), {}, {}},
      {"scaled axes count as the same axes", {5, 0, 0}, {0, 0, 3}, A3::Scaling(2, 3, 4), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<V3> directions = c.before;
    AddPerpendicularDirections(c.direction, c.normal, c.axes, directions);
    ASSERT_EQ(directions.size(), c.after.size());
    for (std::size_t i = 0; i < directions.size(); ++i) ExpectDirection(directions[i], c.after[i]);
  }
}

TEST(ReferenceDirectionsTest, TheSameReferenceTwiceAddsNothingTheSecondTime) {
  const V3 sloped{1, 2, 3};
  std::vector<V3> directions;
  AddPerpendicularDirections(sloped, {0, 0, 1}, A3{}, directions);
  ASSERT_EQ(directions.size(), 2u);
  for (const V3& d : directions) {
    EXPECT_NEAR(cgmath::Length(d), 1.0, 1e-12);
    EXPECT_NEAR(cgmath::Dot(d, sloped), 0.0, 1e-12);
  }
  const std::vector<V3> first = directions;
  AddPerpendicularDirections(sloped * -4.0, {0, 0, 1}, A3{}, directions);
  EXPECT_EQ(directions, first);
}

}  // namespace
}  // namespace viewport::detail
