// QuickHull over point sets, with interior culling and a checked result.
#include "model/src/geometry/ConvexHull.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

#include "cgmath/Tolerance.h"

namespace model::detail {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

constexpr std::size_t kCullThreshold = 1024;
constexpr double kGoldenAngle = 2.399963229728653;

double LargestAbsCoordinate(std::span<const Point> points) {
  double m = 0.0;
  for (const Point& p : points) {
    m = std::max({m, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
  }
  return m;
}

bool AllFinite(std::span<const Point> points) {
  return std::all_of(points.begin(), points.end(), [](const Point& p) { return cgmath::IsFinite(p); });
}

// Ordinary less-than of doubles, with NaN ordered after every number so that the sort stays a
// strict weak ordering whatever the input holds.
bool CoordinateLess(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

bool LexicographicLess(const Point& a, const Point& b) {
  if (CoordinateLess(a.x, b.x)) return true;
  if (CoordinateLess(b.x, a.x)) return false;
  if (CoordinateLess(a.y, b.y)) return true;
  if (CoordinateLess(b.y, a.y)) return false;
  return CoordinateLess(a.z, b.z);
}

void SortUnique(std::vector<Point>& points) {
  std::sort(points.begin(), points.end(), LexicographicLess);
  points.erase(std::unique(points.begin(), points.end(),
                           [](const Point& a, const Point& b) {
                             return a.x == b.x && a.y == b.y && a.z == b.z;
                           }),
               points.end());
}

std::uint64_t Fnv1a64(std::uint64_t value) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (int i = 0; i < 8; ++i) {
    hash ^= (value >> (8 * i)) & 0xffU;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::vector<Vector> FibonacciHullDirections() {
  std::vector<Vector> directions;
  directions.reserve(64);
  for (int i = 0; i < 64; ++i) {
    const double z = (i + 0.5) / 64.0;
    const double r = std::sqrt(1.0 - z * z);
    const double theta = i * kGoldenAngle;
    directions.push_back({r * std::cos(theta), r * std::sin(theta), z});
  }
  return directions;
}

std::vector<Point> BuildHullPoints(std::span<const Point> points) {
  std::vector<Point> work(points.begin(), points.end());
  // Non-finite coordinates make every plane test meaningless: keep all points.
  const bool finite = AllFinite(work);
  if (finite && work.size() >= kCullThreshold) {
    work = CullInteriorPoints(work, kHullCullDirections);
    const std::vector<Vector> fibonacci = FibonacciHullDirections();
    work = CullInteriorPoints(work, fibonacci);
  }
  SortUnique(work);
  if (work.size() <= 4 || !finite) return work;
  HullBuilder builder(work);
  if (auto hull = builder.Build()) return std::move(*hull);
  return work;
}

std::vector<Point> CullInteriorPoints(std::span<const Point> points,
                                      std::span<const Vector> directions) {
  std::vector<Point> all(points.begin(), points.end());
  if (points.empty() || directions.empty()) return all;

  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::size_t> maxIndex(directions.size(), 0);
  std::vector<std::size_t> minIndex(directions.size(), 0);
  std::vector<double> maxValue(directions.size(), -inf);
  std::vector<double> minValue(directions.size(), -inf);  // running maximum of −(d · p)
  double scale = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    scale = std::max({scale, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    for (std::size_t k = 0; k < directions.size(); ++k) {
      const double value = cgmath::Dot(directions[k], p.AsVector());
      if (value > maxValue[k]) {
        maxValue[k] = value;
        maxIndex[k] = i;
      }
      if (-value > minValue[k]) {
        minValue[k] = -value;
        minIndex[k] = i;
      }
    }
  }

  std::vector<Point> extremes;
  extremes.reserve(2 * directions.size());
  auto collect = [&](std::size_t index) {
    const Point& p = points[index];
    if (std::find(extremes.begin(), extremes.end(), p) == extremes.end()) extremes.push_back(p);
  };
  for (std::size_t k = 0; k < directions.size(); ++k) {
    collect(maxIndex[k]);
    collect(minIndex[k]);
  }

  HullBuilder builder(extremes);
  const auto hull = builder.Build();
  if (!hull || !builder.IsValid()) return all;
  struct PlaneOf {
    Vector normal;
    double offset;
  };
  std::vector<PlaneOf> planes;
  for (const HullBuilder::Face& face : builder.Faces()) {
    if (face.alive) planes.push_back({face.normal, face.offset});
  }
  if (planes.empty()) return all;

  const double tolerance = -cgmath::kDistanceTolerance * std::max(1.0, scale);
  std::vector<Point> kept;
  kept.reserve(points.size());
  for (const Point& p : points) {
    const bool onOrOutside = std::any_of(planes.begin(), planes.end(), [&](const PlaneOf& plane) {
      return cgmath::Dot(plane.normal, p.AsVector()) - plane.offset >= tolerance;
    });
    if (onOrOutside) kept.push_back(p);
  }
  return kept;
}

// ---------------------------------------------------------------------------------------------

PointTree::PointTree(std::span<const Point> points) : points_(points) {
  permutation_.resize(points.size());
  std::iota(permutation_.begin(), permutation_.end(), std::uint64_t{0});
  nodes_.reserve(points.size() / 8 + 1);
  BuildNode(0, points.size());
}

// Median splits keep the depth logarithmic, so the recursion stays shallow.
void PointTree::BuildNode(std::uint64_t begin, std::uint64_t end) {
  const double inf = std::numeric_limits<double>::infinity();
  std::array<double, 3> lo{inf, inf, inf};
  std::array<double, 3> hi{-inf, -inf, -inf};
  for (std::uint64_t i = begin; i < end; ++i) {
    const Point& p = points_[permutation_[i]];
    for (int axis = 0; axis < 3; ++axis) {
      lo[axis] = std::min(lo[axis], p[axis]);
      hi[axis] = std::max(hi[axis], p[axis]);
    }
  }
  Node node{};
  for (int axis = 0; axis < 3; ++axis) {
    node.center[axis] = (hi[axis] + lo[axis]) / 2.0;
    node.half_extent[axis] = (hi[axis] - lo[axis]) / 2.0;
  }
  node.begin = begin;
  node.end = end;
  node.second_child = 0;
  const std::size_t self = nodes_.size();
  nodes_.push_back(node);
  if (end - begin <= kLeafSize) return;

  const std::array<double, 3> extent{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  int axis = 0;
  if (extent[1] > extent[0] || extent[2] > extent[0]) axis = extent[1] >= extent[2] ? 1 : 2;
  const std::uint64_t mid = begin + (end - begin) / 2;
  std::nth_element(permutation_.begin() + static_cast<std::ptrdiff_t>(begin),
                   permutation_.begin() + static_cast<std::ptrdiff_t>(mid),
                   permutation_.begin() + static_cast<std::ptrdiff_t>(end),
                   [&](std::uint64_t a, std::uint64_t b) {
                     return CoordinateLess(points_[a][axis], points_[b][axis]);
                   });
  BuildNode(begin, mid);
  nodes_[self].second_child = nodes_.size();
  BuildNode(mid, end);
}

// ---------------------------------------------------------------------------------------------

std::size_t HullBuilder::EdgeKeyHash::operator()(const EdgeKey& key) const noexcept {
  const std::uint64_t mixed = (key.first * 0x9e3779b97f4a7c15ULL) ^ key.second;
  return static_cast<std::size_t>(Fnv1a64(mixed));
}

HullBuilder::HullBuilder(std::span<const Point> points)
    : points_(points), n_(points.size()), eps_(1e-11 * std::max(1.0, LargestAbsCoordinate(points))) {}

double HullBuilder::Above(const Face& face, std::uint64_t point) const {
  return cgmath::Dot(face.normal, P(point).AsVector()) - face.offset;
}

HullBuilder::Simplex HullBuilder::InitialSimplex() const {
  Simplex s;
  if (n_ == 0) return s;
  std::uint64_t i0 = 0;
  std::uint64_t i1 = 0;
  for (std::uint64_t i = 1; i < n_; ++i) {
    if (P(i).x < P(i0).x) i0 = i;
    if (P(i).x > P(i1).x) i1 = i;
  }
  s.index[0] = i0;
  s.index[1] = i1;
  s.count = 1;
  if (cgmath::Distance(P(i1), P(i0)) <= eps_) {
    double best = cgmath::Distance(P(i1), P(i0));
    for (std::uint64_t i = 0; i < n_; ++i) {
      const double d = cgmath::Distance(P(i), P(i0));
      if (d > best) {
        best = d;
        i1 = i;
      }
    }
    s.index[1] = i1;
    if (best <= eps_) return s;
  }
  s.count = 2;

  const Vector u = (P(i1) - P(i0)) / cgmath::Distance(P(i1), P(i0));
  double bestLine = eps_;
  bool found = false;
  for (std::uint64_t i = 0; i < n_; ++i) {
    const double d = cgmath::Length(cgmath::Cross(P(i) - P(i0), u));
    if (d > bestLine) {
      bestLine = d;
      s.index[2] = i;
      found = true;
    }
  }
  if (!found) return s;
  s.count = 3;

  const Vector cross = cgmath::Cross(P(i1) - P(i0), P(s.index[2]) - P(i0));
  const Vector normal = cross / cgmath::Length(cross);
  double bestPlane = eps_;
  found = false;
  for (std::uint64_t i = 0; i < n_; ++i) {
    const double d = std::abs(cgmath::Dot(P(i) - P(i0), normal));
    if (d > bestPlane) {
      bestPlane = d;
      s.index[3] = i;
      found = true;
    }
  }
  if (found) s.count = 4;
  return s;
}

std::vector<Point> HullBuilder::SegmentHull(const Simplex& simplex) const {
  const std::uint64_t i0 = simplex.index[0];
  const Vector u = (P(simplex.index[1]) - P(i0)) / cgmath::Distance(P(simplex.index[1]), P(i0));
  std::uint64_t lo = i0;
  std::uint64_t hi = i0;
  double tLo = 0.0;
  double tHi = 0.0;
  for (std::uint64_t i = 0; i < n_; ++i) {
    const double t = cgmath::Dot(P(i) - P(i0), u);
    if (t < tLo) {
      tLo = t;
      lo = i;
    }
    if (t > tHi) {
      tHi = t;
      hi = i;
    }
  }
  if (hi < lo) std::swap(lo, hi);
  return {P(lo), P(hi)};
}

std::vector<Point> HullBuilder::PlanarHull(const Simplex& simplex) const {
  const Point& p0 = P(simplex.index[0]);
  const Vector u = (P(simplex.index[1]) - p0) / cgmath::Distance(P(simplex.index[1]), p0);
  const Vector n = cgmath::Cross(u, P(simplex.index[2]) - p0);
  const Vector nu = cgmath::Cross(n, u);
  const Vector v = nu / cgmath::Length(nu);

  std::vector<cgmath::Point2<double>> q(n_);
  for (std::uint64_t i = 0; i < n_; ++i) {
    const Vector d = P(i) - p0;
    q[i] = {cgmath::Dot(d, u), cgmath::Dot(d, v)};
  }
  std::vector<std::uint64_t> order(n_);
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  // Equal plane coordinates keep index order, so the chain does not depend on the library.
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
    if (q[a].x != q[b].x) return q[a].x < q[b].x;
    return q[a].y < q[b].y;
  });

  std::vector<std::uint64_t> chain;
  chain.reserve(2 * n_);
  auto run = [&](auto first, auto last) {
    const std::size_t start = chain.size();
    for (auto it = first; it != last; ++it) {
      const std::uint64_t c = *it;
      while (chain.size() - start >= 2) {
        const std::uint64_t l = chain[chain.size() - 1];
        const std::uint64_t m = chain[chain.size() - 2];
        const cgmath::Vector2<double> ml = q[l] - q[m];
        const cgmath::Vector2<double> mc = q[c] - q[m];
        if (cgmath::Cross(ml, mc) > eps_ * cgmath::Length(mc)) break;
        chain.pop_back();
      }
      chain.push_back(c);
    }
    chain.pop_back();
  };
  run(order.begin(), order.end());
  run(order.rbegin(), order.rend());

  std::sort(chain.begin(), chain.end());
  chain.erase(std::unique(chain.begin(), chain.end()), chain.end());
  std::vector<Point> hull;
  hull.reserve(chain.size());
  for (std::uint64_t i : chain) hull.push_back(P(i));
  return hull;
}

bool HullBuilder::AddFace(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  const Vector cross = cgmath::Cross(P(b) - P(a), P(c) - P(a));
  const double length = cgmath::Length(cross);
  if (!std::isfinite(length) || !(length * length > 0.0)) return false;
  Vector normal = cross / length;
  double offset = cgmath::Dot(normal, P(a).AsVector());
  const double centroidSide = cgmath::Dot(normal, centroid_.AsVector());
  if (centroidSide > offset) {
    std::swap(b, c);
    normal = -normal;
    offset = -offset;
  }
  if (cgmath::Dot(normal, centroid_.AsVector()) - offset >= -eps_) return false;

  const std::uint64_t index = faces_.size();
  edge_map_[{a, b}] = index;
  edge_map_[{b, c}] = index;
  edge_map_[{c, a}] = index;
  faces_.push_back(Face{a, b, c, normal, offset, {}, true, 0});
  return true;
}

void HullBuilder::AssignPoints(std::span<const std::uint64_t> pointIndices, std::uint64_t firstFace) {
  for (std::uint64_t point : pointIndices) {
    for (std::uint64_t f = firstFace; f < faces_.size(); ++f) {
      Face& face = faces_[f];
      if (!face.alive || !(Above(face, point) > eps_)) continue;
      if (face.outside.empty()) pending_.push(f);
      face.outside.push_back(point);
      break;
    }
  }
}

std::optional<std::uint64_t> HullBuilder::NextFace() {
  while (!pending_.empty()) {
    const std::uint64_t f = pending_.top();
    if (faces_[f].alive && !faces_[f].outside.empty()) return f;
    pending_.pop();
  }
  return std::nullopt;
}

bool HullBuilder::ExpandFace(std::uint64_t face) {
  std::uint64_t eye = faces_[face].outside.front();
  double farthest = Above(faces_[face], eye);
  for (std::uint64_t point : faces_[face].outside) {
    const double d = Above(faces_[face], point);
    if (d > farthest) {
      farthest = d;
      eye = point;
    }
  }

  ++visit_counter_;
  faces_[face].visit = visit_counter_;
  std::vector<std::uint64_t> visible{face};
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const Face& g = faces_[visible[i]];  // faces_ does not grow while the region is walked
    const std::array<EdgeKey, 3> edges{{{g.a, g.b}, {g.b, g.c}, {g.c, g.a}}};
    for (const EdgeKey& edge : edges) {
      const auto it = edge_map_.find({edge.second, edge.first});
      if (it == edge_map_.end()) continue;
      Face& neighbour = faces_[it->second];
      if (!neighbour.alive || neighbour.visit == visit_counter_) continue;
      neighbour.visit = visit_counter_;
      if (Above(neighbour, eye) > eps_) visible.push_back(it->second);
    }
  }

  std::map<EdgeKey, int> edgeCount;
  for (std::uint64_t f : visible) {
    const Face& g = faces_[f];
    ++edgeCount[{g.a, g.b}];
    ++edgeCount[{g.b, g.c}];
    ++edgeCount[{g.c, g.a}];
  }
  std::vector<std::uint64_t> orphans;
  for (std::uint64_t f : visible) {
    Face& g = faces_[f];
    g.alive = false;
    for (std::uint64_t point : g.outside) {
      if (point != eye) orphans.push_back(point);
    }
    g.outside.clear();
  }

  const std::uint64_t firstNew = faces_.size();
  for (const auto& [edge, count] : edgeCount) {
    if (count != 1) return false;
    if (edgeCount.contains({edge.second, edge.first})) continue;
    if (!AddFace(edge.first, edge.second, eye)) return false;
  }
  if (faces_.size() == firstNew) return false;
  AssignPoints(orphans, firstNew);
  return true;
}

bool HullBuilder::FaceContainsPoints(const Face& face, const PointTree& tree) const {
  const std::vector<PointTree::Node>& nodes = tree.Nodes();
  const std::vector<std::uint64_t>& permutation = tree.Permutation();
  if (nodes.empty()) return true;
  std::vector<std::uint64_t> stack{0};
  while (!stack.empty()) {
    const PointTree::Node& node = nodes[stack.back()];
    const std::uint64_t self = stack.back();
    stack.pop_back();
    const double reach = std::abs(face.normal.x) * node.half_extent[0] +
                         std::abs(face.normal.y) * node.half_extent[1] +
                         std::abs(face.normal.z) * node.half_extent[2];
    const double centre = face.normal.x * node.center[0] + face.normal.y * node.center[1] +
                          face.normal.z * node.center[2] - face.offset;
    if (reach + centre <= eps_) continue;
    if (node.end - node.begin > PointTree::kLeafSize) {
      stack.push_back(node.second_child);
      stack.push_back(self + 1);
      continue;
    }
    for (std::uint64_t i = node.begin; i < node.end; ++i) {
      if (Above(face, permutation[i]) > 2.0 * eps_) return false;
    }
  }
  return true;
}

std::optional<std::vector<Point>> HullBuilder::CollectVertices() const {
  std::map<EdgeKey, int> edgeCount;
  for (const Face& face : faces_) {
    if (!face.alive) continue;
    ++edgeCount[{face.a, face.b}];
    ++edgeCount[{face.b, face.c}];
    ++edgeCount[{face.c, face.a}];
  }
  for (const auto& [edge, count] : edgeCount) {
    const auto twin = edgeCount.find({edge.second, edge.first});
    if (count != 1 || twin == edgeCount.end() || twin->second != 1) return std::nullopt;
  }

  const PointTree tree(points_);
  std::vector<std::uint64_t> used;
  for (const Face& face : faces_) {
    if (!face.alive) continue;
    if (!FaceContainsPoints(face, tree)) return std::nullopt;
    used.insert(used.end(), {face.a, face.b, face.c});
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  std::vector<Point> hull;
  hull.reserve(used.size());
  for (std::uint64_t i : used) hull.push_back(P(i));
  return hull;
}

std::optional<std::vector<Point>> HullBuilder::Build() {
  const Simplex simplex = InitialSimplex();
  switch (simplex.count) {
    case 0:
    case 1:
      return std::nullopt;
    case 2:
      return SegmentHull(simplex);
    case 3:
      return PlanarHull(simplex);
    default:
      break;
  }

  const auto [i0, i1, i2, i3] = simplex.index;
  centroid_ = {(P(i0).x + P(i1).x + P(i2).x + P(i3).x) / 4.0,
               (P(i0).y + P(i1).y + P(i2).y + P(i3).y) / 4.0,
               (P(i0).z + P(i1).z + P(i2).z + P(i3).z) / 4.0};
  if (!AddFace(i0, i1, i2) || !AddFace(i0, i1, i3) || !AddFace(i0, i2, i3) ||
      !AddFace(i1, i2, i3)) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> rest;
  rest.reserve(n_);
  for (std::uint64_t i = 0; i < n_; ++i) {
    if (i != i0 && i != i1 && i != i2 && i != i3) rest.push_back(i);
  }
  AssignPoints(rest, 0);

  std::uint64_t expansions = 0;
  while (const auto face = NextFace()) {
    if (++expansions > n_) return std::nullopt;
    if (!ExpandFace(*face)) return std::nullopt;
  }
  auto vertices = CollectVertices();
  valid_ = vertices.has_value();
  return vertices;
}

}  // namespace model::detail
