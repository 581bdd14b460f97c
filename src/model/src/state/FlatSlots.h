// Open-addressing slot tables with linear probing, and the hash mix their keys go through.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "model/src/state/ParallelFor.h"

namespace model::detail {

/// Entries from which FlatSlots::ApplyInShards works on threads.
inline constexpr std::uint64_t kShardedApplyMinItems = 1024;

/// The most threads ParallelForFew uses, the caller included: its loops are short, and each
/// thread woken costs the caller a system call.
inline constexpr unsigned kFewMaxThreads = 8;

/// `body(begin, end)` over [0, count) in contiguous ranges on the shared pool's threads, for
/// any count: for loops whose every item waits on memory, which pay for threads long before
/// ParallelFor's threshold. Each range must write only what belongs to it.
inline void ParallelForFew(std::uint64_t count, const RangeBody& body) {
  if (count == 0) return;
  const unsigned threads = std::min(HardwareThreadsFor(kParallelMinItems), kFewMaxThreads);
  // ParallelFor's ranges of kParallelMinItems items, scaled down to `count`: they still
  // cover [0, count) exactly, in order. floor(b·count / M) is taken as b·q + floor(b·r / M)
  // with count = q·M + r, which cannot overflow.
  constexpr std::uint64_t kM = kParallelMinItems;
  const auto scaled = [&](std::uint64_t b) { return b * (count / kM) + b * (count % kM) / kM; };
  ParallelForWith(kM, threads, ThreadStarter{}, [&](std::uint64_t begin, std::uint64_t end) {
    const std::uint64_t first = scaled(begin);
    const std::uint64_t last = scaled(end);
    if (first < last) body(first, last);
  });
}

namespace flat_detail {

/// One open-addressing table with linear probing. Erasing moves later entries of the probe
/// run back, so there are no tombstones. The load stays at most three quarters.
template <typename Slot, typename Traits>
class SlotTable {
 public:
  using Key = typename Traits::Key;

  [[nodiscard]] Slot* Find(const Key& key, std::uint64_t hash) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = Home(hash);; i = Next(i)) {
      Slot& slot = slots_[i];
      if (Traits::IsFree(slot)) return nullptr;
      if (Traits::KeyOf(slot) == key) return &slot;
    }
  }

  Slot& FindOrAdd(const Key& key, std::uint64_t hash, bool& added) {
    Reserve(count_ + 1);
    std::size_t i = Home(hash);
    while (!Traits::IsFree(slots_[i])) {
      if (Traits::KeyOf(slots_[i]) == key) {
        added = false;
        return slots_[i];
      }
      i = Next(i);
    }
    slots_[i] = Traits::Make(key);
    ++count_;
    added = true;
    return slots_[i];
  }

  void Erase(Slot* slot) {
    std::size_t i = static_cast<std::size_t>(slot - slots_.data());
    for (std::size_t j = Next(i);; j = Next(j)) {
      if (Traits::IsFree(slots_[j])) break;
      const std::size_t home = Home(Traits::Hash(Traits::KeyOf(slots_[j])));
      // The entry at j may fill the gap at i unless its home lies cyclically in (i, j].
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = std::move(slots_[j]);
      i = j;
    }
    slots_[i] = Traits::Free();
    --count_;
  }

  // Always inlined, as every prefetching helper: the compiler takes a function that only
  // prefetches for one without effects and drops the calls it does not inline.
  [[gnu::always_inline]] void PrefetchHome(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(hash)]);
  }

  void Reserve(std::size_t count) {
    if (count * 4 <= slots_.size() * 3) return;
    std::size_t capacity = std::max<std::size_t>(16, slots_.size());
    while (count * 4 > capacity * 3) capacity *= 2;
    Rehash(capacity);
  }

  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] std::span<const Slot> Slots() const { return slots_; }

 private:
  [[nodiscard]] std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
  [[nodiscard]] std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
  void Rehash(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Traits::Free());
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    for (Slot& slot : old) {
      if (Traits::IsFree(slot)) continue;
      std::size_t i = Home(Traits::Hash(Traits::KeyOf(slot)));
      while (!Traits::IsFree(slots_[i])) i = Next(i);
      slots_[i] = std::move(slot);
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  std::size_t count_ = 0;
  unsigned shift_ = 64;
};

}  // namespace flat_detail

/// Open-addressing slots with linear probing; `Traits` gives the key of a slot, the hash of a
/// key and whether a slot is free. Erasing moves later entries of the probe run back, so there
/// are no tombstones. The load stays at most three quarters. A table filled in parallel
/// (FillParallel) is split into shards by the low bits of the hash, each a table of its own
/// that grows on its own; a table's slot is found by the high bits.
template <typename Slot, typename Traits>
class FlatSlots {
 public:
  using Key = typename Traits::Key;
  /// The shards of a table filled in parallel.
  static constexpr unsigned kShardBits = 6;

  [[nodiscard]] Slot* Find(const Key& key) {
    const std::uint64_t hash = Traits::Hash(key);
    return ShardOf(hash).Find(key, hash);
  }
  [[nodiscard]] const Slot* Find(const Key& key) const { return const_cast<FlatSlots*>(this)->Find(key); }

  /// The slot of `key`, made with `Traits::Make(key)` when there was none; `added` says which.
  Slot& FindOrAdd(const Key& key, bool& added) {
    const std::uint64_t hash = Traits::Hash(key);
    return ShardOf(hash).FindOrAdd(key, hash, added);
  }

  /// Removes the entry at `slot` (from Find or FindOrAdd); pointers to other slots may move.
  void Erase(Slot* slot) { ShardOf(Traits::Hash(Traits::KeyOf(*slot))).Erase(slot); }

  /// Asks the processor for the slot where a lookup of `key` starts; reads nothing itself.
  [[gnu::always_inline]] void PrefetchHome(const Key& key) const {
    const std::uint64_t hash = Traits::Hash(key);
    const_cast<FlatSlots*>(this)->ShardOf(hash).PrefetchHome(hash);
  }

  /// Room for `count` entries without growing (spread evenly over the shards, if any).
  void Reserve(std::size_t count) {
    if (shards_.empty()) {
      one_.Reserve(count);
      return;
    }
    for (Table& shard : shards_) shard.Reserve((count >> kShardBits) + 1);
  }

  /// FindOrAdd of `keyAt(i)` for every i below `count`, each slot then handed to
  /// `visit(slot, i, added, onCaller)`: the result of doing so one entry at a time in
  /// ascending i, up to where slots lie. On an empty table and many entries the table is
  /// split into shards, each filled on a thread of its own with its entries in ascending i
  /// (`onCaller` false); a `visit` there may return false, for a slot it did not add, to be
  /// called again on the caller after every shard is filled (`onCaller` true; it then
  /// returns true). `visit` of a shard's thread must write only to its slot. With
  /// `uniqueKeys` each shard makes room for all its entries at once.
  template <typename KeyAt, typename Visit>
  void FillParallel(std::uint64_t count, const KeyAt& keyAt, const Visit& visit, bool uniqueKeys = false) {
    if (count < kParallelMinItems || size() != 0) {
      for (std::uint64_t i = 0; i < count; ++i) {
        bool added = false;
        Slot& slot = FindOrAdd(keyAt(i), added);
        if (!visit(slot, i, added, false)) visit(slot, i, added, true);
      }
      return;
    }
    constexpr std::size_t kShards = std::size_t{1} << kShardBits;
    one_ = {};
    shards_.assign(kShards, Table{});
    // The entries by shard, ascending within each (a stable counting sort). Kept small: on a
    // large table these arrays cost more in fresh pages than the hashes cost to take again.
    std::vector<std::uint8_t> shardOf(count);
    ParallelFor(count, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) {
        shardOf[i] = static_cast<std::uint8_t>(Traits::Hash(keyAt(i)) & (kShards - 1));
      }
    });
    std::vector<std::uint64_t> first(kShards + 1, 0);
    for (const std::uint8_t shard : shardOf) ++first[shard + 1];
    for (std::size_t s = 0; s < kShards; ++s) first[s + 1] += first[s];
    std::vector<std::uint32_t> order32;
    std::vector<std::uint64_t> order64;
    const bool narrow = count <= std::numeric_limits<std::uint32_t>::max();
    if (narrow) {
      order32.resize(count);
    } else {
      order64.resize(count);
    }
    {
      std::vector<std::uint64_t> next(first.begin(), first.end() - 1);
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t k = next[shardOf[i]]++;
        if (narrow) {
          order32[k] = static_cast<std::uint32_t>(i);
        } else {
          order64[k] = i;
        }
      }
    }
    shardOf = {};
    std::vector<std::vector<std::uint64_t>> later(kShards);
    const auto fillShard = [&](std::size_t s) {
      Table& shard = shards_[s];
      if (uniqueKeys) shard.Reserve(first[s + 1] - first[s]);
      for (std::uint64_t k = first[s]; k < first[s + 1]; ++k) {
        const std::uint64_t i = narrow ? order32[k] : order64[k];
        const Key key = keyAt(i);
        bool added = false;
        Slot& slot = shard.FindOrAdd(key, Traits::Hash(key), added);
        if (!visit(slot, i, added, false)) later[s].push_back(i);
      }
    };
    // Shard s goes to the range holding entry s·count/kShards: each shard to exactly one range.
    ParallelFor(count, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::size_t s = 0; s < kShards; ++s) {
        const std::uint64_t at = static_cast<std::uint64_t>(s) * count / kShards;
        if (begin <= at && at < end) fillShard(s);
      }
    });
    for (const std::vector<std::uint64_t>& entries : later) {
      for (const std::uint64_t i : entries) {
        bool added = false;
        Slot& slot = FindOrAdd(keyAt(i), added);
        visit(slot, i, added, true);
      }
    }
  }

  /// Whether ApplyInShards of `count` entries works on threads: the table was filled in
  /// parallel and the entries are many.
  [[nodiscard]] bool AppliesOnThreads(std::uint64_t count) const {
    return !shards_.empty() && count >= kShardedApplyMinItems;
  }

  /// `apply(i)` for every i below `count`. When AppliesOnThreads, each shard's entries (those
  /// whose `keyAt(i)` it holds) go to one pool thread in ascending i; otherwise every entry
  /// goes to the caller in ascending i. Each shard sees its calls in the order of the
  /// caller's loop, so the tables end as after that loop, provided `apply(i)` touches only
  /// the slots of `keyAt(i)` (through Find, FindOrAdd and Erase) and what is i's alone.
  template <typename KeyAt, typename Apply>
  void ApplyInShards(std::uint64_t count, const KeyAt& keyAt, const Apply& apply) {
    if (!AppliesOnThreads(count)) {
      for (std::uint64_t i = 0; i < count; ++i) apply(i);
      return;
    }
    constexpr std::size_t kShards = std::size_t{1} << kShardBits;
    // The entries by shard, ascending within each (a stable counting sort).
    std::vector<std::uint8_t> shardOf(count);
    std::array<std::uint64_t, kShards + 1> first{};
    for (std::uint64_t i = 0; i < count; ++i) {
      shardOf[i] = static_cast<std::uint8_t>(Traits::Hash(keyAt(i)) & (kShards - 1));
      ++first[shardOf[i] + 1];
    }
    for (std::size_t s = 0; s < kShards; ++s) first[s + 1] += first[s];
    std::vector<std::uint64_t> order(count);
    {
      std::array<std::uint64_t, kShards> next{};
      std::copy(first.begin(), first.end() - 1, next.begin());
      for (std::uint64_t i = 0; i < count; ++i) order[next[shardOf[i]]++] = i;
    }
    // Within a shard the slots of the entries ahead are asked for early.
    constexpr std::uint64_t kAhead = 8;
    ParallelForFew(kShards, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t s = begin; s < end; ++s) {
        const Table& shard = shards_[s];
        for (std::uint64_t k = first[s]; k < first[s + 1]; ++k) {
          if (k + kAhead < first[s + 1]) shard.PrefetchHome(Traits::Hash(keyAt(order[k + kAhead])));
          apply(order[k]);
        }
      }
    });
  }

  [[nodiscard]] std::size_t size() const {
    std::size_t count = one_.size();
    for (const Table& shard : shards_) count += shard.size();
    return count;
  }
  /// Every slot, free ones included (Traits::IsFree tells them apart), table by table.
  template <typename Visit>
  void ForEachSlot(const Visit& visit) const {
    for (const Slot& slot : one_.Slots()) visit(slot);
    for (const Table& shard : shards_) {
      for (const Slot& slot : shard.Slots()) visit(slot);
    }
  }
  /// The slots of every table, free ones included.
  [[nodiscard]] std::size_t SlotCount() const {
    std::size_t count = one_.Slots().size();
    for (const Table& shard : shards_) count += shard.Slots().size();
    return count;
  }

 private:
  using Table = flat_detail::SlotTable<Slot, Traits>;

  [[nodiscard]] Table& ShardOf(std::uint64_t hash) {
    return shards_.empty() ? one_ : shards_[hash & ((std::size_t{1} << kShardBits) - 1)];
  }

  Table one_;
  /// Empty, or the kShards tables of a table filled in parallel (`one_` then unused).
  std::vector<Table> shards_;
};

/// The final mix of MurmurHash3: every input bit reaches every output bit.
constexpr std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace model::detail
