// Reading the X clipboard as another program would, kept apart from the tests like
// CloseWindow.h: Xlib's macros clash with them.
#pragma once

#include <optional>
#include <string>

/// The CLIPBOARD selection as UTF-8 text, asked of its owner on the current display; none
/// when nothing owns it or the owner does not answer within five seconds.
std::optional<std::string> ReadClipboard();
