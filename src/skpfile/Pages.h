// Pages (saved scenes) and camera values of the model data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skpfile {

/// Positions and lengths in inches, as stored.
struct RawCamera {
  std::optional<std::array<double, 3>> eye;
  std::optional<std::array<double, 3>> target;
  std::optional<std::array<double, 3>> up;
  double field_of_view = 35.0;  ///< degrees
  bool parallel = false;
  double height = 0.0;
};

struct RawPage {
  std::string name;
  std::optional<std::array<double, 3>> eye;
  std::optional<std::array<double, 3>> target;
  std::optional<std::array<double, 3>> up;
  double field_of_view = 35.0;
  bool parallel = false;
  double height = 0.0;
  std::vector<std::uint64_t> hidden_layers;
  bool selected = false;
};

}  // namespace skpfile
