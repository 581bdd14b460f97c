// The solid tools end to end: results checked by the validator, the closed-solid test,
// volumes the test computes from the loops, exact undo dumps, and refusals that leave the
// model as it was.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "model/SolidBooleans.h"
#include "model/Solids.h"
#include "model/src/solids/SolidOperations.h"
#include "model/support/SolidSupport.h"

namespace model {
namespace {

using namespace solid_testing;

// An axis-aligned cube given by its lowest corner and its side. Cube(9, -1, -1, 3) spans [9, 12] x
// [-1, 2] x [-1, 2].
Mesh Cube(double x, double y, double z, double size = 1.0) {
  return BoxMesh({x, y, z}, {x + size, y + size, z + size});
}

TEST(SolidBooleansTest, UnionOfOverlappingAndStackedBoxes) {
  {
    SCOPED_TRACE("overlapping by half");
    TopologyModel m;
    const Group a = AddSolidGroup(m, Cube(0, 0, 0));
    const Group b = AddSolidGroup(m, Cube(0.5, 0, 0));
    const DrawingElement solids[] = {a, b};
    auto group = RunTool(m, [&](ModelOperation& op) { return SolidUnion(m.Root(), op, solids); });
    ASSERT_TRUE(group.has_value()) << group.error().message;
    // Two unit cubes share the slab from x = 0.5 to x = 1, so the volume is 1 + 1 - 0.5. Four
    // pairs of side faces also lie in common planes, which makes this more than a plain crossing.
    ExpectSolid(*group, 1.5);
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    // The union replaces its operands: both handles go stale and the root holds just the new
    // group.
    EXPECT_EQ(m.Root().Groups().size(), 1u);
  }
  {
    SCOPED_TRACE("stacked, sharing a face plane");
    TopologyModel m;
    const Group a = AddSolidGroup(m, Cube(0, 0, 0));
    const Group b = AddSolidGroup(m, Cube(0, 0, 1));
    const DrawingElement solids[] = {a, b};
    auto group = RunTool(m, [&](ModelOperation& op) { return SolidUnion(m.Root(), op, solids); });
    ASSERT_TRUE(group.has_value()) << group.error().message;
    ExpectSolid(*group, 2.0);
    // No inner wall at z = 1, and the side seams merged: one face per side of the 1 x 1 x 2 box.
    for (const Face& face : group->Definition().Entities().Faces()) {
      const auto loops = FaceLoopPoints(face, Transform::Identity());
      // The exact comparison with 1.0 works because the corners are small whole numbers that the
      // input gives without rounding. A face lying entirely at z = 1 would be the wall between the
      // cubes.
      const bool allAtOne = std::all_of(loops.front().begin(), loops.front().end(),
                                        [](const Point& p) { return p.z == 1.0; });
      EXPECT_FALSE(allAtOne);
    }
    EXPECT_EQ(group->Definition().Entities().Faces().size(), 6u);
  }
}

// The cutter's top is flush with the top of the target at z = 2. The coinciding faces there must
// open the pocket, not leave a lid of zero thickness over it.
TEST(SolidBooleansTest, SubtractFlushBox) {
  TopologyModel m;
  const Group a = AddSolidGroup(m, Cube(0, 0, 0, 2));
  // Its top lies in the first box's top plane, on the same side.
  const Group b = AddSolidGroup(m, BoxMesh({0.5, 0.5, 1}, {1.5, 1.5, 2}));
  auto group = RunTool(m, [&](ModelOperation& op) {
    return SolidIntersectOrSubtract(m.Root(), op, a, b, SolidBooleanMode::Subtract);
  });
  ASSERT_TRUE(group.has_value()) << group.error().message;
  // The 2 x 2 x 2 cube holds 8 and the cutter lies within it with volume 1, so 7 remain.
  ExpectSolid(*group, 7.0);
  // The pocket's floor at z = 1 is the cutter's bottom, turned to face up out of the material.
  bool floor = false;
  for (const Face& face : group->Definition().Entities().Faces()) {
    const auto loops = FaceLoopPoints(face, Transform::Identity());
    if (std::all_of(loops.front().begin(), loops.front().end(), [](const Point& p) { return p.z == 1.0; })) {
      // The flag records that a floor was found. Without it the loop would also pass on a result
      // that has no face at z = 1.
      floor = true;
      EXPECT_EQ(face.Normal(), (Vector{0, 0, 1}));
    }
  }
  EXPECT_TRUE(floor);
}

TEST(SolidBooleansTest, EmptyResultsAreRefused) {
  TopologyModel m;
  const Group small = AddSolidGroup(m, Cube(0, 0, 0));
  // Spans -1 to 2 on each axis and so covers the unit cube with a margin of 1. Nothing of `small`
  // is left after the subtraction.
  const Group cover = AddSolidGroup(m, BoxMesh({-1, -1, -1}, {2, 2, 2}));
  const Group far = AddSolidGroup(m, Cube(5, 0, 0));
  struct Case {
    const char* name;
    Group first;
    Group second;
    SolidBooleanMode mode;
  };
  const Case cases[] = {{"subtract a covering box", small, cover, SolidBooleanMode::Subtract},
                        {"intersect disjoint boxes", small, far, SolidBooleanMode::Intersect}};
  // Both cases run in one model and reuse `small`. That works because a refused tool leaves its
  // operands in place, which the validity check at the end of the loop confirms.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto group = RunTool(m, [&](ModelOperation& op) {
      return SolidIntersectOrSubtract(m.Root(), op, c.first, c.second, c.mode);
    });
    ASSERT_FALSE(group.has_value());
    EXPECT_EQ(group.error(), ModelError(ModelError::kGeometry, "the result would be empty"));
    EXPECT_TRUE(c.first.IsValid() && c.second.IsValid());
  }
  // The in-place variant must refuse in the same way and not leave `small` behind as a group
  // without content.
  auto inPlace = RunTool(m, [&](ModelOperation& op) {
    return SolidBoolean(m.Root(), op, small, cover, SolidBooleanMode::Subtract);
  });
  ASSERT_FALSE(inPlace.has_value());
  EXPECT_EQ(inPlace.error().message, "the result would be empty");
}

TEST(SolidBooleansTest, TrimKeepsTheCutter) {
  TopologyModel m;
  const Group target = AddSolidGroup(m, Cube(0, 0, 0));
  const Group cutter = AddSolidGroup(m, Cube(0.5, 0.5, 0.5));
  auto group = RunTool(m, [&](ModelOperation& op) { return SolidTrim(m.Root(), op, target, cutter); });
  ASSERT_TRUE(group.has_value()) << group.error().message;
  // The result has two layers: the outer one tells whether the tool succeeded, the inner one
  // whether anything is left of the target. Both must be checked before the group is read.
  ASSERT_TRUE(group->has_value());
  // The cubes overlap in a corner of side 0.5, which takes 0.5³ = 0.125 from the target.
  ExpectSolid(**group, 1.0 - 0.125);
  EXPECT_FALSE(target.IsValid());
  EXPECT_TRUE(cutter.IsValid());

  // A cutter that encloses the target erases it and returns no group.
  const Group enclosed = AddSolidGroup(m, Cube(10, 0, 0, 0.5));
  const Group around = AddSolidGroup(m, Cube(9, -1, -1, 3));
  auto none = RunTool(m, [&](ModelOperation& op) { return SolidTrim(m.Root(), op, enclosed, around); });
  ASSERT_TRUE(none.has_value()) << none.error().message;
  // Success with an empty optional: here a vanished target is a valid outcome, unlike the
  // subtraction above, which refuses an empty result.
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(enclosed.IsValid());
  EXPECT_TRUE(around.IsValid());
}

TEST(SolidBooleansTest, SplitGivesThePartsInOrder) {
  {
    SCOPED_TRACE("overlapping");
    TopologyModel m;
    const Group a = AddSolidGroup(m, Cube(0, 0, 0));
    const Group b = AddSolidGroup(m, Cube(0.5, 0.5, 0));
    auto groups = RunTool(m, [&](ModelOperation& op) { return SolidSplit(m.Root(), op, a, b); });
    ASSERT_TRUE(groups.has_value()) << groups.error().message;
    ASSERT_EQ(groups->size(), 3u);
    // The order is what only the first solid holds, then the common part, then what only the
    // second holds. The overlap is 0.5 x 0.5 x 1 = 0.25, so each outer part keeps 0.75.
    ExpectSolid((*groups)[0], 0.75);
    ExpectSolid((*groups)[1], 0.25);
    ExpectSolid((*groups)[2], 0.75);
    EXPECT_FALSE(a.IsValid() || b.IsValid());
  }
  {
    SCOPED_TRACE("first inside second");
    TopologyModel m;
    const Group a = AddSolidGroup(m, Cube(0.25, 0.25, 0.25, 0.5));
    const Group b = AddSolidGroup(m, Cube(0, 0, 0));
    auto groups = RunTool(m, [&](ModelOperation& op) { return SolidSplit(m.Root(), op, a, b); });
    ASSERT_TRUE(groups.has_value()) << groups.error().message;
    // Nothing of the first solid lies outside the second, so that part is left out and the list
    // starts with the common part: 0.5³ = 0.125, then 1 - 0.125 for the rest of the second.
    // Callers cannot rely on a fixed index for a part.
    ASSERT_EQ(groups->size(), 2u);
    ExpectSolid((*groups)[0], 0.125);
    ExpectSolid((*groups)[1], 0.875);
  }
  {
    SCOPED_TRACE("disjoint");
    TopologyModel m;
    const Group a = AddSolidGroup(m, Cube(0, 0, 0));
    const Group b = AddSolidGroup(m, Cube(3, 0, 0));
    auto groups = RunTool(m, [&](ModelOperation& op) { return SolidSplit(m.Root(), op, a, b); });
    // Solids that do not overlap are an error, not a success that hands back both inputs.
    ASSERT_FALSE(groups.has_value());
    EXPECT_EQ(groups.error().message, "the solids do not overlap, so there is nothing to split");
  }
}

TEST(SolidBooleansTest, MirroredOperandComesOutOutward) {
  TopologyModel m;
  Transform mirror = Transform::Identity();
  // Negating x makes the placement a reflection, which turns the sense of every loop. A point x
  // lands at 1.5 - x, so faces copied over without correction would point inward.
  mirror.x_axis = {-1, 0, 0};
  mirror.translation = {1.5, 0, 0};  // the unit cube lands on [0.5, 1.5]
  const Group a = AddSolidGroup(m, Cube(0, 0, 0));
  const Group b = AddSolidGroup(m, Cube(0, 0, 0), mirror);
  const DrawingElement solids[] = {a, b};
  auto group = RunTool(m, [&](ModelOperation& op) { return SolidUnion(m.Root(), op, solids); });
  ASSERT_TRUE(group.has_value()) << group.error().message;
  // The mirrored cube overlaps the first by half, so the expected volume is the same as for two
  // cubes that were not mirrored: 1 + 1 - 0.5.
  ExpectSolid(*group, 1.5);
}

TEST(SolidBooleansTest, UnionTakesTheLargestSolidAsItLies) {
  // The largest solid enters the first merge as it is, not as a cleaned copy: turned faces,
  // a mirroring placement and a void must come out as they would from a clean copy.
  Transform mirror = Transform::Identity();
  // A point x lands at 2 - x, which maps the interval [0, 2] onto itself. The position stays the
  // same and only the handedness changes.
  mirror.x_axis = {-1, 0, 0};
  mirror.translation = {2, 0, 0};  // the 2 m cube lands where it was
  struct Case {
    const char* name;
    Mesh large;
    Transform placement;
    double volume;
  };
  // The unit cube on [1.5, 2.5] x [0.5, 1.5]² overlaps the 2 m cube by 0.5.
  const Case cases[] = {
      {"as drawn", Cube(0, 0, 0, 2), Transform::Identity(), 8.5},
      {"faces turned inward", Reversed(Cube(0, 0, 0, 2)), Transform::Identity(), 8.5},
      {"mirrored", Cube(0, 0, 0, 2), mirror, 8.5},
      {"with a void", Joined(Cube(0, 0, 0, 2), Reversed(Cube(0.25, 0.25, 0.25, 0.5))), Transform::Identity(),
       8.5 - 0.125},
  };
  // The void spans 0.25 to 0.75 on each axis, well clear of the small cube, which begins at x =
  // 1.5. It must survive as a hole of 0.125 while the outside grows by 1 - 0.5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const Group small = AddSolidGroup(m, Cube(1.5, 0.5, 0.5));
    const Group large = AddSolidGroup(m, c.large, c.placement);
    // The large solid is listed second, so it has to be picked by size and not by its place in the
    // list.
    const DrawingElement solids[] = {small, large};
    auto group = RunTool(m, [&](ModelOperation& op) { return SolidUnion(m.Root(), op, solids); });
    ASSERT_TRUE(group.has_value()) << group.error().message;
    ExpectSolid(*group, c.volume);
    EXPECT_FALSE(small.IsValid());
    EXPECT_FALSE(large.IsValid());
    EXPECT_EQ(m.Root().Groups().size(), 1u);
  }
}

// Covers two ways for an inner boundary to disappear: a void that one solid brings along, and a
// smaller solid buried in a larger one.
TEST(SolidBooleansTest, OuterShellDropsVoids) {
  TopologyModel m;
  // The reversed inner cube spans 0.5 to 1.5 on each axis and forms a cavity of volume 1, so this
  // group holds 7 before the tool runs.
  const Group hollow = AddSolidGroup(
      m, Joined(Cube(0, 0, 0, 2), Reversed(Cube(0.5, 0.5, 0.5))));
  const Group inside = AddSolidGroup(m, Cube(5, 0, 0, 2));
  const Group nested = AddSolidGroup(m, Cube(5.5, 0.5, 0.5));
  {
    const DrawingElement solids[] = {hollow};
    auto group = RunTool(m, [&](ModelOperation& op) { return SolidOuterShell(m.Root(), op, solids); });
    ASSERT_TRUE(group.has_value()) << group.error().message;
    // 8 and not 7: the cavity has been filled. The face count below confirms that the six cavity
    // walls went and the six outer sides stayed.
    ExpectSolid(*group, 8.0);
    EXPECT_EQ(group->Definition().Entities().Faces().size(), 6u);
  }
  {
    // A solid wholly inside another is swallowed by the union already.
    const DrawingElement solids[] = {nested, inside};
    auto group = RunTool(m, [&](ModelOperation& op) { return SolidOuterShell(m.Root(), op, solids); });
    ASSERT_TRUE(group.has_value()) << group.error().message;
    ExpectSolid(*group, 8.0);
  }
}

TEST(SolidBooleansTest, RefusalsNameTheSolid) {
  TopologyModel m;
  Mesh openBox = Cube(0, 0, 0);
  // Removing one polygon leaves four edges with a single face each, so the box is open.
  openBox.polygons.pop_back();
  const Group open = AddSolidGroup(m, openBox);
  const Group box = AddSolidGroup(m, Cube(0.5, 0, 0));
  // An open shell has no volume to report: the answer is an empty optional and not a number
  // computed from the remaining faces.
  EXPECT_FALSE(SolidVolume(open.Definition().Entities(), Transform::Identity()).has_value());
  auto refused = RunTool(m, [&](ModelOperation& op) {
    return SolidIntersectOrSubtract(m.Root(), op, box, open, SolidBooleanMode::Subtract);
  });
  ASSERT_FALSE(refused.has_value());
  // The error carries the id of the open group although it is the second operand, so a caller can
  // point at the right one.
  EXPECT_EQ(refused.error(),
            ModelError(ModelError::kGeometry,
                       "a group is not a closed solid; each of its edges must join exactly two faces", {open.Id()}));
  // The same handle is passed as both operands. Intersecting a solid with itself is refused, not
  // answered with a copy.
  auto twice = RunTool(m, [&](ModelOperation& op) {
    return SolidIntersectOrSubtract(m.Root(), op, box, box, SolidBooleanMode::Intersect);
  });
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error(), ModelError(ModelError::kGeometry, "a solid boolean needs two different solids", {box.Id()}));
  // C++ has no arrays of length zero, so the empty list is taken as the first 0 elements of an
  // array holding one.
  const DrawingElement none[] = {box};
  auto empty = RunTool(m, [&](ModelOperation& op) { return SolidUnion(m.Root(), op, std::span(none).first(0)); });
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message, "a union needs at least one solid");
  // A solid from a nested context.
  auto outside = RunTool(m, [&](ModelOperation& op) {
    // A face of the box lives inside the box's definition and not directly in the root, where the
    // tool runs. The refusal concerns where the element lies and comes before any complaint that a
    // face is not a solid.
    auto inner = box.Definition().Entities().Faces();
    return SolidIntersectOrSubtract(m.Root(), op, box, inner.front(), SolidBooleanMode::Intersect);
  });
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().message, "a solid lies outside the drawing context");
  // No open operation, or another model's.
  TopologyModel other;
  auto foreign = other.GetModel().BeginOperation("foreign");
  ASSERT_TRUE(foreign.has_value());
  const std::string before = ExactDump(m.State());
  const DrawingElement solids[] = {box};
  // Called directly and not through RunTool, because the point is to hand over an operation that
  // belongs to the other model. The dumps before and after must match exactly.
  auto wrong = SolidUnion(m.Root(), *foreign, solids);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error(), ModelError(ModelError::kInvalidOperation, "solid tools require the active operation for this model"));
  EXPECT_EQ(ExactDump(m.State()), before);
}

TEST(SolidBooleansTest, LayersOfTheResult) {
  TopologyModel m;
  auto setup = m.GetModel().BeginOperation("layers");
  ASSERT_TRUE(setup.has_value());
  auto layer = m.GetModel().CreateLayer(*setup, "L", Color{1, 0, 0, 1});
  ASSERT_TRUE(layer.has_value()) << layer.error().message;
  ASSERT_TRUE(setup->Commit());
  const Group a = AddSolidGroup(m, Cube(0, 0, 0));
  const Group b = AddSolidGroup(m, Cube(0.5, 0, 0));
  // Lies exactly where `b` does but gets no layer, so the second intersection mixes a layered
  // operand with one that has none.
  const Group c = AddSolidGroup(m, Cube(0.5, 0, 0));
  auto put = m.GetModel().BeginOperation("put");
  ASSERT_TRUE(put.has_value());
  ASSERT_TRUE(a.SetLayer(*put, *layer));
  ASSERT_TRUE(b.SetLayer(*put, *layer));
  ASSERT_TRUE(put->Commit());
  auto same = RunTool(m, [&](ModelOperation& op) {
    return SolidIntersectOrSubtract(m.Root(), op, a, b, SolidBooleanMode::Intersect);
  });
  ASSERT_TRUE(same.has_value()) << same.error().message;
  // Both operands lie on the layer, so the new group takes it over.
  EXPECT_EQ(same->Layer(), *layer);
  auto mixed = RunTool(m, [&](ModelOperation& op) {
    // The result of the first tool is used as an operand here, because `a` and `b` have already
    // been combined into it.
    return SolidIntersectOrSubtract(m.Root(), op, *same, c, SolidBooleanMode::Intersect);
  });
  ASSERT_TRUE(mixed.has_value()) << mixed.error().message;
  // The operands disagree, so the group itself gets no layer. The overlap is the same half cube as
  // `same`, bounded entirely by that solid's faces, which is why each face can be expected to
  // carry the layer.
  EXPECT_FALSE(mixed->Layer().has_value());
  // The operand's layer went to its own elements.
  for (const Face& face : mixed->Definition().Entities().Faces()) EXPECT_TRUE(face.Layer().has_value());
}

TEST(SolidBooleansTest, ModifyInPlaceChangesOnlyThatGroup) {
  TopologyModel m;
  const Group target = AddSolidGroup(m, Cube(0, 0, 0));
  const Group modifier = AddSolidGroup(m, Cube(0.5, 0, 0));
  auto copy = m.GetModel().BeginOperation("copy");
  ASSERT_TRUE(copy.has_value());
  const std::vector<DrawingElement> original{target};
  // The copy is made 5 units along y, out of reach of the modifier. If it changes, that can only
  // be through the shared definition.
  auto copies = m.Root().CopyEntities(*copy, original, Translation({0, 5, 0}));
  ASSERT_TRUE(copies.has_value()) << copies.error().message;
  ASSERT_TRUE(copy->Commit());
  const Group twin(copies->front().State(), copies->front().Id());
  // A precondition of the test: had the copy received its own definition, the later check that the
  // two differ would prove nothing.
  ASSERT_EQ(twin.Definition().Id(), target.Definition().Id()) << "the copy shares the definition";
  auto changed = RunTool(m, [&](ModelOperation& op) {
    return SolidBoolean(m.Root(), op, target, modifier, SolidBooleanMode::Union);
  });
  ASSERT_TRUE(changed.has_value()) << changed.error().message;
  // The modifier stays in the model, and `target` keeps its handle: the group is edited where it
  // is and not replaced by a new one.
  EXPECT_TRUE(modifier.IsValid());
  // The edited group has been given a definition of its own, so its twin still shows the untouched
  // cube: 1.5 against 1.0.
  EXPECT_NE(twin.Definition().Id(), target.Definition().Id());
  ExpectSolid(target, 1.5);
  ExpectSolid(twin, 1.0);
}

// The counterpart to the previous test: instances of a component keep sharing their definition, so
// an edit through one of them shows in the others.
TEST(SolidBooleansTest, ModifyInPlaceChangesEveryInstance) {
  TopologyModel m;
  const Group box = AddSolidGroup(m, Cube(0, 0, 0));
  const Group modifier = AddSolidGroup(m, Cube(0.5, 0, 0));
  auto setup = m.GetModel().BeginOperation("component");
  ASSERT_TRUE(setup.has_value());
  const std::vector<DrawingElement> boxes{box};
  // The group is taken apart into loose faces and edges first, so that the component holds them
  // directly. A component wrapped around the group would be refused as a nested container.
  auto exploded = m.Root().Explode(*setup, boxes);
  ASSERT_TRUE(exploded.has_value()) << exploded.error().message;
  auto made = m.Root().AddComponent(*setup, *exploded, "Block");
  ASSERT_TRUE(made.has_value()) << made.error().message;
  const ComponentInstance first(made->State(), made->Id(), EntityKind::ComponentInstance);
  // The second instance stands 5 units along y and does not meet the modifier itself.
  auto second = m.Root().AddInstance(*setup, first.Definition(), Translation({0, 5, 0}));
  ASSERT_TRUE(second.has_value()) << second.error().message;
  ASSERT_TRUE(setup->Commit());
  auto changed = RunTool(m, [&](ModelOperation& op) {
    return SolidBoolean(m.Root(), op, first, modifier, SolidBooleanMode::Intersect);
  });
  ASSERT_TRUE(changed.has_value()) << changed.error().message;
  EXPECT_EQ(second->Definition().Id(), first.Definition().Id());
  // The contents are read from the first instance's definition and the placement from the second.
  // With one shared definition this is the volume the second instance shows: the half cube that
  // was left by the intersection.
  const std::optional<double> volume = SolidVolume(first.Definition().Entities(), second->Transformation());
  ASSERT_TRUE(volume.has_value());
  EXPECT_NEAR(*volume, 0.5, 1e-12);
}

TEST(SolidBooleansTest, UnionOfThreeFoldsLargestFirst) {
  TopologyModel m;
  const Group small = AddSolidGroup(m, Cube(0, 0, 0, 0.5));
  const Group middle = AddSolidGroup(m, Cube(0.25, 0, 0, 1));
  const Group large = AddSolidGroup(m, Cube(1, 0, 0, 2));
  // The solids are passed from smallest to largest. `small` ends at x = 0.5 and `large` begins at
  // x = 1, so they meet only through `middle`, and a fold that starts with the largest must still
  // end in one solid.
  const DrawingElement solids[] = {small, middle, large};
  auto group = RunTool(m, [&](ModelOperation& op) { return SolidUnion(m.Root(), op, solids); });
  ASSERT_TRUE(group.has_value()) << group.error().message;
  // 0.125 + 1 + 8, less the overlaps: small ∩ middle = 0.25 · 0.5 · 0.5, middle ∩ large = 0.25 · 1 · 1.
  ExpectSolid(*group, 0.125 + 1.0 + 8.0 - 0.0625 - 0.25);
  EXPECT_EQ(m.Root().Groups().size(), 1u);
}

TEST(SolidBooleansTest, UnionMergeWhoseErasureFailsIsUndone) {
  // `refusals` is the number of merges made to fail at the erasing step, and `unites` tells
  // whether the union is still expected to succeed.
  struct Case {
    std::size_t refusals;
    bool unites;
  };
  // The first merge (large with middle) is refused after its combine; small merges next, then
  // middle. With every merge refused the union fails and changes nothing.
  const Case cases[] = {{1, true}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusals);
    TopologyModel m;
    const Group large = AddSolidGroup(m, Cube(0, 0, 0, 2));
    const Group middle = AddSolidGroup(m, Cube(1.5, 0, 0, 1));
    const Group small = AddSolidGroup(m, Cube(-0.25, 0, 0, 0.5));
    const DrawingElement solids[] = {large, middle, small};
    // This counter is shared state outside the model and the tool counts it down. It must be set
    // before the call.
    detail::UnionErasureRefusals() = c.refusals;
    auto group = RunTool(m, [&](ModelOperation& op) { return SolidUnion(m.Root(), op, solids); });
    // Put back to 0 before any assertion can leave the test, otherwise a leftover refusal would
    // disturb the unions of later tests.
    const std::size_t left = std::exchange(detail::UnionErasureRefusals(), 0);
    // Zero left over shows that the planned refusals really took place. If one had not been used,
    // the union might have succeeded without going through the undo.
    EXPECT_EQ(left, 0u);
    if (!c.unites) {
      ASSERT_FALSE(group.has_value());
      EXPECT_EQ(group.error().message, "the accumulator could not be erased");
      // The failed merges were rolled back, so the three operands are still there and no partial
      // result has been added.
      EXPECT_EQ(m.Root().Groups().size(), 3u);
      continue;
    }
    ASSERT_TRUE(group.has_value()) << group.error().message;
    // 8 + 1 + 0.125, less the overlaps: large ∩ middle = 0.5 · 1 · 1, large ∩ small = 0.25 · 0.5 · 0.5.
    ExpectSolid(*group, 8.0 + 1.0 + 0.125 - 0.5 - 0.0625);
    EXPECT_EQ(m.Root().Groups().size(), 1u);
  }
}

TEST(SolidBooleansTest, UnionThatCannotCloseChangesNothing) {
  TopologyModel m;
  const Group a = AddSolidGroup(m, Cube(0, 0, 0));
  // Stands clear of the other two cubes, so a union with it succeeds on its own. The failure has
  // to come from the edge shared by the other pair.
  const Group b = AddSolidGroup(m, Cube(3, 0, 0));
  // Meets the first along one edge only: four faces would share it.
  const Group c = AddSolidGroup(m, Cube(1, 1, 0));
  const DrawingElement solids[] = {a, b, c};
  auto group = RunTool(m, [&](ModelOperation& op) { return SolidUnion(m.Root(), op, solids); });
  ASSERT_FALSE(group.has_value());
  EXPECT_EQ(group.error().code, ModelError::kGeometry);
  // Only the beginning of the message is compared, so the test does not depend on the details that
  // follow it.
  EXPECT_TRUE(group.error().message.starts_with("the result would not be a closed solid"));
  // One bad pair fails the union as a whole: even the cube that could have been merged stays a
  // group of its own.
  EXPECT_TRUE(a.IsValid() && b.IsValid() && c.IsValid());
  EXPECT_EQ(m.Root().Groups().size(), 3u);
}

TEST(SolidBooleansTest, PaintedOperandKeepsItsSeams) {
  TopologyModel m;
  const Group a = AddSolidGroup(m, Cube(0, 0, 0));
  const Group b = AddSolidGroup(m, Cube(0, 0, 1));
  auto paint = m.GetModel().BeginOperation("paint");
  ASSERT_TRUE(paint.has_value());
  auto red = m.GetModel().CreateMaterial(*paint, "red", Color{1, 0, 0, 1}, std::nullopt);
  ASSERT_TRUE(red.has_value()) << red.error().message;
  // The paint is set on the group and not on its faces. The tool has to pass it down to the faces,
  // or it would be lost when the group is replaced.
  ASSERT_TRUE(b.SetMaterial(*paint, *red));
  ASSERT_TRUE(paint->Commit());
  const DrawingElement solids[] = {a, b};
  auto group = RunTool(m, [&](ModelOperation& op) { return SolidUnion(m.Root(), op, solids); });
  ASSERT_TRUE(group.has_value()) << group.error().message;
  ExpectSolid(*group, 2.0);
  // The sides stay split where the paint changes: 2 ends and 4 sides of two pieces each.
  const std::vector<Face> faces = group->Definition().Entities().Faces();
  EXPECT_EQ(faces.size(), 10u);
  std::size_t painted = 0;
  // The comparison yields 0 or 1, so the sum counts the red faces. An unpainted face compares
  // unequal.
  for (const Face& face : faces) painted += face.Material() == std::optional<Material>(*red);
  // The red cube contributes its top and four side pieces. The face where it met the other cube is
  // gone. Without paint the same stack merges into 6 faces, as the stacked case above expects.
  EXPECT_EQ(painted, 5u);
  // The material now sits on the faces it belongs to. On the group it would also colour the
  // unpainted half.
  EXPECT_FALSE(group->Material().has_value());
}

}  // namespace
}  // namespace model
