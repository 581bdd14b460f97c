// DesktopRunScope: the window's run scope for one piece of plugin work. It gives the work its
// time limit and 1 GiB of memory, stops it when Escape is pressed, and shows the running-script
// title while the work lasts longer than a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/ScriptRunTitle.h"
#include "extensions/RunScope.h"
#include "scripting/ScriptError.h"

class DesktopRunScope final : public extensions::RunScope {
 public:
  static constexpr std::uint64_t kMemoryLimit = 1073741824;  ///< 1 GiB

  /// Starts the run now, under `windowTitle` (a copy); `limit` empty: no time limit, so only
  /// Escape or the plugin host's own limits stop the work.
  DesktopRunScope(std::string windowTitle, ScriptRunTitle::Hooks hooks, std::optional<std::chrono::milliseconds> limit);
  /// Puts the base title back when the scope showed the suffix.
  ~DesktopRunScope() override = default;

  /// No image-export callback; the limit given; 1 GiB; a cancel check that polls the title.
  [[nodiscard]] const scripting::RunOptions& Options() const override { return options_; }

 private:
  // The title outlives the options, whose cancel check polls it.
  ScriptRunTitle title_;
  scripting::RunOptions options_;
};
