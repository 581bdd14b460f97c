// The per-context face cache: live face ids, their loops and boxes, and a box tree over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "model/Id.h"
#include "model/detail/BoxTree.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

class ModelState;

/// One cached face's loops, outer loop first: each loop a run of points in its table's one
/// array. Valid until the table is next rebuilt or erased from.
class FaceLoopsView {
 public:
  [[nodiscard]] std::size_t size() const { return loopCount_; }
  [[nodiscard]] bool empty() const { return loopCount_ == 0; }
  /// The points of loop `loop` (below size()).
  [[nodiscard]] std::span<const cgmath::Point3<double>> operator[](std::size_t loop) const {
    return {points_ + starts_[loop], points_ + starts_[loop + 1]};
  }
  /// The loops as a polygon set of their own.
  [[nodiscard]] PolygonSet ToPolygonSet() const;

 private:
  friend class FaceLoopTable;
  FaceLoopsView(const std::uint32_t* starts, const cgmath::Point3<double>* points, std::size_t loopCount)
      : starts_(starts), points_(points), loopCount_(loopCount) {}
  // loopCount_ + 1 offsets into points_: each loop's first point, then the end of the last.
  const std::uint32_t* starts_;
  const cgmath::Point3<double>* points_;
  std::size_t loopCount_;
};

/// Cached faces' loops by face id, kept in ascending face order and found by bisection. All
/// points sit in one array, loop after loop and face after face, so that a rebuild writes them
/// in one stream.
class FaceLoopTable {
 public:
  /// The face's loops; none for a face the table lacks.
  [[nodiscard]] std::optional<FaceLoopsView> Find(EntityId face) const;
  [[nodiscard]] bool Contains(EntityId face) const { return Find(face).has_value(); }
  /// Throws std::out_of_range for a face the table lacks, as std::map::at does.
  [[nodiscard]] FaceLoopsView At(EntityId face) const;
  /// Takes the face's entry out; false when there was none. Its points stay in the array,
  /// unreferenced, until the next rebuild.
  bool Erase(EntityId face);
  /// Whether Erase took an entry out since the last Clear.
  [[nodiscard]] bool HasErased() const { return erased_; }
  [[nodiscard]] std::size_t Size() const { return faces_.size(); }
  /// Points the entries no longer reference.
  [[nodiscard]] std::size_t UnreferencedPoints() const { return unreferenced_; }

  /// Takes out the entries of the ascending `touched` and puts in every entry of `fresh`
  /// (whose faces are some of `touched`). The new points are appended; the old ones stay,
  /// unreferenced, until the next rebuild.
  void Replace(std::span<const EntityId> touched, const FaceLoopTable& fresh);

  /// @name Rebuilding
  /// Clear, then for each face in ascending order BeginFace and, per loop, AddPoint for each
  /// point and EndLoop. The arrays keep their storage between rebuilds.
  void Clear();
  void Reserve(std::size_t faces, std::size_t loops, std::size_t points);
  void BeginFace(EntityId face) {
    faces_.push_back(face);
    faceLoops_.push_back({static_cast<std::uint32_t>(loopStarts_.size() - 1), 0});
  }
  void AddPoint(const cgmath::Point3<double>& p) { points_.push_back(p); }
  /// Ends the current face's loop at the last point added; stops (checked) past 2^32 - 1
  /// points.
  void EndLoop();

 private:
  struct LoopRange {
    std::uint32_t first = 0;  // into loopStarts_
    std::uint32_t count = 0;
  };
  std::vector<EntityId> faces_;
  std::vector<LoopRange> faceLoops_;
  // Each loop's first point in points_, loop after loop, then the end of the last loop.
  std::vector<std::uint32_t> loopStarts_{0};
  std::vector<cgmath::Point3<double>> points_;
  std::size_t unreferenced_ = 0;
  bool erased_ = false;
};

/// A rebuild's working storage, kept between rebuilds for its storage only: what it gathers
/// from the context's vertex and edge lists before it walks the faces, and the tree build's.
struct FaceCacheScratch {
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
  BoxTree::CurveScratch tree;
};

/// One drawing context's faces (the record of the face cache). A whole build reads every
/// face of the context; after it, the cache follows the changes noted to it
/// (NoteFaceCacheChanges), updating only the faces they touch, until the updates add up to
/// a fair share of the faces and the next request builds it whole again.
struct FaceCache {
  /// Set after the first build.
  bool valid = false;
  /// The context's topology generation as far as the cache has followed it: at the last
  /// whole build, then at each change noted since. A generation that moved on without a
  /// note means a change the cache did not hear of, and a whole build.
  std::uint64_t contextGeneration = 0;
  /// The model's generation at the last request that brought the cache up to date.
  std::uint64_t replayGeneration = 0;
  /// Live faces in the context's face-list order (ascending ids).
  std::vector<EntityId> faces;
  /// Each cached face's loops in the context's coordinates, outer loop first.
  FaceLoopTable loops;
  /// The tree of the last whole build: box i bounds every point of `faces[i]` as they were
  /// then (or of `treeFaces[i]` once `treeFaces` is filled); a face without points has the
  /// empty box.
  BoxTree boxTree;
  /// After an update, the faces `boxTree` names, position for position, with `treeStale`
  /// marking those removed or changed since; empty while they are `faces`.
  std::vector<EntityId> treeFaces;
  std::vector<std::uint8_t> treeStale;
  /// Faces added or changed since the whole build, in runs: each run's faces ascending, a
  /// tree over their boxes in that order, and those removed or changed since marked stale.
  /// An update adds a run and merges the last runs while the last holds at least half as
  /// many live faces as the one before, so that a face is merged a logarithmic number of
  /// times.
  struct FaceRun {
    std::vector<EntityId> faces;
    std::vector<std::uint8_t> stale;
    std::size_t live = 0;
    BoxTree tree;
  };
  std::vector<FaceRun> runs;
  /// Ids whose records or list memberships changed since the cache was last brought up to
  /// date; repeats allowed. `pendingWhole` when they grew too many to follow.
  std::vector<EntityId> pending;
  bool pendingWhole = false;
  /// Faces updated since the whole build, repeats counted.
  std::size_t updatedSinceBuild = 0;
  /// Whole builds and updates of this record.
  std::uint64_t wholeBuilds = 0;
  std::uint64_t updates = 0;
  /// Rebuild storage; says nothing about the faces.
  FaceCacheScratch scratch;
};

/// The face cache of `context`, rebuilt first when the context's topology generation or the
/// model's replay generation changed since its last build. The reference stays valid, and
/// keeps naming this context's cache, for as long as `state` lives: requesting other
/// contexts' caches never moves it. Its content is rebuilt in place by a later request after
/// a change. `context` must name an existing drawing context (checked).
/// Rebuilding reads the records of the context's face boundaries once each, mostly in table
/// order (with the vertex and edge lists where they are not much longer than the boundaries),
/// in time linear in them; the loops' and the tree's storage is reused. An update after a
/// few noted changes reads only the faces they touch, and the context's topology index for
/// the faces around a changed vertex or edge.
FaceCache& GetFaceCache(ModelState& state, std::uint64_t context);

/// Notes that the records or list memberships of `ids` in `context` changed (or are about to
/// be written), for the context's face cache to follow at its next request. Called by the
/// change hooks after they raised the context's topology generation by `raisedBy`: a
/// generation that had moved on before them means a change the cache missed, and a whole
/// build. Costs nothing while the context has no valid cache.
void NoteFaceCacheChanges(ModelState& state, std::uint64_t context, std::span<const EntityId> ids,
                          std::uint64_t raisedBy);

/// @name Queries
/// Faces of `cache` whose boxes meet `box` (given in the caller's frame, padded by
/// cgmath::kBoxPad, corners sorted, then mapped by `toContext` into the context's frame),
/// ascending by position, which is ascending face id.
[[nodiscard]] std::vector<EntityId> QueryFaces(const FaceCache& cache, const cgmath::BBox3<double>& box,
                                               const cgmath::Affine3<double>& toContext);

/// QueryFaces into `faces`, with `scratch` as the tree's storage: both are cleared first and
/// keep their storage for a caller that asks often.
struct FaceQueryScratch {
  std::vector<std::uint64_t> found;
  std::vector<std::uint64_t> stack;
};
void QueryFaces(const FaceCache& cache, const cgmath::BBox3<double>& box, const cgmath::Affine3<double>& toContext,
                std::vector<EntityId>& faces, FaceQueryScratch& scratch);

/// Faces of `cache` whose boxes, mapped by `fromContext` into the caller's frame and seen
/// along `plane`'s normal, meet the 2D bounding rectangle of `polygons` in `plane` (padded by
/// cgmath::kBoxPad), ascending. An empty polygon set passes every face.
[[nodiscard]] std::vector<EntityId> QueryFacesProjected(const FaceCache& cache, const PolygonSet& polygons,
                                                        const Plane& plane,
                                                        const cgmath::Affine3<double>& fromContext);

}  // namespace model::detail
