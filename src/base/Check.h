// Checks for programming errors: a failed check logs one critical line and stops the process.
#pragma once

#include <string_view>

#include <fmt/format.h>

namespace base {

/// Logs "{prefix} [{file}:{line}] {message}" at critical level through the default logger,
/// flushes it and aborts. Never returns.
[[noreturn]] void CheckFailed(std::string_view prefix, std::string_view file, int line,
                              std::string_view message);

template <typename... Args>
[[noreturn]] void CheckFailedFormat(std::string_view prefix, std::string_view file, int line,
                                    fmt::format_string<Args...> format, Args&&... args) {
  CheckFailed(prefix, file, line, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace base

/// CHECK(condition, "message {}", args...): stops the process when `condition` is false,
/// naming the condition text, the source position and the formatted message.
#define CHECK(condition, ...)                                                              \
  do {                                                                                     \
    if (!(condition)) [[unlikely]] {                                                       \
      ::base::CheckFailedFormat("CHECK FAILED: " #condition " ", __FILE__, __LINE__,       \
                                __VA_ARGS__);                                              \
    }                                                                                      \
  } while (false)
