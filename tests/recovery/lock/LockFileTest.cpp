// Lock files whose file is removed or replaced between the open and the lock. The program
// defines fcntl itself, ahead of the C library's, so that a test can act in exactly that gap:
// the platform layer's call reaches this definition first, which runs the test's step and
// then passes the call on unchanged.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "platform/FileLock.h"
#include "support/ScratchFolder.h"

namespace {

/// Runs before each lock request (F_OFD_SETLK) while set.
std::function<void()> g_beforeLock;

}  // namespace

extern "C" int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (cmd == F_OFD_SETLK && g_beforeLock) g_beforeLock();
  using Fcntl = int (*)(int, int, ...);
  static const auto next = reinterpret_cast<Fcntl>(::dlsym(RTLD_NEXT, "fcntl"));
  return next(fd, cmd, argument);
}

namespace {

namespace fs = std::filesystem;

void MakeFile(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(LockFileTest, TheLockIsOnTheFileThePathNamesAfterARemovalOrReplacement) {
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
    std::optional<platform::FileLock> lock = platform::LockFile(path);
    g_beforeLock = nullptr;
    ASSERT_EQ(lock.has_value(), c.locked);
    if (!c.locked) continue;
    EXPECT_TRUE(fs::exists(path)) << "the lock holds a file by this name";
    EXPECT_FALSE(platform::LockFile(path).has_value()) << "a second lock of the path conflicts";
    lock.reset();
    EXPECT_TRUE(platform::LockFile(path).has_value());
  }
}

}  // namespace
