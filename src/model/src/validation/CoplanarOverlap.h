// Faces that lie in one plane on the same side of an edge they share: they cover each other
// beside that edge. The validator refuses them and the face mend removes one that the other
// covers whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Id.h"
#include "model/src/state/IdList.h"
#include "model/src/validation/ParallelArray.h"

namespace model::detail {

class ModelState;

struct CoplanarOverlap {
  EntityId first;   ///< the lower face id
  EntityId second;  ///< the higher one
  EntityId edge;
};

/// The first live edge of `context` (in list order) with two faces into which it leads the
/// same way, each face's corners within 1e-9 of the other's plane (its outer loop's normal
/// through the edge's start). The faces must pass the validator's face checks.
[[nodiscard]] std::optional<CoplanarOverlap> FindCoplanarOverlap(const ModelState& state, std::uint64_t context);

/// FindCoplanarOverlap over `edges` of `context` alone, in the given order: the cost follows
/// those edges and the faces along them, not the context's size. Ids that are not live edges
/// are passed over.
[[nodiscard]] std::optional<CoplanarOverlap> FindCoplanarOverlapAtEdges(ModelState& state, std::uint64_t context,
                                                                        std::span<const EntityId> edges);

/// What the overlap test needs of one face: its outer loop's unit normal (from differences
/// to its first corner, so that far coordinates do not cancel it) and the diagonal of the
/// outer loop's box, which no point of the face lies farther than from an edge of it.
struct FaceFrame {
  std::optional<cgmath::Vector3<double>> normal;
  double extent = 0.0;
};

/// The frame of a face whose outer loop has the corners `outer`, as OuterLoopPositions gives
/// them; `points` is scratch space kept between calls. Reads nothing else.
[[nodiscard]] FaceFrame FrameOfOuterLoop(std::span<const cgmath::Point3<double>> outer,
                                         std::vector<cgmath::Point3<double>>& points);
/// The same frame, for an outer loop whose NewellSum (read only for three corners or more)
/// is worked out already.
[[nodiscard]] FaceFrame FrameOfOuterLoop(std::span<const cgmath::Point3<double>> outer,
                                         const cgmath::Vector3<double>& outerSum,
                                         std::vector<cgmath::Point3<double>>& points);

/// The overlap search's quick rejection of two faces of unit normals `aNormal` and `bNormal`
/// along an edge whose end minus start is `edge`: whether their directions across the edge
/// (each normal crossed with the edge's unit direction, made unit) turn so far apart that,
/// over the smaller of the extents, one face rises more than 4e-9 off the other's plane.
/// Nothing (no pair) where the edge or a direction has no length.
[[nodiscard]] std::optional<bool> RiseRejects(const cgmath::Vector3<double>& aNormal,
                                              const cgmath::Vector3<double>& bNormal,
                                              const cgmath::Vector3<double>& edge, double aExtent, double bExtent);
/// True only where RiseRejects surely answers true, worked out with no square root or
/// division: for directions at least 30 degrees off the edge's, a rise past twice the limit
/// and extents up to 1e5, so that rounding moves neither answer near the limit. False leaves
/// the pair to RiseRejects.
[[nodiscard]] bool RiseClearlyRejects(const cgmath::Vector3<double>& aNormal, const cgmath::Vector3<double>& bNormal,
                                      const cgmath::Vector3<double>& edge, double aExtent, double bExtent);

/// A face frame kept in 32 bytes: an extent is never below zero, so its sign bit tells that
/// the face has no normal. Left unset when made without a frame, so that a large array of
/// them is first written where it is filled.
class StoredFrame {
 public:
  StoredFrame() = default;
  explicit StoredFrame(const FaceFrame& frame);
  [[nodiscard]] FaceFrame Get() const;

 private:
  double normal_[3];
  double extent_;
};
static_assert(sizeof(StoredFrame) == 32 && std::is_trivially_default_constructible_v<StoredFrame>);

/// Room for the frames of the faces of one face list whose ids ascend strictly, by their place
/// in the list, each written once by whoever works it out; a list that does not ascend gets
/// no room and its faces' frames are worked out where they are needed.
class ListFrames {
 public:
  ListFrames() = default;
  /// The list must not change while the frames are kept.
  explicit ListFrames(const IdList& faces);
  /// Room for the frames of `faces` with the frame of every live face worked out, on worker
  /// threads.
  [[nodiscard]] static ListFrames Of(const ModelState& state, const IdList& faces);

  /// Keeps the frame of `face`, when the list has room for it. Threads may keep the frames of
  /// different faces at once.
  void Keep(EntityId face, const FaceFrame& frame);
  /// The frame kept for `face`, if any.
  [[nodiscard]] std::optional<FaceFrame> Find(EntityId face) const;

 private:
  static constexpr std::size_t kNoPlace = ~std::size_t{0};
  [[nodiscard]] std::size_t PlaceOf(EntityId face) const;

  IdSlots ids_;
  bool consecutive_ = false;
  ParallelArray<StoredFrame> frames_;
  /// Whether the frame of each place was kept.
  ParallelArray<std::uint8_t> kept_;
};

/// FindCoplanarOverlap with the frames of the context's faces kept in `frames` (made for the
/// context's face list); a face without a kept frame has its frame worked out here.
[[nodiscard]] std::optional<CoplanarOverlap> FindCoplanarOverlap(const ModelState& state, std::uint64_t context,
                                                                 const ListFrames& frames);

/// The frames of faces worked out already, looked up by face id; only read once made.
class KnownFrames {
 public:
  KnownFrames() = default;
  /// `faces` ascending without repeats; `frames` holds the frame of each at the same place.
  KnownFrames(std::span<const EntityId> faces, std::vector<StoredFrame> frames);
  [[nodiscard]] std::optional<FaceFrame> Find(EntityId face) const;

 private:
  static constexpr std::uint32_t kAbsent = 0xffffffffU;
  std::span<const EntityId> faces_;
  std::vector<StoredFrame> frames_;
  /// Where the faces' ids lie close together: the place of each id from the lowest on.
  std::uint64_t low_ = 0;
  std::vector<std::uint32_t> place_;
};

/// The test of FindCoplanarOverlapAtEdges one edge at a time, for a caller that walks the
/// uses of each edge itself; each face's frame is kept from edge to edge.
class EdgeOverlapCheck {
 public:
  /// `known`, when given, holds the frames of faces worked out already; it is only read, so
  /// checks on several threads may share it while nothing changes it.
  explicit EdgeOverlapCheck(const ModelState& state, const KnownFrames* known = nullptr);
  ~EdgeOverlapCheck();
  EdgeOverlapCheck(const EdgeOverlapCheck&) = delete;
  EdgeOverlapCheck& operator=(const EdgeOverlapCheck&) = delete;

  /// The first overlapping pair along live edge `edge`, whose uses with a live record and a
  /// live face are `uses`.
  [[nodiscard]] std::optional<CoplanarOverlap> AtEdge(EntityId edge, std::span<const EntityId> uses);

 private:
  struct Scratch;
  const ModelState& state_;
  const KnownFrames* known_;
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace model::detail
