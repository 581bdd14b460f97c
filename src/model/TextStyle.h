// The look of a text label: font, size in pixels and colour.
#pragma once

#include <string>

#include "model/Color.h"

namespace model {

/// `font` is a font id (empty for the default face); `size` is the text height in pixels.
struct TextStyle {
  std::string font;
  double size = 14.0;
  Color color{0.0f, 0.0f, 0.0f, 1.0f};

  /// Size finite within 4 to 400 pixels; red, green and blue finite within 0 to 1; alpha
  /// exactly 1.
  [[nodiscard]] bool IsValid() const;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

}  // namespace model
