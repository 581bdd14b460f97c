// The inference a solver candidate becomes.
#include "viewport/InferenceFromCandidate.h"

namespace viewport::detail {
namespace {

// The payload fields that point, edge and face inferences take from optional candidate fields.
model::InstancePath PathOf(const Candidate& c) { return c.path.value_or(model::InstancePath{}); }
// A missing edge becomes a default one, so a caller that needs to know whether there was an edge
// must look at the candidate itself, as the Perpendicular case does.
model::Edge EdgeOf(const Candidate& c) { return c.edge.value_or(model::Edge{}); }

// The target type is named by the caller, since the line kinds share one payload: origin, then
// direction. The order matters because the braces fill the fields by position.
template <typename LineInference>
Inference LineOf(const Candidate& c) {
  return LineInference{c.lineOrigin, c.lineDirection};
}

// The fallback for kinds that have no inference of their own; it takes nothing from the candidate.
Inference FreeAtIdentity() { return FreeInference{model::InstancePath{}, cgmath::Affine3<double>::Identity()}; }

}  // namespace

// The kind alone selects the type of the result, and missing optional fields become defaults
// instead of failing. Position, rank and screen distance are not carried over, so the caller must
// store the position itself, as ChooseInference does. The switch has no default label, which lets
// a compiler warn when a new kind has no case.
Inference MakeInference(const Candidate& c) {
  switch (c.kind) {
    case InferenceKind::Origin:
      return OriginInference{PathOf(c), c.transform};
    case InferenceKind::ComponentOrigin:
      return ComponentOriginInference{};
    case InferenceKind::Endpoint:
      return EndpointInference{c.vertex.value_or(model::Vertex{}), EdgeOf(c), PathOf(c), c.transform};
    case InferenceKind::Intersection:
      return IntersectionInference{EdgeOf(c), PathOf(c), c.transform};
    case InferenceKind::Midpoint:
      return MidpointInference{EdgeOf(c), PathOf(c), c.transform};
    case InferenceKind::ArcMidpoint:
      return ArcMidpointInference{};
    case InferenceKind::OnEdge:
      return OnEdgeInference{EdgeOf(c), PathOf(c), c.transform};
    case InferenceKind::OnFace:
      // Without a normal the inference holds a default vector, so its normal is meaningful only if
      // the candidate had one.
      return OnFaceInference{c.face.value_or(model::Face{}), PathOf(c), c.transform,
                             c.normal.value_or(cgmath::Vector3<double>{})};
    case InferenceKind::Center:
      return CenterInference{};
    case InferenceKind::GuidePoint:
      return GuidePointInference{};
    case InferenceKind::OnLine:
      return LineOf<OnLineInference>(c);
    case InferenceKind::OnSection:
      return LineOf<OnSectionInference>(c);
    case InferenceKind::IntersectionWithHiddenSection:
      return IntersectionWithHiddenSectionInference{};
    case InferenceKind::RedAxis:
      return LineOf<RedAxisInference>(c);
    case InferenceKind::GreenAxis:
      return LineOf<GreenAxisInference>(c);
    case InferenceKind::BlueAxis:
      return LineOf<BlueAxisInference>(c);
    // AssembleFromReference puts the reference into the list directly; this case yields only a
    // default point with an Origin source.
    case InferenceKind::FromPoint:
      // The shown From Point is built from a candidate's reference elsewhere.
      return FromPointInference{
          {}, OriginInference{model::InstancePath{}, cgmath::Affine3<double>::Identity()}, std::nullopt};
    case InferenceKind::ThroughPoint:
      return ThroughPointInference{};
    case InferenceKind::Parallel:
      return ParallelInference{};
    case InferenceKind::ExtendEdge:
      return ExtendEdgeInference{};
    case InferenceKind::Perpendicular:
      // Either the edge or the direction is filled, not both: an edge candidate passes its edge,
      // any other passes its line direction. The path stays optional here, unlike in the cases
      // that use PathOf.
      if (c.edge) return PerpendicularInference{c.edge, c.path, c.transform, std::nullopt};
      return PerpendicularInference{std::nullopt, c.path, c.transform, c.lineDirection};
    case InferenceKind::PerpendicularToEdge:
      return LineOf<PerpendicularToEdgeInference>(c);
    case InferenceKind::PerpendicularToFace:
      return PerpendicularToFaceInference{};
    case InferenceKind::TangentAtVertex:
      return TangentAtVertexInference{};
    case InferenceKind::Square:
      return SquareInference{};
    case InferenceKind::GoldenSection:
      return GoldenSectionInference{};
    case InferenceKind::HalfCircle:
      return HalfCircleInference{};
    case InferenceKind::QuarterCircle:
      return QuarterCircleInference{};
    case InferenceKind::ThreeQuarterCircle:
      return ThreeQuarterCircleInference{};
    case InferenceKind::ArcSideAndCenter:
      return ArcSideAndCenterInference{};
    case InferenceKind::CirclePolygonCenter:
      return CirclePolygonCenterInference{};
    case InferenceKind::Free:
      return FreeInference{PathOf(c), c.transform};
    case InferenceKind::EqualCornerDistance:
      return EqualCornerDistanceInference{};
    case InferenceKind::TangentToBothEdges:
      return TangentToBothEdgesInference{};
    case InferenceKind::Custom:
      // Only the label survives, and JoinInferenceLabels reads it back. The snap shape is lost, so
      // ChooseInference takes the freedom from the candidate.
      return CustomInference{c.label};
    case InferenceKind::None:
      // Unlike Free above, None ignores the candidate's path and transform.
      return FreeAtIdentity();
  }
  // A value outside the enumeration (above 35).
  return FreeAtIdentity();
}

}  // namespace viewport::detail
