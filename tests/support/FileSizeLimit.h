// Runs a call while no file of the process may grow past a given size, so that writes fail
// part-way (EFBIG) as they would on a full disk; the limit and SIGXFSZ are restored after.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace testing_support {

template <typename Call>
auto WithFileSizeLimit(std::uint64_t bytes, Call call) {
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limited = saved;
  limited.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &limited);
  auto result = call();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  return result;
}

}  // namespace testing_support
