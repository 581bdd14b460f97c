// Face natives: the area of a face and drawing a face from its outline.
#include <algorithm>
#include <set>

#include "cgmath/Affine3.h"
#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/PolylineEdges.h"

namespace scripting::natives {
namespace {

constexpr double kClosingTolerance = 1e-9;

model::Face ArgFace(Call& call, std::uint64_t index) {
  const model::Entity entity = call.ArgEntity(index);
  if (entity.Kind() != model::EntityKind::Face) {
    throw MakeTypeError("Entity has the wrong type for this operation");
  }
  return model::Face(entity.State(), entity.Id());
}

double Distance(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
  return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

}  // namespace

JSValue FaceArea(Call& call) { return call.MakeNumber(ArgFace(call, 0).Area(cgmath::Affine3<double>::Identity())); }

JSValue AddFace(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    std::vector<cgmath::Point3<double>> points = call.ArgPoints(1);
    if (points.size() < 2) throw MakeRangeError("A face requires at least three points");
    if (Distance(points.back(), points.front()) <= kClosingTolerance) points.pop_back();
    if (points.size() < 3) throw MakeRangeError("A face requires at least three points");
    double sx = 0, sy = 0, sz = 0;
    const cgmath::Point3<double>& p0 = points.front();
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
      const double ax = points[i].x - p0.x, ay = points[i].y - p0.y, az = points[i].z - p0.z;
      const double bx = points[i + 1].x - p0.x, by = points[i + 1].y - p0.y, bz = points[i + 1].z - p0.z;
      sx += ay * bz - az * by;
      sy += az * bx - ax * bz;
      sz += ax * by - ay * bx;
    }
    points.push_back(points.front());
    const bool circle = call.ArgBool(2);
    call.RequireOperation();
    if (!context.IsValid()) throw MakeReferenceError("Drawing context has expired");
    model::ModelOperation& operation = *call.State().lease->operation;

    const std::vector<cgmath::Point3<double>>& outline = points;
    model::FaceFill fill;
    fill.fill = true;
    // An outline over edges that exist already (the last side of a box) still closes its face.
    fill.includeExisting = true;
    fill.accept = [&outline](std::span<const model::Edge> edges) {
      return std::ranges::all_of(edges, [&](const model::Edge& edge) {
        return OnPolyline(edge.Start().Position(), outline) && OnPolyline(edge.End().Position(), outline);
      });
    };
    bool madeFaces = false;
    if (circle) {
      auto added = context.AddCurve(operation, points, true, fill);
      if (!added) throw MakeModelError(added.error().message);
      madeFaces = added->madeFaces;
    } else {
      for (std::size_t i = 1; i < points.size(); ++i) {
        auto added = context.AddEdge(operation, points[i - 1], points[i], std::nullopt, fill);
        if (!added) throw MakeModelError(added.error().message);
        madeFaces = madeFaces || added->madeFaces;
      }
    }
    const std::vector<model::Edge> outlineEdges = EdgesOnPolyline(context, points);
    std::optional<model::Face> found;
    if (!outlineEdges.empty()) {
      std::set<model::EntityId> ids;
      for (const model::Edge& edge : outlineEdges) ids.insert(edge.Id());
      for (const model::Face& face : outlineEdges.front().Faces()) {
        const std::vector<model::EdgeUse> uses = face.OuterLoop().EdgeUses();
        if (uses.size() == ids.size() &&
            std::ranges::all_of(uses, [&](const model::EdgeUse& use) { return ids.contains(use.Edge().Id()); })) {
          found = face;
          break;
        }
      }
    }
    if (!found) {
      throw MakeModelError(
          "The outline did not form a single face. Its points must lie in one plane and must "
          "not cross each other or existing geometry");
    }
    if (madeFaces) {
      if (const auto normal = found->Normal(); normal && sx * normal->x + sy * normal->y + sz * normal->z < 0) {
        if (auto reversed = found->Reverse(operation); !reversed) {
          throw MakeModelError(reversed.error().message);
        }
      }
    }
    return call.MakeEntityKey(*found);
  });
}

}  // namespace scripting::natives
