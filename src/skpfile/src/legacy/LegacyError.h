// The failure of a legacy read as a value: its text, and whether the bytes ran out.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <string>

namespace skpfile::detail {

/// `range`: a read past the end of the bytes; `format`: bytes that do not fit the layout.
enum class LegacyFailure : std::uint8_t { range, format };

struct LegacyError {
  LegacyFailure kind = LegacyFailure::format;
  std::string message;
};

/// A legacy read's value, or why it stopped.
template <typename T = void>
using LegacyResult = std::expected<T, LegacyError>;

/// The failures, made out of line: a read's good path stays small.
[[nodiscard, gnu::cold]] std::unexpected<LegacyError> FormatError(std::string message);
[[nodiscard, gnu::cold]] std::unexpected<LegacyError> RangeError(std::string message);
/// "legacy archive truncated" and "binary read exceeds buffer", both range errors.
[[nodiscard, gnu::cold]] std::unexpected<LegacyError> TruncatedError();
[[nodiscard, gnu::cold]] std::unexpected<LegacyError> ReadExceedsError();

/// The error as an exception with its text, made without being thrown: std::out_of_range
/// for `range`, else std::runtime_error. A refusal carries it as its cause.
[[nodiscard]] std::exception_ptr legacy_exception(const LegacyError& error);

}  // namespace skpfile::detail
