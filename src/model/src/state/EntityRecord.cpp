// Payload equality rules and the payload alternative of each kind.
#include "model/src/state/EntityRecord.h"

#include <type_traits>

#include "model/src/values/KindTable.h"

namespace model::detail {

bool PluginDataEqual(const SharedPluginData& a, const SharedPluginData& b) {
  if (a == b) return true;
  const bool aEmpty = !a || a->empty();
  const bool bEmpty = !b || b->empty();
  if (aEmpty || bEmpty) return aEmpty && bEmpty;
  return *a == *b;
}

bool TextureEqual(const std::shared_ptr<const ImageTexture>& a,
                  const std::shared_ptr<const ImageTexture>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

bool operator==(const EdgeExtras& a, const EdgeExtras& b) {
  return a.material == b.material && a.curve == b.curve && PluginDataEqual(a.plugin_data, b.plugin_data) &&
         a.layer == b.layer;
}

bool operator==(const FaceExtras& a, const FaceExtras& b) {
  return a.material == b.material && a.texture_placement == b.texture_placement &&
         PluginDataEqual(a.plugin_data, b.plugin_data) && a.layer == b.layer;
}

bool operator==(const MaterialData& a, const MaterialData& b) {
  return a.name == b.name && a.color == b.color && TextureEqual(a.texture, b.texture) &&
         a.plugin_data == b.plugin_data;
}

// The table walks of the face cache, the validator and the edits are bound by memory: at
// 100,000 faces the records do not fit the cache, and a record read costs the cache lines
// the record spans (one or two at this size, four or five at 240 bytes). Payloads larger
// than a vertex's are boxed to keep it so, edges, edge uses and loops hold their ids in 4
// bytes (a loop up to four uses in the record), and a face's one loop slot holds its list's
// heap block too; a field that
// grows a common payload should be boxed, or this figure raised knowingly. The record's
// order matters: the deleted flag and the kind come after the payload, so they fill its
// tail padding.
static_assert(sizeof(LoopData) <= sizeof(VertexData), "a loop of four uses fits the record");
static_assert(sizeof(EntityRecord) <= 32, "entity records stay small for the table walks");

std::size_t PayloadIndexOf(EntityKind kind) {
  const KindRow* row = FindKindRow(kind);
  return row != nullptr ? row->payload : kEmptyPayloadIndex;
}

std::size_t BoxedPayloadBytes(const EntityPayload& payload) {
  return std::visit(
      [](const auto& slot) -> std::size_t {
        using Slot = std::decay_t<decltype(slot)>;
        if constexpr (std::is_same_v<Slot, LoopData>) {
          return slot.edge_uses.HeapBytes();
        } else if constexpr (requires { slot.Owns(); }) {
          return slot.Owns() ? sizeof(std::decay_t<decltype(slot.Get())>) : 0;
        } else if constexpr (std::is_same_v<Slot, EdgeData>) {
          return slot.extras.Owns() ? sizeof(EdgeExtras) : 0;
        } else if constexpr (std::is_same_v<Slot, FaceData>) {
          return (slot.extras.Owns() ? sizeof(FaceExtras) : 0) + slot.loops.HeapBytes();
        } else {
          return 0;
        }
      },
      payload);
}

namespace {

template <EntityKind kind, typename Payload>
constexpr bool kPayloadColumnHolds =
    std::is_same_v<std::variant_alternative_t<kKindTable[ToIndex(kind)].payload, EntityPayload>,
                   PayloadSlot<Payload>>;

static_assert(kPayloadColumnHolds<EntityKind::Vertex, VertexData> &&
              kPayloadColumnHolds<EntityKind::Edge, EdgeData> &&
              kPayloadColumnHolds<EntityKind::Curve, CurveData> &&
              kPayloadColumnHolds<EntityKind::ArcCurve, ArcCurveData> &&
              kPayloadColumnHolds<EntityKind::Loop, LoopData> &&
              kPayloadColumnHolds<EntityKind::EdgeUse, EdgeUseData> &&
              kPayloadColumnHolds<EntityKind::Face, FaceData> &&
              kPayloadColumnHolds<EntityKind::ComponentDefinition, DefinitionData> &&
              kPayloadColumnHolds<EntityKind::ComponentInstance, ContainerData> &&
              kPayloadColumnHolds<EntityKind::Group, ContainerData> &&
              kPayloadColumnHolds<EntityKind::Material, MaterialData> &&
              kPayloadColumnHolds<EntityKind::Guide, GuideData> &&
              kPayloadColumnHolds<EntityKind::Text, TextData> &&
              kPayloadColumnHolds<EntityKind::LinearDimension, DimensionData> &&
              kPayloadColumnHolds<EntityKind::Layer, LayerData> &&
              kPayloadColumnHolds<EntityKind::SectionPlane, SectionPlaneData>,
              "the kind table's payload column names each kind's payload alternative");

}  // namespace

}  // namespace model::detail
