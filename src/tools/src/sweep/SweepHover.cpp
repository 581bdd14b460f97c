// The Sweep tool's hover: the profile under the pointer and the preselected path (edges, one
// face's outer boundary or one edge-only group) ordered from the end nearest the profile. A
// resolution is kept while the profile, the selection, the edit path and the revision stay.
#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

#include "model/Entities.h"
#include "model/Selection.h"
#include "tools/SweepTool.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;

constexpr std::string_view kNotAFace = "The profile must be a face. This outline has no face to sweep.";
constexpr std::string_view kOnePathFace = "Select one path face, optionally with its boundary edges.";
constexpr std::string_view kSeparateProfile =
    "Click a separate profile to sweep along the selected face's outer boundary.";
constexpr std::string_view kEmptyGroup = "The selected path group is empty.";
constexpr std::string_view kNotEdges =
    "Select path edges, one path face, or one edge-only path group. Clear the selection to trace a path.";
constexpr std::string_view kTooMany = "Choose a path with at most 4095 segments.";
constexpr std::string_view kBranches = "The selected path branches; select a single chain or loop.";
constexpr std::string_view kDisconnected = "Select one connected path without disconnected edges.";

// Kind() is asked only of a valid element. A stale selection entry therefore counts as no kind at
// all and ends in one of the refusals below instead of being skipped.
bool IsValidKind(const model::DrawingElement& element, model::EntityKind kind) {
  return element.IsValid() && element.Kind() == kind;
}

}  // namespace

std::expected<void, ToolError> SweepTool::ResolveHover(const ToolContext& context, cgmath::Point2<float> point) {
  if (!ContextStamp{}.Matches(context)) {
    Reset();
    return {};
  }
  auto face = PickAt(context, point, true);
  if (!face) {
    Reset();
    return std::unexpected(face.error());
  }
  const model::Selection& selection = context.binding->selection.get();
  // The face is tested first, because face->value() may only be read when a face was found. The
  // selection is compared by address, revision, data pointer and size; its elements are not
  // walked, which keeps a pointer move cheap.
  const bool reusable = *face && resolved_ && resolved_->profile == face->value().Id() &&
                        resolved_->selection == &selection && resolved_->selectionRevision == selection.Revision() &&
                        resolved_->selectionElements == selection.Elements().data() &&
                        resolved_->selectionSize == selection.Elements().size() && resolved_->stamp.Matches(context);
  // The state shown is the kept resolution already: nothing to do.
  if (reusable && showingResolved_) return {};
  // Reset() leaves resolved_ alone, so the result for a face can be copied back below after the
  // pointer has left the face and returned, without planning the sweep again.
  Reset();
  // The stamp must be captured after Reset(), which clears it. Draw() drops the whole state when
  // the stamp no longer matches.
  stamp_.Capture(context);
  if (!*face) {
    // This second pick only serves to explain why nothing happens: over an edge the user is told
    // that a face is needed, over empty space no message is set. profile_ stays empty either way.
    auto edge = PickAt(context, point, false);
    if (!edge) return std::unexpected(edge.error());
    if (*edge) message_ = kNotAFace;
    return {};
  }
  profile_ = model::Face(face->value().State(), face->value().Id());
  if (reusable) {
    pathPoints_ = resolved_->pathPoints;
    preview_ = resolved_->preview;
    message_ = resolved_->message;
  } else {
    ResolveSelection(context);
    // The result is kept even when the selection was refused and there is no preview, so that
    // hovering on over the same face does not repeat the refused work.
    resolved_ = Resolution{stamp_,
                           &selection,
                           selection.Revision(),
                           selection.Elements().data(),
                           selection.Elements().size(),
                           profile_->Id(),
                           pathPoints_,
                           preview_,
                           message_};
  }
  showingResolved_ = true;
  return {};
}

// Leaves its result in pathPoints_, preview_ and message_, and relies on the caller to have reset
// them and set profile_. An empty selection leaves all three empty, and OnLeftButtonDown then
// starts a trace.
void SweepTool::ResolveSelection(const ToolContext& context) {
  // A copy, because the list is replaced below by the face's boundary or the group's content while
  // the selection itself must stay as it is.
  std::vector<model::DrawingElement> elements = context.binding->selection.get().Elements();

  // One selected face, alone or with some of its own boundary edges: its outer boundary.
  std::optional<model::Face> pathFace;
  for (const model::DrawingElement& element : elements) {
    if (!IsValidKind(element, model::EntityKind::Face)) continue;
    if (pathFace) {
      message_ = kOnePathFace;
      return;
    }
    pathFace = model::Face(element.State(), element.Id());
  }
  if (pathFace) {
    // Edges of all loops count as the face's own, so a selected hole edge is tolerated although
    // the path follows the outer loop only. A face with two of its edges passes; a face with an
    // unrelated edge is refused.
    std::unordered_set<model::EntityId> boundary;
    for (const model::Loop& loop : pathFace->Loops()) {
      for (const model::EdgeUse& use : loop.EdgeUses()) boundary.insert(use.Edge().Id());
    }
    for (const model::DrawingElement& element : elements) {
      const bool own = element.Id() == pathFace->Id() && element.Kind() == model::EntityKind::Face;
      if (own || (IsValidKind(element, model::EntityKind::Edge) && boundary.contains(element.Id()))) continue;
      message_ = kOnePathFace;
      return;
    }
    if (pathFace->Id() == profile_->Id()) {
      message_ = kSeparateProfile;
      return;
    }
    elements.clear();
    for (const model::EdgeUse& use : pathFace->OuterLoop().EdgeUses()) elements.push_back(use.Edge());
  }

  // One edge-only group: its edges, placed by the group's transformation.
  cgmath::Affine3<double> placement = cgmath::Affine3<double>::Identity();
  if (elements.size() == 1 && IsValidKind(elements.front(), model::EntityKind::Group)) {
    const model::Group group(elements.front().State(), elements.front().Id());
    placement = group.Transformation();
    // Just one level is opened: a group inside this group is not an edge and is refused by the
    // check below.
    elements = group.Definition().Entities().Elements();
    if (elements.empty()) {
      message_ = kEmptyGroup;
      return;
    }
  }

  // Every element must be an edge, and there may be no more than the path allows; both are
  // known before any map is built.
  for (const model::DrawingElement& element : elements) {
    if (IsValidKind(element, model::EntityKind::Edge)) continue;
    message_ = kNotEdges;
    return;
  }
  if (elements.empty()) return;  // the user may trace
  if (elements.size() > kMaxPathEdges) {
    message_ = kTooMany;
    return;
  }

  std::vector<model::Edge> listed;
  listed.reserve(elements.size());
  // For each vertex, the indices into listed and ends of the edges that touch it, so the size is
  // the number of path edges meeting there. In a chain A-B-C, A and C have one entry and B has
  // two. The map is ordered by id, which makes the walk below repeatable.
  std::map<model::EntityId, std::vector<std::size_t>> incidence;
  std::map<model::EntityId, P3> positions;
  std::vector<std::pair<model::EntityId, model::EntityId>> ends;
  ends.reserve(elements.size());
  for (const model::DrawingElement& element : elements) {
    const model::Edge edge(element.State(), element.Id());
    const std::size_t n = listed.size();
    listed.push_back(edge);
    const model::Vertex start = edge.Start();
    const model::Vertex end = edge.End();
    incidence[start.Id()].push_back(n);
    incidence[end.Id()].push_back(n);
    positions.emplace(start.Id(), placement.ApplyPoint(start.Position()));
    positions.emplace(end.Id(), placement.ApplyPoint(end.Position()));
    ends.emplace_back(start.Id(), end.Id());
  }

  std::vector<model::EntityId> endpoints;
  for (const auto& [vertex, at] : incidence) {
    if (at.size() > 2) {
      message_ = kBranches;
      return;
    }
    if (at.size() == 1) endpoints.push_back(vertex);
  }
  // A single chain has two ends and a loop has none, while two separate chains have four. A chain
  // beside a separate loop also has two and passes here; the point count after the walk catches
  // it.
  if (!endpoints.empty() && endpoints.size() != 2) {
    message_ = kDisconnected;
    return;
  }

  // Start at the candidate nearest the profile: an end of a chain, any vertex of a loop.
  std::vector<model::EntityId> candidates = endpoints;
  if (candidates.empty()) {
    candidates.reserve(incidence.size());
    for (const auto& entry : incidence) candidates.push_back(entry.first);
  }
  const ProfileFrame frame = FrameOfProfile();
  std::vector<std::pair<Distances, model::EntityId>> ranked;
  ranked.reserve(candidates.size());
  // Each candidate comes from incidence, which is filled together with positions, so at() finds
  // it.
  for (const model::EntityId id : candidates) ranked.emplace_back(ProfileDistances(frame, positions.at(id)), id);
  // The sort is stable, so candidates that are equally near keep their id order and the same
  // selection starts at the same vertex. ranked is not empty here, because there is at least one
  // edge.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return Nearer(a.first, b.first); });
  const model::EntityId start = ranked.front().second;

  // Walk each way from the start; a loop falls back to its other direction when the planner
  // refuses the first.
  std::vector<bool> visited(listed.size(), false);
  std::vector<P3> points;
  // A chain's end has one edge and is walked once. A loop's vertex has two, one for each
  // direction.
  for (const std::size_t firstEdge : incidence.at(start)) {
    std::fill(visited.begin(), visited.end(), false);
    points.clear();
    model::EntityId current = start;
    std::size_t edge = firstEdge;
    for (std::size_t step = 0; step < listed.size(); ++step) {
      if (visited[edge]) break;
      visited[edge] = true;
      if (points.empty()) points.push_back(positions.at(current));
      current = ends[edge].first == current ? ends[edge].second : ends[edge].first;
      points.push_back(positions.at(current));
      // When no unvisited edge leaves the vertex, next stays the edge just taken and the visited
      // test ends the walk on the next pass.
      std::size_t next = edge;
      for (const std::size_t candidate : incidence.at(current)) {
        if (!visited[candidate]) {
          next = candidate;
          break;
        }
      }
      edge = next;
    }
    // A walk over all edges gives one point more than there are edges; a loop of four gives five,
    // the first repeated at the end. A chain of two beside a separate triangle gives three points
    // where six are needed, so it is rejected.
    if (points.size() != listed.size() + 1) continue;
    pathPoints_ = points;
    UpdatePreview();
    // After a refusal pathPoints_ keeps this walk, so Draw() still shows the path next to the
    // planner's message.
    if (preview_) return;
  }
  // An empty message means that no walk took in all the edges; otherwise the planner's reason
  // stands.
  if (message_.empty()) message_ = kDisconnected;
}

}  // namespace tools
