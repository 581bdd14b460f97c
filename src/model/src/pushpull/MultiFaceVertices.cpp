// Multi-face push/pull, stage one: every new vertex placed by least squares on the moved
// planes of its faces and the kept planes of its neighbours; folding faces are refused.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/pushpull/MultiFacePlanner.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"

namespace model::detail {
namespace {

using Vector = cgmath::Vector3<double>;
using Matrix = std::array<std::array<double, 3>, 3>;

double Component(const Vector& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Cyclic Jacobi eigen-decomposition of the symmetric `a`: the diagonal of `a` ends as the
// eigenvalues, the columns of `v` as the eigenvectors.
void Diagonalise(Matrix& a, Matrix& v) {
  v = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  constexpr std::array<std::array<int, 2>, 3> kPairs{{{0, 1}, {0, 2}, {1, 2}}};
  for (int sweep = 0; sweep < 32; ++sweep) {
    if (std::abs(a[0][1]) + std::abs(a[0][2]) + std::abs(a[1][2]) <= 1e-30) break;
    for (const auto& [p, q] : kPairs) {
      // The off-diagonal entry is the divisor in theta, so one this close to zero is skipped.
      if (std::abs(a[p][q]) <= 1e-300) continue;
      const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
      // This is the smaller root of t² + 2·theta·t − 1 = 0, so the rotation is at most 45 degrees.
      // With both diagonal entries 2 and the off-diagonal 1, t is 1 and the diagonal becomes 1 and
      // 3.
      const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
      const double c = 1.0 / std::sqrt(t * t + 1.0);
      const double s = t * c;
      // A' = Jᵀ A J with J the rotation in the (p, q) plane.
      for (int k = 0; k < 3; ++k) {
        const double akp = a[k][p];
        const double akq = a[k][q];
        a[k][p] = c * akp - s * akq;
        a[k][q] = s * akp + c * akq;
      }
      for (int k = 0; k < 3; ++k) {
        const double apk = a[p][k];
        const double aqk = a[q][k];
        a[p][k] = c * apk - s * aqk;
        a[q][k] = s * apk + c * aqk;
      }
      // v takes the same column rotation as a, which keeps column k of v paired with the
      // eigenvalue a[k][k].
      for (int k = 0; k < 3; ++k) {
        const double vkp = v[k][p];
        const double vkq = v[k][q];
        v[k][p] = c * vkp - s * vkq;
        v[k][q] = s * vkp + c * vkq;
      }
    }
  }
}

struct KeyPlane {
  VertexKey key;
  OffsetPlane plane;
};

// Keys ascending, each with its planes as AddOffsetPlane keeps them in the order given.
struct KeyPlaneTable {
  std::vector<VertexKey> keys;
  // Key k's planes are planes[starts[k]] up to planes[starts[k + 1]].
  std::vector<std::size_t> starts{0};
  std::vector<OffsetPlane> planes;

  // k must be below keys.size(). The span points into planes, so it is valid only while that
  // vector is unchanged.
  [[nodiscard]] std::span<const OffsetPlane> PlanesAt(std::size_t k) const {
    return {planes.data() + starts[k], starts[k + 1] - starts[k]};
  }
};

// The sort has to be stable because AddOffsetPlane keeps the first of several like-facing planes,
// so the order within a key decides which offset survives.
KeyPlaneTable GroupPlanes(std::vector<KeyPlane> entries) {
  // Faces read in id order mostly list their keys ascending already: a check in one pass
  // spares the sort then.
  if (!std::ranges::is_sorted(entries, {}, &KeyPlane::key)) std::ranges::stable_sort(entries, {}, &KeyPlane::key);
  KeyPlaneTable table;
  std::vector<OffsetPlane> kept;
  for (std::size_t first = 0; first < entries.size();) {
    std::size_t last = first;
    kept.clear();
    for (; last < entries.size() && entries[last].key == entries[first].key; ++last) {
      AddOffsetPlane(kept, entries[last].plane);
    }
    table.keys.push_back(entries[first].key);
    table.planes.insert(table.planes.end(), kept.begin(), kept.end());
    table.starts.push_back(table.planes.size());
    first = last;
  }
  return table;
}

}  // namespace

// Only directions are compared, so of two planes with nearly the same normal the first stays,
// whatever the second's offset. Opposite normals have a dot product near -1 and are both kept,
// which lets SolveDisplacement notice a fold.
void AddOffsetPlane(std::vector<OffsetPlane>& planes, const OffsetPlane& plane) {
  for (const OffsetPlane& existing : planes) {
    if (cgmath::Dot(existing.normal, plane.normal) >= cgmath::kParallelCosine) return;
  }
  planes.push_back(plane);
}

// Minimises the sum of (normal · p − offset)² through the eigenvectors of the summed normal
// products. Directions that no plane constrains get no movement: normals x and y with offset 2
// give (2, 2, 0), and an empty span gives zero.
cgmath::Vector3<double> SolveOffsetPlanes(std::span<const OffsetPlane> planes) {
  Matrix a{};
  Vector b{0, 0, 0};
  for (const OffsetPlane& plane : planes) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) a[i][j] += Component(plane.normal, i) * Component(plane.normal, j);
    }
    b += plane.normal * plane.offset;
  }
  Matrix v{};
  Diagonalise(a, v);
  const double largest = std::max({a[0][0], a[1][1], a[2][2]});
  Vector p{0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const double lambda = a[k][k];
    // Dividing by a tiny eigenvalue would throw the point far away when planes are nearly
    // parallel. The negated test also skips NaN.
    if (!(lambda > kRelativeEigenCutoff * largest)) continue;
    const Vector vk{v[0][k], v[1][k], v[2][k]};
    p += vk * (cgmath::Dot(vk, b) / lambda);
  }
  return p;
}

// For a reversed face the result lives in turnedLoops_, so the next call for a reversed face
// overwrites it.
const std::vector<std::vector<OrientedEdge>>& ExtrudeFacesPlanner::OrientedLoops(const SelectedFace& face) {
  if (!reversedFaces.contains(face.face)) return face.loops;
  std::vector<std::vector<OrientedEdge>>& loops = turnedLoops_;
  loops = face.loops;
  for (auto& loop : loops) {
    // Both steps are needed for the edges to join end to end: A→B, B→C, C→A becomes A→C, C→B, B→A.
    std::ranges::reverse(loop);
    for (OrientedEdge& edge : loop) std::swap(edge.from, edge.to);
  }
  return loops;
}

const Plane* ExtrudeFacesPlanner::NeighbourPlane(EntityId face) {
  auto it = neighbourPlanes.find(face);
  if (it == neighbourPlanes.end()) {
    std::optional<Plane> plane;
    const PolygonSet loops = FaceLoopPoints(*state, face, toWorld);
    if (!loops.empty() && NewellNormal(loops.front())) plane = PlaneOfPolygon(loops);
    // An empty result is stored too, so a face without a usable plane is not read again.
    it = neighbourPlanes.emplace(face, plane).first;
  }
  return it->second ? &*it->second : nullptr;
}

// The neighbours' planes count only if one point meets the whole combined set within tolerance;
// otherwise the own planes alone decide. An own normal (0, 0, 1) with offset 2 and a kept normal
// (0.8, 0, 0.6) with offset 0 give (-1.5, 0, 2).
std::optional<cgmath::Vector3<double>> ExtrudeFacesPlanner::SolveDisplacement(
    std::span<const OffsetPlane> own, std::span<const OffsetPlane> neighbour) const {
  Vector p = SolveOffsetPlanes(own);
  if (!neighbour.empty()) {
    std::vector<OffsetPlane> combined(own.begin(), own.end());
    for (const OffsetPlane& plane : neighbour) AddOffsetPlane(combined, plane);
    const Vector p2 = SolveOffsetPlanes(combined);
    const bool consistent = std::ranges::all_of(combined, [&](const OffsetPlane& plane) {
      return std::abs(cgmath::Dot(plane.normal, p2) - plane.offset) <= cgmath::kDistanceTolerance;
    });
    if (consistent) p = p2;
  }
  // A single own plane moves the point by |distance|, while two opposite normals with equal
  // offsets cancel to zero. A result under half the distance is therefore taken as a fold.
  if (!IsFinitePoint(p) || cgmath::Length(p) < 0.5 * std::abs(distance)) return std::nullopt;
  return p;
}

// Planes are held relative to a vertex's rest position, so an own plane has offset `distance` and
// a kept one offset 0. On a fold the method returns at once, and positions already set stay in
// movedVertices.
void ExtrudeFacesPlanner::PlaceNewVertices(Status& status) {
  // Each key's planes in the order they are met, gathered flat and then grouped by key.
  std::vector<KeyPlane> ownEntries;
  std::vector<KeyPlane> keptEntries;
  ownEntries.reserve(selectedSides);

  // Step 1: the planes of the moving faces and of the neighbours that keep theirs.
  for (EntityId id : faceOrder) {
    const SelectedFace& f = faces.at(id);
    const std::int32_t s = f.surface;
    for (const auto& loop : OrientedLoops(f)) {
      for (const OrientedEdge& edge : loop) {
        ownEntries.push_back(KeyPlane{VertexKey{edge.from, s}, OffsetPlane{f.normal, distance}});
        if (joinedEdges.contains(edge.edge)) continue;
        const std::span<const EntityId> others = edge.OtherFaces();
        if (others.size() != 1 || faces.contains(others.front())) continue;
        const EntityId g = others.front();
        const Plane* plane = NeighbourPlane(g);
        if (plane == nullptr) continue;
        const Vector ng = plane->normal;
        const Vector nf = f.normal;
        if (std::abs(cgmath::Dot(nf, ng)) > kSteepNeighbourCosine) {
          // A shallow neighbour keeps its plane only when the moving edge slides onto it.
          const Vector d = RestPosition({edge.to, -1}) - RestPosition({edge.from, -1});
          const Vector c = cgmath::Cross(nf, d);
          const double ngc = cgmath::Dot(ng, c);
          if (std::abs(ngc) <= cgmath::kDistanceTolerance * cgmath::Length(c)) continue;
          // Solves ng · (nf * distance + c * t) = 0 for the shift t along c, the in-plane
          // direction across the edge. With nf = (0, 0, 1), c = (0, 1, 0), ng = (0, -0.6, 0.8) and
          // distance 1, t is 1.33.
          const double t = cgmath::Dot(ng, nf) * -distance / ngc;
          if (t <= 0.0) continue;
          const Vector slide = nf * distance + c * t;
          std::optional<EdgeUseData> useOfG;
          for (EntityId useId : state->EdgeUsesOfEdge(context, edge.edge)) {
            const EdgeUseData& use = Read<EdgeUseData>(useId);
            if (use.face == g) {
              useOfG = use;
              break;
            }
          }
          if (!useOfG) continue;
          const EdgeData& data = Read<EdgeData>(edge.edge);
          // The edge is read in the direction g's own use of it runs, because the sign of cg, and
          // with it the side that slide is tested against, depends on that.
          const EntityId useFrom = useOfG->reversed ? data.end : data.start;
          const EntityId useTo = useOfG->reversed ? data.start : data.end;
          const Vector dg = RestPosition({useTo, -1}) - RestPosition({useFrom, -1});
          const Vector cg = cgmath::Cross(ng, dg);
          if (!(cgmath::Dot(slide, cg) > cgmath::kDistanceTolerance * cgmath::Length(cg))) continue;
        }
        // Both ends get the plane, since the whole edge borders this neighbour.
        keptEntries.push_back(KeyPlane{VertexKey{edge.from, s}, OffsetPlane{ng, 0.0}});
        keptEntries.push_back(KeyPlane{VertexKey{edge.to, s}, OffsetPlane{ng, 0.0}});
      }
    }
  }

  // Step 2: positions, vertex by vertex.
  const KeyPlaneTable ownPlanes = GroupPlanes(std::move(ownEntries));
  const KeyPlaneTable keptPlanes = GroupPlanes(std::move(keptEntries));
  const auto keptOf = [&](const VertexKey& key) -> std::span<const OffsetPlane> {
    const auto it = std::ranges::lower_bound(keptPlanes.keys, key);
    if (it == keptPlanes.keys.end() || *it != key) return {};
    return keptPlanes.PlanesAt(static_cast<std::size_t>(it - keptPlanes.keys.begin()));
  };
  const auto fold = [&] {
    status = std::unexpected(MakeModelError("Extrude can't move faces that fold back onto each other."));
  };
  // Sorted keys put one vertex's surfaces side by side: (7, 0), (7, 2), (9, 0) form a run of two
  // and a run of one.
  for (std::size_t first = 0; first < ownPlanes.keys.size();) {
    const EntityId vertex = ownPlanes.keys[first].vertex;
    std::size_t last = first + 1;
    while (last < ownPlanes.keys.size() && ownPlanes.keys[last].vertex == vertex) ++last;
    const std::span<const VertexKey> keys(ownPlanes.keys.data() + first, last - first);
    const std::size_t base = first;
    first = last;
    const cgmath::Point3<double> w = RestPosition({vertex, -1});
    // With separate faces off, the surfaces at a vertex share one displacement: faces moved by 1
    // along x and z shift their common corner by (1, 0, 1). The later keys become aliases of the
    // first.
    if (separateFaces == SeparateFaces::kOff && keys.size() >= 2) {
      std::vector<OffsetPlane> own;
      std::vector<OffsetPlane> kept;
      for (std::size_t i = 0; i < keys.size(); ++i) {
        for (const OffsetPlane& plane : ownPlanes.PlanesAt(base + i)) AddOffsetPlane(own, plane);
        for (const OffsetPlane& plane : keptOf(keys[i])) AddOffsetPlane(kept, plane);
      }
      const std::optional<Vector> p = SolveDisplacement(own, kept);
      if (!p) return fold();
      for (std::size_t i = 0; i < keys.size(); ++i) {
        movedVertices.Set(keys[i], w + *p);
        if (i > 0) vertexAliases[keys[i]] = keys.front();
      }
      continue;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::optional<Vector> p = SolveDisplacement(ownPlanes.PlanesAt(base + i), keptOf(keys[i]));
      if (!p) return fold();
      movedVertices.Set(keys[i], w + *p);
      for (std::size_t j = 0; j < i; ++j) {
        // Skipping aliased keys makes an alias point straight at a key that is not an alias
        // itself.
        if (vertexAliases.contains(keys[j])) continue;
        if (cgmath::Distance(movedVertices.at(keys[j]), movedVertices.at(keys[i])) <= cgmath::kDistanceTolerance) {
          vertexAliases[keys[i]] = keys[j];
          break;
        }
      }
    }
  }
  movedVertices.Index();
  status = {};
}

}  // namespace model::detail
