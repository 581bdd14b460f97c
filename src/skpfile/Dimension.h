// A linear dimension found in the model data, with both attachment points resolved.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace skpfile {

struct RawDimension {
  std::array<double, 3> start{};
  std::array<double, 3> end{};
  double scalar_23506 = 0.0;
  std::optional<std::array<double, 3>> vector_23503;
  std::optional<std::array<double, 3>> vector_23504;
  std::string text;
};

}  // namespace skpfile
