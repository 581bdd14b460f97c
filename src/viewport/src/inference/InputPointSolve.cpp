// The input point's picks, the accessors that interpret its inferences and its markers.
#include <type_traits>
#include <utility>

#include "viewport/InferenceKinds.h"
#include "viewport/InferenceSolver.h"
#include "viewport/InputPoint.h"
#include "viewport/QueryValidation.h"
#include "viewport/View.h"

namespace viewport {

namespace {

// Runs picks through the inference solver and reads the resulting record back as edges, faces,
// paths and transforms. The Pick variants all end in PickFromPlane, which replaces the whole
// record. The accessors walk the inferences in stored order, so where several could answer, the
// earliest usable one wins. FaceRecord and ForEachInference hold the shared search rules, and
// valueless variants are passed over.
template <class T, class... Ts>
constexpr bool kIsOneOf = (std::is_same_v<T, Ts> || ...);

/// The alternatives that carry an edge, a path and a transform of the context they lie in.
template <class T>
constexpr bool kIsEntityInference = kIsOneOf<T, detail::EndpointInference, detail::IntersectionInference,
                                             detail::MidpointInference, detail::OnEdgeInference>;

// An inference on a face takes precedence over the separately stored face of the record. The
// returned pointer refers into the record, so it is good only until that record changes.
const detail::OnFaceInference* FaceRecord(const detail::InputPointData& record) {
  for (const detail::Inference& inference : record.inferences) {
    if (const auto* face = std::get_if<detail::OnFaceInference>(&inference)) return face;
  }
  return record.face ? &*record.face : nullptr;
}

// Two paths count as the same when their steps are equal; nothing else about them is compared.
bool SameSteps(const model::InstancePath& path, const model::InstancePath& context) {
  return path.Steps() == context.Steps();
}

/// Calls `visit` on each inference that holds a value, in order, until it answers true.
template <class Visit>
void ForEachInference(const detail::InputPointData& record, Visit&& visit) {
  for (const detail::Inference& inference : record.inferences) {
    // std::visit throws on a valueless variant, so such an entry must be skipped before the call.
    if (inference.valueless_by_exception()) continue;
    if (std::visit(visit, inference)) return;
  }
}

}  // namespace

// Creates a record when the point was moved from, which lets a pick reuse such a point where
// CheckedRecord would refuse it.
detail::InputPointData& InputPoint::MutableRecord() {
  if (!data_) data_ = std::make_unique<detail::InputPointData>();
  return *data_;
}

std::expected<void, ViewportError> InputPoint::Pick(const View& view, const model::InstancePath& activePath,
                                                    cgmath::Point2<float> screen) {
  // A default point is not valid, so the solver sees no starting position and takes its origin
  // from the lock or the active axes.
  return PickFrom(view, activePath, screen, InputPoint());
}

std::expected<void, ViewportError> InputPoint::PickFrom(const View& view, const model::InstancePath& activePath,
                                                        cgmath::Point2<float> screen, const InputPoint& from) {
  return PickFromPlane(view, activePath, screen, from, std::nullopt);
}

std::expected<void, ViewportError> InputPoint::PickFromOnPlane(const View& view, const model::InstancePath& activePath,
                                                               cgmath::Point2<float> screen, const InputPoint& from,
                                                               const cgmath::Plane3<double>& plane) {
  return PickFromPlane(view, activePath, screen, from, plane);
}

std::expected<void, ViewportError> InputPoint::PickFromPlane(const View& view, const model::InstancePath& activePath,
                                                             cgmath::Point2<float> screen, const InputPoint& from,
                                                             const std::optional<cgmath::Plane3<double>>& plane) {
  // Clearing comes before validation, so a refused query leaves an empty, invalid point and not
  // the result of an earlier pick. It also guarantees a record for the direct access through data_
  // below.
  MutableRecord() = detail::InputPointData{};
  auto scene = detail::ValidateQuery(view, activePath);
  if (!scene) return std::unexpected(scene.error());
  *data_ = detail::SolveInference(view, **scene, detail::SolverInferenceState(view), activePath, screen, from, plane);
  return {};
}

// Kinds come out in the order of the inferences, and a kind that occurs twice is listed twice.
std::vector<InferenceKind> InputPoint::InferenceKinds() const {
  std::vector<InferenceKind> kinds;
  for (const detail::Inference& inference : CheckedRecord("asked for its inference kinds").inferences) {
    if (!inference.valueless_by_exception()) kinds.push_back(detail::KindOf(inference));
  }
  return kinds;
}

bool InputPoint::HasInference(InferenceKind kind) const {
  for (const detail::Inference& inference : CheckedRecord("asked for an inference").inferences) {
    if (!inference.valueless_by_exception() && detail::KindOf(inference) == kind) return true;
  }
  return false;
}

bool InputPoint::IsDisplayable() const {
  const detail::InputPointData& record = CheckedRecord("asked whether it is displayable");
  if (!record.valid) return false;
  // A fixed point is displayable whatever it was inferred from. Any other valid point needs a
  // from-point inference or one that IsPointInference accepts.
  if (record.fixed) return true;
  for (const detail::Inference& inference : record.inferences) {
    if (inference.valueless_by_exception()) continue;
    const InferenceKind kind = detail::KindOf(inference);
    if (kind == InferenceKind::FromPoint || detail::IsPointInference(kind)) return true;
  }
  return false;
}

std::optional<model::Vertex> InputPoint::Vertex() const {
  for (const detail::Inference& inference : CheckedRecord("asked for its vertex").inferences) {
    // std::get_if returns null for another alternative and for a valueless one, so no separate
    // check is needed in this loop.
    if (const auto* endpoint = std::get_if<detail::EndpointInference>(&inference)) return endpoint->vertex;
  }
  return std::nullopt;
}

std::optional<model::Edge> InputPoint::Edge() const {
  std::optional<model::Edge> edge;
  ForEachInference(CheckedRecord("asked for its edge"), [&edge](const auto& inference) {
    using T = std::decay_t<decltype(inference)>;
    if constexpr (kIsEntityInference<T>) {
      // The type test is made at compile time because only some alternatives have an edge member;
      // reading it from the others would not compile.
      edge = inference.edge;
    } else if constexpr (std::is_same_v<T, detail::PerpendicularInference>) {
      // This edge is optional. When it is empty, the visitor answers false and the search goes on
      // to the next inference.
      edge = inference.edge;
    }
    return edge.has_value();
  });
  return edge;
}

std::optional<model::Face> InputPoint::Face() const {
  const detail::OnFaceInference* face = FaceRecord(CheckedRecord("asked for its face"));
  if (!face) return std::nullopt;
  return face->face;
}

// Builds the plane from the first vertex of the face's outer loop and the stored normal. Each
// handle on the way is checked, so a face that no longer exists gives no plane.
std::optional<cgmath::Plane3<double>> InputPoint::FacePlane() const {
  const detail::OnFaceInference* record = FaceRecord(CheckedRecord("asked for its face plane"));
  if (!record || !record->face.IsValid()) return std::nullopt;
  const model::Loop outer = record->face.OuterLoop();
  if (!outer.IsValid()) return std::nullopt;
  const std::vector<model::EdgeUse> uses = outer.EdgeUses();
  if (uses.empty() || !uses.front().IsValid()) return std::nullopt;
  const model::Vertex start = uses.front().Start();
  if (!start.IsValid()) return std::nullopt;
  // Only the vertex is mapped by the transform; the normal is taken as the record holds it.
  return cgmath::Plane3<double>{record->transform.ApplyPoint(start.Position()), record->normal};
}

std::optional<cgmath::Affine3<double>> InputPoint::FaceTransform() const {
  const detail::OnFaceInference* face = FaceRecord(CheckedRecord("asked for its face transform"));
  if (!face) return std::nullopt;
  return face->transform;
}

std::optional<model::InstancePath> InputPoint::FaceEntityPath() const {
  const detail::OnFaceInference* face = FaceRecord(CheckedRecord("asked for its face path"));
  if (!face) return std::nullopt;
  return face->path;
}

std::optional<model::InstancePath> InputPoint::EntityPath() const {
  std::optional<model::InstancePath> path;
  ForEachInference(CheckedRecord("asked for its entity path"), [&path](const auto& inference) {
    using T = std::decay_t<decltype(inference)>;
    if constexpr (kIsEntityInference<T> ||
                  kIsOneOf<T, detail::OriginInference, detail::OnFaceInference, detail::FreeInference>) {
      path = inference.path;
    } else if constexpr (std::is_same_v<T, detail::PerpendicularInference>) {
      // A perpendicular inference may have no path, in which case a later inference can still
      // supply one.
      path = inference.path;
    }
    return path.has_value();
  });
  return path;
}

cgmath::Affine3<double> InputPoint::Transform() const {
  std::optional<cgmath::Affine3<double>> transform;
  ForEachInference(CheckedRecord("asked for its transform"), [&transform](const auto& inference) {
    using T = std::decay_t<decltype(inference)>;
    if constexpr (kIsEntityInference<T> ||
                  kIsOneOf<T, detail::OriginInference, detail::OnFaceInference, detail::FreeInference>) {
      transform = inference.transform;
    } else if constexpr (std::is_same_v<T, detail::PerpendicularInference>) {
      // The transform counts only together with a path, which matches EntityPath passing over a
      // perpendicular inference that has none. Without this test, such an entry would end the
      // search too early.
      if (inference.path) transform = inference.transform;
    }
    return transform.has_value();
  });
  // Identity stands for no transform found, so callers cannot tell it from an entity whose
  // transform is the identity.
  return transform.value_or(cgmath::Affine3<double>::Identity());
}

// Every edge, point or face inference considered here must have the context's steps. With an
// endpoint in the context and a face in another one, the answer is false. Origin and free
// inferences do not take part.
bool InputPoint::IsInContext(const model::InstancePath& context) const {
  const detail::InputPointData& record = CheckedRecord("asked whether it lies in a context");
  if (!record.valid) return false;
  bool all = true;
  bool seen = false;
  ForEachInference(record, [&](const auto& inference) {
    using T = std::decay_t<decltype(inference)>;
    const model::InstancePath* path = nullptr;
    if constexpr (kIsEntityInference<T> || std::is_same_v<T, detail::OnFaceInference>) {
      path = &inference.path;
    } else if constexpr (std::is_same_v<T, detail::PerpendicularInference>) {
      // A perpendicular inference takes part only when it has both an edge and a path.
      if (inference.edge && inference.path) path = &*inference.path;
    }
    if (path) {
      seen = true;
      if (all) all = SameSteps(*path, context);
    }
    // The walk never stops early; after a mismatch, the remaining paths are just not compared.
    return false;
  });
  // The stored face decides only when no inference had a path to compare. Without that face
  // either, the answer is false.
  if (seen) return all;
  if (record.face) return SameSteps(record.face->path, context);
  return false;
}

bool InputPoint::IsOnEntity(const model::InstancePath& path) const {
  const detail::InputPointData& record = CheckedRecord("asked whether it lies on an entity of a path");
  if (!record.valid) return false;
  // Starts true, so a valid point whose inferences offer no path to compare is accepted, whereas
  // IsInContext falls back to the stored face or answers false.
  bool all = true;
  ForEachInference(record, [&](const auto& inference) {
    using T = std::decay_t<decltype(inference)>;
    if constexpr (kIsEntityInference<T> || std::is_same_v<T, detail::OnFaceInference>) {
      all = SameSteps(inference.path, path);
    } else if constexpr (std::is_same_v<T, detail::PerpendicularInference>) {
      // Unlike in IsInContext, the path alone is enough here and the edge is not required.
      if (inference.path) all = SameSteps(*inference.path, path);
    }
    // The first mismatch ends the walk, so a later match cannot overwrite the false result.
    return !all;
  });
  return all;
}

void InputPoint::Draw(View& view) const { detail::DrawInferenceMarkers(view, CheckedRecord("drawn")); }

}  // namespace viewport
