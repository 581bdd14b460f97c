// The failures of the legacy reads and their exceptions.
#include "skpfile/src/legacy/LegacyError.h"

#include <stdexcept>

namespace skpfile::detail {

// Builds the failure values of the legacy reads, each a kind with its message. The kind later
// decides which exception legacy_exception makes, so the two fixed texts go through RangeError to
// end up as std::out_of_range.
std::unexpected<LegacyError> FormatError(std::string message) {
  return std::unexpected(LegacyError{LegacyFailure::format, std::move(message)});
}

std::unexpected<LegacyError> RangeError(std::string message) {
  return std::unexpected(LegacyError{LegacyFailure::range, std::move(message)});
}

std::unexpected<LegacyError> TruncatedError() { return RangeError("legacy archive truncated"); }

std::unexpected<LegacyError> ReadExceedsError() { return RangeError("binary read exceeds buffer"); }

std::exception_ptr legacy_exception(const LegacyError& error) {
  if (error.kind == LegacyFailure::range) {
    // Wrapped without a throw, so the caller decides whether it is ever raised.
    return std::make_exception_ptr(std::out_of_range(error.message));
  }
  return std::make_exception_ptr(std::runtime_error(error.message));
}

}  // namespace skpfile::detail
