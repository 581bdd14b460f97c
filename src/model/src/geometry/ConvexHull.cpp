// QuickHull over point sets, with interior culling and a checked result.
#include "model/src/geometry/ConvexHull.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <ranges>

#include "base/Check.h"
#include "cgmath/BBox3.h"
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

namespace {

// The planes of the polytope of the directions' extreme points, and the tolerance a point
// must lie within of some plane to stay; no planes when every point stays.
struct CullPlanes {
  std::vector<HullBuilder::Plane> planes;
  double tolerance = 0.0;

  [[nodiscard]] bool Keeps(const Point& p) const {
    return std::any_of(planes.begin(), planes.end(), [&](const HullBuilder::Plane& plane) {
      return cgmath::Dot(plane.normal, p.AsVector()) - plane.offset >= tolerance;
    });
  }
};

CullPlanes PlanesOfExtremes(std::span<const Point> points, std::span<const Vector> directions) {
  if (points.empty() || directions.empty()) return {};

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
  if (!hull || !builder.IsValid()) return {};
  return {builder.LivePlanes(), -cgmath::kDistanceTolerance * std::max(1.0, scale)};
}

// `CullInteriorPoints` over `points` itself, which keeps its storage.
void CullInPlace(std::vector<Point>& points, std::span<const Vector> directions) {
  const CullPlanes cull = PlanesOfExtremes(points, directions);
  if (cull.planes.empty()) return;
  std::erase_if(points, [&](const Point& p) { return !cull.Keeps(p); });
}

}  // namespace

// The work list holds the points the first culling keeps; it is culled again and sorted in
// place and, for a full hull, becomes the result.
std::vector<Point> BuildHullPoints(std::span<const Point> points) {
  // Non-finite coordinates make every plane test meaningless: keep all points.
  const bool finite = AllFinite(points);
  const bool culled = finite && points.size() >= kCullThreshold;
  std::vector<Point> work = culled ? CullInteriorPoints(points, kHullCullDirections)
                                   : std::vector<Point>(points.begin(), points.end());
  if (culled) {
    const std::vector<Vector> fibonacci = FibonacciHullDirections();
    CullInPlace(work, fibonacci);
  }
  SortUnique(work);
  if (work.size() <= 4 || !finite) return work;
  std::optional<std::vector<bool>> vertices = HullBuilder(work).BuildVertexMask();
  if (!vertices) return work;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if ((*vertices)[i]) work[kept++] = work[i];
  }
  work.resize(kept);
  if (4 * work.size() < 3 * work.capacity()) work.shrink_to_fit();
  return work;
}

std::vector<Point> CullInteriorPoints(std::span<const Point> points,
                                      std::span<const Vector> directions) {
  const CullPlanes cull = PlanesOfExtremes(points, directions);
  if (cull.planes.empty()) return std::vector<Point>(points.begin(), points.end());
  std::vector<Point> kept;
  for (const Point& p : points) {
    if (cull.Keeps(p)) kept.push_back(p);
  }
  return kept;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The nodes a tree over `count` points has: ranges split at their middle down to leaves.
std::uint64_t TreeNodeCount(std::uint64_t count) {
  if (count <= PointTree::kLeafSize) return 1;
  const std::uint64_t half = count / 2;
  const std::uint64_t left = TreeNodeCount(half);
  return 1 + left + (count - half == half ? left : TreeNodeCount(count - half));
}

}  // namespace

PointTree::PointTree(std::span<const Point> points) : points_(points) {
  CHECK(points.size() <= std::numeric_limits<std::uint32_t>::max(), "point tree over {} points", points.size());
  permutation_.resize(points.size());
  std::iota(permutation_.begin(), permutation_.end(), std::uint32_t{0});
  nodes_.reserve(TreeNodeCount(points.size()));
  if (!points.empty()) {
    cgmath::BBox3<double> box;
    for (const Point& p : points) box.Extend(p);
    setCentre_ = box.Center();
  }
  BuildNode(0, points.size());
}

std::array<Vector, 3> PointTree::FrameOf(const Node& node) {
  // Branchless orthonormal basis of the axis (Duff et al. 2017).
  const double nx = node.frame_axis[0], ny = node.frame_axis[1], nz = node.frame_axis[2];
  const double s = std::copysign(1.0, nz);
  const double a = -1.0 / (s + nz);
  const double b = nx * ny * a;
  return {Vector{1.0 + s * nx * nx * a, s * b, -s * nx}, Vector{b, s + ny * ny * a, -ny}, Vector{nx, ny, nz}};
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
  const Vector outward = Point{node.center[0], node.center[1], node.center[2]} - setCentre_;
  const double length = cgmath::Length(outward);
  const Vector axis = length > 0.0 && std::isfinite(length) ? outward / length : Vector{0, 0, 1};
  node.frame_axis = {axis.x, axis.y, axis.z};
  node.frame_low = lo;
  node.frame_high = hi;
  const std::array<Vector, 3> frame = FrameOf(node);
  for (int k = 0; k < 3; ++k) {
    node.frame_low[k] = inf;
    node.frame_high[k] = -inf;
  }
  for (std::uint64_t i = begin; i < end; ++i) {
    const Vector p = points_[permutation_[i]].AsVector();
    for (int k = 0; k < 3; ++k) {
      const double t = cgmath::Dot(frame[k], p);
      node.frame_low[k] = std::min(node.frame_low[k], t);
      node.frame_high[k] = std::max(node.frame_high[k], t);
    }
  }
  const std::size_t self = nodes_.size();
  nodes_.push_back(node);
  if (end - begin <= kLeafSize) return;

  const std::array<double, 3> extent{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  int split = 0;
  if (extent[1] > extent[0] || extent[2] > extent[0]) split = extent[1] >= extent[2] ? 1 : 2;
  const std::uint64_t mid = begin + (end - begin) / 2;
  std::nth_element(permutation_.begin() + static_cast<std::ptrdiff_t>(begin),
                   permutation_.begin() + static_cast<std::ptrdiff_t>(mid),
                   permutation_.begin() + static_cast<std::ptrdiff_t>(end),
                   [&](std::uint32_t a, std::uint32_t b) {
                     return CoordinateLess(points_[a][split], points_[b][split]);
                   });
  BuildNode(begin, mid);
  nodes_[self].second_child = nodes_.size();
  BuildNode(mid, end);
}

// ---------------------------------------------------------------------------------------------

PackedRows::PackedRows(int fields, int width)
    : fields_(fields), width_(width), mask_((std::uint64_t{1} << width) - 1) {
  CHECK(fields > 0 && width > 0 && width <= 32, "packed rows of {} fields of {} bits", fields, width);
}

std::unique_ptr<std::uint64_t[]> PackedRows::NewPage(int width) const {
  return std::make_unique<std::uint64_t[]>(kPageRows * static_cast<std::uint64_t>(fields_) * static_cast<std::uint64_t>(width) / 64 + 1);
}

void PackedRows::Grow(std::uint64_t rows) {
  while (pages_.size() << kPageShift < rows) pages_.push_back(NewPage(width_));
}

void PackedRows::Widen(int width) {
  CHECK(width >= width_ && width <= 32, "packed rows widened from {} to {} bits", width_, width);
  const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  for (std::unique_ptr<std::uint64_t[]>& page : pages_) {
    std::unique_ptr<std::uint64_t[]> wider = NewPage(width);
    for (std::uint64_t row = 0; row < kPageRows; ++row) {
      for (int field = 0; field < fields_; ++field) {
        const std::uint32_t value = Read(page.get(), Bit(row, field, width_), mask_);
        Write(wider.get(), Bit(row, field, width), width, mask, value == mask_ ? static_cast<std::uint32_t>(mask) : value);
      }
    }
    page = std::move(wider);
  }
  width_ = width;
  mask_ = mask;
}

void PackedRows::ReleasePagesBefore(std::uint64_t row) {
  for (std::uint64_t page = 0; page < std::min<std::uint64_t>(row >> kPageShift, pages_.size()); ++page) pages_[page].reset();
}

HullBuilder::EdgeKey HullBuilder::EdgeMap::Undirected(const EdgeKey& key) {
  return key.first < key.second ? key : EdgeKey{key.second, key.first};
}

std::uint32_t HullBuilder::EdgeMap::Hash(const EdgeKey& undirected) {
  const std::uint64_t mixed = (std::uint64_t{undirected.first} * 0x9e3779b97f4a7c15ULL) ^ undirected.second;
  return static_cast<std::uint32_t>(Fnv1a64(mixed) >> 32);
}

HullBuilder::EdgeKey HullBuilder::EdgeMap::EdgeAt(std::uint32_t facePlace) const {
  const std::uint64_t face = facePlace >> 2;
  const int place = static_cast<int>(facePlace & 3U);
  return {builder_.Corner(face, place), builder_.Corner(face, (place + 1) % 3)};
}

std::size_t HullBuilder::EdgeMap::Home(std::uint32_t hash) const {
  return static_cast<std::size_t>((std::uint64_t{hash} * slots_.size()) >> 32);
}

std::size_t HullBuilder::EdgeMap::Locate(const EdgeKey& undirected, std::uint32_t hash) const {
  for (std::size_t i = Home(hash);; i = i + 1 == slots_.size() ? 0 : i + 1) {
    const Slot& slot = slots_[i];
    if (slot.Empty()) return i;
    if (slot.hash != hash) continue;
    if (Undirected(EdgeAt(slot.rising != kEmpty ? slot.rising : slot.falling)) == undirected) return i;
  }
}

void HullBuilder::EdgeMap::Reserve(std::uint64_t edges) {
  const std::size_t wanted = static_cast<std::size_t>(edges + edges / 4 + 1);
  if (wanted > slots_.size()) Grow(wanted);
}

std::optional<std::uint64_t> HullBuilder::EdgeMap::Find(const EdgeKey& key) const {
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[Locate(Undirected(key), Hash(Undirected(key)))];
  const std::uint32_t facePlace = key.first < key.second ? slot.rising : slot.falling;
  if (facePlace == kEmpty) return std::nullopt;
  return facePlace >> 2;
}

void HullBuilder::EdgeMap::Set(std::uint64_t face, int place) {
  if (5 * (used_ + 1) > 4 * slots_.size()) Grow(std::max<std::size_t>(64, slots_.size() + slots_.size() / 2));
  const std::uint32_t facePlace = static_cast<std::uint32_t>(face * 4 + static_cast<std::uint64_t>(place));
  const EdgeKey key = EdgeAt(facePlace);
  const EdgeKey undirected = Undirected(key);
  const std::uint32_t hash = Hash(undirected);
  Slot& slot = slots_[Locate(undirected, hash)];
  if (slot.Empty()) {
    ++used_;
    slot.hash = hash;
  }
  (key.first < key.second ? slot.rising : slot.falling) = facePlace;
}

void HullBuilder::EdgeMap::EraseIfFace(std::uint64_t face, int place) {
  if (slots_.empty()) return;
  const EdgeKey key = EdgeAt(static_cast<std::uint32_t>(face * 4 + static_cast<std::uint64_t>(place)));
  const EdgeKey undirected = Undirected(key);
  const std::size_t i = Locate(undirected, Hash(undirected));
  std::uint32_t& facePlace = key.first < key.second ? slots_[i].rising : slots_[i].falling;
  if (facePlace == kEmpty || (facePlace >> 2) != face) return;
  facePlace = kEmpty;
  if (slots_[i].Empty()) RemoveSlot(i);
}

// Linear probing with backward-shift deletion: no tombstones, so lookups stay short.
void HullBuilder::EdgeMap::RemoveSlot(std::size_t i) {
  const std::size_t n = slots_.size();
  for (std::size_t j = i + 1 == n ? 0 : i + 1;; j = j + 1 == n ? 0 : j + 1) {
    if (slots_[j].Empty()) break;
    const std::size_t home = Home(slots_[j].hash);
    // The entry at j may fill the hole at i when its home does not lie cyclically in (i, j].
    const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
    if (movable) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = Slot{};
  --used_;
}

void HullBuilder::EdgeMap::Grow(std::size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  for (const Slot& slot : old) {
    if (slot.Empty()) continue;
    std::size_t i = Home(slot.hash);
    while (!slots_[i].Empty()) i = i + 1 == slots_.size() ? 0 : i + 1;
    slots_[i] = slot;
  }
}

void HullBuilder::EdgeMap::Release() {
  std::vector<Slot>().swap(slots_);
  used_ = 0;
}

namespace {

// Bits for values below `count`, with all ones left over as a mark.
int FieldWidth(std::uint64_t count) { return std::max(1, static_cast<int>(std::bit_width(count))); }

// Point counts the builder takes (larger ones stop it at construction).
constexpr std::uint64_t kMaxHullPoints = std::uint64_t{1} << 29;
// Rounds of locating the points and expanding those found outside before the per-face check
// decides.
constexpr int kLocateRounds = 8;

}  // namespace

HullBuilder::HullBuilder(std::span<const Point> points, Adjacency adjacency)
    : points_(points),
      n_(points.size()),
      eps_(1e-11 * std::max(1.0, LargestAbsCoordinate(points))),
      // Corners and points below n, with the none and dead marks above them.
      faces_(4, FieldWidth(std::min(n_, kMaxHullPoints) + 1)),
      // A closed surface over n points has 2n − 4 faces; wider once the slots need it.
      neighbours_(3, FieldWidth(2 * std::min(n_, kMaxHullPoints))),
      adjacency_(adjacency),
      next_outside_(1, FieldWidth(std::min(n_, kMaxHullPoints))) {
  // Point indexes, and face slots (at most 2n) with an edge's place, are packed into 32 bits.
  CHECK(n_ < kMaxHullPoints, "convex hull of {} points", n_);
}

inline std::uint32_t HullBuilder::OutsideHead(std::uint64_t face) const {
  const std::uint32_t head = faces_.Get(face, kOutsideField);
  return head == NoPointMark() || head == DeadMark() ? kNoPoint : head;
}

inline void HullBuilder::SetOutsideHead(std::uint64_t face, std::uint32_t point) {
  faces_.Set(face, kOutsideField, point == kNoPoint ? NoPointMark() : point);
}

inline std::uint32_t HullBuilder::Neighbour(std::uint64_t face, int place) const {
  const std::uint32_t across = neighbours_.Get(face, place);
  return across == neighbours_.AllOnes() ? kNoFace : across;
}

inline void HullBuilder::SetNeighbour(std::uint64_t face, int place, std::uint32_t across) {
  neighbours_.Set(face, place, across == kNoFace ? neighbours_.AllOnes() : across);
}

HullBuilder::Plane HullBuilder::PlaneOf(std::uint64_t face) const {
  // The same operations as when the face was made: with its corners in stored order they give
  // the stored orientation exactly (negating a cross product, a quotient or a dot product is
  // exact).
  const auto [a, b, c] = CornersOf(face);
  const Vector cross = cgmath::Cross(P(b) - P(a), P(c) - P(a));
  const Vector normal = cross / cgmath::Length(cross);
  return {normal, cgmath::Dot(normal, P(a).AsVector())};
}

double HullBuilder::Above(const Plane& plane, std::uint64_t point) const {
  return cgmath::Dot(plane.normal, P(point).AsVector()) - plane.offset;
}

std::vector<HullBuilder::Plane> HullBuilder::LivePlanes() const {
  std::vector<Plane> planes;
  for (std::uint64_t f = 0; f < face_count_; ++f) {
    if (Alive(f)) planes.push_back(PlaneOf(f));
  }
  return planes;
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

std::vector<bool> HullBuilder::SegmentHull(const Simplex& simplex) const {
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
  std::vector<bool> ends(n_, false);
  ends[lo] = true;
  ends[hi] = true;
  return ends;
}

std::vector<bool> HullBuilder::PlanarHull(const Simplex& simplex) const {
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

  std::vector<bool> corners(n_, false);
  for (std::uint64_t i : chain) corners[i] = true;
  return corners;
}

HullBuilder::Orientation HullBuilder::OrientationOf(std::uint64_t a, std::uint64_t b, std::uint64_t c) const {
  const Vector cross = cgmath::Cross(P(b) - P(a), P(c) - P(a));
  const double length = cgmath::Length(cross);
  if (!std::isfinite(length) || !(length * length > 0.0)) return Orientation::Refused;
  Vector normal = cross / length;
  double offset = cgmath::Dot(normal, P(a).AsVector());
  const double centroidSide = cgmath::Dot(normal, centroid_.AsVector());
  const bool swapped = centroidSide > offset;
  if (swapped) {
    normal = -normal;
    offset = -offset;
  }
  if (cgmath::Dot(normal, centroid_.AsVector()) - offset >= -eps_) return Orientation::Refused;
  return swapped ? Orientation::Swapped : Orientation::AsGiven;
}

std::optional<std::uint64_t> HullBuilder::NewFaceSlot() {
  if (!free_faces_.empty()) {
    const std::uint64_t index = free_faces_.back();
    free_faces_.pop_back();
    return index;
  }
  if (face_count_ >= kMaxFaces) return std::nullopt;
  const std::uint64_t index = face_count_++;
  faces_.Grow(face_count_);
  if (adjacency_ == Adjacency::Neighbours) {
    if (index >= neighbours_.AllOnes()) neighbours_.Widen(neighbours_.Width() + 1);
    neighbours_.Grow(face_count_);
  }
  visited_.push_back(false);
  return index;
}

bool HullBuilder::AddFace(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  const Orientation orientation = OrientationOf(a, b, c);
  if (orientation == Orientation::Refused) return false;
  if (orientation == Orientation::Swapped) std::swap(b, c);

  // The count of faces made is 32 bits: a build that would make more gives no hull.
  if (faces_made_ == ~std::uint32_t{0}) return false;
  const std::optional<std::uint64_t> slot = NewFaceSlot();
  if (!slot) return false;
  const std::uint64_t index = *slot;
  ++faces_made_;
  faces_.Set(index, 0, static_cast<std::uint32_t>(a));
  faces_.Set(index, 1, static_cast<std::uint32_t>(b));
  faces_.Set(index, 2, static_cast<std::uint32_t>(c));
  SetOutsideHead(index, kNoPoint);
  if (adjacency_ == Adjacency::EdgeMap) {
    for (int place = 0; place < 3; ++place) edge_map_.Set(index, place);
  } else {
    for (int place = 0; place < 3; ++place) SetNeighbour(index, place, kNoFace);
  }
  new_faces_.push_back(index);
  return true;
}

std::optional<std::uint64_t> HullBuilder::Across(std::uint64_t face, int place) const {
  if (adjacency_ == Adjacency::Neighbours) {
    const std::uint32_t across = Neighbour(face, place);
    if (across == kNoFace) return std::nullopt;
    return across;
  }
  return edge_map_.Find({Corner(face, (place + 1) % 3), Corner(face, place)});
}

bool HullBuilder::LinkAmongNewFaces() {
  for (const std::uint64_t f : new_faces_) {
    const Corners face = CornersOf(f);
    for (int place = 0; place < 3; ++place) {
      const EdgeKey edge{face[place], face[(place + 1) % 3]};
      std::uint32_t across = kNoFace;
      int same = 0;
      int reversed = 0;
      for (const std::uint64_t g : new_faces_) {
        const Corners other = CornersOf(g);
        for (int k = 0; k < 3; ++k) {
          const EdgeKey e{other[k], other[(k + 1) % 3]};
          if (e == edge) ++same;
          if (e == EdgeKey{edge.second, edge.first}) {
            ++reversed;
            across = static_cast<std::uint32_t>(g);
          }
        }
      }
      if (same != 1 || reversed != 1) return false;
      SetNeighbour(f, place, across);
    }
  }
  return true;
}

bool HullBuilder::HorizonKeepsSurface(std::span<const HorizonEdge> horizon, std::uint64_t eye) const {
  // Every corner starts one horizon edge and ends one: separate cycles.
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> ends;
  starts.reserve(horizon.size());
  ends.reserve(horizon.size());
  for (const HorizonEdge& edge : horizon) {
    starts.push_back(edge.from);
    ends.push_back(edge.to);
  }
  std::sort(starts.begin(), starts.end());
  std::sort(ends.begin(), ends.end());
  if (std::adjacent_find(starts.begin(), starts.end()) != starts.end() || starts != ends) return false;
  return std::none_of(horizon.begin(), horizon.end(), [&](const HorizonEdge& edge) {
    return OrientationOf(edge.from, edge.to, eye) == Orientation::Swapped;
  });
}

void HullBuilder::LinkHorizonFaces(std::span<const HorizonEdge> horizon) {
  // The horizon is sorted by its edges' starts; the face on the edge ending at a corner is
  // found through the ends, sorted beside.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byEnd;  // (end, new face)
  byEnd.reserve(horizon.size());
  for (std::size_t i = 0; i < horizon.size(); ++i) {
    byEnd.emplace_back(horizon[i].to, static_cast<std::uint32_t>(new_faces_[i]));
  }
  std::sort(byEnd.begin(), byEnd.end());
  auto startingAt = [&](std::uint32_t corner) {
    const auto it = std::lower_bound(horizon.begin(), horizon.end(), corner,
                                     [](const HorizonEdge& edge, std::uint32_t c) { return edge.from < c; });
    CHECK(it != horizon.end() && it->from == corner, "hull horizon without an edge from {}", corner);
    return static_cast<std::uint32_t>(new_faces_[static_cast<std::size_t>(it - horizon.begin())]);
  };
  auto endingAt = [&](std::uint32_t corner) {
    const auto it = std::lower_bound(byEnd.begin(), byEnd.end(), std::pair<std::uint32_t, std::uint32_t>{corner, 0});
    CHECK(it != byEnd.end() && it->first == corner, "hull horizon without an edge to {}", corner);
    return it->second;
  };
  for (std::size_t i = 0; i < horizon.size(); ++i) {
    const HorizonEdge& edge = horizon[i];
    const auto made = static_cast<std::uint32_t>(new_faces_[i]);  // (from, to, eye)
    SetNeighbour(made, 0, edge.across);
    SetNeighbour(made, 1, startingAt(edge.to));
    SetNeighbour(made, 2, endingAt(edge.from));
    const Corners across = CornersOf(edge.across);
    int place = 0;
    while (place < 3 && !(across[place] == edge.to && across[(place + 1) % 3] == edge.from)) ++place;
    CHECK(place < 3, "hull face {} lacks the horizon edge {}→{}", edge.across, edge.to, edge.from);
    SetNeighbour(edge.across, place, made);
  }
}

void HullBuilder::SwitchToEdgeMap() {
  neighbours_.Release();
  adjacency_ = Adjacency::EdgeMap;
  // A closed surface over n points has at most 3n − 6 edges. Where two faces add one edge, the
  // later one wins. While the neighbours are kept no two live faces share a directed edge,
  // except perhaps among the first four, whose slots are in their creation order: slot order
  // gives the map the faces made.
  edge_map_.Reserve(3 * n_);
  for (std::uint64_t f = 0; f < face_count_; ++f) {
    if (!Alive(f)) continue;
    for (int place = 0; place < 3; ++place) edge_map_.Set(f, place);
  }
}

void HullBuilder::KillFace(std::uint64_t index) {
  for (int place = 0; place < 3; ++place) edge_map_.EraseIfFace(index, place);
  const bool queued = OutsideHead(index) != kNoPoint && index != expanding_;
  if (OutsideHead(index) != kNoPoint) --pending_live_;
  if (!queued) free_faces_.push_back(static_cast<std::uint32_t>(index));  // else with its entry
  faces_.Set(index, kOutsideField, DeadMark());
}

void HullBuilder::OutsideInOrder(std::uint64_t face, std::vector<std::uint32_t>& points) const {
  const std::size_t first = points.size();
  // The list ends in the face's none mark, which the successors share: both are all ones.
  for (std::uint32_t point = OutsideHead(face); point != kNoPoint;) {
    points.push_back(point);
    const std::uint32_t next = next_outside_.Get(point, 0);
    point = next == next_outside_.AllOnes() ? kNoPoint : next;
  }
  std::reverse(points.begin() + static_cast<std::ptrdiff_t>(first), points.end());
}

template <typename Points>
void HullBuilder::AssignPoints(Points&& pointIndices, std::span<const std::uint64_t> faces) {
  std::vector<Plane> planes;
  std::vector<std::uint32_t> heads;  // the faces' outside lists, written back at the end
  planes.reserve(faces.size());
  heads.reserve(faces.size());
  for (const std::uint64_t f : faces) {
    planes.push_back(PlaneOf(f));
    heads.push_back(faces_.Get(f, kOutsideField));
  }
  for (const auto point : pointIndices) {
    for (std::size_t k = 0; k < faces.size(); ++k) {
      if (!(Above(planes[k], point) > eps_)) continue;
      if (heads[k] == NoPointMark()) ++pending_live_;
      next_outside_.Set(point, 0, heads[k]);
      heads[k] = static_cast<std::uint32_t>(point);
      break;
    }
  }
  for (std::size_t k = 0; k < faces.size(); ++k) faces_.Set(faces[k], kOutsideField, heads[k]);
  QueueFaces(faces);
}

void HullBuilder::QueueFaces(std::span<const std::uint64_t> faces) {
  if (pending_.size() > 2 * pending_live_ + 1024) {
    std::erase_if(pending_, [&](std::uint32_t f) {
      if (Alive(f)) return false;
      free_faces_.push_back(f);
      return true;
    });
  }
  for (const std::uint64_t f : faces) {
    if (OutsideHead(f) != kNoPoint) pending_.push_back(static_cast<std::uint32_t>(f));
  }
}

// The earliest made face with outside points. Faces are queued as they are made, so the queue
// is in creation order; a queued face keeps its points until it dies, and its slot until its
// entry goes.
std::optional<std::uint64_t> HullBuilder::NextFace() {
  expanding_ = kNoFace;
  while (!pending_.empty()) {
    const std::uint32_t f = pending_.front();
    pending_.pop_front();
    if (Alive(f)) {
      expanding_ = f;  // its entry went: its slot is free as soon as it dies
      return f;
    }
    free_faces_.push_back(f);
  }
  return std::nullopt;
}

bool HullBuilder::ExpandFace(std::uint64_t face) {
  const Plane plane = PlaneOf(face);
  std::vector<std::uint32_t> outside;
  OutsideInOrder(face, outside);
  std::uint32_t eye = outside.front();
  double farthest = Above(plane, eye);
  for (const std::uint32_t point : outside) {
    const double d = Above(plane, point);
    if (d > farthest) {
      farthest = d;
      eye = point;
    }
  }

  visited_[face] = true;
  std::vector<std::uint64_t> met{face};
  std::vector<std::uint64_t> visible{face};
  for (std::size_t i = 0; i < visible.size(); ++i) {
    for (int place = 0; place < 3; ++place) {  // no face is made while the region is walked
      const std::optional<std::uint64_t> found = Across(visible[i], place);
      if (!found) continue;
      if (!Alive(*found) || visited_[*found]) continue;
      visited_[*found] = true;
      met.push_back(*found);
      if (Above(PlaneOf(*found), eye) > eps_) visible.push_back(*found);
    }
  }
  for (const std::uint64_t f : met) visited_[f] = false;

  // The visible faces' directed edges, ascending: a count other than one fails (the build
  // then gives no hull, whatever else this expansion would do), an edge whose reverse is
  // there too lies inside the visible region, the others are the horizon.
  std::vector<HorizonEdge> edges;
  edges.reserve(3 * visible.size());
  for (std::uint64_t f : visible) {
    const Corners g = CornersOf(f);
    for (int place = 0; place < 3; ++place) {
      const std::optional<std::uint64_t> across =
          adjacency_ == Adjacency::Neighbours ? Across(f, place) : std::nullopt;
      edges.push_back({g[place], g[(place + 1) % 3], across ? static_cast<std::uint32_t>(*across) : kNoFace});
    }
  }
  auto keyLess = [](const HorizonEdge& x, const HorizonEdge& y) {
    return std::pair{x.from, x.to} < std::pair{y.from, y.to};
  };
  std::sort(edges.begin(), edges.end(), keyLess);
  std::vector<HorizonEdge> horizon;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    if (k + 1 < edges.size() && !keyLess(edges[k], edges[k + 1])) return false;
    const HorizonEdge reversed{edges[k].to, edges[k].from, kNoFace};
    if (!std::binary_search(edges.begin(), edges.end(), reversed, keyLess)) horizon.push_back(edges[k]);
  }
  std::vector<std::uint32_t> orphans;
  for (std::uint64_t f : visible) {
    OutsideInOrder(f, orphans);
    KillFace(f);
  }
  std::erase(orphans, eye);

  if (adjacency_ == Adjacency::Neighbours && !HorizonKeepsSurface(horizon, eye)) SwitchToEdgeMap();
  new_faces_.clear();
  for (const HorizonEdge& edge : horizon) {
    if (!AddFace(edge.from, edge.to, eye)) return false;
  }
  if (new_faces_.empty()) return false;
  if (adjacency_ == Adjacency::Neighbours) LinkHorizonFaces(horizon);
  const std::vector<std::uint64_t> made = new_faces_;
  AssignPoints(orphans, made);
  return true;
}

bool HullBuilder::FaceContainsPoints(std::uint64_t face, const PointTree& tree, std::vector<std::uint64_t>& stack) const {
  const std::vector<PointTree::Node>& nodes = tree.Nodes();
  const std::vector<std::uint32_t>& permutation = tree.Permutation();
  if (nodes.empty()) return true;
  const Plane plane = PlaneOf(face);
  stack.assign(1, 0);
  while (!stack.empty()) {
    const PointTree::Node& node = nodes[stack.back()];
    const std::uint64_t self = stack.back();
    stack.pop_back();
    const double reach = std::abs(plane.normal.x) * node.half_extent[0] +
                         std::abs(plane.normal.y) * node.half_extent[1] +
                         std::abs(plane.normal.z) * node.half_extent[2];
    const double centre = plane.normal.x * node.center[0] + plane.normal.y * node.center[1] +
                          plane.normal.z * node.center[2] - plane.offset;
    if (reach + centre <= eps_) continue;
    // The same bound in the node's own frame, often far tighter on curved point sets.
    const std::array<Vector, 3> frame = PointTree::FrameOf(node);
    double highest = -plane.offset;
    for (int k = 0; k < 3; ++k) {
      const double along = cgmath::Dot(plane.normal, frame[k]);
      highest += along >= 0.0 ? along * node.frame_high[k] : along * node.frame_low[k];
    }
    if (highest <= eps_) continue;
    if (node.end - node.begin > PointTree::kLeafSize) {
      stack.push_back(node.second_child);
      stack.push_back(self + 1);
      continue;
    }
    for (std::uint64_t i = node.begin; i < node.end; ++i) {
      if (Above(plane, permutation[i]) > 2.0 * eps_) return false;
    }
  }
  return true;
}

bool HullBuilder::NeighboursPointBack() const {
  for (std::uint64_t f = 0; f < face_count_; ++f) {
    if (!Alive(f)) continue;
    const Corners face = CornersOf(f);
    for (int place = 0; place < 3; ++place) {
      const std::uint32_t g = Neighbour(f, place);
      if (g == kNoFace || g >= face_count_ || !Alive(g)) return false;
      const Corners other = CornersOf(g);
      int back = 0;
      while (back < 3 && !(other[back] == face[(place + 1) % 3] && other[(back + 1) % 3] == face[place])) ++back;
      if (back == 3 || Neighbour(g, back) != f) return false;
    }
  }
  return true;
}

// Every directed edge of the live faces once, and its reverse once: a closed surface. While the
// neighbours are kept, every expansion has left each directed edge in one live face and its
// reverse in one other (the first faces are checked for it, and each horizon is), so the
// links are what is left to check. Otherwise the edges are grouped by their start (a counting
// sort), so the check needs one index per edge.
bool HullBuilder::IsClosedSurface() const {
  if (adjacency_ == Adjacency::Neighbours) return NeighboursPointBack();
  std::vector<std::uint32_t> start(n_ + 1, 0);
  for (std::uint64_t f = 0; f < face_count_; ++f) {
    if (!Alive(f)) continue;
    for (int k = 0; k < 3; ++k) ++start[Corner(f, k) + 1];
  }
  for (std::uint64_t v = 0; v < n_; ++v) start[v + 1] += start[v];
  std::vector<std::uint32_t> to(start[n_]);
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint64_t f = 0; f < face_count_; ++f) {
      if (!Alive(f)) continue;
      const Corners face = CornersOf(f);
      for (int k = 0; k < 3; ++k) to[fill[face[k]]++] = face[(k + 1) % 3];
    }
  }
  for (std::uint64_t v = 0; v < n_; ++v) {
    std::sort(to.begin() + start[v], to.begin() + start[v + 1]);
  }
  for (std::uint64_t v = 0; v < n_; ++v) {
    for (std::uint32_t k = start[v]; k < start[v + 1]; ++k) {
      if (k + 1 < start[v + 1] && to[k + 1] == to[k]) return false;
      const std::uint32_t w = to[k];
      if (!std::binary_search(to.begin() + start[w], to.begin() + start[w + 1], static_cast<std::uint32_t>(v))) {
        return false;
      }
    }
  }
  return true;
}

// The slots' pages go as they are read, so that the faces are held about once.
void HullBuilder::CompactFaces() {
  PackedRows corners(3, faces_.Width());
  std::uint64_t kept = 0;
  for (std::uint64_t f = 0; f < face_count_; ++f) {
    if (Alive(f)) {
      const Corners c = CornersOf(f);
      corners.Grow(kept + 1);
      for (int k = 0; k < 3; ++k) corners.Set(kept, k, c[static_cast<std::size_t>(k)]);
      ++kept;
    }
    if (((f + 1) & (PackedRows::kPageRows - 1)) == 0) faces_.ReleasePagesBefore(f + 1);
  }
  faces_ = std::move(corners);
  face_count_ = kept;
  compacted_ = true;
}

namespace {

// Morton code of the point's cell on a 2^11 grid over `box` (33 bits).
std::uint64_t MortonKey(const Point& p, const cgmath::BBox3<double>& box) {
  const auto spread = [](std::uint64_t v) {
    std::uint64_t spreadBits = 0;
    for (int bit = 0; bit < 11; ++bit) spreadBits |= ((v >> bit) & 1U) << (3 * bit);
    return spreadBits;
  };
  const auto cell = [](double x, double low, double high) {
    const double t = high > low ? (x - low) / (high - low) : 0.0;
    return static_cast<std::uint64_t>(std::clamp(t, 0.0, 1.0) * 2047.0);
  };
  return spread(cell(p.x, box.min.x, box.max.x)) | spread(cell(p.y, box.min.y, box.max.y)) << 1 |
         spread(cell(p.z, box.min.z, box.max.z)) << 2;
}

}  // namespace

std::optional<std::uint64_t> HullBuilder::ExitFace(std::uint64_t start, std::uint64_t point, std::uint64_t& budget) const {
  const Vector ray = P(point) - centroid_;
  std::uint64_t face = start;
  std::uint64_t from = kNoFace;
  for (std::uint64_t step = 0;; ++step) {
    if (budget == 0) return std::nullopt;
    --budget;
    const Corners c = CornersOf(face);
    if (c[0] == point || c[1] == point || c[2] == point) return face;
    const std::array<Vector, 3> corner{P(c[0]) - centroid_, P(c[1]) - centroid_, P(c[2]) - centroid_};
    // Each edge spans a plane with the centroid; the ray leaves the face's cone across an edge
    // when it lies on the other side of that plane than the face's third corner. The edge back
    // to the face the walk came from is not taken again (the ray then runs along it), and the
    // edge looked at first turns with the steps, so that the walk does not go round.
    std::optional<std::uint64_t> next;
    for (int k = 0; k < 3 && !next; ++k) {
      const int place = static_cast<int>((step + static_cast<std::uint64_t>(k)) % 3);
      const Vector spanned = cgmath::Cross(corner[place], corner[(place + 1) % 3]);
      const double side = cgmath::Dot(spanned, ray);
      const double third = cgmath::Dot(spanned, corner[(place + 2) % 3]);
      if (!((third > 0.0 && side < 0.0) || (third < 0.0 && side > 0.0))) continue;
      const std::optional<std::uint64_t> across = Across(face, place);
      if (!across) return std::nullopt;
      if (*across != from) next = across;
    }
    if (!next) return face;
    from = face;
    face = *next;
  }
}

// The faces (a, b, x) and (b, a, v) across the edge a–b become (b, x, v) and (x, a, v).
bool HullBuilder::FlipEdge(std::uint64_t f, int place) {
  const std::optional<std::uint64_t> across = Across(f, place);
  if (!across) return false;
  const std::uint64_t g = *across;
  const Corners cf = CornersOf(f);
  const Corners cg = CornersOf(g);
  const std::uint32_t a = cf[place], b = cf[(place + 1) % 3], x = cf[(place + 2) % 3];
  int gp = 0;
  while (gp < 3 && !(cg[gp] == b && cg[(gp + 1) % 3] == a)) ++gp;
  if (gp == 3) return false;
  const std::uint32_t v = cg[(gp + 2) % 3];
  if (v == x) return false;
  const std::optional<std::uint64_t> bx = Across(f, (place + 1) % 3), xa = Across(f, (place + 2) % 3);
  const std::optional<std::uint64_t> av = Across(g, (gp + 1) % 3), vb = Across(g, (gp + 2) % 3);
  if (!bx || !xa || !av || !vb) return false;
  if (OrientationOf(b, x, v) != Orientation::AsGiven || OrientationOf(x, a, v) != Orientation::AsGiven) return false;
  KillFace(f);
  KillFace(g);
  new_faces_.clear();
  if (!AddFace(b, x, v) || !AddFace(x, a, v)) return false;
  const std::uint64_t h1 = new_faces_[0], h2 = new_faces_[1];
  if (adjacency_ == Adjacency::Neighbours) {
    // Each outer face's edge to the new face that now holds it reversed.
    const auto relink = [&](std::uint64_t outer, std::uint32_t from, std::uint32_t to, std::uint64_t face) {
      const Corners c = CornersOf(outer);
      for (int k = 0; k < 3; ++k) {
        if (c[k] == from && c[(k + 1) % 3] == to) SetNeighbour(outer, k, static_cast<std::uint32_t>(face));
      }
    };
    SetNeighbour(h1, 0, static_cast<std::uint32_t>(*bx));
    SetNeighbour(h1, 1, static_cast<std::uint32_t>(h2));
    SetNeighbour(h1, 2, static_cast<std::uint32_t>(*vb));
    SetNeighbour(h2, 0, static_cast<std::uint32_t>(*xa));
    SetNeighbour(h2, 1, static_cast<std::uint32_t>(*av));
    SetNeighbour(h2, 2, static_cast<std::uint32_t>(h1));
    relink(*bx, x, b, h1);
    relink(*vb, b, v, h1);
    relink(*xa, a, x, h2);
    relink(*av, v, a, h2);
  }
  return true;
}

HullBuilder::Location HullBuilder::LocateAllPoints() {
  // Folds first: a corner above a neighbouring face by more than 2 × tolerance. Flipping the
  // shared edge of such a pair makes it convex; the points are located once there are none.
  std::vector<std::pair<std::uint64_t, int>> folds;
  std::vector<bool> vertex(n_, false);
  std::optional<std::uint64_t> start;
  for (std::uint64_t f = 0; f < face_count_; ++f) {
    if (!Alive(f)) continue;
    if (!start) start = f;
    const Corners c = CornersOf(f);
    const Plane plane = PlaneOf(f);
    for (int place = 0; place < 3; ++place) {
      vertex[c[place]] = true;
      const std::optional<std::uint64_t> g = Across(f, place);
      if (!g) return Location::Undecided;
      for (const std::uint32_t corner : CornersOf(*g)) {
        if (corner != c[place] && corner != c[(place + 1) % 3] && Above(plane, corner) > 2.0 * eps_) {
          folds.push_back({f, place});
        }
      }
    }
  }
  if (!start) return Location::Undecided;
  if (!folds.empty()) {
    for (const auto& [f, place] : folds) {
      // An earlier flip may have taken the pair away.
      if (!Alive(f)) continue;
      const std::optional<std::uint64_t> g = Across(f, place);
      if (!g || !Alive(*g)) continue;
      if (!FlipEdge(f, place)) return Location::Undecided;
    }
    return Location::Requeued;
  }

  cgmath::BBox3<double> box;
  for (std::uint64_t i = 0; i < n_; ++i) box.Extend(P(i));
  // The points by their cells' Morton codes, each code with the point's index below it.
  static_assert(kMaxHullPoints <= std::uint64_t{1} << 29);
  std::vector<std::uint64_t> order(n_);
  for (std::uint64_t i = 0; i < n_; ++i) order[i] = MortonKey(P(i), box) << 29 | i;
  std::sort(order.begin(), order.end());

  // Walks are short between neighbours in the order; the budget only stops a walk that would
  // not end, which leaves the decision to the per-face check.
  std::uint64_t budget = 64 * n_ + 4096;
  std::uint64_t face = *start;
  std::uint64_t requeued = 0;
  for (const std::uint64_t entry : order) {
    const auto point = static_cast<std::uint32_t>(entry & ((std::uint64_t{1} << 29) - 1));
    const std::optional<std::uint64_t> exit = ExitFace(face, point, budget);
    if (!exit) return Location::Undecided;
    face = *exit;
    const Plane plane = PlaneOf(face);
    const double above = Above(plane, point);
    if (!(above > 0.0)) continue;
    // How far the point lies outside along the ray: at most 2 × tolerance.
    const Vector ray = P(point) - centroid_;
    const double length = cgmath::Length(ray);
    const double along = length > 0.0 ? cgmath::Dot(plane.normal, ray) / length : 0.0;
    if (above <= 2.0 * eps_ * along) continue;
    if (vertex[point] || !(above > eps_)) return Location::Undecided;
    const std::uint32_t head = faces_.Get(face, kOutsideField);
    if (head == NoPointMark()) {
      ++pending_live_;
      pending_.push_back(static_cast<std::uint32_t>(face));
    }
    next_outside_.Set(point, 0, head);
    faces_.Set(face, kOutsideField, point);
    ++requeued;
  }
  return requeued == 0 ? Location::Inside : Location::Requeued;
}

std::optional<std::vector<bool>> HullBuilder::CollectVertices(bool located) {
  // Only the faces (and the neighbours, for their check) are read from here on.
  edge_map_.Release();
  next_outside_.Release();
  std::deque<std::uint32_t>().swap(pending_);
  std::vector<std::uint32_t>().swap(free_faces_);
  const bool closed = IsClosedSurface();
  neighbours_.Release();
  std::vector<bool>().swap(visited_);
  if (!closed) return std::nullopt;
  CompactFaces();

  std::vector<bool> used(n_, false);
  for (std::uint64_t f = 0; f < face_count_; ++f) {
    const auto [a, b, c] = CornersOf(f);
    used[a] = used[b] = used[c] = true;
  }
  if (located) return used;
  const PointTree tree(points_);
  std::vector<std::uint64_t> stack;
  for (std::uint64_t f = 0; f < face_count_; ++f) {
    if (!FaceContainsPoints(f, tree, stack)) return std::nullopt;
  }
  return used;
}

std::optional<std::vector<Point>> HullBuilder::Build() {
  const std::optional<std::vector<bool>> mask = BuildVertexMask();
  if (!mask) return std::nullopt;
  std::vector<Point> hull;
  hull.reserve(static_cast<std::size_t>(std::count(mask->begin(), mask->end(), true)));
  for (std::uint64_t i = 0; i < n_; ++i) {
    if ((*mask)[i]) hull.push_back(P(i));
  }
  return hull;
}

std::optional<std::vector<bool>> HullBuilder::BuildVertexMask() {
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
  next_outside_.Grow(n_);
  new_faces_.clear();
  if (adjacency_ == Adjacency::EdgeMap) edge_map_.Reserve(3 * n_);
  centroid_ = {(P(i0).x + P(i1).x + P(i2).x + P(i3).x) / 4.0,
               (P(i0).y + P(i1).y + P(i2).y + P(i3).y) / 4.0,
               (P(i0).z + P(i1).z + P(i2).z + P(i3).z) / 4.0};
  if (!AddFace(i0, i1, i2) || !AddFace(i0, i1, i3) || !AddFace(i0, i2, i3) ||
      !AddFace(i1, i2, i3)) {
    return std::nullopt;
  }
  if (adjacency_ == Adjacency::Neighbours && !LinkAmongNewFaces()) SwitchToEdgeMap();
  const std::vector<std::uint64_t> initial = new_faces_;
  AssignPoints(std::views::iota(std::uint64_t{0}, n_) | std::views::filter([&](std::uint64_t i) {
                 return i != i0 && i != i1 && i != i2 && i != i3;
               }),
               initial);

  // Points the expansions left out by up to their tolerance can end up further out as the
  // faces beside them change; the check finds them and they are expanded like the others.
  std::uint64_t expansions = 0;
  Location location = Location::Undecided;
  for (int round = 0; round <= kLocateRounds; ++round) {
    while (const auto face = NextFace()) {
      if (++expansions > n_) return std::nullopt;
      if (!ExpandFace(*face)) return std::nullopt;
    }
    if (round == kLocateRounds) break;
    location = LocateAllPoints();
    if (location != Location::Requeued) break;
  }
  auto vertices = CollectVertices(location == Location::Inside);
  valid_ = vertices.has_value();
  return vertices;
}

}  // namespace model::detail
