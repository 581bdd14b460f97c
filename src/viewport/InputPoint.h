// The input point a tool holds: a world position, the inferences that hold there, the kinds of
// inference with their ids, and the record the inference solver fills.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "render/ViewportError.h"

namespace viewport {

class View;

/// What an inference found; kind k (1 to 35) is alternative k - 1 of detail::Inference, and None is
/// never stored in one.
enum class InferenceKind : std::uint32_t {
  None = 0,
  Origin = 1,
  ComponentOrigin = 2,
  Endpoint = 3,
  Intersection = 4,
  Midpoint = 5,
  ArcMidpoint = 6,
  OnEdge = 7,
  OnFace = 8,
  Center = 9,
  GuidePoint = 10,
  OnLine = 11,
  OnSection = 12,
  IntersectionWithHiddenSection = 13,
  RedAxis = 14,
  GreenAxis = 15,
  BlueAxis = 16,
  FromPoint = 17,
  ThroughPoint = 18,
  Parallel = 19,
  ExtendEdge = 20,
  Perpendicular = 21,
  PerpendicularToEdge = 22,
  PerpendicularToFace = 23,
  TangentAtVertex = 24,
  Square = 25,
  GoldenSection = 26,
  HalfCircle = 27,
  QuarterCircle = 28,
  ThreeQuarterCircle = 29,
  ArcSideAndCenter = 30,
  CirclePolygonCenter = 31,
  Free = 32,
  EqualCornerDistance = 33,
  TangentToBothEdges = 34,
  Custom = 35,
};

/// The snake-case name with which the session describes a kind ("on_edge"); "none" for 0 and for
/// any value above 35.
[[nodiscard]] std::string_view InferenceKindId(InferenceKind kind);

namespace detail {

/// @name Inference alternatives, in kind order
/// `path` is the leafless path of the drawing context the entity lies in and `transform` that
/// context's world transformation; `origin` and `direction` give the line the point was inferred
/// along (the direction need not be of unit length).
/// @{
struct OriginInference {
  model::InstancePath path;
  cgmath::Affine3<double> transform{};
};
struct ComponentOriginInference {};
struct EndpointInference {
  model::Vertex vertex{};
  model::Edge edge{};  ///< the edge whose end the vertex is
  model::InstancePath path;
  cgmath::Affine3<double> transform{};
};
struct IntersectionInference {
  model::Edge edge{};
  model::InstancePath path;
  cgmath::Affine3<double> transform{};
};
struct MidpointInference {
  model::Edge edge{};
  model::InstancePath path;
  cgmath::Affine3<double> transform{};
};
struct ArcMidpointInference {};
struct OnEdgeInference {
  model::Edge edge{};
  model::InstancePath path;
  cgmath::Affine3<double> transform{};
};
struct OnFaceInference {
  model::Face face{};
  model::InstancePath path;
  cgmath::Affine3<double> transform{};
  cgmath::Vector3<double> normal{};  ///< world coordinates
};
struct CenterInference {};
struct GuidePointInference {};
struct OnLineInference {
  cgmath::Point3<double> origin{};
  cgmath::Vector3<double> direction{};
};
struct OnSectionInference {
  cgmath::Point3<double> origin{};
  cgmath::Vector3<double> direction{};
};
struct IntersectionWithHiddenSectionInference {};
struct RedAxisInference {
  cgmath::Point3<double> origin{};
  cgmath::Vector3<double> direction{};
};
struct GreenAxisInference {
  cgmath::Point3<double> origin{};
  cgmath::Vector3<double> direction{};
};
struct BlueAxisInference {
  cgmath::Point3<double> origin{};
  cgmath::Vector3<double> direction{};
};

/// What a reference point itself was: alternatives 0 to 3 become the inferences of kinds 1, 3, 5
/// and 4 (see ToInference).
using FromSource = std::variant<OriginInference, EndpointInference, MidpointInference, IntersectionInference>;

struct FromPointInference {
  cgmath::Point3<double> point{};  ///< the reference point's position
  FromSource source;
  /// RedAxis, GreenAxis or BlueAxis when the point lies along that axis from the reference.
  std::optional<InferenceKind> axis{};
};
struct ThroughPointInference {};
struct ParallelInference {};
struct ExtendEdgeInference {};
struct PerpendicularInference {
  std::optional<model::Edge> edge{};
  std::optional<model::InstancePath> path{};
  cgmath::Affine3<double> transform{};
  /// The reference direction; engaged exactly when `edge` is empty.
  std::optional<cgmath::Vector3<double>> direction{};
};
struct PerpendicularToEdgeInference {
  cgmath::Point3<double> origin{};
  cgmath::Vector3<double> direction{};
};
struct PerpendicularToFaceInference {};
struct TangentAtVertexInference {};
struct SquareInference {};
struct GoldenSectionInference {};
struct HalfCircleInference {};
struct QuarterCircleInference {};
struct ThreeQuarterCircleInference {};
struct ArcSideAndCenterInference {};
struct CirclePolygonCenterInference {};
struct FreeInference {
  model::InstancePath path;
  cgmath::Affine3<double> transform{};
};
struct EqualCornerDistanceInference {};
struct TangentToBothEdgesInference {};
struct CustomInference {
  std::string label{};  ///< a plugin snap's label
};
/// @}

/// One inference; its index plus one is its InferenceKind.
using Inference =
    std::variant<OriginInference, ComponentOriginInference, EndpointInference, IntersectionInference, MidpointInference,
                 ArcMidpointInference, OnEdgeInference, OnFaceInference, CenterInference, GuidePointInference,
                 OnLineInference, OnSectionInference, IntersectionWithHiddenSectionInference, RedAxisInference,
                 GreenAxisInference, BlueAxisInference, FromPointInference, ThroughPointInference, ParallelInference,
                 ExtendEdgeInference, PerpendicularInference, PerpendicularToEdgeInference,
                 PerpendicularToFaceInference, TangentAtVertexInference, SquareInference, GoldenSectionInference,
                 HalfCircleInference, QuarterCircleInference, ThreeQuarterCircleInference, ArcSideAndCenterInference,
                 CirclePolygonCenterInference, FreeInference, EqualCornerDistanceInference, TangentToBothEdgesInference,
                 CustomInference>;

static_assert(std::variant_size_v<Inference> == 35);

/// The alternative index plus one; None for an inference left valueless by an exception.
[[nodiscard]] InferenceKind KindOf(const Inference& inference);
/// The inference alternative holding the same struct.
[[nodiscard]] Inference ToInference(const FromSource& source);

/// The state of an input point, as the inference solver returns it.
struct InputPointData {
  bool valid = false;  ///< the point has a position
  bool fixed = false;  ///< taken over as a fixed point; the solver never sets it
  cgmath::Point3<double> position{};
  /// In solver order; lookups take the first match.
  std::vector<Inference> inferences;
  /// The face under the pointer, kept even when no On Face inference was chosen.
  std::optional<OnFaceInference> face;
  /// Container steps in the winning candidate's instance path.
  std::uint32_t pathDepth = 0;
  /// 0 a point, 1 on a line, 2 on a surface, 3 unconstrained.
  std::uint32_t freedom = 3;
  std::string label;
};

}  // namespace detail

/// A tool's model point. Copies are deep; a moved-from point has no record and may only be assigned
/// to (AssignFixed and Clear included) or destroyed: reading it or copying from it stops the
/// process with a message naming the misuse.
class InputPoint {
 public:
  /// @name Construction, copy and destruction
  /// @{
  /// The empty state.
  InputPoint();
  /// Valid at `position`, no inferences, freedom 3.
  explicit InputPoint(const cgmath::Point3<double>& position);
  /// Holds `record` as it is (a solved point's state).
  explicit InputPoint(detail::InputPointData record);
  InputPoint(const InputPoint& other);
  InputPoint(InputPoint&& other) noexcept;
  /// Copies every field, `fixed` included; a moved-from target gets a new record.
  InputPoint& operator=(const InputPoint& other);
  InputPoint& operator=(InputPoint&& other) noexcept;
  ~InputPoint();
  /// @}

  /// @name Record operations
  /// @{
  /// Copies `other`, then marks the point fixed exactly when it is valid.
  void AssignFixed(const InputPoint& other);
  /// Back to the empty state.
  void Clear();
  /// @}

  /// @name Record accessors
  /// @{
  /// As stored, also while not valid.
  [[nodiscard]] cgmath::Point3<double> Position() const;
  [[nodiscard]] const std::vector<detail::Inference>& Candidates() const;
  /// The freedom: 0 a point, 1 on a line, 2 on a surface, 3 unconstrained.
  [[nodiscard]] std::uint32_t Mode() const;
  [[nodiscard]] std::string_view Label() const;
  [[nodiscard]] bool IsValid() const;
  /// The whole record, as the solver and the markers read it.
  [[nodiscard]] const detail::InputPointData& Record() const;
  /// @}

  /// @name Solving
  /// Each empties the point first, validates the view's query scene against `activePath` and
  /// solves the pointer at `screen`; a failed validation is returned unchanged and leaves the
  /// point empty. The solve may update the view's inference memory.
  /// @{
  std::expected<void, ViewportError> Pick(const View& view, const model::InstancePath& activePath,
                                          cgmath::Point2<float> screen);
  /// `from` is the reference point; an empty one means none.
  std::expected<void, ViewportError> PickFrom(const View& view, const model::InstancePath& activePath,
                                              cgmath::Point2<float> screen, const InputPoint& from);
  /// As PickFrom, held to `plane`.
  std::expected<void, ViewportError> PickFromOnPlane(const View& view, const model::InstancePath& activePath,
                                                     cgmath::Point2<float> screen, const InputPoint& from,
                                                     const cgmath::Plane3<double>& plane);
  /// @}

  /// @name Interpreting accessors
  /// Each scans the inferences in order and takes the first that answers; an inference left
  /// without a value by an exception is skipped by all of them.
  /// @{
  [[nodiscard]] std::vector<InferenceKind> InferenceKinds() const;
  [[nodiscard]] bool HasInference(InferenceKind kind) const;
  /// Valid and fixed, or valid with a From Point or a point inference.
  [[nodiscard]] bool IsDisplayable() const;
  /// An Endpoint's vertex.
  [[nodiscard]] std::optional<model::Vertex> Vertex() const;
  /// The edge of an Endpoint, Intersection, Midpoint, On Edge or Perpendicular with an edge.
  [[nodiscard]] std::optional<model::Edge> Edge() const;
  /// @name The face record: the first On Face inference, else the stored face
  /// @{
  [[nodiscard]] std::optional<model::Face> Face() const;
  /// Through the start vertex of the outer loop's first edge use, with the record's normal as
  /// stored; empty when the loop has no edge uses or does not resolve.
  [[nodiscard]] std::optional<cgmath::Plane3<double>> FacePlane() const;
  [[nodiscard]] std::optional<cgmath::Affine3<double>> FaceTransform() const;
  [[nodiscard]] std::optional<model::InstancePath> FaceEntityPath() const;
  /// @}
  /// The path of the first inference that carries one (a Perpendicular only with its path).
  [[nodiscard]] std::optional<model::InstancePath> EntityPath() const;
  /// The transform of the first inference that carries one; the identity when none does.
  [[nodiscard]] cgmath::Affine3<double> Transform() const;
  /// Whether the point lies in `context`: every entity inference's path has its steps, or,
  /// with no entity inference, the stored face's path has them. False while not valid.
  [[nodiscard]] bool IsInContext(const model::InstancePath& context) const;
  /// Whether the entities the point lies on are those of `path`: every Endpoint,
  /// Intersection, Midpoint, On Edge, On Face and Perpendicular inference that carries a
  /// path has `path`'s steps. True when none carries one; false while not valid.
  [[nodiscard]] bool IsOnEntity(const model::InstancePath& path) const;
  /// @}

  /// Draws this point's markers into the view's overlay.
  void Draw(View& view) const;

 private:
  [[nodiscard]] const detail::InputPointData& CheckedRecord(std::string_view operation) const;
  [[nodiscard]] detail::InputPointData& MutableRecord();
  std::expected<void, ViewportError> PickFromPlane(const View& view, const model::InstancePath& activePath,
                                                   cgmath::Point2<float> screen, const InputPoint& from,
                                                   const std::optional<cgmath::Plane3<double>>& plane);

  std::unique_ptr<detail::InputPointData> data_;
};

}  // namespace viewport
