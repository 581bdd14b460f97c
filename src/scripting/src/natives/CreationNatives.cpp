// Creating groups, components, instances, guides, texts, dimensions and section planes in a
// drawing context; erasing, transforming and copying its elements.
#include "model/TextStyle.h"
#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/Readers.h"

namespace scripting::natives {
namespace {

/// The text style of every text a script creates: the default face, 14 pixels, dark grey.
model::TextStyle DefaultTextStyle() {
  model::TextStyle style;
  style.font = "";
  style.size = 14.0;
  style.color = {0.12f, 0.12f, 0.12f, 1.0f};
  return style;
}

// Directions, leaders, offsets and normals arrive in the same form as positions: the argument is
// read as a point and its coordinates are taken over as a vector.
cgmath::Vector3<double> ArgVector(const Call& call, std::uint64_t index) { return call.ArgPoint(index).AsVector(); }

}  // namespace

JSValue AddGroup(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    const std::vector<model::DrawingElement> elements = ArgDrawingElements(call, 1);
    // The list decides the model call: without elements AddGroup is used, which takes none;
    // otherwise MakeGroup receives the listed ones. Both lead to one group, so the script gets a
    // single key either way.
    const model::Group group = elements.empty() ? ModelResult(context.AddGroup(OperationOf(call)))
                                                : ModelResult(context.MakeGroup(OperationOf(call), elements));
    return call.MakeEntityKey(group);
  });
}

JSValue AddComponent(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    const std::vector<model::DrawingElement> elements = ArgDrawingElements(call, 1);
    std::string name = call.ArgString(2);
    // The name is moved, so it must not be used after this call. The elements and the name were
    // read into locals first, which means the model is reached only once the arguments have been
    // converted.
    return call.MakeEntityKey(ModelResult(context.AddComponent(OperationOf(call), elements, std::move(name))));
  });
}

JSValue AddInstance(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    const auto definition = ArgOfKind<model::ComponentDefinition>(call, 1, model::EntityKind::ComponentDefinition);
    const cgmath::Affine3<double> transformation = call.ArgTransform(2);
    return call.MakeEntityKey(ModelResult(context.AddInstance(OperationOf(call), definition, transformation)));
  });
}

JSValue AddGuide(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    // Each argument gets its own local because C++ leaves the order in which a call's arguments
    // are evaluated unspecified. Reading them inside the AddGuide call would leave open which of
    // two bad arguments is reported.
    const cgmath::Vector3<double> direction = ArgVector(call, 2);
    const cgmath::Point3<double> position = call.ArgPoint(1);
    return call.MakeEntityKey(ModelResult(context.AddGuide(OperationOf(call), position, direction)));
  });
}

JSValue AddText(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    // Script order is label 1, point 2, leader 3, while the reads run from the last to the first.
    // The model call takes them in yet another order, so match by name and not by position.
    const cgmath::Vector3<double> leader = ArgVector(call, 3);
    const cgmath::Point3<double> point = call.ArgPoint(2);
    std::string label = call.ArgString(1);
    return call.MakeEntityKey(
        ModelResult(context.AddText(OperationOf(call), std::move(label), point, leader, DefaultTextStyle())));
  });
}

JSValue AddScreenText(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    // Argument 2 is x and argument 3 is y. Both are plain doubles, so swapping the indices would
    // still compile and only misplace the text.
    const double y = call.ArgNumber(3);
    const double x = call.ArgNumber(2);
    std::string label = call.ArgString(1);
    return call.MakeEntityKey(
        ModelResult(context.AddScreenText(OperationOf(call), std::move(label), {x, y}, DefaultTextStyle())));
  });
}

JSValue AddLinearDimension(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    // Arguments 1 to 4 are start, end, offset and text, read here from 4 down to 1. Start and end
    // share a type, so the compiler cannot catch a mix-up.
    std::string text = call.ArgString(4);
    const cgmath::Vector3<double> offset = ArgVector(call, 3);
    const cgmath::Point3<double> end = call.ArgPoint(2);
    const cgmath::Point3<double> start = call.ArgPoint(1);
    return call.MakeEntityKey(
        ModelResult(context.AddLinearDimension(OperationOf(call), start, end, offset, std::move(text))));
  });
}

JSValue AddSectionPlane(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    const cgmath::Point3<double> point = call.ArgPoint(1);
    const cgmath::Vector3<double> normal = ArgVector(call, 2);
    // Argument 3 is the name and 4 the symbol; both are strings, so only these indices keep them
    // apart.
    std::string symbol = call.ArgString(4);
    std::string name = call.ArgString(3);
    // The comparison is negated so that NaN is refused too: NaN > 0 is false, and the negation
    // throws. A normal of (0, 0, 0.5) gives 0.25 and passes; (0, 0, 0) gives 0 and throws before
    // the model is called.
    if (!(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z > 0)) {
      throw MakeRangeError("A section plane needs a nonzero normal");
    }
    return call.MakeEntityKey(
        ModelResult(context.AddSectionPlane(OperationOf(call), point, normal, std::move(name), std::move(symbol))));
  });
}

JSValue Erase(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    const model::Entity entity = call.ArgEntity(1);
    // There is no value to hand back; ModelResult is applied for the refusal alone, which
    // TryEraseEdges below turns into false instead.
    ModelResult(context.Erase(OperationOf(call), entity));
    return JS_UNDEFINED;
  });
}

JSValue EraseEdges(Call& call) {
  return Mutate(call, [&] {
    const std::vector<model::Edge> edges =
        ArgEntitiesOf<model::Edge>(call, 1, model::EntityKind::Edge, "eraseEdges requires Edge values");
    model::Entities context = call.ArgContext(0);
    ModelResult(context.EraseEdges(OperationOf(call), edges));
    return JS_UNDEFINED;
  });
}

JSValue TryEraseEdges(Call& call) {
  return Mutate(call, [&] {
    // The edges are converted exactly as in EraseEdges, message included, so the two natives
    // differ only in how they treat the model's refusal.
    const std::vector<model::Edge> edges =
        ArgEntitiesOf<model::Edge>(call, 1, model::EntityKind::Edge, "eraseEdges requires Edge values");
    model::Entities context = call.ArgContext(0);
    // A refused erase changes nothing, so the operation stays open for the next edit.
    return MakeBool(context.EraseEdges(OperationOf(call), edges).has_value());
  });
}

JSValue TransformEntities(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    const cgmath::Affine3<double> transformation = call.ArgTransform(1);
    const std::vector<model::DrawingElement> elements = ArgDrawingElements(call, 2);
    // With nothing to transform the model is not called at all and the script gets false; true
    // therefore means that a transformation was applied.
    if (elements.empty()) return MakeBool(false);
    ModelResult(context.TransformEntities(OperationOf(call), elements, transformation));
    return MakeBool(true);
  });
}

JSValue CopyEntities(Call& call) {
  return Mutate(call, [&] {
    model::Entities context = call.ArgContext(0);
    const cgmath::Affine3<double> transformation = call.ArgTransform(1);
    const std::vector<model::DrawingElement> elements = ArgDrawingElements(call, 2);
    // Unlike TransformEntities there is no early return: an empty list goes to the model as well,
    // and the script gets keys for whatever elements the copy yields.
    return MakeKeys(call, ModelResult(context.CopyEntities(OperationOf(call), elements, transformation)));
  });
}

}  // namespace scripting::natives
