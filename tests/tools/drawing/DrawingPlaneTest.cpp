// The drawing plane at a shape's first point: its normal from locks, faces, edges and contexts,
// the two axes in it, the pixel size, and the pick that keeps the pointer's point in the plane.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "tools/DrawingPlane.h"
#include "viewport/InputPoint.h"
#include "viewport/View.h"

namespace tools {
namespace {

using namespace viewport::detail;  // NOLINT(google-build-using-namespace): the inference alternatives
using viewport::InputPoint;
using Affine = cgmath::Affine3<double>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// The size of each non-zero component in the unit normals of the 45-degree faces: (0, -1, 1) /
// sqrt 2 is (0, -0.7071, 0.7071).
const double kHalfRoot2 = std::sqrt(0.5);

// 90 degrees about z and about x, exactly.
const Affine kAboutZ{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {50, 0, 0}};
// The first three triples are the images of local x, y and z, the last is the move. Local +z
// therefore becomes -y here, while kAboutZ sends x to +y and y to -x. Literal zeros and ones bring
// no sine or cosine rounding into results compared at 1e-12.
const Affine kAboutX{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {60, 0, 0}};

// Uses EXPECT, not ASSERT, so one wrong component still lets the others, and the caller's
// remaining cases, be reported.
void ExpectNear(const V3& got, const V3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-12) << what;
  EXPECT_NEAR(got.y, want.y, 1e-12) << what;
  EXPECT_NEAR(got.z, want.z, 1e-12) << what;
}

/// Faces over shared vertices: each loop lists indexes into `points`; an edge between two
/// vertices is made once and used by every face that runs along it.
class SharedFaces {
 public:
  // Adds one vertex per point in the given order, so an index in a loop is also the index into
  // vertices_.
  SharedFaces(model::ModelBuilder& builder, model::Entities context, std::vector<P3> points)
      : builder_(builder), context_(std::move(context)) {
    for (const P3& p : points) vertices_.push_back(builder.AddVertex(context_, p));
  }
  // The order of a loop's indexes is its winding and so decides which way the face points. The one
  // caller with a hole passes the outer loop first and the hole after it.
  model::Face Face(const std::vector<std::vector<int>>& loops) {
    std::vector<model::Loop> made;
    for (const std::vector<int>& loop : loops) {
      std::vector<model::EdgeUse> uses;
      // The modulo closes the loop: {0, 3, 2, 1} gives the uses 0-3, 3-2, 2-1 and 1-0.
      for (std::size_t i = 0; i < loop.size(); ++i) uses.push_back(Use(loop[i], loop[(i + 1) % loop.size()]));
      made.push_back(builder_.AddLoop(context_, uses));
    }
    return builder_.AddFace(context_, made, std::nullopt, model::Visibility::Visible, std::nullopt);
  }
  /// The edge between two vertices, made here when no face runs along it.
  model::Edge EdgeOf(int a, int b) {
    // Sorting the pair makes 0-3 and 3-0 the same key, so two faces that run along an edge in
    // opposite directions share it. It also means that an edge starts at its lower index, which
    // Use relies on.
    const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
    auto it = edges_.find(key);
    if (it == edges_.end()) {
      it =
          edges_.emplace(key, builder_.AddEdge(context_, vertices_[key.first], vertices_[key.second], std::nullopt, {}))
              .first;
    }
    return it->second;
  }
  const model::Vertex& Vertex(int i) const { return vertices_.at(i); }

 private:
  // Forward is right for a < b only because EdgeOf builds edges from the lower index to the
  // higher. In the loop {0, 3, 2, 1}, 0-3 is forward and the other three uses are reversed.
  model::EdgeUse Use(int a, int b) {
    return builder_.AddEdgeUse(context_, EdgeOf(a, b),
                               a < b ? model::UseDirection::Forward : model::UseDirection::Reversed);
  }

  // Held by reference, so the builder must outlive this helper; Scene::Build keeps each helper in
  // an inner block for that.
  model::ModelBuilder& builder_;
  model::Entities context_;
  std::vector<model::Vertex> vertices_;
  std::map<std::pair<int, int>, model::Edge> edges_;
};

// Root: a floor (wound to face down) and a wall meeting along an edge at the origin; a face
// tilted 45 degrees about x; two coplanar tilted faces of opposite orientation along a shared
// edge; a floor face with a clockwise hole. A group turned about z, and one turned about x that
// holds a free edge and a floor face.
struct Scene {
  // The handles up to groupX must stay declared before `model`. Members are initialised in
  // declaration order, and Build writes these handles while `model` is being initialised; a handle
  // declared after it would be written before its own construction.
  model::Vertex corner;  // floor and wall
  model::Edge cornerEdge;
  model::Vertex tiltedCorner;
  model::Edge tiltedEdge;
  model::Face tilted;
  model::Vertex coplanarCorner;  // on the shared edge of the two coplanar faces
  model::Vertex holeCorner;
  model::Edge freeEdge;       // in the group turned about x
  model::Vertex innerCorner;  // of the floor face in the group turned about x
  model::Edge innerEdge;
  model::Group groupZ;
  model::Group groupX;
  model::Model model;
  // The paths come after `model` and the groups because their initialisers read both.
  model::InstancePath root;
  model::InstancePath turnedAboutZ;
  model::InstancePath turnedAboutX;

  Scene()
      : model(Build(*this)),
        root(*model::InstancePath::Root(model)),
        turnedAboutZ(*root.Append(groupZ)),
        turnedAboutX(*root.Append(groupX)) {}

  static model::Model Build(Scene& s) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities& root = b.RootContext();
    {
      SharedFaces corner(b, root, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 2}, {0, 0, 2}});
      // Floor and wall run along edge 0-1 in opposite directions, 1-0 here and 0-1 in the wall.
      // The floor's own normal is (0, 0, -1), so a test that expects (0, 0, 1) at this corner can
      // tell the context's blue plane from the floor's normal.
      corner.Face({{0, 3, 2, 1}});  // down
      corner.Face({{0, 1, 4, 5}});  // the wall, -y
      s.corner = corner.Vertex(0);
      s.cornerEdge = corner.EdgeOf(0, 1);
    }
    {
      SharedFaces tilted(b, root, {{10, 0, 0}, {12, 0, 0}, {12, 2, 2}, {10, 2, 2}});
      s.tilted = tilted.Face({{0, 1, 2, 3}});  // (0, -1, 1) / sqrt 2
      s.tiltedCorner = tilted.Vertex(0);
      s.tiltedEdge = tilted.EdgeOf(0, 1);
    }
    {
      SharedFaces coplanar(b, root, {{20, 0, 0}, {22, 0, 0}, {22, 2, 2}, {20, 2, 2}, {22, 4, 4}, {20, 4, 4}});
      coplanar.Face({{0, 1, 2, 3}});  // (0, -1, 1) / sqrt 2
      // Both coplanar faces run along the shared edge from 2 to 3. Neighbours with matching
      // orientation would run along it in opposite directions, so this winding is what turns the
      // second normal round.
      coplanar.Face({{3, 5, 4, 2}});  // (0, 1, -1) / sqrt 2
      s.coplanarCorner = coplanar.Vertex(3);
    }
    {
      SharedFaces holed(
          b, root, {{40, 0, 0}, {44, 0, 0}, {44, 4, 0}, {40, 4, 0}, {41, 1, 0}, {43, 1, 0}, {43, 3, 0}, {41, 3, 0}});
      // The hole's loop taken alone would give (0, 0, -1), while the outer loop gives (0, 0, 1). A
      // normal computed from the wrong loop therefore shows up as a flipped sign.
      holed.Face({{0, 1, 2, 3}, {4, 7, 6, 5}});
      s.holeCorner = holed.Vertex(4);
    }
    const model::ComponentDefinition turnedZ = b.AddDefinition("", {});
    model::testing::AddPolygonFace(b, turnedZ.Entities(), model::testing::Rectangle(0, 0, 1, 1, 0));
    s.groupZ = b.AddGroup(root, "", turnedZ, kAboutZ, std::nullopt, model::Visibility::Visible);
    const model::ComponentDefinition turnedX = b.AddDefinition("", {});
    {
      SharedFaces inner(b, turnedX.Entities(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}});
      inner.Face({{0, 1, 2, 3}});  // +z inside, -y outside
      s.innerCorner = inner.Vertex(0);
      s.innerEdge = inner.EdgeOf(0, 1);
      // No face lists points 4 and 5, so EdgeOf makes this edge here and it borders no face.
      s.freeEdge = inner.EdgeOf(4, 5);
    }
    s.groupX = b.AddGroup(root, "", turnedX, kAboutX, std::nullopt, model::Visibility::Visible);
    auto built = b.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  // Takes the `path` number of the case tables: 0 is the root, 1 the group turned about z, and any
  // other value the group turned about x.
  const model::InstancePath& Path(int which) const {
    return which == 0 ? root : which == 1 ? turnedAboutZ : turnedAboutX;
  }
};

// Builds a resolved point by hand, so that a test chooses the exact inferences without a view or a
// pick. The record's position is not set.
InputPoint Solved(std::vector<Inference> inferences, std::optional<OnFaceInference> face = std::nullopt) {
  InputPointData record;
  record.valid = true;
  record.inferences = std::move(inferences);
  record.face = std::move(face);
  return InputPoint(std::move(record));
}

// The transform takes the vertex's own context to the model. It must match the group that holds
// the vertex: kAboutX for innerCorner, the identity for geometry at the root.
InputPoint AtVertex(const model::Vertex& vertex, const model::Edge& edge,
                    const Affine& transform = Affine::Identity()) {
  return Solved({EndpointInference{vertex, edge, model::InstancePath{}, transform}});
}

TEST(DrawingPlane, NormalFollowsTheLockTheFacesAtThePointOrTheContext) {
  const Scene s;
  const V3 tiltedNormal{0, -kHalfRoot2, kHalfRoot2};
  // A unit vector that deliberately differs from the tilted face's geometric normal (0, -0.7071,
  // 0.7071). The result thus shows whether the normal was read from the face record or worked out
  // from the faces at the vertex.
  const V3 faceNormal{0.6, 0, 0.8};
  const model::Edge anyCornerEdge = s.corner.Edges().front();
  struct Case {
    const char* name;
    InputPoint point;
    int path;  // 0 root, 1 turned about z, 2 turned about x
    std::uint32_t lock;
    V3 normal;
  };
  // Locks 1, 2 and 3 expect the context's x, y and z axis as the normal, whatever lies at the
  // point: under kAboutZ the red lock gives (0, 1, 0). Without an axis lock, faces at the point
  // that agree give their normal, and a point with no face or with differing faces gives the
  // context's z. The free edge's end at the root expects (0, 0, 1) although its transform is
  // turned, because the fallback follows the path and not the candidate.
  const Case cases[] = {
      {"red lock over a tilted face", AtVertex(s.tiltedCorner, s.tiltedEdge), 0, 1, {1, 0, 0}},
      {"green lock", AtVertex(s.tiltedCorner, s.tiltedEdge), 0, 2, {0, 1, 0}},
      {"blue lock", AtVertex(s.tiltedCorner, s.tiltedEdge), 0, 3, {0, 0, 1}},
      {"red lock of a context turned about z", AtVertex(s.tiltedCorner, s.tiltedEdge), 1, 1, {0, 1, 0}},
      {"green lock of a context turned about z", InputPoint(), 1, 2, {-1, 0, 0}},
      {"a face lock is no axis lock", AtVertex(s.tiltedCorner, s.tiltedEdge), 0, 4, tiltedNormal},
      {"floor and wall at a vertex: the blue plane", AtVertex(s.corner, anyCornerEdge), 0, 0, {0, 0, 1}},
      {"floor and wall, in a context turned about x: its blue plane",
       AtVertex(s.corner, anyCornerEdge),
       2,
       0,
       {0, -1, 0}},
      {"a vertex of one tilted face", AtVertex(s.tiltedCorner, s.tiltedEdge), 0, 0, tiltedNormal},
      {"an edge of one tilted face", Solved({OnEdgeInference{s.tiltedEdge, {}, Affine::Identity()}}), 0, 0,
       tiltedNormal},
      {"a vertex on a hole: the outer loop's normal",
       AtVertex(s.holeCorner, s.holeCorner.Edges().front()),
       0,
       0,
       {0, 0, 1}},
      {"a face's vertex in a group turned about x: carried by the candidate's transform",
       AtVertex(s.innerCorner, s.innerEdge, kAboutX),
       0,
       0,
       {0, -1, 0}},
      {"a free edge: the context's blue plane", Solved({OnEdgeInference{s.freeEdge, {}, kAboutX}}), 2, 0, {0, -1, 0}},
      {"a free edge's end at the root", AtVertex(s.freeEdge.Start(), s.freeEdge, kAboutX), 0, 0, {0, 0, 1}},
      {"empty space", InputPoint(), 0, 0, {0, 0, 1}},
      {"empty space in a context turned about x", InputPoint(P3{1, 2, 3}), 2, 0, {0, -1, 0}},
      {"inside a face: its plane",
       Solved({OnFaceInference{s.tilted, {}, Affine::Identity(), faceNormal}},
              OnFaceInference{s.tilted, {}, Affine::Identity(), faceNormal}),
       0, 0, faceNormal},
      {"a vertex wins over the face record",
       Solved({EndpointInference{s.tiltedCorner, s.tiltedEdge, {}, Affine::Identity()}},
              OnFaceInference{s.tilted, {}, Affine::Identity(), faceNormal}),
       0, 0, tiltedNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNear(RectangleDrawingFrame(c.point, s.Path(c.path), c.lock), c.normal, "normal");
  }
}

TEST(DrawingPlane, CoplanarFacesOfOppositeOrientationGiveTheFirstFacesPlane) {
  const Scene s;
  const std::vector<model::Edge> edges = s.coplanarCorner.Edges();
  ASSERT_FALSE(edges.empty());
  const InputPoint point = AtVertex(s.coplanarCorner, edges.front());
  const V3 normal = RectangleDrawingFrame(point, s.root, 0);
  // The expected sign is read from the same first edge that was handed to the point, so the test
  // does not depend on the order in which the model lists the vertex's edges.
  const std::vector<model::Face> faces = edges.front().Faces();
  ASSERT_FALSE(faces.empty());
  ExpectNear(normal, *faces.front().Normal(), "first face met");
  // Accepts either orientation: the dot product of two unit vectors is 1 or -1 only when they are
  // parallel.
  EXPECT_NEAR(std::abs(cgmath::Dot(normal, V3{0, -kHalfRoot2, kHalfRoot2})), 1.0, 1e-12);
}

TEST(DrawingPlane, AxesLieInThePlaneAndTurnWithTheContext) {
  const Scene s;
  struct Case {
    const char* name;
    InputPoint point;
    int path;
    std::uint32_t lock;
    V3 u;
    V3 v;
  };
  // The expected u is the context's x projected into the plane and normalised, and v is normal x
  // u. In the red plane x has no projection, so u is y. In the green plane v = (0, 1, 0) x (1, 0,
  // 0) = (0, 0, -1). In the last case the context's x is the model's (0, 1, 0); its projection (0,
  // 0.5, 0.5) normalises to (0, 0.7071, 0.7071).
  const Case cases[] = {
      {"blue plane", InputPoint(), 0, 0, {1, 0, 0}, {0, 1, 0}},
      {"red plane", InputPoint(), 0, 1, {0, 1, 0}, {0, 0, 1}},
      {"green plane", InputPoint(), 0, 2, {1, 0, 0}, {0, 0, -1}},
      {"a context turned about z: u is its x", InputPoint(), 1, 0, {0, 1, 0}, {-1, 0, 0}},
      {"a context turned about x", InputPoint(), 2, 0, {1, 0, 0}, {0, 0, 1}},
      {"a tilted face: x projected into it",
       AtVertex(s.tiltedCorner, s.tiltedEdge),
       0,
       0,
       {1, 0, 0},
       {0, kHalfRoot2, kHalfRoot2}},
      {"a tilted face, in a context turned about z: the context's y projected",
       AtVertex(s.tiltedCorner, s.tiltedEdge),
       1,
       0,
       {0, kHalfRoot2, kHalfRoot2},
       {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawingAxes axes = RectangleDrawingAxes(c.point, s.Path(c.path), c.lock);
    ExpectNear(axes.u, c.u, "u");
    ExpectNear(axes.v, c.v, "v");
    // Ties the two functions together: u, v and the normal must form a right-handed set, so a
    // flipped v fails even where both axes lie in the plane.
    ExpectNear(cgmath::Cross(axes.u, axes.v), RectangleDrawingFrame(c.point, s.Path(c.path), c.lock), "u x v");
  }
}

// The expected length is pixels * 2 * depth / view height. At the target that is 20 * 20 / 200 =
// 2, and at z = -10 it is 20 * 40 / 200 = 4. The point (5, 0, 0) still has depth 10; its distance
// of 11.18 from the eye would give 2.24 instead.
TEST(DrawingPlane, SquareSizeCoversThePixelsAtThePointsDepth) {
  struct Case {
    const char* name;
    bool perspective;
    viewport::PixelSize size;
    P3 at;
    double pixels;
    double length;
  };
  // Eye 10 above the origin looking down, a 90 degree field: the half height at depth d is d.
  const Case cases[] = {
      {"at the target", true, {200, 200}, {0, 0, 0}, 20, 2.0},
      {"depth along the view, not the distance", true, {200, 200}, {5, 0, 0}, 20, 2.0},
      {"twice as deep", true, {200, 200}, {0, 3, -10}, 20, 4.0},
      {"parallel: the target's depth", false, {200, 200}, {0, 0, -30}, 20, 2.0},
      {"a view 2 pixels high", true, {200, 2}, {0, 0, 0}, 1, 10.0},
      {"a view 1 pixel high", true, {200, 1}, {0, 0, 0}, 1, 20.0},
      {"a view without height counts as 1 pixel", true, {200, 0}, {0, 0, 0}, 1, 20.0},
      {"at the eye: the floor", true, {200, 200}, {0, 0, 10}, 20, 1e-6},
      {"no pixels: the floor", true, {200, 200}, {0, 0, 0}, 0, 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewport::View view;
    // Up is y because the view runs along z, and an up vector parallel to the view direction would
    // leave the camera's roll undefined.
    view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, c.perspective, 90.0);
    view.SetSize(c.size, c.size, 1.0f);
    // The tolerance is a thousand times smaller than the 1e-6 floor, so the floor cases would fail
    // on a result of 0.
    EXPECT_NEAR(RectangleSquareSize(view, c.at, c.pixels), c.length, 1e-9);
  }
}

// A ground face 0..4 at z = 0 and a post from (1, 1, 2) to (1, 1, 3) above it.
struct PickScene {
  // Declaration order matters: root is made from model, and selection from root.
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;

  PickScene() : model(Build()), root(*model::InstancePath::Root(model)), selection(root) {
    view.SetSize({400, 400}, {400, 400}, 1.0f);
    Look({2, -6, 8}, {2, 2, 0}, {0, 0, 1}, true);
    EXPECT_TRUE(view.BindModel(model).has_value());
  }
  static model::Model Build() {
    model::ModelBuilder b = model::testing::MakeBuilder();
    model::testing::AddPolygonFace(b, b.RootContext(), model::testing::Rectangle(0, 0, 4, 4, 0));
    b.AddEdge(b.RootContext(), b.AddVertex(b.RootContext(), {1, 1, 2}), b.AddVertex(b.RootContext(), {1, 1, 3}),
              std::nullopt, {});
    return std::move(*b.Finish());
  }
  // Replaces the whole camera, so a test can call it after construction to drop the default view
  // from (2, -6, 8).
  void Look(P3 eye, P3 target, V3 up, bool perspective) {
    view.Camera() = model::Camera(eye, target, up, perspective, 45.0);
  }
  ToolContext Bound() { return ToolContext{view, EditBinding{model, selection, root}}; }
  // Dereferences the projection unchecked, so `p` must be a point the current camera can project.
  // The result is in float, which limits how exactly a pick can return to `p`.
  cgmath::Point2<float> Screen(const P3& p) const { return *view.ProjectToScreen(p); }
};

// Aims at the post's lower end, which the pick resolves at z = 2, off the plane z = 0. The hook is
// offered that point first: when it answers false, the point moves to where the ray meets the
// plane and loses its inferences; when it answers true, the point stays as it was resolved.
TEST(PlaneConstrainedPick, APointOffThePlaneLandsWhereThePointerRayMeetsIt) {
  PickScene scene;
  const InputPoint reference(P3{2, 2, 0});
  const V3 up{0, 0, 1};
  int firstPicks = 0;
  std::vector<P3> offered;
  const PlanePickHooks hooks{[&] { ++firstPicks; },
                             [&](const InputPoint& resolved) {
                               offered.push_back(resolved.Position());
                               return false;
                             }};
  InputPoint point;
  ASSERT_TRUE(PlaneConstrainedPick(point, reference, scene.Bound(), scene.Screen({1, 1, 2}), up, hooks).has_value());
  ASSERT_TRUE(point.IsValid());
  EXPECT_TRUE(point.InferenceKinds().empty());
  // The eye (2, -6, 8) through (1, 1, 2) meets the ground at (2/3, 10/3, 0).
  EXPECT_NEAR(point.Position().x, 2.0 / 3.0, 1e-3);
  // With the ray (2, -6, 8) + t(-1, 7, -6), z reaches 0 at t = 4/3, so y = -6 + 28/3 = 10/3. The
  // tolerance is loose for x and y because the ray starts from a float screen position; z depends
  // on the plane and is held to 1e-9.
  EXPECT_NEAR(point.Position().y, 10.0 / 3.0, 1e-3);
  EXPECT_NEAR(point.Position().z, 0.0, 1e-9);
  EXPECT_TRUE(LiesInDrawingPlane(point, reference, up));
  EXPECT_EQ(firstPicks, 1);
  // Has to be an ASSERT, since the next line reads offered[0].
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_NEAR(offered[0].z, 2.0, 1e-9);

  // A hook that keeps the off-plane point: the post's end stays, with its candidates.
  InputPoint kept;
  const PlanePickHooks keep{nullptr, [](const InputPoint&) { return true; }};
  ASSERT_TRUE(PlaneConstrainedPick(kept, reference, scene.Bound(), scene.Screen({1, 1, 2}), up, keep).has_value());
  EXPECT_TRUE(kept.IsValid());
  EXPECT_NEAR(kept.Position().z, 2.0, 1e-9);
  EXPECT_FALSE(kept.InferenceKinds().empty());
}

TEST(PlaneConstrainedPick, APointInThePlaneIsTakenAsSolved) {
  PickScene scene;
  const InputPoint reference(P3{2, 2, 0});
  bool offered = false;
  // The assignment is also the return value, so a call would both be recorded and keep the point.
  const PlanePickHooks hooks{nullptr, [&](const InputPoint&) { return offered = true; }};
  InputPoint point;
  ASSERT_TRUE(
      PlaneConstrainedPick(point, reference, scene.Bound(), scene.Screen({3, 3.5, 0}), {0, 0, 1}, hooks).has_value());
  ASSERT_TRUE(point.IsValid());
  EXPECT_NEAR(point.Position().z, 0.0, 1e-9);
  EXPECT_TRUE(point.HasInference(viewport::InferenceKind::OnFace));
  EXPECT_FALSE(offered);
}

// A miss is not an error: the call succeeds and leaves an invalid point. In the second case the
// eye is at z = 5 looking up, so the line through the pointer meets z = 0 only behind the eye.
TEST(PlaneConstrainedPick, NoPointWhereTheRayMissesThePlane) {
  struct Case {
    const char* name;
    P3 eye;
    P3 target;
    V3 up;
    bool perspective;
    cgmath::Point2<float> screen;
    P3 reference;  // the plane z = reference.z
  };
  const Case cases[] = {
      // Parallel: every ray runs along +y, below the plane z = 20.
      {"a parallel ray", {0, -10, 5}, {0, 0, 5}, {0, 0, 1}, false, {300, 120}, {0, 0, 20}},
      {"the plane behind the eye", {2, 2, 5}, {2, 2, 10}, {0, 1, 0}, true, {150, 250}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickScene scene;
    scene.Look(c.eye, c.target, c.up, c.perspective);
    // Starts with a position, so that a call which merely left the point untouched would be
    // noticed.
    InputPoint point(P3{7, 7, 7});
    ASSERT_TRUE(PlaneConstrainedPick(point, InputPoint(c.reference), scene.Bound(), c.screen, {0, 0, 1}).has_value());
    EXPECT_FALSE(point.IsValid());
  }
}

TEST(PlaneConstrainedPick, AFailedPickClearsTheTooltipAndReportsTheViewportsMessage) {
  PickScene scene;
  const model::InstancePath none;
  InputPoint probe;
  // Picking directly with an empty path provokes the viewport's own error. Its message is then
  // compared with the tool's, so the test need not repeat the wording.
  const auto expected = probe.PickFrom(scene.view, none, {200, 200}, InputPoint(P3{0, 0, 0}));
  ASSERT_FALSE(expected.has_value());
  // Sets a tooltip first; otherwise the empty text expected at the end would prove nothing.
  scene.view.SetCursorTooltip("Endpoint");
  InputPoint point(P3{1, 1, 1});
  const auto result = PlaneConstrainedPick(point, InputPoint(P3{0, 0, 0}), ToolContext{scene.view, std::nullopt},
                                           {200, 200}, {0, 0, 1});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), (ToolError{5, expected.error().message}));
  EXPECT_EQ(scene.view.CursorTooltip(), "");
  EXPECT_FALSE(point.IsValid());
}

}  // namespace
}  // namespace tools
