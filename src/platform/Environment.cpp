// Environment variables on Linux: the process environment already holds UTF-8 bytes.
#include "platform/Environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> GetEnvironmentVariable(std::string_view name) {
  // A name with an embedded NUL or '=' cannot name a variable.
  if (name.empty() || name.find('\0') != std::string_view::npos ||
      name.find('=') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace platform
