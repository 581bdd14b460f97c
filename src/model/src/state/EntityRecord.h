// Entity records: the kind, the deleted flag and the per-kind payload of one table slot.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Color.h"
#include "model/EntityKind.h"
#include "model/Id.h"
#include "model/ImageTexture.h"
#include "model/TextStyle.h"
#include "model/UvTransform.h"
#include "model/src/state/Boxed.h"
#include "model/src/state/EntityRecordIds.h"
#include "model/src/state/OptionalEntityId.h"
#include "model/src/state/SharedPluginData.h"

namespace model::detail {


/// Same map, both absent or empty, or equal pairs.
bool PluginDataEqual(const SharedPluginData& a, const SharedPluginData& b);
/// Same object, or the same image bytes and sizes.
bool TextureEqual(const std::shared_ptr<const ImageTexture>& a,
                  const std::shared_ptr<const ImageTexture>& b);

struct VertexData {
  cgmath::Point3<double> position;
  friend bool operator==(const VertexData&, const VertexData&) = default;
};

/// A zero direction makes a guide point.
struct GuideData {
  cgmath::Point3<double> point;
  cgmath::Vector3<double> direction;
  bool hidden = false;
  OptionalEntityId layer;
  friend bool operator==(const GuideData&, const GuideData&) = default;
};

/// `screen_position` is engaged only for screen text.
struct TextData {
  std::string text;
  cgmath::Point3<double> point;
  cgmath::Vector3<double> leader;
  std::optional<cgmath::Point2<double>> screen_position;
  bool hidden = false;
  OptionalEntityId layer;
  TextStyle style;
  friend bool operator==(const TextData&, const TextData&) = default;
};

struct DimensionData {
  cgmath::Point3<double> start;
  cgmath::Point3<double> end;
  cgmath::Vector3<double> offset;
  std::string text;
  bool hidden = false;
  OptionalEntityId layer;
  friend bool operator==(const DimensionData&, const DimensionData&) = default;
};

struct SectionPlaneData {
  cgmath::Plane3<double> plane;
  std::string name;
  std::string symbol;
  bool active = false;
  bool hidden = false;
  OptionalEntityId layer;
  friend bool operator==(const SectionPlaneData&, const SectionPlaneData&) = default;
};

struct EdgeData {
  EntityId start;
  EntityId end;
  OptionalEntityId material;
  OptionalEntityId curve;
  bool soft = false;
  bool smooth = false;
  bool hidden = false;
  SharedPluginData plugin_data;
  OptionalEntityId layer;
  friend bool operator==(const EdgeData& a, const EdgeData& b);
};

struct CurveData {
  std::vector<EntityId> edges;
  friend bool operator==(const CurveData&, const CurveData&) = default;
};

/// `x_axis` is the direction of angle 0; angles in radians.
struct ArcCurveData {
  std::vector<EntityId> edges;
  cgmath::Point3<double> center;
  double radius = 0.0;
  cgmath::Vector3<double> normal;
  cgmath::Vector3<double> x_axis;
  double start_angle = 0.0;
  double end_angle = 0.0;
  bool full_circle = false;
  friend bool operator==(const ArcCurveData&, const ArcCurveData&) = default;
};

/// A reversed use runs from the edge's end to its start.
struct EdgeUseData {
  EntityId edge;
  bool reversed = false;
  EntityId loop;
  EntityId face;
  friend bool operator==(const EdgeUseData&, const EdgeUseData&) = default;
};

/// A loop of up to four uses keeps them in the record.
struct LoopData {
  InlineIds<4> edge_uses;
  EntityId face;
  friend bool operator==(const LoopData&, const LoopData&) = default;
};

/// `loops` has the outer loop first; a face without holes keeps it in the record. Most faces
/// have no texture placement, so it sits behind a box.
struct FaceData {
  InlineIds<1> loops;
  OptionalEntityId material;
  bool hidden = false;
  BoxedOptional<UvTransform> texture_placement;
  SharedPluginData plugin_data;
  OptionalEntityId layer;
  friend bool operator==(const FaceData& a, const FaceData& b);
};

struct DefinitionData {
  std::string name;
  std::uint64_t context = 0;
  bool faces_camera = false;
  PluginDataMap plugin_data;
  friend bool operator==(const DefinitionData&, const DefinitionData&) = default;
};

/// Shared by component instances and groups.
struct ContainerData {
  std::string name;
  EntityId definition;
  cgmath::Affine3<double> transformation;
  OptionalEntityId material;
  bool hidden = false;
  PluginDataMap plugin_data;
  OptionalEntityId layer;
  friend bool operator==(const ContainerData&, const ContainerData&) = default;
};

struct MaterialData {
  std::string name;
  Color color;
  std::shared_ptr<const ImageTexture> texture;
  PluginDataMap plugin_data;
  friend bool operator==(const MaterialData& a, const MaterialData& b);
};

struct LayerData {
  std::string name;
  Color color;
  bool visible = true;
  friend bool operator==(const LayerData&, const LayerData&) = default;
};

/// What a deleted entity keeps once its payload is released.
struct EmptyPayload {
  friend bool operator==(const EmptyPayload&, const EmptyPayload&) = default;
};

/// Alternatives 0 to 15; kinds 8 and 9 share alternative 12. Comparison is field-wise and
/// exact (a NaN makes payloads unequal). The payloads larger than an edge's belong to rare
/// kinds and sit behind a box, so that a record of the common kinds stays small.
using EntityPayload =
    std::variant<VertexData, Boxed<GuideData>, Boxed<TextData>, Boxed<DimensionData>,
                 Boxed<SectionPlaneData>, EdgeData, CurveData, Boxed<ArcCurveData>, EdgeUseData,
                 LoopData, FaceData, Boxed<DefinitionData>, Boxed<ContainerData>,
                 Boxed<MaterialData>, LayerData, EmptyPayload>;

inline constexpr std::size_t kEmptyPayloadIndex = 15;

/// The payload alternative a live record of `kind` holds.
std::size_t PayloadIndexOf(EntityKind kind);

/// Whether payload `T` sits behind a box in `EntityPayload`.
template <typename T>
inline constexpr bool kBoxedPayload =
    std::is_same_v<T, GuideData> || std::is_same_v<T, TextData> || std::is_same_v<T, DimensionData> ||
    std::is_same_v<T, SectionPlaneData> || std::is_same_v<T, ArcCurveData> ||
    std::is_same_v<T, DefinitionData> || std::is_same_v<T, ContainerData> ||
    std::is_same_v<T, MaterialData>;

/// The alternative of `EntityPayload` that holds payload `T`.
template <typename T>
using PayloadSlot = std::conditional_t<kBoxedPayload<T>, Boxed<T>, T>;

/// The payload itself, through its box where it has one.
template <typename T>
T& Unboxed(T& payload) {
  return payload;
}
template <typename T>
const T& Unboxed(const T& payload) {
  return payload;
}
template <typename T>
T& Unboxed(Boxed<T>& payload) {
  return payload.Get();
}
template <typename T>
const T& Unboxed(const Boxed<T>& payload) {
  return payload.Get();
}

/// std::get_if for payloads: `T` when `payload` holds it, else null.
template <typename T>
T* PayloadIf(EntityPayload* payload) {
  auto* slot = std::get_if<PayloadSlot<T>>(payload);
  return slot != nullptr ? &Unboxed(*slot) : nullptr;
}
template <typename T>
const T* PayloadIf(const EntityPayload* payload) {
  const auto* slot = std::get_if<PayloadSlot<T>>(payload);
  return slot != nullptr ? &Unboxed(*slot) : nullptr;
}

/// std::get for payloads: throws std::bad_variant_access when `payload` holds another.
template <typename T>
T& PayloadAs(EntityPayload& payload) {
  return Unboxed(std::get<PayloadSlot<T>>(payload));
}
template <typename T>
const T& PayloadAs(const EntityPayload& payload) {
  return Unboxed(std::get<PayloadSlot<T>>(payload));
}

template <typename T>
bool HoldsPayload(const EntityPayload& payload) {
  return std::holds_alternative<PayloadSlot<T>>(payload);
}

/// std::visit for payloads: `visitor` sees each payload itself, never its box.
template <typename Visitor>
decltype(auto) VisitPayload(Visitor&& visitor, EntityPayload& payload) {
  return std::visit([&](auto& slot) -> decltype(auto) { return visitor(Unboxed(slot)); }, payload);
}
template <typename Visitor>
decltype(auto) VisitPayload(Visitor&& visitor, const EntityPayload& payload) {
  return std::visit([&](const auto& slot) -> decltype(auto) { return visitor(Unboxed(slot)); },
                    payload);
}

/// The bytes a payload keeps in its boxes beyond the record itself (a boxed payload, a
/// face's texture placement); 0 for none.
std::size_t BoxedPayloadBytes(const EntityPayload& payload);

/// The payload comes first and may share its bytes: the flag and the kind sit in the
/// variant's tail padding, after its index, so they cost the record nothing.
struct EntityRecord {
  EntityRecord() = default;
  EntityRecord(EntityKind kind, std::uint8_t deleted, EntityPayload payload)
      : payload(std::move(payload)), deleted(deleted), kind(kind) {}

  [[no_unique_address]] EntityPayload payload{EmptyPayload{}};
  std::uint8_t deleted = 0;
  EntityKind kind = EntityKind::Vertex;

  bool IsDeleted() const { return deleted != 0; }
};

}  // namespace model::detail
