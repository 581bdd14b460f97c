// The planner reading only what the sweep reaches gives exactly the plan of the planner that
// reads the whole context: on random contexts with boxes, floors along the path, walls and
// faces near and far from it, the same faces, the same replaced faces and the same refusals.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/src/sweep/SweepContext.h"
#include "model/src/sweep/SweepPlan.h"
#include "model/support/EditSupport.h"
#include "model/support/SweepSupport.h"

namespace model::sweep_testing {
namespace {

using detail::SweepReach;
using topology_testing::P;
using topology_testing::TopologyModel;

struct Scenario {
  EntityId profile;
  Loop path;
};

double Uniform(std::mt19937& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

bool Chance(std::mt19937& rng, double p) { return std::bernoulli_distribution(p)(rng); }

// A quad or triangle about `centre`, in a random plane, or in an axis plane when `aligned`.
Loop RandomPolygon(std::mt19937& rng, const Point& centre, double size, bool aligned) {
  Vector u{1, 0, 0};
  Vector v{0, 1, 0};
  if (aligned) {
    const int axis = std::uniform_int_distribution<int>(0, 2)(rng);
    if (axis == 1) v = {0, 0, 1};
    if (axis == 2) u = {0, 0, 1};
  } else {
    const Vector a{Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)};
    const Vector b{Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)};
    if (const auto nu = cgmath::Normalized(a)) u = *nu;
    if (const auto nw = cgmath::Normalized(cgmath::Cross(u, b))) v = cgmath::Cross(*nw, u);
  }
  if (Chance(rng, 0.3)) return {centre - u * size, centre + u * size, centre + v * size};
  return {centre - u * size - v * size, centre + u * size - v * size, centre + u * size + v * size,
          centre - u * size + v * size};
}

// Faces scattered near the path's region and far from it.
void AddScattered(TopologyModel& m, std::mt19937& rng) {
  const int count = std::uniform_int_distribution<int>(0, 8)(rng);
  for (int i = 0; i < count; ++i) {
    const bool far = Chance(rng, 0.4);
    const double spread = far ? 50.0 : 2.5;
    Point centre{Uniform(rng, -spread, spread), Uniform(rng, -spread, spread), Uniform(rng, -spread, spread)};
    if (!far) centre = centre + Vector{0.5, 0.5, 0.5};
    m.Face({RandomPolygon(rng, centre, Uniform(rng, 0.05, 0.6), Chance(rng, 0.5))});
  }
}

// A profile on the top of the unit box swept up or down (through the bottom or not), with an
// optional split top.
Scenario BoxScenario(TopologyModel& m, std::mt19937& rng) {
  Scenario s;
  const bool split = Chance(rng, 0.6);
  const double depth = Chance(rng, 0.5) ? 1.0 : Uniform(rng, 0.2, 0.9);
  const bool up = Chance(rng, 0.3);
  const bool looseUnder = Chance(rng, 0.3);
  m.Setup([&] {
    // A loose face first in id order: in the end cap's plane, facing along the path and
    // covering the cap, but outside the profile's shell.
    if (looseUnder) {
      const double z = up ? 0.0 : 1.0 - depth;
      m.Face({{P(-1, -1, z), P(-1, 2, z), P(2, 2, z), P(2, -1, z)}});
    }
    m.Face({{P(0, 0, 0), P(0, 1, 0), P(1, 1, 0), P(1, 0, 0)}});
    m.Face({{P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)}});
    m.Face({{P(0, 1, 0), P(0, 1, 1), P(1, 1, 1), P(1, 1, 0)}});
    m.Face({{P(0, 0, 0), P(0, 0, 1), P(0, 1, 1), P(0, 1, 0)}});
    m.Face({{P(1, 0, 0), P(1, 1, 0), P(1, 1, 1), P(1, 0, 1)}});
    if (split) {
      const Loop inner{P(0.25, 0.25, 1), P(0.75, 0.25, 1), P(0.75, 0.75, 1), P(0.25, 0.75, 1)};
      m.Face({{P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)}, Loop(inner.rbegin(), inner.rend())});
      s.profile = m.Face({inner});
    } else {
      s.profile = m.Face({{P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)}});
    }
    AddScattered(m, rng);
  });
  s.path = {P(0.5, 0.5, 1), P(0.5, 0.5, up ? 1.0 + depth : 1.0 - depth)};
  if (up && Chance(rng, 0.5)) s.path.push_back(P(0.5 + Uniform(rng, 0.5, 2.0), 0.5, 1.0 + depth));
  return s;
}

// A free profile in the plane x = 0 swept along x, over a floor of tiles in z = 0 whose first
// tile has an edge under the path, some tiles walled.
Scenario FloorScenario(TopologyModel& m, std::mt19937& rng) {
  Scenario s;
  const double length = Uniform(rng, 0.5, 2.5);
  const int tiles = std::uniform_int_distribution<int>(0, 3)(rng);
  m.Setup([&] {
    s.profile = m.Face({{P(0, 0, 0), P(0, 0.5, 0), P(0, 0.5, 0.5), P(0, 0, 0.5)}});
    for (int t = 0; t < tiles; ++t) {
      const double x0 = t;
      const double x1 = t + 1.0;
      if (t == 0) {
        m.Face({{P(x0, 0, 0), P(x1, 0, 0), P(x1, 2, 0), P(x0, 2, 0), P(x0, 0.5, 0)}});
      } else {
        m.Face({{P(x0, 0, 0), P(x1, 0, 0), P(x1, 2, 0), P(x0, 2, 0)}});
      }
      if (Chance(rng, 0.25)) m.Face({{P(x0, 2, 0), P(x1, 2, 0), P(x1, 2, 1), P(x0, 2, 1)}});
      if (Chance(rng, 0.2)) m.Face({{P(x1, 0, 0), P(x1, 2, 0), P(x1, 2, -0.3 * (t + 1))}});
    }
    AddScattered(m, rng);
  });
  s.path = {P(0, 0, 0), P(length, 0, 0)};
  if (Chance(rng, 0.4)) s.path.push_back(P(length, Uniform(rng, 0.5, 1.5), 0));
  return s;
}

// A free square profile swept along a random polyline through scattered faces.
Scenario FreeScenario(TopologyModel& m, std::mt19937& rng) {
  Scenario s;
  m.Setup([&] {
    s.profile = m.Face({Loop{P(0, -0.1, -0.1), P(0, 0.1, -0.1), P(0, 0.1, 0.1), P(0, -0.1, 0.1)}});
    AddScattered(m, rng);
  });
  s.path = {P(0, 0, 0), P(Uniform(rng, 0.3, 2.0), 0, 0)};
  const int bends = std::uniform_int_distribution<int>(0, 2)(rng);
  for (int i = 0; i < bends; ++i) {
    const Point& last = s.path.back();
    s.path.push_back(last + Vector{Uniform(rng, -0.5, 1.0), Uniform(rng, -1.0, 1.0), Uniform(rng, -1.0, 1.0)});
  }
  return s;
}

std::string Describe(const std::expected<detail::SweepPlan, ModelError>& plan) {
  if (!plan) return "refused: " + plan.error().message;
  return "planned " + std::to_string(plan->faces.size()) + " faces";
}

void ExpectSamePlan(const std::expected<detail::SweepPlan, ModelError>& whole,
                    const std::expected<detail::SweepPlan, ModelError>& reached) {
  ASSERT_EQ(whole.has_value(), reached.has_value()) << Describe(whole) << " / " << Describe(reached);
  if (!whole) {
    EXPECT_EQ(whole.error().message, reached.error().message);
    EXPECT_EQ(whole.error().code, reached.error().code);
    return;
  }
  EXPECT_EQ(whole->replacedFaces, reached->replacedFaces);
  EXPECT_EQ(whole->integratesPathSheet, reached->integratesPathSheet);
  ASSERT_EQ(whole->faces.size(), reached->faces.size());
  for (std::size_t i = 0; i < whole->faces.size(); ++i) {
    EXPECT_EQ(whole->faces[i].loops, reached->faces[i].loops) << "face " << i;
    EXPECT_EQ(whole->faces[i].material, reached->faces[i].material);
    EXPECT_EQ(whole->faces[i].hidden, reached->faces[i].hidden);
    EXPECT_EQ(whole->faces[i].pluginData, reached->faces[i].pluginData);
  }
}

TEST(SweepReach, NearbyPlanEqualsWholeContextPlanOnRandomContexts) {
  // Outcomes seen, so that the scenarios keep reaching the paths that matter.
  std::set<std::string> outcomes;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TopologyModel m;
    const int kind = static_cast<int>(seed % 3);
    const Scenario s = kind == 0 ? BoxScenario(m, rng) : kind == 1 ? FloorScenario(m, rng) : FreeScenario(m, rng);
    const Face profile = FaceOf(m, s.profile);
    const auto whole = detail::PlanSweep(profile, m.GetModel().State(), s.path, SweepReach::Whole);
    const auto reached = detail::PlanSweep(profile, m.GetModel().State(), s.path, SweepReach::Reached);
    ExpectSamePlan(whole, reached);

    const auto wholeContext = detail::AnalyzeSweepContext(profile, m.GetModel().State(), s.path, SweepReach::Whole);
    const auto reachedContext = detail::AnalyzeSweepContext(profile, m.GetModel().State(), s.path, SweepReach::Reached);
    ASSERT_EQ(wholeContext.has_value(), reachedContext.has_value());
    if (wholeContext) {
      EXPECT_EQ(wholeContext->pathSheets, reachedContext->pathSheets);
      EXPECT_EQ(wholeContext->holeFillingFaces, reachedContext->holeFillingFaces);
      EXPECT_EQ(wholeContext->attached, reachedContext->attached);
    }

    if (!whole) {
      outcomes.insert(whole.error().message);
    } else {
      if (whole->integratesPathSheet) outcomes.insert("trimmed a path sheet");
      if (whole->replacedFaces.size() > 1 && !whole->integratesPathSheet) outcomes.insert("opened a face");
      outcomes.insert("planned");
    }
  }
  EXPECT_TRUE(outcomes.contains("planned"));
  EXPECT_TRUE(outcomes.contains("trimmed a path sheet"));
  EXPECT_TRUE(outcomes.contains("opened a face"));
  EXPECT_TRUE(outcomes.contains("Sweep would intersect existing geometry. Choose a path with a clear exit."));
}

// The nearby reading leaves far faces unread: a face far from the path is neither a planar
// face nor a sheet of the analysis, yet a floor under the path is found.
TEST(SweepReach, NearbyAnalysisReadsOnlyWhatThePathReaches) {
  TopologyModel m;
  EntityId profile, floor, far;
  m.Setup([&] {
    profile = m.Face({{P(0, 0, 0), P(0, 0.5, 0), P(0, 0.5, 0.5), P(0, 0, 0.5)}});
    floor = m.Face({{P(0, 0, 0), P(2, 0, 0), P(2, 2, 0), P(0, 2, 0), P(0, 0.5, 0)}});
    far = m.Face({{P(50, 50, 0), P(51, 50, 0), P(51, 51, 0), P(50, 51, 0)}});
  });
  const Loop path{P(0, 0, 0), P(2, 0, 0)};
  const auto whole = detail::AnalyzeSweepContext(FaceOf(m, profile), m.GetModel().State(), path, SweepReach::Whole);
  const auto reached = detail::AnalyzeSweepContext(FaceOf(m, profile), m.GetModel().State(), path, SweepReach::Reached);
  ASSERT_TRUE(whole.has_value() && reached.has_value());
  EXPECT_EQ(whole->pathSheets, std::set<EntityId>{floor});
  EXPECT_EQ(reached->pathSheets, std::set<EntityId>{floor});
  EXPECT_TRUE(whole->planarFaces.contains(far));
  EXPECT_FALSE(reached->planarFaces.contains(far));
  EXPECT_FALSE(reached->readFaces.contains(far));
}

}  // namespace
}  // namespace model::sweep_testing
