// Benchmarks of the real window need an X display; without one they report why and skip.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace benchsupport {

/// Whether DISPLAY names a display; when not, `state` is marked skipped with the command to use.
inline bool HasDisplay(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') return true;
  state.SkipWithError("no display: run this benchmark through scripts/with-display");
  return false;
}

}  // namespace benchsupport
