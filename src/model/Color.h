// Colours handed to the model: four floats, each finite and within 0 to 1.
#pragma once

namespace model {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  /// Exact comparison; a NaN component makes colours unequal.
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace model
