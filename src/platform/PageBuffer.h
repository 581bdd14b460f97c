// Large buffers taken from the system by whole pages, not zeroed by the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

/// Bytes mapped straight from the system, with no zeroing pass of the program's own: the
/// system backs each page when it is first touched, or ahead of that on `Populate`. The bytes
/// read as zero until written. Move-only; an empty buffer holds no memory.
class PageBuffer {
 public:
  PageBuffer() = default;
  /// At least `size` bytes (none for 0). Throws std::bad_alloc when the system has none.
  explicit PageBuffer(std::size_t size);
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  ~PageBuffer();

  [[nodiscard]] std::uint8_t* Data() const { return data_; }
  /// Has the system back the pages of bytes [begin, end) now, as a write to each would, so
  /// that a later write there takes no page fault; the bytes are left as they are. Only a
  /// hint: where the system cannot, the pages are backed when first written. Any thread may
  /// call it while others write the buffer, but not while the buffer is moved or destroyed.
  void Populate(std::size_t begin, std::size_t end) const noexcept;
  /// The size asked for.
  [[nodiscard]] std::size_t Size() const { return size_; }

 private:
  void Release() noexcept;

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
};

}  // namespace platform
