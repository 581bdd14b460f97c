// The per-context face cache: live face ids, their loops and boxes, and a box tree over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "model/Id.h"
#include "model/src/geometry/BoxTree.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

class ModelState;

/// Cached faces' loops by face id, kept in ascending face order and found by bisection.
class FaceLoopTable {
 public:
  /// The face's loops; null for a face the table lacks.
  [[nodiscard]] const PolygonSet* Find(EntityId face) const;
  [[nodiscard]] bool Contains(EntityId face) const { return Find(face) != nullptr; }
  /// Throws std::out_of_range for a face the table lacks, as std::map::at does.
  [[nodiscard]] const PolygonSet& At(EntityId face) const;
  /// Takes the face's entry out; false when there was none.
  bool Erase(EntityId face);
  [[nodiscard]] std::size_t Size() const { return faces_.size(); }

  /// @name Rebuilding
  /// Clear, then Append each face in ascending order, then Finish. An appended slot keeps
  /// what the slot at its position held before, so that a rebuild writes over storage that is
  /// already there; Finish drops the slots past the last one appended.
  void Clear() { faces_.clear(); }
  [[nodiscard]] PolygonSet& Append(EntityId face);
  void Finish() { loops_.resize(faces_.size()); }

 private:
  std::vector<EntityId> faces_;
  std::vector<PolygonSet> loops_;
};

/// What a rebuild gathers from the context's vertex and edge lists before it walks the faces,
/// kept between rebuilds for its storage only.
struct FaceCacheGather {
  /// Vertex positions by id from `vertexBase`; `hasPosition` marks the ids gathered.
  std::uint64_t vertexBase = 0;
  std::vector<cgmath::Point3<double>> positions;
  std::vector<std::uint8_t> hasPosition;
  /// Edge ends by id from `edgeBase`, as offsets into `positions`; an edge not gathered has
  /// kNotGathered as its start.
  static constexpr std::uint32_t kNotGathered = 0xffff'ffffU;
  struct Ends {
    std::uint32_t start = kNotGathered;
    std::uint32_t end = kNotGathered;
  };
  std::uint64_t edgeBase = 0;
  std::vector<Ends> ends;
};

/// One drawing context's faces as of its last rebuild (the record of the face cache).
struct FaceCache {
  /// Set after the first build.
  bool valid = false;
  /// The context's topology generation at the last build.
  std::uint64_t contextGeneration = 0;
  /// The model's replay generation at the last build.
  std::uint64_t replayGeneration = 0;
  /// Live faces in the context's face-list order (ascending ids).
  std::vector<EntityId> faces;
  /// Each cached face's loops in the context's coordinates, outer loop first.
  FaceLoopTable loops;
  /// Box i bounds every point of `faces[i]`; a face without points has the empty box.
  BoxTree boxTree;
  /// Rebuild storage; says nothing about the faces.
  FaceCacheGather gather;
};

/// The face cache of `context`, rebuilt first when the context's topology generation or the
/// model's replay generation changed since its last build. The reference stays valid, and
/// keeps naming this context's cache, for as long as `state` lives: requesting other
/// contexts' caches never moves it. Its content is rebuilt in place by a later request after
/// a change. `context` must name an existing drawing context (checked).
/// Rebuilding reads the context's vertices, edges and face boundaries once each, mostly in
/// table order, in time linear in them; the loops' storage is reused.
FaceCache& GetFaceCache(ModelState& state, std::uint64_t context);

/// @name Queries
/// Faces of `cache` whose boxes meet `box` (given in the caller's frame, padded by
/// cgmath::kBoxPad, corners sorted, then mapped by `toContext` into the context's frame),
/// ascending by position, which is ascending face id.
[[nodiscard]] std::vector<EntityId> QueryFaces(const FaceCache& cache, const cgmath::BBox3<double>& box,
                                               const cgmath::Affine3<double>& toContext);

/// Faces of `cache` whose boxes, mapped by `fromContext` into the caller's frame and seen
/// along `plane`'s normal, meet the 2D bounding rectangle of `polygons` in `plane` (padded by
/// cgmath::kBoxPad), ascending. An empty polygon set passes every face.
[[nodiscard]] std::vector<EntityId> QueryFacesProjected(const FaceCache& cache, const PolygonSet& polygons,
                                                        const Plane& plane,
                                                        const cgmath::Affine3<double>& fromContext);

}  // namespace model::detail
