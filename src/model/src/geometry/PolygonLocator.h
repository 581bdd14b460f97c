// Prepared point-in-polygon tests: loops indexed once, each test in logarithmic time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/detail/BoxTree.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

/// Even-odd containment in many 2D loops at once. A box tree over the loops finds those whose
/// boxes hold the point; a large loop's edges are indexed by their y ranges, so that its test
/// costs a logarithmic search plus the edges that the point's horizontal line crosses. Every
/// answer equals PointInPolygon2D of the loop, bit for bit: the same edges are tested with the
/// same arithmetic, and a loop is skipped only where every crossing lies on one side.
class LoopLocator {
 public:
  explicit LoopLocator(std::span<const std::vector<cgmath::Point2<double>>> loops);

  /// Indexes of the loops that contain `q`, ascending.
  [[nodiscard]] std::vector<std::size_t> LoopsContaining(const cgmath::Point2<double>& q) const;

  [[nodiscard]] std::size_t LoopCount() const { return loops_.size(); }

 private:
  /// The edges of one loop with a proper y range: short ones in the cells of a grid of y
  /// bands that they reach, long ones ascending by their lower y under a complete binary tree
  /// of upper-y maxima.
  class EdgeIndex {
   public:
    explicit EdgeIndex(std::span<const cgmath::Point2<double>> points);
    [[nodiscard]] bool Contains(const cgmath::Point2<double>& q) const;

   private:
    struct Edge {
      cgmath::Point2<double> pi;  // the crossing test's own point order
      cgmath::Point2<double> pj;
    };
    [[nodiscard]] std::size_t Band(double y) const;

    double yMin_ = 0.0;
    double yMax_ = 0.0;
    double bandHeight_ = 0.0;
    std::size_t bands_ = 0;  // 0: no grid
    std::vector<std::size_t> bandStart_;
    std::vector<Edge> bandEdges_;
    std::vector<Edge> edges_;
    std::vector<double> lows_;
    std::vector<double> highs_;
    std::size_t leafBase_ = 1;
  };

  [[nodiscard]] bool LoopContains(std::size_t loop, const cgmath::Point2<double>& q) const;

  std::vector<std::vector<cgmath::Point2<double>>> loops_;
  /// Per loop, its edge index when it is large enough to need one.
  std::vector<std::optional<EdgeIndex>> indexes_;
  /// Padded 2D boxes of the loops with finite coordinates (positions in `boxLoops_`).
  BoxTree boxes_;
  std::vector<std::size_t> boxLoops_;
  /// Loops with a coordinate that is not finite, tested on every query.
  std::vector<std::size_t> unboxed_;
};

/// PointInPolygonSet of many polygon sets in one plane, prepared once: every loop projected
/// as PointInPolygonSet projects it. Answers exactly as PointInPolygonSet does.
class PolygonSetLocator {
 public:
  PolygonSetLocator(std::span<const PolygonSet> sets, const Plane& plane);
  PolygonSetLocator(const PolygonSet& set, const Plane& plane);

  /// PointInPolygonSet(sets[set], plane, q).
  [[nodiscard]] bool Contains(std::size_t set, const cgmath::Point2<double>& q) const;
  /// Some set contains `q`.
  [[nodiscard]] bool ContainsAny(const cgmath::Point2<double>& q) const;
  /// The sets that contain `q`, ascending.
  [[nodiscard]] std::vector<std::size_t> SetsContaining(const cgmath::Point2<double>& q) const;

 private:
  [[nodiscard]] static std::vector<std::vector<cgmath::Point2<double>>> Project(
      std::span<const PolygonSet> sets, const Plane& plane);
  template <typename Visit>
  void ForEachContainingSet(const cgmath::Point2<double>& q, Visit visit) const;

  /// First loop index of each set, and one past the last set's loops.
  std::vector<std::size_t> firstLoop_;
  /// Set of each loop.
  std::vector<std::size_t> setOfLoop_;
  LoopLocator loops_;
};

}  // namespace model::detail
