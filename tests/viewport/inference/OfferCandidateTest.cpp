// The offer step: the early rank drop, the aperture, the ranking keys and ties, the filter
// and the visibility test, on a small scene seen from above.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using Kind = InferenceKind;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;

// A face at z = 0 over [-5, 5]², a second at z = 0 over [20, 30] × [-5, 5] and a section
// plane in the root that cuts away everything above z = 50. The 200 × 200 view looks straight
// down from z = 100 in parallel projection, so (0, 0, z) lands on (100, 100) at depth 100 − z.
struct Scene {
  model::Model model;
  std::unique_ptr<QueryScene> scene;
  View view;
  model::InstancePath root;
};

// Both faces and the section plane go into the root context, so the root path is what ties a
// candidate to that plane. Passing true changes the projection alone: the eye, the target and the
// angle of 60 degrees stay the same.
Scene MakeScene(bool perspective = false) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  AddPolygonFace(b, b.RootContext(), Rectangle(-5, -5, 5, 5, 0));
  AddPolygonFace(b, b.RootContext(), Rectangle(20, -5, 30, 5, 0));
  b.AddSectionPlane(b.RootContext(), {{0, 0, 50}, {0, 0, -1}}, "A", "A", model::SectionActivity::Active,
                    model::Visibility::Visible);
  model::Model model = *b.Finish();
  auto scene = BuildQueryScene(model, nullptr, nullptr);
  // This is an EXPECT because a gtest ASSERT returns without a value, which does not compile in a
  // function that returns a Scene.
  EXPECT_TRUE(scene.has_value());
  View view;
  view.SetSize({200, 200}, {200, 200}, 1.0f);
  // With +y as the up vector, +x runs to the right on screen. The eye is 100 units above the
  // origin, so 200 pixels cover 2 · 100 · tan 30° ≈ 115.5 units there, or about 1.73 pixels per
  // unit.
  view.Camera() = model::Camera({0, 0, 100}, {0, 0, 0}, {0, 1, 0}, perspective, 60.0);
  model::InstancePath root = *model::InstancePath::Root(model);
  // The query scene and the root path are made from the local model before it is moved into the
  // result. The tests therefore rely on both staying usable after the model has changed its place.
  return Scene{std::move(model), std::move(*scene), std::move(view), std::move(root)};
}

// Distance and depth start at zero as placeholders, since OfferCandidate measures them itself.
// There is no vertex, edge, face or path unless a test adds one. The tag goes into the label, so a
// test can tell which of two offers ended up in the slot.
Candidate Make(const P3& position, Kind kind, std::uint32_t rank, std::string tag) {
  Candidate c(position, kind, rank, 0.0f, 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
              cgmath::Affine3<double>::Identity(), std::nullopt, P3{}, cgmath::Vector3<double>{});
  c.label = std::move(tag);
  return c;
}

constexpr cgmath::Point2<float> kCentre{100.0f, 100.0f};

// Units to pixels along x at the view's centre.
float PixelsPerUnit(const View& view) {
  // The scale is read from the projection itself, so the checks that use it follow the camera and
  // view size that MakeScene sets.
  return ProjectWithView(view, {1, 0, 0}).screen.x - ProjectWithView(view, {0, 0, 0}).screen.x;
}

TEST(OfferCandidateTest, TheSlotKeepsTheStrongerByKeyThenDistanceThenDepth) {
  Scene s = MakeScene();
  // A unit is about 1.7 pixels, so every candidate lies within the aperture.
  ASSERT_GT(PixelsPerUnit(s.view), 1.0f);
  // The farthest offer in the table is 4 units from the centre, about 6.9 pixels. This check keeps
  // it under the aperture of 8, so a losing offer loses by ranking and not by being out of reach.
  ASSERT_LT(PixelsPerUnit(s.view) * 4.0f, 8.0f);
  struct Offer {
    P3 position;
    Kind kind;
    std::uint32_t rank;
  };
  struct Case {
    const char* name;
    Offer first;
    Offer second;
    // The tag of the offer expected to hold the slot after both calls, "first" or "second".
    const char* kept;
  };
  // The points lie at z = 1 or 2, above the faces and below the cut at z = 50, so the visibility
  // test lets them through. In the first case an offer 5.2 pixels away with rank 0 stays against
  // one right under the cursor with rank 1. In the depth cases (2, 0, 1) and (2, 0, 2) land on the
  // same pixel at depths 99 and 98, so depth alone decides.
  const Case cases[] = {
      {"a weaker rank is dropped however near",
       {{3, 0, 1}, Kind::Endpoint, 0},
       {{0, 0, 1}, Kind::Midpoint, 1},
       "first"},
      {"a snap is weaker than a perpendicular of its rank",
       {{0, 0, 1}, Kind::Custom, 1},
       {{3, 0, 1}, Kind::Perpendicular, 1},
       "second"},
      {"a nearer snap does not beat a perpendicular of its rank",
       {{3, 0, 1}, Kind::Perpendicular, 1},
       {{0, 0, 1}, Kind::Custom, 1},
       "first"},
      {"a snap beats everything of the next rank",
       {{0, 0, 1}, Kind::Midpoint, 1},
       {{3, 0, 1}, Kind::Custom, 0},
       "second"},
      {"a stronger rank wins however far", {{0, 0, 1}, Kind::OnEdge, 2}, {{4, 0, 1}, Kind::Midpoint, 1}, "second"},
      {"equal keys: the nearer on screen wins",
       {{3, 0, 1}, Kind::Endpoint, 0},
       {{2, 0, 1}, Kind::Intersection, 0},
       "second"},
      {"equal keys: the farther on screen loses",
       {{2, 0, 1}, Kind::Endpoint, 0},
       {{-3, 0, 1}, Kind::Intersection, 0},
       "first"},
      {"equal distances: the nearer to the eye wins",
       {{2, 0, 1}, Kind::Endpoint, 0},
       {{2, 0, 2}, Kind::Endpoint, 0},
       "second"},
      {"equal distances: the farther from the eye loses",
       {{2, 0, 2}, Kind::Endpoint, 0},
       {{2, 0, 1}, Kind::Endpoint, 0},
       "first"},
      {"a full tie keeps the earlier", {{2, 0, 1}, Kind::Endpoint, 0}, {{2, 0, 1}, Kind::Intersection, 0}, "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The slot must start empty in each case, or the winner of the case before would compete too.
    std::optional<Candidate> best;
    // An empty slot has nothing to rank against, so the first offer has to pass only the aperture
    // and the visibility test. The empty braces stand for no filter.
    OfferCandidate(s.view, *s.scene, kCentre, Make(c.first.position, c.first.kind, c.first.rank, "first"), best, 8.0f,
                   true, {});
    ASSERT_TRUE(best.has_value());
    OfferCandidate(s.view, *s.scene, kCentre, Make(c.second.position, c.second.kind, c.second.rank, "second"), best,
                   8.0f, true, {});
    // A losing second offer must leave the slot filled, not clear it. The ASSERT also guards the
    // dereference below.
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(best->label, c.kept);
  }
}

TEST(OfferCandidateTest, TheKeptCandidateCarriesItsScreenDistanceAndDepth) {
  Scene s = MakeScene();
  std::optional<Candidate> best;
  // The point lands on (100, 100) and the cursor is 6 pixels below it, so the distance is 6
  // exactly in floats. The depth is 100 − 1 = 99. Both replace the zeros that Make put in.
  OfferCandidate(s.view, *s.scene, {100.0f, 106.0f}, Make({0, 0, 1}, Kind::Endpoint, 0, "a"), best, 8.0f, true, {});
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->screenDistance, 6.0f);
  EXPECT_DOUBLE_EQ(best->depth, 99.0);
  // Measuring must not move the candidate: the position stays in model space and is not replaced
  // by a projected one.
  EXPECT_EQ(best->position, (P3{0, 0, 1}));
}

// The distance is measured in floats; one equal to the aperture stays.
TEST(OfferCandidateTest, TheApertureKeepsItsBoundAndNothingBeyond) {
  struct Case {
    const char* name;
    bool perspective;
    P3 position;
    cgmath::Point2<float> cursor;
    float aperture;
    bool kept;
  };
  // With the largest finite float as aperture, no finite distance is too far. A refusal in those
  // cases must then come from the projection.
  const float largest = std::numeric_limits<float>::max();
  // Near 108 neighbouring floats are less than 0.00001 apart, so 108.0001 stays distinct from 108
  // and the third case really lies beyond the bound. The last two points are at and behind the
  // eye, which sits at z = 100, while the far points lie in front of it and are kept although they
  // are off the screen.
  const Case cases[] = {
      {"8.0 pixels to the right", false, {0, 0, 1}, {108.0f, 100.0f}, 8.0f, true},
      {"8.0 pixels below", false, {0, 0, 1}, {100.0f, 108.0f}, 8.0f, true},
      {"8.0001 pixels", false, {0, 0, 1}, {108.0001f, 100.0f}, 8.0f, false},
      {"far off the screen with the largest aperture", false, {1e6, 0, 1}, kCentre, largest, true},
      {"far off the screen, perspective, largest aperture", true, {1e4, 0, 1}, kCentre, largest, true},
      {"behind the eye with the largest aperture", true, {0, 0, 101}, kCentre, largest, false},
      {"at the eye with the largest aperture", true, {0, 0, 100}, kCentre, largest, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The projection differs between the cases, so each one builds its own scene.
    Scene s = MakeScene(c.perspective);
    std::optional<Candidate> best;
    OfferCandidate(s.view, *s.scene, c.cursor, Make(c.position, Kind::Endpoint, 0, "a"), best, c.aperture, true, {});
    EXPECT_EQ(best.has_value(), c.kept);
  }
  // A view without a size gives no projection: nothing is kept, however wide the aperture.
  Scene s = MakeScene();
  s.view.SetSize({0, 0}, {0, 0}, 1.0f);
  std::optional<Candidate> best;
  // The visibility test is off here, so the missing projection is the sole reason left for
  // refusing the point.
  OfferCandidate(s.view, *s.scene, kCentre, Make({0, 0, 1}, Kind::Endpoint, 0, "a"), best, largest, false, {});
  EXPECT_FALSE(best.has_value());
}

// A candidate whose distance is NaN would take an empty slot and then, losing every
// comparison with NaN, hold it against every measurable candidate of its key.
TEST(OfferCandidateTest, ACandidateThatCannotBeMeasuredNeverTakesTheSlot) {
  Scene s = MakeScene();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::optional<Candidate> best;
  // The aperture is as wide as it can be and neither filter nor visibility test runs, so the
  // measure itself has to refuse the point. A check written as distance > aperture would let NaN
  // through, because that comparison is false.
  OfferCandidate(s.view, *s.scene, kCentre, Make({nan, 0, 1}, Kind::Custom, 0, "unmeasured"), best,
                 std::numeric_limits<float>::max(), false, {});
  EXPECT_FALSE(best.has_value());
  // Same kind and rank as the refused offer and about 1.7 pixels from the cursor. Had the first
  // one taken the slot, this one could not have displaced it.
  OfferCandidate(s.view, *s.scene, kCentre, Make({1, 0, 1}, Kind::Custom, 0, "measured"), best, 8.0f, false, {});
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->label, "measured");
}

// Weaker-ranked candidates are dropped before anything is measured or filtered.
TEST(OfferCandidateTest, AWeakerRankNeverReachesTheFilter) {
  Scene s = MakeScene();
  int calls = 0;
  // It returns its candidate unchanged, so it counts how often the filter is reached without
  // affecting the ranking.
  const CandidateFilter counting = [&](Candidate c) -> std::optional<Candidate> {
    ++calls;
    return c;
  };
  std::optional<Candidate> best;
  OfferCandidate(s.view, *s.scene, kCentre, Make({3, 0, 1}, Kind::Endpoint, 0, "first"), best, 8.0f, true, counting);
  EXPECT_EQ(calls, 1);
  // Kept in a named variable and not passed as a temporary, so that its label can still be read
  // after the call.
  Candidate weaker = Make({0, 0, 1}, Kind::Midpoint, 1, "second");
  // This offer lies exactly under the cursor and would win on distance. The count staying at 1
  // shows that rank is compared before the filter is called.
  OfferCandidate(s.view, *s.scene, kCentre, std::move(weaker), best, 8.0f, true, counting);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(best->label, "first");
  // Consumed even when dropped.
  EXPECT_TRUE(weaker.label.empty());
  // Out of the aperture: measured, not filtered.
  OfferCandidate(s.view, *s.scene, kCentre, Make({30, 0, 1}, Kind::Endpoint, 0, "third"), best, 8.0f, true, counting);
  // The third offer has the same rank as the one held, so it passes the rank drop. At 30 units,
  // about 52 pixels, it then fails the aperture.
  EXPECT_EQ(calls, 1);
}

// The filter sees the candidate as measured, and what it returns is ranked: its distance,
// depth, rank and kind.
TEST(OfferCandidateTest, TheFilterSeesTheMeasureAndItsAnswerIsRanked) {
  Scene s = MakeScene();
  struct Case {
    const char* name;
    // Applied inside the filter, after the measurement, so it overrides what OfferCandidate has
    // just computed.
    std::function<void(Candidate&)> change;
    bool refuse;
    const char* kept;
  };
  // The held candidate is an Endpoint of rank 0 at 4 pixels and depth 99; the offered one arrives
  // at 2 pixels and depth 98. Unchanged it wins with 2 against 4. Set to 5 pixels it loses, and at
  // 4 pixels the depth decides: 90 beats 99, while 99 is a full tie and the held one stays.
  const Case cases[] = {
      {"unchanged: nearer wins", [](Candidate&) {}, false, "offered"},
      {"refused", [](Candidate&) {}, true, "best"},
      {"a larger distance loses", [](Candidate& c) { c.screenDistance = 5.0f; }, false, "best"},
      {"the same distance, nearer to the eye wins",
       [](Candidate& c) {
         c.screenDistance = 4.0f;
         c.depth = 90.0;
       },
       false, "offered"},
      {"the same distance and depth keeps the best",
       [](Candidate& c) {
         c.screenDistance = 4.0f;
         c.depth = 99.0;
       },
       false, "best"},
      {"a weaker rank loses", [](Candidate& c) { c.rank = 1; }, false, "best"},
      {"turned into a snap loses", [](Candidate& c) { c.kind = Kind::Custom; }, false, "best"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Candidate> best;
    // 4 pixels from the cursor, depth 99.
    OfferCandidate(s.view, *s.scene, {100.0f, 104.0f}, Make({0, 0, 1}, Kind::Endpoint, 0, "best"), best, 8.0f, true,
                   {});
    ASSERT_TRUE(best.has_value());
    ASSERT_EQ(best->screenDistance, 4.0f);
    // Optionals, so that a filter that was never called shows up as empty and is not mistaken for
    // a measure of zero.
    std::optional<float> seenDistance;
    std::optional<double> seenDepth;
    const CandidateFilter filter = [&](Candidate offered) -> std::optional<Candidate> {
      seenDistance = offered.screenDistance;
      seenDepth = offered.depth;
      // The measure is recorded before this return, so the refused case checks it as well.
      if (c.refuse) return std::nullopt;
      c.change(offered);
      return offered;
    };
    // 2 pixels from the cursor, depth 98.
    OfferCandidate(s.view, *s.scene, {100.0f, 102.0f}, Make({0, 0, 2}, Kind::Endpoint, 0, "offered"), best, 8.0f, true,
                   filter);
    ASSERT_TRUE(seenDistance.has_value());
    EXPECT_EQ(*seenDistance, 2.0f);
    EXPECT_DOUBLE_EQ(*seenDepth, 98.0);
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(best->label, c.kept);
  }
}

// Visibility: a point under the face is hidden from above; above z = 50 the section plane
// cuts a point away, but only when a path says which planes govern it. A candidate with a
// reference is judged where it was measured, without its path.
TEST(OfferCandidateTest, VisibilityIsJudgedWhereTheCandidateWasFoundWhenItHasAReference) {
  Scene s = MakeScene();
  // At x = 8 the point lies between the two faces, which end at 5 and begin at 20, so nothing
  // covers it from above.
  const P3 open{8, 0, 1};
  const P3 underFace{0, 0, -1};
  const P3 cutAway{8, 0, 60};
  struct Case {
    const char* name;
    P3 measured;
    std::optional<P3> movedTo;
    bool withReference;
    bool withPath;
    bool testVisibility;
    bool kept;
  };
  // In the last case the point is found at z = 60 with a path and then moved to the open with a
  // reference. It is judged at z = 60 but without the path, so the section plane does not apply
  // and it is kept. The case before it has no reference and is judged at its new place with the
  // path, so it is cut away.
  const Case cases[] = {
      {"open", open, std::nullopt, false, true, true, true},
      {"under the face", underFace, std::nullopt, false, false, true, false},
      {"under the face, not tested", underFace, std::nullopt, false, false, false, true},
      {"cut away, with its path", cutAway, std::nullopt, false, true, true, false},
      {"cut away, without a path", cutAway, std::nullopt, false, false, true, true},
      {"cut away, with its path, not tested", cutAway, std::nullopt, false, true, false, true},
      {"moved under the face", open, underFace, false, false, true, false},
      {"moved under the face, with a reference", open, underFace, true, false, true, true},
      {"moved out from under the face", underFace, open, false, false, true, true},
      {"moved out from under the face, with a reference", underFace, open, true, false, true, false},
      {"moved into the cut, with its path", open, cutAway, false, true, true, false},
      {"found in the cut, with a reference and its path", cutAway, open, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cursor is put on the point as first measured, which makes the distance zero. The
    // aperture cannot decide any of these cases, even when the filter moves the point elsewhere.
    const cgmath::Point2<float> cursor = ProjectWithView(s.view, c.measured).screen;
    Candidate offered = Make(c.measured, Kind::Endpoint, 0, "offered");
    if (c.withPath) offered.path = s.root;
    CandidateFilter filter;
    if (c.movedTo) {
      filter = [&](Candidate moved) -> std::optional<Candidate> {
        moved.position = *c.movedTo;
        if (c.withReference) {
          // The reference names the point where the candidate was measured, not the one it was
          // moved to.
          moved.reference = FromPointInference{c.measured, OriginInference{s.root, cgmath::Affine3<double>::Identity()},
                                               std::nullopt};
        }
        return moved;
      };
    }
    std::optional<Candidate> best;
    OfferCandidate(s.view, *s.scene, cursor, std::move(offered), best, 8.0f, c.testVisibility, filter);
    EXPECT_EQ(best.has_value(), c.kept);
    // Whichever place was judged for visibility, the candidate that is kept carries the position
    // the filter gave it.
    if (best && c.movedTo) {
      EXPECT_EQ(best->position, *c.movedTo);
    }
  }
}

struct Handles {
  model::Model model;
  std::unique_ptr<QueryScene> scene;
};

// The edge sits inside a definition and the instance is shifted by 2 along z. Its occurrence
// therefore comes with a path below the root and a transform other than the identity, which a copy
// or move could visibly lose.
Handles MakeHandles() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::ComponentDefinition definition = b.AddDefinition("Post", {});
  b.AddEdge(definition.Entities(), b.AddVertex(definition.Entities(), {0, 0, 0}),
            b.AddVertex(definition.Entities(), {1, 0, 0}), std::nullopt, {});
  b.AddComponentInstance(b.RootContext(), "", definition, cgmath::Affine3<double>::Translation({0, 0, 2}), std::nullopt,
                         model::Visibility::Visible);
  model::Model model = *b.Finish();
  auto scene = BuildQueryScene(model, nullptr, nullptr);
  EXPECT_TRUE(scene.has_value());
  return Handles{std::move(model), std::move(*scene)};
}

TEST(OfferCandidateTest, ACopySharesTheHandlesAMoveLeavesNoneBehind) {
  Handles h = MakeHandles();
  const EdgeOccurrence e = ResolveEdge(*h.scene, 0);
  // Every argument but the face is filled with a value of its own, so a member that is dropped or
  // mixed up with another shows in the checks below.
  Candidate original(e.worldStart, Kind::Endpoint, 0, 1.5f, 2.5, e.start, e.edge, std::nullopt, e.path, e.transform,
                     cgmath::Vector3<double>{0, 0, 1}, P3{1, 2, 3}, cgmath::Vector3<double>{4, 5, 6});
  original.reference = FromPointInference{
      P3{7, 8, 9}, OriginInference{*model::InstancePath::Root(h.model), cgmath::Affine3<double>::Identity()},
      Kind::RedAxis};
  original.label = "tag";
  EXPECT_FALSE(original.face.has_value());
  EXPECT_EQ(original.snapShape, 0u);
  EXPECT_EQ(original.unbounded, 0u);

  const Candidate copy = original;
  EXPECT_EQ(copy.vertex, e.start);
  EXPECT_EQ(copy.edge, e.edge);
  EXPECT_EQ(copy.path->Steps(), e.path.Steps());
  // Copying must not empty its source, in contrast to the moves below.
  EXPECT_EQ(original.edge, e.edge);
  EXPECT_EQ(copy.label, "tag");

  // Used for both move construction and move assignment. The ASSERTs inside return from the lambda
  // alone, so the test goes on after one fails.
  const auto expectMoved = [&](const Candidate& to, const Candidate& from) {
    EXPECT_EQ(to.vertex, e.start);
    EXPECT_EQ(to.edge, e.edge);
    ASSERT_TRUE(to.path.has_value());
    EXPECT_EQ(to.path->Leaf(), e.path.Leaf());
    EXPECT_EQ(to.transform, e.transform);
    EXPECT_EQ(to.normal, (cgmath::Vector3<double>{0, 0, 1}));
    EXPECT_EQ(to.lineDirection, (cgmath::Vector3<double>{4, 5, 6}));
    ASSERT_TRUE(to.reference.has_value());
    EXPECT_EQ(to.reference->axis, Kind::RedAxis);
    EXPECT_EQ(to.label, "tag");
    EXPECT_EQ(to.screenDistance, 1.5f);
    // A std::optional that has been moved from still reports a value, so moving plain optionals
    // member by member would not pass this. The source has to be emptied explicitly.
    EXPECT_FALSE(from.vertex || from.edge || from.face || from.path || from.reference);
    EXPECT_TRUE(from.label.empty());
  };
  Candidate moved = std::move(original);
  expectMoved(moved, original);
  // The target already holds handles of its own, so the assignment runs over a filled candidate
  // and not an empty one.
  Candidate assigned = copy;
  assigned = std::move(moved);
  expectMoved(assigned, moved);
}

}  // namespace
}  // namespace viewport::detail
