// Destroys what the session no longer needs on a thread of its own, so that dropping a large
// document costs the window's thread nothing.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace application {

/// Destroys what it is handed, in the order handed, on a thread started on the first hand-over
/// that runs as background work.
/// Only self-contained CPU-side data may be handed over: nothing the caller keeps may still
/// reach it; a thread whose work is done may be handed over to be joined. When no thread can
/// start, the hand-over destroys on the calling thread.
class BackgroundRelease {
 public:
  /// What is handed over while a hold lives waits until the last hold ends: freeing a large
  /// document slows the rest of the frame that replaced it, so a frame holds for its length.
  class Hold {
   public:
    explicit Hold(BackgroundRelease& release);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    BackgroundRelease& release_;
  };

  BackgroundRelease() = default;
  ~BackgroundRelease() { Finish(); }
  BackgroundRelease(const BackgroundRelease&) = delete;
  BackgroundRelease& operator=(const BackgroundRelease&) = delete;

  template <class T>
  void Release(T value) {
    Hand(std::make_unique<Held<T>>(std::move(value)));
  }

  /// Gives the memory the allocator holds free back to the system once what was handed over
  /// before is destroyed, under the same holds. Returning it locks the allocator's arenas, so
  /// a frame that allocates waits meanwhile: it is done on this thread after the frame.
  void ReturnFreedMemory();

  /// Returns once everything handed over is destroyed; the thread is joined.
  void Finish();

 private:
  struct Item {
    virtual ~Item() = default;
  };
  template <class T>
  struct Held final : Item {
    explicit Held(T held) : value(std::move(held)) {}
    T value;
  };

  void Hand(std::unique_ptr<Item> item);
  void Run();
  /// Moves the held items to the queue, with `mutex_` locked; true when it moved any, and
  /// the thread is then to be woken.
  bool LetHeldGo();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<Item>> queue_;
  /// Handed over while a hold lives.
  std::deque<std::unique_ptr<Item>> held_;
  int holds_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace application
