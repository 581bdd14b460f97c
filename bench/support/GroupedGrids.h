// The benchmarks' model of many groups: grids of 625 unit faces, each group with a definition
// of its own, laid out 20 to a row.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "model/ModelBuilder.h"
#include "FaceGrid.h"

namespace benchsupport {

inline constexpr std::uint32_t kGroupGridSide = 25;  // 625 faces a group

/// About `faces` faces in groups of 625.
inline model::Model GroupedGrids(std::int64_t faces) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const auto groups = static_cast<std::int64_t>(std::lround(double(faces) / (kGroupGridSide * kGroupGridSide)));
  for (std::int64_t g = 0; g < groups; ++g) {
    const model::ComponentDefinition definition = b.AddDefinition("", {});
    AddFaceGrid(b, definition.Entities(), kGroupGridSide);
    b.AddGroup(b.RootContext(), "", definition,
               cgmath::Affine3<double>::Translation({double(g % 20) * 30.0, double(g / 20) * 30.0, 0.0}), std::nullopt,
               model::Visibility::Visible);
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

}  // namespace benchsupport
