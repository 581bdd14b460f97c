// A script run's options and the one error a run, the engine or the runtime reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/Camera.h"

namespace model {
class Model;
}  // namespace model

namespace scripting {

/// The line of the script's own file (or console input) that a JavaScript error names.
struct ScriptErrorLocation {
  std::int32_t line = 1;  ///< 1-based, at least 1
  std::string message;    ///< the error's text without its stack
};

/// Kinds: 0 engine creation, 1 wrong thread, 2 already running, 3 the task host refused,
/// 4 the script failed, 5 time limit, 6 canceled, 7 the application could not catch up with
/// the model, 8 an exception of the application's own code.
struct ScriptError {
  std::uint32_t kind = 4;
  std::string message;
  std::optional<ScriptErrorLocation> location;
};

/// Writes an image of the model seen by `camera` to `path`; an error message on failure.
using ImageExport = std::function<std::optional<std::string>(model::Model& model, const model::Camera& camera,
                                                             int width, int height, const std::string& path)>;

struct RunOptions {
  ImageExport callback;                                ///< may be empty
  std::optional<std::chrono::milliseconds> timeLimit;  ///< none: no limit
  std::uint64_t memoryLimit = 0;                       ///< bytes of JavaScript heap; 0: none
  std::function<bool()> cancel;                        ///< true: stop the run; may be empty
  /// Hears each piece the run prints (a printed line, a console result) as it is printed; may
  /// be empty. A run with it leaves logging to its caller: the runtime logs neither what was
  /// printed nor the run's error.
  std::function<void(std::string_view)> output;
};

}  // namespace scripting
