// Reduction of point sets to the vertices of their convex hull (QuickHull with checks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <span>
#include <unordered_map>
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
class PointTree {
 public:
  struct Node {
    std::array<double, 3> center;
    std::array<double, 3> half_extent;
    std::uint64_t begin;
    std::uint64_t end;
    std::uint64_t second_child;  // the first child is the node right after this one
  };
  static constexpr std::uint64_t kLeafSize = 16;

  explicit PointTree(std::span<const cgmath::Point3<double>> points);

  [[nodiscard]] const std::vector<std::uint64_t>& Permutation() const { return permutation_; }
  [[nodiscard]] const std::vector<Node>& Nodes() const { return nodes_; }

 private:
  void BuildNode(std::uint64_t begin, std::uint64_t end);

  std::span<const cgmath::Point3<double>> points_;
  std::vector<std::uint64_t> permutation_;
  std::vector<Node> nodes_;
};

/// QuickHull over a span of points (which must outlive the builder), with a tolerance of
/// 1e-11 × max(1, largest absolute coordinate). `Build` gives no hull rather than a wrong one.
class HullBuilder {
 public:
  struct Face {
    std::uint64_t a;
    std::uint64_t b;
    std::uint64_t c;
    cgmath::Vector3<double> normal;  // unit, pointing away from the centroid
    double offset;                   // normal · p(a)
    std::vector<std::uint64_t> outside;
    bool alive;
    std::uint64_t visit;
  };

  explicit HullBuilder(std::span<const cgmath::Point3<double>> points);

  /// The hull's vertices: for a full hull in ascending point index order, for a segment its
  /// two ends, for a planar set its corners; empty when no hull can be trusted.
  [[nodiscard]] std::optional<std::vector<cgmath::Point3<double>>> Build();

  /// Set when `Build` made a full three-dimensional hull that passed its checks.
  [[nodiscard]] bool IsValid() const { return valid_; }
  [[nodiscard]] const std::vector<Face>& Faces() const { return faces_; }
  [[nodiscard]] double Tolerance() const { return eps_; }

 private:
  using EdgeKey = std::pair<std::uint64_t, std::uint64_t>;
  struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& key) const noexcept;
  };
  struct Simplex {
    std::array<std::uint64_t, 4> index{};
    int count = 0;
  };

  [[nodiscard]] const cgmath::Point3<double>& P(std::uint64_t i) const { return points_[i]; }
  [[nodiscard]] double Above(const Face& face, std::uint64_t point) const;

  [[nodiscard]] Simplex InitialSimplex() const;
  [[nodiscard]] std::vector<cgmath::Point3<double>> SegmentHull(const Simplex& simplex) const;
  [[nodiscard]] std::vector<cgmath::Point3<double>> PlanarHull(const Simplex& simplex) const;
  [[nodiscard]] bool AddFace(std::uint64_t a, std::uint64_t b, std::uint64_t c);
  void AssignPoints(std::span<const std::uint64_t> pointIndices, std::uint64_t firstFace);
  [[nodiscard]] std::optional<std::uint64_t> NextFace();
  [[nodiscard]] bool ExpandFace(std::uint64_t face);
  [[nodiscard]] std::optional<std::vector<cgmath::Point3<double>>> CollectVertices() const;
  [[nodiscard]] bool FaceContainsPoints(const Face& face, const PointTree& tree) const;

  std::span<const cgmath::Point3<double>> points_;
  std::uint64_t n_ = 0;
  double eps_ = 0.0;
  cgmath::Point3<double> centroid_{};
  std::vector<Face> faces_;
  std::unordered_map<EdgeKey, std::uint64_t, EdgeKeyHash> edge_map_;
  std::uint64_t visit_counter_ = 0;
  bool valid_ = false;
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> pending_;
};

}  // namespace model::detail
