// The checks every camera and camera move passes before it reaches the view.
#pragma once

#include <expected>

#include "document/DocumentError.h"
#include "model/Camera.h"

namespace application {

/// Glide times, in seconds, from 0 to 60 inclusive.
inline constexpr double kMaxGlideSeconds = 60.0;
/// Framing padding, a fraction of the viewport on each side, from 0 to 0.4 inclusive.
inline constexpr double kMaxFramePadding = 0.4;

/// Finite values, eye and target apart, an up vector not parallel to the view direction and a
/// field of view strictly between 0 and 180 degrees; code 4 with its sentence otherwise.
[[nodiscard]] std::expected<void, document::DocumentError> ValidateCamera(const model::Camera& camera);

/// "The glide time is out of range" for a time outside 0 to 60 seconds (and NaN).
[[nodiscard]] std::expected<void, document::DocumentError> ValidateGlideTime(double seconds);

/// "The padding is out of range." for a padding outside 0 to 0.4 (and NaN).
[[nodiscard]] std::expected<void, document::DocumentError> ValidateFramePadding(double padding);

}  // namespace application
