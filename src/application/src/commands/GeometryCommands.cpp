// Make Faces and Divide on the selected edges.
#include "application/GeometryCommands.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>

#include "application/CommandErrors.h"
#include "application/SelectionChecks.h"
#include "application/src/commands/CommandRefusal.h"
#include "application/src/commands/CommitSelecting.h"

namespace application {
namespace {

// Makes faces from the selected edges or divides those edges, then selects what came of it. Both
// bodies let the open context do the geometry inside one operation and end in
// detail::CommitSelecting, which replaces the selection only after a successful commit. Face
// making first widens the selection to whole curves through CollectSelectedEdges, while dividing
// works on just the edges that are selected. The check shared by both answers false when no edge
// is selected.
constexpr const char* kMakeFacesPrefix = "Could not make faces: ";
constexpr const char* kDividePrefix = "Could not divide: ";

bool IsLiveEdge(const model::DrawingElement& element) {
  return element.Kind() == model::EntityKind::Edge && element.IsValid();
}

/// Why no face came of `edges`, in the user's words.
std::string NoFaceReason(const std::vector<model::Edge>& edges) {
  // Counts how many edge ends meet at each vertex. In a closed loop every vertex has at least two;
  // an open chain of three edges counts 1, 2, 2, 1, and its loose ends give the first message.
  std::map<std::uint64_t, std::uint32_t> ends;
  for (const model::Edge& edge : edges) {
    ++ends[edge.Start().Id().GetValue()];
    ++ends[edge.End().Id().GetValue()];
  }
  if (std::ranges::any_of(ends, [](const auto& entry) { return entry.second < 2; })) {
    return "the selected edges don't form a closed loop.";
  }
  // Reached only when no end is loose. An edge that still has no face means the outline was not
  // filled; otherwise all of them have faces already.
  if (std::ranges::any_of(edges, [](const model::Edge& edge) { return edge.Faces().empty(); })) {
    return "the selected edges don't lie in one plane, or other edges cross the area they enclose.";
  }
  return "the selected edges already have faces.";
}

// Converts typed results to the common element type that CommitSelecting takes.
template <typename Element>
std::vector<model::DrawingElement> AsElements(const std::vector<Element>& items) {
  return {items.begin(), items.end()};
}

}  // namespace

std::expected<bool, document::DocumentError> CanMakeFaces(const document::EditContext& edit) {
  auto checked = CheckEditSelection(edit);
  if (!checked || !*checked) return checked;
  return edit.selection.CountOf(model::EntityKind::Edge) != 0;
}

std::expected<bool, document::DocumentError> CanEditEdges(const document::EditContext& edit) {
  return CanMakeFaces(edit);
}

// An edge that belongs to a curve brings in all edges of that curve. Each edge appears once, in
// the order it was first met: two selected edges of a 24-edge curve give 24 edges, not 48.
std::vector<model::Edge> CollectSelectedEdges(const std::vector<model::DrawingElement>& selected) {
  std::vector<model::Edge> edges;
  std::set<std::uint64_t> taken;
  std::set<std::uint64_t> curves;
  auto take = [&](const model::Edge& edge) {
    if (taken.insert(edge.Id().GetValue()).second) edges.push_back(edge);
  };
  for (const model::DrawingElement& element : selected) {
    if (!IsLiveEdge(element)) continue;
    const model::Edge edge(element.State(), element.Id());
    take(edge);
    const std::optional<model::Curve> curve = edge.Curve();
    // A second edge of the same curve stops here, since the first has already added all the
    // members.
    if (!curve || !curves.insert(curve->Id().GetValue()).second) continue;
    for (const model::Edge& member : curve->Edges()) take(member);
  }
  return edges;
}

std::expected<void, document::DocumentError> MakeFacesFromSelection(model::Model& model, document::EditContext& edit,
                                                                   const std::vector<model::DrawingElement>& selected) {
  const std::vector<model::Edge> edges = CollectSelectedEdges(selected);
  model::Entities context = edit.path.Context();
  auto operation = model.BeginOperation("Make Faces");
  if (!operation) return std::unexpected(PrefixModelError(kMakeFacesPrefix, operation.error()));
  auto faces = context.MakeFaces(*operation, edges);
  if (!faces) return std::unexpected(PrefixModelError(kMakeFacesPrefix, faces.error()));
  // An empty result is not an error to the model, so it is turned into a refusal here. The
  // operation is aborted before the reason is worked out from the edges.
  if (faces->empty()) {
    operation->Abort();
    return detail::Refuse(kMakeFacesPrefix + NoFaceReason(edges));
  }
  return detail::CommitSelecting(*operation, edit, AsElements(*faces), [](const model::ModelError& error) {
    return PrefixModelError(kMakeFacesPrefix, error);
  });
}

// All edges are divided in one operation, so an error at any of them returns before the commit and
// no partial division is committed. Elements that are not live edges are skipped, and they are not
// part of the new selection either.
std::expected<void, document::DocumentError> DivideSelectedEdges(model::Model& model, document::EditContext& edit,
                                                                const std::vector<model::DrawingElement>& selected,
                                                                std::uint32_t segments) {
  model::Entities context = edit.path.Context();
  auto operation = model.BeginOperation("Divide");
  if (!operation) return std::unexpected(PrefixModelError(kDividePrefix, operation.error()));
  // The model takes an int; larger counts are refused there as too short.
  const int count = static_cast<int>(std::min<std::uint32_t>(segments, INT_MAX));
  std::vector<model::DrawingElement> pieces;
  for (const model::DrawingElement& element : selected) {
    if (!IsLiveEdge(element)) continue;
    auto divided = context.DivideEdge(*operation, model::Edge(element.State(), element.Id()), count);
    if (!divided) return std::unexpected(PrefixModelError(kDividePrefix, divided.error()));
    // Gathered across all the edges, so the final selection holds the pieces of each divided edge
    // and not just those of the last.
    pieces.insert(pieces.end(), divided->begin(), divided->end());
  }
  return detail::CommitSelecting(*operation, edit, pieces, [](const model::ModelError& error) {
    return PrefixModelError(kDividePrefix, error);
  });
}

}  // namespace application
