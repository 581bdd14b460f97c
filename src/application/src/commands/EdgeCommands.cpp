// Fold angles and the soft and smooth flags of the selected edges.
#include "application/EdgeCommands.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "application/CommandErrors.h"
#include "application/GeometryCommands.h"
#include "application/SelectionChecks.h"
#include "cgmath/Vector3.h"
#include "scene/SmoothNormals.h"

namespace application {
namespace {

// Sets the soft and smooth flags of the selected edges, either from the fold angle between their
// two faces or from explicit values, and tells whether a selection holds such edges.
// EdgeFoldAngles gathers the face uses of each edge, FoldAngle turns them into degrees, and
// SoftenSelectedEdges compares the result with the panel's limit. Both editing functions write
// through SetFlags, which skips flags that already match. An operation left without changes is
// aborted and reported as success.
constexpr const char* kSoftenPrefix = "Could not soften edges: ";
constexpr const char* kFlagsPrefix = "Could not change the edges: ";
constexpr double kPi = 3.141592653589793;
// In degrees. Folds up to this size count as coplanar, and the same slack is added to the panel's
// limit, so rounding does not decide at the boundary.
constexpr double kAngleMargin = 0.001;

// One face's share in an edge. `reversed` is the direction in which the face's boundary runs along
// the edge, already corrected for holes, so that two uses can be compared directly.
struct FaceUse {
  std::uint64_t face = 0;
  cgmath::Vector3<double> normal;
  bool reversed = false;
};

// Gives 0 for faces that continue flat and 180 for faces folded back onto each other. Edges
// without exactly two uses by two different faces have no angle.
std::optional<double> FoldAngle(const std::vector<FaceUse>& uses) {
  if (uses.size() != 2 || uses[0].face == uses[1].face) return std::nullopt;
  const double lengths = cgmath::Length(uses[0].normal) * cgmath::Length(uses[1].normal);
  // Written as a negation so that a NaN length is turned away along with a zero one.
  if (!(lengths > 0.0)) return std::nullopt;
  double c = cgmath::Dot(uses[0].normal, uses[1].normal) / lengths;
  // Neighbouring faces with matching orientation run along their shared edge in opposite
  // directions. If both run the same way, one normal points to the other side and the cosine
  // changes sign: normals (0, 0, 1) and (0, 0, -1) give -1, which becomes 1 and so 0 degrees.
  if (uses[0].reversed == uses[1].reversed) c = -c;
  // Rounding can push the cosine slightly past 1, where acos would return NaN.
  return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / kPi;
}

/// Sets the flag when it differs; the error already prefixed.
std::expected<void, document::DocumentError> SetFlags(model::ModelOperation& operation, const model::Edge& edge,
                                                      std::optional<bool> soft, std::optional<bool> smooth,
                                                      const char* prefix) {
  if (soft && edge.IsSoft() != *soft) {
    if (auto set = edge.SetSoft(operation, *soft); !set) return std::unexpected(PrefixModelError(prefix, set.error()));
  }
  if (smooth && edge.IsSmooth() != *smooth) {
    if (auto set = edge.SetSmooth(operation, *smooth); !set) {
      return std::unexpected(PrefixModelError(prefix, set.error()));
    }
  }
  return {};
}

// The soft flag names the step when both are given.
std::string FlagStepName(std::optional<bool> soft, std::optional<bool> smooth) {
  if (soft) return *soft ? "Soften Edges" : "Unsoften Edges";
  return smooth.value_or(false) ? "Smooth Edges" : "Unsmooth Edges";
}

}  // namespace

// Returns one entry per input edge, in the same order. It walks the faces of the context once and
// records uses only for the edges put in the table beforehand.
std::vector<std::optional<double>> EdgeFoldAngles(const model::Entities& context, std::span<const model::Edge> edges) {
  std::unordered_map<std::uint64_t, std::vector<FaceUse>> table;
  for (const model::Edge& edge : edges) table.try_emplace(edge.Id().GetValue());
  for (const model::Face& face : context.Faces()) {
    std::optional<cgmath::Vector3<double>> normal;
    bool outer = true;
    for (const model::Loop& loop : face.Loops()) {
      const std::vector<model::EdgeUse> uses = loop.EdgeUses();
      std::optional<bool> sameWay;  // read only for holes that touch a wanted edge
      for (const model::EdgeUse& use : uses) {
        auto found = table.find(use.Edge().Id().GetValue());
        if (found == table.end()) continue;
        // Fetched at the first wanted edge, so faces that touch none are spared the work. A
        // missing normal becomes the zero vector, which FoldAngle answers with no angle.
        if (!normal) normal = face.Normal().value_or(cgmath::Vector3<double>{});
        if (!sameWay) sameWay = !outer && scene::LoopRunsLikeOuter(uses, *normal);
        // For the outer loop `sameWay` is false and the direction is stored as it is. A hole that
        // runs like the outer loop has it flipped, so a use that is not reversed is stored as
        // reversed.
        found->second.push_back({face.Id().GetValue(), *normal, *sameWay != use.IsReversed()});
      }
      // The first loop counts as the outer boundary and the later ones as holes.
      outer = false;
    }
  }
  std::vector<std::optional<double>> angles;
  angles.reserve(edges.size());
  for (const model::Edge& edge : edges) angles.push_back(FoldAngle(table[edge.Id().GetValue()]));
  return angles;
}

std::expected<void, document::DocumentError> SoftenSelectedEdges(model::Model& model, const model::Entities& context,
                                                                 const std::vector<model::DrawingElement>& selected,
                                                                 const SoftenEdgesAction& panel,
                                                                 std::optional<std::uint64_t> amendRevision) {
  auto operation = model.BeginOperation("Soften Edges");
  if (!operation) return std::unexpected(PrefixModelError(kSoftenPrefix, operation.error()));
  const std::vector<model::Edge> edges = CollectSelectedEdges(selected);
  const std::vector<std::optional<double>> angles = EdgeFoldAngles(context, edges);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    // Edges without a fold angle, such as those on the border of a single face, keep their flags.
    if (!angles[i]) continue;
    const double a = *angles[i];
    // With a limit of 20 degrees, a fold of 20.0005 is softened and one of 20.002 is not. A fold
    // of 0.0005 follows `softenCoplanar` alone, whatever the limit.
    const bool soft = a <= kAngleMargin ? panel.softenCoplanar : a <= panel.angleDegrees + kAngleMargin;
    const bool smooth = soft && panel.smoothNormals;
    if (auto set = SetFlags(*operation, edges[i], soft, smooth, kSoftenPrefix); !set) return set;
  }
  if (!operation->HasChanges()) {
    operation->Abort();
    return {};
  }
  // The amend is tried only while the model still stands at the given revision. If it is refused,
  // control falls through to an ordinary commit.
  if (amendRevision && *amendRevision == model.GetRevision()) {
    if (auto amended = operation->Amend(*amendRevision); amended) return {};
  }
  if (auto committed = operation->Commit(); !committed) {
    return std::unexpected(PrefixModelError(kSoftenPrefix, committed.error()));
  }
  return {};
}

// An empty optional leaves that flag alone on every edge.
std::expected<void, document::DocumentError> SetSelectedEdgeFlags(model::Model& model,
                                                                  const std::vector<model::DrawingElement>& selected,
                                                                  std::optional<bool> soft,
                                                                  std::optional<bool> smooth) {
  auto operation = model.BeginOperation(FlagStepName(soft, smooth));
  if (!operation) return std::unexpected(PrefixModelError(kFlagsPrefix, operation.error()));
  for (const model::Edge& edge : CollectSelectedEdges(selected)) {
    if (auto set = SetFlags(*operation, edge, soft, smooth, kFlagsPrefix); !set) return set;
  }
  if (!operation->HasChanges()) {
    operation->Abort();
    return {};
  }
  if (auto committed = operation->Commit(); !committed) {
    return std::unexpected(PrefixModelError(kFlagsPrefix, committed.error()));
  }
  return {};
}

bool AnySoftOrSmoothEdge(std::span<const model::DrawingElement> elements) {
  // The edges and the edges of their curves, each curve looked through once.
  auto softOrSmooth = [](const model::Edge& edge) { return edge.IsSoft() || edge.IsSmooth(); };
  std::unordered_set<std::uint64_t> curves;
  for (const model::DrawingElement& element : elements) {
    if (element.Kind() != model::EntityKind::Edge || !element.IsValid()) continue;
    const model::Edge edge(element.State(), element.Id());
    if (softOrSmooth(edge)) return true;
    const std::optional<model::Curve> curve = edge.Curve();
    if (!curve || !curves.insert(curve->Id().GetValue()).second) continue;
    if (std::ranges::any_of(curve->Edges(), softOrSmooth)) return true;
  }
  return false;
}

std::expected<bool, document::DocumentError> HasSoftOrSmoothEdges(const document::EditContext& edit) {
  auto checked = CheckEditSelection(edit);
  if (!checked || !*checked) return checked;
  if (edit.selection.CountOf(model::EntityKind::Edge) == 0) return false;
  return AnySoftOrSmoothEdge(edit.selection.Elements());
}

}  // namespace application
