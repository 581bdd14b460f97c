// Page buffers as anonymous private mappings, populated on request.
#include "platform/PageBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

#include "platform/BackPages.h"

namespace platform {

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
  // The buffer lies on whole pages, so the pages backed stay inside it. A refusal (an old
  // system, or no memory now) leaves them to be backed on first write.
  static_cast<void>(BackPages(data_ + begin, end - begin));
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
