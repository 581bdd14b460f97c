/*
 * Makes, fills and drops the slots behind entity ids. Making slots runs in a fixed order:
 * BeginSlots drops those made ahead, AddSlot or AddWordSlots enters the new ids in the word index
 * and takes pool storage, and ConstructSlots then finds that storage through the index. made_
 * counts ids that have slots and entity_count those in use, so made_ may run ahead. DropSlots
 * undoes all of this for the destructor, move assignment and Truncate.
 */
#include "model/src/state/EntityTable.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/Check.h"
#include "model/src/state/ParallelFor.h"

namespace model::detail {

void WriteUseSlot(EdgeUseSlot& slot, EntityPayload&& payload) {
  if (const EdgeUseData* data = std::get_if<EdgeUseData>(&payload)) {
    slot.data = *data;
    slot.present = 1;
    return;
  }
  CHECK(std::holds_alternative<EmptyPayload>(payload), "an edge use's slot cannot hold payload alternative {}",
        payload.index());
  // Only the flag is cleared; the old data stays in the slot, so present must be tested before
  // data is read.
  slot.present = 0;
}

void RecordRef::RefuseKind(EntityKind kind) const {
  CHECK(!IsUseSlot(), "an edge use's slot cannot take entity kind {}", ToIndex(kind));
  CHECK(false, "a record slot of the entity table cannot become an edge use");
  std::abort();
}

const RecordRef& RecordRef::operator=(EntityRecord record) const {
  if (IsUseSlot()) {
    CHECK(record.Kind() == EntityKind::EdgeUse, "an edge use's slot cannot take entity kind {}",
          ToIndex(record.Kind()));
    Use()->deleted = record.Deleted();
    WriteUseSlot(*Use(), record.TakePayload());
    return *this;
  }
  // Only handles with kTableRecord set are held to this; a record handle without that bit takes an
  // edge use too.
  CHECK((bits_ & record_form::kTableRecord) == 0 || record.Kind() != EntityKind::EdgeUse,
        "a record slot of the entity table cannot become an edge use");
  *Record() = std::move(record);
  return *this;
}

void RecordRef::Clear() const {
  if (IsUseSlot()) {
    *Use() = EdgeUseSlot{};
  } else {
    *Record() = EntityRecord{};
  }
}

// With made_ exchanged to 0, the source's destructor returns at once from DropSlots instead of
// looking ids up in an emptied index.
EntityTable::EntityTable(EntityTable&& other) noexcept
    : entity_count(std::exchange(other.entity_count, 0)),
      made_(std::exchange(other.made_, 0)),
      words_(std::move(other.words_)),
      records_(std::move(other.records_)),
      uses_(std::move(other.uses_)) {
  other.words_.clear();
}

EntityTable& EntityTable::operator=(EntityTable&& other) noexcept {
  if (this == &other) return *this;
  // Must come before the members are replaced: the records are reached through the old index, and
  // the pools free storage without running destructors.
  DropSlots(0);
  entity_count = std::exchange(other.entity_count, 0);
  made_ = std::exchange(other.made_, 0);
  words_ = std::move(other.words_);
  other.words_.clear();
  records_ = std::move(other.records_);
  uses_ = std::move(other.uses_);
  return *this;
}

EntityTable::~EntityTable() { DropSlots(0); }

void EntityTable::Append(EntityRecord&& record) {
  RecordRef slot = NextSlot(record.Kind());
  slot = std::move(record);
  ++entity_count;
}

RecordRef EntityTable::NextSlot(EntityKind kind) {
  const bool use = kind == EntityKind::EdgeUse;
  // The order of the tests matters: IsUseSlot reads the index, which covers entity_count only when
  // made_ is beyond it. With count 10, made_ 20 and id 10 of the wrong form, ids 10 to 19 are all
  // dropped and one slot is made.
  if (made_ == entity_count || IsUseSlot(entity_count) != use) {
    BeginSlots(entity_count);
    AddSlot(use);
    ConstructSlots(entity_count, entity_count + 1);
  }
  RecordRef slot = At(EntityId(entity_count));
  if (!use) slot.SetKind(kind);
  return slot;
}

void EntityTable::BeginSlots(std::uint64_t first) {
  CHECK(first == entity_count, "slots are made from the count {}, not from {}", entity_count, first);
  if (made_ > first) DropSlots(first);
}

void EntityTable::AddSlot(bool use) {
  const std::uint64_t id = made_;
  // Both pools start a run, whichever form comes first, because later ids of the word find their
  // slots by offset from these two bases.
  if (id % kWordIds == 0) words_.push_back(Word{0, records_.StartRun(), uses_.StartRun()});
  if (use) {
    words_.back().uses |= std::uint64_t{1} << (id % kWordIds);
    uses_.Take();
  } else {
    records_.Take();
  }
  made_ = id + 1;
}

void EntityTable::AddWordSlots(std::uint64_t count, std::uint64_t uses) {
  const std::uint64_t id = made_;
  if (id % kWordIds == 0) words_.push_back(Word{0, records_.StartRun(), uses_.StartRun()});
  words_.back().uses |= uses;
  // A word's ids of each form lie in one run, so taking them together takes what one at a
  // time would.
  const unsigned useCount = CountBits(uses);
  uses_.Take(useCount);
  records_.Take(count - useCount);
  made_ = id + count;
}

void EntityTable::ReserveSlots(std::uint64_t records, std::uint64_t uses, PageBacker back) {
  // The memory one page table maps: threads backing pages under different tables do not
  // wait on each other's table lock.
  constexpr std::uintptr_t kTableSpan = std::uintptr_t{2} << 20;
  struct Piece {
    std::uintptr_t begin;
    std::uintptr_t end;
  };
  std::vector<Piece> pieces;
  const auto made = [&](void* storage, std::size_t bytes) {
    std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(storage);
    const std::uintptr_t end = begin + bytes;
    while (begin < end) {
      // Cuts at the next 2 MiB boundary: 0x1F0000 to 0x210000 becomes two pieces that meet at
      // 0x200000.
      const std::uintptr_t cut = std::min(end, (begin / kTableSpan + 1) * kTableSpan);
      pieces.push_back({begin, cut});
      begin = cut;
    }
  };
  records_.Reserve(records, made);
  uses_.Reserve(uses, made);
  if (pieces.empty()) return;
  // One task per table span, holding every piece that lies in it.
  std::ranges::sort(pieces, {}, &Piece::begin);
  std::vector<std::size_t> tasks;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i == 0 || pieces[i].begin / kTableSpan != pieces[i - 1].begin / kTableSpan) tasks.push_back(i);
  }
  // The end sentinel closes the last task: pieces in spans A, A, B give 0, 2, 3, hence two tasks.
  tasks.push_back(pieces.size());
  const auto backTasks = [&](std::uint64_t low, std::uint64_t high) {
    for (std::uint64_t task = low; task < high; ++task) {
      for (std::size_t i = tasks[task]; i < tasks[task + 1]; ++i) {
        static_cast<void>(back(reinterpret_cast<void*>(pieces[i].begin), pieces[i].end - pieces[i].begin));
      }
    }
  };
  ParallelForGrained(tasks.size() - 1, 1, backTasks);
}

void EntityTable::ConstructSlots(std::uint64_t first, std::uint64_t end) {
  const auto construct = [this, first](std::uint64_t low, std::uint64_t high) {
    for (std::uint64_t i = low; i < high; ++i) {
      const std::uintptr_t bits = SlotBits(first + i);
      void* slot = reinterpret_cast<void*>(bits & ~record_form::kMask);
      if ((bits & record_form::kUseSlot) != 0) {
        ::new (slot) EdgeUseSlot();
      } else {
        ::new (slot) EntityRecord();
      }
    }
  };
  if (end - first < kParallelMinItems) {
    construct(0, end - first);
  } else {
    ParallelFor(end - first, construct);
  }
}

void EntityTable::DropSlots(std::uint64_t count) {
  if (made_ <= count) return;
  // Runs before the index shrinks, since SlotBits reads it.
  for (std::uint64_t id = count; id < made_; ++id) {
    const std::uintptr_t bits = SlotBits(id);
    if ((bits & record_form::kUseSlot) == 0) {
      reinterpret_cast<EntityRecord*>(bits & ~record_form::kMask)->~EntityRecord();
    }
  }
  words_.resize((count + kWordIds - 1) / kWordIds);
  made_ = count;
  if (words_.empty()) {
    records_.RewindTo(nullptr);
    uses_.RewindTo(nullptr);
    return;
  }
  Word& last = words_.back();
  const std::uint64_t held = count - (words_.size() - 1) * kWordIds;
  // A full word is left alone, as shifting by 64 is undefined. Stale bits must go because adding
  // slots only ORs bits in.
  if (held < kWordIds) last.uses &= (std::uint64_t{1} << held) - 1;
  const std::size_t uses = CountBits(last.uses);
  // For count 70, two words remain and held is 6; with 2 edge uses among those, the pools rewind
  // to 4 records and 2 uses past the word's bases.
  records_.RewindTo(last.records + (held - uses));
  uses_.RewindTo(last.use_slots + uses);
}

// A count above entity_count leaves it unchanged, yet slots made ahead are still dropped.
void EntityTable::Truncate(std::uint64_t count) {
  if (count < entity_count) entity_count = count;
  DropSlots(entity_count);
}

}  // namespace model::detail
