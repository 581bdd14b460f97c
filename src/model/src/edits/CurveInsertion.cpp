// Inserting a polyline as curves: segments inserted keeping the curves they meet, new edges
// grouped into curves, a closed stroke on one circle made a full-circle arc.
#include <cmath>
#include <numbers>
#include <set>

#include "cgmath/Tolerance.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/CurveBreaks.h"

namespace model {
namespace {

using detail::EdgeData;
using detail::MutationWriter;
using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

/// New edges in curves: an edge continues the open curve when it starts where that ends.
class CurveGrouping {
 public:
  CurveGrouping(MutationWriter& writer, std::uint64_t context) : writer_(writer), context_(context) {}

  // Edges must arrive in stroke order, because each one is compared only with the last edge of the
  // open curve.
  void Add(EntityId edge) {
    EdgeData& data = writer_.Modify(edge).As<EdgeData>();
    // An edge that already has a curve keeps it and ends the run. With free edges a, b and d
    // around a curved edge c, the strokes a, b, c, d give two new curves, {a, b} and {d}.
    if (data.Curve()) {
      open_.reset();
      return;
    }
    if (open_) {
      const auto& curve = writer_.Record(*open_).As<detail::CurveData>();
      // Continuity is judged by vertex id, not by position, and by stored direction: an edge
      // stored against the stroke opens a new curve. An open curve has a last edge to read, as it
      // receives its first one in the call that creates it.
      if (writer_.Record(curve.edges.back()).As<EdgeData>().end != data.start) {
        open_.reset();
      }
    }
    if (!open_) {
      open_ = writer_.CreateEntity(EntityKind::Curve, detail::CurveData{});
      writer_.SetMember(context_, detail::ContextList::Curves, *open_, true);
      created_.push_back(*open_);
    }
    // The link is kept on both sides, the edge naming its curve and the curve listing its edges in
    // order, so both writes belong together.
    writer_.Modify(edge).As<EdgeData>().SetCurve(*open_);
    writer_.Modify(*open_).As<detail::CurveData>().edges.push_back(edge);
  }

  const std::vector<EntityId>& Created() const { return created_; }

 private:
  MutationWriter& writer_;
  std::uint64_t context_;
  std::optional<EntityId> open_;
  std::vector<EntityId> created_;
};

/// The centre of the circle through three points that are not collinear.
Point Circumcentre(const Point& a, const Point& b, const Point& c) {
  // Taking c as the origin reduces the problem to two vectors. For a = (1,0,0), b = (0,1,0) and c
  // = (0,0,0), w is (0,0,1), the numerator is (1,1,0) and the centre is (0.5,0.5,0).
  const Vector u = a - c;
  const Vector v = b - c;
  const Vector w = cgmath::Cross(u, v);
  const Vector numerator =
      cgmath::Cross(cgmath::Dot(u, u) * v - cgmath::Dot(v, v) * u, w);
  // Collinear points make w zero and this a division by zero, so the caller has to rule them out
  // first.
  return c + numerator / (2.0 * cgmath::Dot(w, w));
}

/// Step 6: the full-circle arc through every point of a closed stroke, if there is one.
std::optional<detail::ArcCurveData> DetectCircle(std::span<const Point> points) {
  // The last point repeats the first, so m counts the segments. Samples a third of the way apart
  // keep the circle well conditioned: m = 12 takes points 0, 4 and 8. Below m = 3 the indices
  // would coincide.
  const std::size_t m = points.size() - 1;
  const Point& p1 = points[0];
  const Point& p2 = points[m / 3];
  const Point& p3 = points[2 * m / 3];
  const Vector n = cgmath::Cross(p2 - p1, p3 - p1);
  // The cross product's length is both side lengths times the sine of the angle at p1, so this
  // bounds the sine and does not depend on the stroke's size. The negated form also refuses NaN
  // and coincident samples.
  if (!(cgmath::Length(n) > cgmath::kDistanceTolerance * cgmath::Length(p2 - p1) * cgmath::Length(p3 - p1))) {
    return std::nullopt;
  }
  const Point centre = Circumcentre(p1, p2, p3);
  const Vector normal = n / cgmath::Length(n);
  const double radius = cgmath::Length(p1 - centre);
  // The margin grows with the radius, since rounding does too, and has a fixed floor for small
  // circles.
  const double tolerance = std::max(1e-8 * radius, cgmath::kMaxSampleOffset);
  for (const Point& p : points) {
    // Distance alone would accept a point elsewhere on the sphere around the centre, so the offset
    // from the plane is tested as well. Spacing is not tested, so unevenly spaced points still
    // count as a circle.
    if (std::abs(cgmath::Length(p - centre) - radius) > tolerance ||
        std::abs(cgmath::Dot(p - centre, normal)) > tolerance) {
      return std::nullopt;
    }
  }
  detail::ArcCurveData arc;
  arc.center = centre;
  arc.radius = radius;
  arc.normal = normal;
  // Angle 0 lies at the stroke's first point, which makes the arc start and end where the stroke
  // does.
  arc.x_axis = (p1 - centre) / cgmath::Length(p1 - centre);
  arc.start_angle = 0.0;
  arc.end_angle = 2.0 * std::numbers::pi;
  arc.full_circle = true;
  return arc;
}

}  // namespace

std::expected<EdgeInsertionResult, ModelError> Entities::AddCurve(ModelOperation& operation,
                                                                  std::span<const Point> points,
                                                                  bool detectCircle,
                                                                  const FaceFill& faceFill) {
  auto locked = detail::LockContextForEdit(*this, operation, "curve insertion");
  if (!locked) return std::unexpected(std::move(locked.error()));
  // The lambda works through this shared pointer, which keeps the state alive until the edit is
  // done.
  const std::shared_ptr<detail::ModelState> state = std::move(*locked);
  return detail::GuardLookups("curve insertion", [&]() -> std::expected<EdgeInsertionResult, ModelError> {
    if (!IsValid() || points.size() < 2) {
      return std::unexpected(
          ModelError(ModelError::kGeometry, "a curve requires a valid context and two points"));
    }
    // One writer spans all the segments and the later curve changes. Each error return below
    // leaves before Commit.
    MutationWriter writer(*state);
    CrossingLog log;
    CurveGrouping grouping(writer, context_);
    EdgeInsertionResult result;
    for (std::size_t i = 1; i < points.size(); ++i) {
      // Read before the insertion receives the log: at this point the flag still describes the end
      // of the previous segment, which is the joint at points[i - 1].
      const bool endedNew = log.endsNew;
      auto inserted = InsertEdgeKeepingCurves(operation, points[i - 1], points[i], std::nullopt,
                                              faceFill, log);
      if (!inserted) return std::unexpected(std::move(inserted.error()));
      result.madeFaces = result.madeFaces || inserted->madeFaces;
      // Joints exist from the second segment on. The stroke's first point has no segment before it
      // and is not logged here.
      if (i >= 2 && (endedNew || log.startsNew) && !inserted->edges.empty()) {
        const Edge& first = inserted->edges.front();
        const Vertex start = first.Start();
        const Vertex end = first.End();
        // The inserted edge may be stored in either direction, so the joint is whichever end lies
        // nearer to points[i - 1].
        const bool endNearer = cgmath::DistanceSquared(end.Position(), points[i - 1]) <
                               cgmath::DistanceSquared(start.Position(), points[i - 1]);
        log.vertices.push_back(endNearer ? end : start);
      }
      for (const Edge& edge : inserted->edges) grouping.Add(edge.Id());
    }

    const std::vector<EntityId>& created = grouping.Created();
    const std::size_t n = points.size();
    // One curve with exactly n - 1 edges means each edge stands for one segment. A closed stroke
    // of 12 segments has n = 13 and needs 12 edges; if an insertion yields two edges for one
    // segment, the count is 13 and the curve stays plain. At least four points give DetectCircle
    // three distinct samples.
    if (detectCircle && created.size() == 1 && n >= 4 &&
        writer.Record(created.front()).As<detail::CurveData>().edges.size() == n - 1 &&
        cgmath::DistanceSquared(points.front(), points.back()) <= cgmath::kSquaredDistanceTolerance) {
      if (std::optional<detail::ArcCurveData> arc = DetectCircle(points)) {
        detail::RecordRef record = writer.Modify(created.front());
        // The edge list is copied out before SetPayload replaces the data that holds it. The
        // record keeps its id, so the edges' references to their curve remain valid.
        arc->edges = record.As<detail::CurveData>().edges;
        record.SetKind(EntityKind::ArcCurve);
        record.SetPayload(std::move(*arc));
      }
    }

    // The result lists the edges of the new curves only; edges that already had a curve are left
    // out. It is gathered before the crossings step, which may rearrange curves.
    for (EntityId curve : created) {
      detail::ConstRecordRef record = writer.Record(curve);
      const std::vector<EntityId>& edges = record.Kind() == EntityKind::ArcCurve
                                               ? record.As<detail::ArcCurveData>().edges
                                               : record.As<detail::CurveData>().edges;
      for (EntityId edge : edges) result.edges.emplace_back(state_, edge);
    }

    // A set, because a vertex may be logged both by an insertion and as a joint.
    std::set<EntityId> crossings;
    for (const Vertex& vertex : log.vertices) crossings.insert(vertex.Id());
    detail::SplitCurvesAtCrossings(writer, *state, context_, crossings);
    writer.Commit();
    return result;
  });
}

}  // namespace model
