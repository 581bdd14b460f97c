// Extruding edges along a vector: side edges at their vertices, moved copies, and the faces
// on the parallelograms they sweep, inserted in one writer.
#include <algorithm>
#include <cmath>
#include <map>

#include "cgmath/Tolerance.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/edits/EdgeEdits.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

/// The parallelogram one given edge sweeps, with the products its point test needs.
struct SweepRecord {
  // Position of the edge's start vertex; `along` and the offsets tested in OnRegion are measured
  // from it.
  Point origin;
  Vector along;
  // Unit length, so its dot product with an offset is directly a distance from the parallelogram's
  // plane.
  Vector normal;
  double alongLengthSquared = 0.0;
  double alongDotVector = 0.0;
  double vectorLengthSquared = 0.0;
  // Divisor of both coordinates in OnRegion. It would be zero for an edge parallel to the vector,
  // which PlanSweep refuses.
  double crossLengthSquared = 0.0;
};

// A vertex of the given edges, with the indexes of the sweep records that meet there. Keying the
// table by vertex id gives a vertex shared by two edges a single side edge: for edges AB and BC
// the entries are A {0}, B {0, 1} and C {1}.
struct VertexEntry {
  Point position;
  std::vector<std::size_t> records;
};

/// The parallelograms the insertion being made may fill: those of `current`.
class SweptRegionFilter {
 public:
  // Keeps a reference to `records`, so the plan must outlive the filter.
  SweptRegionFilter(const std::vector<SweepRecord>& records, const Vector& vector, double length)
      : records_(records), vector_(vector), length_(length) {}

  // Borrows the index list, which must live through the insertion that follows. Until the first
  // call nothing is current and every point is refused.
  void SetCurrent(std::span<const std::size_t> current) { current_ = current; }

  // Tests both end points of each boundary edge. Each point may lie on a different current
  // parallelogram, so a boundary at a shared vertex can reach over two of them.
  bool Accepts(std::span<const Edge> edges) const {
    for (const Edge& edge : edges) {
      for (const Point& p : {edge.Start().Position(), edge.End().Position()}) {
        if (!OnAnyRegion(p)) return false;
      }
    }
    return true;
  }

 private:
  bool OnAnyRegion(const Point& p) const {
    return std::ranges::any_of(current_, [&](std::size_t k) { return OnRegion(records_[k], p); });
  }

  bool OnRegion(const SweepRecord& r, const Point& p) const {
    constexpr double kSlack = cgmath::kMaxSampleOffset;
    const Vector w = p - r.origin;
    // First the distance from the plane; s and t below describe only the part of `w` that lies in
    // the plane.
    if (std::abs(cgmath::Dot(r.normal, w)) > kSlack) return false;
    const double alongW = cgmath::Dot(r.along, w);
    const double vectorW = cgmath::Dot(vector_, w);
    // Solves w = s * along + t * vector from the dot products of both sides with the two vectors.
    // With along (2,0,0), vector (1,1,0) and w (2,0.5,0), the products are 4 and 2.5 and the
    // divisor is 4, so s = (2*4 - 2*2.5)/4 = 0.75 and t = (4*2.5 - 2*4)/4 = 0.5.
    const double s = (r.vectorLengthSquared * alongW - r.alongDotVector * vectorW) / r.crossLengthSquared;
    const double t = (r.alongLengthSquared * vectorW - r.alongDotVector * alongW) / r.crossLengthSquared;
    // s and t are fractions of a side, so the distance slack is divided by that side's length.
    const double sSlack = kSlack / std::sqrt(r.alongLengthSquared);
    const double tSlack = kSlack / length_;
    return s >= -sSlack && s <= 1.0 + sSlack && t >= -tSlack && t <= 1.0 + tSlack;
  }

  const std::vector<SweepRecord>& records_;
  Vector vector_;
  double length_;
  std::span<const std::size_t> current_;
};

struct SweepPlan {
  std::vector<SweepRecord> records;
  std::map<EntityId, VertexEntry> vertices;
};

/// Steps 1 to 3: the sweep records and the vertex table, or the first refusal.
std::expected<SweepPlan, ModelError> PlanSweep(const Entities& context,
                                               const std::shared_ptr<detail::ModelState>& state,
                                               std::span<const Edge> edges, const Vector& vector) {
  if (edges.empty()) {
    return std::unexpected(ModelError(ModelError::kGeometry, "extruding requires at least one edge"));
  }
  const double length = cgmath::Length(vector);
  // Written as a negated comparison so that a NaN length is refused too; the second test refuses
  // an infinite one.
  if (!(length > cgmath::kDistanceTolerance) || !std::isfinite(length)) {
    return std::unexpected(
        ModelError(ModelError::kGeometry, "the extrusion distance must not be zero"));
  }
  const Vector unit = vector / length;
  SweepPlan plan;
  for (const Edge& edge : edges) {
    if (!edge.IsValid() || edge.State().lock() != state || !context.Contains(edge)) {
      return std::unexpected(
          ModelError(ModelError::kInvalidEntity, "the edges must belong to this context"));
    }
    const Vertex start = edge.Start();
    const Vertex end = edge.End();
    const Point s = start.Position();
    const Vector along = end.Position() - s;
    const double alongLength = cgmath::Length(along);
    const Vector cross = cgmath::Cross(along, vector);
    // Two tests of parallelism: the sine of the angle, then the distance between the edge's line
    // and its moved copy. For along (4,0,0) and vector (1,2,0) the cross product has length 8, and
    // 8/4 gives a distance of 2.
    if (cgmath::Length(cgmath::Cross(along / alongLength, unit)) <= cgmath::kDistanceTolerance ||
        cgmath::Length(cross) / alongLength <= cgmath::kDistanceTolerance) {
      return std::unexpected(ModelError(ModelError::kGeometry, "the extrusion runs along an edge",
                                        {edge.Id()}, {context.Context()}));
    }
    // Taken before the push, so it is the index of the record being added.
    const std::size_t index = plan.records.size();
    plan.records.push_back({s, along, cross / cgmath::Length(cross), cgmath::Dot(along, along),
                            cgmath::Dot(along, vector), cgmath::Dot(vector, vector),
                            cgmath::Dot(cross, cross)});
    for (const Vertex& vertex : {start, end}) {
      auto [it, created] = plan.vertices.try_emplace(vertex.Id());
      if (created) it->second.position = vertex.Position();
      it->second.records.push_back(index);
    }
  }
  return plan;
}

std::vector<EntityId> LiveFaces(const detail::ModelState& state, std::uint64_t context) {
  std::vector<EntityId> faces;
  for (EntityId id : state.contexts[context].faces) {
    if (!state.RecordAt(id).IsDeleted()) faces.push_back(id);
  }
  return faces;
}

}  // namespace

namespace detail {

std::expected<std::vector<Face>, ModelError> ExtrudeEdgesWith(const Entities& context,
                                                              ModelOperation& operation,
                                                              std::span<const Edge> edges,
                                                              const Vector& vector,
                                                              const InsertEdgeStep& insert) {
  const std::shared_ptr<ModelState> state = context.State().lock();
  auto plan = PlanSweep(context, state, edges, vector);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The insertions check the operation; the writer that makes them one opens only under it.
  auto locked = LockContextForEdit(context, operation, "edge insertion");
  if (!locked) return std::unexpected(std::move(locked.error()));
  // Must be read before the first insertion, since the result is the difference between this list
  // and the one after the commit.
  const std::vector<EntityId> before = LiveFaces(*state, context.Context());

  MutationWriter writer(*state);
  SweptRegionFilter filter(plan->records, vector, cgmath::Length(vector));
  FaceFill fill;
  fill.fill = true;
  fill.includeExisting = true;
  fill.accept = [&filter](std::span<const Edge> boundary) { return filter.Accepts(boundary); };

  // Side edges go in first, so that a moved copy joins two side edges that already stand and can
  // close its parallelogram. Returning on an error leaves the writer uncommitted.
  for (const auto& [vertex, entry] : plan->vertices) {
    filter.SetCurrent(entry.records);
    auto inserted = insert(entry.position, entry.position + vector, fill);
    if (!inserted) return std::unexpected(std::move(inserted.error()));
  }
  for (std::size_t k = 0; k < plan->records.size(); ++k) {
    // A moved copy borders only its own parallelogram, so the neighbours are not open to filling
    // here.
    const std::size_t current[] = {k};
    filter.SetCurrent(current);
    const Point from = plan->records[k].origin + vector;
    auto inserted = insert(from, from + plan->records[k].along, fill);
    if (!inserted) return std::unexpected(std::move(inserted.error()));
  }
  writer.Commit();

  std::vector<Face> made;
  for (EntityId id : LiveFaces(*state, context.Context())) {
    // The search relies on the face list giving its ids in ascending order.
    if (!std::ranges::binary_search(before, id)) made.emplace_back(context.State(), id);
  }
  return made;
}

}  // namespace detail

std::expected<std::vector<Face>, ModelError> Entities::ExtrudeEdges(ModelOperation& operation,
                                                                   std::span<const Edge> edges,
                                                                   cgmath::Vector3<double> vector) {
  return detail::GuardLookups("extruding edges", [&] {
    return detail::ExtrudeEdgesWith(*this, operation, edges, vector,
                                    detail::AddEdgeStep(*this, operation));
  });
}

}  // namespace model
