// The session's background release thread.
#include "application/src/session/BackgroundRelease.h"

#include <system_error>
#include <utility>

#include "platform/ThreadPriority.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace application {
namespace {

struct FreedMemoryReturn {
  FreedMemoryReturn() = default;
  FreedMemoryReturn(FreedMemoryReturn&& other) noexcept : armed(std::exchange(other.armed, false)) {}
  FreedMemoryReturn& operator=(FreedMemoryReturn&&) = delete;
  ~FreedMemoryReturn() {
#if defined(__GLIBC__)
    if (armed) malloc_trim(0);
#endif
  }
  bool armed = true;
};

}  // namespace

void BackgroundRelease::ReturnFreedMemory() { Release(FreedMemoryReturn{}); }

void BackgroundRelease::Hand(std::unique_ptr<Item> item) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread: destroyed here, outside the lock.
      lock.unlock();
      item.reset();
      return;
    }
  }
  if (holds_ > 0) {
    held_.push_back(std::move(item));
    return;
  }
  queue_.push_back(std::move(item));
  lock.unlock();
  wake_.notify_one();
}

BackgroundRelease::Hold::Hold(BackgroundRelease& release) : release_(release) {
  const std::lock_guard lock(release_.mutex_);
  ++release_.holds_;
}

BackgroundRelease::Hold::~Hold() {
  bool wake = false;
  {
    const std::lock_guard lock(release_.mutex_);
    if (--release_.holds_ == 0) wake = release_.LetHeldGo();
  }
  // Woken outside the lock, so that the thread does not wake only to wait for it.
  if (wake) release_.wake_.notify_one();
}

bool BackgroundRelease::LetHeldGo() {
  if (held_.empty()) return false;
  for (std::unique_ptr<Item>& item : held_) queue_.push_back(std::move(item));
  held_.clear();
  return true;
}

void BackgroundRelease::Run() {
  // Freeing a large document must not take the processor from the window's thread, which
  // usually wakes this thread in the middle of a frame. Refused, it frees at the usual priority.
  (void)platform::RunCurrentThreadAsBackground();
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    std::unique_ptr<Item> item = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    item.reset();
    lock.lock();
  }
}

void BackgroundRelease::Finish() {
  {
    const std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    LetHeldGo();
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  const std::lock_guard lock(mutex_);
  stopping_ = false;
}

}  // namespace application
