// Component definitions, component instances and groups: names, the faces-camera flag, a
// definition's drawing context, a container's definition, transformation and material, and
// making a container's definition its own.
#include <variant>

#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/Readers.h"

namespace scripting::natives {
namespace {

// Gives scripts access to component definitions, component instances and groups. Getters resolve
// argument 0 to a live handle of the required kind and return a property as a string, a boolean,
// numbers or a key. Setters run inside Mutate, where they read their arguments before they edit,
// so a bad argument abandons the script operation with the model call not yet made. ReadContainer
// and EditContainer serve the natives that accept either a group or an instance.
model::ComponentDefinition ArgDefinition(const Call& call, std::uint64_t index) {
  return ArgOfKind<model::ComponentDefinition>(call, index, model::EntityKind::ComponentDefinition);
}

// The handle is rebuilt from the entity's state, id and kind, so the kind has to be tested first;
// nothing in this conversion would turn away another entity.
model::ComponentInstance ArgInstance(const Call& call, std::uint64_t index) {
  const model::Entity entity = call.ArgEntity(index);
  if (entity.Kind() != model::EntityKind::ComponentInstance) {
    throw MakeTypeError("Entity has the wrong type for this operation");
  }
  return model::ComponentInstance(entity.State(), entity.Id(), entity.Kind());
}

model::Group ArgGroup(const Call& call, std::uint64_t index) {
  return ArgOfKind<model::Group>(call, index, model::EntityKind::Group);
}

/// A group or a component instance, each as its own kind of handle.
std::variant<model::Group, model::ComponentInstance> ArgContainer(const Call& call, std::uint64_t index) {
  // A deleted entity is reported before its kind is looked at, so the script gets the deletion
  // error and not a complaint about the type.
  const model::Entity entity = call.ResolveEntity(index);
  if (!entity.IsValid()) throw MakeReferenceError("Entity has been deleted");
  if (entity.Kind() == model::EntityKind::Group) return model::Group(entity.State(), entity.Id());
  if (entity.Kind() == model::EntityKind::ComponentInstance) {
    return model::ComponentInstance(entity.State(), entity.Id(), entity.Kind());
  }
  throw MakeTypeError("Expected a Group or ComponentInstance");
}

// Writes the columns of the transform out row by row, the reverse of what Call::ArgTransform
// reads, so a script can pass the result straight back. A pure move by (5, 6, 7) gives 1,0,0,5,
// 0,1,0,6, 0,0,1,7.
JSValue MakeTransformation(const Call& call, const cgmath::Affine3<double>& t) {
  const double numbers[12] = {t.x_axis.x, t.y_axis.x,      t.z_axis.x, t.translation.x, t.x_axis.y, t.y_axis.y,
                              t.z_axis.y, t.translation.y, t.x_axis.z, t.y_axis.z,      t.z_axis.z, t.translation.z};
  return call.MakeNumbers(numbers);
}

/// The container's own read, through the group accessors for a group.
template <typename Read>
auto ReadContainer(const Call& call, Read read) {
  // std::visit needs one return type for both alternatives, so `read` may only use accessors that
  // return the same type on a group and on an instance.
  return std::visit([&](const auto& container) { return read(container); }, ArgContainer(call, 0));
}

/// The edit of a container (as the model's base handle) inside the script operation.
template <typename Edit>
JSValue EditContainer(Call& call, Edit edit) {
  return Mutate(call, [&] {
    // The argument is resolved inside Mutate, so a wrong or deleted container also abandons the
    // script operation. The explicit return type turns both alternatives into the common base
    // handle.
    const model::Container container =
        std::visit([](const auto& held) -> model::Container { return held; }, ArgContainer(call, 0));
    edit(container);
    return JS_UNDEFINED;
  });
}

}  // namespace

JSValue DefinitionName(Call& call) { return call.MakeString(ArgDefinition(call, 0).Name()); }

JSValue SetDefinitionName(Call& call) {
  return Mutate(call, [&] {
    const model::ComponentDefinition definition = ArgDefinition(call, 0);
    // The name is read into a local before the edit call, so a non-string throws before the
    // definition is touched.
    std::string name = call.ArgString(1);
    ModelResult(definition.SetName(OperationOf(call), std::move(name)));
    return JS_UNDEFINED;
  });
}

JSValue DefinitionFacingCamera(Call& call) { return MakeBool(ArgDefinition(call, 0).FacingCamera()); }

JSValue SetDefinitionFacingCamera(Call& call) {
  return Mutate(call, [&] {
    const model::ComponentDefinition definition = ArgDefinition(call, 0);
    // Only a real boolean is accepted; a missing argument throws and is not taken as false.
    const bool facing = call.ArgBool(1);
    ModelResult(definition.SetFacingCamera(OperationOf(call), facing));
    return JS_UNDEFINED;
  });
}

// The script receives a number for the definition's drawing context, and asking again while that
// context keeps its slot returns the same number.
JSValue DefinitionEntities(Call& call) { return call.MakeContextKey(ArgDefinition(call, 0).Entities()); }

JSValue InstanceName(Call& call) { return call.MakeString(ArgInstance(call, 0).Name()); }

JSValue SetInstanceName(Call& call) {
  return Mutate(call, [&] {
    const model::ComponentInstance instance = ArgInstance(call, 0);
    std::string name = call.ArgString(1);
    ModelResult(instance.SetName(OperationOf(call), std::move(name)));
    return JS_UNDEFINED;
  });
}

JSValue MakeInstanceUnique(Call& call) {
  return Mutate(call, [&] {
    // The object expression is evaluated before the call's arguments, so the instance is checked
    // before the operation is fetched.
    ModelResult(ArgInstance(call, 0).MakeUnique(OperationOf(call)));
    return JS_UNDEFINED;
  });
}

JSValue GroupName(Call& call) { return call.MakeString(ArgGroup(call, 0).Name()); }

JSValue MakeGroupUnique(Call& call) {
  return Mutate(call, [&] {
    ModelResult(ArgGroup(call, 0).MakeUnique(OperationOf(call)));
    return JS_UNDEFINED;
  });
}

JSValue SetGroupName(Call& call) {
  return Mutate(call, [&] {
    const model::Group group = ArgGroup(call, 0);
    std::string name = call.ArgString(1);
    ModelResult(group.SetName(OperationOf(call), std::move(name)));
    return JS_UNDEFINED;
  });
}

JSValue ContainerDefinition(Call& call) {
  // Several containers sharing a definition yield the same key, since keys are looked up by model
  // and entity id.
  return call.MakeEntityKey(ReadContainer(call, [](const auto& container) { return container.Definition(); }));
}

JSValue ContainerTransformation(Call& call) {
  return MakeTransformation(call,
                            ReadContainer(call, [](const auto& container) { return container.Transformation(); }));
}

JSValue SetContainerTransformation(Call& call) {
  return EditContainer(call, [&](const model::Container& container) {
    // The container has already been resolved here, so when both arguments are bad, the error for
    // argument 0 is the one reported.
    const cgmath::Affine3<double> transformation = call.ArgTransform(1);
    ModelResult(container.SetTransformation(OperationOf(call), transformation));
  });
}

JSValue TransformContainer(Call& call) {
  return EditContainer(call, [&](const model::Container& container) {
    // Argument 1 has the same twelve-number form as in SetContainerTransformation, but it goes to
    // the model's Transform and not to SetTransformation.
    const cgmath::Affine3<double> transformation = call.ArgTransform(1);
    ModelResult(container.Transform(OperationOf(call), transformation));
  });
}

JSValue ContainerMaterial(Call& call) {
  return MakeOptionalKey(call, ReadContainer(call, [](const auto& container) { return container.Material(); }));
}

JSValue SetContainerMaterial(Call& call) {
  return Mutate(call, [&] {
    // Argument 0 is read as a drawing element and not through ArgContainer, which is why this
    // setter uses Mutate directly and not EditContainer.
    const model::DrawingElement element = ArgDrawingElement(call, 0);
    std::optional<model::Material> material;
    // Only an explicit null leaves the material empty, and the empty value is then passed on to
    // the model. A missing argument is undefined, not null, so it goes to ArgMaterial like any
    // other value.
    if (!JS_IsNull(call.Arg(1))) material = ArgMaterial(call, 1);
    ModelResult(element.SetMaterial(OperationOf(call), material));
    return JS_UNDEFINED;
  });
}

}  // namespace scripting::natives
