// The selection a click makes.
#include "viewport/SelectionFromPick.h"

#include <utility>
#include <vector>

#include "model/EntityKind.h"
#include "model/SectionPlanes.h"
#include "model/SelectQueries.h"

namespace viewport {

namespace {

// The element a click on `picked` means in the context `contextPath`: the container right
// below the context when the hit lies deeper, else the leaf.
std::optional<model::DrawingElement> ClickedElement(const model::InstancePath& contextPath,
                                                    const model::InstancePath& picked) {
  // For a context two steps deep and a hit four steps deep, index 2 names the third step, the
  // container directly inside the context. A hit with two steps or fewer has no such entry, so its
  // leaf is taken.
  const std::size_t depth = contextPath.Steps().size();
  if (picked.Steps().size() > depth) return picked.Steps()[depth];
  return picked.Leaf();
}

}  // namespace

// Works on a copy, so `current` keeps its selection even when an element cannot be added.
std::expected<document::EditContext, document::DocumentError> SelectionFromPick(
    const document::EditContext& current, const std::optional<model::InstancePath>& picked,
    bool faceWithEdges, const std::optional<SectionFilter>& sectionFilter) {
  std::optional<model::DrawingElement> clicked;
  if (picked) clicked = ClickedElement(current.path, *picked);

  document::EditContext next = current;
  // Has to run before the selection is cleared: a click on an element already selected keeps
  // everything else selected too.
  if (clicked && next.selection.Contains(*clicked)) return next;
  next.selection.Clear();
  // A click that hit nothing leaves the selection empty.
  if (!clicked) return next;

  std::vector<model::DrawingElement> elements;
  if (faceWithEdges && clicked->Kind() == model::EntityKind::Face) {
    elements = model::FaceWithBoundingEdges(*clicked);
    // The filter applies only to a face taken with its edges; curves from the other branch bypass
    // it.
    if (sectionFilter) {
      elements = model::detail::FilterSectionedElements(sectionFilter->rootContext, next.path, std::move(elements));
    }
  } else {
    elements = model::ExpandToCurve(*clicked);
  }
  for (const model::DrawingElement& element : elements) {
    if (auto added = next.selection.Add(element); !added) {
      return std::unexpected(document::DocumentError{document::DocumentErrorCode::kFailed, added.error().message});
    }
  }
  return next;
}

}  // namespace viewport
