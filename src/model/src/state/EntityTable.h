// The entity table: every entity's record by id. Edge uses, the most numerous kind, are kept
// in slots of half a record's size, the other kinds in whole records; each form lives in a
// pool of its own. Ids find their slot by words of 64: a word holds a bit per id that is an
// edge use and the first slot of each pool its ids take, the word's slots following in id
// order, so that an id's slot is that base plus the count of the word's ids of the same form
// before it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "model/EntityKind.h"
#include "model/Id.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/EntityRecordRef.h"
#include "platform/BackPages.h"

namespace model::detail {

inline constexpr std::uint64_t kRecordsPerPage = 1024;

/// The set bits of `bits`, inline: one instruction where the build targets a processor
/// with it, else a few shifts and masks rather than a call on every record lookup.
[[gnu::always_inline]] constexpr unsigned CountBits(std::uint64_t bits) {
#if defined(__POPCNT__)
  return static_cast<unsigned>(std::popcount(bits));
#else
  bits = bits - ((bits >> 1) & 0x5555'5555'5555'5555u);
  bits = (bits & 0x3333'3333'3333'3333u) + ((bits >> 2) & 0x3333'3333'3333'3333u);
  bits = (bits + (bits >> 4)) & 0x0f0f'0f0f'0f0f'0f0fu;
  return static_cast<unsigned>((bits * 0x0101'0101'0101'0101u) >> 56);
#endif
}
static_assert(CountBits(0) == 0 && CountBits(~std::uint64_t{0}) == 64 && CountBits(0x8000'0000'0000'0001u) == 2);

/// Slots of one form in chunks that never move, handed out in runs of up to 64 that each sit
/// in one chunk. Only storage: the table constructs and destroys what it puts there.
template <typename Slot>
class SlotPool {
 public:
  static constexpr std::size_t kRun = 64;

  SlotPool() = default;
  SlotPool(SlotPool&& other) noexcept { Swap(other); }
  SlotPool& operator=(SlotPool&& other) noexcept {
    SlotPool taken(std::move(other));
    Swap(taken);
    return *this;
  }
  ~SlotPool() { FreeFrom(0); }

  /// Where the next run starts: in the current chunk when a whole run still fits there, else
  /// at the start of the next chunk, made now unless it was reserved.
  Slot* StartRun() {
    if (chunks_.empty()) {
      AddChunk();
      current_ = 0;
      used_ = 0;
    } else if (chunks_[current_].capacity - used_ < kRun) {
      if (current_ + 1 == chunks_.size()) AddChunk();
      ++current_;
      used_ = 0;
    }
    return chunks_[current_].slots + used_;
  }
  /// Makes now the chunks, of the sizes growth would give them, that hold `count` slots more
  /// than were handed out or reserved before, and calls `made(storage, bytes)` for each. The
  /// slots are still handed out a run at a time, and a run leaves a chunk whose rest it does
  /// not fit, so the last of them may still take a chunk made when they are handed out.
  template <typename Made>
  void Reserve(std::size_t count, Made&& made) {
    const std::size_t from = std::max(reserved_, Taken());
    reserved_ = count > SIZE_MAX - from ? SIZE_MAX : from + count;
    while (total_ < reserved_) {
      const Chunk& chunk = AddChunk();
      made(static_cast<void*>(chunk.slots), chunk.capacity * sizeof(Slot));
    }
  }
  /// Takes the next slot of the current run.
  void Take() { ++used_; }
  /// Takes the next `count` slots of the current run, as `count` calls of Take would.
  void Take(std::size_t count) { used_ += count; }
  /// Makes `next` the next slot handed out, freeing the chunks after the one it lies in;
  /// `next` lies in a chunk or at its end. Null frees every chunk.
  void RewindTo(const Slot* next) {
    std::size_t chunk = chunks_.size();
    while (chunk > 0 && !(next >= chunks_[chunk - 1].slots && next <= chunks_[chunk - 1].slots + chunks_[chunk - 1].capacity)) {
      --chunk;
    }
    if (chunk == 0) {
      FreeFrom(0);
      return;
    }
    FreeFrom(chunk);
    current_ = chunk - 1;
    used_ = static_cast<std::size_t>(next - chunks_[current_].slots);
  }
  /// The bytes of every chunk held.
  [[nodiscard]] std::size_t HeldBytes() const { return total_ * sizeof(Slot); }

 private:
  static constexpr std::size_t kMinChunk = 1024;
  static constexpr std::size_t kMaxChunk = 64 * 1024;

  struct Chunk {
    Slot* slots;
    std::size_t capacity;
  };

  /// The slots before the next one handed out, those a run left at the end of a chunk included.
  std::size_t Taken() const {
    if (chunks_.empty()) return 0;
    std::size_t before = 0;
    for (std::size_t i = 0; i < current_; ++i) before += chunks_[i].capacity;
    return before + used_;
  }
  /// Adds a chunk after the last, of the size growth gives the next one.
  const Chunk& AddChunk() {
    const std::size_t capacity = std::min<std::size_t>(kMaxChunk, std::max<std::size_t>(kMinChunk, total_));
    chunks_.push_back({static_cast<Slot*>(::operator new(capacity * sizeof(Slot), std::align_val_t(alignof(Slot)))),
                       capacity});
    total_ += capacity;
    return chunks_.back();
  }
  void FreeFrom(std::size_t first) {
    for (std::size_t i = first; i < chunks_.size(); ++i) {
      total_ -= chunks_[i].capacity;
      ::operator delete(chunks_[i].slots, std::align_val_t(alignof(Slot)));
    }
    chunks_.resize(first);
    reserved_ = std::min(reserved_, total_);
    if (current_ >= first) {
      current_ = first > 0 ? first - 1 : 0;
      used_ = first > 0 ? chunks_[current_].capacity : 0;
    }
  }
  void Swap(SlotPool& other) noexcept {
    std::swap(chunks_, other.chunks_);
    std::swap(current_, other.current_);
    std::swap(used_, other.used_);
    std::swap(total_, other.total_);
    std::swap(reserved_, other.reserved_);
  }

  std::vector<Chunk> chunks_;
  std::size_t current_ = 0;
  std::size_t used_ = 0;
  std::size_t total_ = 0;
  /// The slots the reservations so far asked the chunks to hold.
  std::size_t reserved_ = 0;
};

/// Record slots never move, so handles stay valid while the table grows. Slots are made for
/// ids in order, each for its kind's form; slots past `entity_count` that were made ahead
/// hold empty records. Callers reach slots through the calls below.
struct EntityTable {
  std::uint64_t entity_count = 0;

  EntityTable() = default;
  EntityTable(EntityTable&& other) noexcept;
  EntityTable& operator=(EntityTable&& other) noexcept;
  ~EntityTable();

  /// Places `record` at id = entity_count.
  void Append(EntityRecord&& record);
  /// The slot of id = entity_count, made for `kind` and holding an empty record of that kind;
  /// the count stays as it is.
  RecordRef NextSlot(EntityKind kind);
  /// Makes the slots of ids `first` (the count) to `end` - 1, id i's for kind `kindOf(i)`,
  /// each holding an empty record of its form, so that workers may write their slots at
  /// once; a large number of slots is readied on worker threads. Slots made ahead before are
  /// made again. The records' kinds are the caller's to set.
  template <typename KindOf>
  void MakePages(std::uint64_t first, std::uint64_t end, KindOf&& kindOf) {
    BeginSlots(first);
    // A word's ids at a time: their forms become one mask, and the word takes its slots at once.
    for (std::uint64_t id = first; id < end;) {
      const std::uint64_t wordEnd = std::min(end, (id / kWordIds + 1) * kWordIds);
      std::uint64_t uses = 0;
      for (std::uint64_t k = id; k < wordEnd; ++k) {
        if (kindOf(k) == EntityKind::EdgeUse) uses |= std::uint64_t{1} << (k % kWordIds);
      }
      AddWordSlots(wordEnd - id, uses);
      id = wordEnd;
    }
    ConstructSlots(first, end);
  }
  /// Room for `pages` pages of 1024 ids in the slot index, so that it does not grow page by
  /// page.
  void ReservePages(std::uint64_t pages) { words_.reserve(pages * kWordsPerPage); }
  /// Backs `bytes` of this process's writable memory from `data` on with pages now; false
  /// where it cannot, the pages then being backed on first write.
  using PageBacker = bool (*)(void* data, std::size_t bytes) noexcept;
  /// Storage for `records` more whole records and `uses` more edge-use slots than reserved
  /// before, made now in the chunks growth would make, with its pages backed now by `back`,
  /// on worker threads for a large reservation: the bulk writers then write slots that take
  /// no page faults, which would hold each other up when many threads take them in one part
  /// of memory. Ids, slots and the chunks held are as without it.
  void ReserveSlots(std::uint64_t records, std::uint64_t uses, PageBacker back = platform::BackPages);
  /// The pages of 1024 ids that hold slots, and the pages the index has room for.
  std::size_t PageCount() const { return (words_.size() + kWordsPerPage - 1) / kWordsPerPage; }
  std::size_t PageCapacity() const { return words_.capacity() / kWordsPerPage; }
  /// The bytes the slots and their index hold.
  std::size_t HeldBytes() const {
    return records_.HeldBytes() + uses_.HeldBytes() + words_.capacity() * sizeof(Word);
  }
  /// Cuts the table back to `count` records, destroying the payloads cut off and freeing the
  /// storage no longer needed.
  void Truncate(std::uint64_t count);
  /// No bounds check: the caller resolved the id or created it.
  RecordRef At(EntityId id) { return RecordRef(SlotBits(id.GetValue())); }
  ConstRecordRef At(EntityId id) const { return ConstRecordRef(SlotBits(id.GetValue())); }
  /// Null when the id is invalid or at or beyond the count.
  ConstRecordPtr Find(EntityId id) const {
    return id.IsValid() && id.GetValue() < entity_count ? ConstRecordPtr(At(id)) : ConstRecordPtr();
  }
  RecordPtr Find(EntityId id) {
    return id.IsValid() && id.GetValue() < entity_count ? RecordPtr(At(id)) : RecordPtr();
  }

 private:
  static constexpr std::uint64_t kWordIds = 64;
  static constexpr std::uint64_t kWordsPerPage = kRecordsPerPage / kWordIds;

  /// The ids [64 k, 64 k + 64): a bit per edge use, and the first slot of each form.
  struct Word {
    std::uint64_t uses = 0;
    EntityRecord* records = nullptr;
    EdgeUseSlot* use_slots = nullptr;
  };

  /// The handle bits of made id `value`'s slot.
  [[gnu::always_inline]] std::uintptr_t SlotBits(std::uint64_t value) const {
    const Word& word = words_[value / kWordIds];
    const unsigned bit = static_cast<unsigned>(value % kWordIds);
    const std::uint64_t before = word.uses & ((std::uint64_t{1} << bit) - 1);
    const std::size_t usesBefore = CountBits(before);
    if ((word.uses >> bit) & 1) {
      return reinterpret_cast<std::uintptr_t>(word.use_slots + usesBefore) | record_form::kUseSlot;
    }
    return reinterpret_cast<std::uintptr_t>(word.records + (bit - usesBefore)) | record_form::kTableRecord;
  }
  bool IsUseSlot(std::uint64_t value) const { return (words_[value / kWordIds].uses >> (value % kWordIds)) & 1; }

  /// Drops the slots made ahead from `first` (the count) on.
  void BeginSlots(std::uint64_t first);
  /// Gives the next id a slot of the form, not yet constructed.
  void AddSlot(bool use);
  /// AddSlot for the next `count` ids, which end in the word of the first; `uses` has the bit
  /// of each edge use among them at its place in the word, and no other bit.
  void AddWordSlots(std::uint64_t count, std::uint64_t uses);
  /// Constructs empty records in the slots of ids `first` to `end` - 1.
  void ConstructSlots(std::uint64_t first, std::uint64_t end);
  /// Destroys the slots of ids from `count` on and gives their storage back.
  void DropSlots(std::uint64_t count);

  /// Ids below it have slots.
  std::uint64_t made_ = 0;
  std::vector<Word> words_;
  SlotPool<EntityRecord> records_;
  SlotPool<EdgeUseSlot> uses_;
};

}  // namespace model::detail
