// Global operator new and delete on malloc and free, recording request sizes and bytes in
// use for probes. Memory errors are still caught: the sanitizers watch malloc and free.
#include "support/AllocationProbe.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Routes the replaced global new and delete through malloc and free and counts them per thread
// while a probe lives. A probe's constructor zeroes the counters and turns tracking on, and its
// destructor turns it off. The counters belong to the thread and not to the probe, so a nested
// probe would reset the outer one.
thread_local bool tracking = false;
thread_local std::size_t largest = 0;
// Signed, because freeing a block older than the probe takes it below zero.
thread_local std::int64_t inUse = 0;
thread_local std::int64_t peak = 0;

void Track(void* p, std::size_t size) {
  if (!tracking || p == nullptr) return;
  if (size > largest) largest = size;
  // Uses the block's real size, which may exceed the request, so that Free can subtract the same
  // amount.
  inUse += static_cast<std::int64_t>(malloc_usable_size(p));
  if (inUse > peak) peak = inUse;
}

void* Allocate(std::size_t size) {
  // malloc(0) may return null, which would look like a failure here.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Track(p, size);
  return p;
}

void* AllocateOrNull(std::size_t size) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  Track(p, size);
  return p;
}

void Free(void* p) noexcept {
  // The size must be read before the block is freed.
  if (tracking && p != nullptr) inUse -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

namespace testing_support {

AllocationProbe::AllocationProbe() {
  largest = 0;
  inUse = 0;
  peak = 0;
  tracking = true;
}

AllocationProbe::~AllocationProbe() { tracking = false; }

std::size_t AllocationProbe::Largest() const { return largest; }

// The peak starts at 0 and only rises, so the cast never meets a negative value.
std::size_t AllocationProbe::PeakInUse() const { return static_cast<std::size_t>(peak); }

}  // namespace testing_support

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
// The size argument is not needed, since Free asks malloc for it.
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
