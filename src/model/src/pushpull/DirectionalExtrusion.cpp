// Extruding one face along any direction through the editing operations: sides swept from
// its boundary, the moved outline closed, paint and texture carried, the face settled.
#include <cmath>
#include <set>

#include "cgmath/Tolerance.h"
#include "model/MultiFaceExtrusion.h"
#include "model/TextureCarry.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

// Side faces may be this far from the segment they were swept from.
constexpr double kSweepMatchTolerance = 1e-7;

// Sweeps a face along a direction that need not be its normal, in one nested writer that is
// committed only when every step succeeds. The entry function checks its input and reads the
// outline first; the steps then work from that copy, because the source face may be erased on the
// way. Sides come first, since the edges that close the moved face are searched among them, and
// the source face is settled last. Sides and moved edges are matched to the outline by position,
// with one shared tolerance.
struct Segment {
  Point a;
  Point b;
};

// What the extrusion reads of the face before anything is written.
struct FaceOutline {
  Vector normal;
  std::vector<Edge> edges;
  // Runs parallel to `edges`: entry i holds the ends of edge i in the order the loop walks it,
  // which the side orientation relies on.
  std::vector<Segment> segments;
  // Some outline edge borders two or more faces. Decides whether the source face is erased or
  // kept, and whether inward extrusion is refused.
  bool joined = false;
  std::optional<Material> material;
  std::optional<UvTransform> texturePlacement;
  // A corner of the face before the move, used as the anchor when the texture is projected onto
  // the moved face.
  Point p0;
  std::size_t loopCount = 0;
};

FaceOutline ReadOutline(const std::shared_ptr<detail::ModelState>& state, const Face& face, const Vector& normal) {
  FaceOutline outline;
  outline.normal = normal;
  const std::vector<Loop> loops = face.Loops();
  outline.loopCount = loops.size();
  for (const Loop& loop : loops) {
    for (const EdgeUse& use : loop.EdgeUses()) {
      outline.edges.push_back(use.Edge());
      outline.segments.push_back(Segment{use.Start().Position(), use.End().Position()});
    }
  }
  for (const Edge& edge : outline.edges) {
    if (edge.Faces().size() >= 2) {
      outline.joined = true;
      break;
    }
  }
  outline.material = face.Material();
  outline.texturePlacement = face.TexturePlacement();
  outline.p0 = detail::FaceLoopPoints(*state, face.Id(), cgmath::Affine3<double>::Identity()).front().front();
  return outline;
}

// The parameter is clamped, so beyond an end the distance is to that end: with a = (0,0,0), b =
// (4,0,0) and p = (6,0,0), t = 24/16 = 1.5 becomes 1 and the result is 2. A zero-length segment
// counts as the point a.
double DistanceToSegment(const Point& p, const Point& a, const Point& b) {
  const Vector d = b - a;
  const double len2 = cgmath::Dot(d, d);
  double t = len2 > 0.0 ? cgmath::Dot(p - a, d) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return cgmath::Distance(p, a + d * t);
}

bool FacesCoplanar(const std::shared_ptr<detail::ModelState>& state, const Face& a, const Face& b) {
  const std::optional<Vector> na = a.Normal();
  const std::optional<Vector> nb = b.Normal();
  // The absolute value lets faces with opposite normals count as coplanar; a face without a normal
  // never does.
  if (!na || !nb || std::abs(cgmath::Dot(*na, *nb)) < cgmath::kParallelCosine) return false;
  const Point qa = detail::FaceLoopPoints(*state, a.Id(), cgmath::Affine3<double>::Identity()).front().front();
  const Point qb = detail::FaceLoopPoints(*state, b.Id(), cgmath::Affine3<double>::Identity()).front().front();
  // With the normals already parallel, one point of b measured against a's plane is enough.
  return std::abs(cgmath::Dot(qb - qa, *na)) <= kSweepMatchTolerance;
}

// Two faces without a material count as equal; one with and one without do not.
bool SameMaterial(const std::optional<Material>& a, const std::optional<Material>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

// The steps that write, each passing on the first error.
class AlongExtrusion {
 public:
  AlongExtrusion(const Entities& context, ModelOperation& operation, std::shared_ptr<detail::ModelState> state,
                 const Face& face, const Vector& direction, FaceOutline outline)
      : context_(context),
        operation_(operation),
        state_(std::move(state)),
        face_(face),
        direction_(direction),
        outline_(std::move(outline)) {}

  // Runs the steps in their required order and stops at the first error, leaving earlier writes to
  // the caller's uncommitted writer. On success the optional holds the moved face.
  [[nodiscard]] std::expected<std::optional<Face>, ModelError> Run() {
    auto sides = context_.ExtrudeEdges(operation_, outline_.edges, direction_);
    if (!sides) return std::unexpected(sides.error());
    if (auto painted = OrientAndPaintSides(*sides); !painted) return std::unexpected(painted.error());
    auto moved = CloseMovedFace(*sides);
    if (!moved) return std::unexpected(moved.error());
    if (auto settled = SettleFace(); !settled) return std::unexpected(settled.error());
    return std::optional<Face>(*moved);
  }

 private:
  [[nodiscard]] std::expected<void, ModelError> Paint(const Face& face) {
    return face.SetMaterial(operation_, outline_.material);
  }

  [[nodiscard]] std::expected<void, ModelError> OrientAndPaintSides(const std::vector<Face>& sides) {
    for (const Face& side : sides) {
      const auto loops = detail::FaceLoopPoints(*state_, side.Id(), cgmath::Affine3<double>::Identity());
      if (loops.empty() || loops.front().empty()) continue;
      Vector sum{0, 0, 0};
      const double n = static_cast<double>(loops.front().size());
      // The mean of the corners lies inside the swept parallelogram, away from its borders, so
      // neighbouring segments that share a corner are not confused.
      for (const Point& p : loops.front()) sum += p.AsVector() * (1.0 / n);
      const Point c = cgmath::AsPoint(sum);
      const Segment* source = nullptr;
      for (const Segment& segment : outline_.segments) {
        const Vector e = segment.b - segment.a;
        // w is normal to the parallelogram that the segment sweeps. It vanishes for a segment of
        // no length or one parallel to the direction, which sweeps no area and is skipped.
        const Vector w = cgmath::Cross(e, direction_);
        const double w2 = cgmath::Dot(w, w);
        if (!(w2 > 0.0)) continue;
        const Vector ca = c - segment.a;
        // Compares the distance from the swept plane with the tolerance; multiplying by the length
        // of w replaces a division.
        if (std::abs(cgmath::Dot(ca, w)) > kSweepMatchTolerance * std::sqrt(w2)) continue;
        // Solves c - a = u·e + v·direction. For the segment (0,0,0) to (4,0,0) swept by (0,0,2),
        // the mean is (2,0,1), w = (0,-8,0) and w2 = 64, so u = 32/64 = 0.5 and v = 0.5. Values
        // outside 0 to 1 mean that the side belongs to another segment on the same plane.
        const double u = cgmath::Dot(cgmath::Cross(ca, direction_), w) / w2;
        const double v = cgmath::Dot(cgmath::Cross(e, ca), w) / w2;
        constexpr double lo = -cgmath::kDistanceTolerance;
        constexpr double hi = 1.0 + cgmath::kDistanceTolerance;
        if (u < lo || u > hi || v < lo || v > hi) continue;
        source = &segment;
        break;
      }
      // A side that matches no segment keeps its orientation and gets no paint.
      if (source == nullptr) continue;
      const std::optional<Vector> nF = side.Normal();
      // Normal × edge points into the face's area when outer loops run counter-clockwise and holes
      // clockwise. With normal (0,0,1) and an edge along +x it is +y, so a side facing +y is
      // reversed to face outward and one facing -y stays.
      if (nF && cgmath::Dot(cgmath::Cross(outline_.normal, source->b - source->a), *nF) > 0.0) {
        if (auto reversed = side.Reverse(operation_); !reversed) return std::unexpected(reversed.error());
      }
      if (auto painted = Paint(side); !painted) return std::unexpected(painted.error());
    }
    return {};
  }

  [[nodiscard]] std::vector<Edge> MovedEdges(const std::vector<Face>& sides) const {
    std::vector<Edge> moved;
    std::set<EntityId> seen;
    for (const Face& side : sides) {
      for (const Loop& loop : side.Loops()) {
        for (const EdgeUse& use : loop.EdgeUses()) {
          const Edge edge = use.Edge();
          // Neighbouring sides share the edge between them, so each id is examined once and no
          // edge is handed on twice.
          if (!seen.insert(edge.Id()).second) continue;
          const Point s = edge.Start().Position();
          const Point t = edge.End().Position();
          for (const Segment& segment : outline_.segments) {
            const Point a = segment.a + direction_;
            const Point b = segment.b + direction_;
            // Both ends must lie on the same moved segment, not match its ends, so the pieces of a
            // split edge are collected too. An edge rising from the old outline fails because one
            // end is still at the source.
            if (DistanceToSegment(s, a, b) <= kSweepMatchTolerance &&
                DistanceToSegment(t, a, b) <= kSweepMatchTolerance) {
              moved.push_back(edge);
              break;
            }
          }
        }
      }
    }
    return moved;
  }

  [[nodiscard]] std::expected<Face, ModelError> CloseMovedFace(const std::vector<Face>& sides) {
    const std::vector<Edge> edges = MovedEdges(sides);
    auto made = context_.MakeFaces(operation_, edges);
    if (!made) return std::unexpected(made.error());
    std::optional<Face> moved;
    for (const Face& face : *made) {
      // Keeps the first face with as many loops as the source and erases the others. For an
      // outline with one hole the count is 2, so a one-loop face that merely fills the hole is
      // removed.
      if (!moved && face.Loops().size() == outline_.loopCount) {
        moved = face;
        continue;
      }
      if (auto erased = context_.Erase(operation_, face); !erased) return std::unexpected(erased.error());
    }
    if (!moved) return std::unexpected(MakeModelError("Extrude couldn't close the moved face."));
    // The moved face must look the way the extrusion went, whichever way it was built.
    if (const std::optional<Vector> n = moved->Normal(); n && cgmath::Dot(*n, direction_) < 0.0) {
      if (auto reversed = moved->Reverse(operation_); !reversed) return std::unexpected(reversed.error());
    }
    if (auto painted = Paint(*moved); !painted) return std::unexpected(painted.error());
    // Read only now, because the reversal above may have flipped the normal and the projection
    // needs the final one.
    const std::optional<Vector> n = moved->Normal();
    // A textured material counts even when the face has no placement of its own.
    const bool textured =
        outline_.texturePlacement || (outline_.material && outline_.material->HasTexture());
    if (n && textured) {
      const std::optional<UvTransform> placement =
          ProjectTextureMapping(outline_.texturePlacement, outline_.p0, outline_.normal,
                                cgmath::Affine3<double>::Translation(direction_), *n);
      if (auto set = moved->SetTexturePlacement(operation_, placement); !set) return std::unexpected(set.error());
    }
    return *moved;
  }

  [[nodiscard]] std::expected<void, ModelError> SettleFace() {
    // A free-standing face stays as the base of the new solid and must face away from the sweep:
    // with normal (0,0,1) and direction (0,0,3) the dot product is 3, so it is reversed.
    if (!outline_.joined) {
      if (cgmath::Dot(direction_, outline_.normal) > 0.0) {
        if (auto reversed = face_.Reverse(operation_); !reversed) return std::unexpected(reversed.error());
      }
      return {};
    }
    if (auto erased = context_.Erase(operation_, face_); !erased) return std::unexpected(erased.error());
    // With the face gone, an outline edge may separate a new side from a neighbour that continues
    // it. Such edges are gathered first and erased together, so the tests all see the same
    // topology.
    std::vector<Edge> merge;
    for (const Edge& edge : outline_.edges) {
      // Erasing the face can take edges with it, so each handle is checked before use.
      if (!edge.IsValid()) continue;
      const std::vector<Face> around = edge.Faces();
      // Only an edge between exactly two faces can be dissolved into one surface.
      if (around.size() != 2) continue;
      if (SameMaterial(around[0].Material(), around[1].Material()) && FacesCoplanar(state_, around[0], around[1])) {
        merge.push_back(edge);
      }
    }
    if (merge.empty()) return {};
    return context_.EraseEdges(operation_, merge);
  }

  Entities context_;
  ModelOperation& operation_;
  std::shared_ptr<detail::ModelState> state_;
  Face face_;
  Vector direction_;
  FaceOutline outline_;
};

}  // namespace

// Every refusal happens before the writer is opened, so a rejected call writes nothing.
std::expected<std::optional<Face>, ModelError> ExtrudeFaceAlong(const Entities& context,
                                                                ModelOperation& operation, const Face& face,
                                                                const cgmath::Vector3<double>& direction) {
  const std::shared_ptr<detail::ModelState> state = context.State().lock();
  if (!state || operation.State().lock() != state || !state->IsOperationActive(operation.Serial())) {
    return std::unexpected(detail::OperationError("Extrude requires the active model operation."));
  }
  if (!face.IsValid() || face.State().lock() != state || !context.Contains(face)) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "the face must belong to this context"));
  }
  const std::optional<Vector> normal = face.Normal();
  if (!normal) return std::unexpected(MakeModelError("The face has no plane to extrude from."));
  const double len = cgmath::Length(direction);
  // The length is not finite if any component is NaN or infinite, so this one test covers them
  // all.
  if (!std::isfinite(len) || len <= cgmath::kDistanceTolerance) {
    return std::unexpected(MakeModelError("the extrusion distance must not be zero"));
  }
  const double s = cgmath::Dot(direction, *normal);
  // s is the length times the cosine to the normal, so scaling the bound by the length makes this
  // a test of angle alone. Direction (3,0,4) with normal (0,0,1) gives length 5 and s = 4 and
  // passes; (1000,0,0) gives 0 and is refused.
  if (std::abs(s) <= len * cgmath::kDistanceTolerance) {
    return std::unexpected(MakeModelError("A face can't be extruded along its own plane."));
  }
  FaceOutline outline = ReadOutline(state, face, *normal);
  // Waits for the outline because `joined` is known only then. A free-standing face may go either
  // way.
  if (s < 0.0 && outline.joined) {
    return std::unexpected(
        MakeModelError("A face joined to other faces can only be extruded outward along a direction."));
  }
  detail::MutationWriter writer(*state);
  AlongExtrusion extrusion(context, operation, state, face, direction, std::move(outline));
  auto result = extrusion.Run();
  // Without the commit, the writer's destruction rolls back whatever the steps had written.
  if (result) writer.Commit();
  return result;
}

}  // namespace model
