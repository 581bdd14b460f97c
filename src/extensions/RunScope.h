// RunScope: the options of one piece of plugin work, held for exactly as long as that work
// runs. Whoever makes the scope undoes what it changed (the window title) when it ends.
#pragma once

#include "scripting/ScriptError.h"

namespace extensions {

class RunScope {
 public:
  RunScope() = default;
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  /// Ends the scope; an implementation puts back whatever it changed while the run lasted.
  virtual ~RunScope() = default;
  /// The run's options, valid until the scope is destroyed.
  [[nodiscard]] virtual const scripting::RunOptions& Options() const = 0;
};

}  // namespace extensions
