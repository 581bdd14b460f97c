// Entity natives: kinds, adopting and releasing keys, ids, validity, deletion, and the
// hidden flag and layer of drawing elements.
#include <algorithm>
#include <array>
#include <cmath>

#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/Readers.h"

namespace scripting::natives {
namespace {

constexpr std::array<const char*, 16> kKindNames = {"Vertex",
                                                    "Edge",
                                                    "Curve",
                                                    "ArcCurve",
                                                    "Loop",
                                                    "EdgeUse",
                                                    "Face",
                                                    "ComponentDefinition",
                                                    "ComponentInstance",
                                                    "Group",
                                                    "Material",
                                                    "Guide",
                                                    "Text",
                                                    "LinearDimension",
                                                    "Layer",
                                                    "SectionPlane"};

JSValue KindName(Call& call, const EntityHandleRecord& record) {
  const std::size_t kind = KindIndex(record);
  // Atoms made once per engine: the name is handed out without a new string each time.
  JSAtom& atom = call.State().kindAtoms[kind];
  if (atom == JS_ATOM_NULL) {
    atom = JS_NewAtom(call.Context(), kind < kKindNames.size() ? kKindNames[kind] : "Entity");
    if (atom == JS_ATOM_NULL) return JS_EXCEPTION;
  }
  return JS_AtomToString(call.Context(), atom);
}

std::optional<std::uint32_t> SlotArg(Call& call, std::size_t size) {
  if (!JS_IsNumber(call.Arg(0))) throw MakeTypeError("Expected a number");
  double number = 0;
  JS_ToFloat64(call.Context(), &number, call.Arg(0));
  if (!(number >= 0 && number < static_cast<double>(size)) || number != std::floor(number)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(number);
}

}  // namespace

JSValue Kind(Call& call) { return KindName(call, call.ArgEntityRecord(0)); }

JSValue AdoptEntity(Call& call) {
  EntityHandleRecord& record = call.ArgEntityRecord(0);
  // A freed slot keeps its last handle for kind and entityId, but a wrapper made for it
  // would be handed out for the next entity given the slot.
  if (record.modelId == 0) throw MakeTypeError("Expected a Plenora entity");
  record.adopted = true;
  return KindName(call, record);
}

JSValue AdoptContext(Call& call) {
  if (const auto slot = SlotArg(call, call.State().contexts.size())) {
    call.State().contexts[*slot].adopted = true;
  }
  return JS_UNDEFINED;
}

JSValue ReleaseEntity(Call& call) {
  HostState& state = call.State();
  // A slot whose wrapper lives stays: the wrapper would be handed out for its next entity.
  if (const auto slot = SlotArg(call, state.entities.size());
      slot && (*slot >= state.wrappers.size() || state.wrappers[*slot] == nullptr)) {
    state.ReleaseEntityRecord(*slot);
  }
  return JS_UNDEFINED;
}

JSValue ReleaseContext(Call& call) {
  if (const auto slot = SlotArg(call, call.State().contexts.size())) {
    call.State().ReleaseContextRecord(*slot);
  }
  return JS_UNDEFINED;
}

JSValue EntityId(Call& call) {
  return call.MakeNumber(static_cast<double>(call.ArgEntityRecord(0).Current().Id().GetValue()));
}

/// followEntity(key, successor): the key reads the successor's entity while its own is
/// deleted, and the successor's entity answers with this key; false where the successor's key
/// already has a wrapper of its own.
JSValue FollowEntity(Call& call) {
  HostState& state = call.State();
  const model::Entity successor = call.ArgEntity(1);
  const std::uint32_t successorKey = *call.ArgSlot(1, state.entities.size());
  if (successorKey < state.wrappers.size() && state.wrappers[successorKey] != nullptr) return MakeBool(false);
  EntityHandleRecord& record = call.ArgEntityRecord(0);
  if (record.modelId != state.entities[successorKey].modelId || record.Current().IsValid()) return MakeBool(false);
  const std::uint32_t key = *call.ArgSlot(0, state.entities.size());
  record.successors.push_back(successor);
  state.entityIndex[{record.modelId, successor.Id().GetValue()}] = key;
  return MakeBool(true);
}

JSValue Valid(Call& call) { return MakeBool(call.ResolveEntity(0).IsValid()); }

JSValue Deleted(Call& call) { return MakeBool(call.ResolveEntity(0).IsDeleted()); }

JSValue Hidden(Call& call) { return MakeBool(ArgDrawingElement(call, 0).IsHidden()); }

JSValue SetHidden(Call& call) {
  return Mutate(call, [&] {
    const model::DrawingElement element = ArgDrawingElement(call, 0);
    const bool hidden = call.ArgBool(1);
    auto set = element.SetHidden(*call.State().lease->operation, hidden);
    if (!set) throw MakeModelError(set.error().message);
    return JS_UNDEFINED;
  });
}

JSValue Layer(Call& call) {
  const auto layer = ArgDrawingElement(call, 0).Layer();
  return layer ? call.MakeEntityKey(*layer) : JS_NULL;
}

JSValue SetLayer(Call& call) {
  return Mutate(call, [&] {
    const model::DrawingElement element = ArgDrawingElement(call, 0);
    std::optional<model::Layer> layer;
    if (!JS_IsNull(call.Arg(1))) layer = ArgLayer(call, 1);
    auto set = element.SetLayer(*call.State().lease->operation, layer);
    if (!set) throw MakeModelError(set.error().message);
    return JS_UNDEFINED;
  });
}

}  // namespace scripting::natives

namespace scripting {

std::span<const char* const> KindNames() { return natives::kKindNames; }

std::size_t KindIndex(const EntityHandleRecord& record) {
  return std::min<std::size_t>(static_cast<std::uint32_t>(record.handle.Kind()), natives::kKindNames.size());
}

}  // namespace scripting
