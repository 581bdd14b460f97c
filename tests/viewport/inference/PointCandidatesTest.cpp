// The point, edge and guide pass: which candidates it offers near the cursor and which one
// is kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/PointCandidates.h"
#include "viewport/QueryValidation.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// What an offer carried when it reached the filter.
struct Offered {
  InferenceKind kind = InferenceKind::None;
  P3 position{};
  // The edge's number, empty when the candidate carried no edge. It is copied out because the
  // candidate itself goes back to the pass.
  std::optional<std::uint64_t> edgeId;

  friend bool operator==(const Offered&, const Offered&) = default;
};

// A model bound to a view that looks down the z axis from (0, 0, 10): 200 × 200 pixels, 90
// degrees, so 10 pixels are one unit at z = 0 and the world origin lies at (100, 100).
struct Pass {
  // The view is bound to this member. Build returns its Pass as a temporary that C++ constructs
  // directly in the caller's variable, so neither the model nor the view is moved after the
  // binding.
  model::Model model;
  View view;

  explicit Pass(model::Model built) : model(std::move(built)) {
    view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    // The member is bound here, not the parameter: `built` has already been moved from.
    EXPECT_TRUE(view.BindModel(model).has_value());
  }

  model::InstancePath Root() const { return *model::InstancePath::Root(model); }
  // Screen y runs downwards: (3, 2, 0) gives (130, 80). The result is dereferenced at once, so `p`
  // has to be a point that projects.
  cgmath::Point2<float> At(const P3& p) const { return *view.ProjectToScreen(p); }

  // Runs the pass at `cursor`; `offered` (when given) receives every offer that reached the
  // filter, which passes each on unchanged. The active axes lie far off screen unless given.
  std::optional<Candidate> Collect(cgmath::Point2<float> cursor, std::optional<P3> from = std::nullopt,
                                   std::vector<Offered>* offered = nullptr,
                                   cgmath::Affine3<double> axes = cgmath::Affine3<double>::Translation({500, 0, 0})) {
    // The query is validated on every call, so a change a test makes to the view between two
    // calls, such as hiding the guides or setting a zero size, reaches the next pass.
    const auto scene = ValidateQuery(view, Root());
    EXPECT_TRUE(scene.has_value());
    // Without `offered` the filter stays empty, and the pass is called with that empty filter.
    CandidateFilter record;
    if (offered) {
      record = [offered](Candidate c) -> std::optional<Candidate> {
        std::optional<std::uint64_t> edge;
        if (c.edge) edge = c.edge->Id().GetValue();
        offered->push_back({c.kind, c.position, edge});
        return c;
      };
    }
    std::optional<Candidate> best;
    // The pass reports through `best`, which starts empty here. With the default axes the origin
    // would project to x = 100 + 500 * 10 = 5100 on a view 200 pixels wide, so it cannot compete
    // with the candidates under test.
    CollectPointCandidates(best, view, **scene, Root(), cursor, axes, from, record);
    return best;
  }
};

// Runs `fill` on a fresh builder and turns the finished model into a Pass. Handles that `fill`
// stores in captured variables are set by the time this returns, which is why the tests can read
// them right after.
Pass Build(const std::function<void(model::ModelBuilder&)>& fill) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  fill(b);
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return Pass(std::move(*built));
}

// The edge gets its own two vertices, so edges that meet at a point through this helper are not
// given a common vertex. `s` becomes the start and `e` the end, but the order in which the two
// vertices are added is unspecified, as both calls are arguments of one call.
model::Edge AddEdge(model::ModelBuilder& b, const model::Entities& context, const P3& s, const P3& e) {
  return b.AddEdge(context, b.AddVertex(context, s), b.AddVertex(context, e), std::nullopt, {});
}

// Comparing numbers lets a path's leaf or step, which is a general element, be checked against an
// edge, guide or group handle.
std::uint64_t IdOf(const model::Entity& entity) { return entity.Id().GetValue(); }

// The tight bound suits positions taken from the model's own geometry. Points worked out from the
// cursor, which is held in floats, are compared more loosely in the tests, within 1e-5 or 1e-6.
bool Near(const P3& a, const P3& b) { return cgmath::Length(a - b) < 1e-9; }

// Tells whether a kind was offered at all, which the winner alone cannot show: a missing kind may
// have been offered and beaten.
bool HasKind(const std::vector<Offered>& offered, InferenceKind kind) {
  for (const Offered& o : offered) {
    if (o.kind == kind) return true;
  }
  return false;
}

// One edge from (2, 2, 0) to (6, 2, 0): on the screen from (120, 80) to (160, 80).
TEST(PointCandidatesTest, AnEdgeOffersItsEndsMidpointAndThePointUnderTheCursor) {
  // Optional because the edge exists only once the builder callback has run.
  std::optional<model::Edge> edge;
  Pass p = Build([&](model::ModelBuilder& b) { edge = AddEdge(b, b.RootContext(), {2, 2, 0}, {6, 2, 0}); });
  struct Case {
    const char* what;
    cgmath::Point2<float> cursor;
    std::optional<InferenceKind> kind;
    P3 position;
    std::uint32_t rank;
  };
  // Rank goes before distance: at (122, 81) the line of the edge is 1 pixel away and its start 2.2
  // pixels, yet the start wins. At x = 130 the start and the midpoint are both over 12 pixels
  // away, which leaves the edge itself; 7.9 pixels is within reach and 8.1 is not, so the limit
  // lies between them.
  const Case cases[] = {
      {"near the start", {122, 81}, InferenceKind::Endpoint, {2, 2, 0}, 0},
      {"near the end", {159, 83}, InferenceKind::Endpoint, {6, 2, 0}, 0},
      {"near the middle", {143, 79}, InferenceKind::Midpoint, {4, 2, 0}, 1},
      {"7.9 pixels off a quarter", {130, 87.9f}, InferenceKind::OnEdge, {3, 2, 0}, 2},
      {"8.1 pixels off a quarter", {130, 88.1f}, std::nullopt, {}, 0},
  };
  for (const Case& c : cases) {
    const std::optional<Candidate> best = p.Collect(c.cursor);
    // Both sides agree from here on, so once `best` is known to be set, `*c.kind` may be read too.
    ASSERT_EQ(best.has_value(), c.kind.has_value()) << c.what;
    if (!best) continue;
    EXPECT_EQ(best->kind, *c.kind) << c.what;
    EXPECT_EQ(best->rank, c.rank) << c.what;
    EXPECT_NEAR(cgmath::Length(best->position - c.position), 0.0, 1e-5) << c.what;
    ASSERT_TRUE(best->edge.has_value()) << c.what;
    EXPECT_EQ(*best->edge, *edge) << c.what;
    EXPECT_FALSE(best->face.has_value()) << c.what;
    if (best->kind == InferenceKind::Endpoint) {
      // A vertex cannot end a path, so the endpoint carries its edge's; the vertex is the end it stands for.
      ASSERT_TRUE(best->vertex.has_value()) << c.what;
      // The edge runs from x = 2 to x = 6, so its middle, x = 4, separates the two ends.
      const model::Vertex expected = c.position.x < 4 ? edge->Start() : edge->End();
      EXPECT_EQ(*best->vertex, expected) << c.what;
    } else {
      EXPECT_FALSE(best->vertex.has_value()) << c.what;
    }
    ASSERT_TRUE(best->path.has_value()) << c.what;
    ASSERT_TRUE(best->path->Leaf().has_value()) << c.what;
    EXPECT_EQ(IdOf(*best->path->Leaf()), IdOf(*edge)) << c.what;
  }
}

TEST(PointCandidatesTest, AnEdgeInAGroupCarriesItsOccurrenceAndThePointUnderTheCursorFollowsPerspective) {
  // A group moved by (1, -4, 0) holds an edge from (0, 0, 0) to (4, 0, 3): in the world from
  // (1, -4, 0) to (5, -4, 3), slanting towards the eye.
  const cgmath::Affine3<double> placement = cgmath::Affine3<double>::Translation({1, -4, 0});
  std::optional<model::Edge> edge;
  std::optional<model::Group> group;
  Pass p = Build([&](model::ModelBuilder& b) {
    const model::ComponentDefinition inner = b.AddDefinition("", {});
    // These coordinates are local to the definition; the group's placement carries them into the
    // world.
    edge = AddEdge(b, inner.Entities(), {0, 0, 0}, {4, 0, 3});
    group = b.AddGroup(b.RootContext(), "", inner, placement, std::nullopt, model::Visibility::Visible);
  });
  const P3 start{1, -4, 0};
  // The point is (2.2, -4, 0.9), at depth 9.1. The start lies at depth 10 and the end at depth 7,
  // so its image is 0.3 * 7 / 9.1 = 0.23 of the way along the edge on the screen. Using that share
  // directly in space would land 0.07 * 5 = 0.35 units away, far outside the tolerance below. The
  // start and the midpoint are more than 11 pixels off, so neither outranks it.
  const P3 along = start + V3{4, 0, 3} * 0.3;  // its screen image is not 0.3 of the way
  struct Case {
    const char* what;
    P3 at;
    InferenceKind kind;
  };
  const Case cases[] = {
      {"at the start", start, InferenceKind::Endpoint},
      {"at 0.3 along", along, InferenceKind::OnEdge},
  };
  for (const Case& c : cases) {
    const std::optional<Candidate> best = p.Collect(p.At(c.at));
    ASSERT_TRUE(best.has_value()) << c.what;
    EXPECT_EQ(best->kind, c.kind) << c.what;
    EXPECT_NEAR(cgmath::Length(best->position - c.at), 0.0, 1e-6) << c.what;
    // The candidate's position is in world space, while its edge handle belongs to the definition;
    // the transform links the two.
    EXPECT_EQ(best->transform.translation, placement.translation) << c.what;
    EXPECT_EQ(*best->edge, *edge) << c.what;
    if (c.kind == InferenceKind::OnEdge) {
      ASSERT_TRUE(best->path.has_value());
      // The steps hold the containers on the way down, here just the group; the edge is the leaf
      // and is not counted among them.
      ASSERT_EQ(best->path->Steps().size(), 1u);
      EXPECT_EQ(IdOf(best->path->Steps()[0]), IdOf(*group));
      EXPECT_EQ(IdOf(*best->path->Leaf()), IdOf(*edge));
    }
  }
}

TEST(PointCandidatesTest, TheOriginComesFirstAndAloneWithoutAProjection) {
  Pass p = Build([&](model::ModelBuilder& b) { AddEdge(b, b.RootContext(), {-1, 0, 0}, {1, 0, 0}); });
  const cgmath::Affine3<double> axes = cgmath::Affine3<double>::Translation({0.5, 0, 0});
  // The origin of the axes and the edge's point under the cursor: the origin, rank 0, wins.
  const std::optional<Candidate> best = p.Collect({105, 100}, std::nullopt, nullptr, axes);
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->kind, InferenceKind::Origin);
  EXPECT_TRUE(Near(best->position, {0.5, 0, 0}));
  // The origin belongs to no element, so it carries the active path that was passed in.
  EXPECT_EQ(best->path, p.Root());
  EXPECT_FALSE(best->edge.has_value());

  // A view of no size makes no projection: only the origin is measured, and it does not project.
  p.view.SetSize({0, 0}, {0, 0}, 1.0f);
  std::vector<Offered> offered;
  EXPECT_FALSE(p.Collect({105, 100}, std::nullopt, &offered, axes).has_value());
  EXPECT_TRUE(offered.empty());
}

TEST(PointCandidatesTest, APerpendicularNeedsAFromPointOffTheEdgeAndOffTheAxes) {
  Pass p = Build([&](model::ModelBuilder& b) { AddEdge(b, b.RootContext(), {2, 2, 0}, {6, 2, 0}); });
  // The foot projects to (130, 80), out of reach of the edge's ends and midpoint, so the cases
  // differ only by their From point.
  const cgmath::Point2<float> foot = p.At({3, 2, 0});
  struct Case {
    const char* what;
    std::optional<P3> from;
    InferenceKind kind;
  };
  // All three From points have (3, 2, 0) as their foot. From (3, 5, 3) the way there is (0, -3,
  // -3), which follows no axis. From the foot itself there is no direction at all, and from (3, 5,
  // 0) the way is (0, -3, 0), parallel to the green axis, so no perpendicular is offered.
  const Case cases[] = {
      {"no From point", std::nullopt, InferenceKind::OnEdge},
      {"a From point above and beside the edge", P3{3, 5, 3}, InferenceKind::Perpendicular},
      {"a From point on the edge", P3{3, 2, 0}, InferenceKind::OnEdge},
      {"a From point straight beside the edge (along green)", P3{3, 5, 0}, InferenceKind::OnEdge},
  };
  for (const Case& c : cases) {
    std::vector<Offered> offered;
    const std::optional<Candidate> best = p.Collect(foot, c.from, &offered);
    ASSERT_TRUE(best.has_value()) << c.what;
    EXPECT_EQ(best->kind, c.kind) << c.what;
    EXPECT_TRUE(Near(best->position, {3, 2, 0})) << c.what;
    // In the other cases the perpendicular must not even be offered, rather than being offered and
    // losing to the point on the edge.
    EXPECT_EQ(HasKind(offered, InferenceKind::Perpendicular), c.kind == InferenceKind::Perpendicular) << c.what;
  }
}

TEST(PointCandidatesTest, CrossingsAreOfferedOnlyBetweenVisibleNearEdges) {
  // A crosses B at (4, 2, 0); C, in a hidden group, crosses A at (3, 2, 0); D crosses A at
  // (5.5, 2, 0) and runs down to (5.5, 0, 0), where A lies 20 pixels away.
  std::optional<model::Edge> a;
  std::optional<model::Edge> bEdge;
  std::optional<model::Edge> d;
  Pass p = Build([&](model::ModelBuilder& b) {
    a = AddEdge(b, b.RootContext(), {2, 2, 0}, {6, 2, 0});
    bEdge = AddEdge(b, b.RootContext(), {4, 1, 0}, {4, 3, 0});
    d = AddEdge(b, b.RootContext(), {5.5, 0, 0}, {5.5, 2.5, 0});
    // The edge is itself visible; it is hidden through the group that holds its definition.
    const model::ComponentDefinition hidden = b.AddDefinition("", {});
    AddEdge(b, hidden.Entities(), {3, 1, 0}, {3, 3, 0});
    b.AddGroup(b.RootContext(), "", hidden, cgmath::Affine3<double>::Identity(), std::nullopt,
               model::Visibility::Hidden);
  });
  struct Case {
    const char* what;
    P3 at;
    InferenceKind kind;
    bool crossingOffered;
    model::Edge edge;
  };
  // (4, 2, 0) is also the middle of both A and B, so the crossing has to beat two midpoints of
  // rank 1. At (3, 2, 0) the cursor is 10 pixels from B. At (5.5, 0.2, 0) it is 2 pixels from D's
  // end but 18 from A, so the pair A and D is not tried although the two do cross.
  const Case cases[] = {
      {"at the crossing of A and B", {4, 2, 0}, InferenceKind::Intersection, true, *a},
      {"at the crossing with the hidden edge", {3, 2, 0}, InferenceKind::OnEdge, false, *a},
      {"at D's far end", {5.5, 0.2, 0}, InferenceKind::Endpoint, false, *d},
  };
  for (const Case& c : cases) {
    std::vector<Offered> offered;
    const std::optional<Candidate> best = p.Collect(p.At(c.at), std::nullopt, &offered);
    ASSERT_TRUE(best.has_value()) << c.what;
    EXPECT_EQ(best->kind, c.kind) << c.what;
    EXPECT_EQ(HasKind(offered, InferenceKind::Intersection), c.crossingOffered) << c.what;
    if (best->kind == InferenceKind::Intersection) {
      // It carries the first edge of the pair (the lower number, A).
      EXPECT_TRUE(Near(best->position, {4, 2, 0}));
      EXPECT_EQ(*best->edge, *a);
      EXPECT_EQ(best->rank, 0u);
    } else {
      EXPECT_EQ(*best->edge, c.edge) << c.what;
    }
  }
}

TEST(PointCandidatesTest, ACrossingAtASharedEndpointIsOfferedButTheEndpointStays) {
  std::optional<model::Edge> first;
  Pass p = Build([&](model::ModelBuilder& b) {
    // Both edges are built on this one vertex, so they share it and do not merely meet at equal
    // coordinates.
    const model::Vertex corner = b.AddVertex(b.RootContext(), {2, 2, 0});
    first = b.AddEdge(b.RootContext(), corner, b.AddVertex(b.RootContext(), {4, 2, 0}), std::nullopt, {});
    b.AddEdge(b.RootContext(), corner, b.AddVertex(b.RootContext(), {2, 4, 0}), std::nullopt, {});
  });
  std::vector<Offered> offered;
  const std::optional<Candidate> best = p.Collect(p.At({2.1, 2.1, 0}), std::nullopt, &offered);
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->kind, InferenceKind::Endpoint);
  // The second edge offers the same corner with equal rank, distance and depth. An equal offer
  // does not replace the one already kept, so the first edge stays.
  EXPECT_EQ(*best->edge, *first);
  EXPECT_TRUE(Near(best->position, {2, 2, 0}));
  // The crossing at the corner came later at the same distance and depth.
  ASSERT_TRUE(HasKind(offered, InferenceKind::Intersection));
  for (const Offered& o : offered) {
    if (o.kind == InferenceKind::Intersection) {
      EXPECT_TRUE(Near(o.position, {2, 2, 0}));
    }
  }
}

// Guides: a guide point at (-3, 3, 0), a guide line along x through (0, -3, 0), and a guide
// line seen end-on, along the view through the origin, crossed there by the middle of an edge.
struct GuideScene {
  // `point` and `line` must be declared before `pass`. Members are initialised in order of
  // declaration, and the initialiser of `pass` assigns to both; declared later, they would be
  // initialised after that and lose their values.
  std::optional<model::Guide> point;
  std::optional<model::Guide> line;
  Pass pass;

  GuideScene()
      : pass(Build([this](model::ModelBuilder& b) {
          // A zero direction gives a guide point; the two guides below have a direction and are
          // lines.
          point = b.AddGuide(b.RootContext(), {-3, 3, 0}, {0, 0, 0}, model::Visibility::Visible);
          line = b.AddGuide(b.RootContext(), {0, -3, 0}, {1, 0, 0}, model::Visibility::Visible);
          // Every point of this line in front of the eye projects to (100, 100), so its image has
          // no direction on the screen.
          b.AddGuide(b.RootContext(), {0, 0, 0}, {0, 0, 1}, model::Visibility::Visible);
          AddEdge(b, b.RootContext(), {0, -1, 0}, {0, 1, 0});
        })) {}
};

TEST(PointCandidatesTest, GuidesOfferTheirPointsNearestPointsAndFeetWhileShown) {
  GuideScene g;
  Pass& p = g.pass;
  ASSERT_TRUE(p.view.ShowsGuides());
  struct Case {
    const char* what;
    P3 at;
    std::optional<P3> from;
    InferenceKind kind;
    P3 position;
    model::Guide guide;
  };
  // The cursors are 2 pixels from the guide point, 3 pixels from the guide line and exactly on the
  // foot. For the last one the way from (-4, 0, 2) to the foot is (0, -3, -2), parallel to no
  // axis, so the perpendicular is allowed.
  const Case cases[] = {
      {"at the guide point", {-3, 3.2, 0}, std::nullopt, InferenceKind::GuidePoint, {-3, 3, 0}, *g.point},
      {"beside the guide line", {-4, -3.3, 0}, std::nullopt, InferenceKind::OnLine, {-4, -3, 0}, *g.line},
      {"at the perpendicular foot on the guide line",
       {-4, -3, 0},
       P3{-4, 0, 2},
       InferenceKind::Perpendicular,
       {-4, -3, 0},
       *g.line},
  };
  for (const Case& c : cases) {
    const std::optional<Candidate> best = p.Collect(p.At(c.at), c.from);
    ASSERT_TRUE(best.has_value()) << c.what;
    EXPECT_EQ(best->kind, c.kind) << c.what;
    EXPECT_NEAR(cgmath::Length(best->position - c.position), 0.0, 1e-6) << c.what;
    ASSERT_TRUE(best->path.has_value()) << c.what;
    EXPECT_EQ(IdOf(*best->path->Leaf()), IdOf(c.guide)) << c.what;
    EXPECT_FALSE(best->edge.has_value()) << c.what;
    if (c.kind != InferenceKind::GuidePoint) {
      EXPECT_TRUE(Near(best->lineOrigin, {0, -3, 0})) << c.what;
      // The direction is added to a default point because Near compares points.
      EXPECT_TRUE(Near(P3{} + best->lineDirection, {1, 0, 0})) << c.what;
    }
  }

  p.view.SetShowsGuides(false);
  for (const Case& c : cases) {
    std::vector<Offered> offered;
    (void)p.Collect(p.At(c.at), c.from, &offered);
    // No edge comes near these cursors: whatever is offered would come from a guide.
    EXPECT_TRUE(offered.empty()) << c.what << ", guides hidden";
  }
}

TEST(PointCandidatesTest, AGuideSeenEndOnTakesPartInNothing) {
  GuideScene g;
  std::vector<Offered> offered;
  // The edge's ends are 10 pixels from the cursor and out of reach, so no endpoint of rank 0 can
  // hide a crossing that was wrongly kept.
  const std::optional<Candidate> best = g.pass.Collect(g.pass.At({0, 0, 0}), std::nullopt, &offered);
  // Its crossing with the edge, at the edge's middle, would be a rank-0 Intersection.
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->kind, InferenceKind::Midpoint);
  EXPECT_FALSE(HasKind(offered, InferenceKind::Intersection));
  EXPECT_FALSE(HasKind(offered, InferenceKind::OnLine));
}

TEST(PointCandidatesTest, TwoGuideLinesCrossInAGuidePointAndAGuideLineCrossesAnEdge) {
  std::optional<model::Guide> first;
  std::optional<model::Edge> edge;
  Pass p = Build([&](model::ModelBuilder& b) {
    first = b.AddGuide(b.RootContext(), {0, 3, 0}, {1, 0, 0}, model::Visibility::Visible);
    b.AddGuide(b.RootContext(), {3, 0, 0}, {0, 1, 0}, model::Visibility::Visible);
    edge = AddEdge(b, b.RootContext(), {-3, 2, 0}, {-3, 5, 0});
  });
  struct Case {
    const char* what;
    P3 at;
    InferenceKind kind;
    P3 position;
  };
  const Case cases[] = {
      {"the two guide lines", {3.2, 3.3, 0}, InferenceKind::GuidePoint, {3, 3, 0}},
      {"a guide line and the edge", {-3.2, 3.3, 0}, InferenceKind::Intersection, {-3, 3, 0}},
  };
  // In the second case the edge's midpoint, (-3, 3.5, 0), is 2.8 pixels from the cursor and the
  // crossing 3.6. The crossing still wins, as its rank 0 goes before the midpoint's 1.
  for (const Case& c : cases) {
    const std::optional<Candidate> best = p.Collect(p.At(c.at));
    ASSERT_TRUE(best.has_value()) << c.what;
    EXPECT_EQ(best->kind, c.kind) << c.what;
    EXPECT_EQ(best->rank, 0u) << c.what;
    EXPECT_NEAR(cgmath::Length(best->position - c.position), 0.0, 1e-9) << c.what;
    ASSERT_TRUE(best->path.has_value()) << c.what;
    if (c.kind == InferenceKind::GuidePoint) {
      // Two guides cross without an edge, so the candidate is known by the path to the first guide
      // of the pair.
      EXPECT_EQ(IdOf(*best->path->Leaf()), IdOf(*first)) << c.what;
      EXPECT_FALSE(best->edge.has_value()) << c.what;
    } else {
      // In a mixed pair the edge is carried, not the guide, although the guide was added first.
      EXPECT_EQ(*best->edge, *edge) << c.what;
      EXPECT_EQ(IdOf(*best->path->Leaf()), IdOf(*edge)) << c.what;
    }
  }
}

}  // namespace
}  // namespace viewport::detail
