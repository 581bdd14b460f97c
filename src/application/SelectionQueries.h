// Questions about the document's selection that camera, section plane and menu commands ask.
#pragma once

#include <cstdint>
#include <optional>

#include "application/CommandFramework.h"
#include "cgmath/BBox3.h"
#include "model/Entity.h"

namespace application {

/// The world-space box around the selected elements; none when they have no bounds.
[[nodiscard]] std::optional<cgmath::BBox3<double>> SelectionBounds(const EditBinding& binding);
/// SelectionBounds(binding).has_value(), stopping at the first element that settles it.
[[nodiscard]] bool SelectionHasBounds(const EditBinding& binding);

/// Whether some selected element passes `test` (0 to 2 an edge or a face, 3 a face, 4 one with
/// a material); other values and an empty selection give false.
[[nodiscard]] bool SelectionHas(const EditBinding& binding, std::uint32_t test);

/// The one selected element when it is a live section plane.
[[nodiscard]] std::optional<model::SectionPlane> SelectedSectionPlane(const EditBinding& binding);

}  // namespace application
