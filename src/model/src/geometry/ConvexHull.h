// Reduction of point sets to the vertices of their convex hull (QuickHull with checks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

  [[nodiscard]] const std::vector<std::uint64_t>& Permutation() const { return permutation_; }
  [[nodiscard]] const std::vector<Node>& Nodes() const { return nodes_; }

 private:
  void BuildNode(std::uint64_t begin, std::uint64_t end);

  std::span<const cgmath::Point3<double>> points_;
  cgmath::Point3<double> setCentre_{};
  std::vector<std::uint64_t> permutation_;
  std::vector<Node> nodes_;
};

/// QuickHull over a span of points (which must outlive the builder), with a tolerance of
/// 1e-11 × max(1, largest absolute coordinate). `Build` gives no hull rather than a wrong one.
/// Faces are told apart by their creation number: the slot of a dead face is used again, so
/// that the builder holds only the live surface (and each point at most once in an outside
/// list). A face keeps its three corners, not its plane: the plane is made again from them, to
/// the same bits, when it is needed.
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
  static constexpr std::uint32_t kDead = ~std::uint32_t{0};
  static constexpr std::uint32_t kNoFace = ~std::uint32_t{0};

  struct Face {
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t c;
    /// The outside list, newest point first, linked through the builder's per-point
    /// successors.
    std::uint32_t outside;
    /// Creation number (the order in which faces were made); `kDead` once the face died.
    std::uint32_t serial;
    [[nodiscard]] bool Alive() const { return serial != kDead; }
  };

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
  /// The planes of the live faces, in face order.
  [[nodiscard]] std::vector<Plane> LivePlanes() const;
  [[nodiscard]] double Tolerance() const { return eps_; }
  /// `EdgeMap` once the build left its neighbours (or never had them).
  [[nodiscard]] Adjacency AdjacencyInUse() const { return adjacency_; }

 private:
  using EdgeKey = std::pair<std::uint32_t, std::uint32_t>;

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
  using Neighbours = std::array<std::uint32_t, 3>;  // across edges a→b, b→c, c→a

  static constexpr std::uint64_t kFacePageShift = 12;
  static constexpr std::uint64_t kMaxFaces = std::uint64_t{1} << 30;  // slot × 4 + place fits 32 bits
  static constexpr std::uint64_t kFacePageSize = std::uint64_t{1} << kFacePageShift;

  [[nodiscard]] const cgmath::Point3<double>& P(std::uint64_t i) const { return points_[i]; }
  [[nodiscard]] Face& FaceAt(std::uint64_t i) { return face_pages_[i >> kFacePageShift][i & (kFacePageSize - 1)]; }
  [[nodiscard]] const Face& FaceAt(std::uint64_t i) const {
    return face_pages_[i >> kFacePageShift][i & (kFacePageSize - 1)];
  }
  [[nodiscard]] static std::uint32_t Corner(const Face& face, int k) { return k == 0 ? face.a : k == 1 ? face.b : face.c; }
  [[nodiscard]] Neighbours& NeighboursOf(std::uint64_t i) {
    return neighbour_pages_[i >> kFacePageShift][i & (kFacePageSize - 1)];
  }
  /// The live face across the edge at `place` of `face`, if any.
  [[nodiscard]] std::optional<std::uint64_t> Across(std::uint64_t face, int place);
  [[nodiscard]] Plane PlaneOf(const Face& face) const;
  [[nodiscard]] double Above(const Plane& plane, std::uint64_t point) const;

  [[nodiscard]] Simplex InitialSimplex() const;
  [[nodiscard]] std::vector<bool> SegmentHull(const Simplex& simplex) const;
  [[nodiscard]] std::vector<bool> PlanarHull(const Simplex& simplex) const;
  [[nodiscard]] Orientation OrientationOf(std::uint64_t a, std::uint64_t b, std::uint64_t c) const;
  [[nodiscard]] bool AddFace(std::uint64_t a, std::uint64_t b, std::uint64_t c);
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
  void PushPending(std::uint64_t face);
  void PrependOutside(Face& face, std::uint32_t point);
  /// Appends the outside points of `face` to `points` in the order they came, oldest first.
  void OutsideInOrder(const Face& face, std::vector<std::uint32_t>& points) const;
  /// Each point goes to the first of `faces` (in the given order) that it lies above.
  template <typename Points>
  void AssignPoints(Points&& pointIndices, std::span<const std::uint64_t> faces);
  [[nodiscard]] std::optional<std::uint64_t> NextFace();
  [[nodiscard]] bool ExpandFace(std::uint64_t face);
  [[nodiscard]] bool IsClosedSurface() const;
  [[nodiscard]] std::optional<std::vector<bool>> CollectVertices();
  [[nodiscard]] bool FaceContainsPoints(const Face& face, const PointTree& tree) const;

  std::span<const cgmath::Point3<double>> points_;
  std::uint64_t n_ = 0;
  double eps_ = 0.0;
  cgmath::Point3<double> centroid_{};
  /// Face slots in pages that never move; `face_count_` slots are in use.
  std::vector<std::unique_ptr<Face[]>> face_pages_;
  /// Beside each face page while the adjacency is `Neighbours`.
  std::vector<std::unique_ptr<Neighbours[]>> neighbour_pages_;
  Adjacency adjacency_ = Adjacency::Neighbours;
  std::uint64_t face_count_ = 0;
  std::vector<std::uint64_t> free_faces_;
  std::uint32_t next_serial_ = 0;
  /// Successor of each point in the outside list it is on.
  std::vector<std::uint32_t> next_outside_;
  /// Faces made by the last AddFace calls of one expansion, in creation order.
  std::vector<std::uint64_t> new_faces_;
  EdgeMap edge_map_{*this};
  /// The faces met by the walk of the current expansion, by slot (cleared after the walk).
  std::vector<bool> visited_;
  bool valid_ = false;
  /// A min-heap of serial × 2^32 + slot of faces that received outside points. Entries of
  /// faces that died since are skipped, and swept out when they outnumber the live ones.
  std::vector<std::uint64_t> pending_;
  std::uint64_t pending_live_ = 0;
};

}  // namespace model::detail
