// Programming-error checks of the model: failures log one critical line and stop.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/Check.h"
#include "model/Id.h"

namespace model::detail {

/// Formats `format` with `value`, logs "{prefix} [{file}:{line}] {message}" at critical
/// level and ends the process.
[[noreturn]] void CheckFailed(std::string_view prefix, std::string_view file, int line,
                              fmt::format_string<std::uint64_t> format, std::uint64_t value);

/// Stops with "entity {} does not resolve as its requested type" unless `valid`.
void CheckEntityResolves(bool valid, EntityId id);

}  // namespace model::detail
