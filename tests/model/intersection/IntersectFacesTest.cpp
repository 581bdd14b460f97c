// Intersecting faces: boxes crossing each other directly and through a group's transform,
// checked against an independent plane-plane intersection; repeatability of ids; the checks
// that refuse a call before anything changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "model/support/BuilderSupport.h"
#include "model/Entities.h"
#include "model/FaceOccurrence.h"
#include "model/ModelOperation.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/Dump.h"

namespace model::testing {
namespace {

using P = cgmath::Point3<double>;
using V = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;

/// The six faces of the cube [0, size]³ carried by `placement`, outward-facing, sharing
/// eight vertices and twelve edges.
std::vector<Face> AddBox(ModelBuilder& builder, const Entities& context, double size,
                         const Affine& placement) {
  // Bit 0 of the index picks x, bit 1 picks y and bit 2 picks z, so vertex 5 is (size, 0, size).
  // The loop table below depends on this numbering.
  std::array<Vertex, 8> vertices;
  for (int i = 0; i < 8; ++i) {
    const P corner{(i & 1) ? size : 0.0, (i & 2) ? size : 0.0, (i & 4) ? size : 0.0};
    vertices[i] = builder.AddVertex(context, placement.ApplyPoint(corner));
  }
  // Seen from outside the cube each loop runs counterclockwise, which makes its normal point
  // outward as long as the placement does not mirror. The order is bottom, top, y = 0, y = size, x
  // = 0, x = size; tests rely on index 1 being the top.
  const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Keyed by the smaller vertex index first, so the second face to reach a side finds the edge the
  // first one made. The 24 loop sides thus end up on 12 edges.
  std::map<std::pair<int, int>, Edge> edges;
  std::vector<Face> faces;
  for (const auto& loop : loops) {
    std::vector<EdgeUse> uses;
    for (int k = 0; k < 4; ++k) {
      const int a = loop[k];
      const int b = loop[(k + 1) % 4];
      // std::minmax returns references to its arguments, so a and b have to be named locals that
      // outlive the key.
      const auto key = std::minmax(a, b);
      auto it = edges.find(key);
      if (it == edges.end()) {
        it = edges.emplace(key, builder.AddEdge(context, vertices[key.first], vertices[key.second],
                                                std::nullopt, EdgeFlags{}))
                 .first;
      }
      // An edge runs from its lower to its higher index, and a side walked the other way uses it
      // reversed. In the loop 0, 2, 3, 1 the sides 0-2 and 2-3 run forward, while 3-1 and 1-0 are
      // reversed.
      uses.push_back(builder.AddEdgeUse(context, it->second, model::ReversedIf(a != key.first)));
    }
    const std::vector<Loop> faceLoops{builder.AddLoop(context, uses)};
    faces.push_back(builder.AddFace(context, faceLoops, std::nullopt, model::Visibility::Visible, std::nullopt));
  }
  return faces;
}

struct Segment {
  P start;
  P end;
};

/// Where two convex planar polygons cross, from their planes and edge half-spaces alone.
std::optional<Segment> ConvexCrossing(const std::vector<P>& a, const std::vector<P>& b) {
  // The first three points must not lie on one line, or the division is by zero. For a convex
  // polygon this normal sees the points counterclockwise whichever way they are wound, and the
  // inward test below needs that.
  const auto normalOf = [](const std::vector<P>& poly) {
    const V n = cgmath::Cross(poly[1] - poly[0], poly[2] - poly[0]);
    return n / cgmath::Length(n);
  };
  const V na = normalOf(a);
  const V nb = normalOf(b);
  const V c = cgmath::Cross(na, nb);
  // Both normals have unit length, so this is the sine of the angle between the planes. Parallel
  // planes, coplanar ones included, count as not crossing.
  if (cgmath::Length(c) < 1e-6) return std::nullopt;
  const V u = c / cgmath::Length(c);
  // Solve [na; nb; u] x = [da; db; 0] by Cramer's rule.
  const double da = cgmath::Dot(na, a[0].AsVector());
  const double db = cgmath::Dot(nb, b[0].AsVector());
  // Equal to the length of c, because u is c normalized; the parallel check above therefore keeps
  // this divisor at 1e-6 or more.
  const double det = cgmath::Dot(na, cgmath::Cross(nb, u));
  // The third right-hand side is 0, so its term drops out. That choice picks the point of the
  // common line nearest the coordinate origin.
  const V x = (cgmath::Cross(nb, u) * da + cgmath::Cross(u, na) * db) / det;
  const P origin = cgmath::AsPoint(x);
  // The range of t for which origin + u * t lies inside both polygons. It starts practically
  // unbounded, and each edge of either polygon can only narrow it.
  double lo = -1e300;
  double hi = 1e300;
  for (const auto* poly : {&a, &b}) {
    const V n = poly == &a ? na : nb;
    for (std::size_t i = 0; i < poly->size(); ++i) {
      const P& p = (*poly)[i];
      const P& q = (*poly)[(i + 1) % poly->size()];
      // Normal cross edge direction points into a counterclockwise polygon. A point of the line is
      // on the inner side of this edge when value + slope * t >= 0.
      const V inward = cgmath::Cross(n, q - p);
      const double slope = cgmath::Dot(inward, u);
      const double value = cgmath::Dot(inward, origin - p);
      // The line runs parallel to this edge, so no t changes the side it is on: either all of it
      // is outside, or the edge sets no limit. This also avoids dividing by a slope near zero.
      if (std::abs(slope) < 1e-15) {
        if (value < 0) return std::nullopt;
        continue;
      }
      const double t = -value / slope;
      // With a positive slope the line enters the half-plane at t, otherwise it leaves there. For
      // value -2 and slope 1 the inside begins at t = 2, so lo rises to 2.
      if (slope > 0) {
        lo = std::max(lo, t);
      } else {
        hi = std::min(hi, t);
      }
    }
  }
  // u has unit length, so hi - lo is a length. A negative one means the polygons miss each other,
  // and one near zero means they only touch in a point; neither gives an edge.
  if (hi - lo <= 1e-9) return std::nullopt;
  return Segment{origin + u * lo, origin + u * hi};
}

// Clamping measures to the nearer end when the foot of the perpendicular falls outside the
// segment. The segment must have some length, which holds for whatever ConvexCrossing returns.
double DistanceToSegment(const P& p, const Segment& s) {
  const V d = s.end - s.start;
  const double t = std::clamp(cgmath::Dot(p - s.start, d) / cgmath::Dot(d, d), 0.0, 1.0);
  return cgmath::Distance(p, s.start + d * t);
}

// Takes the first loop only, which is enough for box faces, as they are built with a single loop.
// Call it before intersecting, while the faces are still whole.
std::vector<P> OuterLoop(const detail::ModelState& state, const Face& face, const Affine& t) {
  return detail::FaceLoopPoints(state, face.Id(), t).front();
}

/// Checks that `edges` are exactly the crossings of `first` with `second`: every edge lies
/// on one of them within 1e-9 and together they are as long.
void ExpectEdgesAreTheCrossings(const std::vector<Edge>& edges,
                                const std::vector<std::vector<P>>& first,
                                const std::vector<std::vector<P>>& second) {
  std::vector<Segment> expected;
  double expectedLength = 0.0;
  for (const auto& a : first) {
    for (const auto& b : second) {
      if (const auto s = ConvexCrossing(a, b)) {
        expected.push_back(*s);
        expectedLength += cgmath::Distance(s->start, s->end);
      }
    }
  }
  // Without this, a scene in which nothing crosses could pass with an empty edge list. The macro
  // returns from this helper only; the calling test goes on.
  ASSERT_FALSE(expected.empty());
  double length = 0.0;
  for (const Edge& edge : edges) {
    const P a = edge.Start().Position();
    const P b = edge.End().Position();
    length += cgmath::Distance(a, b);
    bool onSome = false;
    // Both ends must lie on the same segment, otherwise an edge bridging two different crossings
    // would be accepted.
    for (const Segment& s : expected) {
      onSome = onSome || (DistanceToSegment(a, s) <= 1e-9 && DistanceToSegment(b, s) <= 1e-9);
    }
    EXPECT_TRUE(onSome) << "edge " << edge.Id().GetValue() << " lies on no crossing";
  }
  // Lengths are compared instead of counts because one crossing may be divided into several edges.
  // The sum still reveals a gap or an edge returned twice.
  EXPECT_NEAR(length, expectedLength, 1e-9);
}

// The rotation axis is no coordinate axis, so no face of the tilted box is parallel to a face of
// the fixed one, and every pair of faces from the two boxes has a proper crossing line.
const Affine kTilted = Affine::Translation({1.1, 0.4, 0.7}) *
                       Affine::Rotation(*cgmath::Normalized(V{1, 2, 3}), 0.5);

// Both face lists keep the order of AddBox, so fixed[1] is the top of the fixed box at z = 2.
struct TwoBoxes {
  Model model;
  std::vector<Face> fixed;
  std::vector<Face> tilted;
};

// Every call adds the same things in the same order, which lets tests compare ids and dumps
// between separately built scenes.
TwoBoxes BuildTwoBoxes() {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  std::vector<Face> fixed = AddBox(builder, root, 2.0, Affine::Identity());
  std::vector<Face> tilted = AddBox(builder, root, 1.5, kTilted);
  return {std::move(builder.Finish().value()), std::move(fixed), std::move(tilted)};
}

// Faces that share a nonzero source do not cut each other; 0 leaves a face untagged, so it can be
// cut by any other.
std::vector<FaceOccurrence> Occurrences(const std::vector<Face>& faces, const Affine& t,
                                        std::uint64_t source) {
  std::vector<FaceOccurrence> result;
  for (const Face& face : faces) result.push_back({face, t, source});
  return result;
}

/// Intersects every face of both boxes with each other; returns the new edges' ids.
std::vector<EntityId> IntersectTwoBoxes(TwoBoxes& scene) {
  std::vector<FaceOccurrence> all = Occurrences(scene.fixed, Affine::Identity(), 0);
  const std::vector<FaceOccurrence> tilted = Occurrences(scene.tilted, Affine::Identity(), 0);
  all.insert(all.end(), tilted.begin(), tilted.end());
  ModelOperation op = std::move(scene.model.BeginOperation("Intersect").value());
  // The same list serves as both sets, so each pair turns up in both orders, and faces are also
  // paired with themselves and with neighbours in their own box. None of this may add edges to the
  // result.
  auto edges = scene.model.RootContext().IntersectFaces(op, all, all);
  // EXPECT is used since ASSERT cannot return from a function that yields a value. After a failure
  // value_or supplies an empty list, so the callers receive no ids.
  EXPECT_TRUE(edges.has_value()) << (edges ? "" : edges.error().message);
  EXPECT_TRUE(op.Commit().has_value());
  std::vector<EntityId> ids;
  for (const Edge& e : edges.value_or(std::vector<Edge>{})) ids.push_back(e.Id());
  return ids;
}

TEST(IntersectFaces, TiltedBoxCutsAnAxisAlignedBox) {
  TwoBoxes scene = BuildTwoBoxes();
  detail::ModelState& state = *scene.model.State();
  std::vector<std::vector<P>> fixedLoops;
  std::vector<std::vector<P>> tiltedLoops;
  // The outlines are read before the call because cutting divides the faces; afterwards a face's
  // loop might cover just a part of its original side.
  for (const Face& f : scene.fixed) fixedLoops.push_back(OuterLoop(state, f, Affine{}));
  for (const Face& f : scene.tilted) tiltedLoops.push_back(OuterLoop(state, f, Affine{}));
  const std::size_t facesBefore = state.contexts[0].faces.size();

  const std::vector<EntityId> ids = IntersectTwoBoxes(scene);
  std::vector<Edge> edges;
  for (EntityId id : ids) edges.emplace_back(scene.model.State(), id);
  ExpectEdgesAreTheCrossings(edges, fixedLoops, tiltedLoops);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // Drawing edges across the faces is not enough: the faces they cross have to be divided, which
  // raises the count in the root context.
  EXPECT_GT(state.contexts[0].faces.size(), facesBefore);
  const std::optional<ModelError> problem = detail::ValidateModel(state, detail::HoleCheck::Complete);
  EXPECT_FALSE(problem.has_value()) << (problem ? problem->message : "");
}

TEST(IntersectFaces, SameScriptInFreshModelsMakesTheSameIds) {
  TwoBoxes first = BuildTwoBoxes();
  TwoBoxes second = BuildTwoBoxes();
  const std::vector<EntityId> a = IntersectTwoBoxes(first);
  const std::vector<EntityId> b = IntersectTwoBoxes(second);
  // Two empty results would also compare equal, so the intersection must have produced something.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_EQ(Dump(*first.model.State()), Dump(*second.model.State()));
}

// Faces are paired alike whatever tags keep them apart: none, one per box, one box tagged
// and the other not, two per box taken in turn, or one per face (more tags than get a search
// of their own).
TEST(IntersectFaces, TagsOfDifferentSourcesPairTheFacesAsNoTags) {
  TwoBoxes untagged = BuildTwoBoxes();
  const std::vector<EntityId> expected = IntersectTwoBoxes(untagged);
  ASSERT_FALSE(expected.empty());
  using Tags = std::vector<std::uint64_t>;  // the fixed box's faces, then the tilted box's
  const auto perBox = [](std::uint64_t fixed, std::uint64_t tilted) {
    // Parentheses matter here: they make six copies of the tag, whereas braces would make a list
    // of two values.
    Tags tags(6, fixed);
    tags.insert(tags.end(), 6, tilted);
    return tags;
  };
  Tags perFace(12);
  // Counting from 1 avoids the tag 0, which would mean untagged.
  for (std::uint64_t i = 0; i < perFace.size(); ++i) perFace[i] = i + 1;
  // Each box mixes two tags, and no tag occurs in both boxes. Faces with equal tags inside one box
  // skip each other without loss, as they meet at most along edges that already exist.
  const Tags alternating = {1, 2, 1, 2, 1, 2, 3, 4, 3, 4, 3, 4};
  const Tags cases[] = {perBox(1, 2), perBox(7, 0), perBox(0, 3), alternating, perFace};
  for (const Tags& tags : cases) {
    SCOPED_TRACE(::testing::PrintToString(tags));
    // Intersecting changes the model, so each case needs a fresh scene for its ids and dump to be
    // comparable with the untagged run.
    TwoBoxes scene = BuildTwoBoxes();
    std::vector<FaceOccurrence> all;
    for (std::size_t i = 0; i < 12; ++i) {
      const Face& face = i < 6 ? scene.fixed[i] : scene.tilted[i - 6];
      all.push_back({face, Affine::Identity(), tags[i]});
    }
    ModelOperation op = std::move(scene.model.BeginOperation("Intersect").value());
    const auto edges = scene.model.RootContext().IntersectFaces(op, all, all);
    ASSERT_TRUE(edges.has_value()) << edges.error().message;
    ASSERT_TRUE(op.Commit().has_value());
    std::vector<EntityId> ids;
    for (const Edge& edge : *edges) ids.push_back(edge.Id());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(Dump(*scene.model.State()), Dump(*untagged.model.State()));
  }
}

TEST(IntersectFaces, BoxInATransformedGroupCutsTheContextAndStaysAsItIs) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const std::vector<Face> fixed = AddBox(builder, root, 2.0, Affine::Identity());
  const ComponentDefinition definition = builder.AddDefinition("Group#1", ContextReservation{});
  const std::vector<Face> inner = AddBox(builder, definition.Entities(), 1.0, Affine::Identity());
  const Affine placement = Affine::Translation({1.3, 0.9, 1.2}) *
                           Affine::Rotation(*cgmath::Normalized(V{-2, 1, 4}), 0.7) *
                           Affine::Scaling(1.4, 1.4, 1.4);
  builder.AddGroup(root, "Group", definition, placement, std::nullopt, model::Visibility::Visible);
  Model model = std::move(builder.Finish().value());
  detail::ModelState& state = *model.State();
  const std::uint64_t groupContext = definition.Entities().Context();
  // Copies, not references, so the comparison at the end is against the lists as they were before
  // the intersection.
  const auto groupFacesBefore = state.contexts[groupContext].faces;
  const auto groupEdgesBefore = state.contexts[groupContext].edges;

  std::vector<std::vector<P>> fixedLoops;
  std::vector<std::vector<P>> innerLoops;
  for (const Face& f : fixed) fixedLoops.push_back(OuterLoop(state, f, Affine{}));
  // The group's faces are stored in the coordinates of its definition. The placement carries them
  // into root coordinates, where the crossings are expected.
  for (const Face& f : inner) innerLoops.push_back(OuterLoop(state, f, placement));

  const std::vector<FaceOccurrence> mine = Occurrences(fixed, Affine::Identity(), 0);
  const std::vector<FaceOccurrence> theirs = Occurrences(inner, placement, 1);
  ModelOperation op = std::move(model.BeginOperation("Intersect").value());
  // Called on the root context, so the new edges belong there, in context 0, although half of the
  // input faces live in the group's definition.
  const auto edges = model.RootContext().IntersectFaces(op, mine, theirs);
  ASSERT_TRUE(edges.has_value()) << edges.error().message;
  ASSERT_TRUE(op.Commit().has_value());
  ExpectEdgesAreTheCrossings(*edges, fixedLoops, innerLoops);
  for (const Edge& edge : *edges) {
    EXPECT_EQ(state.FindOwnerContext(edge.Id()), std::optional<std::uint64_t>(0));
  }
  EXPECT_EQ(state.contexts[groupContext].faces, groupFacesBefore);
  EXPECT_EQ(state.contexts[groupContext].edges, groupEdgesBefore);
  const std::optional<ModelError> problem = detail::ValidateModel(state, detail::HoleCheck::Complete);
  EXPECT_FALSE(problem.has_value()) << (problem ? problem->message : "");
}

TEST(IntersectFaces, FacesOfOneContainerOrOfTheSamePlacementDoNotCutEachOther) {
  TwoBoxes scene = BuildTwoBoxes();
  detail::ModelState& state = *scene.model.State();
  // The boxes do cross, so only the shared tag 5 can keep the result empty.
  std::vector<FaceOccurrence> all = Occurrences(scene.fixed, Affine::Identity(), 5);
  const auto tilted = Occurrences(scene.tilted, Affine::Identity(), 5);
  all.insert(all.end(), tilted.begin(), tilted.end());
  const std::string before = Dump(state);
  const std::vector<EntityId> faces = state.contexts[0].faces.ToVector();
  const std::vector<EntityId> edges = state.contexts[0].edges.ToVector();
  ModelOperation op = std::move(scene.model.BeginOperation("Intersect").value());
  const auto sameSource = scene.model.RootContext().IntersectFaces(op, all, all);
  ASSERT_TRUE(sameSource.has_value());
  EXPECT_TRUE(sameSource->empty());
  // One face given in two sets with the same transformation is not cut by itself...
  const std::vector<FaceOccurrence> top{{scene.fixed[1], Affine{}, 0}};
  const std::vector<FaceOccurrence> sameTop{{scene.fixed[1], Affine{}, 0}};
  const auto self = scene.model.RootContext().IntersectFaces(op, top, sameTop);
  ASSERT_TRUE(self.has_value());
  EXPECT_TRUE(self->empty());
  EXPECT_EQ(Dump(state), before);
  // ...but with another transformation it is: the top (z = 2) turned upright about the line
  // y = 1, z = 2 crosses itself along that line.
  const std::vector<FaceOccurrence> upright{
      {scene.fixed[1], Affine::RotationAbout({1, 1, 2}, {1, 0, 0}, std::acos(0.0)), 0}};
  const auto crossed = scene.model.RootContext().IntersectFaces(op, top, upright);
  ASSERT_TRUE(crossed.has_value());
  // The turned square stands at y = 1 with z from 1 to 3 and meets the top for x from 0 to 2,
  // giving one edge of length 2.
  ASSERT_EQ(crossed->size(), 1u);
  const P a = (*crossed)[0].Start().Position();
  const P b = (*crossed)[0].End().Position();
  // The absolute value leaves open which end of the edge is its start.
  EXPECT_NEAR(std::abs(a.x - b.x), 2.0, 1e-9);
  EXPECT_NEAR(a.y, 1.0, 1e-9);
  EXPECT_NEAR(b.z, 2.0, 1e-9);
  EXPECT_GT(state.contexts[0].faces.size(), faces.size());
  // Abandoning leaves only tombstones of what the crossing made.
  op.Abort();
  // Only the id lists are compared here, not the dumps, because the tombstones stay in the state.
  EXPECT_EQ(state.contexts[0].faces, faces);
  EXPECT_EQ(state.contexts[0].edges, edges);
}

TEST(IntersectFaces, RefusedCallsChangeNothing) {
  TwoBoxes scene = BuildTwoBoxes();
  TwoBoxes other = BuildTwoBoxes();
  detail::ModelState& state = *scene.model.State();
  const std::string before = Dump(state);
  const auto faces = Occurrences(scene.fixed, Affine::Identity(), 0);
  {
    // This operation is active, but in the other model, so belonging to the wrong model is the
    // sole ground for refusal.
    ModelOperation foreign = std::move(other.model.BeginOperation("Other").value());
    const auto result = scene.model.RootContext().IntersectFaces(foreign, faces, faces);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              ModelError(ModelError::kInvalidOperation, "intersecting faces requires the active operation for this model"));
    foreign.Abort();
  }
  ModelOperation op = std::move(scene.model.BeginOperation("Intersect").value());
  {
    // Both scenes are built alike, so the foreign face has the same id as a local one; it must be
    // recognized by its model. One such face among good ones refuses the whole call.
    const std::vector<FaceOccurrence> mixed{faces[0], {other.fixed[0], Affine{}, 0}};
    const auto result = scene.model.RootContext().IntersectFaces(op, mixed, mixed);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              ModelError(ModelError::kInvalidEntity, "an intersected face belongs to another model or is deleted",
                         {other.fixed[0].Id()}));
  }
  {
    // Scaling y by 0 flattens space and cannot be inverted. The error names the face that carried
    // the transform.
    const std::vector<FaceOccurrence> flat{{scene.tilted[0], Affine::Scaling(1, 0, 1), 0}};
    const auto result = scene.model.RootContext().IntersectFaces(op, faces, flat);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ModelError(ModelError::kTransform, "an intersected face has an unsupported transform",
                                         {scene.tilted[0].Id()}));
  }
  {
    const auto result = Entities(scene.model.State(), 99).IntersectFaces(op, faces, faces);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ModelError(ModelError::kInvalidEntity, "drawing context is invalid", {}, {99}));
  }
  {
    // Empty sets are no error: the call succeeds and returns no edges.
    const std::vector<FaceOccurrence> none;
    const auto result = scene.model.RootContext().IntersectFaces(op, none, none);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->empty());
  }
  // Checked before the abort, so it shows that the refused calls recorded nothing, rather than
  // that the abort undid it.
  EXPECT_FALSE(op.HasChanges());
  op.Abort();
  EXPECT_EQ(Dump(state), before);
  ModelOperation closed = std::move(scene.model.BeginOperation("Closed").value());
  closed.Abort();
  const auto result = scene.model.RootContext().IntersectFaces(closed, faces, faces);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, model::ModelErrorCode::kInvalidOperation);
}

}  // namespace
}  // namespace model::testing
