// The crossings of the edges near the cursor, found among those edges, against the form that
// asks the whole edge index for each near edge's box: the same pairs, the same offers in the
// same order and the same best, on random scenes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/CandidateLines.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/PointCandidates.h"
#include "viewport/QueryValidation.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;

// The line keeps a pointer to the occurrence, so the argument must be a named object that outlives
// the line. The direction spans the whole edge and is not normalised.
CandidateLine LineOf(const EdgeOccurrence& e) { return {&e, nullptr, e.worldStart, e.worldEnd - e.worldStart}; }

// Extending from the start point makes the order of the ends irrelevant. An edge along an axis
// gives a box with no thickness, which is still a valid query.
cgmath::BBox3<double> BoxOf(const EdgeOccurrence& e) {
  cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(e.worldStart);
  box.Extend(e.worldEnd);
  return box;
}

// The pairs as the whole-index form finds them: each near edge's box asked of the edge index,
// keeping the later numbers among the near edges.
std::vector<std::pair<std::uint64_t, std::uint64_t>> WholeIndexPairs(const QueryScene& scene,
                                                                     const std::vector<NearEdge>& edges) {
  std::set<std::uint64_t> near;
  for (const NearEdge& e : edges) near.insert(e.number);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (const NearEdge& e : edges) {
    for (const std::uint64_t j : QueryBox(scene.edgeIndex, BoxOf(e.occurrence))) {
      // Asking for a larger number drops the edge itself and counts a pair once: for near edges 4
      // and 9, the box of 4 gives (4, 9), and finding 4 from the box of 9 adds nothing.
      if (j > e.number && near.contains(j)) pairs.emplace_back(e.number, j);
    }
  }
  return pairs;
}

// The whole pass with the crossings found through the whole index.
void CollectThroughWholeIndex(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                              const model::InstancePath& activePath, cgmath::Point2<float> cursor,
                              const cgmath::Affine3<double>& axes, const CandidateFilter& filter) {
  // The steps below must keep the order origin, near edges, crossings, guides, because the test
  // compares the sequence of offers as well as their content.
  best.reset();
  const auto offer = [&](Candidate&& c) {
    OfferCandidate(view, scene, cursor, std::move(c), best, 8.0f, true, filter);
  };
  offer(Candidate(axes.ApplyPoint({0, 0, 0}), InferenceKind::Origin, 0, 0.0f, 0.0, std::nullopt, std::nullopt,
                  std::nullopt, activePath, axes, std::nullopt, {}, {}));
  const auto projection = view.Projection();
  // A failed ASSERT returns from this function only, which is why it has to return void; the
  // caller carries on with whatever was offered so far.
  ASSERT_TRUE(projection.has_value());
  // This call does two things: it offers candidates from the near edges, and it returns those
  // edges for the pair search and the guides below.
  const std::vector<NearEdge> edges =
      OfferNearEdges(best, view, scene, *projection, cursor, axes, std::nullopt, filter);
  for (const auto& [i, j] : WholeIndexPairs(scene, edges)) {
    // Both occurrences are held in locals because the candidate lines, and the pointer passed for
    // the second edge, refer to them until the offer is made.
    const EdgeOccurrence first = ResolveEdge(scene, i);
    const EdgeOccurrence second = ResolveEdge(scene, j);
    // Touching boxes only make a crossing possible; the lines themselves decide, and a pair that
    // does not meet offers nothing.
    if (const auto crossing = IntersectCandidateLines(LineOf(first), LineOf(second))) {
      offer(MakeIntersectionCandidate(*crossing, LineOf(first), &second));
    }
  }
  OfferGuideCandidates(best, view, scene, *projection, cursor, axes, std::nullopt, edges, filter);
}

// The part of a candidate that the two forms are compared on. Equality is exact, floating-point
// fields included, so both forms must arrive at the same bits; rank, label and normal are not
// compared.
struct Offered {
  InferenceKind kind = InferenceKind::None;
  P3 position{};
  std::optional<model::Edge> edge;
  std::optional<model::InstancePath> path;
  float screenDistance = 0.0f;
  double depth = 0.0;

  friend bool operator==(const Offered&, const Offered&) = default;
};

Offered OfferedOf(const Candidate& c) { return {c.kind, c.position, c.edge, c.path, c.screenDistance, c.depth}; }

// Random edges around the origin, some in rotated groups, some meeting at shared vertices,
// and one long diagonal across everything.
model::Model RandomScene(std::mt19937_64& random) {
  // Heights stay within half a unit so that the edges lie in a thin slab around z = 0, where the
  // cursors point.
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  std::uniform_real_distribution<double> height(-0.5, 0.5);
  model::ModelBuilder b = model::testing::MakeBuilder();
  const auto fill = [&](const model::Entities& context, int count) {
    std::optional<model::Vertex> previous;
    for (int k = 0; k < count; ++k) {
      // Random segments in space hardly ever meet, so about one edge in three starts at the
      // previous edge's end to make real meetings. The first edge has no previous vertex and gets
      // a new one.
      const model::Vertex start = previous && random() % 3 == 0
                                      ? *previous
                                      : b.AddVertex(context, {coordinate(random), coordinate(random), height(random)});
      const model::Vertex end = b.AddVertex(context, {coordinate(random), coordinate(random), height(random)});
      b.AddEdge(context, start, end, std::nullopt, {});
      previous = end;
    }
  };
  fill(b.RootContext(), 30 + static_cast<int>(random() % 40));
  // The box of this edge contains every other edge of the scene, groups included, so it is paired
  // with many edges that it does not cross.
  b.AddEdge(b.RootContext(), b.AddVertex(b.RootContext(), {-40, -40, -1}), b.AddVertex(b.RootContext(), {40, 40, 1}),
            std::nullopt, {});
  for (int g = 0; g < 2; ++g) {
    const model::ComponentDefinition inner = b.AddDefinition("", {});
    fill(inner.Entities(), 15);
    const double angle = 0.3 + g;
    cgmath::Affine3<double> placement = cgmath::Affine3<double>::Identity();
    // The two axes are perpendicular unit vectors, so the placement is a turn about z by 0.3 or
    // 1.3 radians that keeps lengths.
    placement.x_axis = {std::cos(angle), std::sin(angle), 0};
    placement.y_axis = {-std::sin(angle), std::cos(angle), 0};
    placement.translation = {0.25 * g, -0.5, 0.1};
    b.AddGroup(b.RootContext(), "", inner, placement, std::nullopt, model::Visibility::Visible);
  }
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return std::move(*built);
}

TEST(EdgeCrossingsTest, NearEdgePairsAndOffersMatchTheWholeIndexForm) {
  // One seeded engine feeds both the scenes and the cursors, so an extra draw anywhere changes
  // everything after it.
  std::mt19937_64 random(6314);
  // These pixels lie within 40 of the centre, about 4 units at z = 0, which covers the area where
  // the random edges are.
  std::uniform_real_distribution<float> screen(60.0f, 140.0f);
  std::uint64_t crossingsOffered = 0;
  for (int sceneNumber = 0; sceneNumber < 12; ++sceneNumber) {
    const model::Model model = RandomScene(random);
    View view;
    view.Camera() = model::Camera({0.3, -0.2, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    ASSERT_TRUE(view.BindModel(model).has_value());
    const model::InstancePath root = *model::InstancePath::Root(model);
    const auto scene = ValidateQuery(view, root);
    ASSERT_TRUE(scene.has_value());
    const auto projection = view.Projection();
    ASSERT_TRUE(projection.has_value());
    // Moving the axes to x = 100 puts their origin about 1000 pixels to the right, far outside the
    // view, so the origin candidate cannot win over the edges and crossings.
    const cgmath::Affine3<double> axes = cgmath::Affine3<double>::Translation({100, 0, 0});

    for (int c = 0; c < 25; ++c) {
      const cgmath::Point2<float> cursor{screen(random), screen(random)};
      SCOPED_TRACE(testing::Message() << "scene " << sceneNumber << ", cursor (" << cursor.x << ", " << cursor.y
                                      << ")");
      // The pairs, without the aperture deciding anything.
      std::optional<Candidate> scratch;
      const std::vector<NearEdge> edges =
          OfferNearEdges(scratch, view, **scene, *projection, cursor, axes, std::nullopt, {});
      std::vector<std::uint64_t> numbers;
      std::vector<cgmath::BBox3<double>> boxes;
      // The two lists run in parallel: position k holds the number and the box of the same edge.
      for (const NearEdge& e : edges) {
        numbers.push_back(e.number);
        boxes.push_back(BoxOf(e.occurrence));
      }
      std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
      for (const CrossingPair& pair : FindCrossingPairs(numbers, boxes)) {
        // The search answers with positions in the lists, not edge numbers: for numbers {4, 7, 9}
        // the pair (0, 2) stands for edges 4 and 9.
        found.emplace_back(numbers[pair.first], numbers[pair.second]);
      }
      EXPECT_EQ(found, WholeIndexPairs(**scene, edges));

      // The offers that reach the filter, and the best.
      std::vector<Offered> fast;
      std::vector<Offered> whole;
      const auto recorder = [](std::vector<Offered>& into) {
        // The filter writes through a reference to the vector, so the vector must outlive it.
        // Returning the candidate lets the offer go ahead as usual.
        return CandidateFilter([&into](Candidate candidate) -> std::optional<Candidate> {
          into.push_back(OfferedOf(candidate));
          return candidate;
        });
      };
      std::optional<Candidate> fastBest;
      std::optional<Candidate> wholeBest;
      // Each form gets its own best, so the result of one cannot influence which offers the other
      // accepts.
      CollectPointCandidates(fastBest, view, **scene, root, cursor, axes, std::nullopt, recorder(fast));
      CollectThroughWholeIndex(wholeBest, view, **scene, root, cursor, axes, recorder(whole));
      EXPECT_EQ(fast, whole);
      ASSERT_EQ(fastBest.has_value(), wholeBest.has_value());
      if (fastBest) {
        EXPECT_EQ(OfferedOf(*fastBest), OfferedOf(*wholeBest));
      }
      // Counting one list is enough, since the other was just required to equal it. The total runs
      // over 12 scenes of 25 cursors.
      for (const Offered& o : fast) crossingsOffered += o.kind == InferenceKind::Intersection ? 1 : 0;
    }
  }
  // The scenes must put crossings within reach of the cursors, or the comparison says little.
  EXPECT_GT(crossingsOffered, 50u);
}

}  // namespace
}  // namespace viewport::detail
