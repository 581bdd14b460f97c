// Selection bounds, kinds and the selected section plane.
#include "application/SelectionQueries.h"

#include <algorithm>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/SelectQueries.h"
#include "model/Solids.h"

namespace application {

// Answers read-only questions about the selection held by an EditBinding: its bounds, the kinds
// and materials in it, and whether it is a single section plane. Element boxes are in the edited
// context's coordinates, and only SelectionBounds converts its result with the edit path's
// transformation. Absent or inverted boxes count as no bounds in both bounds queries.
std::optional<cgmath::BBox3<double>> SelectionBounds(const EditBinding& binding) {
  const std::vector<model::DrawingElement>& elements = binding.selection.get().Elements();
  std::optional<cgmath::BBox3<double>> box = model::ElementsBounds(elements);
  // A maximum below the minimum marks a box that encloses nothing, so it is rejected before the
  // transformation could turn it into an ordinary-looking box.
  if (!box || box->max.x < box->min.x) return std::nullopt;
  return cgmath::TransformBox(binding.editPath.get().Transformation(), *box);
}

// The box united so far only grows, so once it is not inverted no later element makes it so.
bool SelectionHasBounds(const EditBinding& binding) {
  std::optional<cgmath::BBox3<double>> united;
  for (const model::DrawingElement& element : binding.selection.get().Elements()) {
    const std::optional<cgmath::BBox3<double>> box = element.Bounds();
    // Elements without bounds are skipped and do not decide the answer.
    if (!box) continue;
    if (!united) {
      united = *box;
    } else {
      united->Extend(box->min);
      united->Extend(box->max);
    }
    // The first usable box settles the question, so a large selection is rarely walked to its end.
    if (!(united->max.x < united->min.x)) return true;
  }
  return false;
}

bool SelectionHas(const EditBinding& binding, std::uint32_t test) {
  const model::Selection& selection = binding.selection.get();
  const std::uint64_t faces = selection.CountOf(model::EntityKind::Face);
  switch (test) {
    case 0:
    case 1:
    // Tests 0, 1 and 2 share one answer: at least one face or edge is selected.
    case 2: return faces != 0 || selection.CountOf(model::EntityKind::Edge) != 0;
    case 3: return faces != 0;
    case 4:
      // Without a material in the model nothing selected is painted.
      if (binding.model.get().Materials().empty()) return false;
      return std::ranges::any_of(selection.Elements(),
                                 [](const model::DrawingElement& e) { return model::ElementMaterial(e).has_value(); });
    default:
      return false;
  }
}

std::optional<model::SectionPlane> SelectedSectionPlane(const EditBinding& binding) {
  const std::vector<model::DrawingElement>& elements = binding.selection.get().Elements();
  // Exactly one element must be selected; a section plane together with anything else gives no
  // result.
  if (elements.size() != 1) return std::nullopt;
  const model::DrawingElement& element = elements.front();
  if (!element.IsValid() || element.Kind() != model::EntityKind::SectionPlane) return std::nullopt;
  // The kind was checked above, so the generic element can be rewrapped as a section plane from
  // its state and id.
  return model::SectionPlane(element.State(), element.Id());
}

}  // namespace application
