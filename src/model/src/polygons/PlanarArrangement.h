// The indexes that build the planar selection's arrangement: boundary segments in a box tree
// (contact candidates and sample offsets) and vertices found by a hash of their position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/detail/BoxTree.h"
#include "model/src/state/FlatSlots.h"
#include "model/src/polygons/PlanarOverlap.h"

namespace model::detail::extrusion {

/// The largest absolute finite coordinate of the records' ends (0 for none).
[[nodiscard]] double LargestCoordinate(std::span<const SegmentSplits> records);

/// The two records' boxes come within 1e-8 of each other on every axis: only then may they
/// touch within SplitSegmentPair's tolerances.
[[nodiscard]] bool MayTouch(const SegmentSplits& r1, const SegmentSplits& r2);

/// A box tree over segment records (their ends only; the split parameters may change).
class SegmentIndex {
 public:
  explicit SegmentIndex(std::span<const SegmentSplits> records);

  /// Records j > `record` that may touch it within SplitSegmentPair's tolerances (the boxes
  /// come within 1e-8 of each other on every axis), ascending.
  [[nodiscard]] std::vector<std::uint64_t> LaterContacts(std::size_t record) const;

  /// The step from a piece's midpoint to its sides: a quarter of the piece's length, and of
  /// the distance to every record farther than 1e-9 from the midpoint, at most 1e-7. Only
  /// records near the midpoint can lower it below 1e-7, so only those are measured.
  [[nodiscard]] double SampleOffset(const cgmath::Point3<double>& mid, double pieceLength) const;

 private:
  std::span<const SegmentSplits> records_;
  BoxTree tree_;
  double contactReach_ = 0.0;
  double sampleReach_ = 0.0;
};

/// Vertices made in order; finding one returns the first made within 1e-9 (SamePoint), as a
/// scan in making order would, from the cells of a grid hashed by position. Each cell's slot
/// names its newest vertex, and each vertex names the one made before it in its cell: making
/// a vertex allocates nothing beyond the tables' growth.
class VertexTable {
 public:
  /// `magnitude`: the largest absolute coordinate of the points to come, for the cell size.
  explicit VertexTable(double magnitude);

  /// Index of the first vertex within 1e-9 of `point`, else of a new vertex there.
  [[nodiscard]] std::uint32_t FindOrMake(const cgmath::Point3<double>& point);

  [[nodiscard]] const std::vector<cgmath::Point3<double>>& Positions() const { return positions_; }

 private:
  static constexpr std::uint32_t kNone = 0xffff'ffffU;
  // Below every cell coordinate (they stay within about 1e14 of 0): marks a free slot.
  static constexpr std::int64_t kFreeCell = std::numeric_limits<std::int64_t>::min();
  struct Cell {
    std::int64_t x, y, z;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  struct Slot {
    Cell cell{kFreeCell, 0, 0};
    std::uint32_t newest = kNone;
  };
  struct SlotTraits {
    using Key = Cell;
    static std::uint64_t Hash(const Cell& cell);
    static bool IsFree(const Slot& slot) { return slot.cell.x == kFreeCell; }
    static const Cell& KeyOf(const Slot& slot) { return slot.cell; }
    static Slot Make(const Cell& cell) { return {cell, kNone}; }
    static Slot Free() { return {}; }
  };

  [[nodiscard]] std::int64_t CellOf(double coordinate) const;

  double cellSize_;
  double reach_;
  std::vector<cgmath::Point3<double>> positions_;
  // Per vertex: the vertex made before it in its cell; kNone for the cell's first and for a
  // point that is not finite, which has no cell.
  std::vector<std::uint32_t> previous_;
  FlatSlots<Slot, SlotTraits> cells_;
};

}  // namespace model::detail::extrusion
