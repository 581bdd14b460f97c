// The program's version, set once by the build's project version.
#pragma once

#include <string_view>

namespace base {

/// The version shown in the menu bar and the About dialog and written into recovery files ("0.25").
std::string_view Version();

}  // namespace base
