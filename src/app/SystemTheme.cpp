/*
 * Reads GTK_THEME and reports whether its variant is exactly "dark": "Name:dark" gives true,
 * "Name-dark" has no colon and gives false.
 */
#include "app/SystemTheme.h"

#include <string_view>

#include "platform/Environment.h"

std::optional<bool> SystemUsesDarkTheme() {
  const auto theme = platform::GetEnvironmentVariable("GTK_THEME");
  if (!theme) return std::nullopt;
  // GTK_THEME is "Name" or "Name:variant".
  const std::size_t colon = theme->find(':');
  return colon != std::string::npos && std::string_view(*theme).substr(colon + 1) == "dark";
}
