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
#include "model/src/state/CompactEntityId.h"
#include "model/src/state/CompactIds.h"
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

/// The fields most edges leave unset.
struct EdgeExtras {
  OptionalEntityId material;
  OptionalEntityId curve;
  SharedPluginData plugin_data;
  OptionalEntityId layer;
  bool IsUnset() const { return !material && !curve && !plugin_data && !layer; }
  friend bool operator==(const EdgeExtras& a, const EdgeExtras& b);
};

/// Few edges set a material, curve, plugin data or layer: those sit behind one box that an
/// edge without any of them does without.
struct EdgeData {
  CompactEntityId start;
  CompactEntityId end;
  bool soft = false;
  bool smooth = false;
  bool hidden = false;
  RareFields<EdgeExtras> extras;

  /// An edge with every field given.
  static EdgeData With(EntityId start, EntityId end, OptionalEntityId material, OptionalEntityId curve,
                       bool soft, bool smooth, bool hidden, SharedPluginData pluginData,
                       OptionalEntityId layer) {
    EdgeData edge{start, end, soft, smooth, hidden, {}};
    if (material) edge.SetMaterial(material);
    if (curve) edge.SetCurve(curve);
    if (pluginData) edge.SetPluginData(std::move(pluginData));
    if (layer) edge.SetLayer(layer);
    return edge;
  }

  const OptionalEntityId& Material() const { return extras.Get().material; }
  const OptionalEntityId& Curve() const { return extras.Get().curve; }
  const SharedPluginData& PluginData() const { return extras.Get().plugin_data; }
  const OptionalEntityId& Layer() const { return extras.Get().layer; }
  void SetMaterial(OptionalEntityId id) { extras.Set(&EdgeExtras::material, id); }
  void SetCurve(OptionalEntityId id) { extras.Set(&EdgeExtras::curve, id); }
  void SetPluginData(SharedPluginData data) { extras.Set(&EdgeExtras::plugin_data, std::move(data)); }
  void SetLayer(OptionalEntityId id) { extras.Set(&EdgeExtras::layer, id); }
  friend bool operator==(const EdgeData&, const EdgeData&) = default;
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
  CompactEntityId edge;
  CompactEntityId loop;
  CompactEntityId face;
  bool reversed = false;
  friend bool operator==(const EdgeUseData&, const EdgeUseData&) = default;
};

/// A loop of up to four uses keeps them in the record, beside its face.
struct LoopData {
  CompactIds<4> edge_uses;
  CompactEntityId face;
  friend bool operator==(const LoopData&, const LoopData&) = default;
};

/// The fields most faces leave unset.
struct FaceExtras {
  OptionalEntityId material;
  std::optional<UvTransform> texture_placement;
  SharedPluginData plugin_data;
  OptionalEntityId layer;
  bool IsUnset() const { return !material && !texture_placement && !plugin_data && !layer; }
  friend bool operator==(const FaceExtras& a, const FaceExtras& b);
};

/// `loops` has the outer loop first; a face without holes keeps it in the record. Few faces
/// set a material, texture placement, plugin data or layer: those sit behind one box that a
/// face without any of them does without.
struct FaceData {
  InlineIds<1> loops;
  bool hidden = false;
  RareFields<FaceExtras> extras;

  /// A face with every field given.
  static FaceData With(InlineIds<1> loops, OptionalEntityId material, bool hidden,
                       std::optional<UvTransform> texturePlacement, SharedPluginData pluginData,
                       OptionalEntityId layer) {
    FaceData face{std::move(loops), hidden, {}};
    if (material) face.SetMaterial(material);
    if (texturePlacement) face.SetTexturePlacement(std::move(texturePlacement));
    if (pluginData) face.SetPluginData(std::move(pluginData));
    if (layer) face.SetLayer(layer);
    return face;
  }

  const OptionalEntityId& Material() const { return extras.Get().material; }
  const std::optional<UvTransform>& TexturePlacement() const { return extras.Get().texture_placement; }
  const SharedPluginData& PluginData() const { return extras.Get().plugin_data; }
  const OptionalEntityId& Layer() const { return extras.Get().layer; }
  void SetMaterial(OptionalEntityId id) { extras.Set(&FaceExtras::material, id); }
  void SetTexturePlacement(std::optional<UvTransform> placement) {
    extras.Set(&FaceExtras::texture_placement, std::move(placement));
  }
  void SetPluginData(SharedPluginData data) { extras.Set(&FaceExtras::plugin_data, std::move(data)); }
  void SetLayer(OptionalEntityId id) { extras.Set(&FaceExtras::layer, id); }
  friend bool operator==(const FaceData&, const FaceData&) = default;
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

/// Payloads with a layer or a material, held as a field of their own or, for edges and faces,
/// among the rare fields. Generic code reads and writes them through the calls below, so that
/// no kind is passed over for keeping the field elsewhere.
template <typename T>
concept HasLayerField =
    std::is_same_v<T, EdgeData> || std::is_same_v<T, FaceData> || requires(T& data) { data.layer; };
template <typename T>
concept HasMaterialField =
    std::is_same_v<T, EdgeData> || std::is_same_v<T, FaceData> || requires(T& data) { data.material; };

template <HasLayerField T>
const OptionalEntityId& ElementLayer(const T& data) {
  if constexpr (requires { data.Layer(); }) {
    return data.Layer();
  } else {
    return data.layer;
  }
}
template <HasLayerField T>
void SetElementLayer(T& data, std::optional<EntityId> layer) {
  if constexpr (requires { data.SetLayer(layer); }) {
    data.SetLayer(layer);
  } else {
    data.layer = layer;
  }
}
template <HasMaterialField T>
const OptionalEntityId& ElementMaterial(const T& data) {
  if constexpr (requires { data.Material(); }) {
    return data.Material();
  } else {
    return data.material;
  }
}
template <HasMaterialField T>
void SetElementMaterial(T& data, std::optional<EntityId> material) {
  if constexpr (requires { data.SetMaterial(material); }) {
    data.SetMaterial(material);
  } else {
    data.material = material;
  }
}

/// What a deleted entity keeps once its payload is released.
struct EmptyPayload {
  friend bool operator==(const EmptyPayload&, const EmptyPayload&) = default;
};

/// Alternatives 0 to 15; kinds 8 and 9 share alternative 12. Comparison is field-wise and
/// exact (a NaN makes payloads unequal). The payloads larger than a vertex's belong to rare
/// kinds and sit behind a box, so that a record of the common kinds stays small.
using EntityPayload =
    std::variant<VertexData, Boxed<GuideData>, Boxed<TextData>, Boxed<DimensionData>,
                 Boxed<SectionPlaneData>, EdgeData, CurveData, Boxed<ArcCurveData>, EdgeUseData,
                 LoopData, FaceData, Boxed<DefinitionData>, Boxed<ContainerData>,
                 Boxed<MaterialData>, Boxed<LayerData>, EmptyPayload>;

inline constexpr std::size_t kEmptyPayloadIndex = 15;

/// The payload alternative a live record of `kind` holds.
std::size_t PayloadIndexOf(EntityKind kind);

/// Whether payload `T` sits behind a box in `EntityPayload`.
template <typename T>
inline constexpr bool kBoxedPayload =
    std::is_same_v<T, GuideData> || std::is_same_v<T, TextData> || std::is_same_v<T, DimensionData> ||
    std::is_same_v<T, SectionPlaneData> || std::is_same_v<T, ArcCurveData> ||
    std::is_same_v<T, DefinitionData> || std::is_same_v<T, ContainerData> ||
    std::is_same_v<T, MaterialData> || std::is_same_v<T, LayerData>;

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

/// The bytes a payload keeps in its boxes beyond the record itself (a boxed payload, an edge's
/// or a face's rare fields, the heap ids of a loop or face); 0 for none.
std::size_t BoxedPayloadBytes(const EntityPayload& payload);

/// The payload comes first and may share its bytes: the flag and the kind sit in the
/// variant's tail padding, after its index, so they cost the record nothing. The payload is
/// reached only through the calls below, so that where and how a record keeps it stays the
/// record's own concern.
struct EntityRecord {
 public:
  EntityRecord() = default;
  EntityRecord(EntityKind kind, std::uint8_t deleted, EntityPayload payload)
      : payload_(std::move(payload)), deleted(deleted), kind(kind) {}

  /// The payload as `T`: throws std::bad_variant_access when the record holds another.
  template <typename T>
  T& As() {
    return PayloadAs<T>(payload_);
  }
  template <typename T>
  const T& As() const {
    return PayloadAs<T>(payload_);
  }
  /// The payload as `T` when the record holds one, else null.
  template <typename T>
  T* If() {
    return PayloadIf<T>(&payload_);
  }
  template <typename T>
  const T* If() const {
    return PayloadIf<T>(&payload_);
  }
  template <typename T>
  bool Holds() const {
    return HoldsPayload<T>(payload_);
  }
  /// Shows `visitor` the payload itself, never its box.
  template <typename Visitor>
  decltype(auto) Visit(Visitor&& visitor) {
    return VisitPayload(std::forward<Visitor>(visitor), payload_);
  }
  template <typename Visitor>
  decltype(auto) Visit(Visitor&& visitor) const {
    return VisitPayload(std::forward<Visitor>(visitor), payload_);
  }

  const EntityPayload& Payload() const { return payload_; }
  /// The payload to change in place, for code that treats every kind alike.
  EntityPayload& MutablePayload() { return payload_; }
  std::size_t PayloadIndex() const { return payload_.index(); }
  void SetPayload(EntityPayload payload) { payload_ = std::move(payload); }
  /// Puts a `T` made from `args` in place of the payload; returns it.
  template <typename T, typename... Args>
  T& EmplacePayload(Args&&... args) {
    return Unboxed(payload_.emplace<PayloadSlot<T>>(std::forward<Args>(args)...));
  }
  /// Moves the payload out, leaving an empty one.
  EntityPayload TakePayload() { return std::exchange(payload_, EmptyPayload{}); }

 private:
  [[no_unique_address]] EntityPayload payload_{EmptyPayload{}};

 public:
  std::uint8_t deleted = 0;
  EntityKind kind = EntityKind::Vertex;

  bool IsDeleted() const { return deleted != 0; }
  EntityKind Kind() const { return kind; }
  std::uint8_t Deleted() const { return deleted; }
};

/// How the entity table keeps an edge use, its most numerous kind, in half a record: the
/// payload's fields, the deleted flag and whether the payload is there (a deleted use's is
/// released); the kind goes without saying. The flags sit in the payload's tail padding.
struct EdgeUseSlot {
  [[no_unique_address]] EdgeUseData data;
  std::uint8_t deleted = 0;
  std::uint8_t present = 0;
};

static_assert(sizeof(EdgeUseSlot) == 16, "an edge use takes half a record");
static_assert(sizeof(EntityRecord) == 32 && alignof(EntityRecord) % 4 == 0 && alignof(EdgeUseSlot) % 2 == 0,
              "record handles keep their form in the two low bits of the address");

}  // namespace model::detail
