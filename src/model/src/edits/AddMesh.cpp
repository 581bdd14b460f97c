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

struct PendingFace {
  Corners corners;
  std::size_t polygon = 0;
  std::shared_ptr<const Corners> fan;  // the whole polygon's corners, for a fan triangle
  Vector normal;
};

struct EdgeEntry {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  EntityId edge;
  std::uint32_t next = kNoEntry;
  std::size_t faces[2] = {0, 0};
  std::uint32_t uses = 0;
  bool diagonal = true;
};

ModelError Refusal(ModelErrorCode code, const char* message) { return ModelError(code, message); }

std::optional<Vector> NormalOf(std::span<const Point> points, const Corners& corners) {
  std::vector<Point> loop;
  loop.reserve(corners.size());
  for (std::uint32_t c : corners) loop.push_back(points[c]);
  return detail::NewellNormal(loop);
}

/// A planar polygon's boundary may neither cross nor touch itself, in its own plane.
bool IsSimpleLoop(std::span<const Point> points, const Corners& corners) {
  detail::PolygonSet polygon(1);
  polygon.front().reserve(corners.size());
  for (std::uint32_t c : corners) polygon.front().push_back(points[c]);
  return detail::IsSimplePolygonSet(polygon, detail::PlaneOfPolygon(polygon));
}

/// Step 5 for one polygon: its pending faces appended, or the refusal.
std::expected<void, ModelError> PreparePolygon(const std::shared_ptr<detail::ModelState>& state,
                                               std::span<const Point> points, const MeshPolygon& polygon,
                                               std::size_t index, std::vector<PendingFace>& pending) {
  if (polygon.material) {
    const Material& material = *polygon.material;
    if (!material.IsValid() || material.State().lock() != state) {
      return std::unexpected(Refusal(ModelError::kInvalidEntity, "mesh materials must belong to this model"));
    }
  }
  Corners kept;
  kept.reserve(polygon.corners.size());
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
    pending.push_back({std::move(kept), index, nullptr, *normal});
    return {};
  }
  const auto whole = std::make_shared<const Corners>(std::move(kept));
  const std::size_t first = pending.size();
  for (std::size_t k = 1; k + 1 < whole->size(); ++k) {
    Corners triangle{(*whole)[0], (*whole)[k], (*whole)[k + 1]};
    const std::optional<Vector> own = NormalOf(points, triangle);
    if (!own || !(cgmath::Dot(*own, *normal) > 0.0)) {
      pending.resize(first);
      return std::unexpected(Refusal(ModelError::kGeometry, "a mesh polygon that isn't planar must be convex"));
    }
    pending.push_back({std::move(triangle), index, whole, *own});
  }
  return {};
}

/// The side table: one entry per distinct side, found through short per-point chains and,
/// for points with many sides, a hash map.
class SideTable {
 public:
  SideTable(std::size_t points, std::size_t faces) : heads_(points, kNoEntry), lengths_(points, 0) {
    entries_.reserve(2 * faces);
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

  std::uint32_t Add(std::uint32_t low, std::uint32_t high, EntityId edge) {
    const auto index = static_cast<std::uint32_t>(entries_.size());
    EdgeEntry& entry = entries_.emplace_back();
    entry.low = low;
    entry.high = high;
    entry.edge = edge;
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
  std::vector<std::uint32_t> lengths_;
  std::unordered_map<std::uint64_t, std::uint32_t> overflow_;
};

bool IsFanDiagonal(const PendingFace& face, std::uint32_t a, std::uint32_t b) {
  if (!face.fan) return false;
  const Corners& whole = *face.fan;
  const std::uint32_t c0 = whole.front();
  if (a != c0 && b != c0) return false;
  const std::uint32_t other = a == c0 ? b : a;
  return other != whole[1] && other != whole.back();
}

/// Steps 6 to 8: every write, through `writer`.
std::vector<EntityId> BuildMesh(MutationWriter& writer, std::uint64_t context, std::span<const Point> points,
                                std::span<const MeshPolygon> polygons, const MeshOptions& options,
                                const std::vector<PendingFace>& pending) {
  std::vector<std::uint64_t> vertices(points.size(), kNone);
  const auto vertexOf = [&](std::uint32_t point) {
    if (vertices[point] == kNone) {
      const EntityId id = writer.CreateEntity(EntityKind::Vertex, detail::VertexData{points[point]});
      writer.AddToContext(context, id);
      vertices[point] = id.GetValue();
    }
    return EntityId(vertices[point]);
  };
  // The distinct sides first, so that every table and list grows once to its final size.
  SideTable sides(points.size(), pending.size());
  std::vector<bool> used(points.size(), false);
  detail::CreationCounts counts;
  for (std::size_t f = 0; f < pending.size(); ++f) {
    const PendingFace& face = pending[f];
    for (std::size_t i = 0; i < face.corners.size(); ++i) {
      const std::uint32_t a = face.corners[i];
      const std::uint32_t b = face.corners[(i + 1) % face.corners.size()];
      const std::uint32_t low = std::min(a, b);
      const std::uint32_t high = std::max(a, b);
      std::uint32_t entry = sides.Find(low, high);
      if (entry == kNoEntry) {
        entry = sides.Add(low, high, EntityId());
        for (const std::uint32_t point : {low, high}) {
          if (!used[point]) ++counts.vertices;
          used[point] = true;
        }
      }
      EdgeEntry& side = sides[entry];
      if (side.uses < 2) side.faces[side.uses] = f;
      ++side.uses;
      if (!IsFanDiagonal(face, a, b)) side.diagonal = false;
    }
    counts.edge_uses += face.corners.size();
  }
  used = {};
  counts.edges = sides.Entries().size();
  counts.loops = pending.size();
  counts.faces = pending.size();
  writer.ReserveCreations(context, counts);

  std::vector<EntityId> faces;
  faces.reserve(pending.size());
  for (std::size_t f = 0; f < pending.size(); ++f) {
    const PendingFace& face = pending[f];
    detail::FaceLoopSpec loop;
    loop.edges.reserve(face.corners.size());
    loop.reversed.reserve(face.corners.size());
    for (std::size_t i = 0; i < face.corners.size(); ++i) {
      const std::uint32_t a = face.corners[i];
      const std::uint32_t b = face.corners[(i + 1) % face.corners.size()];
      const std::uint32_t low = std::min(a, b);
      const std::uint32_t high = std::max(a, b);
      EdgeEntry& side = sides[sides.Find(low, high)];
      if (!side.edge.IsValid()) {
        detail::EdgeData edge;
        edge.start = vertexOf(low);
        edge.end = vertexOf(high);
        side.edge = writer.CreateEntity(EntityKind::Edge, std::move(edge));
        writer.AddToContext(context, side.edge);
      }
      loop.edges.push_back(side.edge);
      loop.reversed.push_back(b < a);
    }
    const MeshPolygon& source = polygons[face.polygon];
    const std::optional<EntityId> material =
        source.material ? std::optional<EntityId>(source.material->Id()) : std::nullopt;
    faces.push_back(
        writer.CreateFace(context, {std::move(loop)}, material, false, std::nullopt, nullptr, std::nullopt));
  }

  std::set<std::pair<std::uint32_t, std::uint32_t>> softPairs;
  for (const auto& [a, b] : options.softEdges) softPairs.emplace(std::min(a, b), std::max(a, b));
  const double cosine = std::cos(options.smoothAngle);
  for (const EdgeEntry& side : sides.Entries()) {
    if (side.uses != 2) continue;
    const PendingFace& first = pending[side.faces[0]];
    const PendingFace& second = pending[side.faces[1]];
    const bool flagged =
        options.softening.empty() || (options.softening[first.polygon] && options.softening[second.polygon]);
    const bool byAngle = options.smoothAngle > 0.0 && flagged && cgmath::Dot(first.normal, second.normal) > cosine;
    if (side.diagonal || softPairs.contains({side.low, side.high}) || byAngle) {
      detail::EdgeData& edge = std::get<detail::EdgeData>(writer.Modify(side.edge).payload);
      edge.soft = true;
      edge.smooth = true;
    }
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
    std::vector<PendingFace> pending;
    pending.reserve(polygons.size());
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      if (auto prepared = PreparePolygon(state, points, polygons[i], i, pending); !prepared) {
        return std::unexpected(std::move(prepared.error()));
      }
    }
    if (pending.empty()) return std::vector<Face>{};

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
