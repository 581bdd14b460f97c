// Vertex slots of one drawing context's face groups: the context's vertices numbered densely in
// id order, and for each vertex the chain of slots made there, whatever their group. A corner's
// slot is then found through two arrays instead of a search in a large map.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include "skpfile/Geometry.h"

namespace skpfile::detail {

/// The context's vertices numbered 0 … n − 1 in id order, with their positions in one array.
class VertexNumbers {
 public:
  explicit VertexNumbers(const std::map<std::int64_t, Point3>& vertices) {
    ids_.reserve(vertices.size());
    positions_.reserve(vertices.size());
    for (const auto& [id, position] : vertices) {
      ids_.push_back(id);
      positions_.push_back(position);
    }
    if (ids_.empty()) return;
    first_ = ids_.front();
    // Ids are found by their offset from the first when the table stays within a few times
    // the vertex count, by binary search otherwise.
    const auto span = static_cast<std::uint64_t>(ids_.back()) - static_cast<std::uint64_t>(first_);
    if (span < kDenseFactor * ids_.size() + kDenseSlack) {
      byOffset_.assign(span + 1, kNone);
      for (std::uint64_t n = 0; n < ids_.size(); ++n) {
        byOffset_[static_cast<std::uint64_t>(ids_[n]) - static_cast<std::uint64_t>(first_)] = n;
      }
    }
  }

  /// The number of vertex `id`; throws std::out_of_range when the context lacks it.
  [[nodiscard]] std::uint64_t Of(std::int64_t id) const {
    if (!byOffset_.empty()) {
      const std::uint64_t offset = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(first_);
      if (id >= first_ && offset < byOffset_.size() && byOffset_[offset] != kNone) {
        return byOffset_[offset];
      }
    } else if (const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
               it != ids_.end() && *it == id) {
      return static_cast<std::uint64_t>(it - ids_.begin());
    }
    throw std::out_of_range("vertex id");
  }

  [[nodiscard]] const Point3& Position(std::uint64_t number) const { return positions_[number]; }
  [[nodiscard]] std::int64_t Id(std::uint64_t number) const { return ids_[number]; }
  [[nodiscard]] std::uint64_t Count() const { return ids_.size(); }

 private:
  static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::uint64_t kDenseFactor = 8;
  static constexpr std::uint64_t kDenseSlack = 1024;

  std::vector<std::int64_t> ids_;
  std::vector<Point3> positions_;
  std::int64_t first_ = 0;
  std::vector<std::uint64_t> byOffset_;  // empty when the ids are sparse
};

/// Two texture coordinates name one slot when equal, −0 as 0 and every NaN as one.
[[nodiscard]] inline bool SameCoordinate(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

/// The slots of every group of one context, chained per vertex number.
class SlotChains {
 public:
  struct Entry {
    std::uint64_t group = 0;
    double u = 0.0;
    double v = 0.0;
    std::uint64_t slot = 0;
    std::uint64_t next = kEnd;
  };

  explicit SlotChains(std::uint64_t vertices) : heads_(vertices, kEnd) {}

  /// The slot of (group, u, v) at `vertex`; when there is none, `make()` gives a new slot,
  /// which is entered and returned with `true`.
  template <typename Make>
  std::pair<std::uint64_t, bool> FindOrAdd(std::uint64_t vertex, std::uint64_t group, double u,
                                           double v, Make make) {
    for (std::uint64_t e = heads_[vertex]; e != kEnd; e = entries_[e].next) {
      const Entry& entry = entries_[e];
      if (entry.group == group && SameCoordinate(entry.u, u) && SameCoordinate(entry.v, v)) {
        return {entry.slot, false};
      }
    }
    const std::uint64_t slot = make();
    entries_.push_back({group, u, v, slot, heads_[vertex]});
    heads_[vertex] = entries_.size() - 1;
    return {slot, true};
  }

  /// Calls visit(entry) for every entry at `vertex`, newest first.
  template <typename Visit>
  void ForEachAt(std::uint64_t vertex, Visit visit) const {
    for (std::uint64_t e = heads_[vertex]; e != kEnd; e = entries_[e].next) visit(entries_[e]);
  }

 private:
  static constexpr std::uint64_t kEnd = std::numeric_limits<std::uint64_t>::max();

  std::vector<std::uint64_t> heads_;
  std::vector<Entry> entries_;
};

}  // namespace skpfile::detail
