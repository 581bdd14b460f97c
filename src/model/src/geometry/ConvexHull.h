// Reduction of point sets to the vertices of their convex hull (QuickHull with checks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"

namespace model::detail {

/// The 13 fixed culling directions (not normalised), each used both ways.
inline constexpr std::array<cgmath::Vector3<double>, 13> kHullCullDirections = {{
    {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, -1, 0}, {1, 0, 1}, {1, 0, -1},
    {0, 1, 1}, {0, 1, -1}, {1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1},
}};

/// The 64 Fibonacci directions of the upper hemisphere, made afresh on each call.
[[nodiscard]] std::vector<cgmath::Vector3<double>> FibonacciHullDirections();

/// The hull's vertices in lexicographic order; when no trustworthy hull exists (at most four
/// distinct points, degenerate or non-finite sets) the sorted, de-duplicated points. The
/// result always encloses the input. Sets of 1,024 points or more are culled first.
[[nodiscard]] std::vector<cgmath::Point3<double>> BuildHullPoints(
    std::span<const cgmath::Point3<double>> points);

/// `points` less those lying inside the polytope of the directions' extreme points by more
/// than 1e-9 × max(1, largest absolute coordinate), in input order. All points come back when
/// the extremes span no full three-dimensional hull.
[[nodiscard]] std::vector<cgmath::Point3<double>> CullInteriorPoints(
    std::span<const cgmath::Point3<double>> points,
    std::span<const cgmath::Vector3<double>> directions);

/// A bounding-box tree over a point set (leaves of at most 16 points), for containment checks.
/// Besides its axis-aligned box, each node bounds its points in a frame turned towards the
/// node from the centre of the whole set: on a curved surface that frame is thin across the
/// surface, where an axis-aligned box is not.
class PointTree {
 public:
  struct Node {
    std::array<double, 3> center;
    std::array<double, 3> half_extent;
    std::uint64_t begin;
    std::uint64_t end;
    std::uint64_t second_child;  // the first child is the node right after this one
    /// Unit axis from the set's centre towards the node (x, y of the frame by the branchless
    /// basis of this axis), and the range of the points' coordinates along each frame axis.
    std::array<double, 3> frame_axis;
    std::array<double, 3> frame_low;
    std::array<double, 3> frame_high;
  };

  /// The frame of a node: its two side axes and `frame_axis`.
  [[nodiscard]] static std::array<cgmath::Vector3<double>, 3> FrameOf(const Node& node);
  static constexpr std::uint64_t kLeafSize = 16;

  explicit PointTree(std::span<const cgmath::Point3<double>> points);

  [[nodiscard]] const std::vector<std::uint32_t>& Permutation() const { return permutation_; }
  [[nodiscard]] const std::vector<Node>& Nodes() const { return nodes_; }

 private:
  void BuildNode(std::uint64_t begin, std::uint64_t end);

  std::span<const cgmath::Point3<double>> points_;
  cgmath::Point3<double> setCentre_{};
  std::vector<std::uint32_t> permutation_;
  std::vector<Node> nodes_;
};

/// Rows of a fixed number of unsigned fields of one width (1 to 32 bits), packed bit to bit
/// in pages that never move. Values stay below `AllOnes()` unless the caller means that.
class PackedRows {
 public:
  PackedRows(int fields, int width);

  [[nodiscard, gnu::always_inline]] std::uint32_t Get(std::uint64_t row, int field) const {
    return Read(pages_[row >> kPageShift].get(), Bit(row, field, width_), mask_);
  }
  [[gnu::always_inline]] void Set(std::uint64_t row, int field, std::uint32_t value) {
    Write(pages_[row >> kPageShift].get(), Bit(row, field, width_), width_, mask_, value);
  }
  /// The first `N` fields of a row.
  template <std::size_t N>
  [[nodiscard, gnu::always_inline]] std::array<std::uint32_t, N> GetFirst(std::uint64_t row) const {
    const std::uint64_t* page = pages_[row >> kPageShift].get();
    const std::uint64_t bit = Bit(row, 0, width_);
    std::array<std::uint32_t, N> values;
    for (std::size_t k = 0; k < N; ++k) values[k] = Read(page, bit + k * static_cast<std::uint64_t>(width_), mask_);
    return values;
  }
  /// Room for the rows below `rows`; pages are only ever added.
  void Grow(std::uint64_t rows);
  /// The same values in fields of `width` bits (all ones staying all ones), a page at a time.
  void Widen(int width);
  void Release() { std::vector<std::unique_ptr<std::uint64_t[]>>().swap(pages_); }
  /// Frees the pages that hold only rows below `row`, which must not be read again.
  void ReleasePagesBefore(std::uint64_t row);
  [[nodiscard]] int Width() const { return width_; }
  [[nodiscard]] std::uint32_t AllOnes() const { return static_cast<std::uint32_t>(mask_); }

  static constexpr std::uint64_t kPageShift = 12;
  static constexpr std::uint64_t kPageRows = std::uint64_t{1} << kPageShift;

 private:
  [[nodiscard]] std::uint64_t Bit(std::uint64_t row, int field, int width) const {
    return ((row & (kPageRows - 1)) * static_cast<std::uint64_t>(fields_) + static_cast<std::uint64_t>(field)) *
           static_cast<std::uint64_t>(width);
  }
  /// A page's words, with one more at the end so that a field may always read two.
  [[nodiscard]] std::unique_ptr<std::uint64_t[]> NewPage(int width) const;
  static std::uint32_t Read(const std::uint64_t* page, std::uint64_t bit, std::uint64_t mask) {
    const std::uint64_t word = bit >> 6;
    const unsigned offset = static_cast<unsigned>(bit & 63);
    return static_cast<std::uint32_t>(((page[word] >> offset) | ((page[word + 1] << 1) << (63 - offset))) & mask);
  }
  static void Write(std::uint64_t* page, std::uint64_t bit, int width, std::uint64_t mask, std::uint32_t value) {
    const std::uint64_t word = bit >> 6;
    const unsigned offset = static_cast<unsigned>(bit & 63);
    const std::uint64_t v = value & mask;
    page[word] = (page[word] & ~(mask << offset)) | (v << offset);
    if (offset + static_cast<unsigned>(width) > 64) {
      const unsigned spill = 64 - offset;
      page[word + 1] = (page[word + 1] & ~(mask >> spill)) | (v >> spill);
    }
  }

  int fields_;
  int width_;
  std::uint64_t mask_;
  std::vector<std::unique_ptr<std::uint64_t[]>> pages_;
};

/// QuickHull over a span of points (which must outlive the builder), with a tolerance of
/// 1e-11 × max(1, largest absolute coordinate). `Build` gives no hull rather than a wrong one.
/// Faces are expanded in the order they were made. The slot of a dead face is used again, so
/// that the builder holds little more than the live surface (and each point at most once in an
/// outside list). A face keeps its three corners, not its plane: the plane is made again from
/// them, to the same bits, when it is needed. Corners, outside lists and neighbours are stored
/// in as many bits as the point count (and the face slots) need.
///
/// The face across an edge is the one that last added the reversed edge, if still alive.
/// While every directed edge of the surface belongs to one live face and its reverse to one
/// other, that face is kept beside each face's edges (three neighbours). The first expansion
/// that would break this (its horizon is not a set of separate cycles, or a new face would
/// turn round) moves to an edge map built from the live faces, which answers the same for
/// any surface, and the build goes on with it.
class HullBuilder {
 public:
  static constexpr std::uint32_t kNoPoint = ~std::uint32_t{0};
  static constexpr std::uint32_t kNoFace = ~std::uint32_t{0};

  /// How the face across an edge is found (see the class comment).
  enum class Adjacency { Neighbours, EdgeMap };

  /// The plane of a face: unit normal pointing away from the centroid, and the offset
  /// normal · p(a), so that the signed distance of p is normal · p − offset.
  struct Plane {
    cgmath::Vector3<double> normal;
    double offset;
  };

  /// `adjacency` is where a build starts: with `EdgeMap` it keeps the edge map throughout,
  /// which gives the same hull with more memory.
  explicit HullBuilder(std::span<const cgmath::Point3<double>> points, Adjacency adjacency = Adjacency::Neighbours);
  HullBuilder(const HullBuilder&) = delete;  // the edge map refers to its builder
  HullBuilder& operator=(const HullBuilder&) = delete;

  /// The hull's vertices: for a full hull in ascending point index order, for a segment its
  /// two ends, for a planar set its corners; empty when no hull can be trusted.
  [[nodiscard]] std::optional<std::vector<cgmath::Point3<double>>> Build();

  /// As `Build`, but the vertices come back as one flag per point (every hull is a subset in
  /// ascending index order), for callers that keep the points where they are.
  [[nodiscard]] std::optional<std::vector<bool>> BuildVertexMask();

  /// Set when `Build` made a full three-dimensional hull that passed its checks.
  [[nodiscard]] bool IsValid() const { return valid_; }
  /// The planes of the live faces, in face slot order.
  [[nodiscard]] std::vector<Plane> LivePlanes() const;
  [[nodiscard]] double Tolerance() const { return eps_; }
  /// `EdgeMap` once the build left its neighbours (or never had them).
  [[nodiscard]] Adjacency AdjacencyInUse() const { return adjacency_; }

 private:
  using EdgeKey = std::pair<std::uint32_t, std::uint32_t>;
  using Corners = std::array<std::uint32_t, 3>;

  /// Directed edge → the face that last added it, open addressing with linear probing. One
  /// slot serves both directions of an edge: it holds the edge's hash and, per direction, the
  /// face with the edge's place in it; the edge itself is read from a face when the hashes
  /// agree. An entry goes when its face dies, so the table holds the live faces' edges only.
  class EdgeMap {
   public:
    explicit EdgeMap(const HullBuilder& builder) : builder_(builder) {}
    /// Room for `edges` undirected edges without growing.
    void Reserve(std::uint64_t edges);
    [[nodiscard]] std::optional<std::uint64_t> Find(const EdgeKey& key) const;
    /// Maps the edge at `place` (0: a→b, 1: b→c, 2: c→a) of `face` to that face.
    void Set(std::uint64_t face, int place);
    /// Removes the entry of the edge at `place` of `face` when it names `face`.
    void EraseIfFace(std::uint64_t face, int place);
    void Release();

   private:
    static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
    struct Slot {
      std::uint32_t hash = 0;
      std::uint32_t rising = kEmpty;   // face × 4 + place of the edge from the lower index
      std::uint32_t falling = kEmpty;  // the same for the edge from the higher index
      [[nodiscard]] bool Empty() const { return rising == kEmpty && falling == kEmpty; }
    };
    /// The edge as (lower index, higher index).
    [[nodiscard]] static EdgeKey Undirected(const EdgeKey& key);
    [[nodiscard]] static std::uint32_t Hash(const EdgeKey& undirected);
    [[nodiscard]] EdgeKey EdgeAt(std::uint32_t facePlace) const;
    [[nodiscard]] std::size_t Home(std::uint32_t hash) const;
    /// The slot of `undirected`, or the empty slot that ends its probe sequence.
    [[nodiscard]] std::size_t Locate(const EdgeKey& undirected, std::uint32_t hash) const;
    void RemoveSlot(std::size_t slot);
    void Grow(std::size_t slots);
    const HullBuilder& builder_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };
  struct Simplex {
    std::array<std::uint64_t, 4> index{};
    int count = 0;
  };
  /// What `AddFace` does with a triangle: keeps its corner order, swaps two corners so that
  /// it faces away from the centroid, or refuses it.
  enum class Orientation { AsGiven, Swapped, Refused };
  /// A directed edge of a visible face, and the face across it.
  struct HorizonEdge {
    std::uint32_t from;
    std::uint32_t to;
    std::uint32_t across;
  };

  static constexpr std::uint64_t kMaxFaces = std::uint64_t{1} << 30;  // slot × 4 + place fits 32 bits
  /// Fields of a face row: the three corners, then the outside list's newest point (or the
  /// none and dead marks).
  static constexpr int kOutsideField = 3;

  [[nodiscard]] const cgmath::Point3<double>& P(std::uint64_t i) const { return points_[i]; }
  [[nodiscard]] std::uint32_t Corner(std::uint64_t face, int k) const { return faces_.Get(face, k); }
  [[nodiscard]] Corners CornersOf(std::uint64_t face) const { return faces_.GetFirst<3>(face); }
  [[nodiscard]] bool Alive(std::uint64_t face) const {
    return compacted_ || faces_.Get(face, kOutsideField) != DeadMark();
  }
  /// The newest outside point of a face, or `kNoPoint` (always for a dead one).
  [[nodiscard]] std::uint32_t OutsideHead(std::uint64_t face) const;
  void SetOutsideHead(std::uint64_t face, std::uint32_t point);
  [[nodiscard]] std::uint32_t NoPointMark() const { return faces_.AllOnes(); }
  [[nodiscard]] std::uint32_t DeadMark() const { return faces_.AllOnes() - 1; }
  /// The neighbour across the edge at `place`, or `kNoFace`.
  [[nodiscard]] std::uint32_t Neighbour(std::uint64_t face, int place) const;
  void SetNeighbour(std::uint64_t face, int place, std::uint32_t across);
  /// The live face across the edge at `place` of `face`, if any.
  [[nodiscard]] std::optional<std::uint64_t> Across(std::uint64_t face, int place) const;
  [[nodiscard]] Plane PlaneOf(std::uint64_t face) const;
  [[nodiscard]] double Above(const Plane& plane, std::uint64_t point) const;

  [[nodiscard]] Simplex InitialSimplex() const;
  [[nodiscard]] std::vector<bool> SegmentHull(const Simplex& simplex) const;
  [[nodiscard]] std::vector<bool> PlanarHull(const Simplex& simplex) const;
  [[nodiscard]] Orientation OrientationOf(std::uint64_t a, std::uint64_t b, std::uint64_t c) const;
  [[nodiscard]] bool AddFace(std::uint64_t a, std::uint64_t b, std::uint64_t c);
  /// A face slot for a new face: a released one, or the next one.
  [[nodiscard]] std::optional<std::uint64_t> NewFaceSlot();
  /// Neighbours of the faces just made, found among them; false when some edge has no single
  /// reverse there.
  [[nodiscard]] bool LinkAmongNewFaces();
  /// Whether the faces (a, b, eye) on `horizon` keep every directed edge of the surface
  /// single and paired: its edges form separate cycles and no new face turns round.
  [[nodiscard]] bool HorizonKeepsSurface(std::span<const HorizonEdge> horizon, std::uint64_t eye) const;
  /// Neighbours of the faces just made on `horizon` (in its order), and of the faces across it.
  void LinkHorizonFaces(std::span<const HorizonEdge> horizon);
  /// The edge map of the live faces; the neighbours go.
  void SwitchToEdgeMap();
  void KillFace(std::uint64_t face);
  /// Queues the faces among `faces` (in creation order) that received outside points.
  void QueueFaces(std::span<const std::uint64_t> faces);
  /// Appends the outside points of `face` to `points` in the order they came, oldest first.
  void OutsideInOrder(std::uint64_t face, std::vector<std::uint32_t>& points) const;
  /// Each point goes to the first of `faces` (in the given order) that it lies above.
  template <typename Points>
  void AssignPoints(Points&& pointIndices, std::span<const std::uint64_t> faces);
  [[nodiscard]] std::optional<std::uint64_t> NextFace();
  [[nodiscard]] bool ExpandFace(std::uint64_t face);
  [[nodiscard]] bool IsClosedSurface() const;
  /// `IsClosedSurface` while the neighbours are kept: each live face's neighbours are live
  /// and hold its edges reversed, with the face as their neighbour there.
  [[nodiscard]] bool NeighboursPointBack() const;
  /// The live faces' corners alone, in slot order, in as many slots; the build is over.
  void CompactFaces();
  /// The hull's vertices once the surface is checked closed; the points are checked against
  /// it here unless `located` says that `LocateAllPoints` already did.
  [[nodiscard]] std::optional<std::vector<bool>> CollectVertices(bool located);
  /// Replaces the faces on both sides of the edge at `place` of `f` by the two across the other
  /// diagonal of their quadrilateral; false (the surface then cannot be trusted) when that
  /// pair would not face away from the centroid.
  [[nodiscard]] bool FlipEdge(std::uint64_t f, int place);
  /// What `LocateAllPoints` found.
  enum class Location { Inside, Requeued, Undecided };
  /// Checks each edge for a fold (a corner more than 2 × tolerance above the neighbouring
  /// face), flipping the edges that have one (`Requeued`); without folds, checks every point
  /// against the face through which the ray from the centroid to it leaves the surface, found
  /// by a walk over neighbouring faces (points in an order that keeps them near one another,
  /// each walk starting where the last ended). A point that is no vertex and lies more than
  /// the tolerance above its face goes onto that face's outside list to be expanded
  /// (`Requeued`); anything this cannot settle is `Undecided`.
  [[nodiscard]] Location LocateAllPoints();
  /// The live face through which the ray from the centroid towards the point leaves the
  /// surface (a face the point is a corner of, for a vertex), walking from `start`; none when
  /// the walk takes more than `budget` steps (counted down).
  [[nodiscard]] std::optional<std::uint64_t> ExitFace(std::uint64_t start, std::uint64_t point,
                                                      std::uint64_t& budget) const;
  /// Whether no point lies more than 2 × tolerance above `face`; `stack` is scratch space.
  [[nodiscard]] bool FaceContainsPoints(std::uint64_t face, const PointTree& tree, std::vector<std::uint64_t>& stack) const;

  std::span<const cgmath::Point3<double>> points_;
  std::uint64_t n_ = 0;
  double eps_ = 0.0;
  cgmath::Point3<double> centroid_{};
  /// One row per face slot (`face_count_` of them): corners and outside list; corners alone
  /// once compacted, when every slot holds a live face.
  PackedRows faces_;
  bool compacted_ = false;
  /// One row per face slot while the adjacency is `Neighbours`; widened when the slots outgrow it.
  PackedRows neighbours_;
  Adjacency adjacency_ = Adjacency::Neighbours;
  std::uint64_t face_count_ = 0;
  /// Slots free for new faces. The slot of a face that died while queued is released only
  /// when its queue entry goes, so that an entry always names the face it was made for.
  std::vector<std::uint32_t> free_faces_;
  /// Faces made so far: a build that would make more than 2^32 − 1 gives no hull.
  std::uint32_t faces_made_ = 0;
  /// Successor of each point in the outside list it is on.
  PackedRows next_outside_;
  /// Faces made by the last AddFace calls of one expansion, in creation order.
  std::vector<std::uint64_t> new_faces_;
  EdgeMap edge_map_{*this};
  /// The faces met by the walk of the current expansion, by slot (cleared after the walk).
  std::vector<bool> visited_;
  bool valid_ = false;
  /// Faces that received outside points, in the order they were made (the expansion order).
  /// Entries of faces that died since are skipped, and swept out when they outnumber the
  /// live ones.
  std::deque<std::uint32_t> pending_;
  std::uint64_t pending_live_ = 0;
  /// The face `NextFace` gave, whose entry is gone.
  std::uint64_t expanding_ = kNoFace;
};

}  // namespace model::detail
