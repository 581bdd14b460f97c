// Multi-face push/pull, stage two: the caps, walls and bases of one surface, warped caps and
// walls split into triangles, and caps that would turn inside out refused.
#include <array>
#include <cmath>
#include <mapbox/earcut.hpp>

#include "model/Entity.h"
#include "model/TextureCarry.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/pushpull/MultiFacePlanner.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"

namespace model::detail {
namespace {

using Vector = cgmath::Vector3<double>;

constexpr const char* kInsideOut = "The distance is too large: a face would turn inside out.";
constexpr const char* kCannotSplit = "Extrude can't split a warped face into triangles.";

// Whether the loops lie in the plane of their outer loop, which goes into `plane` (its normal
// not finite when the outer loop has no normal).
bool IsPlanar(const PolygonSet& loops, Plane& plane) {
  plane = PlaneOfPolygon(loops);
  if (loops.empty() || !IsFinitePoint(plane.normal)) return false;
  for (const auto& loop : loops) {
    for (const auto& p : loop) {
      if (!plane.Contains(p)) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<UvTransform> ExtrudeFacesPlanner::CarryTexturePlacement(const SelectedFace& f, const Vector& offset,
                                                                      bool flipped) const {
  const std::optional<UvTransform>& placement = f.data.TexturePlacement();
  // A face without a placement or a textured material has nothing to carry: asked before the
  // normal, which costs more.
  if (!placement) {
    const std::optional<EntityId>& material = f.data.Material();
    const bool textured = material && material->GetValue() < state->EntityCount() && !RecordOf(*material).IsDeleted() &&
                          RecordOf(*material).Kind() == EntityKind::Material && Material(state, *material).HasTexture();
    if (!textured) return placement;
  }
  const Face handle(state, f.face);
  const std::optional<Vector> n = handle.Normal();
  if (!n) return placement;
  std::optional<UvTransform> source = placement;
  Vector normal = *n;
  if (flipped != reversedFaces.contains(f.face)) {
    source = handle.ResolveTexturePlacement();
    normal = -*n;
  }
  const Vector d = toLocal.ApplyVector(offset);
  const PolygonSet loops = FaceLoopPoints(*state, f.face, cgmath::Affine3<double>::Identity());
  return ProjectTextureMapping(source, loops.front().front(), normal, cgmath::Affine3<double>::Translation(d), normal);
}

void ExtrudeFacesPlanner::PlanSurfaceFaces(Status& status, std::int32_t s,
                                           std::span<const SelectedFace* const> members) {
  // Free-standing: the walk across selected faces meets an open edge and no other face. A
  // face is visited once its `walked` names this surface.
  bool openEdge = false;
  bool foreign = false;
  {
    std::vector<EntityId>& stack = walkStack_;
    stack.assign(1, members.front()->face);
    faces.at(members.front()->face).walked = s;
    while (!stack.empty()) {
      const EntityId id = stack.back();
      stack.pop_back();
      for (const auto& loop : faces.at(id).loops) {
        for (const OrientedEdge& edge : loop) {
          const std::span<const EntityId> others = edge.OtherFaces();
          if (others.empty()) openEdge = true;
          for (EntityId other : others) {
            SelectedFace* found = faces.Find(other);
            if (found == nullptr) {
              foreign = true;
            } else if (found->walked != s) {
              found->walked = s;
              stack.push_back(other);
            }
          }
        }
      }
    }
  }
  const bool freeStanding = openEdge && !foreign;
  const bool flip = freeStanding && distance < 0.0;
  const auto refuse = [&](const char* message) { status = std::unexpected(MakeModelError(message)); };

  for (const SelectedFace* member : members) {
    const SelectedFace& f = *member;
    const auto& oriented = OrientedLoops(f);

    // The cap's keys, and the edges that must keep running the way they did.
    KeyLoops cap;
    cap.reserve(oriented.size());
    for (const auto& loop : oriented) {
      auto& keys = cap.emplace_back();
      keys.reserve(loop.size());
      for (const OrientedEdge& edge : loop) keys.push_back(Alias(VertexKey{edge.from, s}));
    }
    // Each corner's place before and after the move, looked up once for the checks, the
    // cap's plane and the walls: `atRest` is where the face's own vertex stands.
    PolygonSet& moved = worldScratch_;
    WorldLoopsInto(cap, moved);
    PolygonSet& atRest = restScratch_;
    atRest.resize(cap.size());
    for (std::size_t l = 0; l < cap.size(); ++l) {
      atRest[l].clear();
      for (const OrientedEdge& edge : oriented[l]) atRest[l].push_back(RestPosition(VertexKey{edge.from, -1}));
    }
    for (std::size_t l = 0; l < cap.size(); ++l) {
      const auto& loop = cap[l];
      // Where the cap's key stands at rest: a key welded onto another vertex stands there.
      const auto restOf = [&](std::size_t i) {
        return loop[i].vertex == oriented[l][i].from ? atRest[l][i] : RestPosition(loop[i]);
      };
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const std::size_t next = NextCorner(i, loop.size());
        const Vector before = restOf(next) - restOf(i);
        const Vector after = moved[l][next] - moved[l][i];
        if (cgmath::Dot(after, before) <= 0.0) return refuse(kInsideOut);
      }
    }

    Plane capPlane;
    if (IsPlanar(moved, capPlane)) {
      if (cgmath::Dot(capPlane.normal, f.normal) <= 0.0) return refuse(kInsideOut);
      if (flip) {
        for (auto& loop : cap) std::ranges::reverse(loop);
      }
      PlannedFace planned{std::move(cap), f.data, true};
      planned.attributes.SetTexturePlacement(CarryTexturePlacement(f, f.normal * distance, flip));
      plannedFaces.push_back(std::move(planned));
    } else {
      // A warped cap: triangles of the face's unmoved shape.
      PolygonSet rest;
      std::vector<VertexKey> all;
      for (const auto& loop : cap) {
        auto& points = rest.emplace_back();
        for (const VertexKey& key : loop) {
          points.push_back(RestPosition(key));
          all.push_back(key);
        }
      }
      const Plane plane = PlaneOfPolygon(rest);
      std::vector<std::vector<std::array<double, 2>>> rings;
      for (const auto& loop : rest) {
        auto& ring = rings.emplace_back();
        for (const auto& p : loop) {
          const cgmath::Point2<double> q = plane.Project(p);
          ring.push_back({q.x, q.y});
        }
      }
      const std::vector<std::uint32_t> indices = mapbox::earcut<std::uint32_t>(rings);
      if (indices.empty() || indices.size() % 3 != 0) return refuse(kCannotSplit);
      std::set<EdgeKey> boundary;
      for (const auto& loop : cap) {
        for (std::size_t i = 0; i < loop.size(); ++i)
          boundary.insert(OrderedEdge(loop[i], loop[NextCorner(i, loop.size())]));
      }
      for (std::size_t k = 0; k < indices.size(); k += 3) {
        std::array<VertexKey, 3> t{all[indices[k]], all[indices[k + 1]], all[indices[k + 2]]};
        const std::array<cgmath::Point3<double>, 3> before{RestPosition(t[0]), RestPosition(t[1]), RestPosition(t[2])};
        const std::optional<Vector> nO = NewellNormal(before);
        if (!nO) return refuse(kCannotSplit);
        if (cgmath::Dot(*nO, f.normal) < 0.0) std::swap(t[1], t[2]);
        const std::array<cgmath::Point3<double>, 3> after{WorldPosition(t[0]), WorldPosition(t[1]),
                                                          WorldPosition(t[2])};
        const std::optional<Vector> nM = NewellNormal(after);
        if (!nM || cgmath::Dot(*nM, f.normal) <= 0.0) return refuse(kInsideOut);
        for (int i = 0; i < 3; ++i) {
          const EdgeKey e = OrderedEdge(t[i], t[(i + 1) % 3]);
          if (!boundary.contains(e)) diagonalEdges.insert(e);
        }
        if (flip) std::swap(t[0], t[2]);
        plannedFaces.push_back(PlannedFace{{{t[0], t[1], t[2]}}, f.data, true});
      }
    }

    // Walls, unless the edge is joined or a neighbour in the moved edge's plane takes over.
    for (std::size_t l = 0; l < oriented.size(); ++l) {
      const auto& loop = oriented[l];
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const OrientedEdge& edge = loop[i];
        if (joinedEdges.contains(edge.edge)) continue;
        const VertexKey a{edge.from, -1};
        const VertexKey b{edge.to, -1};
        const std::span<const EntityId> others = edge.OtherFaces();
        if (others.size() == 1 && !faces.contains(others.front())) {
          const Plane* plane = NeighbourPlane(others.front());
          if (plane != nullptr && plane->Contains(movedVertices.at({edge.from, s})) &&
              plane->Contains(movedVertices.at({edge.to, s}))) {
            extendedFaces[others.front()][edge.edge] = s;
            continue;
          }
        }
        // The corners at the edge's ends are the cap's, where the loop's next edge leaves the
        // end of this one.
        const std::size_t next = NextCorner(i, loop.size());
        std::array<VertexKey, 4> q{a, b, Alias({edge.to, s}), Alias({edge.from, s})};
        PolygonSet& wall = wallScratch_;
        wall.resize(1);
        if (loop[next].from == edge.to) {
          wall[0].assign({atRest[l][i], atRest[l][next], moved[l][next], moved[l][i]});
        } else {
          wall[0].assign({atRest[l][i], RestPosition(b), WorldPosition(q[2]), moved[l][i]});
        }
        if (flip) {
          std::ranges::reverse(q);
          std::ranges::reverse(wall[0]);
        }
        const auto makeWall = [&](std::vector<VertexKey> keys) {
          PlannedFace planned;
          planned.loops.push_back(std::move(keys));
          planned.attributes.SetMaterial(f.data.Material());
          planned.attributes.SetLayer(f.data.Layer());
          plannedFaces.push_back(std::move(planned));
        };
        Plane wallPlane;
        if (IsPlanar(wall, wallPlane)) {
          planarWalls.push_back(plannedFaces.size());
          planarWallPlanes.push_back({wallPlane.origin, wallPlane.normal});
          makeWall({q.begin(), q.end()});
        } else {
          const double d02 = cgmath::Distance(wall[0][0], wall[0][2]);
          const double d13 = cgmath::Distance(wall[0][1], wall[0][3]);
          const std::size_t k = d13 >= d02 ? 0 : 1;
          diagonalEdges.insert(OrderedEdge(q[k], q[k + 2]));
          makeWall({q[k], q[k + 1], q[k + 2]});
          makeWall({q[k + 2], q[(k + 3) % 4], q[k]});
        }
      }
    }

    if (freeStanding) {
      KeyLoops base;
      base.reserve(oriented.size());
      for (const auto& loop : oriented) {
        auto& keys = base.emplace_back();
        keys.reserve(loop.size());
        for (const OrientedEdge& edge : loop) keys.push_back(VertexKey{edge.from, -1});
        if (distance > 0.0) std::ranges::reverse(keys);
      }
      baseFaces.insert(plannedFaces.size());
      PlannedFace planned{std::move(base), f.data, false};
      planned.attributes.SetTexturePlacement(CarryTexturePlacement(f, Vector{0, 0, 0}, distance > 0.0));
      plannedFaces.push_back(std::move(planned));
    }
  }
  status = {};
}

}  // namespace model::detail
