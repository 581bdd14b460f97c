// Short names of the application requests, for messages and logs.
#pragma once

#include <string_view>

#include "application/AppRequest.h"

namespace application {

/// "Undo", "Zoom extents", …; "An empty request" for a variant without a value.
[[nodiscard]] std::string_view RequestName(const gui::AppRequest& request);

}  // namespace application
