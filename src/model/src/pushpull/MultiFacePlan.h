// The records of a multi-face push/pull plan: vertex and edge keys, planned faces and edges,
// and the stamped plan that publication writes.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Id.h"
#include "model/UvTransform.h"
#include "model/src/extrusion/ExtrusionRecords.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/EntityRecord.h"

namespace model::detail {

/// An existing vertex (`surface` < 0, always −1) or the new vertex made from `vertex` for
/// one surface. Ordered by vertex, then surface.
struct VertexKey {
  EntityId vertex;
  std::int32_t surface = -1;

  [[nodiscard]] bool IsNew() const { return surface >= 0; }
  friend bool operator==(const VertexKey&, const VertexKey&) = default;
  friend std::strong_ordering operator<=>(const VertexKey& a, const VertexKey& b) {
    if (auto c = a.vertex.GetValue() <=> b.vertex.GetValue(); c != 0) return c;
    return a.surface <=> b.surface;
  }
};

/// Two vertex keys, the smaller first.
struct EdgeKey {
  VertexKey first;
  VertexKey second;

  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
  friend auto operator<=>(const EdgeKey&, const EdgeKey&) = default;
};

/// The edge key of the two keys in either order.
[[nodiscard]] inline EdgeKey OrderedEdge(const VertexKey& a, const VertexKey& b) {
  return a < b ? EdgeKey{a, b} : EdgeKey{b, a};
}

/// Entries by key in one array, ascending by key, without repeats.
template <typename Key, typename Value>
class KeyTable {
 public:
  using value_type = std::pair<Key, Value>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  [[nodiscard]] iterator begin() { return entries_.begin(); }
  [[nodiscard]] iterator end() { return entries_.end(); }
  [[nodiscard]] const_iterator begin() const { return entries_.begin(); }
  [[nodiscard]] const_iterator end() const { return entries_.end(); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  /// The entry at position `i` in key order.
  [[nodiscard]] const value_type& operator[](std::size_t i) const { return entries_[i]; }
  void clear() { entries_.clear(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  iterator erase(const_iterator it) { return entries_.erase(it); }

  /// Adds `key` with `value`; a key held already keeps its value (false). Cheapest for keys
  /// added in ascending order.
  bool emplace(const Key& key, Value value) {
    if (entries_.empty() || entries_.back().first < key) {
      entries_.emplace_back(key, std::move(value));
      return true;
    }
    const auto it = LowerBound(key);
    if (it->first == key) return false;
    entries_.emplace(it, key, std::move(value));
    return true;
  }
  [[nodiscard]] const_iterator find(const Key& key) const {
    const auto it = LowerBound(key);
    return it != entries_.end() && it->first == key ? it : entries_.end();
  }
  [[nodiscard]] bool contains(const Key& key) const { return find(key) != end(); }

 private:
  [[nodiscard]] const_iterator LowerBound(const Key& key) const {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const value_type& entry, const Key& k) { return entry.first < k; });
  }
  std::vector<value_type> entries_;
};

/// A face publication creates: loops of keys, outer first, and its attributes in the face
/// payload's form, whose `loops` hold the ids of the loops of the face it was made from
/// (empty for walls and re-planned faces), so that two planned faces compare as payloads do.
struct PlannedFace {
  std::vector<std::vector<VertexKey>> loops;
  FaceData attributes;
  /// A moved copy of a selected face (a cap or one triangle of a split cap).
  bool isCap = false;
};

/// An existing edge the planned faces use, or how publication makes one: from the key's
/// vertices, without a curve, with attributes read from `edge` as `kind` says.
struct PlannedEdge {
  enum class Kind : std::uint8_t {
    /// `edge` itself.
    kReuse,
    /// Default attributes.
    kPlain,
    /// Soft and smooth, on `edge`'s layer (no layer when `edge` is invalid).
    kSoftSmooth,
    /// `edge`'s material, softness, smoothness, visibility, plugin data and layer.
    kInherit,
  };
  EntityId edge;
  Kind kind = Kind::kPlain;

  [[nodiscard]] bool Reuses() const { return kind == Kind::kReuse; }
};

/// A finished multi-face plan, never changed after stamping.
struct ExtrudeFacesPlanData {
  /// The model, context and generations the plan was made from.
  PlanStamp stamp;
  std::uint64_t context = 0;
  /// World outlines for the tool's preview.
  std::vector<PolygonSet> previewPolygons;
  /// Existing faces publication deletes, ascending, without repeats; empty for a zero distance.
  std::vector<EntityId> erasedFaces;
  std::vector<PlannedFace> plannedFaces;
  /// Every new vertex key of the planned faces, in the context's coordinates.
  KeyTable<VertexKey, cgmath::Point3<double>> newVertexPositions;
  /// Every edge of every planned loop.
  KeyTable<EdgeKey, PlannedEdge> newEdges;
  /// Per side of every planned loop, in face, loop and side order: the position in `newEdges`
  /// of the edge from the side's key to the next one.
  std::vector<std::size_t> loopEdges;
};

}  // namespace model::detail
