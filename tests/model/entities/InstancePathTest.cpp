// Instance paths: building, refusals, validity across erase and undo, parents, equality and
// world transformations through nested transformed containers.
#include <gtest/gtest.h>

#include <numbers>

#include "model/InstancePath.h"
#include "model/support/AccessorsFixture.h"

namespace model::testing {
namespace {

// A quarter turn about z takes (1, 0, 0) to (0, 1, 0). Its cosine is not exactly 0 in floating
// point, which is why world points are compared with a tolerance.
constexpr double kQuarter = std::numbers::pi / 2;

void ExpectNearPoint(const Point& a, const Point& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

/// Root context: group G (moved by (1,0,0)) and group M (mirrored in x); inside G an
/// instance I of definition D (quarter turn about z); inside D an instance J of definition
/// E (scaled by 2) and a face; inside M another instance K of D (moved by (0,0,5)); in the
/// root also a loose edge and an instance R of D.
class PathTest : public AccessorModel {
 protected:
  PathTest() {
    G = AddGroup(Transform::Translation({1, 0, 0}), 0, &g);
    M = AddGroup(Transform::Scaling(-1, 1, 1), 0, &m);
    D = AddDefinition("D");
    E = AddDefinition("E");
    I = AddInstance(D.definition, Transform::Rotation({0, 0, 1}, kQuarter), g.context);
    J = AddInstance(E.definition, Transform::Scaling(2, 2, 2), D.context);
    K = AddInstance(D.definition, Transform::Translation({0, 0, 5}), m.context);
    R = AddInstance(D.definition, Transform::Identity(), 0);
    faceInD = AddFace(Square(0, 0, 1), {}, D.context);
    rootEdge = EdgeBetween({0, 0, 0}, {0, 0, 1});
    FinishBuild();
  }

  // For lists that are expected to form a path. Tests of refusals call InstancePath::Make()
  // directly and look at the error.
  InstancePath Path(const std::vector<DrawingElement>& elements) {
    auto path = InstancePath::Make(model, elements);
    EXPECT_TRUE(path.has_value()) << path.error().message;
    return *path;
  }
  InstancePath RootPath() { return *InstancePath::Root(model); }

  // A slot gives the context in which the contents of a group or definition live; the handles
  // below are what paths are made of.
  DefinitionSlot g, m, D, E;
  Group G, M;
  ComponentInstance I, J, K, R;
  Face faceInD;
  Edge rootEdge;
};

TEST_F(PathTest, WorldTransformationsThroughNestedContainers) {
  struct Case {
    const char* name;
    std::vector<DrawingElement> elements;
    Point local;
    Point world;
  };
  // The innermost transform applies first. For {G, I, J}: (1, 0, 0) is scaled to (2, 0, 0), turned
  // to (0, 2, 0) and moved to (1, 2, 0). For {M, K}: (1, 2, 3) is moved to (1, 2, 8) and mirrored
  // to (-1, 2, 8). D appears under G, under M and in the root, so the result has to depend on the
  // path and not on the definition.
  const Case cases[] = {
      {"root", {}, {1, 2, 3}, {1, 2, 3}},
      {"inside a moved group", {G}, {0, 0, 0}, {1, 0, 0}},
      {"turned instance in a moved group", {G, I}, {1, 0, 0}, {1, 1, 0}},
      {"scaled instance deeper still", {G, I, J}, {1, 0, 0}, {1, 2, 0}},
      {"a leaf adds nothing", {G, I, faceInD}, {1, 0, 0}, {1, 1, 0}},
      {"same definition through a mirror", {M, K}, {1, 2, 3}, {-1, 2, 8}},
      {"scaled instance through the mirror", {M, K, J}, {1, 0, 0}, {-2, 0, 5}},
      {"same definition placed in the root", {R}, {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InstancePath path = Path(c.elements);
    ASSERT_TRUE(path.IsValid());
    ExpectNearPoint(path.Transformation().ApplyPoint(c.local), c.world);
  }
}

// A path consists of container steps and at most one leaf. Without a leaf it names the drawing
// context inside its last step, or the root context if it has no steps.
TEST_F(PathTest, MakeNamesContextsAndLeaves) {
  const InstancePath root = Path({});
  EXPECT_TRUE(root.IsRoot());
  EXPECT_EQ(root, RootPath());
  EXPECT_EQ(root.Context().Context(), 0u);

  const InstancePath insideG = Path({G});
  EXPECT_FALSE(insideG.HasLeaf());
  EXPECT_EQ(insideG.Steps().size(), 1u);
  EXPECT_EQ(insideG.Context().Context(), g.context) << "a list ending in a group names its inside";

  const InstancePath face = Path({G, I, faceInD});
  ASSERT_TRUE(face.HasLeaf());
  EXPECT_EQ(*face.Leaf(), faceInD);
  // The face is the leaf and is not counted among the steps.
  EXPECT_EQ(face.Steps().size(), 2u);
  EXPECT_FALSE(face.Context().State().lock()) << "a complete path names no context";

  const InstancePath edge = Path({rootEdge});
  EXPECT_TRUE(edge.HasLeaf());
  EXPECT_TRUE(edge.Steps().empty());
  EXPECT_FALSE(edge.IsRoot());

  // Make() takes a group at the end of a list as a step, so WithLeaf() is the way to name the
  // group itself instead of its inside.
  const auto groupLeaf = RootPath().WithLeaf(G);
  ASSERT_TRUE(groupLeaf.has_value());
  EXPECT_TRUE(groupLeaf->Steps().empty()) << "a group may itself be the leaf";
  EXPECT_EQ(*groupLeaf->Leaf(), G);
}

TEST_F(PathTest, BuildingRefusals) {
  Model other = Model::CreateEmpty();
  // Same id as G but the state of another model, so a check by id alone would wrongly accept it.
  const Group foreignGroup(other.State(), G.Id());
  struct Case {
    const char* name;
    std::expected<InstancePath, ModelError> result;
    ModelError error;
  };
  const InstancePath complete = Path({G, I, faceInD});
  // Each result is computed while the table is built. Expected errors carry the id of the element
  // that was refused: {G, K, faceInD} reports K, which lives in M and not in G, and never gets as
  // far as the face. In {G, I, faceInD, J} the face is not last, so it is refused as a step and
  // not as a leaf.
  const Case cases[] = {
      {"leaf outside the instance's definition", InstancePath::Make(model, {R, rootEdge}),
       ModelError(ModelError::kInvalidEntity, "path leaf does not belong to the current drawing context",
                  {rootEdge.Id()})},
      {"step of another model", RootPath().Append(foreignGroup),
       ModelError(ModelError::kInvalidEntity, "path step must be a valid container from the same model", {G.Id()})},
      {"a face as a step", RootPath().Append(faceInD),
       ModelError(ModelError::kInvalidEntity, "path step must be a valid container from the same model",
                  {faceInD.Id()})},
      {"step in another context", RootPath().Append(I),
       ModelError(ModelError::kInvalidEntity, "container does not belong to the current drawing context", {I.Id()})},
      {"step after a leaf", complete.Append(J),
       ModelError(ModelError::kInvalidEntity, "cannot append to an invalid or leaf path", {J.Id()})},
      {"second leaf, even the same one", complete.WithLeaf(faceInD),
       ModelError(ModelError::kInvalidEntity, "cannot attach a leaf to an invalid or complete path", {faceInD.Id()})},
      {"leaf of another model", RootPath().WithLeaf(foreignGroup),
       ModelError(ModelError::kInvalidEntity, "path leaf must be valid and belong to the same model", {G.Id()})},
      {"leaf in another context", Path({G}).WithLeaf(faceInD),
       ModelError(ModelError::kInvalidEntity, "path leaf does not belong to the current drawing context",
                  {faceInD.Id()})},
      {"definition as a leaf", RootPath().WithLeaf(D.definition),
       ModelError(ModelError::kInvalidEntity, "path leaf does not belong to the current drawing context",
                  {D.definition.Id()})},
      {"make stops at the first bad step", InstancePath::Make(model, {G, K, faceInD}),
       ModelError(ModelError::kInvalidEntity, "container does not belong to the current drawing context", {K.Id()})},
      {"make refuses a step of another model", InstancePath::Make(model, {foreignGroup, I}),
       ModelError(ModelError::kInvalidEntity, "path step must be a valid container from the same model", {G.Id()})},
      {"make refuses a face midway", InstancePath::Make(model, {G, I, faceInD, J}),
       ModelError(ModelError::kInvalidEntity, "path step must be a valid container from the same model",
                  {faceInD.Id()})},
      {"make refuses a leaf in the wrong context", InstancePath::Make(model, {G, I, J, faceInD}),
       ModelError(ModelError::kInvalidEntity, "path leaf does not belong to the current drawing context",
                  {faceInD.Id()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result.has_value());
    EXPECT_EQ(c.result.error(), c.error);
  }
  // This has to follow the table, whose foreign group was made from the state of this model.
  // Moving the model away leaves nothing to build a root path from.
  Model moved = std::move(other);
  EXPECT_EQ(InstancePath::Root(other).error(), ModelError(ModelError::kInvalidEntity, "model is not valid"));
}

// Make() has to agree with Append() and WithLeaf() in both the path and the error. The last list
// is the refused one: J leads into E, while the face belongs to D.
TEST_F(PathTest, MakeMatchesTheSameStepsAppendedOneByOne) {
  const std::vector<std::vector<DrawingElement>> lists = {{G},       {G, I},       {G, I, J},         {G, I, faceInD},
                                                          {M, K, J}, {R, faceInD}, {G, I, J, faceInD}};
  for (const std::vector<DrawingElement>& elements : lists) {
    SCOPED_TRACE(elements.size());
    std::expected<InstancePath, ModelError> stepped = RootPath();
    // Stops at the first refusal, so the error kept is that of the first bad element, as Make()
    // reports it.
    for (std::size_t i = 0; stepped && i < elements.size(); ++i) {
      const EntityKind kind = elements[i].Kind();
      // Only a last element that is not a container becomes a leaf. In {G, I, faceInD} the face at
      // index 2 does; in {G, I} both elements are appended as steps.
      const bool leaf = i + 1 == elements.size() && kind != EntityKind::Group && kind != EntityKind::ComponentInstance;
      stepped = leaf ? stepped->WithLeaf(elements[i]) : stepped->Append(elements[i]);
    }
    const std::expected<InstancePath, ModelError> made = InstancePath::Make(model, elements);
    // Must stop the test on a mismatch, because the branches below read a value or an error from
    // both results.
    ASSERT_EQ(made.has_value(), stepped.has_value());
    if (made) {
      EXPECT_EQ(*made, *stepped);
      EXPECT_EQ(made->IsValid(), stepped->IsValid());
    } else {
      EXPECT_EQ(made.error(), stepped.error());
    }
  }
}

// A path stores no validity of its own that could go stale: the same objects turn invalid with the
// erase and valid again with the undo.
TEST_F(PathTest, ValidityFollowsTheModelThroughEraseAndUndo) {
  const InstancePath insideG = Path({G});
  const InstancePath deep = Path({G, I, faceInD});
  auto op = Begin();
  // Not yet committed, and the paths must already notice. An invalid path answers with harmless
  // values: no context, the identity and no parent.
  Erase(G);
  EXPECT_FALSE(insideG.IsValid());
  EXPECT_FALSE(deep.IsValid());
  EXPECT_FALSE(insideG.Context().State().lock());
  EXPECT_EQ(insideG.Transformation(), Transform::Identity());
  EXPECT_FALSE(insideG.Parent().has_value());
  EXPECT_EQ(insideG.Append(I).error().message, "cannot append to an invalid or leaf path");
  // This question concerns the model and not the path, so it is still answered while the path is
  // invalid.
  EXPECT_TRUE(insideG.HasOpenOperation());
  ASSERT_TRUE(op.Commit().has_value());
  EXPECT_FALSE(insideG.HasOpenOperation());
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_TRUE(insideG.IsValid());
  EXPECT_TRUE(deep.IsValid());
  ExpectNearPoint(insideG.Transformation().ApplyPoint({0, 0, 0}), {1, 0, 0});

  // The leaf leaving its context also invalidates the path.
  auto erase = Begin();
  {
    detail::MutationWriter w(state());
    w.DeleteFace(faceInD.Id());
    w.Commit();
  }
  EXPECT_FALSE(deep.IsValid());
  EXPECT_TRUE(Path({G, I}).IsValid());
}

TEST_F(PathTest, ParentsAndEquality) {
  const InstancePath leafPath = Path({G, I, faceInD});
  const InstancePath inner = Path({G, I});
  const InstancePath outer = Path({G});
  // The parent of a path with a leaf drops the leaf and keeps both steps; after that each call
  // drops one step until the root, which has no parent.
  EXPECT_EQ(leafPath.Parent(), inner);
  EXPECT_EQ(inner.Parent(), outer);
  EXPECT_EQ(outer.Parent(), RootPath());
  EXPECT_TRUE(outer.Parent()->IsRoot());
  EXPECT_FALSE(RootPath().Parent().has_value());

  EXPECT_EQ(Path({G, I}), *RootPath().Append(G)->Append(I)) << "built apart, equal";
  EXPECT_NE(inner, leafPath);
  EXPECT_NE(inner, Path({M, K}));
  Model other = Model::CreateEmpty();
  // Both are root paths without steps or leaf, so the model alone makes them differ.
  EXPECT_NE(RootPath(), *InstancePath::Root(other));
  // Validity plays no part: two paths built apart stay equal once both are invalid.
  const InstancePath again = Path({G, I});
  auto op = Begin();
  Erase(G);
  EXPECT_FALSE(inner.IsValid());
  EXPECT_EQ(inner, again);
  EXPECT_NE(inner, leafPath);
}

TEST_F(PathTest, RevisionAndOpenOperation) {
  const InstancePath path = Path({G});
  EXPECT_EQ(path.ModelRevision(), model.GetRevision());
  EXPECT_FALSE(path.HasOpenOperation());
  {
    auto op = Begin();
    EXPECT_TRUE(path.HasOpenOperation());
    ASSERT_TRUE(G.SetName(op, "renamed").has_value());
    ASSERT_TRUE(op.Commit().has_value());
  }
  // The rename was committed after the path was built, so the path must read the current revision
  // and not one remembered from its creation.
  EXPECT_EQ(path.ModelRevision(), model.GetRevision());
  // Declared outside the block so that it outlives the model it was made from. The path does not
  // keep that model alive: afterwards it has no revision and no open operation, and its
  // transformation is the identity.
  std::optional<InstancePath> orphan;
  {
    Model closing = Model::CreateEmpty();
    orphan = *InstancePath::Root(closing);
    EXPECT_TRUE(orphan->ModelRevision().has_value());
  }
  EXPECT_FALSE(orphan->ModelRevision().has_value());
  EXPECT_FALSE(orphan->IsValid());
  EXPECT_FALSE(orphan->HasOpenOperation());
  EXPECT_EQ(orphan->Transformation(), Transform::Identity());
}

}  // namespace
}  // namespace model::testing
