// The input point's interpreting accessors over hand-made inference lists (which inference
// each one reads, skipping those left without a value), its context test, the view's lock from
// an input point, and a pick on a view without a model.
#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/InputPoint.h"
#include "viewport/View.h"

namespace viewport {
namespace {

using namespace detail;  // NOLINT(google-build-using-namespace): the inference alternatives
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;
using Kind = InferenceKind;

// A conversion that throws while an alternative is being made in place, which leaves the
// variant without a value.
struct ThrowingLabel {
  // The throw comes from the conversion to std::string, so it happens while the variant is
  // building its new alternative and not while the argument is being made. An exception thrown
  // earlier would leave the old alternative untouched.
  operator std::string() const { throw std::runtime_error("no label"); }  // NOLINT(google-explicit-constructor)
};

// Returns a variant whose valueless_by_exception() is true. It starts as an on-edge inference,
// then emplace destroys that value and fails to build the replacement. Returning the variant keeps
// the state, so the result can go straight into an inference list.
Inference Valueless() {
  Inference inference = OnEdgeInference{};
  try {
    // The alternative has to be built inside the variant here. Assigning a finished
    // CustomInference would throw before the variant was touched, and it would still hold the
    // on-edge inference.
    inference.emplace<CustomInference>(ThrowingLabel{});
  } catch (const std::runtime_error&) {
  }
  return inference;
}

// A translation along x that serves as a tag: each case gives its inferences different amounts, so
// the transform an accessor returns tells which inference it was read from.
Affine Moved(double x) { return Affine::Translation({x, 0, 0}); }

// A root edge and, inside a group moved to (0, 8, 0), an edge and a face 1 above its floor.
struct Model {
  // Takes the finished model over by value. The paths and handles stay default-made until
  // MakeModel fills them in.
  explicit Model(model::Model built) : model(std::move(built)) {}
  model::Model model;
  model::InstancePath root;
  model::InstancePath inGroup;
  model::Vertex rootStart;
  model::Edge rootEdge;
  model::Edge innerEdge;
  model::Face innerFace;
};

// Builds the model and keeps the builder's handles, so that tests can compare accessor results
// with them. The result lives on the heap, so the model keeps one address for as long as the tests
// use paths and handles into it.
std::unique_ptr<Model> MakeModel() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities& root = b.RootContext();
  // Held in a variable because the start vertex is both an end of the root edge and the vertex
  // that the endpoint cases expect back.
  const model::Vertex start = b.AddVertex(root, {0, 0, 0});
  const model::Edge rootEdge = b.AddEdge(root, start, b.AddVertex(root, {1, 0, 0}), std::nullopt, {});
  const model::ComponentDefinition inner = b.AddDefinition("", {});
  const model::Edge innerEdge = b.AddEdge(inner.Entities(), b.AddVertex(inner.Entities(), {5, 0, 0}),
                                          b.AddVertex(inner.Entities(), {6, 0, 0}), std::nullopt, {});
  // The plane tests depend on this placement: the first start vertex of the outer loop is (0, 0,
  // 1) in the definition's own coordinates, before any transform.
  const model::Face innerFace =
      model::testing::AddPolygonFace(b, inner.Entities(), model::testing::Rectangle(0, 0, 2, 2, 1));
  const model::Group group =
      b.AddGroup(root, "", inner, Affine::Translation({0, 8, 0}), std::nullopt, model::Visibility::Visible);
  auto m = std::make_unique<Model>(*b.Finish());
  // The root path is made from the model in its final place, after the move into the struct, and
  // the group path is then extended from it. Both steps therefore have to follow the construction
  // of m.
  m->root = *model::InstancePath::Root(m->model);
  m->inGroup = *m->root.Append(group);
  m->rootStart = start;
  m->rootEdge = rootEdge;
  m->innerEdge = innerEdge;
  m->innerFace = innerFace;
  return m;
}

// Makes a valid point directly from a record, without a pick, so a test controls exactly what the
// accessors see. The list is taken in order, and the optional face is stored apart from it, as the
// fallback that the face accessors read.
InputPoint Solved(std::vector<Inference> inferences, std::optional<OnFaceInference> face = std::nullopt) {
  InputPointData record;
  record.valid = true;
  // The lock test expects this position back as the origin of a face lock, and the draw test aims
  // its camera at it. Changing it means changing both.
  record.position = {4, 5, 6};
  record.freedom = 1;
  record.inferences = std::move(inferences);
  record.face = std::move(face);
  return InputPoint(std::move(record));
}

TEST(InputPointAccessors, AnEmptyPointAnswersNothing) {
  const InputPoint point;
  EXPECT_FALSE(point.IsDisplayable());
  EXPECT_TRUE(point.InferenceKinds().empty());
  EXPECT_EQ(point.Mode(), 3u);
  EXPECT_EQ(point.Label(), "");
  EXPECT_EQ(point.Position(), (P3{0, 0, 0}));
  EXPECT_EQ(point.Transform(), Affine::Identity());
  // One check covers seven optionals: a value in any of them makes the whole expression true and
  // fails the test.
  EXPECT_FALSE(point.Vertex() || point.Edge() || point.Face() || point.FacePlane() || point.FaceTransform() ||
               point.FaceEntityPath() || point.EntityPath());
  // Even a default-made path, which names nothing, does not match an empty point.
  EXPECT_FALSE(point.IsInContext(model::InstancePath{}));
}

TEST(InputPointAccessors, Displayable) {
  struct Case {
    const char* name;
    InputPoint point;
    bool displayable;
  };
  // The two fixed points differ only in their source. Fixing from a valid point makes the result
  // displayable without any inference, while fixing from an empty one does not.
  InputPoint fixedFromValid;
  fixedFromValid.AssignFixed(InputPoint(P3{1, 2, 3}));
  InputPoint fixedFromEmpty;
  fixedFromEmpty.AssignFixed(InputPoint());
  InputPoint invalidWithEndpoint = Solved({EndpointInference{}});
  // A copy of the record with only the valid flag changed. The endpoint is still listed, so the
  // false result for this case can come only from validity.
  InputPointData invalid = invalidWithEndpoint.Record();
  invalid.valid = false;
  const std::vector<Case> cases = {
      {"a position alone", InputPoint(P3{1, 2, 3}), false},
      {"fixed from a valid point, no inferences", fixedFromValid, true},
      {"fixed from an empty point", fixedFromEmpty, false},
      {"on the red axis from a point", Solved({RedAxisInference{}, FromPointInference{}}), true},
      {"on a guide line only", Solved({OnLineInference{}}), false},
      {"an endpoint", Solved({EndpointInference{}}), true},
      {"an endpoint while not valid", InputPoint(invalid), false},
      {"an empty list", Solved({}), false},
      {"a valueless inference, then an endpoint", Solved({Valueless(), EndpointInference{}}), true},
      {"a valueless inference alone", Solved({Valueless()}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.point.IsDisplayable(), c.displayable);
  }
  // Assigning from an empty point leaves the target neither valid nor fixed, so the fixed flag
  // follows the source's validity and not the mere call.
  EXPECT_FALSE(fixedFromEmpty.IsValid());
  EXPECT_FALSE(fixedFromEmpty.Record().fixed);
  EXPECT_TRUE(fixedFromValid.Record().fixed);
}

TEST(InputPointAccessors, KindsAndHasInferenceSkipAValuelessInference) {
  const InputPoint point = Solved({Valueless(), OnEdgeInference{}, Valueless(), BlueAxisInference{}});
  // Checks the premise first: the valueless entry must still be in the stored list. Had it been
  // dropped or repaired on the way in, the expectations below would pass without testing the
  // skipping.
  ASSERT_TRUE(point.Candidates().front().valueless_by_exception());
  // Four entries give two kinds, in list order. The valueless ones leave no placeholder behind.
  EXPECT_EQ(point.InferenceKinds(), (std::vector<Kind>{Kind::OnEdge, Kind::BlueAxis}));
  EXPECT_TRUE(point.HasInference(Kind::BlueAxis));
  // The alternative whose construction failed must not be reported, and a valueless entry must not
  // pass for None either.
  EXPECT_FALSE(point.HasInference(Kind::Custom));
  EXPECT_FALSE(point.HasInference(Kind::None));
}

TEST(InputPointAccessors, EdgeVertexPathAndTransformReadTheFirstThatCarriesOne) {
  const auto m = MakeModel();
  // Each accessor searches the list on its own, so one point can answer from several inferences.
  // With a face first and an endpoint second, path and transform come from the face, Moved(3),
  // while edge and vertex come from the endpoint.
  const model::Edge a = m->rootEdge;
  const model::Edge b = m->innerEdge;
  struct Case {
    const char* name;
    std::vector<Inference> inferences;
    std::optional<model::Edge> edge;
    std::optional<model::Vertex> vertex;
    std::optional<model::InstancePath> path;
    Affine transform;
  };
  // The transform goes with the path: a perpendicular without a path is passed over although it
  // holds Moved(9), and the next inference supplies both. If no inference carries a path, the
  // transform is the identity.
  const std::vector<Case> cases = {
      {"midpoint then endpoint: the midpoint's",
       {MidpointInference{a, m->root, Moved(1)}, EndpointInference{m->rootStart, b, m->inGroup, Moved(2)}},
       a,
       m->rootStart,
       m->root,
       Moved(1)},
      {"on face then endpoint: the face's path, the endpoint's edge",
       {OnFaceInference{m->innerFace, m->inGroup, Moved(3), {0, 0, 1}},
        EndpointInference{m->rootStart, a, m->root, Moved(2)}},
       a,
       m->rootStart,
       m->inGroup,
       Moved(3)},
      {"perpendicular without edge or path, then on edge",
       {PerpendicularInference{std::nullopt, std::nullopt, Moved(9), V3{1, 0, 0}},
        OnEdgeInference{b, m->inGroup, Moved(4)}},
       b,
       std::nullopt,
       m->inGroup,
       Moved(4)},
      {"perpendicular with edge and path",
       {PerpendicularInference{a, m->root, Moved(5), std::nullopt}},
       a,
       std::nullopt,
       m->root,
       Moved(5)},
      {"perpendicular with an empty path, then free: the free one's",
       {PerpendicularInference{std::nullopt, std::nullopt, Moved(9), V3{0, 1, 0}}, FreeInference{m->inGroup, Moved(6)}},
       std::nullopt,
       std::nullopt,
       m->inGroup,
       Moved(6)},
      {"origin: path and transform, no edge",
       {OriginInference{m->root, Moved(7)}},
       std::nullopt,
       std::nullopt,
       m->root,
       Moved(7)},
      {"axes and guide lines carry none",
       {RedAxisInference{}, OnLineInference{}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       Affine::Identity()},
      {"a valueless inference is skipped by all",
       {Valueless(), IntersectionInference{b, m->inGroup, Moved(8)}},
       b,
       std::nullopt,
       m->inGroup,
       Moved(8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InputPoint point = Solved(c.inferences);
    EXPECT_EQ(point.Edge(), c.edge);
    EXPECT_EQ(point.Vertex(), c.vertex);
    EXPECT_EQ(point.EntityPath(), c.path);
    EXPECT_EQ(point.Transform(), c.transform);
  }
}

TEST(InputPointAccessors, FaceAccessorsPreferTheFirstOnFaceOverTheStoredFace) {
  const auto m = MakeModel();
  // The stored and the listed face share one handle but differ in path, transform and normal, so
  // those three show which of them was read.
  const OnFaceInference stored{m->innerFace, m->inGroup, Affine::Translation({0, 8, 0}), {0, 0, 3}};
  const OnFaceInference listed{m->innerFace, m->root, Affine::Translation({10, 0, 0}), {0, 0, -1}};

  // Neither list entry is an on-face inference, so all four accessors fall back to the stored
  // face. The normal keeps its length of 3 and is not normalized.
  const InputPoint storedOnly = Solved({Valueless(), EndpointInference{}}, stored);
  EXPECT_EQ(storedOnly.Face(), m->innerFace);
  EXPECT_EQ(storedOnly.FaceTransform(), stored.transform);
  EXPECT_EQ(storedOnly.FaceEntityPath(), m->inGroup);
  // Through the outer loop's first start vertex (0, 0, 1), moved; the normal as stored.
  EXPECT_EQ(storedOnly.FacePlane(), (cgmath::Plane3<double>{{0, 8, 1}, {0, 0, 3}}));

  // The on-face inference wins although it is second in the list and a stored face exists. Its
  // plane passes through (0, 0, 1) moved by (10, 0, 0), which is (10, 0, 1).
  const InputPoint both = Solved({EndpointInference{}, listed}, stored);
  EXPECT_EQ(both.FaceTransform(), listed.transform);
  EXPECT_EQ(both.FaceEntityPath(), m->root);
  EXPECT_EQ(both.FacePlane(), (cgmath::Plane3<double>{{10, 0, 1}, {0, 0, -1}}));

  // A face handle that resolves to nothing has no plane.
  const InputPoint unresolved = Solved({OnFaceInference{}});
  // Face() hands out the handle as it is, without resolving it. Only FacePlane() needs the face's
  // geometry, so only it comes back empty.
  EXPECT_TRUE(unresolved.Face().has_value());
  EXPECT_FALSE(unresolved.FacePlane().has_value());
}

TEST(InputPointAccessors, IsInContext) {
  const auto m = MakeModel();
  const model::Edge a = m->rootEdge;
  const model::Edge b = m->innerEdge;
  // Used both as a list entry, where it takes part in the decision, and as the stored face, which
  // counts only when no listed inference takes part.
  const OnFaceInference faceInGroup{m->innerFace, m->inGroup, Affine::Identity(), {0, 0, 1}};
  struct Case {
    const char* name;
    InputPoint point;
    bool inRoot;
    bool inGroup;
  };
  // The edge lies in the group, so this point would be in the group's context if it were valid.
  // The cleared flag alone must turn both answers to false.
  InputPointData notValid = Solved({OnEdgeInference{b, m->inGroup, {}}}).Record();
  notValid.valid = false;
  const std::vector<Case> cases = {
      {"not valid", InputPoint(notValid), false, false},
      {"only an origin, no stored face", Solved({OriginInference{m->root, {}}}), false, false},
      {"an empty list, no stored face", Solved({}), false, false},
      {"an endpoint in the root, a face in the group", Solved({EndpointInference{{}, a, m->root, {}}, faceInGroup}),
       false, false},
      {"all in the group", Solved({OnEdgeInference{b, m->inGroup, {}}, faceInGroup}), false, true},
      {"no entity inference: the stored face decides", Solved({RedAxisInference{}}, faceInGroup), false, true},
      {"an entity inference outweighs the stored face", Solved({MidpointInference{a, m->root, {}}}, faceInGroup), true,
       false},
      {"a perpendicular with edge and path takes part",
       Solved({PerpendicularInference{b, m->inGroup, {}, std::nullopt}}), false, true},
      {"a perpendicular without edge does not",
       Solved({PerpendicularInference{std::nullopt, m->root, {}, V3{1, 0, 0}}}, faceInGroup), false, true},
      {"free inferences do not take part", Solved({FreeInference{m->root, {}}}), false, false},
      {"a valueless inference is skipped", Solved({Valueless(), IntersectionInference{b, m->inGroup, {}}}), false,
       true},
  };
  // Every inference that takes part must agree on the path. An endpoint in the root beside a face
  // in the group is therefore in neither context, and a point where nothing takes part and no face
  // is stored is in none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.point.IsInContext(m->root), c.inRoot);
    EXPECT_EQ(c.point.IsInContext(m->inGroup), c.inGroup);
  }
}

// Unlike IsInContext, a point on no entity lies on the path's entities (nothing contradicts
// it), a perpendicular with a path but no edge takes part, and the stored face never counts.
TEST(InputPointAccessors, IsOnEntity) {
  const auto m = MakeModel();
  const model::Edge a = m->rootEdge;
  const model::Edge b = m->innerEdge;
  const OnFaceInference faceInGroup{m->innerFace, m->inGroup, Affine::Identity(), {0, 0, 1}};
  struct Case {
    const char* name;
    InputPoint point;
    bool onRoot;
    bool onGroup;
  };
  // Validity comes before the rule that nothing contradicts the path: a point that is not valid
  // lies on no entity at all.
  InputPointData notValid = Solved({OnEdgeInference{b, m->inGroup, {}}}).Record();
  notValid.valid = false;
  const std::vector<Case> cases = {
      {"not valid", InputPoint(notValid), false, false},
      {"no entity inference", Solved({RedAxisInference{}, FreeInference{m->root, {}}}), true, true},
      {"the stored face does not count", Solved({RedAxisInference{}}, faceInGroup), true, true},
      {"an on-face inference in the group", Solved({faceInGroup}), false, true},
      {"an endpoint in the root, a face in the group", Solved({EndpointInference{{}, a, m->root, {}}, faceInGroup}),
       false, false},
      {"a midpoint and an intersection in the root",
       Solved({MidpointInference{a, m->root, {}}, IntersectionInference{a, m->root, {}}}), true, false},
      {"a perpendicular with only a path takes part",
       Solved({PerpendicularInference{std::nullopt, m->inGroup, {}, V3{1, 0, 0}}}), false, true},
      {"a perpendicular without path does not",
       Solved({PerpendicularInference{std::nullopt, std::nullopt, {}, V3{1, 0, 0}}, OnEdgeInference{a, m->root, {}}}),
       true, false},
      {"a valueless inference is skipped", Solved({Valueless(), OnEdgeInference{b, m->inGroup, {}}}), false, true},
  };
  // Asking about both paths separates the outcomes: true for both means that no inference took
  // part, false for both means that the inferences disagree or the point is not valid.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.point.IsOnEntity(m->root), c.onRoot);
    EXPECT_EQ(c.point.IsOnEntity(m->inGroup), c.onGroup);
  }
}

TEST(LockInferenceFromInputPoint, LocksToTheFirstLineElseTheFirstFace) {
  struct Case {
    const char* name;
    std::vector<Inference> inferences;
    InferenceLock lock;
    std::optional<P3> origin;
    std::optional<V3> normal;
    std::optional<V3> perpendicular;
  };
  // The handle and path are left default-made because a face lock takes only the normal from the
  // inference and its origin from the point's position, (4, 5, 6).
  const OnFaceInference face{{}, {}, {}, {0, 1, 0}};
  // The whole list is searched for an axis or a perpendicular to an edge before any face is
  // considered, so a face in front of the red axis still loses. An on-line guide does not count as
  // a line to lock to.
  const std::vector<Case> cases = {
      {"on edge then on the blue axis",
       {OnEdgeInference{}, BlueAxisInference{{1, 2, 3}, {0, 0, 1}}},
       InferenceLock::BlueAxis,
       P3{1, 2, 3},
       {},
       {}},
      {"a face before the red axis: the axis",
       {face, RedAxisInference{{7, 0, 0}, {1, 0, 0}}},
       InferenceLock::RedAxis,
       P3{7, 0, 0},
       {},
       {}},
      {"green axis", {GreenAxisInference{{0, 7, 0}, {0, 1, 0}}}, InferenceLock::GreenAxis, P3{0, 7, 0}, {}, {}},
      {"perpendicular to an edge",
       {PerpendicularToEdgeInference{{1, 1, 1}, {0, 2, 0}}},
       InferenceLock::Perpendicular,
       P3{1, 1, 1},
       {},
       V3{0, 2, 0}},
      {"only on face: its plane through the point", {face}, InferenceLock::Face, P3{4, 5, 6}, V3{0, 1, 0}, {}},
      {"neither", {OnEdgeInference{}, OnLineInference{{1, 1, 1}, {1, 0, 0}}}, InferenceLock::None, {}, {}, {}},
      {"a valueless inference is skipped",
       {Valueless(), GreenAxisInference{{0, 7, 0}, {0, 1, 0}}},
       InferenceLock::GreenAxis,
       P3{0, 7, 0},
       {},
       {}},
      {"valueless only", {Valueless()}, InferenceLock::None, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View view;
    InferenceState& state = view.Inference();
    // Every lock field starts with a stale value that no case expects, so a field that the call
    // forgets to clear shows up. The green axis case, for example, must empty the old normal and
    // perpendicular direction, and a point with nothing to lock to must end the earlier face lock.
    state.lock = InferenceLock::Face;
    state.lockOrigin = P3{9, 9, 9};
    state.lockNormal = V3{1, 0, 0};
    state.perpendicularDirection = V3{0, 0, 1};
    // The remembered edge is not part of the lock and has to survive the call, whatever the
    // outcome.
    state.rememberedEdge = RememberedEdge{{1, 2, 3}, {0, 1, 0}};
    view.LockInferenceFromInputPoint(Solved(c.inferences));
    EXPECT_EQ(state.lock, c.lock);
    EXPECT_EQ(state.lockOrigin, c.origin);
    EXPECT_EQ(state.lockNormal, c.normal);
    EXPECT_EQ(state.perpendicularDirection, c.perpendicular);
    // Stops here if the edge is gone, since the next line dereferences the optional.
    ASSERT_TRUE(state.rememberedEdge.has_value());
    EXPECT_EQ(state.rememberedEdge->anchor, (P3{1, 2, 3}));
  }
}

TEST(InputPointDraw, ASolvedPointDrawsItsMarkersAndAnEmptyOneNothing) {
  View view;
  // The camera looks along the y axis straight at (4, 5, 6), the position of each non-empty point
  // drawn below, so those points are in front of it.
  view.Camera() = model::Camera({4, -10, 6}, {4, 5, 6}, {0, 0, 1}, true, 90.0);
  view.SetSize({100, 100}, {100, 100}, 1.0f);
  Solved({EndpointInference{}}).Draw(view);
  EXPECT_FALSE(view.OverlayItems().empty());
  const std::size_t endpointItems = view.OverlayItems().size();
  // Draw adds to the view's overlay. Without this reset the endpoint's items would still be there,
  // and the check on the empty point would fail.
  view.ResetOverlay();
  InputPoint().Draw(view);
  EXPECT_TRUE(view.OverlayItems().empty());
  InputPoint fixed;
  // A fixed point without inferences still draws something, which matches its being displayable.
  fixed.AssignFixed(InputPoint(P3{4, 5, 6}));
  fixed.Draw(view);
  EXPECT_FALSE(view.OverlayItems().empty());
  view.ResetOverlay();
  Solved({Valueless(), EndpointInference{}}).Draw(view);
  // The valueless entry neither stops the drawing nor adds to it: the count equals that of the
  // endpoint alone.
  EXPECT_EQ(view.OverlayItems().size(), endpointItems);
}

TEST(InputPointPick, AViewWithoutAModelFailsAndEmptiesThePoint) {
  View view;
  // The view gets a size so that the missing model is what the picks fail on. The model made next
  // supplies only a path and is never bound to the view.
  view.SetSize({400, 300}, {400, 300}, 1.0f);
  const auto m = MakeModel();
  InputPoint point = Solved({EndpointInference{}});
  point.AssignFixed(InputPoint(P3{1, 2, 3}));
  using Pick = std::function<std::expected<void, ViewportError>(InputPoint&)>;
  // The three picks take different arguments, so each is wrapped to take just the point. The last
  // one also passes an empty starting point and a default plane, and must still report the missing
  // model.
  const std::vector<std::pair<const char*, Pick>> picks = {
      {"Pick",
       [&](InputPoint& p) {
         return p.Pick(view, m->root, {10, 10});
       }},
      {"PickFrom",
       [&](InputPoint& p) {
         return p.PickFrom(view, m->root, {10, 10}, InputPoint(P3{0, 0, 0}));
       }},
      {"PickFromOnPlane",
       [&](InputPoint& p) {
         return p.PickFromOnPlane(view, m->root, {10, 10}, InputPoint(), cgmath::Plane3<double>{});
       }},
  };
  for (const auto& [name, pick] : picks) {
    SCOPED_TRACE(name);
    // Refills the point before each pick, because the previous one emptied it. Otherwise the
    // checks below would hold for the second and third pick even if they left the point alone.
    point.AssignFixed(InputPoint(P3{1, 2, 3}));
    const auto result = pick(point);
    // Must stop the test on failure, because reading error() from a result that holds a value is
    // undefined.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, 0u);
    EXPECT_EQ(result.error().message, "view has no bound model");
    // A failed pick does not keep the earlier state: the position goes from (1, 2, 3) back to the
    // origin, and the valid and fixed flags are cleared with it.
    EXPECT_FALSE(point.IsValid());
    EXPECT_FALSE(point.Record().fixed);
    EXPECT_EQ(point.Position(), (P3{0, 0, 0}));
    EXPECT_TRUE(point.Candidates().empty());
  }
}

}  // namespace
}  // namespace viewport
