// The exception every native throws; the engine turns it into a JavaScript error.
#pragma once

#include <cstdint>
#include <string>

namespace scripting {

/// Kinds: 0 TypeError, 1 RangeError, 2 ReferenceError, 3 ModelError (any other kind too),
/// 4 Error, 5 an Error named "PermissionError", 6 the run was stopped (its time limit or
/// cancel check): an error no script code can catch.
struct ScriptException {
  std::uint32_t kind = 3;
  std::string message;
};

inline ScriptException MakeTypeError(std::string message) { return {0, std::move(message)}; }
inline ScriptException MakeRangeError(std::string message) { return {1, std::move(message)}; }
inline ScriptException MakeReferenceError(std::string message) { return {2, std::move(message)}; }
inline ScriptException MakeModelError(std::string message) { return {3, std::move(message)}; }
inline ScriptException MakePermissionError(std::string message) { return {5, std::move(message)}; }
inline ScriptException MakeStopped() { return {6, "interrupted"}; }

}  // namespace scripting
