// Face reads (loops, normal, area, material, texture size and coordinates, display colour)
// and the reverse, texture placement, pin positioning and element plugin-data edits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/support/AccessorsFixture.h"
#include "model/TextureFrame.h"

namespace model::testing {
namespace {

using Vector = cgmath::Vector3<double>;

// The width and height are the repeat size that TextureSize() reports once a material with this
// image is on a face. The first member stays fixed because no test here reads it back.
std::shared_ptr<const ImageTexture> Image(double width, double height) {
  return std::make_shared<const ImageTexture>(ImageTexture{{1, 2, 3, 4}, width, height});
}

// Nine values column by column: a move sits at indices 6 and 7, as in {2, 0, 0, 0, 3, 0, 5, 6, 1},
// which scales by 2 and 3 and then moves by (5, 6). Perspective terms sit at indices 2 and 5.
UvTransform Matrix(std::array<double, 9> m) { return UvTransform{m}; }

// A tolerance of 0 demands equal values. A NaN on either side fails at whatever tolerance.
void ExpectNear(const cgmath::Point2<double>& a, const cgmath::Point2<double>& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

// Tests add faces, edges and materials first, call FinishBuild(), and only after that open
// operations with Begin().
class FaceTest : public AccessorModel {};

// Area is measured on the transformed loops, so a scaling changes the outer loop and the holes
// alike, while a move or a turn changes neither.
TEST_F(FaceTest, AreaSubtractsHolesAfterTheTransform) {
  const Face holed = AddFace(Square(0, 0, 1), {Square(0.25, 0.25, 0.5)});
  // The hole spans 4 to 7 in x and -1 to 2 in y, so it covers the whole face. Outer minus hole
  // would be 1 - 9 = -8; the result must stop at 0.
  const Face oversizedHole = AddFace(Square(5, 0, 1), {Square(4, -1, 3)});
  const Face clockwise = AddFace(Clockwise(Square(0, 5, 2)));
  // This triangle stands in the plane y = 0, so an area taken from x and y alone would come out as
  // 0 instead of 3 * 4 / 2 = 6.
  const Face tilted = AddFace({{0, 0, 0}, {3, 0, 0}, {0, 0, 4}});
  FinishBuild();
  struct Case {
    const char* name;
    Face face;
    Transform transform;
    double area;
  };
  // Holed square: 1 - 0.5 * 0.5 = 0.75, and doubled in x it is 2 - 1 * 0.5 = 1.5. Scaling by 3
  // multiplies an area by 9, so the triangle goes from 6 to 54. The clockwise square gives +4: the
  // direction of the outer loop must not make the area negative.
  const Case cases[] = {
      {"square with hole", holed, Transform::Identity(), 0.75},
      {"stretched in x", holed, Transform::Scaling(2, 1, 1), 1.5},
      {"moved", holed, Transform::Translation({10, -3, 7}), 0.75},
      {"rotated", holed, Transform::Rotation({0, 1, 0}, 0.7), 0.75},
      {"hole larger than the face", oversizedHole, Transform::Identity(), 0.0},
      {"clockwise outer loop", clockwise, Transform::Identity(), 4.0},
      {"vertical triangle", tilted, Transform::Identity(), 6.0},
      {"triangle scaled by 3", tilted, Transform::Scaling(3, 3, 3), 54.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.face.Area(c.transform), c.area, 1e-12);
  }
}

TEST_F(FaceTest, LoopsAndNormalFollowTheOuterLoop) {
  const Face holed = AddFace(Square(0, 0, 1), {Square(0.25, 0.25, 0.5)});
  const Face clockwise = AddFace(Clockwise(Square(0, 5, 2)));
  // Three points on one line span no plane, so this face has an outer loop but no normal.
  const Face collinear = AddFace({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  FinishBuild();
  // The outer loop comes first and the hole after it.
  const std::vector<Loop> loops = holed.Loops();
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(holed.OuterLoop(), loops[0]);
  EXPECT_EQ(loops[0].EdgeUses().size(), 4u);

  ASSERT_TRUE(holed.Normal().has_value());
  // The normals are compared without tolerance, so they must come out as exact unit vectors along
  // z. The sign follows the direction of the outer loop: counter-clockwise seen from above gives
  // +z.
  EXPECT_EQ(*holed.Normal(), (Vector{0, 0, 1}));
  ASSERT_TRUE(clockwise.Normal().has_value());
  EXPECT_EQ(*clockwise.Normal(), (Vector{0, 0, -1}));
  EXPECT_FALSE(collinear.Normal().has_value());
  // Without a normal the coordinates fall back to the plane z = const.
  const Point p{0.3, 0.7, 0};
  // The expected value uses normal +z, a repeat size of 1 by 1 and no placement. Tolerance 0 means
  // the fallback has to give the very same numbers as that call.
  ExpectNear(collinear.TextureCoordinates(p),
             TextureCoordinatesAt(p, {0, 0, 1}, {1, 1}, std::nullopt), 0);
}

// The three faces cover no material, a material with colour only, and a material with an image.
// The reads happen while the operation is still open, so they must already see its edits.
TEST_F(FaceTest, MaterialDecidesTextureSizeAndDisplayColour) {
  const Face bare = AddFace(Square(0, 0, 1));
  const Face coloured = AddFace(Square(2, 0, 1));
  const Face textured = AddFace(Square(4, 0, 1));
  const Material plain = AddMaterial("Plain", {0.2f, 0.4f, 0.6f, 1});
  const Material brick = AddMaterial("Brick", {0.7f, 0.3f, 0.1f, 1}, Image(0.5, 2.0));
  FinishBuild();
  auto op = Begin();
  ASSERT_TRUE(coloured.SetMaterial(op, plain).has_value());
  ASSERT_TRUE(textured.SetMaterial(op, brick).has_value());

  EXPECT_FALSE(bare.Material().has_value());
  EXPECT_EQ(coloured.Material(), plain);
  // Without an image the repeat size is 1 by 1, which leaves coordinates in plain metres when they
  // are divided by it. A colour-only material counts as having no image.
  EXPECT_EQ(bare.TextureSize(), (cgmath::Point2<double>{1, 1}));
  EXPECT_EQ(coloured.TextureSize(), (cgmath::Point2<double>{1, 1}));
  EXPECT_EQ(textured.TextureSize(), (cgmath::Point2<double>{0.5, 2.0}));
  // A face without a material shows opaque white.
  EXPECT_EQ(bare.DisplayColor(), (Color{1, 1, 1, 1}));
  EXPECT_EQ(coloured.DisplayColor(), plain.Color());

  // Coordinates are metres divided by the repeat size.
  const Point p{4.25, 0.5, 0};
  // The bare face supplies the undivided coordinates. It can stand in for the textured one because
  // both lie in z = 0 with the same normal, and the projection does not care that p is outside the
  // bare square. For the brick, x is then doubled (divided by 0.5) and y halved (divided by 2).
  const cgmath::Point2<double> metres = bare.TextureCoordinates(p);
  ExpectNear(textured.TextureCoordinates(p), {metres.x / 0.5, metres.y / 2.0}, 1e-12);
}

// Reversing turns the normal round, and the default texture projection depends on the normal. A
// textured face therefore has to store a placement that makes up for the change, while an
// untextured one stores none.
TEST_F(FaceTest, ReverseFlipsTheFaceAndKeepsItsTextureInPlace) {
  const Face plain = AddFace(Square(0, 0, 1), {Square(0.25, 0.25, 0.5)});
  const Face textured = AddFace(Square(3, 0, 2));
  const Material brick = AddMaterial("Brick", {1, 1, 1, 1}, Image(0.5, 0.25));
  FinishBuild();
  {
    // The material goes in with a commit of its own, so that the snapshot below already holds it
    // and the later undo covers the reversals alone.
    auto op = Begin();
    ASSERT_TRUE(textured.SetMaterial(op, brick).has_value());
    ASSERT_TRUE(op.Commit().has_value());
  }
  const StateSnapshot before = Snapshot(state());
  // Three points that are not on one line pin down an affine mapping, so a shift, turn, stretch or
  // mirroring of the texture would show at one of them at least.
  const Points probes{{3.1, 0.2, 0}, {4.9, 1.3, 0}, {3.5, 1.9, 0}};
  std::vector<cgmath::Point2<double>> uvBefore;
  for (const Point& p : probes) uvBefore.push_back(textured.TextureCoordinates(p));
  // Resolved before the reversal: the result is the placement Reverse() is expected to store, and
  // is compared with it below.
  const std::optional<UvTransform> resolved = textured.ResolveTexturePlacement();
  ASSERT_TRUE(resolved.has_value()) << "a textured face needs a placement once reversed";

  auto op = Begin();
  ASSERT_TRUE(plain.Reverse(op).has_value());
  EXPECT_EQ(*plain.Normal(), (Vector{0, 0, -1}));
  EXPECT_FALSE(plain.TexturePlacement().has_value());
  // The whole map is compared, so an additional key or category would fail too. Without a texture
  // the reversal counts as a geometry change and not as a material change.
  EXPECT_EQ(Recorded(), (std::map<std::uint64_t, detail::ChangeCategories>{{0, kGeometryChange}}));
  // The hole has to be turned along with the outer loop and still be subtracted: 1 - 0.25 = 0.75.
  EXPECT_NEAR(plain.Area(Transform::Identity()), 0.75, 1e-12);
  // Every loop now runs the other way: each use starts where the next one ends.
  for (const Loop& loop : plain.Loops()) {
    const std::vector<EdgeUse> uses = loop.EdgeUses();
    for (std::size_t i = 0; i < uses.size(); ++i) {
      // The modulo closes the ring: with four uses, the end of use 3 is compared with the start of
      // use 0. Turning the order of the uses round without also flipping their direction would
      // break this chain.
      EXPECT_EQ(uses[i].End(), uses[(i + 1) % uses.size()].Start());
    }
  }

  ASSERT_TRUE(textured.Reverse(op).has_value());
  // The stored matrix must equal the resolved one exactly; the coordinates at the probes are then
  // checked with a tolerance, since they pass through a different projection than before.
  EXPECT_EQ(textured.TexturePlacement(), resolved);
  for (std::size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectNear(textured.TextureCoordinates(probes[i]), uvBefore[i], 1e-9);
  }

  // Reversing twice restores every loop order and reversed flag.
  ASSERT_TRUE(plain.Reverse(op).has_value());
  const StateSnapshot twice = Snapshot(state());
  // The loop and edge use ids come from the earlier snapshot and index both snapshots, so a
  // reversal that replaced the records by new ones instead of changing them in place would fail
  // here.
  for (EntityId loop : before.records[plain.Id().GetValue()].As<detail::FaceData>().loops) {
    EXPECT_TRUE(twice.records[loop.GetValue()].Payload() == before.records[loop.GetValue()].Payload());
    for (EntityId use : before.records[loop.GetValue()].As<detail::LoopData>().edge_uses) {
      EXPECT_TRUE(twice.records[use.GetValue()].Payload() == before.records[use.GetValue()].Payload());
    }
  }
  // The operation now holds two reversals of the plain face and one of the textured face, and one
  // undo must lead back to the snapshot taken before it began.
  ExpectUndoRedoRoundTrip(op, before);
}

TEST_F(FaceTest, ReverseRefusals) {
  const Face face = AddFace(Square(0, 0, 1));
  const Face erased = AddFace(Square(2, 0, 1));
  {
    // Deleted directly through the writer during the build. The handle keeps its id, which the
    // refusal then reports.
    detail::MutationWriter w(state());
    w.DeleteFace(erased.Id());
    w.Commit();
  }
  FinishBuild();
  auto op = Begin();
  // The operation is open at this point, so the refusal is due to the deleted face alone.
  EXPECT_EQ(erased.Reverse(op).error(), ModelError(ModelError::kInvalidEntity, "face is deleted", {erased.Id()}));
  // The orphan carries the id of a live face, yet the operation does not count as its active one,
  // and the error lists no ids.
  EXPECT_EQ(OrphanOf<Face>(face.Id()).Reverse(op).error(),
            ModelError(ModelError::kInvalidOperation, "reversing a face requires the active operation"));
  ASSERT_TRUE(op.Commit().has_value());
  // The operation object still exists after its commit but is no longer active. The normal checked
  // next shows that the refused call left the face as it was.
  EXPECT_EQ(face.Reverse(op).error(), ModelError(ModelError::kInvalidOperation, "reversing a face requires the active operation"));
  EXPECT_EQ(*face.Normal(), (Vector{0, 0, 1}));
}

TEST_F(FaceTest, SetTexturePlacementStoresFiniteInvertibleMatrices) {
  const Face face = AddFace(Square(0, 0, 1));
  const Face erased = AddFace(Square(2, 0, 1));
  {
    detail::MutationWriter w(state());
    w.DeleteFace(erased.Id());
    w.Commit();
  }
  FinishBuild();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    UvTransform placement;
    bool accepted;
  };
  // The accepted matrices have determinants 1, 6 and 1. A determinant of 1e-16 is refused although
  // it is not zero, so the test is against a threshold. In the last case every entry is finite,
  // but 1e200 * 1e200 exceeds the range of a double, so the determinant itself must be checked for
  // being finite as well.
  const Case cases[] = {
      {"identity is stored as given", UvTransform{}, true},
      {"scaled and moved", Matrix({2, 0, 0, 0, 3, 0, 5, 6, 1}), true},
      {"perspective", Matrix({1, 0, 0.01, 0, 1, 0.02, 0, 0, 1}), true},
      {"determinant 1e-16", Matrix({1e-16, 0, 0, 0, 1, 0, 0, 0, 1}), false},
      {"infinite entry", Matrix({1, 0, 0, 0, 1, 0, inf, 0, 1}), false},
      {"NaN entry", Matrix({1, 0, 0, 0, std::nan(""), 0, 0, 0, 1}), false},
      {"determinant overflows", Matrix({1e200, 0, 0, 0, 1e200, 0, 0, 0, 1e200}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = Begin();
    const auto result = face.SetTexturePlacement(op, c.placement);
    if (c.accepted) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      // Read back unchanged, the identity included: SetTexturePlacement() does not turn it into
      // "no placement". PositionTexture() does drop a result that equals the default projection.
      EXPECT_EQ(face.TexturePlacement(), c.placement);
      EXPECT_EQ(Recorded(), (std::map<std::uint64_t, detail::ChangeCategories>{
                                {0, kMaterialChange | kGeometryPaintChange}}));
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(),
                ModelError(ModelError::kTransform, "texture placement must be finite and invertible", {face.Id()}));
      EXPECT_FALSE(face.TexturePlacement().has_value());
      EXPECT_TRUE(NothingRecorded());
    }
    // Takes the accepted matrix back, so the next case starts from a face without a placement. The
    // check for no placement after a refusal relies on this.
    op.Abort();
  }

  auto op = Begin();
  const UvTransform m = Matrix({2, 0, 0, 0, 2, 0, 0, 0, 1});
  ASSERT_TRUE(face.SetTexturePlacement(op, m).has_value());
  ASSERT_TRUE(op.Commit().has_value());
  auto again = Begin();
  // Storing the value that is already there succeeds but records no change.
  EXPECT_TRUE(face.SetTexturePlacement(again, m).has_value());
  EXPECT_TRUE(NothingRecorded());
  EXPECT_EQ(erased.SetTexturePlacement(again, m).error(),
            ModelError(ModelError::kInvalidEntity, "face is deleted", {erased.Id()}));
  // The operation is already open, but it has recorded nothing so far, so this is also the state
  // its undo has to restore.
  const StateSnapshot before = Snapshot(state());
  ASSERT_TRUE(face.SetTexturePlacement(again, std::nullopt).has_value());
  EXPECT_FALSE(face.TexturePlacement().has_value());
  ExpectUndoRedoRoundTrip(again, before);
  auto closed = Begin();
  ASSERT_TRUE(closed.Commit().has_value());
  EXPECT_EQ(face.SetTexturePlacement(closed, m).error(),
            ModelError(ModelError::kInvalidOperation, "texture placement requires the active operation"));
}

// Each pin ties a point on the face to the texture coordinates it should show. The number of pins
// decides how much freedom the fitted mapping has.
TEST_F(FaceTest, PositionTextureMakesPinsShowTheirCoordinates) {
  const Face face = AddFace(Square(0, 0, 2));
  const Face collinear = AddFace({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  const Material brick = AddMaterial("Brick", {1, 1, 1, 1}, Image(0.5, 0.25));
  FinishBuild();
  {
    auto op = Begin();
    ASSERT_TRUE(face.SetMaterial(op, brick).has_value());
    ASSERT_TRUE(op.Commit().has_value());
  }
  struct Case {
    const char* name;
    std::vector<TexturePin> pins;
  };
  // Two pins: a step of 1 along x becomes a step along v, which takes a turn. Three pins: u grows
  // by 2 over 2 units of x and v by 1 over 2 units of y, so the axes scale separately. Four pins:
  // an affine mapping would put the corner (2, 2) at (1, 1), so the wanted (1.2, 1.1) needs
  // perspective.
  const Case cases[] = {
      {"one pin", {{{0.5, 0.5, 0}, {3, 4}}}},
      {"two pins", {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {0, 1}}}},
      {"three pins", {{{0, 0, 0}, {1, 1}}, {{2, 0, 0}, {3, 1}}, {{0, 2, 0}, {1, 2}}}},
      {"four pins",
       {{{0, 0, 0}, {0, 0}}, {{2, 0, 0}, {1, 0}}, {{2, 2, 0}, {1.2, 1.1}}, {{0, 2, 0}, {0, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = Begin();
    ASSERT_TRUE(face.PositionTexture(op, c.pins).has_value());
    for (const TexturePin& pin : c.pins) ExpectNear(face.TextureCoordinates(pin.point), pin.uv, 1e-9);
    op.Abort();
  }

  // A result that is the default projection is stored as no placement.
  auto op = Begin();
  // A moved placement is stored first. Otherwise the check below would also pass if
  // PositionTexture() had done nothing.
  ASSERT_TRUE(face.SetTexturePlacement(op, Matrix({1, 0, 0, 0, 1, 0, 3, 0, 1})).has_value());
  const Point p{0.4, 0.8, 0};
  const cgmath::Point2<double> defaultUv = TextureCoordinatesAt(p, {0, 0, 1}, {0.5, 0.25}, std::nullopt);
  // Pinning p to the coordinates it has by default undoes the move by 3 and leaves nothing that
  // differs from the default projection.
  const TexturePin home{p, defaultUv};
  ASSERT_TRUE(face.PositionTexture(op, std::span(&home, 1)).has_value());
  EXPECT_FALSE(face.TexturePlacement().has_value());

  // Refusals store nothing.
  const std::vector<TexturePin> five(5, TexturePin{{0, 0, 0}, {0, 0}});
  const std::optional<UvTransform> stored = face.TexturePlacement();
  EXPECT_EQ(face.PositionTexture(op, five).error(),
            ModelError(ModelError::kTransform, "texture placement takes one to four pins"));
  // The pin is the one accepted above; the collinear face is refused because it has no normal to
  // project along. The orphan gets the same error, each with its own face's id.
  EXPECT_EQ(collinear.PositionTexture(op, std::span(&home, 1)).error(),
            ModelError(ModelError::kGeometry, "texture placement requires a valid face", {collinear.Id()}));
  EXPECT_EQ(OrphanOf<Face>(face.Id()).PositionTexture(op, std::span(&home, 1)).error(),
            ModelError(ModelError::kGeometry, "texture placement requires a valid face", {face.Id()}));
  EXPECT_EQ(face.TexturePlacement(), stored);
}

// Data is kept per element and per plugin id. A std::nullopt removes an entry, while an empty
// string is stored like other text.
TEST_F(FaceTest, ElementPluginDataOnFacesAndEdges) {
  const Face face = AddFace(Square(0, 0, 1));
  const Face twin = AddFace(Square(2, 0, 1));
  const Edge edge = EdgeBetween({0, 0, 5}, {1, 0, 5});
  const Group group = AddGroup();
  FinishBuild();
  const StateSnapshot before = Snapshot(state());
  auto op = Begin();
  ASSERT_TRUE(SetElementPluginData(face, op, "a.plugin", std::string("one")).has_value());
  ASSERT_TRUE(SetElementPluginData(face, op, "b.plugin", std::string("two")).has_value());
  ASSERT_TRUE(SetElementPluginData(edge, op, "a.plugin", std::string("")).has_value());
  EXPECT_EQ(face.PluginData("a.plugin"), "one");
  // A shortened id must find nothing: ids match as a whole, not by prefix.
  EXPECT_FALSE(face.PluginData("a.plugi").has_value());
  EXPECT_EQ(face.AllPluginData(),
            (std::map<std::string, std::string>{{"a.plugin", "one"}, {"b.plugin", "two"}}));
  EXPECT_EQ(edge.PluginData("a.plugin"), "") << "an empty text is a value";
  EXPECT_TRUE(twin.AllPluginData().empty());
  // Three edits on a face and an edge still give one entry with a single category.
  EXPECT_EQ(Recorded(), (std::map<std::uint64_t, detail::ChangeCategories>{{0, kNameChange}}));

  ASSERT_TRUE(SetElementPluginData(face, op, "a.plugin", std::nullopt).has_value());
  ASSERT_TRUE(SetElementPluginData(face, op, "b.plugin", std::nullopt).has_value());
  EXPECT_TRUE(face.AllPluginData().empty());
  // The map itself must be gone, not merely empty, so that the face looks the same as one that
  // never had plugin data.
  EXPECT_EQ(state().RecordAt(face.Id()).As<detail::FaceData>().PluginData(), nullptr)
      << "a face whose last entry is removed keeps no map";

  EXPECT_EQ(SetElementPluginData(face, op, "", std::string("x")).error(),
            ModelError(ModelError::kInvalidOperation, "plugin data needs a plugin id"));
  EXPECT_EQ(SetElementPluginData(group, op, "a.plugin", std::string("x")).error(),
            ModelError(ModelError::kInvalidOperation, "only faces and edges hold this plugin data"));
  EXPECT_EQ(SetElementPluginData(OrphanOf<Face>(face.Id()), op, "a.plugin", std::string("x")).error(),
            ModelError(ModelError::kInvalidOperation, "invalid plugin data operation"));
  // The entries on the face have cancelled out by now. The empty text on the edge remains, so the
  // undo still has something to take back.
  ExpectUndoRedoRoundTrip(op, before);
  ASSERT_TRUE(model.Undo().has_value());
  auto erase = Begin();
  {
    detail::MutationWriter w(state());
    w.DeleteFace(face.Id());
    w.Commit();
  }
  // The face was deleted within this still open operation, so the operation is valid and the face
  // is the cause. Further down the edge is intact and the committed operation is the cause; both
  // give the same error.
  EXPECT_EQ(SetElementPluginData(face, erase, "a.plugin", std::string("x")).error(),
            ModelError(ModelError::kInvalidOperation, "invalid plugin data operation"));
  ASSERT_TRUE(erase.Commit().has_value());
  EXPECT_EQ(SetElementPluginData(edge, erase, "a.plugin", std::string("x")).error(),
            ModelError(ModelError::kInvalidOperation, "invalid plugin data operation"));
}

}  // namespace
}  // namespace model::testing
