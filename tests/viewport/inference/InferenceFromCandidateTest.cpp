// Inferences made from candidates, the solver's point tests and the list edits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/support/BuilderSupport.h"
#include "model/support/DeathSupport.h"
#include "viewport/InferenceFromCandidate.h"
#include "viewport/QueryScene.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"
#include "viewport/support/BuiltScene.h"
#include "viewport/support/CommittedEdit.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;

using testing::BuildScene;
using testing::Built;

// A candidate with a position and a kind but no handles, path or normal, for testing what the
// conversion does when those are missing.
Candidate MakeCandidate(const P3& position, InferenceKind kind) {
  return Candidate(position, kind, 0, 0.0f, 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   cgmath::Affine3<double>::Identity(), std::nullopt, {}, {});
}

// One edge and one face in the root context, to give a candidate real handles and a path.
struct Handles {
  // Keeps the model and scene alive beside the handles taken from them.
  Built built;
  model::Vertex vertex;
  model::Edge edge;
  model::Face face;
  model::InstancePath path;
};

// The edge runs from (0, 0, 0) to (1, 0, 0) and the face covers x in [0, 1] and y in [1, 2] at z =
// 0, so the two share no vertex. The path is read from the built model before that model is moved
// into the result.
Handles MakeHandles() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Vertex start = b.AddVertex(b.RootContext(), {0, 0, 0});
  const model::Edge edge = b.AddEdge(b.RootContext(), start, b.AddVertex(b.RootContext(), {1, 0, 0}), std::nullopt, {});
  const model::Face face = AddPolygonFace(b, b.RootContext(), Rectangle(0, 1, 1, 2, 0));
  Built built = BuildScene(b);
  model::InstancePath path = *model::InstancePath::Root(built.model);
  return Handles{std::move(built), start, edge, face, std::move(path)};
}

// A candidate with every field set, so that a wrong copy shows.
Candidate FullCandidate(const Handles& h, InferenceKind kind) {
  // The values differ from one another and from the defaults, so swapped or forgotten fields fail
  // the comparison. The line direction has length 3, which would also show a conversion that
  // normalised it.
  Candidate c(P3{1, 2, 3}, kind, 1, 2.5f, 7.0, h.vertex, h.edge, h.face, h.path,
              cgmath::Affine3<double>::Translation({4, 5, 6}), V3{0, 0, 1}, P3{-1, -2, -3}, V3{0, 3, 0});
  c.label = "Corner";
  return c;
}

// Checks each payload field an alternative has against the candidate it was made from.
struct PayloadMatches {
  // A visitor for whichever alternative the inference holds. Two alternatives get branches of
  // their own; the others are checked field by field for the names they have. A payload field
  // whose name isn't listed here compiles and passes unchecked, so a new or renamed field needs a
  // new test below.
  const Candidate& c;
  void operator()(const auto& payload) const {
    using T = std::decay_t<decltype(payload)>;
    // A candidate has no reference point to pass on, so this payload keeps its defaults: the point
    // (0, 0, 0), an origin at the identity as its source, and no axis. The candidate's own
    // position (1, 2, 3) must not turn up here.
    if constexpr (std::is_same_v<T, FromPointInference>) {
      EXPECT_EQ(payload.point, (P3{0, 0, 0}));
      ASSERT_TRUE(std::holds_alternative<OriginInference>(payload.source));
      EXPECT_EQ(std::get<OriginInference>(payload.source).path, model::InstancePath{});
      EXPECT_EQ(std::get<OriginInference>(payload.source).transform, cgmath::Affine3<double>::Identity());
      EXPECT_FALSE(payload.axis.has_value());
    } else if constexpr (std::is_same_v<T, PerpendicularInference>) {
      // Edge and path are optional in this payload, so they are compared as optionals without
      // being dereferenced. The direction stays empty because the candidate has an edge to take it
      // from.
      EXPECT_EQ(payload.edge, c.edge);
      EXPECT_EQ(payload.path, c.path);
      EXPECT_EQ(payload.transform, c.transform);
      EXPECT_FALSE(payload.direction.has_value());
    } else {
      // The requires expression is true when the alternative has a member of that name; otherwise
      // the block is discarded at compile time, which lets one body serve payloads of different
      // shapes.
      if constexpr (requires { payload.vertex; }) {
        EXPECT_EQ(payload.vertex, *c.vertex);
      }
      if constexpr (requires { payload.edge; }) {
        EXPECT_EQ(payload.edge, *c.edge);
      }
      if constexpr (requires { payload.face; }) {
        EXPECT_EQ(payload.face, *c.face);
      }
      if constexpr (requires { payload.path; }) {
        EXPECT_EQ(payload.path, *c.path);
      }
      if constexpr (requires { payload.transform; }) {
        EXPECT_EQ(payload.transform, c.transform);
      }
      if constexpr (requires { payload.normal; }) {
        EXPECT_EQ(payload.normal, *c.normal);
      }
      // Origin and direction in the payload come from the candidate's line fields, not from its
      // position.
      if constexpr (requires { payload.origin; }) {
        EXPECT_EQ(payload.origin, c.lineOrigin);
      }
      if constexpr (requires { payload.direction; }) {
        EXPECT_EQ(payload.direction, c.lineDirection);
      }
      if constexpr (requires { payload.label; }) {
        EXPECT_EQ(payload.label, c.label);
      }
    }
  }
};

TEST(InferenceFromCandidateTest, EveryKindBecomesItsAlternativeWithTheFieldsItHolds) {
  const Handles h = MakeHandles();
  // Kinds 1 to 35 are the ones with an alternative. Kind 0 and the values from 36 up are covered
  // by the next test.
  for (std::uint32_t k = 1; k <= 35; ++k) {
    SCOPED_TRACE("kind " + std::to_string(k));
    const Candidate c = FullCandidate(h, static_cast<InferenceKind>(k));
    const Inference inference = MakeInference(c);
    // The variant's alternatives have to stand in the order of the enum, shifted by one because
    // kind 0 has none: kind 1 is index 0 and kind 35 is index 34. Inserting a kind in one place
    // and not in the other fails here.
    ASSERT_EQ(inference.index(), k - 1);
    std::visit(PayloadMatches{c}, inference);
  }
}

TEST(InferenceFromCandidateTest, KindsOutsideTheTableBecomeAFreePointAtTheIdentity) {
  const Handles h = MakeHandles();
  // The values just below and just above the table, and the largest one, to catch a range check
  // that is off by one or that wraps.
  for (const std::uint32_t k : {0u, 36u, std::numeric_limits<std::uint32_t>::max()}) {
    SCOPED_TRACE("kind " + std::to_string(k));
    // The candidate has a path and a translation, so the empty path and identity below show that
    // nothing is copied for an unknown kind. An ordinary Free candidate does keep both.
    const Inference inference = MakeInference(FullCandidate(h, static_cast<InferenceKind>(k)));
    ASSERT_TRUE(std::holds_alternative<FreeInference>(inference));
    EXPECT_EQ(std::get<FreeInference>(inference).path, model::InstancePath{});
    EXPECT_EQ(std::get<FreeInference>(inference).transform, cgmath::Affine3<double>::Identity());
  }
}

TEST(InferenceFromCandidateTest, MissingCandidateFieldsGiveEmptyPayloads) {
  const Inference face = MakeInference(MakeCandidate({1, 1, 0}, InferenceKind::OnFace));
  ASSERT_TRUE(std::holds_alternative<OnFaceInference>(face));
  // An absent normal becomes the zero vector and absent handles become default ones, so code that
  // reads the payload has to expect a normal of length zero.
  EXPECT_EQ(std::get<OnFaceInference>(face).normal, (V3{0, 0, 0}));
  EXPECT_EQ(std::get<OnFaceInference>(face).face, model::Face{});
  EXPECT_EQ(std::get<OnFaceInference>(face).path, model::InstancePath{});

  const Inference end = MakeInference(MakeCandidate({1, 1, 0}, InferenceKind::Endpoint));
  ASSERT_TRUE(std::holds_alternative<EndpointInference>(end));
  EXPECT_EQ(std::get<EndpointInference>(end).vertex, model::Vertex{});
  EXPECT_EQ(std::get<EndpointInference>(end).edge, model::Edge{});

  // From a guide line: no edge, so the guide's direction stands in.
  Candidate guide = MakeCandidate({1, 1, 0}, InferenceKind::Perpendicular);
  guide.lineDirection = {0, 2, 0};
  const Inference perpendicular = MakeInference(guide);
  ASSERT_TRUE(std::holds_alternative<PerpendicularInference>(perpendicular));
  EXPECT_FALSE(std::get<PerpendicularInference>(perpendicular).edge.has_value());
  EXPECT_FALSE(std::get<PerpendicularInference>(perpendicular).path.has_value());
  // The length of 2 is kept: the guide's direction is copied as it is.
  EXPECT_EQ(std::get<PerpendicularInference>(perpendicular).direction, (V3{0, 2, 0}));
}

TEST(InferenceFromCandidateTest, ConvertingLeavesTheCandidateAsItWas) {
  const Handles h = MakeHandles();
  const Candidate c = FullCandidate(h, InferenceKind::Custom);
  // Converting twice shows a label that was moved out instead of copied, because the second
  // inference would then come out with an empty one.
  const Inference first = MakeInference(c);
  const Inference second = MakeInference(c);
  ASSERT_TRUE(std::holds_alternative<CustomInference>(second));
  EXPECT_EQ(std::get<CustomInference>(first).label, "Corner");
  EXPECT_EQ(std::get<CustomInference>(second).label, "Corner");
  EXPECT_EQ(c.label, "Corner");
  // The same check for the path and the face handle, which the Custom payload doesn't exercise.
  const Candidate face = FullCandidate(h, InferenceKind::OnFace);
  (void)MakeInference(face);
  EXPECT_EQ(face.path, h.path);
  EXPECT_EQ(face.face, h.face);
}

TEST(SolverPointTestsTest, APointIsOnALineWithinAToleranceProportionalToItsDistanceFromTheOrigin) {
  struct Case {
    const char* name;
    P3 p;
    V3 d;
    bool on;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A factor of 1e-7 fits the rows: at 1000 units it allows 1e-4, which lies between 5e-5 and
  // 2e-4. Near the origin it stops shrinking, for at 0.5 units a strict proportion would allow
  // 5e-8, yet 9e-8 still passes. The length of the direction doesn't change the result unless it
  // is almost zero or not finite, and then even the line's own origin is refused.
  const Case cases[] = {
      {"a direction of squared length 1e-16, at the origin", {0, 0, 0}, {1e-8, 0, 0}, false},
      {"a zero direction", {0, 0, 0}, {0, 0, 0}, false},
      {"a direction that is not a number", {0, 0, 0}, {nan, 0, 0}, false},
      {"an infinite direction", {1, 0, 0}, {std::numeric_limits<double>::infinity(), 0, 0}, false},
      {"the origin itself", {0, 0, 0}, {0, 1, 0}, true},
      {"1000 along, 5e-5 off", {1000, 5e-5, 0}, {1, 0, 0}, true},
      {"1000 along, 5e-5 off, a short direction", {1000, 5e-5, 0}, {1e-3, 0, 0}, true},
      {"1000 along, 2e-4 off", {1000, 2e-4, 0}, {1, 0, 0}, false},
      {"1000 along, 2e-4 off, a long direction", {1000, 2e-4, 0}, {1e6, 0, 0}, false},
      {"close to the origin, 9e-8 off", {0.5, 9e-8, 0}, {1, 0, 0}, true},
      {"close to the origin, 2e-7 off", {0.5, 2e-7, 0}, {1, 0, 0}, false},
      {"behind the origin", {-10, 0, 0}, {1, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPointOnLine(c.p, {0, 0, 0}, c.d), c.on);
  }
  // The distance is measured from the line's origin and not from the world's, and a direction
  // pointing the other way describes the same line.
  EXPECT_TRUE(IsPointOnLine({5, 6, 7 + 100}, {5, 6, 7}, {0, 0, -3}));
}

// One component holding a 4 × 4 face at z = 0 with a 2 × 2 hole, placed twice at the same spot
// and once 10 along x.
struct Placements {
  // One entry per placement, in the order of the scene's face numbers. The entries share one face
  // handle and differ in path or transform.
  Built built;
  std::vector<FaceOccurrence> faces;
};

Placements MakePlacements() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::ComponentDefinition definition = b.AddDefinition("Tile", {});
  // The hole takes up the middle from -1 to 1, so x = 1.5 at y = 0 is in the ring of material and
  // x = 0.5 is not.
  AddPolygonFace(b, definition.Entities(), Rectangle(-2, -2, 2, 2, 0), {Rectangle(-1, -1, 1, 1, 0)});
  const cgmath::Affine3<double> identity = cgmath::Affine3<double>::Identity();
  // The first two placements have the same definition and the same transform, so nothing but the
  // instance path tells them apart.
  b.AddComponentInstance(b.RootContext(), "", definition, identity, std::nullopt, model::Visibility::Visible);
  b.AddComponentInstance(b.RootContext(), "", definition, identity, std::nullopt, model::Visibility::Visible);
  b.AddComponentInstance(b.RootContext(), "", definition, cgmath::Affine3<double>::Translation({10, 0, 0}),
                         std::nullopt, model::Visibility::Visible);
  Placements p{BuildScene(b), {}};
  // The scene numbers faces per placement, so one face in a component placed three times gives the
  // numbers 0 to 2.
  for (std::uint64_t n = 0; n < p.built.scene->faceCount; ++n) p.faces.push_back(ResolveFace(*p.built.scene, n));
  return p;
}

// Position and normal define the plane that a point is tested against. The position itself need
// not be on the material: most rows use the placement's centre, which lies in the hole.
Candidate FaceCandidate(const FaceOccurrence& face, const P3& position, std::optional<V3> normal) {
  return Candidate(position, InferenceKind::OnFace, 3, 0.0f, 0.0, std::nullopt, std::nullopt, face.face, face.path,
                   face.transform, normal, {}, {});
}

TEST(SolverPointTestsTest, AFaceContainsAPointInsideItsOuterLoopAndOutsideItsHoles) {
  const Placements p = MakePlacements();
  ASSERT_EQ(p.faces.size(), 3u);
  // These checks confirm what the rows depend on: a shared face handle, different paths for the
  // two coinciding placements, and the shifted placement in third position.
  ASSERT_EQ(p.faces[0].face, p.faces[2].face);
  ASSERT_FALSE(p.faces[0].path == p.faces[1].path);
  const FaceOccurrence& first = p.faces[0];
  const FaceOccurrence& second = p.faces[1];
  const FaceOccurrence& far = p.faces[2];
  ASSERT_EQ(far.transform, cgmath::Affine3<double>::Translation({10, 0, 0}));
  struct Case {
    const char* name;
    const FaceOccurrence* face;
    P3 position;
    std::optional<V3> normal;
    P3 p;
    bool contains;
  };
  const V3 up{0, 0, 1};
  // The plane tolerance grows with the distance from the candidate's position: 1e-9 at 1 unit,
  // where the limit itself still passes, and 1e-8 at 10 units, which admits 5e-9 and refuses 1e-6.
  // The far placement covers x from 8 to 12 with a hole from 9 to 11, so 11.5 is inside it and 1.5
  // is outside.
  const Case cases[] = {
      {"in the ring", &first, {0, 0, 0}, up, {1.5, 0, 0}, true},
      {"in the ring, a long normal", &first, {0, 0, 0}, V3{0, 0, -7}, {1.5, 0, 0}, true},
      {"in the hole", &first, {0, 0, 0}, up, {0.5, 0, 0}, false},
      {"outside", &first, {0, 0, 0}, up, {3, 0, 0}, false},
      {"no normal", &first, {0, 0, 0}, std::nullopt, {1.5, 0, 0}, false},
      {"1e-6 off the plane at 10 units", &first, {-1.5, -10, 0}, up, {-1.5, 0, 1e-6}, false},
      {"5e-9 off the plane at 10 units", &first, {-1.5, -10, 0}, up, {-1.5, 0, 5e-9}, true},
      {"off the plane by exactly the tolerance at 1 unit", &first, {1.5, 1, 0}, up, {1.5, 0, 1e-9}, true},
      {"a placement under another one with the same face", &second, {0, 0, 0}, up, {1.5, 0, 0}, true},
      {"the right face, the other placement's spot", &far, {10, 0, 0}, up, {1.5, 0, 0}, false},
      {"the far placement at its spot", &far, {10, 0, 0}, up, {11.5, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FaceContainsPoint(*p.built.scene, FaceCandidate(*c.face, c.position, c.normal), c.p), c.contains);
  }
  // The point (1.5, 0, 0) is contained when the candidate is complete, as the first row shows, so
  // the false results come from the missing face or path alone.
  Candidate noFace = FaceCandidate(first, {0, 0, 0}, up);
  noFace.face.reset();
  EXPECT_FALSE(FaceContainsPoint(*p.built.scene, noFace, {1.5, 0, 0}));
  Candidate noPath = FaceCandidate(first, {0, 0, 0}, up);
  noPath.path.reset();
  EXPECT_FALSE(FaceContainsPoint(*p.built.scene, noPath, {1.5, 0, 0}));
}

TEST(SolverPointTestsTest, AnEdgesWorldDirectionGoesThroughTheLinearPartOnly) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  const model::Edge kept =
      b.AddEdge(root, b.AddVertex(root, {0, 0, 0}), b.AddVertex(root, {1, 0, 0}), std::nullopt, {});
  // Erased below, which leaves a handle that once named an edge but no longer resolves to one.
  const model::Edge erased =
      b.AddEdge(root, b.AddVertex(root, {0, 3, 0}), b.AddVertex(root, {0, 5, 0}), std::nullopt, {});
  model::Model model = *b.Finish();
  (void)viewport::testing::Edit(model, [&](model::ModelOperation& op) {
    const std::vector<model::Edge> edges{erased};
    return model.RootContext().EraseEdges(op, edges);
  });
  // Doubles x and shifts by (5, 5, 5). The edge vector (1, 0, 0) becomes (2, 0, 0): the stretch
  // shows, so the result isn't normalised, and the shift doesn't, because a direction has no
  // position.
  cgmath::Affine3<double> scaled = cgmath::Affine3<double>::Scaling(2, 1, 1);
  scaled.translation = {5, 5, 5};
  EXPECT_EQ(EdgeDirectionInWorld(kept, scaled), (V3{2, 0, 0}));
  // acos(-1) is pi, so this is a quarter turn about z that takes x to y. The cosine of the rounded
  // angle isn't exactly zero, hence the tolerance below.
  const cgmath::Affine3<double> turned = cgmath::Affine3<double>::Rotation({0, 0, 1}, std::acos(-1.0) / 2);
  const std::optional<V3> up = EdgeDirectionInWorld(kept, turned);
  ASSERT_TRUE(up.has_value());
  EXPECT_NEAR(up->x, 0, 1e-15);
  EXPECT_NEAR(up->y, 1, 1e-15);
  EXPECT_FALSE(EdgeDirectionInWorld(erased, scaled).has_value());
  // A default handle gets the same empty result as an erased edge.
  EXPECT_FALSE(EdgeDirectionInWorld(model::Edge{}, scaled).has_value());
}

// The face z = 0 seen from 10 above: its depth there is the recorded 10.
struct FaceUnderPoint {
  Handles h = MakeHandles();
  View view;
  FaceUnderPoint() {
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    // The eye is straight above the middle of the face at (0.5, 1.5). The up vector is y, because
    // z would be parallel to the line of sight and leave the view's rotation undefined.
    view.Camera() = model::Camera({0.5, 1.5, 10}, {0.5, 1.5, 0}, {0, 1, 0}, true, 60.0);
  }
  // The depth is set by the caller and need not match the geometry, so a row can make the depth
  // test fail while the point is on the plane and see which test decides.
  Candidate Face(std::optional<V3> normal, double depth) const {
    Candidate c(P3{0.5, 1.5, 0}, InferenceKind::OnFace, 3, 0.0f, depth, std::nullopt, std::nullopt, h.face, h.path,
                cgmath::Affine3<double>::Translation({0, 0, 0}), normal, {}, {});
    return c;
  }
};

TEST(SolverPointTestsTest, TheFaceUnderThePointIsRecordedOnItsPlaneOrInFrontOfIt) {
  const FaceUnderPoint f;
  // Taken from the view's own projection, so the rows compare like with like. The check after it
  // guards against a camera set up the wrong way round.
  const double depthAtFace = ProjectWithView(f.view, {0.5, 1.5, 0}).depth;
  ASSERT_GT(depthAtFace, 9.0);
  struct Case {
    const char* name;
    std::optional<V3> normal;
    double depth;
    P3 p;
    bool recorded;
  };
  const V3 up{0, 0, 1};
  // A point on the face's plane is recorded whatever its depth, as the row with the depth lowered
  // by 5 shows. Off the plane, the depth decides: z = 0.5 is nearer to the eye than the face and
  // is recorded, z = -0.5 is farther and isn't, and -1e-7 falls within the slack. Without a normal
  // there is no plane test, which leaves the depth.
  const Case cases[] = {
      {"on the plane", up, depthAtFace, {0.7, 1.2, 0}, true},
      {"on the plane, far behind the recorded depth", up, depthAtFace - 5, {0.7, 1.2, 0}, true},
      {"in front of the face", up, depthAtFace, {0.5, 1.5, 0.5}, true},
      {"behind the face", up, depthAtFace, {0.5, 1.5, -0.5}, false},
      {"just behind the face, within the slack", up, depthAtFace, {0.5, 1.5, -1e-7}, true},
      {"no normal, behind the face", std::nullopt, depthAtFace, {0.5, 1.5, -0.5}, false},
      {"no normal, at the face's depth", std::nullopt, depthAtFace, {0.5, 1.5, 0}, true},
      // Used as stored: 0.8e-9 along z is 1.6e-9 along a normal of length 2, off the plane,
      // and the depth then decides.
      {"a long normal, just off the plane, far behind", V3{0, 0, 2}, depthAtFace - 5, {0.5, 1.5, 0.8e-9}, false},
      {"a unit normal, just off the plane, far behind", up, depthAtFace - 5, {0.5, 1.5, 0.8e-9}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputPointData result;
    // Filled with a face record that matches no row, so that a refused face has to clear it and an
    // accepted one has to replace it.
    result.face = OnFaceInference{model::Face{}, model::InstancePath{}, {}, {9, 9, 9}};
    RecordFaceUnderPoint(result, f.view, f.Face(c.normal, c.depth), c.p);
    ASSERT_EQ(result.face.has_value(), c.recorded);
    if (!c.recorded) continue;
    EXPECT_EQ(result.face->face, f.h.face);
    EXPECT_EQ(result.face->path, f.h.path);
    // A face recorded on depth alone has no normal, and its payload then holds the zero vector.
    EXPECT_EQ(result.face->normal, c.normal.value_or(V3{0, 0, 0}));
  }
  InputPointData cleared;
  // With no candidate, a record left from before has to go, even though it is well formed.
  cleared.face = OnFaceInference{f.h.face, f.h.path, {}, up};
  RecordFaceUnderPoint(cleared, f.view, std::nullopt, {0.5, 1.5, 0});
  EXPECT_FALSE(cleared.face.has_value());
}

TEST(SolverPointTestsDeathTest, AFaceRecordFromACandidateThatIsNoFaceIsAFailedCheck) {
  const FaceUnderPoint f;
  Candidate end = f.Face(V3{0, 0, 1}, 10);
  // Everything else still describes a face, so the check has to look at the kind and not at
  // whether a face handle is present.
  end.kind = InferenceKind::Endpoint;
  InputPointData result;
  // EXPECT_DEATH runs the statement in a child process and matches what it writes to stderr, so
  // logging is sent there inside that same statement. The comma operator makes both calls one
  // expression.
  EXPECT_DEATH((model::testing::LogToStderr(), RecordFaceUnderPoint(result, f.view, end, {0.5, 1.5, 0})),
               "CHECK FAILED.*On Face candidate, not endpoint");
  // Behind the face too, where the depth test alone would have stopped before the payload.
  EXPECT_DEATH((model::testing::LogToStderr(), RecordFaceUnderPoint(result, f.view, end, {0.5, 1.5, -3})),
               "CHECK FAILED");
}

std::vector<InferenceKind> KindsOf(const std::vector<Inference>& inferences) {
  std::vector<InferenceKind> kinds;
  for (const Inference& i : inferences) kinds.push_back(KindOf(i));
  return kinds;
}

TEST(InferenceListEditsTest, EditsRemoveWhatTheyNameAndKeepTheOrderOfTheRest) {
  using K = InferenceKind;
  const Handles h = MakeHandles();
  // The two faces stand at positions 1 and 3 with other kinds around them, so erasing has to close
  // gaps both inside the list and at its end.
  std::vector<Inference> inferences{EndpointInference{h.vertex, h.edge, h.path, {}},
                                    OnFaceInference{h.face, h.path, {}, {0, 0, 1}}, OnEdgeInference{h.edge, h.path, {}},
                                    OnFaceInference{h.face, h.path, {}, {0, 0, -1}}};
  EraseFaceInferences(inferences);
  EXPECT_EQ(KindsOf(inferences), (std::vector<K>{K::Endpoint, K::OnEdge}));
  EXPECT_EQ(std::get<EndpointInference>(inferences[0]).vertex, h.vertex);
  // Erasing again finds no face and must leave the list alone.
  EraseFaceInferences(inferences);
  EXPECT_EQ(inferences.size(), 2u);

  std::string label = "Hinge";
  AppendCustomInference(inferences, std::move(label));
  // The label is moved into the list and not copied, which empties the caller's string.
  EXPECT_TRUE(label.empty());
  EXPECT_EQ(KindsOf(inferences), (std::vector<K>{K::Endpoint, K::OnEdge, K::Custom}));
  EXPECT_EQ(std::get<CustomInference>(inferences[2]).label, "Hinge");

  const std::size_t capacity = inferences.capacity();
  ClearInferences(inferences);
  EXPECT_TRUE(inferences.empty());
  // Clearing keeps the storage, so a list that is refilled later can reuse it without a new
  // allocation.
  EXPECT_EQ(inferences.capacity(), capacity);

  std::vector<K> kinds{K::OnFace, K::Endpoint, K::OnFace};
  // The count of removed entries is returned, and duplicates go in one call: both On Face entries
  // here, then 0 when none is left.
  EXPECT_EQ(EraseKind(kinds, K::OnFace), 2u);
  EXPECT_EQ(kinds, std::vector<K>{K::Endpoint});
  EXPECT_EQ(EraseKind(kinds, K::OnFace), 0u);
  AppendKind(kinds, K::Custom);
  AppendKind(kinds, K::OnFace);
  EXPECT_EQ(kinds, (std::vector<K>{K::Endpoint, K::Custom, K::OnFace}));
  EXPECT_EQ(EraseKind(kinds, K::Endpoint), 1u);
  EXPECT_EQ(kinds, (std::vector<K>{K::Custom, K::OnFace}));
}

}  // namespace
}  // namespace viewport::detail
