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

#include "model/EntityKind.h"
#include "model/src/state/EntityRecord.h"

namespace model::detail {

class ConstRecordPtr;
class RecordPtr;

/// Reads one record: its kind, deleted flag and payload. Cheap to copy; valid while the
/// record it stands for is.
class ConstRecordRef {
 public:
  ConstRecordRef(const EntityRecord& record) : record_(&record) {}  // NOLINT: stands for the record

  EntityKind Kind() const { return record_->kind; }
  bool IsDeleted() const { return record_->IsDeleted(); }
  std::uint8_t Deleted() const { return record_->deleted; }

  /// The payload as `T`: throws std::bad_variant_access when the record holds another.
  template <typename T>
  const T& As() const {
    return record_->As<T>();
  }
  /// The payload as `T` when the record holds one, else null.
  template <typename T>
  const T* If() const {
    return record_->If<T>();
  }
  template <typename T>
  bool Holds() const {
    return record_->Holds<T>();
  }
  /// Shows `visitor` the payload itself, never its box.
  template <typename Visitor>
  decltype(auto) Visit(Visitor&& visitor) const {
    return std::as_const(*record_).Visit(std::forward<Visitor>(visitor));
  }
  const EntityPayload& Payload() const { return record_->Payload(); }
  std::size_t PayloadIndex() const { return record_->PayloadIndex(); }

  /// A copy of the record.
  operator EntityRecord() const { return *record_; }  // NOLINT: copies as a record reference does
  /// Whether both stand for the same record (not merely equal ones).
  bool SameRecord(ConstRecordRef other) const { return record_ == other.record_; }
  /// The first byte of the record, for asking the processor to fetch it; never read through.
  const void* Address() const { return record_; }
  /// A handle's own address is never what a caller wants: ConstRecordPtr takes the handle.
  void operator&() const = delete;

 private:
  friend class ConstRecordPtr;
  ConstRecordRef() = default;

  const EntityRecord* record_ = nullptr;
};

/// Reads and writes one record. A const handle still writes its record, as a const pointer
/// does; assigning a record to the handle writes it into the slot, while one handle is never
/// assigned another.
class RecordRef {
 public:
  RecordRef(EntityRecord& record) : record_(&record) {}  // NOLINT: stands for the record
  RecordRef(const RecordRef&) = default;
  RecordRef& operator=(const RecordRef&) = delete;

  operator ConstRecordRef() const { return ConstRecordRef(*record_); }  // NOLINT: reads the same record

  EntityKind Kind() const { return record_->kind; }
  bool IsDeleted() const { return record_->IsDeleted(); }
  std::uint8_t Deleted() const { return record_->deleted; }
  void SetKind(EntityKind kind) const { record_->kind = kind; }
  void SetDeleted(bool deleted) const { record_->deleted = deleted ? 1 : 0; }

  /// The payload as `T`: throws std::bad_variant_access when the record holds another.
  template <typename T>
  T& As() const {
    return record_->As<T>();
  }
  /// The payload as `T` when the record holds one, else null.
  template <typename T>
  T* If() const {
    return record_->If<T>();
  }
  template <typename T>
  bool Holds() const {
    return record_->Holds<T>();
  }
  /// Shows `visitor` the payload itself, never its box.
  template <typename Visitor>
  decltype(auto) Visit(Visitor&& visitor) const {
    return record_->Visit(std::forward<Visitor>(visitor));
  }
  const EntityPayload& Payload() const { return record_->Payload(); }
  std::size_t PayloadIndex() const { return record_->PayloadIndex(); }
  /// The payload to change in place, for code that treats every kind alike.
  EntityPayload& MutablePayload() const { return record_->MutablePayload(); }
  void SetPayload(EntityPayload payload) const { record_->SetPayload(std::move(payload)); }
  /// Puts a `T` made from `args` in place of the payload; returns it.
  template <typename T, typename... Args>
  T& EmplacePayload(Args&&... args) const {
    return record_->EmplacePayload<T>(std::forward<Args>(args)...);
  }
  /// Moves the payload out, leaving an empty one.
  EntityPayload TakePayload() const { return record_->TakePayload(); }

  /// Puts `record` in the slot: kind, deleted flag and payload.
  const RecordRef& operator=(EntityRecord record) const {
    *record_ = std::move(record);
    return *this;
  }

  /// A copy of the record.
  operator EntityRecord() const { return *record_; }  // NOLINT: copies as a record reference does
  bool SameRecord(ConstRecordRef other) const { return ConstRecordRef(*this).SameRecord(other); }
  const void* Address() const { return record_; }
  void operator&() const = delete;

 private:
  friend class RecordPtr;
  RecordRef() = default;

  EntityRecord* record_ = nullptr;
};

/// A record handle or none, used as a pointer to a record is: `->`, `*`, tests against null.
class ConstRecordPtr {
 public:
  ConstRecordPtr() = default;
  ConstRecordPtr(std::nullptr_t) {}                                      // NOLINT: converts as a null pointer does
  ConstRecordPtr(const EntityRecord* record) { ref_.record_ = record; }  // NOLINT: as the pointer
  explicit ConstRecordPtr(ConstRecordRef ref) : ref_(ref) {}

  ConstRecordRef operator*() const { return ref_; }
  const ConstRecordRef* operator->() const { return std::addressof(ref_); }
  explicit operator bool() const { return ref_.record_ != nullptr; }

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
  RecordPtr(std::nullptr_t) {}                                // NOLINT: converts as a null pointer does
  RecordPtr(EntityRecord* record) { ref_.record_ = record; }  // NOLINT: as the pointer
  explicit RecordPtr(RecordRef ref) { ref_.record_ = ref.record_; }
  RecordPtr(const RecordPtr&) = default;
  RecordPtr& operator=(const RecordPtr& other) {
    ref_.record_ = other.ref_.record_;
    return *this;
  }

  operator ConstRecordPtr() const { return ConstRecordPtr(static_cast<const EntityRecord*>(ref_.record_)); }  // NOLINT

  RecordRef operator*() const { return ref_; }
  const RecordRef* operator->() const { return std::addressof(ref_); }
  explicit operator bool() const { return ref_.record_ != nullptr; }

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
