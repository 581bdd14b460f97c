// The Arc tool's double-click: the corner under the first click rounded with the remembered
// radius.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "fmt/format.h"
#include "tools/ArcTool.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

constexpr std::string_view kNoCorner = "Double-click a corner where two edges meet to repeat the fillet.";

bool SameSteps(const std::optional<model::InstancePath>& path, const model::InstancePath& active) {
  return path && path->Steps() == active.Steps();
}

// v and the far ends of its edges, all with the instance transform applied. FilletCorner can use
// exactly two neighbours and refuses other counts.
struct Corner {
  P3 v{};
  std::vector<P3> neighbours;
};

/// The corner at the start point's vertex, else the face's nearest curve-free corner.
std::optional<Corner> FindCorner(const viewport::InputPoint& start, const model::InstancePath& active) {
  std::optional<model::Face> face = start.Face();
  // A face of another instance is dropped, so it neither narrows the choice of edges nor supplies
  // a corner.
  if (face && !SameSteps(start.FaceEntityPath(), active)) face.reset();
  const std::optional<model::Vertex> vertex = start.Vertex();
  if (vertex && SameSteps(start.EntityPath(), active)) {
    const cgmath::Affine3<double> t = start.Transform();
    Corner corner{t.ApplyPoint(vertex->Position()), {}};
    std::vector<P3> all, onFace;
    for (const model::Edge& edge : vertex->Edges()) {
      const model::Vertex far = edge.Start() == *vertex ? edge.End() : edge.Start();
      const P3 position = t.ApplyPoint(far.Position());
      all.push_back(position);
      if (face) {
        const std::vector<model::Face> faces = edge.Faces();
        if (std::find(faces.begin(), faces.end(), *face) != faces.end()) onFace.push_back(position);
      }
    }
    // Edges on the clicked face win. At a box corner three edges meet: with a face, its two edges
    // are taken; without one, onFace is empty and the corner is refused. Where just two edges
    // meet, no face is needed.
    corner.neighbours = onFace.size() == 2 ? onFace : all.size() == 2 ? all : onFace;
    return corner;
  }
  if (!face) return std::nullopt;
  const cgmath::Affine3<double> t = start.FaceTransform().value_or(cgmath::Affine3<double>::Identity());
  const P3 s = start.Position();
  std::optional<Corner> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const model::Loop& loop : face->Loops()) {
    const std::vector<model::EdgeUse> uses = loop.EdgeUses();
    for (std::size_t i = 0; i < uses.size(); ++i) {
      const model::EdgeUse& use = uses[i];
      const model::EdgeUse& next = uses[(i + 1) % uses.size()];
      // Edges that belong to a curve are skipped, so the joints between an arc's segments don't
      // count as corners.
      if (use.Edge().Curve() || next.Edge().Curve()) continue;
      const P3 v = t.ApplyPoint(use.End().Position());
      const P3 a = t.ApplyPoint(use.Start().Position());
      const P3 b = t.ApplyPoint(next.End().Position());
      const double distance = cgmath::Length(v - s);
      const V3 da = a - v, db = b - v;
      // The cross product is compared with the product of the lengths, so the limit is on the
      // angle's sine whatever the scale; straight joints and zero-length edges fail it.
      if (distance < bestDistance &&
          cgmath::Length(cgmath::Cross(da, db)) > cgmath::Length(da) * cgmath::Length(db) * 1e-8) {
        bestDistance = distance;
        best = Corner{v, {a, b}};
      }
    }
  }
  return best;
}

}  // namespace

// Needs start_, filletRadius_ and the binding, all read unchecked; OnLeftButtonUp tests them
// before the call.
ToolAnswer ArcTool::FilletCorner(const ToolContext& context) {
  const std::optional<Corner> corner = FindCorner(*start_, context.binding->editPath.get());
  const auto noCorner = [&] {
    message_ = kNoCorner;
    return Handled();
  };
  if (!corner || corner->neighbours.size() != 2) return noCorner();
  const double radius = *filletRadius_;
  const auto noFit = [&] {
    message_ = fmt::format("A fillet with a radius of {} doesn't fit this corner.", value_.FormatLength(radius));
    return Handled();
  };
  const P3 v = corner->v;
  const V3 a = corner->neighbours[0] - v, b = corner->neighbours[1] - v;
  const double la = cgmath::Length(a), lb = cgmath::Length(b);
  if (cgmath::Length(cgmath::Cross(a, b)) <= la * lb * 1e-8) return noCorner();
  if (la <= 1e-9 || lb <= 1e-9 || !(radius > 0)) return noFit();
  const V3 ua = a / la, ub = b / lb;
  if (cgmath::Length(cgmath::Cross(ua, ub)) <= 1e-8) return noFit();
  const double theta = std::acos(std::clamp(cgmath::Dot(ua, ub), -1.0, 1.0));
  // Distance from the corner to each tangent point. At a right corner with radius 10, tan 45° = 1
  // gives d = 10, and the arc's middle lies 10 / sin 45° − 10 ≈ 4.14 along the bisector.
  const double d = radius / std::tan(theta / 2.0);
  // The slack lets a radius that just reaches an edge's far end pass; std::min below then puts the
  // tangent point on that end.
  if (d > la * 1.00000001 || d > lb * 1.00000001) return noFit();
  const P3 t1 = v + ua * std::min(d, la);
  const P3 t2 = v + ub * std::min(d, lb);
  const V3 k = cgmath::Normalized(ua + ub).value_or(V3{});
  const P3 middle = v + k * (radius / std::sin(theta / 2.0) - radius);
  const V3 n = cgmath::Normalized(cgmath::Cross(ua, ub)).value_or(V3{0, 0, 1});
  const std::optional<std::vector<P3>> points = ArcPoints(t1, t2, n, middle, segments_);
  if (!points) return noFit();
  ToolAnswer committed = CommitArc(context, *points);
  // CommitArc has reset the tool by now, so its report describes the pick taken before; the
  // fillet's own middle replaces it.
  if (committed && committed->changeSet) {
    committed->inputPoint =
        InputPointReport{{static_cast<std::uint32_t>(viewport::InferenceKind::TangentToBothEdges)}, middle};
  }
  return committed;
}

}  // namespace tools
