// The query scene: a model flattened once per revision into world-space context occurrences
// with shared geometry blocks and box trees, which picking and inference search.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/UnitSettings.h"
#include "model/detail/BoxTree.h"
#include "render/ViewportError.h"

namespace model {
class Model;
class ModelChangeSet;
}  // namespace model

namespace viewport::detail {

/// The first camera-facing component instance on an occurrence's path.
struct FacingFrame {
  /// From the root up to and including that instance.
  cgmath::Affine3<double> frame;
  /// Path steps up to and including that instance.
  std::uint64_t steps = 0;
};

/// One edge of a geometry block, in the context's local coordinates.
struct QueryEdge {
  model::Edge edge;
  model::Vertex start;
  model::Vertex end;
  cgmath::Point3<double> startPosition{};
  cgmath::Point3<double> endPosition{};
};

/// One face with at least one loop: outer loop first, then the holes, local coordinates.
struct QueryFace {
  model::Face face;
  std::vector<std::vector<cgmath::Point3<double>>> loops;
};

/// One drawing context's edges and faces with their box trees. Shared by every occurrence
/// of the context and between consecutive scenes; never changed after it is built.
struct QueryGeometry {
  model::Entities context;
  /// In the order the context lists them.
  std::vector<QueryEdge> edges;
  /// The context's faces that have a loop, in the order the context lists them.
  std::vector<QueryFace> faces;
  /// Primitive number = position in `edges`.
  model::detail::BoxTree edgeTree;
  /// Primitive number = position in `faces`.
  model::detail::BoxTree faceTree;
  /// Unions of the edge and face boxes; empty boxes when there are none.
  cgmath::BBox3<double> edgeBounds;
  cgmath::BBox3<double> faceBounds;
};

/// One context occurrence: a drawing context reached through a chain of containers.
struct QueryOccurrence {
  /// Leafless, from the root to the occurrence's context.
  model::InstancePath path;
  /// Effective world transform: modelTransform, turned toward the camera below a
  /// camera-facing instance that is not being edited.
  cgmath::Affine3<double> transform;
  std::shared_ptr<const QueryGeometry> geometry;
  /// Element numbers of the geometry's first edge and first face.
  std::uint64_t firstEdge = 0;
  std::uint64_t firstFace = 0;
  std::optional<FacingFrame> facing;
  /// The path's transformation at build time.
  cgmath::Affine3<double> modelTransform;
  /// The active section planes that govern the occurrence, world space (point, unit normal).
  std::vector<cgmath::Plane3<double>> clipPlanes;
};

/// An occurrence-level index over world boxes, one for edges and one for faces.
struct ElementIndex {
  /// The scene's occurrence list.
  const std::vector<QueryOccurrence>* occurrences = nullptr;
  /// 0 edges, 1 faces.
  std::uint8_t kind = 0;
  /// One box per listed occurrence (only those whose geometry has an element of the kind).
  model::detail::BoxTree tree;
  /// For each primitive of the tree, the position of its occurrence in the occurrence list.
  std::vector<std::uint64_t> occurrenceNumbers;
};

/// A guide line or guide point of one occurrence, in world space.
struct QueryGuide {
  model::Guide guide;
  /// The occurrence's path with the guide as leaf.
  model::InstancePath path;
  cgmath::Point3<double> position{};
  /// Not normalised; zero for a guide point.
  cgmath::Vector3<double> direction{};
  cgmath::Affine3<double> transform;
  std::optional<FacingFrame> facing;
  cgmath::Affine3<double> modelTransform;
};

/// A text or a dimension of one occurrence (the handle's kind tells which).
struct QueryAnnotation {
  model::DrawingElement element;
  /// With the element as leaf.
  model::InstancePath path;
  cgmath::Affine3<double> transform;
  std::optional<FacingFrame> facing;
  cgmath::Affine3<double> modelTransform;
};

/// A section plane of one occurrence.
struct QuerySectionPlane {
  model::SectionPlane sectionPlane;
  /// With the plane as leaf.
  model::InstancePath path;
  /// The occurrence's transform at build time.
  cgmath::Affine3<double> transform;
  /// The occurrence's context bounds, local coordinates.
  std::optional<cgmath::BBox3<double>> contextBounds;
};

/// The camera for which the camera-facing transforms were last computed.
struct CameraCache {
  /// Eye, target, up.
  std::array<double, 9> frame{};
  std::uint8_t projection = 0;
  double fieldOfView = 0.0;
  std::uint8_t valid = 0;
};

/// A model flattened for one revision. Element numbers (an occurrence's firstEdge or
/// firstFace plus the record's position in its geometry) run from 0 without gaps.
struct QueryScene {
  /// The model's root path; identifies the model.
  model::InstancePath rootPath;
  std::uint64_t revision = 0;
  std::uint64_t modelId = 0;
  model::UnitSettings units;
  /// In traversal order.
  std::vector<QueryOccurrence> occurrences;
  std::uint64_t edgeCount = 0;
  std::uint64_t faceCount = 0;
  ElementIndex edgeIndex;
  ElementIndex faceIndex;
  std::vector<QueryGuide> guides;
  std::vector<QueryAnnotation> annotations;
  std::vector<QuerySectionPlane> sectionPlanes;
  /// Two points per segment.
  std::vector<cgmath::Point3<double>> sectionCutSegments;
  /// 1: lookups hand out clip planes and the cut segments count. Copied from the view's
  /// section-cuts flag on every validation.
  std::uint8_t clipToSections = 1;
  std::uint8_t hasFacingCamera = 0;
  CameraCache cameraCache;
  /// The view's active-path steps for which the facing transforms were computed.
  std::vector<model::DrawingElement> facingPathSteps;

  explicit QueryScene(model::InstancePath root) : rootPath(std::move(root)) {}
  // The indexes point at `occurrences`: a scene lives behind its unique pointer.
  QueryScene(const QueryScene&) = delete;
  QueryScene& operator=(const QueryScene&) = delete;
};

/// Builds the scene of `model`. With a previous scene and its change set whose revisions
/// chain, the geometry blocks of contexts whose geometry and materials did not change are
/// shared; otherwise everything is built anew. Code 0 when the model has no root path, code 2
/// when the occurrence traversal fails.
[[nodiscard]] std::expected<std::unique_ptr<QueryScene>, ViewportError> BuildQueryScene(
    const model::Model& model, const QueryScene* previous, const model::ModelChangeSet* changes);

}  // namespace viewport::detail
