// CoordinatorServices: what the application gives the plugin coordinator when it is built: a
// factory of run scopes, a file-dialog opener and a clock. All three are called on the main
// thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "extensions/PluginDialogRequest.h"
#include "extensions/RunScope.h"

namespace extensions {

struct CoordinatorServices {
  /// A new scope for one piece of plugin work with that time limit (none: no limit).
  std::function<std::unique_ptr<RunScope>(std::optional<std::chrono::milliseconds>)> makeRunScope;
  /// Shows the dialog; false when the application did not open it (another one is open).
  std::function<bool(PluginDialogRequest)> openFileDialog;
  /// The time source of the coordinator's timed work.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

}  // namespace extensions
