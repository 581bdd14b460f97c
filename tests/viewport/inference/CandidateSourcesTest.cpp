// The plugin snap, section outline and free-point sources of the inference solver.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/CandidateSources.h"
#include "viewport/InputPoint.h"
#include "viewport/QueryValidation.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using A3 = cgmath::Affine3<double>;
using Plane = cgmath::Plane3<double>;
using plugincontract::PluginSnap;
using plugincontract::PluginSnapKind;

// The bound is inclusive, and a NaN coordinate fails the comparison, so a broken position counts
// as not near.
bool Near(const P3& a, const P3& b, double tolerance = 1e-9) { return cgmath::Distance(a, b) <= tolerance; }

// An empty model bound to a view that looks down the z axis from (0, 0, 10): 200 × 200
// pixels, 90 degrees, so 10 pixels are one unit at z = 0 and the world origin lies at
// (100, 100), x to the right and y up the screen.
struct Sources {
  // The model is declared before the view so that it is built first and destroyed last, after the
  // view that is bound to it.
  model::Model model;
  View view;
  // Set by the constructor and not owned here. Tests write section data straight into it before
  // calling a source.
  QueryScene* scene = nullptr;
  std::vector<Candidate> offered;

  Sources() : model(*model::testing::MakeBuilder().Finish()) {
    view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    // At 90 degrees the half height at distance 10 is 10 · tan 45° = 10 units, shown on 100
    // pixels, which gives the 10 pixels a unit that At relies on.
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    auto validated = ValidateQuery(view, Root());
    EXPECT_TRUE(validated.has_value());
    scene = *validated;
  }

  model::InstancePath Root() const { return *model::InstancePath::Root(model); }
  // Holds for points at z = 0 only. World y is subtracted because pixel rows grow downward:
  // At(1.3, 1) is the pixel (113, 90).
  static cgmath::Point2<float> At(double x, double y) {
    return {static_cast<float>(100 + 10 * x), static_cast<float>(100 - 10 * y)};
  }
  // Passes every offer on unchanged, keeping a copy.
  CandidateFilter Recorder() {
    // The filter holds this fixture's address, so it must not be used after the fixture is gone.
    // Offers from several calls pile up in one list.
    return [this](Candidate c) -> std::optional<Candidate> {
      offered.push_back(c);
      return c;
    };
  }
};

PluginSnap Point(const P3& a, std::string label) { return {PluginSnapKind::Point, a, {}, false, {0, 0, 1}, label}; }
PluginSnap Line(const P3& a, const P3& b, bool infinite, std::string label) {
  return {PluginSnapKind::Line, a, b, infinite, {0, 0, 1}, label};
}

TEST(CandidateSourcesTest, PluginPointsAndLinesAreSnapsAndPlanesAreNot) {
  // A case without a position leaves rank, shape and label at their defaults, since the loop moves
  // on before it reads them.
  struct Case {
    const char* name;
    std::vector<PluginSnap> snaps;
    cgmath::Point2<float> cursor;
    std::optional<P3> position;
    std::uint32_t rank = 0;
    std::uint32_t shape = 0;
    const char* label = "";
  };
  // At 10 pixels a unit, the cursor at x = 1.3 is 3 pixels from the pin at x = 1 and takes it,
  // while x = 1.9 is 9 pixels off and does not. For the rail ending at x = 2, a cursor at 2.5
  // gives the end itself, 5 pixels away; the unbounded line gives 2.5.
  const Case cases[] = {
      {"a point near the cursor", {Point({1, 1, 0}, "pin")}, Sources::At(1.3, 1), P3{1, 1, 0}, 1, 0, "pin"},
      {"a point 9 pixels off", {Point({1, 1, 0}, "pin")}, Sources::At(1.9, 1), std::nullopt},
      {"a bounded line stops at its end",
       {Line({0, 0, 0}, {2, 0, 0}, false, "rail")},
       Sources::At(2.5, 0),
       P3{2, 0, 0},
       2,
       1,
       "rail"},
      {"an unbounded line runs on",
       {Line({0, 0, 0}, {2, 0, 0}, true, "ray")},
       Sources::At(2.5, 0),
       P3{2.5, 0, 0},
       2,
       1,
       "ray"},
      {"a bounded line between its ends",
       {Line({0, 0, 0}, {2, 0, 0}, false, "rail")},
       Sources::At(1.5, 0),
       P3{1.5, 0, 0},
       2,
       1,
       "rail"},
      {"a line with both points alike", {Line({1, 1, 0}, {1, 1, 0}, false, "dot")}, Sources::At(1, 1), std::nullopt},
      {"a line through the eye runs along the ray",
       {Line({1, 1, 0}, {0, 0, 10}, true, "post")},
       Sources::At(1, 1),
       std::nullopt},
      {"a plane under the cursor",
       {{PluginSnapKind::Plane, {1, 1, 0}, {}, false, {0, 0, 1}, "floor"}},
       Sources::At(1, 1),
       std::nullopt},
      {"of two snaps in one place the first stays",
       {Point({1, 1, 0}, "first"), Point({1, 1, 0}, "second")},
       Sources::At(1, 1),
       P3{1, 1, 0},
       1,
       0,
       "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for every case keeps the snaps and recorded offers of one case out of the
    // next.
    Sources s;
    s.view.SetPluginSnaps(c.snaps);
    std::optional<Candidate> best;
    OfferPluginSnapCandidates(best, s.view, *s.scene, c.cursor, s.Recorder());
    // Once this holds, the best and the expected position are both there or both missing, so
    // testing one is enough before reading the other.
    ASSERT_EQ(best.has_value(), c.position.has_value());
    if (!best) continue;
    EXPECT_EQ(best->kind, InferenceKind::Custom);
    EXPECT_TRUE(Near(best->position, *c.position, 1e-6));
    EXPECT_EQ(best->rank, c.rank);
    EXPECT_EQ(best->snapShape, c.shape);
    EXPECT_EQ(best->label, c.label);
    // Comparing with the front snap works because in every case that expects a position the first
    // snap is the winner.
    EXPECT_EQ(best->unbounded, c.snaps.front().infinite ? 1 : 0);
    EXPECT_FALSE(best->path.has_value());
    EXPECT_FALSE(best->vertex || best->edge || best->face || best->normal || best->reference);
    if (c.shape == 1) {
      // The direction is the plain difference of the two points, not a unit vector: the rail from
      // (0, 0, 0) to (2, 0, 0) must give (2, 0, 0), compared exactly.
      EXPECT_EQ(best->lineOrigin, c.snaps.front().first);
      EXPECT_EQ(best->lineDirection, c.snaps.front().second - c.snaps.front().first);
    }
  }
}

TEST(CandidateSourcesTest, TheSectionOutlineOffersItsSegmentsInPairs) {
  // (0, 0)–(4, 0) is a segment; the odd last point (4, 3) pairs with nothing.
  const std::vector<P3> outline{{0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
  struct Case {
    const char* name;
    std::vector<P3> points;
    bool clips;
    cgmath::Point2<float> cursor;
    std::optional<P3> position;
  };
  // The cursor at x = 4.5 is 5 pixels past the end and is pulled back to x = 4. The one at (4,
  // 1.5) is 15 pixels above the segment and would match only if (4, 3) were joined to (4, 0).
  const Case cases[] = {
      {"on the segment", outline, true, Sources::At(2, 0), P3{2, 0, 0}},
      {"past its end, within the aperture", outline, true, Sources::At(4.5, 0), P3{4, 0, 0}},
      {"on the line from the odd point", outline, true, Sources::At(4, 1.5), std::nullopt},
      {"sections not clipping", outline, false, Sources::At(2, 0), std::nullopt},
      {"a single point", {{2, 0, 0}}, true, Sources::At(2, 0), std::nullopt},
      {"a segment of no length", {{2, 0, 0}, {2, 0, 0}}, true, Sources::At(2, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sources s;
    // The points go into the scene after validation and the scene is handed on directly, so the
    // source reads exactly this list.
    s.scene->sectionCutSegments = c.points;
    s.scene->clipToSections = c.clips ? 1 : 0;
    std::optional<Candidate> best;
    OfferSectionCandidates(best, s.view, *s.scene, c.cursor, s.Recorder());
    ASSERT_EQ(best.has_value(), c.position.has_value());
    if (!best) continue;
    EXPECT_EQ(best->kind, InferenceKind::OnSection);
    EXPECT_EQ(best->rank, 2u);
    EXPECT_TRUE(Near(best->position, *c.position, 1e-6));
    // Only cases built on the three-point outline offer anything, so the line is the same for
    // them. It describes the whole segment, even where the position was pulled back to its end.
    EXPECT_EQ(best->lineOrigin, (P3{0, 0, 0}));
    EXPECT_EQ(best->lineDirection, (V3{4, 0, 0}));
    EXPECT_FALSE(best->path || best->edge || best->face || best->normal);
    EXPECT_EQ(best->transform, A3::Identity());
  }
}

TEST(CandidateSourcesTest, SourcesThatNeedAPickRayOfferNothingWithoutOne) {
  Sources s;
  s.view.SetPluginSnaps({Point({0, 0, 0}, "pin"), Line({0, 0, 0}, {1, 0, 0}, false, "rail")});
  s.scene->sectionCutSegments = {{0, 0, 0}, {1, 0, 0}};
  // The scene was obtained while the view was still 200 × 200. Shrinking the view only now leaves
  // a usable scene but no ray through the pixel.
  s.view.SetSize({0, 0}, {0, 0}, 1.0f);
  std::optional<Candidate> best;
  std::optional<Candidate> nearest;
  // The three calls share one best, so a candidate from any of them would show in the check below.
  OfferPluginSnapCandidates(best, s.view, *s.scene, {0, 0}, s.Recorder());
  OfferSectionCandidates(best, s.view, *s.scene, {0, 0}, s.Recorder());
  OfferFaceCandidates(best, nearest, s.view, *s.scene, {0, 0}, s.Recorder());
  EXPECT_FALSE(best.has_value());
  EXPECT_FALSE(nearest.has_value());
  // The point snap is still made and reaches the offer, which cannot project it.
  EXPECT_TRUE(s.offered.empty());
  // With no constraint plane, a default From point and an identity context, the working plane
  // would be z = 0, so it is the lack of a ray that leaves no answer.
  EXPECT_FALSE(FindFreePoint(s.view, {0, 0}, std::nullopt, InputPoint(), s.Root(), A3::Identity()).has_value());
}

// An invalid record still carries its position, which lets a test show that the position is
// ignored.
InputPoint FromPoint(const P3& position, std::vector<Inference> inferences, bool valid = true) {
  InputPointData record;
  record.valid = valid;
  record.position = position;
  record.inferences = std::move(inferences);
  return InputPoint(std::move(record));
}

// A context turned a quarter about red and moved to y = 1: its blue axis runs along -y.
A3 Upright() {
  // acos(-1) / 2 is a quarter turn, which takes the z axis (0, 0, 1) to (0, -1, 0). The
  // translation is set afterwards, so the rotation does not move it, and the ground plane becomes
  // y = 1.
  A3 turned = A3::Rotation({1, 0, 0}, std::acos(-1.0) / 2);
  turned.translation = {0, 1, 0};
  return turned;
}

// The pick ray through the pixel (120, 80) runs from the eye along (0.2, 0.2, -1).
TEST(CandidateSourcesTest, TheFreePointLiesOnTheWorkingPlane) {
  Sources s;
  const cgmath::Point2<float> cursor = Sources::At(2, 2);
  // The last field is the face normal, so a From point at (1, 0, 0) on this wall gives the plane x
  // = 1.
  const OnFaceInference wall{{}, s.Root(), {}, {1, 0, 0}};
  struct Case {
    const char* name;
    InputPoint from;
    std::optional<Plane> plane;
    A3 active;
    std::optional<P3> position;
  };
  // A point on the ray is (0.2t, 0.2t, 10 - t). The plane z = 1 is met at t = 9, giving 1.8; z = 3
  // at t = 7, giving 1.4; x = 1 or y = 1 at t = 5, giving (1, 1, 5). The plane z = 20 would need t
  // = -10, behind the eye, and the normal (1, -1, 0) is square to the ray, so both give nothing.
  const Case cases[] = {
      {"the context's ground plane", InputPoint(), std::nullopt, A3::Identity(), P3{2, 2, 0}},
      {"a raised context", InputPoint(), std::nullopt, A3::Translation({0, 0, 1}), P3{1.8, 1.8, 1}},
      {"a context standing up at y = 1", InputPoint(), std::nullopt, Upright(), P3{1, 1, 5}},
      {"through the From point", FromPoint({5, 5, 3}, {}), std::nullopt, A3::Identity(), P3{1.4, 1.4, 3}},
      {"an invalid From point's position is not used", FromPoint({5, 5, 3}, {}, false), std::nullopt, A3::Identity(),
       P3{2, 2, 0}},
      {"the From point's face", FromPoint({1, 0, 0}, {OnEdgeInference{}, wall}), std::nullopt, A3::Identity(),
       P3{1, 1, 5}},
      {"a constraint plane wins over both", FromPoint({1, 0, 0}, {wall}), Plane{{0, 0, -2}, {0, 0, 1}}, A3::Identity(),
       P3{2.4, 2.4, -2}},
      {"an unnormalised plane normal", InputPoint(), Plane{{0, 0, -2}, {0, 0, 7}}, A3::Identity(), P3{2.4, 2.4, -2}},
      {"a plane above the eye", InputPoint(), Plane{{0, 0, 20}, {0, 0, 1}}, A3::Identity(), std::nullopt},
      {"a plane along the ray", InputPoint(), Plane{{0, 0, 0}, {1, -1, 0}}, A3::Identity(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Candidate> free = FindFreePoint(s.view, cursor, c.plane, c.from, s.Root(), c.active);
    ASSERT_EQ(free.has_value(), c.position.has_value());
    if (!free) continue;
    EXPECT_TRUE(Near(free->position, *c.position, 1e-6));
    EXPECT_EQ(free->kind, InferenceKind::Free);
    EXPECT_EQ(free->rank, 6u);
    EXPECT_EQ(free->screenDistance, 0.0f);
    // Depth is measured along the view axis, not along the ray: (1, 1, 5) has depth 5, although it
    // lies about 5.2 from the eye.
    EXPECT_NEAR(free->depth, 10 - c.position->z, 1e-6);
    // The path and transform come from the arguments, even where a constraint plane or the From
    // point's face decided the position.
    EXPECT_EQ(free->path, s.Root());
    EXPECT_EQ(free->transform, c.active);
    EXPECT_FALSE(free->vertex || free->edge || free->face || free->normal || free->reference);
  }
}

TEST(CandidateSourcesTest, TheWorkingPlaneNormalFallsBackInOrder) {
  // The tilt makes the context's z axis differ from the world's, so the last check can tell the
  // two apart.
  const A3 turned = A3::Rotation({1, 0, 0}, 0.5);
  // The edge inference must be skipped, and the first of the two faces must win. The normals are
  // not of unit length, which shows that they come back unscaled.
  const std::vector<Inference> onFace{OnEdgeInference{}, OnFaceInference{{}, {}, {}, {0, 3, 0}},
                                      OnFaceInference{{}, {}, {}, {4, 0, 0}}};
  EXPECT_EQ(WorkingPlaneNormal(Plane{{1, 1, 1}, {0, 0, 5}}, onFace, turned), (V3{0, 0, 5}));
  EXPECT_EQ(WorkingPlaneNormal(std::nullopt, onFace, turned), (V3{0, 3, 0}));
  EXPECT_EQ(WorkingPlaneNormal(std::nullopt, {}, turned), turned.z_axis);
}

}  // namespace
}  // namespace viewport::detail
