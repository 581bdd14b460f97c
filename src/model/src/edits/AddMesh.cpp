// Adding a polygon mesh as new faces in one pass: polygons checked and cleaned first, then
// vertices and edges made once per point and side, faces made, shared edges softened.
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/ChangeCategories.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/polygons/PlanarOverlap.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using detail::MutationWriter;
using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Corners = std::vector<std::uint32_t>;

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kNoEntry = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kChainLimit = 32;

/// Gives back what `list` holds, storage included (assigning `{}` would keep the storage).
template <typename List>
void Release(List& list) {
  List().swap(list);
}

/// The faces to make, polygon by polygon, side by side in a few arrays: a million faces hold
/// their corners in one array instead of a heap block each. Corners are counted in 32 bits:
/// past that count nothing more is kept, and the mesh is refused once every polygon passed.
class PendingFaces {
 public:
  PendingFaces(std::size_t polygons, std::size_t corners, bool keepNormals) : keep_normals_(keepNormals) {
    starts_.reserve(polygons + 1);
    starts_.push_back(0);
    corners_.reserve(corners);
    polygons_.reserve(polygons);
    fans_.reserve(polygons);
    if (keepNormals) normals_.reserve(polygons);
  }

  std::size_t size() const { return polygons_.size(); }
  bool empty() const { return polygons_.empty() && !too_many_corners_; }
  std::span<const std::uint32_t> Corners(std::size_t f) const {
    return std::span<const std::uint32_t>(corners_).subspan(starts_[f], starts_[f + 1] - starts_[f]);
  }
  std::size_t Polygon(std::size_t f) const { return polygons_[f]; }
  /// The corners of the whole polygon that face `f` is a fan triangle of; empty for a face
  /// that is its polygon.
  std::span<const std::uint32_t> Fan(std::size_t f) const {
    if (fans_[f] == kNoEntry) return {};
    const auto [begin, end] = fan_ranges_[fans_[f]];
    return std::span<const std::uint32_t>(fan_corners_).subspan(begin, end - begin);
  }
  /// Only kept when angle-based softening asks for it.
  const Vector& Normal(std::size_t f) const { return normals_[f]; }

  void Add(std::span<const std::uint32_t> corners, std::size_t polygon, std::uint32_t fan, const Vector& normal) {
    if (too_many_corners_ || corners.size() >= kNoEntry - corners_.size()) {
      too_many_corners_ = true;
      return;
    }
    corners_.insert(corners_.end(), corners.begin(), corners.end());
    starts_.push_back(static_cast<std::uint32_t>(corners_.size()));
    polygons_.push_back(static_cast<std::uint32_t>(polygon));
    fans_.push_back(fan);
    if (keep_normals_) normals_.push_back(normal);
  }
  /// Stores a non-planar polygon's corners for its fan triangles; returns its fan.
  std::uint32_t AddFan(std::span<const std::uint32_t> corners) {
    const std::size_t begin = fan_corners_.size();
    fan_corners_.insert(fan_corners_.end(), corners.begin(), corners.end());
    fan_ranges_.emplace_back(begin, fan_corners_.size());
    return static_cast<std::uint32_t>(fan_ranges_.size() - 1);
  }
  /// Whether the corners reached 4,294,967,295: then the faces were not all kept.
  bool TooManyCorners() const { return too_many_corners_; }
  std::size_t CornerCount() const { return corners_.size(); }
  /// The corners go once the faces are made.
  void ReleaseCorners() {
    Release(corners_);
    Release(starts_);
  }
  /// Fans and normals go once the sides are softened; corners and polygons stay for the faces.
  void ReleaseSoftening() {
    Release(fans_);
    Release(fan_ranges_);
    Release(fan_corners_);
    Release(normals_);
  }

 private:
  bool keep_normals_;
  bool too_many_corners_ = false;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> corners_;
  std::vector<std::uint32_t> polygons_;
  std::vector<std::uint32_t> fans_;
  std::vector<std::pair<std::size_t, std::size_t>> fan_ranges_;
  std::vector<std::uint32_t> fan_corners_;
  std::vector<Vector> normals_;
};

/// One distinct side of the mesh: 24 bytes, for a mesh has about two a face.
struct EdgeEntry {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::uint32_t next = kNoEntry;
  std::uint32_t faces[2] = {0, 0};
  std::uint8_t uses = 0;  // up to 3, which stands for three or more
  bool diagonal = true;
};
static_assert(sizeof(EdgeEntry) == 24);

ModelError Refusal(ModelErrorCode code, const char* message) { return ModelError(code, message); }

std::optional<Vector> NormalOf(std::span<const Point> points, std::span<const std::uint32_t> corners) {
  std::vector<Point> loop;
  loop.reserve(corners.size());
  for (std::uint32_t c : corners) loop.push_back(points[c]);
  return detail::NewellNormal(loop);
}

/// A planar polygon's boundary may neither cross nor touch itself, in its own plane.
bool IsSimpleLoop(std::span<const Point> points, std::span<const std::uint32_t> corners) {
  detail::PolygonSet polygon(1);
  polygon.front().reserve(corners.size());
  for (std::uint32_t c : corners) polygon.front().push_back(points[c]);
  return detail::IsSimplePolygonSet(polygon, detail::PlaneOfPolygon(polygon));
}

/// Step 5 for one polygon: its pending faces appended, or the refusal. `kept` is scratch.
std::expected<void, ModelError> PreparePolygon(const std::shared_ptr<detail::ModelState>& state,
                                               std::span<const Point> points, const MeshPolygon& polygon,
                                               std::size_t index, PendingFaces& pending, Corners& kept) {
  if (polygon.material) {
    const Material& material = *polygon.material;
    if (!material.IsValid() || material.State().lock() != state) {
      return std::unexpected(Refusal(ModelError::kInvalidEntity, "mesh materials must belong to this model"));
    }
  }
  kept.clear();
  for (std::uint32_t c : polygon.corners) {
    if (c >= points.size()) {
      return std::unexpected(Refusal(ModelError::kGeometry, "a mesh polygon refers to a missing point"));
    }
    if (!kept.empty() && cgmath::DistanceSquared(points[c], points[kept.back()]) <= cgmath::kSquaredDistanceTolerance) {
      continue;
    }
    kept.push_back(c);
  }
  while (kept.size() >= 2 &&
         cgmath::DistanceSquared(points[kept.back()], points[kept.front()]) <= cgmath::kSquaredDistanceTolerance) {
    kept.pop_back();
  }
  const std::optional<Vector> normal = kept.size() >= 3 ? NormalOf(points, kept) : std::nullopt;
  if (!normal) {
    return std::unexpected(Refusal(ModelError::kGeometry, "a mesh polygon needs three points that span an area"));
  }
  const Point& p0 = points[kept.front()];
  const bool planar = std::ranges::all_of(kept, [&](std::uint32_t c) {
    return std::abs(cgmath::Dot(points[c] - p0, *normal)) <= cgmath::kDistanceTolerance;
  });
  if (planar) {
    if (!IsSimpleLoop(points, kept)) {
      return std::unexpected(
          Refusal(ModelError::kGeometry, "a mesh polygon must not cross itself or pass a point twice"));
    }
    pending.Add(kept, index, kNoEntry, *normal);
    return {};
  }
  const std::uint32_t fan = pending.AddFan(kept);
  for (std::size_t k = 1; k + 1 < kept.size(); ++k) {
    const std::uint32_t triangle[3] = {kept[0], kept[k], kept[k + 1]};
    const std::optional<Vector> own = NormalOf(points, triangle);
    if (!own || !(cgmath::Dot(*own, *normal) > 0.0)) {
      return std::unexpected(Refusal(ModelError::kGeometry, "a mesh polygon that isn't planar must be convex"));
    }
    pending.Add(triangle, index, fan, *own);
  }
  return {};
}

/// The side table: one entry per distinct side, found through short per-point chains and,
/// for points with many sides, a hash map.
class SideTable {
 public:
  SideTable(std::size_t points, std::size_t sides) : heads_(points, kNoEntry), lengths_(points, 0) {
    entries_.reserve(sides);
  }

  /// The entry of side (low, high), or kNoEntry.
  std::uint32_t Find(std::uint32_t low, std::uint32_t high) const {
    for (std::uint32_t e = heads_[low]; e != kNoEntry; e = entries_[e].next) {
      if (entries_[e].high == high) return e;
    }
    if (lengths_[low] < kChainLimit) return kNoEntry;
    const auto it = overflow_.find(Key(low, high));
    return it == overflow_.end() ? kNoEntry : it->second;
  }

  std::uint32_t Add(std::uint32_t low, std::uint32_t high) {
    const auto index = static_cast<std::uint32_t>(entries_.size());
    EdgeEntry& entry = entries_.emplace_back();
    entry.low = low;
    entry.high = high;
    if (lengths_[low] < kChainLimit) {
      entry.next = heads_[low];
      heads_[low] = index;
      ++lengths_[low];
    } else {
      overflow_.emplace(Key(low, high), index);
    }
    return index;
  }

  EdgeEntry& operator[](std::uint32_t index) { return entries_[index]; }
  std::vector<EdgeEntry>& Entries() { return entries_; }

 private:
  static std::uint64_t Key(std::uint32_t low, std::uint32_t high) { return (std::uint64_t{low} << 32) | high; }

  std::vector<EdgeEntry> entries_;
  std::vector<std::uint32_t> heads_;
  std::vector<std::uint8_t> lengths_;  // up to kChainLimit
  std::unordered_map<std::uint64_t, std::uint32_t> overflow_;
};

bool IsFanDiagonal(std::span<const std::uint32_t> whole, std::uint32_t a, std::uint32_t b) {
  if (whole.empty()) return false;
  const std::uint32_t c0 = whole.front();
  if (a != c0 && b != c0) return false;
  const std::uint32_t other = a == c0 ? b : a;
  return other != whole[1] && other != whole.back();
}

/// Steps 6 to 8: every write, through `writer`. The sides are numbered, and which of them
/// are softened is settled, before any record is made, so that the side table is gone while
/// the records grow.
std::vector<EntityId> BuildMesh(MutationWriter& writer, std::uint64_t context, std::span<const Point> points,
                                std::span<const MeshPolygon> polygons, const MeshOptions& options,
                                PendingFaces& pending) {
  // The side of each corner to the next, by the side's number: the order of first sight.
  std::vector<std::uint32_t> sideOfCorner(pending.CornerCount());
  std::vector<bool> soft;
  detail::CreationCounts counts;
  {
    // The distinct sides first, so that every table and list grows once to its final size.
    SideTable sides(points.size(), 2 * pending.size());
    std::vector<bool> used(points.size(), false);
    std::size_t corner = 0;
    for (std::size_t f = 0; f < pending.size(); ++f) {
      const std::span<const std::uint32_t> corners = pending.Corners(f);
      const std::span<const std::uint32_t> fan = pending.Fan(f);
      for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::uint32_t a = corners[i];
        const std::uint32_t b = corners[(i + 1) % corners.size()];
        const std::uint32_t low = std::min(a, b);
        const std::uint32_t high = std::max(a, b);
        std::uint32_t entry = sides.Find(low, high);
        if (entry == kNoEntry) {
          entry = sides.Add(low, high);
          for (const std::uint32_t point : {low, high}) {
            if (!used[point]) ++counts.vertices;
            used[point] = true;
          }
        }
        sideOfCorner[corner++] = entry;
        EdgeEntry& side = sides[entry];
        if (side.uses < 2) side.faces[side.uses] = static_cast<std::uint32_t>(f);
        if (side.uses < 3) ++side.uses;
        if (!IsFanDiagonal(fan, a, b)) side.diagonal = false;
      }
      counts.edge_uses += corners.size();
    }
    Release(used);
    counts.edges = sides.Entries().size();
    counts.loops = pending.size();
    counts.faces = pending.size();

    std::set<std::pair<std::uint32_t, std::uint32_t>> softPairs;
    for (const auto& [a, b] : options.softEdges) softPairs.emplace(std::min(a, b), std::max(a, b));
    const double cosine = std::cos(options.smoothAngle);
    soft.resize(sides.Entries().size());
    for (std::size_t k = 0; k < sides.Entries().size(); ++k) {
      const EdgeEntry& side = sides.Entries()[k];
      if (side.uses != 2) continue;
      const std::size_t first = side.faces[0];
      const std::size_t second = side.faces[1];
      const bool flagged = options.softening.empty() ||
                           (options.softening[pending.Polygon(first)] && options.softening[pending.Polygon(second)]);
      const bool byAngle = options.smoothAngle > 0.0 && flagged &&
                           cgmath::Dot(pending.Normal(first), pending.Normal(second)) > cosine;
      soft[k] = side.diagonal || softPairs.contains({side.low, side.high}) || byAngle;
    }
  }
  pending.ReleaseSoftening();
  writer.ReserveCreations(context, counts);

  std::vector<std::uint64_t> vertices(points.size(), kNone);
  const auto vertexOf = [&](std::uint32_t point) {
    if (vertices[point] == kNone) {
      const EntityId id = writer.CreateEntity(EntityKind::Vertex, detail::VertexData{points[point]});
      writer.AddToContext(context, id);
      vertices[point] = id.GetValue();
    }
    return EntityId(vertices[point]);
  };
  std::vector<EntityId> edges(counts.edges);
  std::vector<EntityId> faces;
  faces.reserve(pending.size());
  std::vector<detail::FaceLoopSpec> loops(1);
  detail::FaceLoopSpec& loop = loops.front();
  std::size_t corner = 0;
  for (std::size_t f = 0; f < pending.size(); ++f) {
    const std::span<const std::uint32_t> corners = pending.Corners(f);
    loop.edges.clear();
    loop.reversed.clear();
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const std::uint32_t a = corners[i];
      const std::uint32_t b = corners[(i + 1) % corners.size()];
      EntityId& edgeId = edges[sideOfCorner[corner++]];
      if (!edgeId.IsValid()) {
        detail::EdgeData edge;
        edge.start = vertexOf(std::min(a, b));
        edge.end = vertexOf(std::max(a, b));
        edgeId = writer.CreateEntity(EntityKind::Edge, std::move(edge));
        writer.AddToContext(context, edgeId);
      }
      loop.edges.push_back(edgeId);
      loop.reversed.push_back(b < a);
    }
    const MeshPolygon& source = polygons[pending.Polygon(f)];
    const std::optional<EntityId> material =
        source.material ? std::optional<EntityId>(source.material->Id()) : std::nullopt;
    faces.push_back(writer.CreateFace(context, loops, material, false, std::nullopt, nullptr, std::nullopt));
  }
  Release(loops);
  Release(vertices);
  Release(sideOfCorner);
  pending.ReleaseCorners();

  for (std::size_t k = 0; k < edges.size(); ++k) {
    if (!soft[k]) continue;
    detail::EdgeData& edge = writer.Modify(edges[k]).As<detail::EdgeData>();
    edge.soft = true;
    edge.smooth = true;
  }
  return faces;
}

}  // namespace

std::expected<std::vector<Face>, ModelError> Entities::AddMesh(ModelOperation& operation, std::span<const Point> points,
                                                               std::span<const MeshPolygon> polygons,
                                                               const MeshOptions& options) {
  auto locked = detail::LockContextForEdit(*this, operation, "adding a mesh");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<detail::ModelState> state = std::move(*locked);
  return detail::GuardLookups("adding a mesh", [&]() -> std::expected<std::vector<Face>, ModelError> {
    if (!IsValid()) {
      return std::unexpected(Refusal(ModelError::kInvalidEntity, "a mesh needs a valid drawing context"));
    }
    if (!std::ranges::all_of(points, [](const Point& p) { return cgmath::IsFinite(p); })) {
      return std::unexpected(Refusal(ModelError::kGeometry, "mesh points must be finite"));
    }
    if (!options.softening.empty() && options.softening.size() != polygons.size()) {
      return std::unexpected(Refusal(ModelError::kGeometry, "a mesh needs one softening flag per polygon"));
    }
    std::size_t corners = 0;
    for (const MeshPolygon& polygon : polygons) corners += polygon.corners.size();
    PendingFaces pending(polygons.size(), corners, options.smoothAngle > 0.0);
    Corners kept;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      if (auto prepared = PreparePolygon(state, points, polygons[i], i, pending, kept); !prepared) {
        return std::unexpected(std::move(prepared.error()));
      }
    }
    Release(kept);
    if (pending.empty()) return std::vector<Face>{};
    // Faces and sides are counted in 32 bits.
    if (pending.TooManyCorners()) {
      return std::unexpected(Refusal(ModelError::kGeometry, "a mesh may have at most 4,294,967,294 corners"));
    }

    MutationWriter writer(*state);
    const std::vector<EntityId> ids = BuildMesh(writer, context_, points, polygons, options, pending);
    writer.Commit();
    state->MarkChanged(operation.Serial(), context_, kGeometryChange | kTransformChange);
    std::vector<Face> faces;
    faces.reserve(ids.size());
    for (EntityId id : ids) faces.emplace_back(state_, id);
    return faces;
  });
}

}  // namespace model
