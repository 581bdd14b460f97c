// Global operator new and delete on malloc and free, recording request sizes for probes.
// Memory errors are still caught: the sanitizers watch malloc and free.
#include "document/zip/AllocationProbe.h"

#include <cstdlib>
#include <new>

namespace {

// Replaces the program's operator new and delete with forms on malloc and free that note the
// largest size asked for. A living probe switches the noting on through two thread-local
// variables, so requests from other threads don't count. The plain forms throw on failure; the
// nothrow forms return null.
thread_local bool tracking = false;
thread_local std::size_t largest = 0;

void* Allocate(std::size_t size) {
  if (tracking && size > largest) largest = size;
  // malloc(0) may return null, which would pass for a failure here, so an empty request takes one
  // byte; a probe still records it as 0.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* AllocateOrNull(std::size_t size) noexcept {
  if (tracking && size > largest) largest = size;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace testing_support {

AllocationProbe::AllocationProbe() {
  // Clears what an earlier probe on this thread left behind.
  largest = 0;
  tracking = true;
}

AllocationProbe::~AllocationProbe() { tracking = false; }

std::size_t AllocationProbe::Largest() const { return largest; }

}  // namespace testing_support

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
