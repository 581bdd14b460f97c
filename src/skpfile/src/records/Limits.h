// Limits that keep a hostile model data from exhausting the stack, memory or time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace skpfile::detail {

/// Records, dictionary bodies and attribute lists nest at most this many levels.
inline constexpr std::size_t kMaxNesting = 256;

/// Work of a scan in bytes read, as a multiple of the bytes it scans.
inline constexpr std::size_t kWorkFactor = 16;

/// A limit of the reader was passed; the record walk reports it with the record's context.
class LimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The nesting error: "... nest deeper than 256 levels".
[[noreturn]] void ThrowNestingLimit(const char* what);

/// Counts bytes read against a budget and throws a LimitError once it is spent.
class WorkBudget {
 public:
  WorkBudget(std::size_t bytes, const char* what) : left_(bytes), what_(what) {}
  void Spend(std::size_t bytes) {
    if (bytes > left_) {
      throw LimitError(std::string(what_) + " read more than " + std::to_string(kWorkFactor) +
                       " times the bytes scanned");
    }
    left_ -= bytes;
  }

 private:
  std::size_t left_;
  const char* what_;
};

/// Budget of kWorkFactor × size, saturating.
[[nodiscard]] inline std::size_t BudgetFor(std::size_t size) {
  return size > SIZE_MAX / kWorkFactor ? SIZE_MAX : size * kWorkFactor;
}

}  // namespace skpfile::detail
