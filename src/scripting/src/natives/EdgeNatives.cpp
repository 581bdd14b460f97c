// Edge and curve editing natives: curves, face intersections, weld, explode, collinear
// merges, vertex moves and merges, one vertex's position, and purging unused items.
#include <algorithm>

#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/Readers.h"

namespace scripting::natives {
namespace {

/// Faces at `index` paired with the transformations at `index + 1`.
std::vector<model::FaceOccurrence> ArgPlacedFaces(const Call& call, std::uint64_t index) {
  const std::vector<model::Face> faces =
      ArgEntitiesOf<model::Face>(call, index, model::EntityKind::Face, "intersectFaces requires Face values");
  const std::vector<cgmath::Affine3<double>> transforms = call.ArgTransforms(index + 1);
  // The loop below indexes both lists with one counter, so this check keeps it from reading past
  // the end of the transformations: three faces with two transformations throw.
  if (transforms.size() != faces.size()) throw MakeRangeError("intersectFaces needs one transformation per face");
  std::vector<model::FaceOccurrence> placed;
  placed.reserve(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) placed.push_back({faces[i], transforms[i], 0});
  return placed;
}

JSValue EdgeKeys(Call& call, std::span<const model::Edge> edges) {
  // MakeEntityKeys takes base entities, and a span of edges cannot be viewed as one, so the
  // handles are copied into a vector of the base type.
  const std::vector<model::Entity> entities(edges.begin(), edges.end());
  return call.MakeEntityKeys(entities);
}

}  // namespace

JSValue AddCurve(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    const std::vector<cgmath::Point3<double>> points = call.ArgPoints(1);
    if (points.size() < 2) throw MakeRangeError("A curve needs at least two points");
    const model::EdgeInsertionResult drawn =
        ModelResult(context.AddCurve(OperationOf(call), points, false, model::FaceFill{}));
    std::vector<model::Entity> curves;
    for (const model::Edge& edge : drawn.edges) {
      const std::optional<model::Curve> curve = edge.Curve();
      // The model reports edges but the script wants curves, and edges of one curve each name it.
      // A curve is added only the first time it is seen: edges on c1, c1, none and c2 give c1, c2,
      // in that order.
      if (curve && std::find(curves.begin(), curves.end(), model::Entity(*curve)) == curves.end()) {
        curves.push_back(*curve);
      }
    }
    return call.MakeEntityKeys(curves);
  });
}

JSValue IntersectFaces(Call& call) {
  return Mutate(call, [&] {
    // Arguments come in pairs: 1 and 2 are the first faces and their transformations, 3 and 4
    // those of the second set. Argument 0, the context, is read last.
    const std::vector<model::FaceOccurrence> faces = ArgPlacedFaces(call, 1);
    const std::vector<model::FaceOccurrence> others = ArgPlacedFaces(call, 3);
    model::Entities context = call.ArgContext(0);
    const std::vector<model::Edge> edges = ModelResult(context.IntersectFaces(OperationOf(call), faces, others));
    return EdgeKeys(call, edges);
  });
}

JSValue WeldEdges(Call& call) {
  return Mutate(call, [&] {
    const std::vector<model::Edge> edges =
        ArgEntitiesOf<model::Edge>(call, 1, model::EntityKind::Edge, "weld expects edges");
    model::Entities context = call.ArgContext(0);
    // A weld answers with one key, not a list as the other edge natives do.
    return call.MakeEntityKey(ModelResult(context.WeldEdges(OperationOf(call), edges)));
  });
}

JSValue Explode(Call& call) {
  return Mutate(call, [&] {
    std::vector<model::DrawingElement> containers;
    for (const model::Entity& entity : call.ArgEntities(1)) {
      // Every container is checked before the model is called, so a single wrong kind stops the
      // call with none of them exploded.
      if (entity.Kind() != model::EntityKind::Group && entity.Kind() != model::EntityKind::ComponentInstance) {
        throw MakeTypeError("explode expects groups and component instances");
      }
      // The base handle carries no drawing element type, so one is rebuilt from its state, id and
      // kind; the check above makes sure that the kind fits.
      containers.emplace_back(entity.State(), entity.Id(), entity.Kind());
    }
    model::Entities context = call.ArgContext(0);
    const std::vector<model::DrawingElement> elements = ModelResult(context.Explode(OperationOf(call), containers));
    const std::vector<model::Entity> entities(elements.begin(), elements.end());
    return call.MakeEntityKeys(entities);
  });
}

JSValue MergeCollinearEdges(Call& call) {
  return Mutate(call, [&] {
    const std::vector<model::Vertex> vertices =
        ArgEntitiesOf<model::Vertex>(call, 1, model::EntityKind::Vertex, "mergeCollinearEdges expects vertices");
    model::Entities context = call.ArgContext(0);
    // Script numbers are doubles, hence the cast of the count.
    return call.MakeNumber(static_cast<double>(ModelResult(context.MergeCollinearEdges(OperationOf(call), vertices))));
  });
}

JSValue MoveVertices(Call& call) {
  return Mutate(call, [&] {
    const std::vector<model::Vertex> vertices =
        ArgEntitiesOf<model::Vertex>(call, 1, model::EntityKind::Vertex, "moveVertices expects vertices");
    std::vector<cgmath::Vector3<double>> offsets;
    for (const cgmath::Point3<double>& offset : call.ArgPoints(2)) offsets.push_back(offset.AsVector());
    // Offsets and vertices are matched by position in their lists, so differing lengths leave some
    // vertex or offset without a partner and are refused before the edit.
    if (offsets.size() != vertices.size()) throw MakeRangeError("moveVertices needs one offset per vertex");
    model::Entities context = call.ArgContext(0);
    ModelResult(context.MoveVertices(OperationOf(call), vertices, offsets));
    return JS_UNDEFINED;
  });
}

JSValue MergeVertices(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    // Argument 1 survives and argument 2 is merged into it. Both have the same type, so exchanging
    // them would compile and keep the wrong vertex.
    const model::Vertex merged = ArgVertex(call, 2);
    const model::Vertex kept = ArgVertex(call, 1);
    ModelResult(context.MergeVertices(OperationOf(call), kept, merged));
    return JS_UNDEFINED;
  });
}

// Runs outside Mutate because it only reads.
JSValue VertexPosition(Call& call) { return call.MakePoint(ArgVertex(call, 0).Position()); }

// Moves a single vertex to an absolute position by way of MoveVertices, which works with offsets.
// No context argument is taken: the vertex supplies its own.
JSValue SetVertexPosition(Call& call) {
  return Mutate(call, [&] {
    const model::Vertex vertex = ArgVertex(call, 0);
    const cgmath::Point3<double> current = vertex.Position();
    const cgmath::Point3<double> target = call.ArgPoint(1);
    model::Entities context = vertex.Context();
    // The edit goes through this context, so a vertex without a valid one is refused here.
    if (!context.IsValid()) throw MakeReferenceError("Entity belongs to no drawing context");
    const model::Vertex moved[] = {vertex};
    // The offset is the target minus the current position: from (1, 2, 3) to (4, 2, 0) it is (3,
    // 0, -3). The one-element arrays match the list form that MoveVertices takes.
    const cgmath::Vector3<double> offsets[] = {target - current};
    ModelResult(context.MoveVertices(OperationOf(call), moved, offsets));
    return JS_UNDEFINED;
  });
}

JSValue PurgeUnused(Call& call) {
  return Mutate(call, [&] {
    const model::PurgeCounts counts = ModelResult(call.ModelOf().PurgeUnused(OperationOf(call)));
    // The result is a bare list of numbers, so this order is its only labelling: definitions,
    // materials, layers. Changing it changes what scripts read.
    const double numbers[] = {static_cast<double>(counts.definitions), static_cast<double>(counts.materials),
                              static_cast<double>(counts.layers)};
    return call.MakeNumbers(numbers);
  });
}

}  // namespace scripting::natives
