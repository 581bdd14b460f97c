// Vectors of the file's Z-up inch frame written into the scenes' Y-up float arrays.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "skpfile/Transform.h"

namespace skpfile::detail {

/// Normals shorter than this are replaced rather than divided.
inline constexpr double kShortNormal = 1e-6;

/// v divided by its length, or `otherwise` when it is shorter than kShortNormal.
[[nodiscard]] inline Triple UnitOr(const Triple& v, const Triple& otherwise) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(length >= kShortNormal)) return otherwise;
  return {v[0] / length, v[1] / length, v[2] / length};
}

/// (x, z, −y) × scale as floats at the slot's three places.
inline void StoreYUp(std::vector<float>& out, std::uint64_t slot, const Triple& v, double scale) {
  out[3 * slot] = static_cast<float>(v[0] * scale);
  out[3 * slot + 1] = static_cast<float>(v[2] * scale);
  out[3 * slot + 2] = static_cast<float>(-v[1] * scale);
}

}  // namespace skpfile::detail
