// Planes and annotations carried through transformations, and texts and dimensions that
// follow moved points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "model/PlaneTransform.h"
#include "model/src/edits/AnnotationTransforms.h"
#include "model/support/SelectionModelFixture.h"

namespace model {
namespace {

using testing::Point;
using testing::RecordListsSnapshot;
using testing::Vec;
using Affine = cgmath::Affine3<double>;
using Plane = cgmath::Plane3<double>;

// Checks how planes and annotation payloads are carried through affine transforms, and how
// annotations in a model follow moved points. The PlaneTransform tests call TransformPlane
// directly; the AnnotationTransform test works on loose payloads with no model behind them. The
// FollowMoves tests write annotations into a model and pass lists of from-to pairs to
// MoveAttachedAnnotations, then read the records back through the public handles. What a refusal
// leaves behind differs between these levels: a loose dimension payload changes even when false is
// returned, while the record in the model must stay as it was.
Affine Shear(double xPerY) {
  Affine t;
  t.y_axis = {xPerY, 1, 0};
  return t;
}

// Carried normals are rescaled to unit length, so they are compared with a tolerance; the table
// test below compares origins exactly.
void ExpectNear(const Vec& a, const Vec& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(PlaneTransform, CarriesPointAndNormal) {
  const Plane plane{{1, 2, 3}, {0, 0, 1}};
  struct Case {
    const char* name;
    Affine transform;
    std::optional<Plane> expected;
  };
  // Flattening x leaves the z normal itself untouched, yet it is refused too, because the plane's
  // image shrinks to a line. In the overflow case the scale acts first: x = 1 becomes 1e300, and
  // adding the largest double gives infinity, although each entry of the transform is finite.
  const Case cases[] = {
      {"flattened z", Affine::Scaling(1, 1, 0), std::nullopt},
      {"flattened x", Affine::Scaling(0, 1, 1), std::nullopt},
      {"uniform 2", Affine::Scaling(2, 2, 2), Plane{{2, 4, 6}, {0, 0, 1}}},
      {"mirror z", Affine::Scaling(1, 1, -1), Plane{{1, 2, -3}, {0, 0, -1}}},
      {"mirror x keeps a z normal", Affine::Scaling(-1, 1, 1), Plane{{-1, 2, 3}, {0, 0, 1}}},
      {"translation", Affine::Translation({1, 1, 1}), Plane{{2, 3, 4}, {0, 0, 1}}},
      {"overflowing point", Affine::Translation({std::numeric_limits<double>::max(), 0, 0}) *
                                Affine::Scaling(1e300, 1, 1),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Plane> result = TransformPlane(plane, c.transform);
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    // Both sides are empty here, so there is no plane to compare.
    if (!result) continue;
    EXPECT_EQ(result->origin, c.expected->origin);
    ExpectNear(result->normal, c.expected->normal);
  }

  // A quarter turn about z carries an x-facing plane to a y-facing one.
  const std::optional<Plane> turned = TransformPlane(
      {{1, 0, 0}, {1, 0, 0}}, Affine::Rotation({0, 0, 1}, std::numbers::pi / 2));
  ASSERT_TRUE(turned.has_value());
  ExpectNear(turned->origin.AsVector(), {0, 1, 0});
  ExpectNear(turned->normal, {0, 1, 0});
}

TEST(PlaneTransform, NormalStaysSquareToTheImageOfThePlane) {
  // Under a rotation, a shear and a non-uniform scale the carried normal must stay square
  // to the images of two directions inside the plane x + 2y + 3z = 0, and keep its side.
  const Vec n = Vec{1, 2, 3} / std::sqrt(14.0);
  const Plane plane{{0, 0, 0}, n};
  // Applied right to left: rotation, then shear, then scale. Transforming the normal like an
  // ordinary vector would not keep it square to the plane under the last two.
  const Affine t = Affine::Scaling(2, 1, 3) * Shear(0.5) * Affine::Rotation({0, 0, 1}, 0.7);
  const std::optional<Plane> result = TransformPlane(plane, t);
  ASSERT_TRUE(result.has_value());
  // Both directions lie in the plane: 2 - 2 + 0 = 0 and 3 + 0 - 3 = 0. They are not parallel, so
  // being square to both images fixes the normal up to its sign, which the check after the loop
  // settles.
  for (const Vec& inPlane : {Vec{2, -1, 0}, Vec{3, 0, -1}}) {
    EXPECT_NEAR(cgmath::Dot(result->normal, t.ApplyVector(inPlane)), 0.0, 1e-12);
  }
  EXPECT_GT(cgmath::Dot(result->normal, t.ApplyVector(n)), 0.0);
  EXPECT_NEAR(cgmath::Length(result->normal), 1.0, 1e-12);
}

TEST(AnnotationTransform, ByPayloadKind) {
  // Leader text moves with its leader; screen text stays.
  detail::TextData text;
  text.text = "t";
  text.point = {1, 0, 0};
  text.leader = {0, 1, 0};
  detail::EntityPayload leader = text;
  // The point and the leader are both scaled: x = 1 becomes 2 and the leader's y = 1 becomes 3.
  EXPECT_TRUE(detail::TransformAnnotation(leader, Affine::Scaling(2, 3, 1)));
  EXPECT_EQ(detail::PayloadAs<detail::TextData>(leader).point, (Point{2, 0, 0}));
  EXPECT_EQ(detail::PayloadAs<detail::TextData>(leader).leader, (Vec{0, 3, 0}));

  // A set screen_position is what makes this screen text. The transform still reports success, and
  // the payload must be equal in full, including the point that would otherwise have moved.
  text.screen_position = cgmath::Point2<double>{0.5, 0.5};
  detail::EntityPayload screen = text;
  EXPECT_TRUE(detail::TransformAnnotation(screen, Affine::Scaling(2, 3, 1)));
  EXPECT_TRUE(detail::PayloadAs<detail::TextData>(screen) == text);

  // A sheared dimension keeps its offset square to the measured points.
  detail::EntityPayload dimension =
      detail::DimensionData{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "", false, std::nullopt};
  // The shear takes the offset (0, 1, 0) to (0.5, 1, 0) and leaves the measured x direction alone.
  // Removing the 0.5 along that direction gives (0, 1, 0) again.
  EXPECT_TRUE(detail::TransformAnnotation(dimension, Shear(0.5)));
  const auto& d = detail::PayloadAs<detail::DimensionData>(dimension);
  EXPECT_EQ(d.start, (Point{0, 0, 0}));
  EXPECT_EQ(d.end, (Point{1, 0, 0}));
  EXPECT_EQ(d.offset, (Vec{0, 1, 0}));

  // Collapsing the measured points makes it invalid, and the payload still changes.
  detail::EntityPayload collapsed =
      detail::DimensionData{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "", false, std::nullopt};
  // The end (1, 0, 0) lands on the start. Since the payload is overwritten even so, a caller must
  // look at the result before storing it.
  EXPECT_FALSE(detail::TransformAnnotation(collapsed, Affine::Scaling(0, 1, 1)));
  EXPECT_EQ(detail::PayloadAs<detail::DimensionData>(collapsed).end, (Point{0, 0, 0}));

  // A section plane that cannot be carried stays as it was.
  detail::SectionPlaneData section;
  section.plane = {{0, 0, 1}, {0, 0, 1}};
  detail::EntityPayload plane = section;
  EXPECT_FALSE(detail::TransformAnnotation(plane, Affine::Scaling(1, 1, 0)));
  EXPECT_TRUE(detail::PayloadAs<detail::SectionPlaneData>(plane) == section);
  // The same payload is used after the refusal, so the origin z = 1 + 1 = 2 also shows that the
  // failed attempt left nothing behind.
  EXPECT_TRUE(detail::TransformAnnotation(plane, Affine::Translation({0, 0, 1})));
  EXPECT_EQ(detail::PayloadAs<detail::SectionPlaneData>(plane).plane.origin, (Point{0, 0, 2}));

  // A payload that is not an annotation is reported as not transformed and keeps its position.
  detail::EntityPayload vertex = detail::VertexData{{1, 1, 1}};
  EXPECT_FALSE(detail::TransformAnnotation(vertex, Affine::Translation({1, 0, 0})));
  EXPECT_EQ(std::get<detail::VertexData>(vertex).position, (Point{1, 1, 1}));
}

// Gives the tests a model to fill with annotations, and reads dimension ends through fresh handles
// so that the stored record is what gets compared.
class FollowMoves : public ::testing::Test, protected testing::ModelFixture {
 protected:
  void Move(std::vector<detail::PointMove> moves, std::set<EntityId> excluded = {},
            std::uint64_t context = 0) {
    // The writer has to be committed after the annotations have been moved through it; the tests
    // read the state only afterwards. Each move is a pair of old place and new place.
    detail::MutationWriter w(state());
    detail::MoveAttachedAnnotations(w, state(), context, std::move(moves), excluded);
    w.Commit();
  }
  Point DimensionStart(EntityId id) { return LinearDimension(weak(), id).Start(); }
  Point DimensionEnd(EntityId id) { return LinearDimension(weak(), id).End(); }
};

TEST_F(FollowMoves, EndsWithinTheToleranceFollow) {
  const EntityId exact = NewDimension({1, 0, 0}, {0, 0, 5}, {1, 0, 0});
  // The near start is 5e-10 away from the moved point and follows; the far one, 2e-9 away, does
  // not. A follower is set exactly on the new place and does not keep its small distance.
  const EntityId near = NewDimension({1, 0, 0.0000000005}, {0, 0, 5}, {1, 0, 0});
  const EntityId far = NewDimension({1, 0, 0.000000002}, {0, 0, 5}, {1, 0, 0});
  const EntityId pinned = NewText({1, 0, 0});
  const EntityId screen = NewText({1, 0, 0}, cgmath::Point2<double>{0.5, 0.5});
  Move({{{1, 0, 0}, {1, 2, 0}}});

  EXPECT_EQ(DimensionStart(exact), (Point{1, 2, 0}));
  EXPECT_EQ(DimensionStart(near), (Point{1, 2, 0}));
  EXPECT_EQ(DimensionStart(far), (Point{1, 0, 0.000000002}));
  // No move starts at (0, 0, 5), so this end stays: the two ends of a dimension follow
  // independently.
  EXPECT_EQ(DimensionEnd(exact), (Point{0, 0, 5}));
  // The offset is made square to the new measured direction (-1, -2, 5).
  const LinearDimension moved(weak(), exact);
  EXPECT_NEAR(cgmath::Dot(moved.Offset(), DimensionEnd(exact) - DimensionStart(exact)), 0.0,
              1e-12);
  EXPECT_EQ(Text(weak(), pinned).Point(), (Point{1, 2, 0}));
  EXPECT_EQ(Text(weak(), screen).Point(), (Point{1, 0, 0}));
}

TEST_F(FollowMoves, RefusedAndExcludedAnnotationsStay) {
  const EntityId collapsing = NewDimension({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const EntityId excludedText = NewText({3, 3, 3});
  const EntityId idle = NewDimension({7, 0, 0}, {8, 0, 0}, {0, 1, 0});
  // The annotations are finished before the snapshot, and a new operation is opened after it, so
  // its journal can show whether the moves wrote anything.
  Finish();
  const RecordListsSnapshot before(state());
  ModelOperation op = Begin();
  // The two ends would land on one point; a zero move moves nothing.
  Move({{{1, 0, 0}, {0, 0, 0}}, {{7, 0, 0}, {7, 0, 0}}, {{3, 3, 3}, {4, 4, 4}}},
       {excludedText});
  EXPECT_EQ(DimensionEnd(collapsing), (Point{1, 0, 0}));
  EXPECT_EQ(DimensionStart(idle), (Point{7, 0, 0}));
  EXPECT_EQ(Text(weak(), excludedText).Point(), (Point{3, 3, 3}));
  // Refused, excluded and zero moves must leave the records identical and the journal empty, so
  // they cannot turn into an undo step that does nothing.
  EXPECT_TRUE(Same(before, RecordListsSnapshot(state())));
  EXPECT_TRUE(OperationJournalEmpty());
}

TEST_F(FollowMoves, OnlyTheGivenContextFollows) {
  const GroupIds group = NewGroup();
  // Both texts have the same coordinates, so the context passed to Move is the one thing that
  // tells them apart.
  const EntityId inside = NewText({1, 1, 1}, std::nullopt, group.context);
  const EntityId outside = NewText({1, 1, 1});
  Move({{{1, 1, 1}, {2, 2, 2}}}, {}, group.context);
  EXPECT_EQ(Text(weak(), inside).Point(), (Point{2, 2, 2}));
  EXPECT_EQ(Text(weak(), outside).Point(), (Point{1, 1, 1}));
}

TEST_F(FollowMoves, FirstOfTwoMovesFromOnePlaceWins) {
  // Two moved points start at the same place; the earlier move decides, whatever the
  // sort does with equal keys, and many moves with equal x must not confuse the lookup.
  const EntityId text = NewText({5, 0, 0});
  std::vector<detail::PointMove> moves;
  // The text's place is surrounded in the list and in the sort order: 40 moves at y = 1 to 40 come
  // before the two that matter and 40 at y = -1 to -40 after them, all with x = 5. A lookup that
  // stopped at x alone would land on a wrong move.
  for (int i = 0; i < 40; ++i) moves.push_back({{5, double(i + 1), 0}, {0, 0, double(i)}});
  moves.push_back({{5, 0, 0}, {9, 9, 9}});
  moves.push_back({{5, 0, 0}, {-9, -9, -9}});
  for (int i = 0; i < 40; ++i) moves.push_back({{5, double(-i - 1), 0}, {0, 0, double(i)}});
  Move(moves);
  EXPECT_EQ(Text(weak(), text).Point(), (Point{9, 9, 9}));
}

TEST_F(FollowMoves, UndoRestoresFollowedAnnotations) {
  const EntityId dimension = NewDimension({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const EntityId text = NewText({1, 0, 0});
  Finish();
  const RecordListsSnapshot before(state());
  ModelOperation op = Begin("move");
  Move({{{1, 0, 0}, {2, 0, 0}}});
  // Read while the operation is still open: following a point counts as a geometry change and as
  // nothing else.
  EXPECT_EQ(ContextCategories(0), kGeometryChange);
  ASSERT_TRUE(op.Commit().has_value());
  // Kept so that Redo can be compared with the full committed state and not just with the two
  // points below.
  const RecordListsSnapshot after(state());
  EXPECT_EQ(DimensionEnd(dimension), (Point{2, 0, 0}));
  EXPECT_EQ(Text(weak(), text).Point(), (Point{2, 0, 0}));
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_TRUE(Same(before, RecordListsSnapshot(state())));
  ASSERT_TRUE(model.Redo().has_value());
  EXPECT_TRUE(Same(after, RecordListsSnapshot(state())));
}

}  // namespace
}  // namespace model
