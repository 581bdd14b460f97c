// The exact point classification: what a point lies on in a small scene seen from above, the
// candidate's fields, and random scenes against a plain form that pairs the edges through
// the point by a box query over the whole edge index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cgmath/Ray.h"
#include "model/LoopNormal.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/CandidateLines.h"
#include "viewport/PointClassification.h"
#include "viewport/PointQuery.h"
#include "viewport/QueryScene.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"
#include "viewport/support/BuiltScene.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;

using testing::AddEdge;
using testing::BuildScene;
using testing::Built;

// Looking straight down at the strip y in [-2, 3] along x in [-2, 30].
View ViewFromAbove() {
  // No model is bound to this view: the classification receives its scene as a separate argument.
  // The camera stands above (14, 0.5), the centre of the strip.
  View view;
  view.SetSize({800, 400}, {800, 400}, 1.0f);
  view.Camera() = model::Camera({14, 0.5, 40}, {14, 0.5, 0}, {0, 1, 0}, true, 60.0);
  return view;
}

// What the classification should find: nothing, or a kind at a position on an edge (given by
// its ends, either way round) or on a face.
struct Expected {
  // A default Expected, written {} in the cases, means that nothing should be found.
  InferenceKind kind = InferenceKind::None;
  P3 position{};
  std::optional<std::pair<P3, P3>> edge;
  bool onFace = false;
};

// A candidate left from an earlier call, which the classification must clear.
std::optional<Candidate> Stale() {
  // The leftover has rank 0 and distance zero, the strongest a candidate can have here. If it were
  // not cleared, no result could replace it, and the cases that expect nothing would fail.
  return Candidate({9, 9, 9}, InferenceKind::Endpoint, 0, 0.0f, 0.0, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, cgmath::Affine3<double>::Identity(), std::nullopt, {}, {});
}

// Vertex positions are local to the entities that hold the edge. They can be compared with world
// coordinates here because the test adds its edges directly to the root. The match is exact, which
// the simple coordinates allow.
bool EdgeRuns(const model::Edge& edge, const std::pair<P3, P3>& ends) {
  const P3 s = edge.Start().Position();
  const P3 e = edge.End().Position();
  return (s == ends.first && e == ends.second) || (s == ends.second && e == ends.first);
}

// Every element lies at z = 0 apart from the cover over the last face; x runs left to right:
// an edge through the origin, two edges sharing a vertex, a face with its edges, a unit edge, a
// hidden face, a face under a cover, two edges crossing at their middles, two crossing a
// quarter along.
TEST(PointClassificationTest, APointIsClassifiedByTheStrongestElementThatHoldsIt) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  AddEdge(b, root, {-1, 0, 0}, {1, 0, 0});
  // One vertex serves both edges, so the point (3, 0, 0) is an end of each and also the place
  // where they cross.
  const model::Vertex shared = b.AddVertex(root, {3, 0, 0});
  b.AddEdge(root, shared, b.AddVertex(root, {4, 0, 0}), std::nullopt, {});
  b.AddEdge(root, shared, b.AddVertex(root, {3, 1, 0}), std::nullopt, {});
  AddPolygonFace(b, root, Rectangle(6, 0, 8, 2, 0));
  AddEdge(b, root, {10, 0, 0}, {11, 0, 0});
  // Hiding applies to the face alone: its edges stay visible, and the cases expect the middle of
  // one to be found at (14, 0, 0).
  AddPolygonFace(b, root, Rectangle(13, 0, 15, 2, 0), {}, std::nullopt, model::Visibility::Hidden);
  AddPolygonFace(b, root, Rectangle(17, 0, 19, 2, 0));
  // The cover reaches half a unit beyond the face on each side, so it hides the face's edges too.
  // The line from the eye at (14, 0.5, 40) to (18, 0, 0) passes z = 1 at about (17.9, 0.01),
  // inside the cover.
  AddPolygonFace(b, root, Rectangle(16.5, -0.5, 19.5, 2.5, 1));
  AddEdge(b, root, {21, -1, 0}, {23, 1, 0});
  AddEdge(b, root, {21, 1, 0}, {23, -1, 0});
  // These two edges cross at (26, 0, 0), one unit along the four of each, so no midpoint or
  // endpoint lies there and the crossing competes with OnEdge alone.
  AddEdge(b, root, {25, 0, 0}, {29, 0, 0});
  AddEdge(b, root, {26, -1, 0}, {26, 3, 0});
  const Built built = BuildScene(b);
  const View view = ViewFromAbove();
  const model::InstancePath rootPath = *model::InstancePath::Root(built.model);

  using K = InferenceKind;
  struct Case {
    const char* name;
    P3 point;
    Expected expected;
  };
  // An edge is held within 1e-7 times its length, and at least 1e-7: for the unit edge 5e-8 is on
  // it and 1e-6 is not. An endpoint snaps to the vertex, so 11 + 1e-8 comes back as exactly 11,
  // while OnEdge keeps the queried point, 5e-8 included. The origin case also lies at the middle
  // of its edge, and (7, 0, 0) lies on a face as well; the lower rank decides both.
  const Case cases[] = {
      {"the origin on an edge", {0, 0, 0}, {K::Origin, {0, 0, 0}, std::nullopt}},
      {"a vertex two edges share: the first edge's end, not their crossing",
       {3, 0, 0},
       {K::Endpoint, {3, 0, 0}, std::pair{P3{3, 0, 0}, P3{4, 0, 0}}}},
      {"the middle of an edge on a face", {7, 0, 0}, {K::Midpoint, {7, 0, 0}, std::pair{P3{6, 0, 0}, P3{8, 0, 0}}}},
      {"inside a face", {7, 1, 0}, {K::OnFace, {7, 1, 0}, std::nullopt, true}},
      {"1e-6 off the middle of a unit edge", {10.5, 1e-6, 0}, {}},
      {"5e-8 off a quarter along a unit edge",
       {10.25, 5e-8, 0},
       {K::OnEdge, {10.25, 5e-8, 0}, std::pair{P3{10, 0, 0}, P3{11, 0, 0}}}},
      {"1e-8 past the end of a unit edge",
       {11 + 1e-8, 0, 0},
       {K::Endpoint, {11, 0, 0}, std::pair{P3{10, 0, 0}, P3{11, 0, 0}}}},
      {"1e-6 past the end of a unit edge", {11 + 1e-6, 0, 0}, {}},
      {"inside a hidden face", {14, 1, 0}, {}},
      {"on the edge of a hidden face", {14, 0, 0}, {K::Midpoint, {14, 0, 0}, std::pair{P3{13, 0, 0}, P3{15, 0, 0}}}},
      {"a face under a cover", {18, 1, 0}, {}},
      {"an edge under a cover", {18, 0, 0}, {}},
      {"the cover", {18, 1, 1}, {K::OnFace, {18, 1, 1}, std::nullopt, true}},
      {"two middles crossing: the crossing, carrying the first edge",
       {22, 0, 0},
       {K::Intersection, {22, 0, 0}, std::pair{P3{21, -1, 0}, P3{23, 1, 0}}}},
      {"two edges crossing a quarter along",
       {26, 0, 0},
       {K::Intersection, {26, 0, 0}, std::pair{P3{25, 0, 0}, P3{29, 0, 0}}}},
      {"near a crossing, on one edge only",
       {26.5, 0, 0},
       {K::OnEdge, {26.5, 0, 0}, std::pair{P3{25, 0, 0}, P3{29, 0, 0}}}},
      {"on nothing", {5, 1, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Candidate> result = Stale();
    ClassifyPoint(result, view, *built.scene, rootPath, cgmath::Affine3<double>::Identity(), c.point);
    if (c.expected.kind == K::None) {
      // The streamed kind is evaluated only when the check fails, and then there is a result to
      // read.
      EXPECT_FALSE(result.has_value()) << static_cast<int>(result->kind);
      continue;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, c.expected.kind);
    EXPECT_EQ(result->position, c.expected.position);
    // The query is a point in space with no cursor, so both the screen distance and the depth stay
    // zero.
    EXPECT_EQ(result->screenDistance, 0.0f);
    EXPECT_EQ(result->depth, 0.0);
    EXPECT_FALSE(result->reference.has_value());
    EXPECT_EQ(result->edge.has_value(), c.expected.edge.has_value());
    // The check above does not stop the test on a mismatch, so both sides are tested again before
    // they are read.
    if (c.expected.edge && result->edge) {
      EXPECT_TRUE(EdgeRuns(*result->edge, *c.expected.edge));
    }
    if (c.expected.kind == K::Endpoint && result->vertex) {
      EXPECT_EQ(result->vertex->Position(), c.expected.position);
    }
    EXPECT_EQ(result->vertex.has_value(), c.expected.kind == K::Endpoint);
    EXPECT_EQ(result->face.has_value(), c.expected.onFace);
    if (c.expected.onFace) {
      // Both rectangles that can be found as faces lie level, and their normal points up towards
      // the eye.
      EXPECT_EQ(result->normal, (cgmath::Vector3<double>{0, 0, 1}));
    }
  }
}

// A component placed at (5, 1, 0) holding one edge from its origin along x, and a hidden
// second placement at (5, 5, 0).
TEST(PointClassificationTest, ACandidateCarriesItsOccurrencesPathAndTransform) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::ComponentDefinition definition = b.AddDefinition("Bar", {});
  // In the visible placement this edge runs from (5, 1, 0) to (7, 1, 0), with its middle at (6, 1,
  // 0).
  AddEdge(b, definition.Entities(), {0, 0, 0}, {2, 0, 0});
  const cgmath::Affine3<double> placed = cgmath::Affine3<double>::Translation({5, 1, 0});
  const model::ComponentInstance instance =
      b.AddComponentInstance(b.RootContext(), "", definition, placed, std::nullopt, model::Visibility::Visible);
  b.AddComponentInstance(b.RootContext(), "", definition, cgmath::Affine3<double>::Translation({5, 5, 0}), std::nullopt,
                         model::Visibility::Hidden);
  const Built built = BuildScene(b);
  View view = ViewFromAbove();
  const model::InstancePath rootPath = *model::InstancePath::Root(built.model);
  const model::InstancePath inside = *rootPath.Append(instance);
  const EdgeOccurrence edge = ResolveEdge(*built.scene, 0);
  // Confirms that edge number 0 belongs to the visible placement, as the later comparisons take
  // their expected path, edge and end from it.
  ASSERT_EQ(edge.path.Steps(), std::vector<model::DrawingElement>{instance});
  // Each call starts from the stale candidate. The view is captured by reference, so switching
  // hidden objects on further down affects later calls.
  const auto classify = [&](const model::InstancePath& active, const cgmath::Affine3<double>& axes, const P3& p) {
    std::optional<Candidate> result = Stale();
    ClassifyPoint(result, view, *built.scene, active, axes, p);
    return result;
  };
  const cgmath::Affine3<double> identity = cgmath::Affine3<double>::Identity();

  const std::optional<Candidate> onEdge = classify(rootPath, identity, {5.5, 1, 0});
  // The point is a quarter of the way along, clear of the ends and the middle, so rank 2 is the
  // best available.
  ASSERT_TRUE(onEdge.has_value());
  EXPECT_EQ(onEdge->kind, InferenceKind::OnEdge);
  EXPECT_EQ(onEdge->rank, 2u);
  EXPECT_EQ(onEdge->edge, edge.edge);
  EXPECT_EQ(onEdge->path, edge.path);
  EXPECT_EQ(onEdge->transform, placed);

  const std::optional<Candidate> middle = classify(rootPath, identity, {6, 1, 0});
  ASSERT_TRUE(middle.has_value());
  EXPECT_EQ(middle->kind, InferenceKind::Midpoint);
  EXPECT_EQ(middle->rank, 1u);
  EXPECT_EQ(middle->path, edge.path);
  EXPECT_EQ(middle->transform, placed);

  // A vertex cannot end an instance path, so the endpoint carries its edge's path.
  const std::optional<Candidate> end = classify(rootPath, identity, {7, 1, 0});
  // (7, 1, 0) is the local end (2, 0, 0) moved by the placement.
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, InferenceKind::Endpoint);
  EXPECT_EQ(end->vertex, edge.end);
  EXPECT_EQ(end->edge, edge.edge);
  EXPECT_EQ(end->path, edge.path);
  EXPECT_EQ(end->transform, placed);

  // Editing inside the component, its origin is the active origin and beats the edge's start.
  const std::optional<Candidate> origin = classify(inside, placed, {5, 1, 0});
  // With `placed` as the axes, the active origin is (5, 1, 0), the same point as the edge's start.
  // Both have rank 0, so the rank does not decide between them: the origin must be taken first and
  // then kept.
  ASSERT_TRUE(origin.has_value());
  EXPECT_EQ(origin->kind, InferenceKind::Origin);
  EXPECT_EQ(origin->position, (P3{5, 1, 0}));
  EXPECT_EQ(origin->path, inside);
  // For an origin the transform is that of the axes passed in, not one read from an occurrence.
  EXPECT_EQ(origin->transform, placed);
  EXPECT_FALSE(origin->edge.has_value());

  // The hidden placement counts only while the view shows hidden objects.
  EXPECT_FALSE(classify(rootPath, identity, {5.5, 5, 0}).has_value());
  // The second placement puts the edge from (5, 5, 0) to (7, 5, 0), so the same query point now
  // lies on it a quarter along.
  view.SetShowsHiddenObjects(true);
  const std::optional<Candidate> shown = classify(rootPath, identity, {5.5, 5, 0});
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->kind, InferenceKind::OnEdge);
  EXPECT_EQ(shown->transform, cgmath::Affine3<double>::Translation({5, 5, 0}));
}

// The plain form: the edges through the point re-found by a second point query, and each
// one's partners by a box query over the whole edge index.
std::optional<Candidate> ClassifyByWholeIndex(const View& view, const QueryScene& scene,
                                              const model::InstancePath& activePath,
                                              const cgmath::Affine3<double>& axes, const P3& p) {
  // Candidates go through `take` in a fixed order: the origin, then endpoints, midpoints and
  // on-edge points edge by edge, then crossings, then faces. That order settles ties.
  std::optional<Candidate> result;
  const auto take = [&](Candidate c) {
    // Only a strictly lower rank replaces the result, so the first of equals stays. This is why an
    // endpoint is not displaced by a crossing of the same rank at the same spot.
    if (result && !(static_cast<std::int32_t>(c.rank) < static_cast<std::int32_t>(result->rank))) return;
    // A candidate the view cannot see is dropped and leaves the result as it was, so a weaker but
    // visible one can still be kept.
    if (!IsPointVisible(view, scene, c.position, c.path ? &*c.path : nullptr)) return;
    result = std::move(c);
  };
  const auto make = [](const P3& at, InferenceKind kind, std::uint32_t rank, std::optional<model::Vertex> vertex,
                       std::optional<model::Edge> edge, std::optional<model::Face> face,
                       std::optional<model::InstancePath> path, const cgmath::Affine3<double>& transform,
                       std::optional<cgmath::Vector3<double>> normal) {
    return Candidate(at, kind, rank, 0.0f, 0.0, vertex, edge, face, path, transform, normal, {}, {});
  };
  if (cgmath::Length(p - axes.Origin()) <= 1e-7) {
    take(make(axes.Origin(), InferenceKind::Origin, 0, {}, {}, {}, activePath, axes, {}));
  }
  const auto tolerance = [](const EdgeOccurrence& e) {
    // An edge 4 units long allows 4e-7, while one of 0.5 is held to the minimum of 1e-7.
    return 1e-7 * std::max(1.0, cgmath::Length(e.worldEnd - e.worldStart));
  };
  // Returns the unclamped parameter together with the distance to the clamped point. The first
  // tells how far past an end the point lies; the second measures to the edge itself, not to its
  // endless line.
  const auto clampedDistance = [&](const EdgeOccurrence& e) {
    const cgmath::Vector3<double> d = e.worldEnd - e.worldStart;
    const double l2 = cgmath::Dot(d, d);
    // An edge of zero length has no direction to divide by, so its start stands for the whole
    // edge.
    const double t = l2 == 0 ? 0 : cgmath::Dot(p - e.worldStart, d) / l2;
    return std::pair{t, cgmath::Length(p - (e.worldStart + d * std::clamp(t, 0.0, 1.0)))};
  };
  // The index is asked with a margin of 1e-5, and the exact tests follow. That margin covers the
  // tolerance of edges up to 100 units long, longer than any in these scenes.
  for (const std::uint64_t n : QueryPoint(scene.edgeIndex, {p, 1e-5})) {
    const EdgeOccurrence e = ResolveEdge(scene, n);
    if (!view.IsPathVisible(e.path)) continue;
    const double tol = tolerance(e);
    if (cgmath::Length(p - e.worldStart) <= tol) {
      take(make(e.worldStart, InferenceKind::Endpoint, 0, e.start, e.edge, {}, e.path, e.transform, {}));
    }
    if (cgmath::Length(p - e.worldEnd) <= tol) {
      take(make(e.worldEnd, InferenceKind::Endpoint, 0, e.end, e.edge, {}, e.path, e.transform, {}));
    }
    // Written as the start plus half the difference: the test compares positions exactly, so
    // another way to compute the middle could differ in the last bit.
    const P3 middle = e.worldStart + (e.worldEnd - e.worldStart) * 0.5;
    if (cgmath::Length(p - middle) <= tol) {
      take(make(middle, InferenceKind::Midpoint, 1, {}, e.edge, {}, e.path, e.transform, {}));
    }
    const auto [t, distance] = clampedDistance(e);
    // On a unit edge from x = 10 to 11, the point 11 + 1e-8 gives t = 1.00000001 and passes; 11 +
    // 1e-6 fails both the range and the distance. On edges shorter than 1 the range is the
    // stricter test beyond the ends, as t grows faster than the distance.
    if (t >= -1e-7 && t <= 1.0000001 && distance <= tol) {
      take(make(p, InferenceKind::OnEdge, 2, {}, e.edge, {}, e.path, e.transform, {}));
    }
  }
  // Gathers the edges that hold the point within their tolerance. The range of t is not checked
  // here, so an edge that just misses OnEdge beyond its end can still take part in a crossing.
  std::vector<std::uint64_t> through;
  for (const std::uint64_t n : QueryPoint(scene.edgeIndex, {p, 1e-5})) {
    const EdgeOccurrence e = ResolveEdge(scene, n);
    if (view.IsPathVisible(e.path) && clampedDistance(e).second <= tolerance(e)) through.push_back(n);
  }
  for (const std::uint64_t i : through) {
    const EdgeOccurrence ei = ResolveEdge(scene, i);
    cgmath::BBox3<double> box;
    box.Extend(ei.worldStart);
    box.Extend(ei.worldEnd);
    // The line points at `ei` and its direction keeps the edge's full length. `ei` must outlive
    // the inner loop, which reads it when building the crossing's candidate.
    const CandidateLine first{&ei, nullptr, ei.worldStart, ei.worldEnd - ei.worldStart};
    for (const std::uint64_t j : QueryBox(scene.edgeIndex, box)) {
      // Skipping j <= i leaves out the edge itself and takes each pair once, with the lower number
      // first. The box also returns edges that pass elsewhere along edge i, so partners are
      // limited to those through the point.
      if (j <= i || std::find(through.begin(), through.end(), j) == through.end()) continue;
      const EdgeOccurrence ej = ResolveEdge(scene, j);
      const auto x = IntersectCandidateLines(first, {&ej, nullptr, ej.worldStart, ej.worldEnd - ej.worldStart});
      // Two edges can both hold the point within tolerance and still cross elsewhere, for example
      // when they are almost parallel, so the crossing itself must lie within 1e-7 of it.
      if (x && cgmath::Length(p - *x) <= 1e-7) take(MakeIntersectionCandidate(*x, first, &ej));
    }
  }
  for (const std::uint64_t n : QueryPoint(scene.faceIndex, {p, 1e-5})) {
    const FaceOccurrence f = ResolveFace(scene, n);
    if (!view.IsPathVisible(f.path)) continue;
    // A loop that yields no normal defines no plane to test against, so its face is skipped.
    const auto normal = model::NewellNormal(f.worldLoops[0]);
    if (!normal) continue;
    // The ray starts one normal's length behind the point and runs along the normal, so it meets
    // the plane at the point's foot. For (7, 1, 0) on a level face it starts at (7, 1, -1) and
    // hits (7, 1, 0). A point 0.001 above the face gets the same hit and is rejected, being 0.001
    // away from it.
    const auto x = IntersectRayWithFace({p - *normal, *normal, 0.0}, f);
    if (x && cgmath::Length(p - *x) <= 1e-7) {
      take(make(p, InferenceKind::OnFace, 3, {}, {}, f.face, f.path, f.transform, normal));
    }
  }
  return result;
}

// Bundles of edges through shared points, some of them ending there, some inside two turned
// placements of one component, with faces below; each point is classified at the bundle's
// centre, slightly off it, at edge ends and at edge middles.
TEST(PointClassificationTest, RandomScenesAgreeWithTheWholeIndexForm) {
  // The fixed seed repeats the same scenes from run to run with one standard library; the
  // distribution's exact values may differ in another.
  std::mt19937 random(63);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int scene = 0; scene < 6; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities root = b.RootContext();
    const model::ComponentDefinition definition = b.AddDefinition("Bundle", {});
    const cgmath::Affine3<double> turned = [&] {
      cgmath::Affine3<double> t = cgmath::Affine3<double>::Rotation({0, 0, 1}, unit(random) * std::numbers::pi);
      t.translation = {unit(random) * 4, unit(random) * 4, 0};
      return t;
    }();
    // Takes world points into the component, so that the first placement puts its edges back
    // through the hub.
    const cgmath::Affine3<double> back = turned.Inverse();
    std::vector<P3> probes;
    for (int hub = 0; hub < 5; ++hub) {
      const P3 centre{unit(random) * 20, unit(random) * 20, unit(random) * 2};
      probes.push_back(centre);
      // The offset is about 3.7e-8 long, inside the 1e-7 tolerance, so this probe tests how a
      // point close to the hub snaps.
      probes.push_back(centre + cgmath::Vector3<double>{3e-8, -2e-8, 1e-8});
      for (int k = 0; k < 5; ++k) {
        const double angle = unit(random) * 2 * std::numbers::pi;
        const cgmath::Vector3<double> d{std::cos(angle), std::sin(angle), unit(random) - 0.5};
        // About a quarter of the edges start at the hub itself, which mixes shared ends with
        // crossings. The others begin at least 0.2 before it.
        const double before = unit(random) < 0.25 ? 0.0 : 0.2 + unit(random) * 3;
        const double after = 0.2 + unit(random) * 3;
        const P3 s = centre - d * before;
        const P3 e = centre + d * after;
        probes.push_back(s + (e - s) * 0.5);
        probes.push_back(e);
        // Edges 0, 2 and 4 of a hub go into the component and 1 and 3 into the root, so pairs
        // through the hub can combine different occurrences. The turn and its inverse also add
        // rounding, which the tolerance has to absorb.
        if (k % 2 == 0) {
          AddEdge(b, definition.Entities(), back.ApplyPoint(s), back.ApplyPoint(e));
        } else {
          AddEdge(b, root, s, e);
        }
      }
    }
    for (int k = 0; k < 20; ++k) {
      const P3 s{unit(random) * 20, unit(random) * 20, unit(random) * 2};
      AddEdge(b, root, s, s + cgmath::Vector3<double>{unit(random) * 6 - 3, unit(random) * 6 - 3, 0});
    }
    // Edges can reach down to about z = -1.6, below this face, so some probes may be hidden from
    // the eye and exercise the visibility check.
    AddPolygonFace(b, root, Rectangle(-2, -2, 22, 22, -1));
    b.AddComponentInstance(root, "", definition, turned, std::nullopt, model::Visibility::Visible);
    b.AddComponentInstance(root, "", definition, cgmath::Affine3<double>::Translation({1, 2, 0}) * turned, std::nullopt,
                           model::Visibility::Visible);
    const Built built = BuildScene(b);
    View view;
    view.SetSize({600, 600}, {600, 600}, 1.0f);
    view.Camera() = model::Camera({10, 10, 80}, {10, 10, 0}, {0, 1, 0}, true, 45.0);
    const model::InstancePath rootPath = *model::InstancePath::Root(built.model);
    // The first of these is the origin of the identity axes; the second lies on the large face.
    probes.push_back({0, 0, 0});
    probes.push_back({5, 5, -1});
    int crossings = 0;
    for (const P3& p : probes) {
      std::optional<Candidate> result;
      ClassifyPoint(result, view, *built.scene, rootPath, cgmath::Affine3<double>::Identity(), p);
      const std::optional<Candidate> expected =
          ClassifyByWholeIndex(view, *built.scene, rootPath, cgmath::Affine3<double>::Identity(), p);
      // Stops the test on a mismatch, so `expected` can be read below whenever `result` is set.
      ASSERT_EQ(result.has_value(), expected.has_value());
      if (!result) continue;
      if (result->kind == InferenceKind::Intersection) ++crossings;
      EXPECT_EQ(result->kind, expected->kind);
      EXPECT_EQ(result->rank, expected->rank);
      // The comparison is exact, so agreement within a tolerance is not enough: both forms must
      // choose the same candidate and compute the same position.
      EXPECT_EQ(result->position, expected->position);
      EXPECT_EQ(result->vertex, expected->vertex);
      EXPECT_EQ(result->edge, expected->edge);
      EXPECT_EQ(result->face, expected->face);
      EXPECT_EQ(result->path, expected->path);
      EXPECT_EQ(result->transform, expected->transform);
      EXPECT_EQ(result->normal, expected->normal);
    }
    // The bundles' centres must have exercised the crossings.
    EXPECT_GT(crossings, 0);
  }
}

}  // namespace
}  // namespace viewport::detail
