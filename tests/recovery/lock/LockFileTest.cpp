// Lock files whose file is removed or replaced between the open and the lock, and the waiting
// form through interruptions and another holder. The program defines fcntl itself, ahead of
// the C library's, so that a test can act in exactly that gap: the platform layer's call
// reaches this definition first, which runs the test's step and then passes the call on
// unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/FileLock.h"
#include "support/ScratchFolder.h"

namespace {

/// Runs before each lock request (F_OFD_SETLK or F_OFD_SETLKW) while set.
std::function<void()> g_beforeLock;
/// Waiting lock requests still to fail with EINTR, as a signal during the wait would.
int g_interruptions = 0;

}  // namespace

extern "C" int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* argument = va_arg(args, void*);
  va_end(args);
  if ((cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW) && g_beforeLock) g_beforeLock();
  if (cmd == F_OFD_SETLKW && g_interruptions > 0) {
    --g_interruptions;
    errno = EINTR;
    return -1;
  }
  using Fcntl = int (*)(int, int, ...);
  static const auto next = reinterpret_cast<Fcntl>(::dlsym(RTLD_NEXT, "fcntl"));
  return next(fd, cmd, argument);
}

namespace {

namespace fs = std::filesystem;

void MakeFile(const fs::path& path) { std::ofstream(path) << "x"; }

using LockFunction = std::optional<platform::FileLock> (*)(const fs::path&);

TEST(LockFileTest, TheLockIsOnTheFileThePathNamesAfterARemovalOrReplacement) {
  for (const auto& [form, lockFunction] :
       {std::pair<const char*, LockFunction>{"at once", &platform::LockFile},
        std::pair<const char*, LockFunction>{"waiting", &platform::WaitForFileLock}}) {
    SCOPED_TRACE(form);
    struct Case {
      const char* name;
      int gaps;      // lock requests before which the file goes
      bool replace;  // a new file takes the name at once
      bool locked;
    };
    const Case cases[] = {
        {"removed once", 1, false, true},
        {"replaced once", 1, true, true},
        {"replaced at every attempt", 1000, true, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const testing_support::ScratchFolder scratch("lock-file");
      const fs::path path = scratch.path() / "id.lock";
      MakeFile(path);
      int left = c.gaps;
      g_beforeLock = [&] {
        if (left == 0) return;
        --left;
        fs::remove(path);
        if (c.replace) MakeFile(path);
      };
      std::optional<platform::FileLock> lock = lockFunction(path);
      g_beforeLock = nullptr;
      ASSERT_EQ(lock.has_value(), c.locked);
      if (!c.locked) continue;
      EXPECT_TRUE(fs::exists(path)) << "the lock holds a file by this name";
      EXPECT_FALSE(platform::LockFile(path).has_value()) << "a second lock of the path conflicts";
      lock.reset();
      EXPECT_TRUE(platform::LockFile(path).has_value());
    }
  }
}

TEST(LockFileTest, TheWaitingFormGoesOnThroughInterruptions) {
  const testing_support::ScratchFolder scratch("lock-file");
  const fs::path path = scratch.path() / "id.lock";
  g_interruptions = 3;
  std::optional<platform::FileLock> lock = platform::WaitForFileLock(path);
  const int left = g_interruptions;
  g_interruptions = 0;
  ASSERT_TRUE(lock.has_value());
  EXPECT_EQ(left, 0) << "every interrupted request was made again";
  EXPECT_FALSE(platform::LockFile(path).has_value());
}

TEST(LockFileTest, TheWaitingFormWaitsForTheHolderAndThenLocks) {
  const testing_support::ScratchFolder scratch("lock-file");
  const fs::path path = scratch.path() / "id.lock";
  std::optional<platform::FileLock> held = platform::LockFile(path);
  ASSERT_TRUE(held.has_value());

  std::mutex mutex;
  std::condition_variable changed;
  bool requested = false;
  g_beforeLock = [&] {
    const std::lock_guard guard(mutex);
    requested = true;
    changed.notify_all();
  };
  std::atomic<bool> locked = false;
  std::optional<platform::FileLock> waited;
  std::thread waiter([&] {
    waited = platform::WaitForFileLock(path);
    locked = true;
  });
  {
    std::unique_lock guard(mutex);
    changed.wait(guard, [&] { return requested; });
  }
  // The request is made; while the holder keeps its lock the waiter cannot have it.
  EXPECT_FALSE(locked.load());
  held.reset();
  waiter.join();
  g_beforeLock = nullptr;
  ASSERT_TRUE(waited.has_value()) << "the lock is taken once the holder lets go";
  EXPECT_FALSE(platform::LockFile(path).has_value());
}

}  // namespace
