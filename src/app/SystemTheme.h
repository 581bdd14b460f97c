// Whether the desktop asks applications for a dark theme.
#pragma once

#include <optional>

/// True when GTK_THEME names a dark variant (a ":dark" suffix), false for another theme, no
/// answer when the environment names none.
[[nodiscard]] std::optional<bool> SystemUsesDarkTheme();
