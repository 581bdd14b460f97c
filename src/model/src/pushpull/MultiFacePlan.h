// The records of a multi-face push/pull plan: vertex and edge keys, planned faces and edges,
// and the stamped plan that publication writes.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

/// A face publication creates: loops of keys, outer first, and its attributes in the face
/// payload's form, whose `loops` hold the ids of the loops of the face it was made from
/// (empty for walls and re-planned faces), so that two planned faces compare as payloads do.
struct PlannedFace {
  std::vector<std::vector<VertexKey>> loops;
  FaceData attributes;
  /// A moved copy of a selected face (a cap or one triangle of a split cap).
  bool isCap = false;
};

/// An existing edge the planned faces use, or the attributes of an edge to create.
struct PlannedEdge {
  EntityId edge;
  bool reuse = false;
  /// For a created edge: start and end are filled at publication, the curve stays empty.
  EdgeData attributes;
};

/// A finished multi-face plan, never changed after stamping.
struct ExtrudeFacesPlanData {
  /// The model, context and generations the plan was made from.
  PlanStamp stamp;
  std::uint64_t context = 0;
  /// World outlines for the tool's preview.
  std::vector<PolygonSet> previewPolygons;
  /// Existing faces publication deletes; empty for a zero distance.
  std::set<EntityId> erasedFaces;
  std::vector<PlannedFace> plannedFaces;
  /// Every new vertex key of the planned faces, in the context's coordinates.
  std::map<VertexKey, cgmath::Point3<double>> newVertexPositions;
  /// Every edge of every planned loop.
  std::map<EdgeKey, PlannedEdge> newEdges;
};

}  // namespace model::detail
