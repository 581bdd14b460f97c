// The loop routines of the coplanar rebuild: face-cycle tracing, canonical loop keys and
// point-in-face tests.
#include "model/support/TopologySupport.h"

namespace model {
namespace {

using namespace topology_testing;

TEST(TopologyLoops, TraceFaceCycleKeepsTheFaceToTheLeft) {
  TopologyModel m;
  std::vector<EntityId> square;
  EntityId dangling, lifted;
  m.Setup([&] {
    // The edges run counterclockwise, so walking square[0] from (0,0) to (1,0) has the interior on
    // its left and walking it backwards has the outside there.
    square = {m.EdgeBetween(P(0, 0), P(1, 0)), m.EdgeBetween(P(1, 0), P(1, 1)),
              m.EdgeBetween(P(1, 1), P(0, 1)), m.EdgeBetween(P(0, 1), P(0, 0))};
    dangling = m.EdgeBetween(P(1, 1), P(2, 2));
    lifted = m.EdgeBetween(P(0, 0), P(-1, 0.5, 2e-9));  // 2e-9 off the plane: never entered
  });
  const detail::SplitFacesOptions options;
  detail::SplitFacesState split(m.GetModel().State(), 0, P(0, 0), P(1, 0), options);
  const detail::Plane plane = *detail::MakePlane(P(0, 0), {1, 0, 0}, {0, 1, 0});

  struct Case {
    const char* name;
    bool reversed;
    std::vector<EntityId> expected;
  };
  // Seen from outside, the walk reaches (1,1), goes out to (2,2) and comes back, so the dangling
  // edge joins the four sides. From inside, that edge points away from the face and is passed
  // over.
  std::vector<EntityId> outside = square;
  outside.push_back(dangling);
  const Case cases[] = {{"inside the square", false, square},
                        {"outside, around the dangling edge", true, outside}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unordered_set<EntityId, detail::IdHash> output;
    detail::TraceFaceCycle(split, plane, square[0], c.reversed, output);
    // The set has no fixed order, so both lists are sorted before they are compared.
    std::vector<EntityId> found(output.begin(), output.end());
    std::sort(found.begin(), found.end());
    std::vector<EntityId> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(output.contains(lifted));
  }
}

TEST(TopologyLoops, CanonicalKeysIgnoreTheStartButNotTheDirection) {
  const detail::LoopRecord loop{{EntityId(7), EntityId(3), EntityId(5)}, {false, true, false}};
  // The same cycle entered at 5: each flag moves with its edge, so 3 keeps its true.
  const detail::LoopRecord rotated{{EntityId(5), EntityId(7), EntityId(3)}, {false, false, true}};
  detail::LoopRecord reversed = loop;
  detail::ReverseLoop(reversed);
  EXPECT_EQ(detail::CanonicalLoopKey(loop), detail::CanonicalLoopKey(rotated));
  EXPECT_NE(detail::CanonicalLoopKey(loop), detail::CanonicalLoopKey(reversed));
  // The key is the rotation that starts at the smallest (id, flag) pair, here 3, and then follows
  // the loop's own order: 3, 5, 7.
  const detail::LoopKey expected{{3, true}, {5, false}, {7, false}};
  EXPECT_EQ(detail::CanonicalLoopKey(loop), expected);
  // Records are compared here, not keys, so a second reversal must also restore the starting edge.
  detail::ReverseLoop(reversed);
  EXPECT_EQ(reversed, loop);
  EXPECT_TRUE(detail::CanonicalLoopKey(detail::LoopRecord{}).empty());

  // The smallest pair occurs twice: the smaller rotation of the two wins.
  const detail::LoopRecord twice{{EntityId(1), EntityId(9), EntityId(1), EntityId(4)},
                                 {false, false, false, false}};
  // The candidates starting at 1 are 1, 9, 1, 4 and 1, 4, 1, 9; the second wins because 4 is less
  // than 9.
  const detail::LoopKey smallest{{1, false}, {4, false}, {1, false}, {9, false}};
  EXPECT_EQ(detail::CanonicalLoopKey(twice), smallest);

  // Hole keys are sorted whatever the order of the holes.
  const detail::LoopRecord hole{{EntityId(2)}, {false}};
  // The first loop is the outline and gives no hole key, so only the loops after it may change
  // places.
  EXPECT_EQ(detail::CanonicalHoleKeys({loop, rotated, hole}),
            detail::CanonicalHoleKeys({loop, hole, rotated}));
  EXPECT_TRUE(detail::CanonicalHoleKeys({loop}).empty());
}

TEST(TopologyLoops, PointInFaceLoopsHonoursHoles) {
  TopologyModel m;
  EntityId face;
  m.Setup([&] {
    face = m.Face({{P(0, 0), P(4, 0), P(4, 4), P(0, 4)}, {P(1, 1), P(1, 2), P(2, 2), P(2, 1)}});
  });
  const std::optional<detail::FaceSnapshot> snapshot = detail::TakeFaceSnapshot(m.State(), face);
  // Stops the test here, since the snapshot is dereferenced below.
  ASSERT_TRUE(snapshot.has_value());
  const detail::Plane plane = *detail::MakePlane(P(0, 0), {1, 0, 0}, {0, 1, 0});
  EXPECT_TRUE(detail::PointInFaceLoops(m.State(), plane, snapshot->loops, {3, 3}));
  // Within the 4 x 4 outline, but also within the hole from 1 to 2 on both axes.
  EXPECT_FALSE(detail::PointInFaceLoops(m.State(), plane, snapshot->loops, {1.5, 1.5}));
  EXPECT_FALSE(detail::PointInFaceLoops(m.State(), plane, snapshot->loops, {5, 1}));
  // The point found inside above is outside once there are no loops to bound it.
  EXPECT_FALSE(detail::PointInFaceLoops(m.State(), plane, {}, {3, 3}));
}

}  // namespace
}  // namespace model
