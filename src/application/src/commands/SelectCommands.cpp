// Selectable and related elements.
#include "application/SelectCommands.h"

#include <algorithm>

#include "model/SelectQueries.h"

namespace application {
namespace {

// Builds the element lists that selection commands work with and drops what should not be
// selectable. SelectRelated picks a model query by mode and passes its result through a visibility
// filter, while CollectSelectableElements walks the lists of one context. Two visibility tests are
// in use: the walk relies on IsVisible alone, and the other paths use PassesVisibility, which
// admits hidden elements when HiddenShown asks for them. The selection itself is only read here;
// callers apply the returned vectors.
template <typename List>
void AppendVisible(std::vector<model::DrawingElement>& out, const List& list) {
  for (const auto& element : list) {
    if (element.IsVisible()) out.push_back(element);
  }
}

bool PassesVisibility(const model::DrawingElement& element, HiddenShown shown) {
  // A hidden layer rules an element out whatever the display options say. Those options matter
  // only for elements hidden themselves: a hidden group follows hiddenObjects, a hidden edge
  // follows hiddenGeometry.
  if (!element.IsLayerVisible()) return false;
  if (!element.IsHidden()) return true;
  const bool container =
      element.Kind() == model::EntityKind::Group || element.Kind() == model::EntityKind::ComponentInstance;
  return container ? shown.hiddenObjects : shown.hiddenGeometry;
}

std::vector<model::DrawingElement> BoundingEdges(const model::Selection& selection) {
  const auto& selected = selection.Elements();
  const auto isFace = [](const model::DrawingElement& e) { return e.Kind() == model::EntityKind::Face; };
  // With no face selected the result is empty, not the selected elements, so the request finds
  // nothing to select.
  if (std::ranges::none_of(selected, isFace)) return {};
  std::vector<model::DrawingElement> result = selected;
  for (const model::DrawingElement& element : selected) {
    // An invalid face stays in the result through the copy above but is not asked for its
    // neighbours.
    if (!isFace(element) || !element.IsValid()) continue;
    const std::vector<model::DrawingElement> adjacent = model::AdjacentElements(element);
    // Neighbours are appended without a duplicate check, so an edge shared by two selected faces
    // can occur twice.
    result.insert(result.end(), adjacent.begin(), adjacent.end());
  }
  return result;
}

std::vector<model::DrawingElement> SameMaterial(const document::EditContext& edit, HiddenShown shown) {
  std::vector<model::DrawingElement> candidates = edit.path.Context().Elements();
  // Candidates come from the edited context only. A selected element that fails the visibility
  // test is dropped here as well, unlike in FilterRelatedVisible.
  std::erase_if(candidates, [&](const model::DrawingElement& e) { return !PassesVisibility(e, shown); });
  return model::ElementsWithSameMaterial(edit.selection.Elements(), candidates);
}

}  // namespace

std::vector<model::DrawingElement> CollectSelectableElements(const model::Entities& context, IncludeGuides guides) {
  std::vector<model::DrawingElement> elements;
  AppendVisible(elements, context.Elements());
  AppendVisible(elements, context.Texts());
  AppendVisible(elements, context.Dimensions());
  AppendVisible(elements, context.SectionPlanes());
  if (guides == IncludeGuides::Yes) AppendVisible(elements, context.Guides());
  return elements;
}

std::vector<model::DrawingElement> FilterVisible(std::vector<model::DrawingElement> elements, HiddenShown shown) {
  std::erase_if(elements, [&](const model::DrawingElement& e) { return !PassesVisibility(e, shown); });
  return elements;
}

std::vector<model::DrawingElement> FilterRelatedVisible(std::vector<model::DrawingElement> elements,
                                                        const model::Selection& selection, HiddenShown shown) {
  std::erase_if(elements, [&](const model::DrawingElement& e) {
    // Elements already selected survive even when hidden, so extending a selection does not lose
    // its starting elements.
    return !PassesVisibility(e, shown) && !selection.Contains(e);
  });
  return elements;
}

std::vector<model::DrawingElement> KeepKind(const model::Selection& selection, model::EntityKind kind) {
  std::vector<model::DrawingElement> connected = model::ConnectedElementsOfAll(selection.Elements());
  // The kind test also applies to the selected elements themselves: asking for edges from a
  // selected face leaves the face out.
  std::erase_if(connected, [&](const model::DrawingElement& e) { return e.Kind() != kind; });
  return connected;
}

std::vector<model::DrawingElement> SelectRelated(const document::EditContext& edit, std::uint32_t mode,
                                                 HiddenShown shown) {
  const model::Selection& selection = edit.selection;
  switch (mode) {
    case 0:
      return FilterRelatedVisible(model::ConnectedElementsOfAll(selection.Elements()), selection, shown);
    case 1:
      return FilterRelatedVisible(KeepKind(selection, model::EntityKind::Edge), selection, shown);
    case 2:
      return FilterRelatedVisible(KeepKind(selection, model::EntityKind::Face), selection, shown);
    case 3:
      return FilterRelatedVisible(BoundingEdges(selection), selection, shown);
    case 4:
      // Visibility was already applied to the candidates, so no second filter follows.
      return SameMaterial(edit, shown);
    default:
      // An unknown mode yields an empty list, the same answer as a query that finds nothing.
      return {};
  }
}

}  // namespace application
