// Coplanar patches grown over shared edges, merged into one loop each where the loop is
// simple and flat (split in halves until it is), then points on straight sides removed.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "import/FaceBuild.h"
#include "model/LoopNormal.h"

namespace mesh {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

constexpr std::uint32_t kNoPoint = 0xFFFFFFFFu;
constexpr double kNormalLimit = 0.999999999;
constexpr double kPatchPlaneTolerance = 5e-10;
constexpr double kLoopPlaneTolerance = 1e-9;

std::uint64_t DirectedKey(std::uint32_t from, std::uint32_t to) { return (std::uint64_t{from} << 32) | to; }
std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b) { return a < b ? DirectedKey(a, b) : DirectedKey(b, a); }

/// A key with the index of what it belongs to.
struct Keyed {
  std::uint64_t key;
  std::uint32_t index;
};

/// Sorts by key, keeping the order of equal keys (least significant digit first, 11 bits a
/// pass, as many passes as the largest key needs): linear, and in streams that stay in cache
/// where a comparison sort or a hash table would jump around a large array.
void SortByKey(std::vector<Keyed>& items, std::vector<Keyed>& scratch) {
  constexpr unsigned kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  std::uint64_t largest = 0;
  for (const Keyed& item : items) largest = std::max(largest, item.key);
  scratch.resize(items.size());
  std::vector<std::size_t> starts(kBuckets);
  for (unsigned shift = 0; shift < 64 && (largest >> shift) != 0; shift += kBits) {
    std::ranges::fill(starts, 0);
    for (const Keyed& item : items) ++starts[(item.key >> shift) & (kBuckets - 1)];
    std::size_t total = 0;
    for (std::size_t& start : starts) total += std::exchange(start, total);
    for (const Keyed& item : items) scratch[starts[(item.key >> shift) & (kBuckets - 1)]++] = item;
    items.swap(scratch);
  }
}

/// How each polygon side (a "slot": polygon f's corner i and the next) meets the other sides
/// on the same two points, found by sorting every side by its point pair.
struct SideTable {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::uint32_t kMany = 0xFFFFFFFEu;
  /// Polygon f's slots are firstSlot[f] to firstSlot[f + 1].
  std::vector<std::uint32_t> firstSlot;
  std::vector<std::uint32_t> polygonOf;
  /// The one side running the other way between the same points, kNone when none does and
  /// kMany when several do.
  std::vector<std::uint32_t> reverse;
  /// 1 when no other side runs the same way between the same points.
  std::vector<std::uint8_t> alone;
};

SideTable MakeSideTable(const std::vector<model::MeshPolygon>& polygons) {
  SideTable table;
  table.firstSlot.resize(polygons.size() + 1);
  std::size_t total = 0;
  for (std::size_t f = 0; f < polygons.size(); ++f) {
    table.firstSlot[f] = static_cast<std::uint32_t>(total);
    total += polygons[f].corners.size();
  }
  table.firstSlot[polygons.size()] = static_cast<std::uint32_t>(total);
  table.polygonOf.resize(total);
  std::vector<Keyed> sides(total);
  for (std::uint32_t f = 0; f < polygons.size(); ++f) {
    const std::vector<std::uint32_t>& corners = polygons[f].corners;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const std::uint32_t slot = table.firstSlot[f] + static_cast<std::uint32_t>(i);
      table.polygonOf[slot] = f;
      sides[slot] = {EdgeKey(corners[i], corners[(i + 1) % corners.size()]), slot};
    }
  }
  std::vector<Keyed> scratch;
  SortByKey(sides, scratch);
  scratch = {};
  table.reverse.assign(total, SideTable::kNone);
  table.alone.assign(total, 1);
  const auto from = [&](std::uint32_t slot) {
    const std::vector<std::uint32_t>& corners = polygons[table.polygonOf[slot]].corners;
    return corners[slot - table.firstSlot[table.polygonOf[slot]]];
  };
  for (std::size_t start = 0; start < sides.size();) {
    std::size_t end = start + 1;
    while (end < sides.size() && sides[end].key == sides[start].key) ++end;
    // Sides of one point pair: those starting at its lower point run one way, the rest the other.
    const auto low = static_cast<std::uint32_t>(sides[start].key >> 32);
    std::size_t forward = 0;
    std::uint32_t lastForward = SideTable::kNone, lastBackward = SideTable::kNone;
    for (std::size_t k = start; k < end; ++k) {
      if (from(sides[k].index) == low) {
        ++forward;
        lastForward = sides[k].index;
      } else {
        lastBackward = sides[k].index;
      }
    }
    const std::size_t backward = (end - start) - forward;
    if (low == static_cast<std::uint32_t>(sides[start].key)) {
      // Both ends at one point: every such side runs both ways at once.
      for (std::size_t k = start; k < end; ++k) {
        table.alone[sides[k].index] = end - start == 1 ? 1 : 0;
        table.reverse[sides[k].index] = end - start == 1 ? sides[k].index : SideTable::kMany;
      }
      start = end;
      continue;
    }
    for (std::size_t k = start; k < end; ++k) {
      const bool isForward = from(sides[k].index) == low;
      const std::size_t same = isForward ? forward : backward;
      const std::size_t other = isForward ? backward : forward;
      table.alone[sides[k].index] = same == 1 ? 1 : 0;
      table.reverse[sides[k].index] =
          other == 0 ? SideTable::kNone : other == 1 ? (isForward ? lastBackward : lastForward) : SideTable::kMany;
    }
    start = end;
  }
  return table;
}

std::optional<Vector> PolygonNormal(const std::vector<Point>& points, const std::vector<std::uint32_t>& corners,
                                    std::vector<Point>& scratch) {
  scratch.clear();
  for (std::uint32_t c : corners) scratch.push_back(points[c]);
  return model::NewellNormal(scratch);
}

bool SameMaterial(const std::optional<model::Material>& a, const std::optional<model::Material>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

struct Plane2 {
  Vector u;
  Vector v;
  Point origin;
};

Plane2 PlaneAxes(const Vector& n, const Point& origin) {
  const Vector a = std::abs(n.x) < 0.9 ? Vector{1.0, 0.0, 0.0} : Vector{0.0, 1.0, 0.0};
  const Vector u = *cgmath::Normalized(cgmath::Cross(a, n));
  return {u, cgmath::Cross(n, u), origin};
}

struct P2 {
  double x;
  double y;
};

double Orient(const P2& a, const P2& b, const P2& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool InBox(const P2& a, const P2& b, const P2& p) {
  return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
         p.y <= std::max(a.y, b.y);
}

bool Opposite(double a, double b) { return (a > 0.0 && b < 0.0) || (a < 0.0 && b > 0.0); }

bool SegmentsMeet(const P2& p1, const P2& p2, const P2& q1, const P2& q2) {
  const double d1 = Orient(q1, q2, p1);
  const double d2 = Orient(q1, q2, p2);
  const double d3 = Orient(p1, p2, q1);
  const double d4 = Orient(p1, p2, q2);
  if (Opposite(d1, d2) && Opposite(d3, d4)) return true;
  return (d1 == 0.0 && InBox(q1, q2, p1)) || (d2 == 0.0 && InBox(q1, q2, p2)) || (d3 == 0.0 && InBox(p1, p2, q1)) ||
         (d4 == 0.0 && InBox(p1, p2, q2));
}

// Whether two edges of the loop that are not neighbours meet. Edges go into the cells of a
// grid sized from the mean edge length that their boxes cover; only occupied cells are kept
// (sorted by cell), and only edges sharing a cell are tested.
bool TouchesItself(std::span<const P2> loop) {
  const std::size_t m = loop.size();
  double minX = loop[0].x, maxX = loop[0].x, minY = loop[0].y, maxY = loop[0].y;
  double total = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    minX = std::min(minX, loop[i].x);
    maxX = std::max(maxX, loop[i].x);
    minY = std::min(minY, loop[i].y);
    maxY = std::max(maxY, loop[i].y);
    const P2& a = loop[i];
    const P2& b = loop[(i + 1) % m];
    total += std::hypot(b.x - a.x, b.y - a.y);
  }
  const double extent = std::max(maxX - minX, maxY - minY);
  if (!(extent > 0.0) || !std::isfinite(extent)) return true;
  double cell = total / static_cast<double>(m);
  if (!(cell > 0.0) || !std::isfinite(cell) || cell > extent) cell = extent;
  const auto cellOf = [&](double c, double min) { return static_cast<std::uint64_t>(std::floor((c - min) / cell)); };
  // A few long edges over many short ones would cover too many cells: coarsen until the
  // entries stay within a multiple of the edge count.
  const std::uint64_t budget = 8 * static_cast<std::uint64_t>(m) + 64;
  for (;;) {
    std::uint64_t entries = 0;
    for (std::size_t i = 0; i < m && entries <= budget; ++i) {
      const P2& a = loop[i];
      const P2& b = loop[(i + 1) % m];
      const std::uint64_t nx = cellOf(std::max(a.x, b.x), minX) - cellOf(std::min(a.x, b.x), minX) + 1;
      const std::uint64_t ny = cellOf(std::max(a.y, b.y), minY) - cellOf(std::min(a.y, b.y), minY) + 1;
      entries += nx * ny;
    }
    if (entries <= budget || cell >= extent) break;
    cell = std::min(extent, cell * 2.0);
  }
  const std::uint64_t columns = cellOf(maxX, minX) + 1;
  std::vector<Keyed> cells;
  cells.reserve(m * 2);
  for (std::size_t i = 0; i < m; ++i) {
    const P2& a = loop[i];
    const P2& b = loop[(i + 1) % m];
    const std::uint64_t x0 = cellOf(std::min(a.x, b.x), minX), x1 = cellOf(std::max(a.x, b.x), minX);
    const std::uint64_t y0 = cellOf(std::min(a.y, b.y), minY), y1 = cellOf(std::max(a.y, b.y), minY);
    for (std::uint64_t y = y0; y <= y1; ++y) {
      for (std::uint64_t x = x0; x <= x1; ++x) cells.push_back({y * columns + x, static_cast<std::uint32_t>(i)});
    }
  }
  // By cell, and within a cell by edge, as the edges were listed in order.
  std::vector<Keyed> scratch;
  SortByKey(cells, scratch);
  for (std::size_t start = 0; start < cells.size();) {
    std::size_t end = start + 1;
    while (end < cells.size() && cells[end].key == cells[start].key) ++end;
    for (std::size_t j = start + 1; j < end; ++j) {
      for (std::size_t i = start; i < j; ++i) {
        const std::uint32_t earlier = cells[i].index;
        const std::uint32_t later = cells[j].index;
        const std::size_t gap = (later - earlier) % m;
        if (gap == 1 || gap == m - 1) continue;
        if (SegmentsMeet(loop[earlier], loop[(earlier + 1) % m], loop[later], loop[(later + 1) % m])) return true;
      }
    }
    start = end;
  }
  return false;
}

struct MergeContext {
  std::vector<model::MeshPolygon>& newPolygons;
  std::vector<std::uint8_t>& newFlags;
  const std::vector<Point>& points;
  std::vector<model::MeshPolygon>& polygons;
  const std::vector<std::uint8_t>& softenFlags;
  std::uint32_t seed;
  std::optional<model::Material> material;
  Vector normal;
  std::vector<std::uint32_t>& candidates;
  /// One count per point, all zero between uses.
  std::vector<std::uint32_t>& cornerCount;
  /// One successor per point, all kNoPoint between uses.
  std::vector<std::uint32_t>& successor;
  const SideTable& sides;
  /// One stamp per polygon: the members of the group being looked at carry the latest.
  std::vector<std::uint32_t>& memberStamp;
  std::uint32_t& lastStamp;
};

void EmitMergedPolygon(MergeContext& context, std::vector<std::uint32_t>&& loop) {
  context.newPolygons.push_back(model::MeshPolygon{std::move(loop), context.material});
  context.newFlags.push_back(context.softenFlags[context.seed]);
}

// The group's boundary as one loop, or nothing when it is not one simple flat loop.
// The group's sides that no other side of the group cancels, as directed point pairs: sides
// running opposite ways between the same points cancel; nothing when a side repeats. Where
// every side of the group is the only one its way and has at most one side the other way, a
// side stays exactly when that other side's polygon is not in the group; otherwise the sides
// are cancelled one by one in order.
std::optional<std::vector<std::uint64_t>> BoundarySides(MergeContext& context, std::span<const std::uint32_t> group) {
  const SideTable& sides = context.sides;
  const std::uint32_t stamp = ++context.lastStamp;
  bool paired = true;
  for (std::uint32_t member : group) {
    context.memberStamp[member] = stamp;
    for (std::uint32_t slot = sides.firstSlot[member]; slot < sides.firstSlot[member + 1]; ++slot) {
      if (!sides.alone[slot] || sides.reverse[slot] == SideTable::kMany || sides.reverse[slot] == slot) paired = false;
    }
  }
  std::vector<std::uint64_t> boundary;
  if (paired) {
    for (std::uint32_t member : group) {
      const std::vector<std::uint32_t>& corners = context.polygons[member].corners;
      for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::uint32_t other = sides.reverse[sides.firstSlot[member] + i];
        if (other != SideTable::kNone && context.memberStamp[sides.polygonOf[other]] == stamp) continue;
        boundary.push_back(DirectedKey(corners[i], corners[(i + 1) % corners.size()]));
      }
    }
    return boundary;
  }
  std::unordered_set<std::uint64_t> open;
  for (std::uint32_t member : group) {
    const std::vector<std::uint32_t>& corners = context.polygons[member].corners;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const std::uint32_t a = corners[i];
      const std::uint32_t b = corners[(i + 1) % corners.size()];
      if (open.erase(DirectedKey(b, a)) != 0) continue;
      if (!open.insert(DirectedKey(a, b)).second) return std::nullopt;
    }
  }
  boundary.assign(open.begin(), open.end());
  return boundary;
}

std::optional<std::vector<std::uint32_t>> BoundaryLoop(MergeContext& context, std::span<const std::uint32_t> group) {
  const std::optional<std::vector<std::uint64_t>> sides = BoundarySides(context, group);
  if (!sides) return std::nullopt;
  const std::vector<std::uint64_t>& boundary = *sides;
  if (boundary.size() < 3) return std::nullopt;
  // Successors live in the per-point workspace; every entry set here is cleared on the way out.
  std::vector<std::uint32_t>& successor = context.successor;
  std::vector<std::uint32_t> froms;
  froms.reserve(boundary.size());
  const auto clear = [&] {
    for (std::uint32_t a : froms) successor[a] = kNoPoint;
  };
  std::uint32_t lowest = kNoPoint;
  for (std::uint64_t key : boundary) {
    const auto a = static_cast<std::uint32_t>(key >> 32);
    const auto b = static_cast<std::uint32_t>(key & 0xFFFFFFFFu);
    if (successor[a] != kNoPoint) {
      clear();
      return std::nullopt;
    }
    successor[a] = b;
    froms.push_back(a);
    lowest = std::min(lowest, a);
  }
  std::uint32_t start = lowest;
  for (std::uint32_t c : context.polygons[group.front()].corners) {
    if (successor[c] != kNoPoint) {
      start = c;
      break;
    }
  }
  std::vector<std::uint32_t> loop;
  loop.reserve(boundary.size());
  std::uint32_t at = start;
  do {
    loop.push_back(at);
    if (loop.size() > boundary.size() || successor[at] == kNoPoint) {
      clear();
      return std::nullopt;
    }
    at = successor[at];
  } while (at != start);
  clear();
  if (loop.size() != boundary.size()) return std::nullopt;

  std::vector<Point> positions;
  positions.reserve(loop.size());
  for (std::uint32_t p : loop) positions.push_back(context.points[p]);
  const std::optional<Vector> n = model::NewellNormal(positions);
  if (!n) return std::nullopt;
  for (const Point& p : positions) {
    if (std::abs(cgmath::Dot(p - positions.front(), *n)) > kLoopPlaneTolerance) return std::nullopt;
  }
  const Plane2 plane = PlaneAxes(context.normal, positions.front());
  std::vector<P2> flat;
  flat.reserve(positions.size());
  for (const Point& p : positions) {
    const Vector d = p - plane.origin;
    flat.push_back({cgmath::Dot(d, plane.u), cgmath::Dot(d, plane.v)});
  }
  if (TouchesItself(flat)) return std::nullopt;
  return loop;
}

void MergeFaceGroup(MergeContext& context, std::span<const std::uint32_t> group) {
  if (group.size() == 1) {
    EmitMergedPolygon(context, std::move(context.polygons[group.front()].corners));
    return;
  }
  if (std::optional<std::vector<std::uint32_t>> loop = BoundaryLoop(context, group)) {
    std::vector<std::uint32_t>& cornerCount = context.cornerCount;
    for (std::uint32_t member : group) {
      for (std::uint32_t c : context.polygons[member].corners) ++cornerCount[c];
    }
    for (std::uint32_t p : *loop) {
      if (cornerCount[p] >= 2) context.candidates.push_back(p);
    }
    for (std::uint32_t member : group) {
      for (std::uint32_t c : context.polygons[member].corners) cornerCount[c] = 0;
    }
    EmitMergedPolygon(context, std::move(*loop));
    return;
  }
  const std::size_t half = (group.size() + 1) / 2;
  MergeFaceGroup(context, group.first(half));
  MergeFaceGroup(context, group.subspan(half));
}

struct CornerRing {
  std::vector<std::uint32_t> next;
  std::vector<std::uint32_t> prev;
  std::uint32_t remaining = 0;
};

void RemoveStraightPoints(FaceBuildResult& result, const std::vector<std::uint32_t>& candidates) {
  std::vector<model::MeshPolygon>& polygons = result.polygons;
  // Each candidate's uses, (polygon, corner) in polygon and corner order, as one list grouped
  // by point: usesBegin[p] to usesBegin[p] + useCount[p].
  constexpr std::uint32_t kNotCandidate = 0xFFFFFFFFu;
  std::vector<std::uint32_t> useCount(result.points.size(), kNotCandidate);
  for (std::uint32_t p : candidates) useCount[p] = 0;
  std::size_t totalUses = 0;
  for (const model::MeshPolygon& polygon : polygons) {
    for (std::uint32_t c : polygon.corners) {
      if (useCount[c] != kNotCandidate) {
        ++useCount[c];
        ++totalUses;
      }
    }
  }
  // Offsets in the order points first appear among the candidates.
  std::vector<std::uint32_t> usesBegin(result.points.size(), 0);
  std::uint32_t next = 0;
  std::vector<bool> placed(result.points.size(), false);
  for (std::uint32_t p : candidates) {
    if (placed[p]) continue;
    placed[p] = true;
    usesBegin[p] = next;
    next += useCount[p];
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> uses(totalUses);
  std::vector<std::uint32_t> filled(result.points.size(), 0);
  std::unordered_map<std::uint32_t, CornerRing> cornerLinks;
  for (std::uint32_t f = 0; f < polygons.size(); ++f) {
    const std::vector<std::uint32_t>& corners = polygons[f].corners;
    for (std::uint32_t c = 0; c < corners.size(); ++c) {
      const std::uint32_t point = corners[c];
      if (useCount[point] == kNotCandidate) continue;
      uses[usesBegin[point] + filled[point]++] = {f, c};
      auto [ring, added] = cornerLinks.try_emplace(f);
      if (added) {
        const auto n = static_cast<std::uint32_t>(corners.size());
        ring->second.next.resize(n);
        ring->second.prev.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
          ring->second.next[i] = (i + 1) % n;
          ring->second.prev[i] = (i + n - 1) % n;
        }
        ring->second.remaining = n;
      }
    }
  }
  std::unordered_set<std::uint64_t> softSet;
  for (const auto& [a, b] : result.softEdges) softSet.insert(EdgeKey(a, b));
  std::vector<bool> removed(result.points.size(), false);
  for (std::uint32_t p : candidates) {
    if (removed[p]) continue;
    const std::span<const std::pair<std::uint32_t, std::uint32_t>> pointUses(uses.data() + usesBegin[p], useCount[p]);
    if (pointUses.empty()) continue;
    std::vector<std::uint32_t> around;
    bool usable = true;
    for (const auto& [f, c] : pointUses) {
      const CornerRing& ring = cornerLinks[f];
      if (ring.remaining < 4) {
        usable = false;
        break;
      }
      for (std::uint32_t q : {polygons[f].corners[ring.next[c]], polygons[f].corners[ring.prev[c]]}) {
        if (std::ranges::find(around, q) == around.end()) around.push_back(q);
      }
      if (around.size() > 2) break;
    }
    if (!usable || around.size() != 2) continue;
    const std::uint32_t a = around[0];
    const std::uint32_t b = around[1];
    const Vector u = result.points[p] - result.points[a];
    const Vector w = result.points[b] - result.points[p];
    if (!(cgmath::Length(cgmath::Cross(u, w)) <= 1e-9 * cgmath::Length(u) * cgmath::Length(w))) continue;
    if (!(cgmath::Dot(u, w) > 0.0)) continue;
    const bool softBefore = softSet.contains(EdgeKey(a, p));
    const bool softAfter = softSet.contains(EdgeKey(p, b));
    if (softBefore != softAfter) continue;
    if (softBefore && softSet.insert(EdgeKey(a, b)).second) result.softEdges.emplace_back(a, b);
    removed[p] = true;
    for (const auto& [f, c] : pointUses) {
      CornerRing& ring = cornerLinks[f];
      ring.next[ring.prev[c]] = ring.next[c];
      ring.prev[ring.next[c]] = ring.prev[c];
      --ring.remaining;
    }
  }
  for (const auto& [f, ring] : cornerLinks) {
    std::erase_if(polygons[f].corners, [&](std::uint32_t c) { return removed[c]; });
  }
}

}  // namespace

void MergeCoplanarFaces(FaceBuildResult& result) {
  std::vector<model::MeshPolygon>& polygons = result.polygons;
  const std::size_t count = polygons.size();
  const SideTable sides = MakeSideTable(polygons);
  std::vector<std::optional<Vector>> normals(count);
  std::vector<Point> scratch;
  for (std::uint32_t f = 0; f < count; ++f) normals[f] = PolygonNormal(result.points, polygons[f].corners, scratch);
  std::vector<std::uint32_t> memberStamp(count, 0);
  std::uint32_t lastStamp = 0;

  std::vector<model::MeshPolygon> newPolygons;
  std::vector<std::uint8_t> newFlags;
  newPolygons.reserve(count);
  newFlags.reserve(count);
  std::vector<std::uint32_t> candidates;
  std::vector<std::uint32_t> cornerCount(result.points.size(), 0);
  std::vector<std::uint32_t> successor(result.points.size(), kNoPoint);
  std::vector<bool> visited(count, false);
  std::vector<std::uint32_t> group;
  for (std::uint32_t s = 0; s < count; ++s) {
    if (visited[s]) continue;
    visited[s] = true;
    group.assign(1, s);
    if (normals[s]) {
      const Vector& n = *normals[s];
      const Point& q = result.points[polygons[s].corners.front()];
      for (std::size_t g = 0; g < group.size(); ++g) {
        // Across each side met by exactly one other side, the other way, and by none the same way.
        for (std::uint32_t slot = sides.firstSlot[group[g]]; slot < sides.firstSlot[group[g] + 1]; ++slot) {
          const std::uint32_t other = sides.reverse[slot];
          if (other == SideTable::kNone || other == SideTable::kMany || !sides.alone[slot]) continue;
          const std::uint32_t k = sides.polygonOf[other];
          if (visited[k]) continue;
          if (!SameMaterial(polygons[k].material, polygons[s].material)) continue;
          if (result.softenFlags[k] != result.softenFlags[s]) continue;
          if (!normals[k] || cgmath::Dot(*normals[k], n) < kNormalLimit) continue;
          const bool inPlane = std::ranges::all_of(polygons[k].corners, [&](std::uint32_t c) {
            return std::abs(cgmath::Dot(result.points[c] - q, n)) <= kPatchPlaneTolerance;
          });
          if (!inPlane) continue;
          visited[k] = true;
          group.push_back(k);
        }
      }
    }
    MergeContext context{newPolygons,         newFlags, result.points,          polygons,  result.softenFlags,
                         s,                   polygons[s].material, normals[s].value_or(Vector{0.0, 0.0, 1.0}),
                         candidates,          cornerCount,          successor,
                         sides,               memberStamp,          lastStamp};
    MergeFaceGroup(context, group);
  }
  result.polygons = std::move(newPolygons);
  result.softenFlags = std::move(newFlags);
  if (!candidates.empty()) RemoveStraightPoints(result, candidates);
}

}  // namespace mesh
