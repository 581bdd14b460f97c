// The Arc tool: a circular arc from a start, an end and a bulge point (or a typed bulge), made
// as one "Draw arc" curve of 2 to 360 segments in the plane of the faces and edges at its
// points; its Equal Corner Distance and tangent snaps; and the double-click corner fillet with
// the radius of the last arc tangent to both edges of a corner.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "tools/ToolClock.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

/// Positions are model (root) coordinates, mapped into the edit context just before the
/// curve is added.
class ArcTool final : public Tool {
 public:
  static constexpr ToolId kId = 18;
  static constexpr int kDefaultSegments = 24;
  static constexpr int kMinSegments = 2;
  static constexpr int kMaxSegments = 360;

  /// An edge the arc may be tangent to, at the start or at the end.
  struct TangentCandidate {
    /// Unit, world; at a vertex it points into the vertex for the start, out of it for the end.
    cgmath::Vector3<double> direction{};
    model::Edge edge{};
    bool atStart = false;
    bool atVertex = false;
  };

  ArcTool();
  ~ArcTool() override;

  void Deactivate(const ToolContext& context) override;
  /// Only forgets a pending press.
  void Suspend(const ToolContext& context) override;
  /// Resets unless the context stamp still matches.
  void Resume(const ToolContext& context) override;
  /// The arc's preview (coloured by its tangent snap), the chord line and the point's markers.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// "Chord" or "Bulge" while a length may be typed, else "Segments".
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  [[nodiscard]] bool IsTypingValue() const override;
  /// A bulge length or a segment count "Ns".
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// A click sets the start, the end or the bulge; a double-click on the start fillets a corner.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// "+" and "-" step the segments, Enter applies a count or makes the arc, Backspace edits.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) override;

  /// The arc from `a` to `b` through `through` in the plane of `normal`, as `segments` + 1
  /// points starting exactly at `a` and ending exactly at `b`; none when the chord or the
  /// height is 1e-9 or less, a value is not finite or a segment is 1e-9 or shorter.
  [[nodiscard]] static std::optional<std::vector<cgmath::Point3<double>>> ArcPoints(
      const cgmath::Point3<double>& a, const cgmath::Point3<double>& b, const cgmath::Vector3<double>& normal,
      const cgmath::Point3<double>& through, int segments);
  /// |n·(q − o)| <= max(|q − o|, 1)·tolerance.
  [[nodiscard]] static bool IsOnPlane(const cgmath::Plane3<double>& plane, const cgmath::Point3<double>& q,
                                      double tolerance);
  /// The plane through the chord that holds the first of the context's blue, red, green axes
  /// not along the chord.
  [[nodiscard]] static std::optional<cgmath::Plane3<double>> UprightPlaneThroughChord(
      const cgmath::Point3<double>& start, const cgmath::Point3<double>& end, const model::InstancePath& path);
  [[nodiscard]] static std::optional<cgmath::Plane3<double>> PlaneThroughPoints(const cgmath::Point3<double>& a,
                                                                                const cgmath::Point3<double>& b,
                                                                                const cgmath::Point3<double>& c);
  [[nodiscard]] static std::optional<double> Circumradius(const cgmath::Point3<double>& a,
                                                          const cgmath::Point3<double>& b,
                                                          const cgmath::Point3<double>& c);
  /// The vertex's edges, else the hovered edge, else none.
  [[nodiscard]] static std::vector<model::Edge> EdgesAt(const viewport::InputPoint& point);
  /// Unit world directions of EdgesAt (start to end); tiny edges are skipped.
  [[nodiscard]] static std::vector<cgmath::Vector3<double>> EdgeDirectionsAt(const viewport::InputPoint& point);
  /// The On Face plane, then the planes of the faces of EdgesAt; duplicates stay.
  [[nodiscard]] static std::vector<cgmath::Plane3<double>> FacePlanesAt(const viewport::InputPoint& point);
  /// A point, edge or guide inference (not a face, axis or direction).
  [[nodiscard]] static bool IsSnappedToGeometry(const viewport::InputPoint& point);
  [[nodiscard]] static std::vector<TangentCandidate> CollectTangentCandidates(const viewport::InputPoint& point,
                                                                              bool atStart,
                                                                              const cgmath::Plane3<double>& plane);
  /// Both points carry an entity path with the same steps.
  [[nodiscard]] static bool ShareInstancePath(const viewport::InputPoint& a, const viewport::InputPoint& b);
  /// The first of a's ends that is also an end of b, mapped; none for the same edge.
  [[nodiscard]] static std::optional<cgmath::Point3<double>> SharedVertexPosition(
      const model::Edge& a, const model::Edge& b, const cgmath::Affine3<double>& transform);

  /// @name State, for the session's display and for tests
  /// @{
  [[nodiscard]] int SegmentCount() const { return segments_; }
  [[nodiscard]] bool HasStart() const { return start_.has_value(); }
  [[nodiscard]] bool HasEnd() const { return end_.has_value(); }
  [[nodiscard]] const cgmath::Point3<double>& EndPosition() const { return endPosition_; }
  [[nodiscard]] const std::optional<double>& FilletRadius() const { return filletRadius_; }
  [[nodiscard]] const cgmath::Plane3<double>& DrawingPlane() const { return drawingPlane_; }
  [[nodiscard]] const viewport::InputPoint& CurrentPoint() const { return current_; }
  [[nodiscard]] const std::optional<cgmath::Point3<double>>& EqualCornerPoint() const { return equalCorner_; }
  [[nodiscard]] const std::optional<cgmath::Point3<double>>& TangentPoint() const { return tangentPoint_; }
  [[nodiscard]] bool TangentToBothEdges() const { return tangentBoth_; }
  [[nodiscard]] const std::vector<TangentCandidate>& TangentCandidates() const { return tangents_; }
  [[nodiscard]] const std::string& Message() const { return message_; }
  /// The polyline a click or Enter would commit now.
  [[nodiscard]] std::optional<std::vector<cgmath::Point3<double>>> PreviewPoints(const ToolContext& context) const;
  /// @}

 private:
  void Reset(const ToolContext& context);
  [[nodiscard]] std::expected<void, ToolError> UpdateInputPoint(const ToolContext& context,
                                                                cgmath::Point2<float> pointer);
  void ApplyTypedBulge(const ToolContext& context);
  [[nodiscard]] ToolAnswer Finish(const ToolContext& context);
  [[nodiscard]] ToolAnswer CommitArc(const ToolContext& context, const std::vector<cgmath::Point3<double>>& points);
  [[nodiscard]] ToolAnswer FilletCorner(const ToolContext& context);
  [[nodiscard]] std::optional<InputPointReport> MakeInputPointReport() const;
  [[nodiscard]] ToolResult Handled() const;
  void SetDrawingPlane(const cgmath::Plane3<double>& plane);
  void SnapEqualCornerDistance(const ToolContext& context, cgmath::Point2<float> pointer);
  void SnapTangent(const ToolContext& context, cgmath::Point2<float> pointer);
  [[nodiscard]] bool IsTyping() const { return !value_.text.empty(); }
  [[nodiscard]] bool IsTypingSegments() const { return value_.EndsWithSegmentSuffix(); }
  [[nodiscard]] const model::InstancePath& ActivePath(const ToolContext& context) const;
  /// The bulge point a click would use: the tangent point, else the current position.
  [[nodiscard]] cgmath::Point3<double> BulgePoint() const;

  cgmath::Point2<float> pressPosition_{};
  ToolTime pressTime_{};
  cgmath::Point2<float> pointerPosition_{};
  ContextStamp stamp_;
  ValueEntry value_;
  std::string message_;
  viewport::InputPoint current_;
  std::optional<viewport::InputPoint> start_;
  cgmath::Point2<float> firstClickPosition_{};
  ToolTime firstClickTime_{};
  std::optional<double> filletRadius_;
  std::vector<cgmath::Plane3<double>> startPlanes_;
  std::optional<viewport::InputPoint> end_;
  cgmath::Point3<double> endPosition_{};
  std::optional<cgmath::Point3<double>> equalCorner_;
  cgmath::Plane3<double> drawingPlane_{};
  cgmath::Plane3<double> chordPlane_{};
  cgmath::Vector3<double> bulgeDirection_{};
  std::vector<TangentCandidate> tangents_;
  std::optional<cgmath::Point3<double>> tangentPoint_;
  bool tangentAtVertex_ = false;
  bool tangentBoth_ = false;
  std::optional<cgmath::Point3<double>> typedApex_;
  bool pressPending_ = false;
  int segments_ = kDefaultSegments;
  std::uint32_t swallowedCharacter_ = 0;
};

}  // namespace tools
