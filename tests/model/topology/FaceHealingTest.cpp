// Healing faces after edges are erased: merged coplanar faces and their attributes, curves
// erased whole, deleted faces, and refusals that leave nothing behind.
#include "model/support/TopologySupport.h"

namespace model {
namespace {

using namespace topology_testing;

TEST(TopologyHealing, EmptyListChangesNothing) {
  TopologyModel m;
  m.Setup([&] { m.Face({{P(0, 0), P(1, 0), P(1, 1), P(0, 1)}}); });
  const std::string before = LiveDump(m.State());
  auto operation = m.GetModel().BeginOperation("erase");
  ASSERT_TRUE(operation.has_value());
  const auto result = detail::HealFacesAfterErase(m.GetModel().State(), 0, operation->Serial(), {});
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
  EXPECT_EQ(LiveDump(m.State()), before);
  EXPECT_FALSE(operation->HasChanges());
}

// Two coplanar rectangles share the erased edge: one face in their outline takes the larger
// one's attributes and the plugin data of both; equal areas go to the smaller id.
TEST(TopologyHealing, MergedFaceTakesTheLargerFacesAttributes) {
  struct Case {
    const char* name;
    double split;  // x of the shared edge in a 3 x 1 rectangle
    bool leftWins;
  };
  const Case cases[] = {{"left larger", 2.0, true}, {"right larger", 1.0, false},
                        {"equal: smaller id", 1.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    FaceStyle left, right;
    left.hidden = true;
    left.plugin = Plugin({{"shared", "left"}, {"l", "1"}});
    left.texture = UvTransform{{3, 0, 0, 0, 3, 0, 0, 0, 1}};
    right.plugin = Plugin({{"shared", "right"}, {"r", "2"}});
    EntityId leftFace, rightFace, shared;
    m.Setup([&] {
      left.material = m.Material("left");
      left.layer = m.Layer("left");
      right.material = m.Material("right");
      leftFace = m.Face({{P(0, 0), P(c.split, 0), P(c.split, 1), P(0, 1)}}, left);
      rightFace = m.Face({{P(c.split, 0), P(3, 0), P(3, 1), P(c.split, 1)}}, right);
      shared = m.EdgeAt(P(c.split, 0), P(c.split, 1));
    });
    const auto result = m.Erase({shared});
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 2u);
    const std::vector<EntityId> faces = LiveIds(m.State(), detail::ContextList::Faces);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_TRUE(m.State().RecordAt(leftFace).IsDeleted());
    EXPECT_TRUE(m.State().RecordAt(rightFace).IsDeleted());
    EXPECT_NEAR(FaceArea(m.State(), faces[0]), 3.0, 1e-12);
    const FaceStyle& winner = c.leftWins ? left : right;
    const FaceData& data = m.FaceRecord(faces[0]);
    EXPECT_EQ(data.Material(), winner.material);
    EXPECT_EQ(data.hidden, winner.hidden);
    EXPECT_EQ(data.TexturePlacement(), winner.texture);
    EXPECT_EQ(data.Layer(), winner.layer);
    ASSERT_NE(data.PluginData(), nullptr);
    EXPECT_EQ(data.PluginData()->at("shared"), c.leftWins ? "left" : "right");
    EXPECT_EQ(data.PluginData()->at("l"), "1");
    EXPECT_EQ(data.PluginData()->at("r"), "2");
  }
}

TEST(TopologyHealing, ErasingOneCurveEdgeErasesTheWholeCurve) {
  TopologyModel m;
  EntityId a, b, curve;
  m.Setup([&] {
    m.Face({{P(0, 0), P(2, 0), P(2, 2), P(0, 2)}});
    a = m.EdgeBetween(P(0, 0), P(1, 1));
    b = m.EdgeBetween(P(1, 1), P(2, 2));
    curve = m.Curve({a, b});
  });
  // The two chords make no face by themselves here; give them one by inserting again.
  m.Step([&](ModelOperation& operation) {
    FaceFill fill;
    fill.fill = true;
    fill.includeExisting = true;
    return m.Root().AddEdge(operation, P(0, 0), P(1, 1), std::nullopt, fill);
  });
  ASSERT_EQ(LiveIds(m.State(), detail::ContextList::Faces).size(), 2u);
  const auto result = m.Erase({b});
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(m.State().RecordAt(a).IsDeleted());
  EXPECT_TRUE(m.State().RecordAt(b).IsDeleted());
  EXPECT_TRUE(m.State().RecordAt(curve).IsDeleted());
  EXPECT_EQ(result->size(), 3u);
  ExpectAreas(m.State(), {4});
}

TEST(TopologyHealing, FacesWithoutACoplanarNeighbourAreDeleted) {
  struct Case {
    const char* name;
    Point a, b;
    std::vector<double> areas;
  };
  const Case cases[] = {{"outer edge of the floor", P(0, 2), P(0, 0), {4}},
                        {"fold between floor and wall", P(0, 0), P(2, 0), {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    EntityId edge;
    m.Setup([&] {
      m.Face({{P(0, 0), P(2, 0), P(2, 2), P(0, 2)}});
      m.Face({{P(0, 0), P(0, 0, 2), P(2, 0, 2), P(2, 0)}});
      edge = m.EdgeAt(c.a, c.b);
    });
    ASSERT_TRUE(m.Erase({edge}).has_value());
    ExpectAreas(m.State(), c.areas);
  }
}

TEST(TopologyHealing, UntouchedFacesAndHoleFacesKeepTheirIds) {
  TopologyModel m;
  EntityId hole, neighbour, shared;
  m.Setup([&] {
    m.Face({{P(0, 0), P(2, 0), P(2, 4), P(0, 4)}, {P(0.5, 0.5), P(0.5, 1.5), P(1.5, 1.5), P(1.5, 0.5)}});
    hole = m.Face({{P(0.5, 0.5), P(1.5, 0.5), P(1.5, 1.5), P(0.5, 1.5)}});
    m.Face({{P(2, 0), P(4, 0), P(4, 4), P(2, 4)}});
    neighbour = m.Face({{P(4, 0), P(6, 0), P(6, 4), P(4, 4)}});
    shared = m.EdgeAt(P(2, 0), P(2, 4));
  });
  ASSERT_TRUE(m.Erase({shared}).has_value());
  EXPECT_FALSE(m.State().RecordAt(hole).IsDeleted());
  EXPECT_FALSE(m.State().RecordAt(neighbour).IsDeleted());
  ExpectAreas(m.State(), {15, 1, 8});
  for (EntityId face : LiveIds(m.State(), detail::ContextList::Faces)) {
    if (std::abs(FaceArea(m.State(), face) - 15) < 1e-9) {
      EXPECT_EQ(m.FaceRecord(face).loops.size(), 2u);
    }
  }
}

TEST(TopologyHealing, MergedFaceFacesTheWayItsRepresentativeDid) {
  TopologyModel m;
  EntityId shared;
  m.Setup([&] {
    m.Face({{P(0, 0), P(0, 1), P(2, 1), P(2, 0)}});  // facing down, the larger
    m.Face({{P(2, 0), P(3, 0), P(3, 1), P(2, 1)}});  // facing up
    shared = m.EdgeAt(P(2, 0), P(2, 1));
  });
  ASSERT_TRUE(m.Erase({shared}).has_value());
  const std::vector<EntityId> faces = LiveIds(m.State(), detail::ContextList::Faces);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_LT(FaceNewell(m.State(), faces[0]).z, 0.0);
}

// A square with a hole lies over the two triangles its diagonal makes. Erasing the diagonal
// and a hole edge opens all three; the square's outline then lies in two opened faces.
TEST(TopologyHealing, OverlappingOpenedFacesAreRefusedWithoutATrace) {
  TopologyModel m;
  EntityId square, upper, lower;
  std::vector<EntityId> edges;
  m.Setup([&] {
    square = m.Face({{P(0, 0), P(2, 0), P(2, 2), P(0, 2)},
                     {P(1.2, 0.2), P(1.2, 0.6), P(1.6, 0.6), P(1.6, 0.2)}});
    upper = m.Face({{P(0, 0), P(2, 2), P(0, 2)}});
    lower = m.Face({{P(0, 0), P(2, 0), P(2, 2)}});
    edges = {m.EdgeAt(P(0, 0), P(2, 2)), m.EdgeAt(P(1.2, 0.2), P(1.2, 0.6))};
  });
  const std::string before = LiveDump(m.State());
  auto operation = m.GetModel().BeginOperation("erase");
  ASSERT_TRUE(operation.has_value());
  const auto result =
      detail::HealFacesAfterErase(m.GetModel().State(), 0, operation->Serial(), edges);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, ModelError::kGeometry);
  EXPECT_EQ(result.error().message, "affected coplanar faces have overlapping interiors");
  ASSERT_EQ(result.error().entities.size(), 2u);
  EXPECT_EQ(result.error().entities[0], square);
  EXPECT_TRUE(result.error().entities[1] == upper || result.error().entities[1] == lower);
  EXPECT_EQ(result.error().contexts, std::vector<std::uint64_t>{0});
  EXPECT_EQ(LiveDump(m.State()), before);
  EXPECT_FALSE(operation->HasChanges());
}

// Planes at z = 0, 1.8e-9 and 0.9e-9: the last is coplanar with both others, which are not
// coplanar with each other. The two faces at 0.9e-9 merge once; grouping them again with the
// second plane would make their merged face a second time.
TEST(TopologyHealing, FaceCoplanarWithTwoPlanesIsRebuiltOnce) {
  TopologyModel m;
  std::vector<EntityId> erase;
  m.Setup([&] {
    const double low = 0.0, high = 1.8e-9, middle = 0.9e-9;
    m.Face({{P(0, 0, low), P(1, 0, low), P(1, 1, low), P(0, 1, low)}});
    m.Face({{P(0, 5, high), P(1, 5, high), P(1, 6, high), P(0, 6, high)}});
    m.Face({{P(3, 0, middle), P(4, 0, middle), P(4, 1, middle), P(3, 1, middle)}});
    m.Face({{P(4, 0, middle), P(5, 0, middle), P(5, 1, middle), P(4, 1, middle)}});
    erase = {m.EdgeAt(P(0, 0, low), P(1, 0, low)), m.EdgeAt(P(0, 5, high), P(1, 5, high)),
             m.EdgeAt(P(4, 0, middle), P(4, 1, middle))};
  });
  ASSERT_TRUE(m.Erase(erase).has_value());
  ExpectAreas(m.State(), {2});
}

}  // namespace
}  // namespace model
