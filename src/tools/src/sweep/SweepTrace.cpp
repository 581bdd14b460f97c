// Tracing a sweep path: picking faces and edges, the profile's plane and centroid, planning
// the preview, and one tracing step toward the edge under the pointer.
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "model/LoopNormal.h"
#include "model/Occurrences.h"
#include "tools/SweepTool.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;

constexpr float kPickAperture = 6.0f;
constexpr std::string_view kClosedNotice = "The path is closed. Click to finish or trace backward to shorten it.";
constexpr std::string_view kBranchNotice = "Touch the next connected edge; choose branches explicitly.";

}  // namespace

// Goes through the hits in the picker's order and returns the first of the wanted kind. An error
// means the pick failed; an empty optional means nothing suitable was hit.
std::expected<std::optional<model::DrawingElement>, ToolError> SweepTool::PickAt(const ToolContext& context,
                                                                                 cgmath::Point2<float> point,
                                                                                 bool wantFace) const {
  const model::InstancePath& path = context.binding->editPath.get();
  viewport::PickHelper picker = context.view.get().MakePickHelper(path);
  if (auto picked = picker.PickPoint(point, kPickAperture); !picked) {
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  for (std::uint64_t i = 0; i < picker.HitCount(); ++i) {
    const std::optional<model::DrawingElement> element = picker.HitElement(i);
    const std::optional<model::InstancePath> at = picker.HitAt(i);
    if (!element || !at) continue;
    // A hit from another context ends the search, so geometry behind it cannot be picked through
    // it.
    if (at->Steps() != path.Steps()) break;
    if (!element->IsValid()) continue;
    const bool face = element->Kind() == model::EntityKind::Face;
    // When a face is wanted, edges in front of it are passed over. When an edge is wanted, the
    // first face ends the search.
    if (wantFace && face) return element;
    if (!wantFace) {
      if (element->Kind() == model::EntityKind::Edge) return element;
      if (face) break;  // a face hides the edges behind it
    }
  }
  return std::optional<model::DrawingElement>{};
}

// A missing or invalid profile, or one without points, gives the default frame. The first loop is
// taken as the outer one.
SweepTool::ProfileFrame SweepTool::FrameOfProfile() const {
  ProfileFrame frame;
  if (!profile_ || !profile_->IsValid()) return frame;
  const std::vector<std::vector<P3>> loops = model::FaceLoopPoints(*profile_, cgmath::Affine3<double>::Identity());
  if (loops.empty() || loops.front().empty()) return frame;
  const std::vector<P3>& outer = loops.front();
  frame.normal = model::NewellNormal(outer);
  frame.origin = outer.front();
  double x = 0.0, y = 0.0, z = 0.0;
  for (const P3& p : outer) {
    x += p.x;
    y += p.y;
    z += p.z;
  }
  const double n = static_cast<double>(outer.size());
  // The mean of the corners, not of the area: the square (0,0), (2,0), (2,2), (0,2) gives (1,1),
  // and extra corners on one side would pull it that way. It is only used to rank points.
  frame.centroid = P3{x / n, y / n, z / n};
  return frame;
}

SweepTool::Distances SweepTool::ProfileDistances(const ProfileFrame& frame, const P3& p) {
  Distances d;
  if (frame.normal) d.plane = std::abs(cgmath::Dot(*frame.normal, p - frame.origin));
  // Nearer() compares plane distances for equality. Without this snap, two points in the profile's
  // plane would be ordered by rounding noise such as 1e-16 against 3e-16 and the centroid would
  // not decide.
  if (d.plane < 1e-7) d.plane = 0.0;
  d.centroid = cgmath::Length(p - frame.centroid);
  return d;
}

// The plane distance decides first: plane 0 with centroid 5 is nearer than plane 1 with centroid
// 0.1. Equal values give false in both directions, as std::stable_sort requires.
bool SweepTool::Nearer(const Distances& a, const Distances& b) {
  return a.plane < b.plane || (a.plane == b.plane && a.centroid < b.centroid);
}

// Clears first, so a path that is too short or refused cannot leave an old preview behind.
// pathPoints_ is not changed on a refusal; the caller decides what becomes of it.
void SweepTool::UpdatePreview() {
  preview_.reset();
  message_.clear();
  notice_ = false;
  if (!profile_ || pathPoints_.size() < 2) return;
  auto planned = model::SweepAlongPath(*profile_, pathPoints_);
  if (!planned) {
    message_ = planned.error().message;
    return;
  }
  // Shared and const, so the kept hover resolution and the shown state can hold the same polygons
  // without copying them.
  preview_ = std::make_shared<const std::vector<model::SweepPolygonSet>>(std::move(*planned));
}

void SweepTool::SetNotice(std::string_view notice) {
  message_ = notice;
  notice_ = true;
}

// No edge under the pointer leaves everything as it was. An edge already in the path shortens it,
// the first edge starts it, and any other edge is reached by following connected edges.
std::expected<void, ToolError> SweepTool::TraceTo(const ToolContext& context, cgmath::Point2<float> point) {
  auto picked = PickAt(context, point, false);
  if (!picked) return std::unexpected(picked.error());
  if (!*picked) return {};
  const model::Edge e(picked->value().State(), picked->value().Id());

  // An edge of the path: cut the path back to it.
  for (std::size_t k = 0; k < pathEdges_.size(); ++k) {
    if (pathEdges_[k].Id() != e.Id()) continue;
    // Touching the edge at index 1 of a five-edge path leaves two edges, three vertices and three
    // points. Touching the last edge removes nothing but clears a notice.
    pathEdges_.resize(k + 1);
    pathVertices_.resize(k + 2);
    pathPoints_.resize(k + 2);
    UpdatePreview();
    return {};
  }

  // The first edge runs away from the profile.
  if (pathEdges_.empty()) {
    model::Vertex s = e.Start();
    model::Vertex t = e.End();
    const ProfileFrame frame = FrameOfProfile();
    // s becomes the end nearer to the profile. On a tie the edge keeps its own direction.
    if (Nearer(ProfileDistances(frame, t.Position()), ProfileDistances(frame, s.Position()))) std::swap(s, t);
    // Set before planning, because UpdatePreview reads the points from here. Edges and vertices
    // are recorded only if the plan succeeds, and otherwise the points are cleared, so the three
    // lists stay in step.
    pathPoints_ = {s.Position(), t.Position()};
    UpdatePreview();
    if (preview_) {
      pathEdges_ = {e};
      pathVertices_ = {s, t};
    } else {
      pathPoints_.clear();
    }
    return {};
  }

  // The same vertex at both ends means a closed loop, which cannot be extended.
  if (pathVertices_.front().Id() == pathVertices_.back().Id()) {
    SetNotice(kClosedNotice);
    return {};
  }

  // Extend along the run that leads to e: from the last vertex, each step must have exactly
  // one edge onward that is not in the path yet. Every pass adds a distinct edge, so the run
  // never takes more passes than the context has edges.
  std::vector<model::Edge> edges = pathEdges_;
  std::vector<model::Vertex> vertices = pathVertices_;
  std::unordered_set<model::EntityId> edgeIds;
  std::unordered_set<model::EntityId> vertexIds;
  edgeIds.reserve(edges.size() * 2);
  vertexIds.reserve(vertices.size() * 2);
  for (const model::Edge& edge : edges) edgeIds.insert(edge.Id());
  for (const model::Vertex& vertex : vertices) vertexIds.insert(vertex.Id());
  const model::EntityId first = vertices.front().Id();
  const model::EntityId eStart = e.Start().Id();
  const model::EntityId eEnd = e.End().Id();
  while (edges.size() < kMaxPathEdges) {
    const model::Vertex v = vertices.back();
    std::optional<model::Edge> next;
    // If the last vertex touches e, e is taken whatever else meets there. This is how the user
    // picks a way at a branch.
    if (v.Id() == eStart || v.Id() == eEnd) {
      next = e;
    } else {
      bool several = false;
      for (const model::Edge& candidate : v.Edges()) {
        // An edge listed twice at the vertex counts once, so it does not look like a branch.
        if (edgeIds.contains(candidate.Id()) || (next && next->Id() == candidate.Id())) continue;
        if (next) {
          several = true;
          break;
        }
        next = candidate;
      }
      // Several ways onward end the run just as none does, and both lead to the branch notice.
      if (several) next.reset();
    }
    if (!next) break;
    const model::Vertex w = next->Start().Id() == v.Id() ? next->End() : next->Start();
    // The path may come back to its first vertex, which closes it, but not to any other vertex it
    // has already passed.
    if (vertexIds.contains(w.Id()) && w.Id() != first) break;
    edges.push_back(*next);
    vertices.push_back(w);
    edgeIds.insert(next->Id());
    vertexIds.insert(w.Id());
    // Planning waits until e is reached. If the path ends at A and e is C-D, three passes add A-B,
    // B-C and C-D, and the planner runs once.
    if (next->Id() == e.Id()) {
      std::vector<P3> points;
      points.reserve(vertices.size());
      for (const model::Vertex& vertex : vertices) points.push_back(vertex.Position());
      auto planned = model::SweepAlongPath(*profile_, points);
      if (!planned) {
        // The path keeps its former edges, but without a preview Commit() does nothing until a
        // later trace succeeds.
        message_ = planned.error().message;
        notice_ = false;
        preview_.reset();
        return {};
      }
      pathEdges_ = std::move(edges);
      pathVertices_ = std::move(vertices);
      pathPoints_ = std::move(points);
      preview_ = std::make_shared<const std::vector<model::SweepPolygonSet>>(std::move(*planned));
      message_.clear();
      notice_ = false;
      return {};
    }
    // The run has closed without meeting e, so there is nowhere left to go.
    if (w.Id() == first) break;
  }
  SetNotice(kBranchNotice);
  return {};
}

}  // namespace tools
