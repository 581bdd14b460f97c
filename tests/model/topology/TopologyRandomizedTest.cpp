// Random segments drawn into one plane: after every insertion the model validates, every face
// is planar, and the faces cover exactly the bounded regions of an arrangement that the test
// computes on its own from the drawn segments.
#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <random>

#include "model/src/geometry/PlanarPrimitives.h"
#include "model/support/TopologySupport.h"

namespace model {
namespace {

using namespace topology_testing;
using Point2 = cgmath::Point2<double>;

double Cross2(const cgmath::Vector2<double>& a, const cgmath::Vector2<double>& b) {
  return a.x * b.y - a.y * b.x;
}

// The bounded faces of the arrangement of `segments`, brute force: every pair intersected,
// points within 1e-9 merged, half-edges traced with the face on their left.
struct Arrangement {
  double area = 0.0;          // union of the bounded regions
  std::size_t faces = 0;      // bounded faces (counter-clockwise cycles)
};

Arrangement Polygonize(const std::vector<std::pair<Point2, Point2>>& segments) {
  std::vector<Point2> vertices;
  auto vertexOf = [&](const Point2& p) {
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      if (LengthSquared(vertices[i] - p) <= 1e-18) return i;
    }
    vertices.push_back(p);
    return vertices.size() - 1;
  };
  for (const auto& [a, b] : segments) {
    vertexOf(a);
    vertexOf(b);
  }
  // Points on each segment as (parameter, point).
  std::vector<std::vector<std::pair<double, Point2>>> on(segments.size());
  auto addOn = [&](std::size_t i, const Point2& p) {
    const auto& [a, b] = segments[i];
    const cgmath::Vector2<double> d = b - a;
    const double t = Dot(p - a, d) / LengthSquared(d);
    const double tol = 1e-9 / std::sqrt(LengthSquared(d));
    if (t < -tol || t > 1 + tol) return;
    if (LengthSquared(a + t * d - p) > 1e-18) return;
    on[i].push_back({std::clamp(t, 0.0, 1.0), p});
  };
  for (std::size_t i = 0; i < segments.size(); ++i) {
    on[i].push_back({0.0, segments[i].first});
    on[i].push_back({1.0, segments[i].second});
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    for (std::size_t j = i + 1; j < segments.size(); ++j) {
      const auto& [a, b] = segments[i];
      const auto& [c, d] = segments[j];
      const cgmath::Vector2<double> u = b - a, v = d - c;
      const double cross = Cross2(u, v);
      if (std::abs(cross) > 1e-9 * std::sqrt(LengthSquared(u) * LengthSquared(v))) {
        const double t = Cross2(c - a, v) / cross;
        const double s = Cross2(c - a, u) / cross;
        if (t >= -1e-9 && t <= 1 + 1e-9 && s >= -1e-9 && s <= 1 + 1e-9) {
          const Point2 x = a + t * u;
          addOn(i, x);
          addOn(j, x);
        }
      }
      for (const Point2& p : {c, d}) addOn(i, p);
      for (const Point2& p : {a, b}) addOn(j, p);
    }
  }
  // Edges between consecutive points, each once.
  std::set<std::pair<std::size_t, std::size_t>> edges;
  for (auto& points : on) {
    std::sort(points.begin(), points.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    std::size_t previous = vertexOf(points.front().second);
    for (std::size_t k = 1; k < points.size(); ++k) {
      const std::size_t next = vertexOf(points[k].second);
      if (next == previous) continue;
      edges.insert({std::min(previous, next), std::max(previous, next)});
      previous = next;
    }
  }
  // Half-edges around each vertex in angle order.
  std::vector<std::vector<std::size_t>> out(vertices.size());
  std::vector<std::pair<std::size_t, std::size_t>> half;
  for (const auto& [p, q] : edges) {
    half.push_back({p, q});
    half.push_back({q, p});
  }
  for (std::size_t h = 0; h < half.size(); ++h) out[half[h].first].push_back(h);
  auto angle = [&](std::size_t h) {
    const cgmath::Vector2<double> d = vertices[half[h].second] - vertices[half[h].first];
    return std::atan2(d.y, d.x);
  };
  for (auto& list : out) {
    std::sort(list.begin(), list.end(), [&](std::size_t x, std::size_t y) { return angle(x) < angle(y); });
  }
  auto next = [&](std::size_t h) {
    const std::size_t twin = h ^ 1;
    const auto& list = out[half[h].second];
    const std::size_t i = static_cast<std::size_t>(std::find(list.begin(), list.end(), twin) - list.begin());
    return list[(i + list.size() - 1) % list.size()];
  };
  // Components, for nesting.
  std::vector<std::size_t> parent(vertices.size());
  std::iota(parent.begin(), parent.end(), 0);
  std::function<std::size_t(std::size_t)> find = [&](std::size_t x) {
    return parent[x] == x ? x : parent[x] = find(parent[x]);
  };
  for (const auto& [p, q] : edges) parent[find(p)] = find(q);

  struct Cycle {
    std::vector<Point2> points;
    double area;
    std::size_t component;
  };
  std::vector<Cycle> bounded;
  std::vector<bool> seen(half.size(), false);
  for (std::size_t h = 0; h < half.size(); ++h) {
    if (seen[h]) continue;
    Cycle cycle{{}, 0.0, find(half[h].first)};
    double perimeter = 0.0;
    for (std::size_t g = h; !seen[g]; g = next(g)) {
      seen[g] = true;
      cycle.points.push_back(vertices[half[g].first]);
      perimeter += std::sqrt(LengthSquared(vertices[half[g].second] - vertices[half[g].first]));
    }
    cycle.area = detail::SignedArea2D(cycle.points);
    if (cycle.area > 0.5e-9 * perimeter) bounded.push_back(std::move(cycle));
  }
  Arrangement result;
  result.faces = bounded.size();
  for (const Cycle& cycle : bounded) {
    // A cycle inside a bounded face of another component adds nothing to the union.
    const Point2 probe = cycle.points.front();
    const bool nested = std::any_of(bounded.begin(), bounded.end(), [&](const Cycle& other) {
      return other.component != cycle.component && detail::PointInPolygon2D(other.points, probe);
    });
    if (!nested) result.area += cycle.area;
  }
  return result;
}

// The plane of the drawing: 2D coordinates (x, y) map to origin + x·X + y·Y.
struct Frame {
  Point origin;
  cgmath::Vector3<double> x, y;
  Point At(const Point2& p) const { return origin + p.x * x + p.y * y; }
};

void ExpectPlanarFaces(const ModelState& state) {
  for (EntityId face : LiveIds(state, detail::ContextList::Faces)) {
    const auto loops = detail::FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
    const std::optional<cgmath::Vector3<double>> normal = detail::NewellNormal(loops.front());
    ASSERT_TRUE(normal.has_value());
    for (const auto& loop : loops) {
      for (const Point& p : loop) {
        EXPECT_LE(std::abs(cgmath::Dot(p - loops.front().front(), *normal)), 1e-9);
      }
    }
  }
}

// Segments drawn at random into one or more planes of one model. Frames share the line
// where their 2D y is 0 (a fold), so drawings in two planes meet there.
class RandomDrawing {
 public:
  RandomDrawing(unsigned seed, std::vector<Frame> frames)
      : random_(seed),
        frames_(std::move(frames)),
        drawn_(frames_.size()),
        endpoints_(frames_.size()) {}

  void Run(int count) {
    std::bernoulli_distribution nudge(0.3);
    for (int i = 0; i < count; ++i) {
      const std::size_t k =
          std::uniform_int_distribution<std::size_t>(0, frames_.size() - 1)(random_);
      const auto [a, b] = NextSegment(k);
      SCOPED_TRACE(fmt::format("segment {} in plane {}: ({}, {}) to ({}, {})", i, k, a.x, a.y,
                               b.x, b.y));
      // Only a point that meets an earlier endpoint is nudged: it must snap to that vertex.
      const bool meets = std::any_of(endpoints_[k].begin(), endpoints_[k].end(),
                                     [&](const Point2& e) { return e.x == a.x && e.y == a.y; });
      const bool nudged = nudge(random_) && meets;
      const auto result = model.Draw(ModelPoint(k, a, b, nudged), ModelPoint(k, b, a, false));
      ASSERT_TRUE(result.has_value()) << result.error().message;
      drawn_[k].push_back({a, b});
      endpoints_[k].push_back(a);
      endpoints_[k].push_back(b);
      Check();
      if (::testing::Test::HasFailure()) return;
    }
  }

  TopologyModel model;

 private:
  // Grid points give collinear overlaps, drawn endpoints shared vertices, points on drawn
  // segments T-junctions, real points general crossings.
  std::pair<Point2, Point2> NextSegment(std::size_t k) {
    for (;;) {
      const Point2 a = NextPoint(k);
      const Point2 b = NextPoint(k);
      if (LengthSquared(b - a) > 1e-6) return {a, b};
    }
  }

  Point2 NextPoint(std::size_t k) {
    const int kind = std::uniform_int_distribution<int>(0, 99)(random_);
    std::uniform_int_distribution<int> grid(0, 8);
    if (kind < 40 || drawn_[k].empty()) return {grid(random_) * 0.5, grid(random_) * 0.5};
    if (kind < 70) {
      const std::size_t last = endpoints_[k].size() - 1;
      return endpoints_[k][std::uniform_int_distribution<std::size_t>(0, last)(random_)];
    }
    if (kind < 90) {
      const std::size_t last = drawn_[k].size() - 1;
      const auto& [a, b] = drawn_[k][std::uniform_int_distribution<std::size_t>(0, last)(random_)];
      const double t = std::uniform_int_distribution<int>(1, 3)(random_) / 4.0;
      return a + t * (b - a);
    }
    std::uniform_real_distribution<double> real(0.0, 4.0);
    return {real(random_), real(random_)};
  }

  // `nudged` moves the point 0.5e-9 towards `toward` along the segment's own line: a
  // near-coincident point that must land on the same vertex.
  Point ModelPoint(std::size_t k, const Point2& p, const Point2& toward, bool nudged) const {
    const Point q = frames_[k].At(p);
    if (!nudged) return q;
    const cgmath::Vector3<double> d = frames_[k].At(toward) - q;
    return q + (0.5e-9 / cgmath::Length(d)) * d;
  }

  // Per plane: every face planar, as many faces as the reference arrangement has bounded
  // faces, and the same covered area.
  void Check() {
    const ModelState& state = model.State();
    ExpectPlanarFaces(state);
    for (std::size_t k = 0; k < frames_.size(); ++k) {
      SCOPED_TRACE(fmt::format("plane {}", k));
      std::vector<std::pair<Point2, Point2>> segments = drawn_[k];
      for (std::size_t other = 0; other < frames_.size(); ++other) {
        if (other == k) continue;
        for (const auto& [a, b] : drawn_[other]) {
          if (a.y == 0.0 && b.y == 0.0) segments.push_back({a, b});
        }
      }
      const Arrangement expected = Polygonize(segments);
      const cgmath::Vector3<double> normal = cgmath::Cross(frames_[k].x, frames_[k].y);
      std::size_t faces = 0;
      double area = 0.0;
      for (EntityId face : LiveIds(state, detail::ContextList::Faces)) {
        const cgmath::Vector3<double> n = FaceNewell(state, face);
        if (cgmath::Length(cgmath::Cross(n, normal)) > 1e-6 * cgmath::Length(n)) continue;
        ++faces;
        area += FaceArea(state, face);
      }
      EXPECT_EQ(faces, expected.faces);
      EXPECT_NEAR(area, expected.area, 1e-12 * std::max(1.0, expected.area));
    }
  }

  std::mt19937 random_;
  std::vector<Frame> frames_;
  std::vector<std::vector<std::pair<Point2, Point2>>> drawn_;
  std::vector<std::vector<Point2>> endpoints_;
};

TEST(TopologyRandom, FacesCoverTheBoundedRegionsOfTheDrawnSegments) {
  const Frame flat{P(0, 0), {1, 0, 0}, {0, 1, 0}};
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    RandomDrawing drawing(seed, {flat});
    drawing.Run(30);
  }
}

TEST(TopologyRandom, TiltedPlane) {
  const double c = std::cos(0.7), s = std::sin(0.7);
  const Frame tilted{P(1, -2, 3), {c, 0, s}, {-s * 0.6, 0.8, c * 0.6}};
  RandomDrawing drawing(11, {tilted});
  drawing.Run(25);
}

// A floor and a wall meeting along the x axis: edges divided by one plane's drawing are
// rewritten into the faces of the other.
TEST(TopologyRandom, FloorAndWall) {
  const Frame floor{P(0, 0), {1, 0, 0}, {0, 1, 0}};
  const Frame wall{P(0, 0), {1, 0, 0}, {0, 0, 1}};
  for (unsigned seed : {21u, 22u}) {
    SCOPED_TRACE(seed);
    RandomDrawing drawing(seed, {floor, wall});
    drawing.Run(40);
  }
}

// Erasing random edges of a random drawing one at a time: the faces that heal stay exactly
// the bounded regions of the edges that remain.
TEST(TopologyRandom, ErasingEdgesKeepsTheFacesOfTheRemainingEdges) {
  const Frame flat{P(0, 0), {1, 0, 0}, {0, 1, 0}};
  for (unsigned seed : {7u, 8u}) {
    SCOPED_TRACE(seed);
    RandomDrawing drawing(seed, {flat});
    drawing.Run(20);
    TopologyModel& m = drawing.model;
    std::mt19937 random(seed);
    for (int step = 0;; ++step) {
      const std::vector<EntityId> edges = LiveIds(m.State(), detail::ContextList::Edges);
      if (edges.empty()) break;
      const EntityId erased = edges[std::uniform_int_distribution<std::size_t>(0, edges.size() - 1)(random)];
      SCOPED_TRACE(fmt::format("erase step {}: edge {}", step, erased.GetValue()));
      const auto result = m.Erase({erased});
      ASSERT_TRUE(result.has_value()) << result.error().message;
      ExpectPlanarFaces(m.State());
      std::vector<std::pair<Point2, Point2>> remaining;
      for (EntityId id : LiveIds(m.State(), detail::ContextList::Edges)) {
        const EdgeData& edge = m.State().RecordAt(id).As<EdgeData>();
        const Point a = m.State().RecordAt(edge.start).As<detail::VertexData>().position;
        const Point b = m.State().RecordAt(edge.end).As<detail::VertexData>().position;
        remaining.push_back({{a.x, a.y}, {b.x, b.y}});
      }
      const Arrangement expected = Polygonize(remaining);
      EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Faces).size(), expected.faces);
      double area = 0.0;
      for (EntityId face : LiveIds(m.State(), detail::ContextList::Faces)) area += FaceArea(m.State(), face);
      EXPECT_NEAR(area, expected.area, 1e-12 * std::max(1.0, expected.area));
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_TRUE(LiveIds(m.State(), detail::ContextList::Faces).empty());
  }
}

TEST(TopologyRandom, SameDrawingGivesTheSameIds) {
  const Frame flat{P(0, 0), {1, 0, 0}, {0, 1, 0}};
  RandomDrawing first(5, {flat});
  RandomDrawing second(5, {flat});
  first.Run(20);
  second.Run(20);
  EXPECT_EQ(LiveDump(first.model.State()), LiveDump(second.model.State()));
}

}  // namespace
}  // namespace model
