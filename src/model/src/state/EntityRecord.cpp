// Payload equality rules and the payload alternative of each kind.
#include "model/src/state/EntityRecord.h"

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

bool operator==(const EdgeData& a, const EdgeData& b) {
  return a.start == b.start && a.end == b.end && a.material == b.material && a.curve == b.curve &&
         a.soft == b.soft && a.smooth == b.smooth && a.hidden == b.hidden &&
         PluginDataEqual(a.plugin_data, b.plugin_data) && a.layer == b.layer;
}

bool operator==(const FaceData& a, const FaceData& b) {
  return a.loops == b.loops && a.material == b.material && a.hidden == b.hidden &&
         a.texture_placement == b.texture_placement &&
         PluginDataEqual(a.plugin_data, b.plugin_data) && a.layer == b.layer;
}

bool operator==(const MaterialData& a, const MaterialData& b) {
  return a.name == b.name && a.color == b.color && TextureEqual(a.texture, b.texture) &&
         a.plugin_data == b.plugin_data;
}

std::size_t PayloadIndexOf(EntityKind kind) {
  switch (kind) {
    case EntityKind::Vertex: return 0;
    case EntityKind::Guide: return 1;
    case EntityKind::Text: return 2;
    case EntityKind::LinearDimension: return 3;
    case EntityKind::SectionPlane: return 4;
    case EntityKind::Edge: return 5;
    case EntityKind::Curve: return 6;
    case EntityKind::ArcCurve: return 7;
    case EntityKind::EdgeUse: return 8;
    case EntityKind::Loop: return 9;
    case EntityKind::Face: return 10;
    case EntityKind::ComponentDefinition: return 11;
    case EntityKind::ComponentInstance:
    case EntityKind::Group: return 12;
    case EntityKind::Material: return 13;
    case EntityKind::Layer: return 14;
  }
  return kEmptyPayloadIndex;
}

}  // namespace model::detail
