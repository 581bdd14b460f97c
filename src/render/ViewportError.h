// The error value of viewport queries: a code and a message.
#pragma once

#include <cstdint>
#include <string>

namespace viewport {

/// Codes: 0 no bound or no valid model, 1 stale scene, 2 bad or foreign active path or
/// traversal failure, 3 bad argument (camera, view size, projection, pick input).
struct ViewportError {
  std::uint32_t code = 0;
  std::string message;

  friend bool operator==(const ViewportError&, const ViewportError&) = default;
};

}  // namespace viewport
