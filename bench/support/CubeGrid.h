// The viewport benchmarks' model: a square grid of unit cubes two units apart, either all in
// the root context or as one component definition placed once per cube, with a camera above
// the grid's first cubes that sees the same few cubes whatever the grid's size.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "BoxField.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"

namespace benchsupport {

/// The two sizes the viewport goals compare, in edges.
inline constexpr std::int64_t kCubeGridSmallEdges = 10'000;
inline constexpr std::int64_t kCubeGridLargeEdges = 1'000'000;

enum class CubeGridForm {
  /// Every cube's vertices, edges and faces in the root context.
  OneContext,
  /// One definition holding a cube at the origin, placed by a component instance per cube.
  ComponentPerCube,
};

struct CubeGrid {
  model::Model model;
  /// Cubes in the grid (12 edges and 6 faces each).
  std::int64_t cubes = 0;
  /// With `withSmallGroup`: a group of one cube of its own definition, beside the grid and
  /// out of the camera's sight.
  std::optional<model::Group> smallGroup;
};

/// The cube at grid cell (column, row) has its lowest corner at (2 column, 2 row, 0).
inline cgmath::Point3<double> CubeGridCorner(std::int64_t column, std::int64_t row) {
  return {2.0 * double(column), 2.0 * double(row), 0.0};
}

/// edges / 12 cubes, in rows of ceil(sqrt(cubes)).
inline CubeGrid MakeCubeGrid(std::int64_t edges, CubeGridForm form, bool withSmallGroup = false) {
  const std::int64_t cubes = edges / 12;
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(cubes))));
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  std::optional<model::ComponentDefinition> cube;
  if (form == CubeGridForm::ComponentPerCube) {
    cube = b.AddDefinition("Cube", {});
    AddBox(b, cube->Entities(), {0.0, 0.0, 0.0});
  }
  for (std::int64_t i = 0; i < cubes; ++i) {
    const cgmath::Point3<double> corner = CubeGridCorner(i % side, i / side);
    if (cube) {
      b.AddComponentInstance(b.RootContext(), "", *cube,
                             cgmath::Affine3<double>::Translation({corner.x, corner.y, corner.z}), std::nullopt,
                             model::Visibility::Visible);
    } else {
      AddBox(b, b.RootContext(), corner);
    }
  }
  std::optional<model::Group> smallGroup;
  if (withSmallGroup) {
    const model::ComponentDefinition own = b.AddDefinition("", {});
    AddBox(b, own.Entities(), {0.0, 0.0, 0.0});
    smallGroup = b.AddGroup(b.RootContext(), "", own, cgmath::Affine3<double>::Translation({-20.0, -20.0, 0.0}),
                            std::nullopt, model::Visibility::Visible);
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return CubeGrid{std::move(*built), cubes, std::move(smallGroup)};
}

/// The built model, or an exception with the builder's message.
inline model::Model FinishModel(model::ModelBuilder& b) {
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// The grid's edges / 12 cubes, in the same rows, inside one group placed at the origin.
inline model::Model GroupedCubeGrid(std::int64_t edges) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::ComponentDefinition own = b.AddDefinition("", {});
  const std::int64_t cubes = edges / 12;
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(cubes))));
  for (std::int64_t i = 0; i < cubes; ++i) AddBox(b, own.Entities(), CubeGridCorner(i % side, i / side));
  b.AddGroup(b.RootContext(), "", own, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  return FinishModel(b);
}

/// View size the benchmarks use with `CubeGridCamera`, in pixels.
inline constexpr std::int32_t kCubeGridViewWidth = 800;
inline constexpr std::int32_t kCubeGridViewHeight = 600;

/// Looks down, slightly tilted, at the cube of cell (1, 1); with an 800 × 600 view it sees
/// 18 cubes of the first five columns and four rows, and none beyond, at either size.
inline model::Camera CubeGridCamera() {
  return model::Camera({2.5, 1.0, 9.5}, {2.5, 2.5, 0.5}, {0.0, 0.0, 1.0}, true, 45.0);
}

/// Looks straight down at the middle of the grid of `edges` from high enough that an 800 × 600
/// view sees every cube.
inline model::Camera CubeGridOverviewCamera(std::int64_t edges) {
  const auto side = static_cast<double>(std::ceil(std::sqrt(double(edges / 12))));
  const double middle = side;  // cells are two units apart
  return model::Camera({middle, middle, 3.0 * side}, {middle, middle, 0.0}, {0.0, 1.0, 0.0}, true, 45.0);
}

/// The middle of the top front edge of the cube of cell (1, 1), and the middle of its top
/// face: world points to project for a pick at an edge and at a face.
inline constexpr cgmath::Point3<double> kCubeGridEdgePoint{2.5, 2.0, 1.0};
inline constexpr cgmath::Point3<double> kCubeGridFacePoint{2.5, 2.5, 1.0};

}  // namespace benchsupport
