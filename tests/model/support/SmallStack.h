// Runs a test body on a thread with a small stack, so that recursion a large input drives
// deep fails loudly instead of passing on the main thread's large stack.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace model::testing {

/// Runs `body` on a thread whose stack holds `bytes` (512 KiB by default) and waits for it.
inline void OnSmallStack(const std::function<void()>& body, std::size_t bytes = 512 * 1024) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

}  // namespace model::testing
