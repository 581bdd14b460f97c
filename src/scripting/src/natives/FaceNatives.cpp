// Face and mesh natives: a face's area, drawing a face from its outline, adding a mesh,
// finding the faces an edge bounds, reversing and sweeping a face, and bevelling edges.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "cgmath/Affine3.h"
#include "model/Bevel.h"
#include "model/MeshInput.h"
#include "model/Sweep.h"
#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/PolylineEdges.h"
#include "scripting/src/natives/Readers.h"

namespace scripting::natives {
namespace {

// Natives through which scripts measure, draw and edit faces. FaceArea only reads; the others run
// their bodies inside Mutate, take their arguments from the Call by position and hand the model
// the run's operation along with the values they read. AddFace does the most itself: it draws an
// outline, then searches the context for the face those edges bound and turns it to follow the
// order of the points. AddMesh unpacks flat typed arrays into polygons before it touches the
// model. New or found entities go back to the script as keys, while plain edits return undefined.
constexpr double kClosingTolerance = 1e-9;

// The three limits are inclusive. The corner limit is four times the polygon limit, so a mesh with
// the most polygons can still average four corners each.
constexpr std::size_t kMaxMeshPoints = 1'048'576;
constexpr std::size_t kMaxMeshPolygons = 1'048'576;
constexpr std::size_t kMaxMeshCorners = 4'194'304;
constexpr const char* kNotMeshArray = "Expected a typed array of the mesh's numbers";
constexpr const char* kMeshMismatch = "The mesh's arrays don't match";

/// A typed array of exactly `type` seen in place, as `T`s.
template <typename T>
struct TypedView {
  ByteView view;
  // Counts elements, not bytes: a view of 24 bytes read as doubles has a count of 3.
  std::size_t count = 0;

  std::vector<T> Copy() const {
    std::vector<T> values(count);
    // An empty view may have no address, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (count != 0) std::memcpy(values.data(), view.bytes, count * sizeof(T));
    return values;
  }
};

// T and type are given separately, so each caller has to pair them correctly, such as double with
// JS_TYPED_ARRAY_FLOAT64.
template <typename T>
TypedView<T> ArgTypedArray(Call& call, std::uint64_t index, JSTypedArrayEnum type) {
  const ByteView view = ArgTypedArrayBytes(call, index, type, kNotMeshArray);
  // A partial last element is refused rather than cut off: 20 bytes read as doubles would leave 4
  // over.
  if (view.size % sizeof(T) != 0) throw MakeTypeError(kNotMeshArray);
  return {view, view.size / sizeof(T)};
}

double Distance(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
  return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

}  // namespace

// The identity transform measures the face in its own coordinates, with no outside scaling
// applied.
JSValue FaceArea(Call& call) { return call.MakeNumber(ArgFace(call, 0).Area(cgmath::Affine3<double>::Identity())); }

JSValue AddFace(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    std::vector<cgmath::Point3<double>> points = call.ArgPoints(1);
    // This first test keeps back() and front() off an empty list. The real minimum of three is
    // tested again once a repeated closing point is gone.
    if (points.size() < 2) throw MakeRangeError("A face requires at least three points");
    // Callers may close the outline themselves: A, B, C, A becomes A, B, C here. Only one closing
    // point is dropped.
    if (Distance(points.back(), points.front()) <= kClosingTolerance) points.pop_back();
    if (points.size() < 3) throw MakeRangeError("A face requires at least three points");
    // Sums the cross products of a triangle fan around the first point, giving a vector along the
    // outline's normal with twice its area as length. For (0,0,0), (2,0,0), (2,3,0), (0,3,0) the
    // two triangles add 6 each, so the sum is (0,0,12). Concave outlines work too, because
    // triangles turning the other way subtract.
    double sx = 0, sy = 0, sz = 0;
    // Refers into points, so it must not be used after the push_back below, which may move the
    // elements.
    const cgmath::Point3<double>& p0 = points.front();
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
      const double ax = points[i].x - p0.x, ay = points[i].y - p0.y, az = points[i].z - p0.z;
      const double bx = points[i + 1].x - p0.x, by = points[i + 1].y - p0.y, bz = points[i + 1].z - p0.z;
      sx += ay * bz - az * by;
      sy += az * bx - ax * bz;
      sz += ax * by - ay * bx;
    }
    // Closes the outline again whether or not the caller did, so that consecutive pairs cover the
    // last side: four corners become five points and four edges.
    points.push_back(points.front());
    const bool circle = call.ArgBool(2);
    // Has to come before the lease's operation is dereferenced below.
    call.RequireOperation();
    if (!context.IsValid()) throw MakeReferenceError("Drawing context has expired");
    model::ModelOperation& operation = *call.State().lease->operation;

    const std::vector<cgmath::Point3<double>>& outline = points;
    model::FaceFill fill;
    fill.fill = true;
    // An outline over edges that exist already (the last side of a box) still closes its face.
    fill.includeExisting = true;
    // The accept callback holds this by reference, so it must outlive every call that is given
    // fill.
    const PolylinePoints onOutline(outline);
    fill.accept = [&onOutline](std::span<const model::Edge> edges) {
      return std::ranges::all_of(edges, [&](const model::Edge& edge) {
        return onOutline.Contains(edge.Start().Position()) && onOutline.Contains(edge.End().Position());
      });
    };
    // Records whether this call created a face. A face that was there before keeps its side, since
    // only new ones are reversed below.
    bool madeFaces = false;
    if (circle) {
      auto added = context.AddCurve(operation, points, true, fill);
      if (!added) throw MakeModelError(added.error().message);
      madeFaces = added->madeFaces;
    } else {
      for (std::size_t i = 1; i < points.size(); ++i) {
        // Checked once per side, so that a long outline doesn't hold off a stop until it is
        // finished.
        call.CheckStop();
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
      // Looking at the faces of one edge is enough, because a face bounded by the whole outline
      // must also use its first edge.
      for (const model::Face& face : outlineEdges.front().Faces()) {
        const std::vector<model::EdgeUse> uses = face.OuterLoop().EdgeUses();
        // The outer loop must have as many uses as the outline has distinct edges, and each use
        // must be one of them. Inner loops are not compared, so a face with holes can match.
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
      // A negative dot product means the face looks away from the side the point order gives: a
      // sum of (0,0,12) against a normal of (0,0,-1) yields -12, so the face is reversed. A face
      // without a normal is left as it is.
      if (const auto normal = found->Normal(); normal && sx * normal->x + sy * normal->y + sz * normal->z < 0) {
        if (auto reversed = found->Reverse(operation); !reversed) {
          throw MakeModelError(reversed.error().message);
        }
      }
    }
    return call.MakeEntityKey(*found);
  });
}

// The polygons arrive flattened: counts {3, 4} with corners {0,1,2,0,2,3,4} describe the triangle
// 0,1,2 and the quadrilateral 0,2,3,4. Each polygon also has one slot, an index into the
// materials.
JSValue AddMesh(Call& call) {
  return Mutate(call, [&] {
    const TypedView<double> coordinates = ArgTypedArray<double>(call, 1, JS_TYPED_ARRAY_FLOAT64);
    const TypedView<std::uint32_t> counts = ArgTypedArray<std::uint32_t>(call, 2, JS_TYPED_ARRAY_UINT32);
    const TypedView<std::uint32_t> corners = ArgTypedArray<std::uint32_t>(call, 3, JS_TYPED_ARRAY_UINT32);
    const TypedView<std::int32_t> slots = ArgTypedArray<std::int32_t>(call, 4, JS_TYPED_ARRAY_INT32);
    const std::vector<model::Material> materials =
        ArgEntitiesOf<model::Material>(call, 5, model::EntityKind::Material, "Mesh materials must be Materials");
    if (coordinates.count % 3 != 0 || slots.count != counts.count) throw MakeRangeError(kMeshMismatch);
    // Sizes are tested before anything is copied out of the script's buffers.
    if (coordinates.count > 3 * kMaxMeshPoints || counts.count > kMaxMeshPolygons || corners.count > kMaxMeshCorners) {
      throw MakeRangeError("A mesh has at most " + std::to_string(kMaxMeshPoints) + " points, " +
                           std::to_string(kMaxMeshPolygons) + " polygons and " + std::to_string(kMaxMeshCorners) +
                           " corners; add it in parts");
    }
    const std::vector<double> xyz = coordinates.Copy();
    std::vector<cgmath::Point3<double>> points;
    points.reserve(xyz.size() / 3);
    // Testing i + 2 against the size, rather than subtracting from the size, keeps an empty list
    // from wrapping round.
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) points.push_back({xyz[i], xyz[i + 1], xyz[i + 2]});
    const std::vector<std::uint32_t> countList = counts.Copy();
    const std::vector<std::uint32_t> cornerList = corners.Copy();
    const std::vector<std::int32_t> slotList = slots.Copy();
    std::vector<model::MeshPolygon> polygons(countList.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < countList.size(); ++i) {
      // next never passes the end of the list, so the subtraction can't wrap. With 7 corners and
      // next at 5, a count of 4 exceeds the 2 left and is refused.
      if (countList[i] > cornerList.size() - next) throw MakeRangeError(kMeshMismatch);
      polygons[i].corners.assign(cornerList.begin() + next, cornerList.begin() + next + countList[i]);
      next += countList[i];
      // A negative slot leaves the polygon's material unset; with two materials, slots 0 and 1 are
      // valid and 2 is refused.
      if (slotList[i] >= 0) {
        if (static_cast<std::size_t>(slotList[i]) >= materials.size()) {
          throw MakeRangeError("A mesh polygon refers to a missing material");
        }
        polygons[i].material = materials[slotList[i]];
      }
    }
    model::Entities context = call.ArgContext(0);
    model::MeshOptions options;
    options.smoothAngle = call.ArgNumber(6);
    return MakeKeys(call, ModelResult(context.AddMesh(OperationOf(call), points, polygons, options)));
  });
}

JSValue FindFaces(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    const model::Edge edge = ArgEdge(call, 1);
    return MakeKeys(call, ModelResult(context.FindFaces(OperationOf(call), edge)));
  });
}

JSValue ReverseFace(Call& call) {
  return Mutate(call, [&] {
    ModelResult(ArgFace(call, 0).Reverse(OperationOf(call)));
    return JS_UNDEFINED;
  });
}

// The path's length and direction are not tested here; it reaches the model as the script gave it.
JSValue SweepFace(Call& call) {
  return Mutate(call, [&] {
    const std::vector<cgmath::Point3<double>> path = call.ArgPoints(1);
    const model::Face face = ArgFace(call, 0);
    ModelResult(model::SweepFace(face, OperationOf(call), path));
    return JS_UNDEFINED;
  });
}

JSValue Bevel(Call& call) {
  return Mutate(call, [&] {
    const std::vector<model::Edge> edges =
        ArgEntitiesOf<model::Edge>(call, 1, model::EntityKind::Edge, "Expected edges");
    // Fractions are dropped first, so 1.9 counts as 1. NaN equals none of the three values and is
    // refused, which also keeps the casts below within range.
    const double profile = std::trunc(call.ArgNumber(2));
    if (!(profile == 0 || profile == 1 || profile == 2)) throw MakeRangeError("Unknown bevel profile");
    model::BevelOptions options;
    options.profile = static_cast<model::BevelProfile>(static_cast<std::uint32_t>(profile));
    options.distance = call.ArgNumber(3);
    // Counts outside the model's range (NaN among them) go to it as 0 or one past the limit,
    // so that it refuses them with its own message.
    const double segments = std::trunc(call.ArgNumber(4));
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined. 3.7 has become 3 by now, while infinity takes the one-past-the-limit branch.
    options.segments = segments >= 1 && segments <= model::kMaxFilletSegments ? static_cast<std::int32_t>(segments)
                       : segments > model::kMaxFilletSegments                 ? model::kMaxFilletSegments + 1
                                                                              : 0;
    options.angle = call.ArgNumber(5);
    // Zero stands for no second distance and leaves the option unset.
    if (const double second = call.ArgNumber(6); second != 0) options.secondDistance = second;
    const std::vector<model::Face> faces =
        ArgEntitiesOf<model::Face>(call, 7, model::EntityKind::Face, "Expected faces");
    const model::Entities context = call.ArgContext(0);
    ModelResult(
        model::BevelEdges(context, OperationOf(call), edges, options, cgmath::Affine3<double>::Identity(), faces));
    return JS_UNDEFINED;
  });
}

}  // namespace scripting::natives
