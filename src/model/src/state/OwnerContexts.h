// The owning context of each entity id: a context index, or none. Ids go in pages of 4096; a
// page whose ids all have one owner (most of them: a context's entities are made together)
// keeps that owner alone, and any other page four bytes an id.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "base/Check.h"

namespace model::detail {

inline constexpr std::uint64_t kNoContext = ~std::uint64_t{0};

/// Reads and takes context indexes as 64-bit values, kNoContext for none; holds each in 32
/// bits, as a model cannot hold 2^32 - 1 contexts. Get from several threads at once is safe;
/// Set is safe from several threads at once only after Expand, until Compact.
class OwnerContexts {
 public:
  static constexpr std::size_t kPageIds = 4096;

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  /// Covers the first `count` ids; ids past the old size take `context`.
  void resize(std::size_t count, std::uint64_t context);
  /// Covers `count` ids, each of `context`.
  void assign(std::size_t count, std::uint64_t context) {
    pages_.clear();
    size_ = 0;
    resize(count, context);
  }
  void reserve(std::size_t count) { pages_.reserve(PagesFor(count)); }
  [[nodiscard]] std::size_t capacity() const { return pages_.capacity() * kPageIds; }

  /// The owner of id `index` (below size()), or kNoContext.
  [[nodiscard]] std::uint64_t Get(std::size_t index) const {
    const Page& page = pages_[index / kPageIds];
    const std::uint32_t owner = page.owners ? page.owners[index % kPageIds] : page.shared;
    return owner == kNone ? kNoContext : owner;
  }
  void Set(std::size_t index, std::uint64_t context) {
    Page& page = pages_[index / kPageIds];
    const std::uint32_t owner = Narrow(context);
    if (!page.owners) {
      if (page.shared == owner) return;
      Spread(page);
    }
    page.owners[index % kPageIds] = owner;
  }
  /// Set of each id of [first, end) below size(): the pages that the run covers whole keep
  /// `context` alone. From one thread only, Expand or not.
  void SetRun(std::size_t first, std::size_t end, std::uint64_t context) {
    end = std::min(end, size_);
    const std::uint32_t owner = Narrow(context);
    std::size_t index = first;
    while (index < end) {
      const std::size_t pageEnd = std::min(index / kPageIds * kPageIds + kPageIds, size_);
      if (index % kPageIds == 0 && pageEnd <= end) {
        Page& page = pages_[index / kPageIds];
        page.owners.reset();
        page.shared = owner;
        index = pageEnd;
        continue;
      }
      for (const std::size_t stop = std::min(pageEnd, end); index < stop; ++index) Set(index, context);
    }
  }
  [[gnu::always_inline]] void Prefetch(std::size_t index) const {
    const Page& page = pages_[index / kPageIds];
    if (page.owners) __builtin_prefetch(&page.owners[index % kPageIds]);
  }

  /// Gives every page an owner per id, so that threads may set ids of one page at once.
  void Expand() {
    for (Page& page : pages_) {
      if (!page.owners) Spread(page);
    }
  }
  /// Drops the per-id owners of each page whose ids all have one owner.
  void Compact() { CompactPages(0, pages_.size()); }
  /// Compact for the pages that hold ids of [first, end) alone.
  void CompactRange(std::size_t first, std::size_t end) {
    end = std::min(end, size_);
    if (first >= end) return;
    CompactPages(first / kPageIds, PagesFor(end));
  }
  /// How many pages keep an owner per id.
  [[nodiscard]] std::size_t SpreadPages() const {
    return static_cast<std::size_t>(std::count_if(pages_.begin(), pages_.end(), [](const Page& page) {
      return page.owners != nullptr;
    }));
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  /// `owners` null: every id of the page has owner `shared`.
  struct Page {
    std::uint32_t shared = kNone;
    std::unique_ptr<std::uint32_t[]> owners;
  };

  static std::size_t PagesFor(std::size_t count) { return (count + kPageIds - 1) / kPageIds; }
  static std::uint32_t Narrow(std::uint64_t context) {
    if (context == kNoContext) return kNone;
    CHECK(context < kNone, "context {} is past the owner index range", context);
    return static_cast<std::uint32_t>(context);
  }
  /// Gives the page an owner per id, each its shared owner.
  static void Spread(Page& page);
  /// Compact for pages [firstPage, endPage).
  void CompactPages(std::size_t firstPage, std::size_t endPage);

  std::vector<Page> pages_;
  std::size_t size_ = 0;
};

inline void OwnerContexts::resize(std::size_t count, std::uint64_t context) {
  if (count <= size_) {
    pages_.resize(PagesFor(count));
    size_ = count;
    return;
  }
  const std::uint32_t owner = Narrow(context);
  // The new ids on the old last page, one by one; whole new pages share the owner.
  const std::size_t onOldPages = std::min(count, pages_.size() * kPageIds);
  for (std::size_t index = size_; index < onOldPages; ++index) Set(index, context);
  const std::size_t oldPages = pages_.size();
  pages_.resize(PagesFor(count));
  for (std::size_t p = oldPages; p < pages_.size(); ++p) pages_[p].shared = owner;
  size_ = count;
}

inline void OwnerContexts::CompactPages(std::size_t firstPage, std::size_t endPage) {
  for (std::size_t p = firstPage; p < endPage; ++p) {
    Page& page = pages_[p];
    if (!page.owners) continue;
    // The last page's ids past the size take no part.
    const std::size_t covered = std::min(kPageIds, size_ - p * kPageIds);
    const std::uint32_t first = page.owners[0];
    if (std::all_of(page.owners.get(), page.owners.get() + covered, [&](std::uint32_t o) { return o == first; })) {
      page.shared = first;
      page.owners.reset();
    }
  }
}

inline void OwnerContexts::Spread(Page& page) {
  // Filled first, then put in place.
  auto owners = std::make_unique_for_overwrite<std::uint32_t[]>(kPageIds);
  std::fill_n(owners.get(), kPageIds, page.shared);
  page.owners = std::move(owners);
}

}  // namespace model::detail
