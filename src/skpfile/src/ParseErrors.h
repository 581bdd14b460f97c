// Turns the reader's exceptions into the parse error value at the edge of the layer.
#pragma once

#include <exception>
#include <expected>
#include <optional>

#include "skpfile/ParseError.h"

namespace skpfile::detail {

/// The result of `run()`, or its failure as a parse error: an SkpParseError unchanged, any
/// other standard exception as a parse error with its text and the exception as its cause.
template <typename Run>
[[nodiscard]] auto CatchParseErrors(Run run)
    -> std::expected<decltype(run()), SkpParseError> {
  try {
    return run();
  } catch (const SkpParseError& e) {
    return std::unexpected(e);
  } catch (const std::exception& e) {
    return std::unexpected(SkpParseError(e.what(), std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt,
                                         std::current_exception()));
  }
}

}  // namespace skpfile::detail
