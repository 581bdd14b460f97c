// Face hole validation: a table of faces with holes, each checked in both hole-check modes,
// and the two loop tests it is built from.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/src/state/FaceLoops.h"
#include "model/src/validation/FaceHoleValidation.h"
#include "model/support/ValidatorSupport.h"

namespace model::testing {
namespace {

using P = cgmath::Point3<double>;
using P2 = cgmath::Point2<double>;

const std::string kOutside = "has a hole crossing, coinciding with, or outside its outer boundary";
const std::string kOverlap = "has overlapping or nested holes";
const std::string kDegenerate = "has a degenerate hole boundary";

std::vector<P> Square(double x0, double y0, double x1, double y1) {
  return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

/// Validates the face made of `loops` (outer first) in a fresh model; returns the message
/// without its "face {id} " prefix, or "" when the holes pass. Checks the rest of the error,
/// and that the corners read into one array (as the validator reads them) or loop by loop
/// (as the face mends do) give the same answer as the face read from the state.
std::string Check(const std::vector<std::vector<P>>& loops, detail::HoleCheck mode) {
  StateBuilder b;
  const std::uint64_t context = b.Context();
  const FaceIds face = b.PolygonFace(context, loops);
  const std::optional<ModelError> error = detail::ValidateFaceHoles(b.State(), face.face, context, mode);
  detail::FlatLoopPoints flat;
  detail::FaceLoopPositions(b.State(), face.face, flat);
  EXPECT_EQ(detail::ValidateFaceHoles(flat, face.face, context, mode), error);
  std::vector<std::vector<P>> perLoop;
  detail::FaceLoopPositions(b.State(), face.face, perLoop);
  EXPECT_EQ(detail::ValidateFaceHoles(perLoop, face.face, context, mode), error);
  if (!error) return "";
  const std::string prefix = "face " + std::to_string(face.face.GetValue()) + " ";
  EXPECT_EQ(error->code, ModelError::kGeometry);
  EXPECT_EQ(error->entities, std::vector<EntityId>{face.face});
  EXPECT_EQ(error->contexts, std::vector<std::uint64_t>{context});
  EXPECT_EQ(error->message.substr(0, prefix.size()), prefix);
  return error->message.substr(prefix.size());
}

struct Case {
  const char* name;
  std::vector<std::vector<P>> loops;
  std::string complete;   // mode 1
  std::string outerOnly;  // mode 0
};

const std::vector<P> kOuter = Square(0, 0, 10, 10);

const Case kCases[] = {
    {"one centred hole", {kOuter, Square(4, 4, 6, 6)}, "", ""},
    {"hole of side 1e-7", {kOuter, Square(5, 5, 5 + 1e-7, 5 + 1e-7)}, "", ""},
    {"sliver 1e-3 by 1e-12", {kOuter, Square(5, 5, 5.001, 5 + 1e-12)}, kDegenerate, kDegenerate},
    {"hole of two points", {kOuter, {{5, 5, 0}, {6, 6, 0}}}, kDegenerate, kDegenerate},
    {"hole touching a side at one vertex", {kOuter, {{0, 5, 0}, {3, 4, 0}, {3, 6, 0}}}, "", ""},
    {"hole touching a corner", {kOuter, {{0, 0, 0}, {3, 1, 0}, {1, 3, 0}}}, "", ""},
    {"hole sharing a side", {kOuter, Square(0, 2, 2, 4)}, kOutside, kOutside},
    {"hole sharing 5e-9 of a side", {kOuter, {{0, 2, 0}, {3, 3, 0}, {0, 2 + 5e-9, 0}}}, kOutside, kOutside},
    {"hole crossing the outer loop", {kOuter, Square(8, 8, 12, 12)}, kOutside, kOutside},
    {"hole outside, touching at a vertex", {kOuter, {{5, 0, 0}, {3, -2, 0}, {7, -2, 0}}}, kOutside, kOutside},
    {"hole far outside", {kOuter, Square(20, 20, 22, 22)}, kOutside, kOutside},
    {"holes touching at a vertex", {kOuter, Square(2, 2, 4, 4), Square(4, 4, 6, 6)}, "", ""},
    {"holes sharing a side", {kOuter, Square(2, 2, 4, 4), Square(4, 2, 6, 4)}, kOverlap, ""},
    {"crossing holes", {kOuter, Square(2, 2, 5, 5), Square(4, 4, 7, 7)}, kOverlap, ""},
    {"small hole inside a later big one", {kOuter, Square(4, 4, 6, 6), Square(2, 2, 8, 8)}, kOverlap, ""},
    {"big hole around a later small one", {kOuter, Square(2, 2, 8, 8), Square(4, 4, 6, 6)}, kOverlap, ""},
    {"first failing hole decides", {kOuter, Square(20, 20, 22, 22), {{5, 5, 0}, {6, 6, 0}}}, kOutside, kOutside},
    {"projection checked before any hole",
     {kOuter, {{5, 5, 0}, {6, 6, 0}}, {{INFINITY, 5, 0}, {6, 5, 0}, {6, 6, 0}}},
     "has a non-finite hole projection",
     "has a non-finite hole projection"},
    {"collinear outer loop",
     {{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, Square(4, 4, 6, 6)},
     "has no usable outer boundary for its holes",
     "has no usable outer boundary for its holes"},
    {"wall face, hole inside",
     {{{0, 0, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10}}, {{0, 4, 4}, {0, 4, 6}, {0, 6, 6}, {0, 6, 4}}},
     "",
     ""},
    {"wall face, hole outside",
     {{{0, 0, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10}}, {{0, 14, 4}, {0, 14, 6}, {0, 16, 6}, {0, 16, 4}}},
     kOutside,
     kOutside},
};

TEST(FaceHoles, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Check(c.loops, detail::HoleCheck::Complete), c.complete);
    EXPECT_EQ(Check(c.loops, detail::HoleCheck::OuterOnly), c.outerOnly);
  }
}

// A face with a 12 x 12 array of holes ([x + 0.75, x + 1.25] on each axis) and one more hole
// put first or last: the complete check finds the one pair at fault wherever the two stand
// in the loop order, and nothing between holes only near each other.
TEST(FaceHoles, ManyHolesOneExtra) {
  struct Row {
    const char* name;
    std::vector<P> extra;
    std::string complete;
  };
  const Row rows[] = {
      {"clear of every other hole", Square(12.3, 12.3, 12.6, 12.6), ""},
      {"crossing the first hole", Square(1.1, 1.1, 1.4, 1.4), kOverlap},
      {"inside the first hole", Square(0.9, 0.9, 1.1, 1.1), kOverlap},
      {"around two holes", Square(2.6, 2.6, 4.4, 3.4), kOverlap},
      {"a side 0.5e-9 from a middle hole's", Square(6.25 + 5e-10, 5.8, 6.5, 6.2), kOverlap},
      {"a side 1e-8 from a middle hole's", Square(6.25 + 1e-8, 5.8, 6.5, 6.2), ""},
      {"touching a middle hole at a corner", {{6.25, 6.25, 0}, {6.5, 6.3, 0}, {6.3, 6.5, 0}}, ""},
      {"touching the last hole's side at a vertex", {{12.25, 12.0, 0}, {12.5, 11.9, 0}, {12.5, 12.1, 0}}, ""},
  };
  std::vector<std::vector<P>> grid;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) grid.push_back(Square(x + 0.75, y + 0.75, x + 1.25, y + 1.25));
  }
  const std::vector<P> outer = Square(0, 0, 13, 13);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const bool first : {true, false}) {
      SCOPED_TRACE(first ? "extra hole first" : "extra hole last");
      std::vector<std::vector<P>> loops = {outer};
      if (first) loops.push_back(row.extra);
      loops.insert(loops.end(), grid.begin(), grid.end());
      if (!first) loops.push_back(row.extra);
      EXPECT_EQ(Check(loops, detail::HoleCheck::Complete), row.complete);
      EXPECT_EQ(Check(loops, detail::HoleCheck::OuterOnly), "");
    }
  }
}

// A long row of holes along x or along y, with one more hole put last: the pairs are sought
// along the row whichever way it runs, so the one pair at fault is found in both.
TEST(FaceHoles, RowOfHolesEitherWay) {
  struct Row {
    const char* name;
    double at;  // where along the row the extra hole stands
    double width;
    std::string complete;
  };
  const Row rows[] = {
      {"clear of every hole", 150.3, 0.2, ""},
      {"inside the first hole", 0.9, 0.2, kOverlap},
      {"inside a middle hole", 100.9, 0.2, kOverlap},
      {"across the last two holes", 197.6, 1.8, kOverlap},
      {"between two holes, clear of both", 120.3, 0.4, ""},
  };
  constexpr int kHoles = 200;
  for (const bool alongX : {true, false}) {
    SCOPED_TRACE(alongX ? "row along x" : "row along y");
    const auto square = [&](double a0, double b0, double a1, double b1) {
      return alongX ? Square(a0, b0, a1, b1) : Square(b0, a0, b1, a1);
    };
    std::vector<std::vector<P>> holes;
    for (int i = 0; i < kHoles; ++i) holes.push_back(square(i + 0.75, 0.75, i + 1.25, 1.25));
    const std::vector<P> outer = square(0, 0, kHoles + 1, 2);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      std::vector<std::vector<P>> loops = {outer};
      loops.insert(loops.end(), holes.begin(), holes.end());
      loops.push_back(square(row.at, 0.9, row.at + row.width, 1.1));
      EXPECT_EQ(Check(loops, detail::HoleCheck::Complete), row.complete);
      EXPECT_EQ(Check(loops, detail::HoleCheck::OuterOnly), "");
    }
  }
}

// Rows of a few hundred holes of random sizes and gaps (some crossing a neighbour or sharing a
// side with it), in their order along the row or shuffled: the answer of the
// complete check is that of testing each hole against the outer loop and then against every
// hole before it, the near ones found or not.
TEST(FaceHoles, NearHolesMatchAScanOfEveryPair) {
  const auto flat = [](const std::vector<P>& loop) {
    std::vector<P2> points;
    for (const P& p : loop) points.push_back({p.x, p.y});
    return points;
  };
  const auto scan = [&](const std::vector<std::vector<P>>& loops) -> std::string {
    const std::vector<P2> outer = flat(loops.front());
    for (std::size_t k = 1; k < loops.size(); ++k) {
      const std::vector<P2> hole = flat(loops[k]);
      if (detail::LoopsCrossOrOverlap(outer, hole) || detail::LoopHasSampleIn(hole, outer, detail::LoopSide::Outside)) {
        return kOutside;
      }
      for (std::size_t j = 1; j < k; ++j) {
        const std::vector<P2> other = flat(loops[j]);
        if (detail::LoopsCrossOrOverlap(hole, other) || detail::LoopHasSampleIn(hole, other, detail::LoopSide::Inside) ||
            detail::LoopHasSampleIn(other, hole, detail::LoopSide::Inside)) {
          return kOverlap;
        }
      }
    }
    return "";
  };
  std::mt19937 random(11);
  // Corners on a grid of 1/64, so that touching sides touch exactly.
  const auto step = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random) / 64.0; };
  int faults = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const bool alongX = round % 2 == 0;
    const auto square = [&](double a0, double b0, double a1, double b1) {
      return alongX ? Square(a0, b0, a1, b1) : Square(b0, a0, b1, a1);
    };
    std::vector<std::vector<P>> holes;
    double at = 1.0;
    // The first rounds keep every gap open; later ones close more, so more rows hold a fault.
    const int overlapChance = round / 4;
    for (int i = 0; i < 200; ++i) {
      const double width = step(8, 48);
      const double gap = std::uniform_int_distribution<int>(0, 300)(random) < overlapChance ? -step(0, 8) : step(1, 40);
      if (i % 8 == 0) {
        // Two triangles halving a box, the second moved 1/16 off the diagonal: near, but clear.
        const std::vector<P> lower = square(at, 1.0, at + width, 2.0);
        const std::vector<P> inset = square(at + 0.0625, 1.0625, at + width, 2.0);
        holes.push_back({lower[0], lower[1], lower[3]});
        holes.push_back({inset[1], inset[2], inset[3]});
      } else {
        holes.push_back(square(at, 1.0 + step(0, 16), at + width, 1.5 + step(16, 32)));
      }
      at += width + gap;
    }
    const std::vector<P> outer = square(0, 0, at + 2.0, 3.0);
    if (round % 3 == 1) std::shuffle(holes.begin(), holes.end(), random);
    std::vector<std::vector<P>> loops = {outer};
    loops.insert(loops.end(), holes.begin(), holes.end());
    const std::string expected = scan(loops);
    faults += expected.empty() ? 0 : 1;
    EXPECT_EQ(Check(loops, detail::HoleCheck::Complete), expected);
  }
  // Rows at fault are tested as well as the clean first rounds.
  EXPECT_GT(faults, 3);
}

TEST(FaceHoles, FaceWithoutHolesIsNotRead) {
  // The outer loop's points would have no normal; with no holes they are never looked at.
  StateBuilder b;
  const FaceIds face = b.PolygonFace(0, {{{0, 0, 0}, {NAN, 0, 0}, {1, 0, 0}}});
  EXPECT_EQ(detail::ValidateFaceHoles(b.State(), face.face, 0, detail::HoleCheck::Complete), std::nullopt);
}

TEST(FaceHoles, LoopTests) {
  const std::vector<P2> unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  struct Row {
    const char* name;
    std::vector<P2> other;
    bool crossOrOverlap;
    bool sampleInside;
    bool sampleOutside;
  };
  const Row rows[] = {
      {"corner to corner", {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, false, false, true},
      {"shared side", {{1, 0}, {2, 0}, {2, 1}, {1, 1}}, true, false, true},
      {"collinear overlap of 5e-10", {{1 - 5e-10, 1}, {2, 1}, {2, 2}}, false, false, true},
      // Sides within 1e-9 of one line count as lying on each other.
      {"0.5e-9 apart, parallel", {{0, 1 + 5e-10}, {1, 1 + 5e-10}, {1, 2}, {0, 2}}, true, false, true},
      {"1e-8 apart, parallel", {{0, 1 + 1e-8}, {1, 1 + 1e-8}, {1, 2}, {0, 2}}, false, false, true},
      {"proper crossing", {{0.5, 0.5}, {2, 0.5}, {2, 2}, {0.5, 2}}, true, true, true},
      {"strictly inside", {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}}, false, true, false},
      {"inside, two sides on the boundary", {{0, 0}, {1, 0}, {1, 1}}, true, true, false},
      {"empty", {}, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(detail::LoopsCrossOrOverlap(unit, row.other), row.crossOrOverlap);
    EXPECT_EQ(detail::LoopsCrossOrOverlap(row.other, unit), row.crossOrOverlap);
    EXPECT_EQ(detail::LoopHasSampleIn(row.other, unit, detail::LoopSide::Inside), row.sampleInside);
    EXPECT_EQ(detail::LoopHasSampleIn(row.other, unit, detail::LoopSide::Outside), row.sampleOutside);
  }
}

TEST(FaceHoles, PointsOfTheOtherLoopSplitASide) {
  // `b` is a 10 x 10 square with a notch cut into its bottom side between x = 2 and 4. Every
  // corner of `a`, and the middle of each of its sides, lies on b's boundary or inside b;
  // only the stretch of a's bottom side between b's corners (2, 0) and (4, 0) lies outside, and
  // only that stretch's own midpoint (3, 0) shows it.
  const std::vector<P2> b{{0, 0}, {2, 0}, {2, 1}, {4, 1}, {4, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<P2> a{{0, 0}, {10, 0}, {10, 10}};
  EXPECT_TRUE(detail::LoopHasSampleIn(a, b, detail::LoopSide::Outside));
  EXPECT_TRUE(detail::LoopHasSampleIn(a, b, detail::LoopSide::Inside));
  const std::vector<P2> filled{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_FALSE(detail::LoopHasSampleIn(a, filled, detail::LoopSide::Outside));
}

}  // namespace
}  // namespace model::testing
