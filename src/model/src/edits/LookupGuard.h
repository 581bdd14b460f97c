// The edge of an edit operation: a lookup that meets a record of the wrong kind or a missing
// map key, which a consistent model never holds, comes back as an error value.
#pragma once

#include <expected>
#include <stdexcept>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "model/ModelError.h"

namespace model::detail {

/// Runs `edit` (which returns a std::expected with a ModelError) and turns the standard
/// library's out-of-range and bad-variant-access exceptions into code 1 "{subject} met an
/// inconsistent model". Writers inside `edit` have rolled back by the time it returns.
template <typename Edit>
[[nodiscard]] auto GuardLookups(std::string_view subject, Edit&& edit) -> decltype(edit()) {
  const auto fault = [subject] {
    return std::unexpected(
        ModelError(ModelError::kGeometry, fmt::format("{} met an inconsistent model", subject)));
  };
  try {
    return edit();
  } catch (const std::out_of_range&) {
    return fault();
  } catch (const std::bad_variant_access&) {
    return fault();
  }
}

}  // namespace model::detail
