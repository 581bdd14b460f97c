// Page buffers as anonymous private mappings, populated on request.
#include "platform/PageBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

namespace platform {
namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older systems refuse it
#endif

std::size_t PageSize() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace

PageBuffer::PageBuffer(std::size_t size) : size_(size) {
  if (size == 0) return;
  const std::size_t page = PageSize();
  if (size > SIZE_MAX - page) throw std::bad_alloc();
  mapped_ = (size + page - 1) / page * page;
  void* mapped = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    mapped_ = 0;
    size_ = 0;
    throw std::bad_alloc();
  }
  data_ = static_cast<std::uint8_t*>(mapped);
}

void PageBuffer::Populate(std::size_t begin, std::size_t end) const noexcept {
  end = std::min(end, size_);
  if (data_ == nullptr || begin >= end) return;
  const std::size_t page = PageSize();
  const std::size_t first = begin / page * page;
  const std::size_t last = std::min(mapped_, (end + page - 1) / page * page);
  // A refusal (an old system, or no memory now) leaves the pages to be backed on first write.
  static_cast<void>(::madvise(data_ + first, last - first, MADV_POPULATE_WRITE));
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

PageBuffer::~PageBuffer() { Release(); }

void PageBuffer::Release() noexcept {
  if (data_ != nullptr) ::munmap(data_, mapped_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace platform
