// Read-only access by id to the geometry records of one drawing context, in bulk, straight
// from the records: for readers that walk whole contexts (saving a project) and need neither
// handles nor a model lookup per entity.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Id.h"
#include "model/UvTransform.h"

namespace model {

namespace detail {
class ModelState;
}  // namespace detail

class Entities;

/// An edge's fields as its record holds them. The material, layer and curve are stored ids,
/// not resolved, and mean something only where their `has_` flag is set.
struct EdgeFields {
  EntityId start;
  EntityId end;
  EntityId material;
  EntityId layer;
  EntityId curve;
  bool has_material = false;
  bool has_layer = false;
  bool has_curve = false;
  bool soft = false;
  bool smooth = false;
  bool hidden = false;
  /// Whether the edge holds plugin data (`Edge::AllPluginData` reads it).
  bool has_plugin_data = false;
};

/// One edge use: the stored id of its edge and whether it runs from the edge's end to its
/// start.
struct EdgeUseFields {
  EntityId edge;
  bool reversed = false;
};

/// A face's fields besides its loops. The material and layer are stored ids, not resolved,
/// and mean something only where their `has_` flag is set.
struct FaceFields {
  EntityId material;
  EntityId layer;
  bool has_material = false;
  bool has_layer = false;
  bool hidden = false;
  /// Whether the face keeps a texture placement (`Face::TexturePlacement` reads it).
  bool has_texture_placement = false;
  /// Whether the face holds plugin data (`Face::AllPluginData` reads it).
  bool has_plugin_data = false;
};

/// Lists of ids or uses laid end to end: list i is items[starts[i], starts[i + 1]).
template <typename Item>
struct ConcatenatedLists {
  std::vector<std::uint64_t> starts{0};
  std::vector<Item> items;

  std::size_t Count() const { return starts.size() - 1; }
  std::span<const Item> List(std::size_t i) const {
    return std::span<const Item>(items).subspan(starts[i], starts[i + 1] - starts[i]);
  }
};

/// Reads of one context's records. The reader keeps its model's state alive while it exists;
/// what it reads is the model as it stands at each call, so no edit may run while a call is
/// under way. Every call reads only and may run on several threads at once; large reads use
/// worker threads themselves, with results that do not depend on how many.
///
/// The record reads take ids that name live records of the kind read, as a handle's typed
/// reads do, and stop the process on any other id, as those do.
class ContextReads {
 public:
  /// Nothing when the model is gone or the context index is out of range (the cases where
  /// `Entities`' lists are empty for that reason).
  static std::optional<ContextReads> Of(const Entities& context);

  // --- The context's lists: the live ids ascending, as `Entities`' lists hold them --------
  std::vector<EntityId> VertexIds() const;
  std::vector<EntityId> EdgeIds() const;
  std::vector<EntityId> LoopIds() const;
  std::vector<EntityId> FaceIds() const;

  // --- Records, into entries of `out` in the ids' order -----------------------------------------
  // The outputs are the caller's, so that a walk in batches reuses them: a span must hold an
  // entry per id (checked), lists are refilled from empty.
  void ReadVertexPositions(std::span<const EntityId> vertices,
                           std::span<cgmath::Point3<double>> out) const;
  void ReadEdges(std::span<const EntityId> edges, std::span<EdgeFields> out) const;
  /// Each loop's edge uses in loop order. Each use id must name a live edge use.
  void ReadLoopUses(std::span<const EntityId> loops, ConcatenatedLists<EdgeUseFields>& out) const;
  /// Each face's stored loop ids, the outer loop first.
  void ReadFaceLoops(std::span<const EntityId> faces, ConcatenatedLists<EntityId>& out) const;
  void ReadFaces(std::span<const EntityId> faces, std::span<FaceFields> out) const;

 private:
  ContextReads(std::shared_ptr<const detail::ModelState> state, std::uint64_t context)
      : state_(std::move(state)), context_(context) {}

  std::shared_ptr<const detail::ModelState> state_;
  std::uint64_t context_ = 0;
};

}  // namespace model
