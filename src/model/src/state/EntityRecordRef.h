// Handles to entity records: what the entity table hands out for an id, and what code that
// reads or writes one record takes, whether the record sits in the table or is a copy kept
// elsewhere (a journal's saved record, a snapshot's). Callers reach a record only through
// these, so that how the table stores a record stays the table's own concern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "model/EntityKind.h"
#include "model/src/state/EntityRecord.h"

namespace model::detail {

class ConstRecordPtr;
class RecordPtr;
struct EntityTable;

/// A record's payload to read: the record's own, or, for an edge use kept in a slot of its
/// own form, a copy made from the slot. Converts to the payload; bind the view, not what it
/// converts to, where the payload is wanted past the expression.
class PayloadView {
 public:
  explicit PayloadView(const EntityPayload& payload) : payload_(&payload) {}
  explicit PayloadView(const EdgeUseSlot& slot) : payload_(&copy_) {
    if (slot.present != 0) copy_ = slot.data;
  }
  PayloadView(const PayloadView&) = delete;
  PayloadView& operator=(const PayloadView&) = delete;

  operator const EntityPayload&() const { return *payload_; }  // NOLINT: reads as the payload
  const EntityPayload& Get() const { return *payload_; }
  friend bool operator==(const PayloadView& a, const PayloadView& b) { return a.Get() == b.Get(); }
  friend bool operator==(const PayloadView& a, const EntityPayload& b) { return a.Get() == b; }

 private:
  EntityPayload copy_{EmptyPayload{}};
  const EntityPayload* payload_;
};

/// Writes `payload` into an edge use's slot: an edge use's payload, or none. Any other is
/// refused by a check.
void WriteUseSlot(EdgeUseSlot& slot, EntityPayload&& payload);

/// A record's payload to change in place, for code that treats every kind alike: the record's
/// own, or a copy that is written back into an edge use's slot when the edit ends, at the end
/// of the expression that made it. Never bind what it converts to.
class PayloadEdit {
 public:
  explicit PayloadEdit(EntityPayload& payload) : payload_(&payload) {}
  explicit PayloadEdit(EdgeUseSlot& slot) : payload_(&copy_), slot_(&slot) {
    if (slot.present != 0) copy_ = slot.data;
  }
  PayloadEdit(const PayloadEdit&) = delete;
  PayloadEdit& operator=(const PayloadEdit&) = delete;
  ~PayloadEdit() {
    if (slot_ != nullptr) WriteUseSlot(*slot_, std::move(copy_));
  }

  operator EntityPayload&() const { return *payload_; }  // NOLINT: edits as the payload
  EntityPayload& Get() const { return *payload_; }

 private:
  EntityPayload copy_{EmptyPayload{}};
  EntityPayload* payload_;
  EdgeUseSlot* slot_ = nullptr;
};

/// What a handle stands for, in the two low bits of the address: a record (kept anywhere), a
/// record in the entity table (which never becomes an edge use), or an edge use's slot.
namespace record_form {
inline constexpr std::uintptr_t kUseSlot = 1;
inline constexpr std::uintptr_t kTableRecord = 2;
inline constexpr std::uintptr_t kMask = 3;
}  // namespace record_form

/// Reads one record: its kind, deleted flag and payload. Cheap to copy; valid while the
/// record it stands for is.
class ConstRecordRef {
 public:
  ConstRecordRef(const EntityRecord& record)  // NOLINT: stands for the record
      : bits_(reinterpret_cast<std::uintptr_t>(&record)) {}

  EntityKind Kind() const { return IsUseSlot() ? EntityKind::EdgeUse : Record()->kind; }
  bool IsDeleted() const { return Deleted() != 0; }
  std::uint8_t Deleted() const { return IsUseSlot() ? Use()->deleted : Record()->deleted; }

  /// The payload as `T`: throws std::bad_variant_access when the record holds another.
  template <typename T>
  const T& As() const {
    if (!IsUseSlot()) return Record()->As<T>();
    const T* payload = If<T>();
    if (payload == nullptr) throw std::bad_variant_access();
    return *payload;
  }
  /// The payload as `T` when the record holds one, else null.
  template <typename T>
  const T* If() const {
    if (!IsUseSlot()) return Record()->If<T>();
    if constexpr (std::is_same_v<T, EdgeUseData>) {
      return Use()->present != 0 ? &Use()->data : nullptr;
    } else if constexpr (std::is_same_v<T, EmptyPayload>) {
      static constexpr EmptyPayload kEmpty{};
      return Use()->present != 0 ? nullptr : &kEmpty;
    } else {
      return nullptr;
    }
  }
  template <typename T>
  bool Holds() const {
    if (!IsUseSlot()) return Record()->Holds<T>();
    return If<T>() != nullptr;
  }
  /// Shows `visitor` the payload itself, never its box.
  template <typename Visitor>
  decltype(auto) Visit(Visitor&& visitor) const {
    if (IsUseSlot()) {
      const EdgeUseSlot& slot = *Use();
      if (slot.present != 0) return visitor(std::as_const(slot.data));
      static constexpr EmptyPayload kEmpty{};
      return visitor(kEmpty);
    }
    return std::as_const(*Record()).Visit(std::forward<Visitor>(visitor));
  }
  PayloadView Payload() const { return IsUseSlot() ? PayloadView(*Use()) : PayloadView(Record()->Payload()); }
  std::size_t PayloadIndex() const {
    if (!IsUseSlot()) return Record()->PayloadIndex();
    return Use()->present != 0 ? PayloadIndexOf(EntityKind::EdgeUse) : kEmptyPayloadIndex;
  }

  /// A copy of the record.
  operator EntityRecord() const {  // NOLINT: copies as a record reference does
    if (!IsUseSlot()) return *Record();
    const EdgeUseSlot& slot = *Use();
    return EntityRecord{EntityKind::EdgeUse, slot.deleted,
                        slot.present != 0 ? EntityPayload(slot.data) : EntityPayload(EmptyPayload{})};
  }
  /// Whether both stand for the same record (not merely equal ones).
  bool SameRecord(ConstRecordRef other) const { return Address() == other.Address(); }
  /// The first byte of the record, for asking the processor to fetch it; never read through.
  const void* Address() const { return reinterpret_cast<const void*>(bits_ & ~record_form::kMask); }
  /// A handle's own address is never what a caller wants: ConstRecordPtr takes the handle.
  void operator&() const = delete;

 private:
  friend class ConstRecordPtr;
  friend class RecordRef;
  friend struct EntityTable;
  ConstRecordRef() = default;
  explicit ConstRecordRef(std::uintptr_t bits) : bits_(bits) {}

  bool IsUseSlot() const { return (bits_ & record_form::kUseSlot) != 0; }
  const EntityRecord* Record() const { return reinterpret_cast<const EntityRecord*>(bits_ & ~record_form::kMask); }
  const EdgeUseSlot* Use() const { return reinterpret_cast<const EdgeUseSlot*>(bits_ & ~record_form::kMask); }

  std::uintptr_t bits_ = 0;
};

/// Reads and writes one record. A const handle still writes its record, as a const pointer
/// does; assigning a record to the handle writes it into the slot, while one handle is never
/// assigned another. An edge use's slot holds an edge use and nothing else, and a table
/// record never becomes one: a kind or payload that would cross is refused by a check.
class RecordRef {
 public:
  RecordRef(EntityRecord& record) : bits_(reinterpret_cast<std::uintptr_t>(&record)) {}  // NOLINT: stands for the record
  RecordRef(const RecordRef&) = default;
  RecordRef& operator=(const RecordRef&) = delete;

  operator ConstRecordRef() const { return ConstRecordRef(bits_); }  // NOLINT: reads the same record

  EntityKind Kind() const { return Read().Kind(); }
  bool IsDeleted() const { return Read().IsDeleted(); }
  std::uint8_t Deleted() const { return Read().Deleted(); }
  void SetKind(EntityKind kind) const {
    if (IsUseSlot() ? kind != EntityKind::EdgeUse
                    : kind == EntityKind::EdgeUse && (bits_ & record_form::kTableRecord) != 0) [[unlikely]] {
      RefuseKind(kind);
    }
    if (!IsUseSlot()) Record()->kind = kind;
  }
  void SetDeleted(bool deleted) const {
    if (IsUseSlot()) {
      Use()->deleted = deleted ? 1 : 0;
    } else {
      Record()->deleted = deleted ? 1 : 0;
    }
  }

  /// The payload as `T`: throws std::bad_variant_access when the record holds another.
  template <typename T>
  T& As() const {
    return const_cast<T&>(Read().As<T>());
  }
  /// The payload as `T` when the record holds one, else null.
  template <typename T>
  T* If() const {
    return const_cast<T*>(Read().If<T>());
  }
  template <typename T>
  bool Holds() const {
    return Read().Holds<T>();
  }
  /// Shows `visitor` the payload itself, never its box.
  template <typename Visitor>
  decltype(auto) Visit(Visitor&& visitor) const {
    if (IsUseSlot()) {
      EdgeUseSlot& slot = *Use();
      if (slot.present != 0) return visitor(slot.data);
      EmptyPayload empty;
      return visitor(empty);
    }
    return Record()->Visit(std::forward<Visitor>(visitor));
  }
  PayloadView Payload() const { return Read().Payload(); }
  std::size_t PayloadIndex() const { return Read().PayloadIndex(); }
  /// The payload to change in place, for code that treats every kind alike.
  PayloadEdit MutablePayload() const {
    return IsUseSlot() ? PayloadEdit(*Use()) : PayloadEdit(Record()->MutablePayload());
  }
  void SetPayload(EntityPayload payload) const {
    if (IsUseSlot()) {
      WriteUseSlot(*Use(), std::move(payload));
    } else {
      Record()->SetPayload(std::move(payload));
    }
  }
  /// Puts a `T` made from `args` in place of the payload; returns it.
  template <typename T, typename... Args>
  T& EmplacePayload(Args&&... args) const {
    if (IsUseSlot()) {
      if constexpr (std::is_same_v<T, EdgeUseData>) {
        EdgeUseSlot& slot = *Use();
        slot.data = EdgeUseData(std::forward<Args>(args)...);
        slot.present = 1;
        return slot.data;
      } else {
        SetPayload(T(std::forward<Args>(args)...));
        return *If<T>();
      }
    }
    return Record()->EmplacePayload<T>(std::forward<Args>(args)...);
  }
  /// Moves the payload out, leaving an empty one.
  EntityPayload TakePayload() const {
    if (!IsUseSlot()) return Record()->TakePayload();
    EdgeUseSlot& slot = *Use();
    EntityPayload taken = slot.present != 0 ? EntityPayload(slot.data) : EntityPayload(EmptyPayload{});
    slot.present = 0;
    return taken;
  }

  /// Puts `record` in the slot: kind, deleted flag and payload.
  const RecordRef& operator=(EntityRecord record) const;
  /// Leaves the slot as the table leaves a slot past its count: an empty record of the
  /// slot's form.
  void Clear() const;

  /// A copy of the record.
  operator EntityRecord() const { return EntityRecord(Read()); }  // NOLINT: copies as a record reference does
  bool SameRecord(ConstRecordRef other) const { return Read().SameRecord(other); }
  const void* Address() const { return Read().Address(); }
  void operator&() const = delete;

 private:
  friend class RecordPtr;
  friend struct EntityTable;
  RecordRef() = default;
  explicit RecordRef(std::uintptr_t bits) : bits_(bits) {}

  /// Stops on a kind the slot cannot take.
  [[noreturn]] void RefuseKind(EntityKind kind) const;
  ConstRecordRef Read() const { return ConstRecordRef(bits_); }
  bool IsUseSlot() const { return (bits_ & record_form::kUseSlot) != 0; }
  EntityRecord* Record() const { return reinterpret_cast<EntityRecord*>(bits_ & ~record_form::kMask); }
  EdgeUseSlot* Use() const { return reinterpret_cast<EdgeUseSlot*>(bits_ & ~record_form::kMask); }

  std::uintptr_t bits_ = 0;
};

/// A record handle or none, used as a pointer to a record is: `->`, `*`, tests against null.
class ConstRecordPtr {
 public:
  ConstRecordPtr() = default;
  ConstRecordPtr(std::nullptr_t) {}  // NOLINT: converts as a null pointer does
  ConstRecordPtr(const EntityRecord* record)  // NOLINT: as the pointer
      : ref_(reinterpret_cast<std::uintptr_t>(record)) {}
  explicit ConstRecordPtr(ConstRecordRef ref) : ref_(ref) {}

  ConstRecordRef operator*() const { return ref_; }
  const ConstRecordRef* operator->() const { return std::addressof(ref_); }
  explicit operator bool() const { return ref_.Address() != nullptr; }

  friend bool operator==(const ConstRecordPtr& a, const ConstRecordPtr& b) {
    return a.ref_.Address() == b.ref_.Address();
  }
  friend bool operator==(const ConstRecordPtr& a, std::nullptr_t) { return a.ref_.Address() == nullptr; }

 private:
  ConstRecordRef ref_;
};

class RecordPtr {
 public:
  RecordPtr() = default;
  RecordPtr(std::nullptr_t) {}  // NOLINT: converts as a null pointer does
  RecordPtr(EntityRecord* record) { ref_.bits_ = reinterpret_cast<std::uintptr_t>(record); }  // NOLINT: as the pointer
  explicit RecordPtr(RecordRef ref) { ref_.bits_ = ref.bits_; }
  RecordPtr(const RecordPtr&) = default;
  RecordPtr& operator=(const RecordPtr& other) {
    ref_.bits_ = other.ref_.bits_;
    return *this;
  }

  operator ConstRecordPtr() const { return ConstRecordPtr(ConstRecordRef(ref_)); }  // NOLINT

  RecordRef operator*() const { return ref_; }
  const RecordRef* operator->() const { return std::addressof(ref_); }
  explicit operator bool() const { return ref_.Address() != nullptr; }

  friend bool operator==(const RecordPtr& a, const RecordPtr& b) { return a.ref_.Address() == b.ref_.Address(); }
  friend bool operator==(const RecordPtr& a, std::nullptr_t) { return a.ref_.Address() == nullptr; }

 private:
  RecordRef ref_;
};

// Handed out and passed as a pointer is: in a register, with nothing to run on a copy.
static_assert(sizeof(ConstRecordRef) == sizeof(void*) && std::is_trivially_copy_constructible_v<ConstRecordRef> &&
              std::is_trivially_destructible_v<ConstRecordRef>);
static_assert(sizeof(RecordRef) == sizeof(void*) && std::is_trivially_copy_constructible_v<RecordRef> &&
              std::is_trivially_destructible_v<RecordRef>);
static_assert(sizeof(ConstRecordPtr) == sizeof(void*) && std::is_trivially_copy_constructible_v<ConstRecordPtr> &&
              std::is_trivially_destructible_v<ConstRecordPtr>);
static_assert(sizeof(RecordPtr) == sizeof(void*) && std::is_trivially_copy_constructible_v<RecordPtr> &&
              std::is_trivially_destructible_v<RecordPtr>);

}  // namespace model::detail
