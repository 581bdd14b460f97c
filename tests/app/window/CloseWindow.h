// Closing a top-level X window by its title, as a window manager's close button does.
#pragma once

#include <string>

/// Sends WM_DELETE_WINDOW to the first top-level window titled `title`; false when none.
bool RequestClose(const std::string& title);
