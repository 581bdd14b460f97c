// Readers shared by native families: drawing elements, typed entities, colours, and the
// faces that a list of elements stands for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/FaceOccurrence.h"
#include "scripting/src/natives/Call.h"

namespace scripting {

/// Most faces and nested placements one AddFaceOccurrences call walks.
inline constexpr std::uint64_t kMaxFaceOccurrences = 1'048'576;

/// A live drawing element.
model::DrawingElement ArgDrawingElement(const Call& call, std::uint64_t index);
/// The live drawing elements of the real array at `index`, in the given order; another kind
/// of entity throws TypeError "Expected drawing elements".
std::vector<model::DrawingElement> ArgDrawingElements(const Call& call, std::uint64_t index);
/// A live drawing element lying directly in the active editing context.
model::DrawingElement ArgActiveElement(const Call& call, std::uint64_t index);

/// A live entity of exactly `kind`, as the handle type `T`.
template <typename T>
T ArgOfKind(const Call& call, std::uint64_t index, model::EntityKind kind) {
  const model::Entity entity = call.ArgEntity(index);
  if (entity.Kind() != kind) throw MakeTypeError("Entity has the wrong type for this operation");
  return T(entity.State(), entity.Id());
}

inline model::Layer ArgLayer(const Call& call, std::uint64_t index) {
  return ArgOfKind<model::Layer>(call, index, model::EntityKind::Layer);
}
inline model::Vertex ArgVertex(const Call& call, std::uint64_t index) {
  return ArgOfKind<model::Vertex>(call, index, model::EntityKind::Vertex);
}
inline model::Edge ArgEdge(const Call& call, std::uint64_t index) {
  return ArgOfKind<model::Edge>(call, index, model::EntityKind::Edge);
}
inline model::Face ArgFace(const Call& call, std::uint64_t index) {
  return ArgOfKind<model::Face>(call, index, model::EntityKind::Face);
}
inline model::Loop ArgLoop(const Call& call, std::uint64_t index) {
  return ArgOfKind<model::Loop>(call, index, model::EntityKind::Loop);
}
inline model::EdgeUse ArgEdgeUse(const Call& call, std::uint64_t index) {
  return ArgOfKind<model::EdgeUse>(call, index, model::EntityKind::EdgeUse);
}
inline model::ArcCurve ArgArcCurve(const Call& call, std::uint64_t index) {
  return ArgOfKind<model::ArcCurve>(call, index, model::EntityKind::ArcCurve);
}
inline model::Material ArgMaterial(const Call& call, std::uint64_t index) {
  return ArgOfKind<model::Material>(call, index, model::EntityKind::Material);
}
/// The live entities of the real array at `index`, each of exactly `kind`, as `T`; another
/// kind throws the TypeError `message`.
template <typename T>
std::vector<T> ArgEntitiesOf(const Call& call, std::uint64_t index, model::EntityKind kind, const char* message) {
  std::vector<T> typed;
  for (const model::Entity& entity : call.ArgEntities(index)) {
    if (entity.Kind() != kind) throw MakeTypeError(message);
    typed.emplace_back(entity.State(), entity.Id());
  }
  return typed;
}

/// The script operation a mutating native edits in; call only after the mutation gate.
inline model::ModelOperation& OperationOf(Call& call) { return *call.State().lease->operation; }

/// [x, y, z] of a vector.
inline JSValue MakeVector(const Call& call, const cgmath::Vector3<double>& vector) {
  const double values[3] = {vector.x, vector.y, vector.z};
  return call.MakeNumbers(values);
}

/// A live curve or arc curve.
model::Curve ArgCurve(const Call& call, std::uint64_t index);

/// Keys of `handles`, in order.
template <typename T>
JSValue MakeKeys(const Call& call, const std::vector<T>& handles) {
  const std::vector<model::Entity> entities(handles.begin(), handles.end());
  return call.MakeEntityKeys(entities);
}

/// The key of `handle`, or null.
template <typename T>
JSValue MakeOptionalKey(const Call& call, const std::optional<T>& handle) {
  return handle && handle->IsValid() ? call.MakeEntityKey(*handle) : JS_NULL;
}

/// The value of a model result; its error becomes a ModelError with the model's message.
template <typename T>
T ModelResult(std::expected<T, model::ModelError> result) {
  if (!result) throw MakeModelError(result.error().message);
  return std::move(*result);
}
inline void ModelResult(std::expected<void, model::ModelError> result) {
  if (!result) throw MakeModelError(result.error().message);
}

/// Bytes of a script's buffer, in place: valid until script code runs again.
struct ByteView {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;

  std::vector<std::uint8_t> Copy() const { return {bytes, bytes + size}; }
};

/// The bytes a typed array of exactly `type` views, without copying or running script code;
/// anything else, a detached buffer or a view outside its buffer throws the TypeError
/// `message`.
ByteView ArgTypedArrayBytes(const Call& call, std::uint64_t index, JSTypedArrayEnum type, const char* message);

/// The bytes of a Uint8Array or an ArrayBuffer, in place.
ByteView ArgByteArray(const Call& call, std::uint64_t index);

/// @name Data a native writes and bytes it returns
/// @{
/// The bytes argument `index` stands for: a string's UTF-8 bytes, else the bytes of a
/// Uint8Array or an ArrayBuffer (anything else throws that reader's TypeError).
std::string ArgData(const Call& call, std::uint64_t index);
/// A new Uint8Array holding a copy of `bytes`; JS_EXCEPTION when memory runs out.
JSValue MakeByteArray(const Call& call, std::string_view bytes);
/// @}

/// Four numbers, each from 0 to 1, as single precision.
std::array<float, 4> ArgColor(const Call& call, std::uint64_t index);

/// Replaces `occurrences` with the faces `elements` stand for: a face as it is (source 0),
/// a group or component instance with every face inside it to any depth, placed by the
/// transformations along the way and numbered by `sources` (an element's entity id to its
/// number, new ids numbered on). Walks with an explicit stack; more than
/// kMaxFaceOccurrences faces and placements throw a RangeError.
void AddFaceOccurrences(std::span<const model::DrawingElement> elements,
                        std::vector<model::FaceOccurrence>& occurrences,
                        std::unordered_map<std::uint64_t, std::uint64_t>& sources);

}  // namespace scripting
