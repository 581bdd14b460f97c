// Reading vertices, edges, faces, loops, edge uses and curves; an edge's display flags and
// material; extruding a face.
#include "scene/FaceRenderVertices.h"
#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/Readers.h"

namespace scripting::natives {
namespace {

// Answers scripts' questions about a model's topology and makes a few edits to it. Every native
// reads its entity from argument 0, asks the model for one thing, and turns the answer into an
// entity key, an array, a number, a flag or null. The natives that change the model do their work
// inside Mutate, pass OperationOf(call) to the model call and send what it returns through
// ModelResult. The identity transform is what edge lengths and extrusions are given, so no
// placement or scale enters into them.
const cgmath::Affine3<double> kIdentity = cgmath::Affine3<double>::Identity();

}  // namespace

JSValue VertexEdges(Call& call) { return MakeKeys(call, ArgVertex(call, 0).Edges()); }

JSValue EdgeStart(Call& call) { return call.MakeEntityKey(ArgEdge(call, 0).Start()); }
JSValue EdgeEnd(Call& call) { return call.MakeEntityKey(ArgEdge(call, 0).End()); }
JSValue EdgeLength(Call& call) { return call.MakeNumber(ArgEdge(call, 0).Length(kIdentity)); }
JSValue EdgeSoft(Call& call) { return MakeBool(ArgEdge(call, 0).IsSoft()); }
JSValue EdgeSmooth(Call& call) { return MakeBool(ArgEdge(call, 0).IsSmooth()); }
JSValue EdgeFaces(Call& call) { return MakeKeys(call, ArgEdge(call, 0).Faces()); }
JSValue EdgeCurve(Call& call) { return MakeOptionalKey(call, ArgEdge(call, 0).Curve()); }
JSValue EdgeMaterial(Call& call) { return MakeOptionalKey(call, ArgEdge(call, 0).Material()); }

JSValue SetEdgeSoft(Call& call) {
  return Mutate(call, [&] {
    const model::Edge edge = ArgEdge(call, 0);
    const bool soft = call.ArgBool(1);
    // Both arguments are read before the model is called, so a bad flag throws while the edge is
    // still unchanged.
    ModelResult(edge.SetSoft(OperationOf(call), soft));
    return JS_UNDEFINED;
  });
}

JSValue SetEdgeSmooth(Call& call) {
  return Mutate(call, [&] {
    const model::Edge edge = ArgEdge(call, 0);
    const bool smooth = call.ArgBool(1);
    ModelResult(edge.SetSmooth(OperationOf(call), smooth));
    return JS_UNDEFINED;
  });
}

JSValue SetEdgeMaterial(Call& call) {
  return Mutate(call, [&] {
    const model::Edge edge = ArgEdge(call, 0);
    // Stays empty when the script passes null, and SetMaterial then receives no material.
    // Undefined is not null here and goes to ArgMaterial like any other value.
    std::optional<model::Material> material;
    if (!JS_IsNull(call.Arg(1))) material = ArgMaterial(call, 1);
    ModelResult(edge.SetMaterial(OperationOf(call), material));
    return JS_UNDEFINED;
  });
}

JSValue FaceNormal(Call& call) {
  const auto normal = ArgFace(call, 0).Normal();
  // The model may have no normal to give, and the script then sees null.
  return normal ? MakeVector(call, *normal) : JS_NULL;
}

JSValue FaceTriangles(Call& call) {
  const auto built = scene::BuildFaceRenderVertices(ArgFace(call, 0));
  // Thrown before the array exists, so there is no script value to free on this path.
  if (!built) throw MakeModelError(built.error().message);
  JSValue corners = JS_NewArray(call.Context());
  std::uint32_t i = 0;
  for (std::uint32_t index : built->indices) {
    // Shared positions are written out once per index: indices 0, 1, 2, 0, 2, 3 over four
    // positions give six points, with positions 0 and 2 repeated. The array takes over each
    // point's reference.
    JS_SetPropertyUint32(call.Context(), corners, i++, call.MakePoint(built->positions[index]));
  }
  return corners;
}

JSValue FaceOuterLoop(Call& call) { return call.MakeEntityKey(ArgFace(call, 0).OuterLoop()); }
JSValue FaceLoops(Call& call) { return MakeKeys(call, ArgFace(call, 0).Loops()); }
JSValue FaceMaterial(Call& call) { return MakeOptionalKey(call, ArgFace(call, 0).Material()); }

JSValue Extrude(Call& call) {
  return Mutate(call, [&] {
    const model::Face face = ArgFace(call, 0);
    const double distance = call.ArgNumber(1);
    const model::ExtrusionResult result = ModelResult(face.Extrude(OperationOf(call), distance, kIdentity));
    // The extrusion may report no face, so the key is an optional one.
    return MakeOptionalKey(call, result.face);
  });
}

JSValue LoopEdgeUses(Call& call) { return MakeKeys(call, ArgLoop(call, 0).EdgeUses()); }

JSValue LoopEdges(Call& call) {
  std::vector<model::Edge> edges;
  // One edge is added per use, in the order of the uses. An edge that the loop runs along twice is
  // therefore listed twice.
  for (const model::EdgeUse& use : ArgLoop(call, 0).EdgeUses()) edges.push_back(use.Edge());
  return MakeKeys(call, edges);
}

JSValue LoopFace(Call& call) { return call.MakeEntityKey(ArgLoop(call, 0).Face()); }

JSValue EdgeUseEdge(Call& call) { return call.MakeEntityKey(ArgEdgeUse(call, 0).Edge()); }
JSValue EdgeUseStart(Call& call) { return call.MakeEntityKey(ArgEdgeUse(call, 0).Start()); }
JSValue EdgeUseEnd(Call& call) { return call.MakeEntityKey(ArgEdgeUse(call, 0).End()); }
JSValue EdgeUseReversed(Call& call) { return MakeBool(ArgEdgeUse(call, 0).IsReversed()); }

JSValue CurveEdges(Call& call) { return MakeKeys(call, ArgCurve(call, 0).Edges()); }

JSValue ArcCenter(Call& call) { return call.MakePoint(ArgArcCurve(call, 0).Center()); }
JSValue ArcNormal(Call& call) { return MakeVector(call, ArgArcCurve(call, 0).Normal()); }
JSValue ArcXAxis(Call& call) { return MakeVector(call, ArgArcCurve(call, 0).XAxis()); }
JSValue ArcRadius(Call& call) { return call.MakeNumber(ArgArcCurve(call, 0).Radius()); }
// The angle is passed on in the model's own unit, with no conversion here.
JSValue ArcStartAngle(Call& call) { return call.MakeNumber(ArgArcCurve(call, 0).StartAngle()); }
JSValue ArcEndAngle(Call& call) { return call.MakeNumber(ArgArcCurve(call, 0).EndAngle()); }
JSValue ArcIsCircle(Call& call) { return MakeBool(ArgArcCurve(call, 0).IsCircle()); }

}  // namespace scripting::natives
