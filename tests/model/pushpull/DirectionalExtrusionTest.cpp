// Extrusion of one face along a direction: every successful row is validated, its closed
// shells checked outward with their volume, and undone to the exact dump and redone.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "model/MultiFaceExtrusion.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using detail::ContextList;
using topology_testing::FaceStyle;
using topology_testing::LiveIds;

constexpr const char* kJoinedInward =
    "A face joined to other faces can only be extruded outward along a direction.";

// The result has two levels: the outer error is a refusal, and the inner optional tells whether a
// successful step returned the moved face. Tests check both before they dereference.
std::expected<std::optional<Face>, ModelError> Along(TopologyModel& m, EntityId face, const Vector& direction) {
  return Step(m, [&](ModelOperation& op) {
    return ExtrudeFaceAlong(m.Root(), op, Face(m.GetModel().State(), face), direction);
  });
}

// Volumes are signed, so a closed shell facing inward would lower the sum instead of passing
// unnoticed. Without closed shells the result is 0.
double ClosedVolume(const ModelState& state) {
  double volume = 0.0;
  for (const Shell& shell : ClosedShells(state)) volume += SignedVolume(state, shell.faces);
  return volume;
}

std::optional<EntityId> FaceMaterial(const ModelState& state, EntityId face) {
  return state.RecordAt(face).As<detail::FaceData>().Material();
}

TEST(DirectionalExtrusion, FreeFaceAtAnAngleCarriesPaintAndTexture) {
  TopologyModel m;
  EntityId face;
  EntityId paint;
  UvTransform placement;
  // The matrix mixes both axes, scales and shifts, so that a placement that was reset or only
  // partly carried over would show in the coordinates compared below.
  placement.m = {0.5, 0.1, 0.0, -0.1, 0.5, 0.0, 3.0, 7.0, 1.0};
  m.Setup([&] {
    paint = m.Material("paint");
    FaceStyle style;
    style.material = paint;
    style.texture = placement;
    face = m.Face({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, style);
  });
  const Point probe{0.3, 0.6, 0};
  const cgmath::Point2<double> uvBefore = Face(m.GetModel().State(), face).TextureCoordinates(probe);

  const double c = std::cos(std::numbers::pi / 4);
  // The vector has length 2 and leans 45 degrees, so it rises by 2c, about 1.414, and moves
  // sideways by as much.
  const Vector direction{2 * c, 0, 2 * c};
  auto moved = Along(m, face, direction);
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  ASSERT_TRUE(moved->has_value());

  const std::vector<Shell> shells = ClosedShells(m.State());
  ASSERT_EQ(shells.size(), 1u);
  // The original face, the moved face and four sides.
  EXPECT_EQ(shells.front().faces.size(), 6u);
  // Moving sideways only shears the solid, so its volume is the base area 1 times the rise 2c, not
  // times the length 2.
  EXPECT_NEAR(ClosedVolume(m.State()), 2 * c, 1e-12);
  for (EntityId f : LiveIds(m.State(), ContextList::Faces)) EXPECT_EQ(FaceMaterial(m.State(), f), paint);

  // The first dereference unwraps the expected and the second the optional; both were asserted
  // above.
  const Face top = **moved;
  const std::optional<Vector> n = top.Normal();
  ASSERT_TRUE(n.has_value());
  EXPECT_NEAR(n->z, 1.0, 1e-12);
  // The texture moved with the face: the moved point shows what the point showed.
  const cgmath::Point2<double> uvAfter = top.TextureCoordinates(probe + direction);
  EXPECT_NEAR(uvAfter.x, uvBefore.x, 1e-9);
  EXPECT_NEAR(uvAfter.y, uvBefore.y, 1e-9);
  // The face itself now faces away from the solid.
  EXPECT_NEAR(Face(m.GetModel().State(), face).Normal()->z, -1.0, 1e-12);
}

TEST(DirectionalExtrusion, FreeFaceBackwardsAndWithAHole) {
  struct Case {
    const char* name;
    bool hole;
    Vector direction;
    double volume;
  };
  // Volume is the face's area times the rise along its normal: 1 × 1.5 for the first row, and (1 -
  // 0.25) × 1.0 for the second, whose sideways 0.2 and 0.1 add nothing.
  const Case kCases[] = {{"against the normal", false, {0, 0, -1.5}, 1.5},
                         {"with a hole", true, {0.2, 0.1, 1.0}, 1.0 - 0.25}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    EntityId face;
    m.Setup([&] {
      std::vector<std::vector<Point>> loops = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
      // The hole is a square of side 0.5, area 0.25, listed against the direction of the outline.
      if (c.hole) loops.push_back({{0.25, 0.25, 0}, {0.25, 0.75, 0}, {0.75, 0.75, 0}, {0.75, 0.25, 0}});
      face = m.Face(loops);
    });
    auto moved = Along(m, face, c.direction);
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
    ASSERT_TRUE(moved->has_value());
    EXPECT_EQ((*moved)->Loops().size(), c.hole ? 2u : 1u);
    // The moved face must look along the direction even when that runs against the original
    // normal. In the first row a normal of (0,0,-1) gives a dot product of 1.5.
    EXPECT_GT(cgmath::Dot(*(*moved)->Normal(), c.direction), 0.0);
    ASSERT_EQ(ClosedShells(m.State()).size(), 1u);
    EXPECT_NEAR(ClosedVolume(m.State()), c.volume, 1e-12);
  }
}

TEST(DirectionalExtrusion, BoxTopOutwardMergesCoplanarSides) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1});
  auto moved = Along(m, box[1], Vector{0, 0, 1});
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  // The four new sides lie in the planes of the box's sides and merge with them. Unmerged, there
  // would be 10 faces.
  EXPECT_EQ(LiveIds(m.State(), ContextList::Faces).size(), 6u);
  ASSERT_EQ(ClosedShells(m.State()).size(), 1u);
  EXPECT_NEAR(ClosedVolume(m.State()), 2.0, 1e-12);
}

TEST(DirectionalExtrusion, DifferentMaterialsKeepTheEdge) {
  TopologyModel m;
  std::vector<EntityId> box;
  EntityId paint;
  // The material is made first, in its own setup, so that its id exists when the top is painted.
  m.Setup([&] { paint = m.Material("paint"); });
  box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1});
  // The top alone is painted; its extruded sides take its paint and stay apart from the box.
  Write(m, [&](detail::MutationWriter& writer) {
    writer.Modify(box[1]).As<detail::FaceData>().SetMaterial(paint);
  });
  auto moved = Along(m, box[1], Vector{0, 0, 1});
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  // The bottom, four sides of the box, four painted sides above them and the moved top. The former
  // top is no longer a face between the two halves.
  EXPECT_EQ(LiveIds(m.State(), ContextList::Faces).size(), 10u);
  EXPECT_NEAR(ClosedVolume(m.State()), 2.0, 1e-12);
}

TEST(DirectionalExtrusion, RefusalsChangeNothing) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1});
  struct Case {
    const char* name;
    Vector direction;
    const char* message;
  };
  // The row with 1e-10 does rise a little out of the plane, so a comparison with exactly zero
  // would let it through; it must be refused like the row above it. NaN is expected to give the
  // same message as a zero vector.
  const Case kCases[] = {
      {"joined face inward", {0, 0, -0.5}, kJoinedInward},
      {"in its plane", {1, 0, 0}, "A face can't be extruded along its own plane."},
      {"almost in its plane", {1, 0, 1e-10}, "A face can't be extruded along its own plane."},
      {"zero", {0, 0, 0}, "the extrusion distance must not be zero"},
      {"NaN", {0, 0, std::nan("")}, "the extrusion distance must not be zero"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The rows share one model, so the dump also shows that each row starts from an untouched box.
    const std::string before = ExactDump(m.State());
    auto result = Along(m, box[1], c.direction);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().code, ModelErrorCode::kGeometry);
    EXPECT_EQ(ExactDump(m.State()), before);
  }

  // Two ways of mixing models: first a face from another model under this model's operation, then
  // this model's root and face under the other model's operation. The second is expected to fail
  // with a different error code, since the operation is at fault and not the geometry.
  TopologyModel other;
  const std::vector<EntityId> otherBox = AddBox(other, Point{0, 0, 0}, Point{1, 1, 1});
  auto foreign = Step(m, [&](ModelOperation& op) {
    return ExtrudeFaceAlong(m.Root(), op, Face(other.GetModel().State(), otherBox[1]), Vector{0, 0, 1});
  });
  ASSERT_FALSE(foreign.has_value());
  EXPECT_EQ(foreign.error().message, "the face must belong to this context");
  auto wrongOperation = Step(other, [&](ModelOperation& op) {
    return ExtrudeFaceAlong(m.Root(), op, Face(m.GetModel().State(), box[1]), Vector{0, 0, 1});
  });
  ASSERT_FALSE(wrongOperation.has_value());
  EXPECT_EQ(wrongOperation.error().message, "Extrude requires the active model operation.");
  EXPECT_EQ(wrongOperation.error().code, ModelErrorCode::kInvalidOperation);
}

// Faces a file may hold that give the extrusion nothing to work from or nowhere to close:
// refused, with the model as it was.
TEST(DirectionalExtrusion, FacesItCannotExtrudeOrCloseChangeNothing) {
  using topology_testing::P;
  struct Case {
    const char* name;
    // Nested as faces, then the loops of a face, then the points of a loop.
    std::vector<std::vector<std::vector<Point>>> faces;  // the first is extruded
    const char* message;
  };
  const Case kCases[] = {
      {"corners on one line", {{{P(0, 0), P(1, 0), P(2, 0)}}}, "The face has no plane to extrude from."},
      // The moved outline lands on a face already there, so no new face closes it.
      {"an equal face where the moved face would lie",
       {{{P(0, 0), P(1, 0), P(1, 1), P(0, 1)}}, {{P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)}}},
       "Extrude couldn't close the moved face."},
      {"a larger face where the moved face would lie",
       {{{P(0, 0), P(1, 0), P(1, 1), P(0, 1)}}, {{P(-1, -1, 1), P(2, -1, 1), P(2, 2, 1), P(-1, 2, 1)}}},
       "Extrude couldn't close the moved face."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    std::vector<EntityId> faces;
    m.Setup([&] {
      // Ids are collected in the table's order, so front() below is the face to extrude and any
      // second face is the obstacle.
      for (const auto& loops : c.faces) faces.push_back(m.Face(loops));
    });
    const std::string before = ExactDump(m.State());
    // The rise of 1 puts the moved outline exactly in the plane z = 1, where the obstacle faces
    // lie.
    auto result = Along(m, faces.front(), Vector{0, 0, 1});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().code, ModelErrorCode::kGeometry);
    EXPECT_EQ(ExactDump(m.State()), before);
  }
}

}  // namespace
}  // namespace model::edit_testing
