// The window's run scope for plugin work; see DesktopRunScope.h.
#include "app/DesktopRunScope.h"

#include <utility>

DesktopRunScope::DesktopRunScope(std::string windowTitle, ScriptRunTitle::Hooks hooks,
                                 std::optional<std::chrono::milliseconds> limit)
    : title_(std::move(windowTitle), std::move(hooks)) {
  options_.timeLimit = limit;
  options_.memoryLimit = kMemoryLimit;
  options_.cancel = [this] { return title_.Poll(); };
}
