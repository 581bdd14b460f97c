// Models for the project file tests: one that holds every kind of record the file carries,
// a small one for the golden file, and grids of faces.
#pragma once

#include <cstdint>

#include "model/Camera.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"

namespace projecttest {

/// Textured and plain materials, two layers (one hidden), a component placed twice, a
/// group inside a group, an arc and a circle, a plain curve, guides, a leader text and a
/// screen text, a dimension, section planes in a definition and in the root, two scenes
/// (one saving layers, one its section display), plugin data everywhere it can be, and
/// non-default units and scene transition.
[[nodiscard]] model::Model RichModel();

/// One painted square face on a layer, a group and one scene: few bytes, every table kind
/// that most files hold.
[[nodiscard]] model::Model SmallModel();

/// The counts FaceGrid reserves for a `side` × `side` grid: its vertices, at most twice as
/// many edges, and its loops, uses and faces.
[[nodiscard]] model::ContextReservation FaceGridCounts(std::uint32_t side);

/// A square grid of `side` × `side` unit faces sharing their vertices and edges. With
/// `marked`, every `marked`-th edge and face from the first on (and the last of each) lies on
/// a layer of two, and every one of them after it carries plugin data.
[[nodiscard]] model::Model FaceGrid(std::uint32_t side, std::uint32_t marked = 0);

/// `count` separate unit cubes of six quads each, as the save and open benchmarks use them.
[[nodiscard]] model::Model Boxes(std::uint32_t count);

/// A valid camera for saving with a model.
[[nodiscard]] model::Camera SavedCamera();

}  // namespace projecttest
