// Edge and face plugin data: an immutable map shared between records, behind one pointer so
// that the records of the common kinds stay small.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace model::detail {

using PluginDataMap = std::map<std::string, std::string, std::less<>>;

/// A shared, immutable map, or null for none. Used as a std::shared_ptr to a const map is
/// used, at the size of one pointer: the count and the map sit in one block. Copies may be
/// made and dropped from several threads at once.
class SharedPluginData {
 public:
  SharedPluginData() = default;
  SharedPluginData(std::nullptr_t) {}                         // NOLINT: converts as a null pointer does
  SharedPluginData(std::shared_ptr<const PluginDataMap> map)  // NOLINT: converts as the pointer does
      : block_(map ? new Block{std::move(map)} : nullptr) {}
  SharedPluginData(std::shared_ptr<PluginDataMap> map)  // NOLINT
      : SharedPluginData(std::shared_ptr<const PluginDataMap>(std::move(map))) {}
  SharedPluginData(const SharedPluginData& other) noexcept : block_(other.block_) {
    if (block_ != nullptr) block_->count.fetch_add(1, std::memory_order_relaxed);
  }
  SharedPluginData(SharedPluginData&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedPluginData& operator=(SharedPluginData other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedPluginData() { Release(); }

  void reset() noexcept {
    Release();
    block_ = nullptr;
  }
  [[nodiscard]] const PluginDataMap* get() const noexcept { return block_ != nullptr ? block_->map.get() : nullptr; }
  const PluginDataMap& operator*() const noexcept { return *get(); }
  const PluginDataMap* operator->() const noexcept { return get(); }
  explicit operator bool() const noexcept { return get() != nullptr; }

  /// Same map (or both null).
  friend bool operator==(const SharedPluginData& a, const SharedPluginData& b) noexcept { return a.get() == b.get(); }
  friend bool operator==(const SharedPluginData& a, std::nullptr_t) noexcept { return a.get() == nullptr; }

 private:
  struct Block {
    explicit Block(std::shared_ptr<const PluginDataMap> held) : map(std::move(held)) {}
    std::shared_ptr<const PluginDataMap> map;
    std::atomic<std::size_t> count{1};
  };

  void Release() noexcept {
    if (block_ != nullptr && block_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
  }

  Block* block_ = nullptr;
};

}  // namespace model::detail
