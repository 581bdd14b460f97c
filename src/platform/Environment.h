// Reading the process environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The value of the environment variable `name` (ASCII) as UTF-8 text. A variable that is
/// unset or set to the empty string gives no value.
[[nodiscard]] std::optional<std::string> GetEnvironmentVariable(std::string_view name);

}  // namespace platform
