// The face cache's one step for bringing an ascending id column, and the columns beside it, to
// a fresh set of a few touched ids.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "model/Id.h"

namespace model::detail {

/// Where a replacement takes entries out of and puts entries into an ascending id column,
/// so that the columns beside it (position for position) follow it alike.
class SortedReplacement {
 public:
  static constexpr std::size_t kNotFresh = std::numeric_limits<std::size_t>::max();

  /// Brings the ascending `ids` to hold each id of `fresh` (ascending, some of the ascending
  /// `touched`) and no other id of `touched`. Before anything moves, calls
  /// `held(position, f)` for each touched id `ids` holds: `f` its place in `fresh`, or
  /// kNotFresh for one that goes. An id that stays costs a bisection, ids put in past the
  /// last cost an append.
  template <typename Held>
  static SortedReplacement Apply(std::vector<EntityId>& ids, std::span<const EntityId> touched,
                                 std::span<const EntityId> fresh, Held&& held) {
    SortedReplacement r;
    std::size_t f = 0;
    for (const EntityId id : touched) {
      while (f < fresh.size() && fresh[f] < id) ++f;
      const bool inFresh = f < fresh.size() && fresh[f] == id;
      const auto at = std::ranges::lower_bound(ids, id);
      const auto position = static_cast<std::size_t>(at - ids.begin());
      const bool isHeld = at != ids.end() && *at == id;
      if (isHeld) held(position, inFresh ? f : kNotFresh);
      if (isHeld && !inFresh) r.removed_.push_back(position);
      if (!isHeld && inFresh) r.inserted_.push_back(f);
    }
    EraseAt(ids, r.removed_);
    // Fresh ids ascend, so their places among the ids left do too.
    r.insertAt_.reserve(r.inserted_.size());
    for (const std::size_t n : r.inserted_) {
      r.insertAt_.push_back(static_cast<std::size_t>(std::ranges::lower_bound(ids, fresh[n]) - ids.begin()));
    }
    MergeInto(ids, r.insertAt_, r.inserted_, [&](std::size_t n) { return fresh[n]; });
    return r;
  }

  /// Makes the same change to a column beside the ids as Apply made to them: the entries
  /// taken out go, and the fresh entry `f` put in is `make(f)`.
  template <typename T, typename Make>
  void Follow(std::vector<T>& column, Make&& make) const {
    EraseAt(column, removed_);
    MergeInto(column, insertAt_, inserted_, make);
  }

  [[nodiscard]] std::span<const std::size_t> Removed() const { return removed_; }
  [[nodiscard]] std::span<const std::size_t> Inserted() const { return inserted_; }

 private:
  // Takes the positions `removed` (ascending) out of `values`, keeping the order of the rest.
  template <typename T>
  static void EraseAt(std::vector<T>& values, std::span<const std::size_t> removed) {
    if (removed.empty()) return;
    std::size_t to = removed.front();
    std::size_t next = 0;
    for (std::size_t from = removed.front(); from < values.size(); ++from) {
      if (next < removed.size() && removed[next] == from) {
        ++next;
        continue;
      }
      values[to++] = std::move(values[from]);
    }
    values.resize(to);
  }

  // Puts `make(inserted[k])` before the entry at `at[k]` (ascending) for every k.
  template <typename T, typename Make>
  static void MergeInto(std::vector<T>& values, std::span<const std::size_t> at, std::span<const std::size_t> inserted,
                        Make&& make) {
    if (inserted.empty()) return;
    const std::size_t from = at.front();
    if (from == values.size()) {
      for (const std::size_t n : inserted) values.push_back(make(n));
      return;
    }
    std::vector<T> tail(std::make_move_iterator(values.begin() + static_cast<std::ptrdiff_t>(from)),
                        std::make_move_iterator(values.end()));
    values.resize(from);
    values.reserve(from + tail.size() + inserted.size());
    std::size_t i = 0;
    for (std::size_t k = 0; k < inserted.size(); ++k) {
      while (from + i < at[k]) values.push_back(std::move(tail[i++]));
      values.push_back(make(inserted[k]));
    }
    for (; i < tail.size(); ++i) values.push_back(std::move(tail[i]));
  }

  std::vector<std::size_t> removed_;   // positions in the ids before the change, ascending
  std::vector<std::size_t> inserted_;  // places in the fresh ids, ascending
  std::vector<std::size_t> insertAt_;  // where each goes among the ids left
};

}  // namespace model::detail
