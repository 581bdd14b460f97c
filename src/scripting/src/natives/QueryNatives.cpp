// Questions about the model: bounds, entities by id, membership, solidity and volume,
// measures under a transformation, the editing path, rays and visibility.
#include <cmath>

#include "model/RayCast.h"
#include "model/Solids.h"
#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/Readers.h"

namespace scripting::natives {
namespace {

// Gives a flat array of six numbers, the minimum corner first and then the maximum. A missing box
// becomes null, which a script can tell from a box of no size at the origin.
JSValue MakeBox(const Call& call, const std::optional<cgmath::BBox3<double>>& box) {
  if (!box) return JS_NULL;
  const double values[6] = {box->min.x, box->min.y, box->min.z, box->max.x, box->max.y, box->max.z};
  return call.MakeNumbers(values);
}

}  // namespace

JSValue Bounds(Call& call) {
  const model::Entity entity = call.ArgEntity(0);
  model::Model& model = call.ModelOf();
  // Must run before the bounds are read below, since they may rest on derived data that earlier
  // edits left out of date.
  model.UpdateDerived();
  const auto element = entity.AsDrawingElement();
  // An entity that is no drawing element has no bounds and gives null, not an error.
  return MakeBox(call, element ? element->Bounds() : std::nullopt);
}

JSValue ContextBounds(Call& call) {
  const model::Entities context = call.ArgContext(0);
  call.ModelOf().UpdateDerived();
  return MakeBox(call, context.Bounds());
}

JSValue FindEntity(Call& call) {
  // The test below comes before the cast because converting a double outside the range of a 64-bit
  // unsigned integer is undefined. Its upper bound is 2 to the 64th, itself excluded, and the
  // negated form also turns NaN away. 2.5 gives null because its truncation is 2.
  const double number = call.ArgNumber(0);
  // Only whole numbers an id can hold become ids; anything else names nothing.
  if (!(number >= 0 && number < 18446744073709551616.0) || std::trunc(number) != number) return JS_NULL;
  const auto found = call.ModelOf().FindEntity(model::EntityId(static_cast<std::uint64_t>(number)));
  // An entity that is found but no longer valid gives the same null as an unknown id.
  return found && found->IsValid() ? call.MakeEntityKey(*found) : JS_NULL;
}

JSValue ContextContains(Call& call) {
  const model::Entities context = call.ArgContext(0);
  const model::Entity entity = call.ArgEntity(1);
  const auto element = entity.AsDrawingElement();
  // An entity that is no drawing element gives false.
  return MakeBool(element && context.Contains(*element));
}

JSValue ContextIsSolid(Call& call) { return MakeBool(model::IsSolid(call.ArgContext(0))); }

JSValue ContextVolume(Call& call) {
  // Read ahead of the context, so a bad transformation is reported before a bad context.
  const cgmath::Affine3<double> transformation = call.ArgTransform(1);
  const auto volume = model::SolidVolume(call.ArgContext(0), transformation);
  return volume ? call.MakeNumber(*volume) : JS_NULL;
}

JSValue FaceAreaIn(Call& call) {
  const cgmath::Affine3<double> transformation = call.ArgTransform(1);
  return call.MakeNumber(ArgFace(call, 0).Area(transformation));
}

JSValue EdgeLengthIn(Call& call) {
  const cgmath::Affine3<double> transformation = call.ArgTransform(1);
  return call.MakeNumber(ArgEdge(call, 0).Length(transformation));
}

JSValue ActivePath(Call& call) { return MakeKeys(call, call.Document().task.context.path.Steps()); }

// Casts from the model's root, not from the active path. The arguments are read last to first, so
// with several bad ones the highest index is reported.
JSValue Raytest(Call& call) {
  const model::InstancePath root = ModelResult(model::InstancePath::Root(call.ModelOf()));
  const bool includeHidden = call.ArgBool(2);
  const cgmath::Vector3<double> direction = call.ArgPoint(1).AsVector();
  const cgmath::Point3<double> origin = call.ArgPoint(0);
  const auto hit =
      ModelResult(model::CastRay(root, {origin, direction, 0.0},
                                 includeHidden ? model::HiddenGeometry::Included : model::HiddenGeometry::Excluded));
  if (!hit) return JS_NULL;
  JSContext* context = call.Context();
  JSValue result = JS_NewArray(context);
  // The layout is flat: the face key at 0, the point at 1 to 3, the distance at 4, then the path
  // steps from 5 on. A hit through two steps gives seven elements.
  std::uint32_t i = 0;
  // Setting a property takes over the value's reference, so the values made here are not freed.
  JS_SetPropertyUint32(context, result, i++, call.MakeEntityKey(hit->face));
  for (double value : {hit->point.x, hit->point.y, hit->point.z, hit->distance}) {
    JS_SetPropertyUint32(context, result, i++, call.MakeNumber(value));
  }
  for (const model::DrawingElement& step : hit->path.Steps()) {
    JS_SetPropertyUint32(context, result, i++, call.MakeEntityKey(step));
  }
  return result;
}

JSValue IsVisible(Call& call) {
  (void)call.Document();
  const std::vector<model::DrawingElement> elements = ArgDrawingElements(call, 0);
  model::Model& model = call.ModelOf();
  const model::InstancePath path = ModelResult(model::InstancePath::Make(model, elements));
  const bool showHiddenGeometry = call.ArgBool(1);
  const bool showHiddenObjects = call.ArgBool(2);
  // The two choices are independent bits: both give 0x101, hidden objects alone 0x100, neither 0.
  const std::uint32_t flags = (showHiddenGeometry ? 0x1u : 0u) | (showHiddenObjects ? 0x100u : 0u);
  return MakeBool(ModelResult(model.IsVisible(path, flags)));
}

}  // namespace scripting::natives
