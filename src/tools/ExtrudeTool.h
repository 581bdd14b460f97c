// The Extrude tool: pushes or pulls a face along its normal or a locked axis, several
// selected faces together, or free and selected edges, by drag or click-move-click, snapped,
// held with Shift, typed, or repeated by a double-click, as one "Extrude" step that a typed
// distance amends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/FaceExtrusion.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "tools/ToolClock.h"
#include "tools/ValueEntry.h"

namespace model::detail {
struct ExtrudeFacesPlanData;
}  // namespace model::detail

namespace tools {

/// 0 nothing picked, 1 the distance follows the pointer, 2 committed (a typed distance amends).
enum class ExtrudeState : std::uint32_t { Idle = 0, Extruding = 1, Done = 2 };

/// Tool 8. Positions and directions are world coordinates; lengths are metres.
class ExtrudeTool : public Tool {
 public:
  static constexpr ToolId kId = 8;

  /// What the extrusion would make at the current distance: polygon sets of world loops
  /// (outer first, then holes), with the single-face planner's limits.
  struct Preview {
    std::vector<model::PreviewPolygonSet> polygonSets;
    std::optional<double> minDistance;
    std::optional<double> maxDistance;
  };
  /// An edge's start A, end B, B + o and A + o.
  using Quad = std::array<cgmath::Point3<double>, 4>;

  ExtrudeTool() = default;
  ~ExtrudeTool() override;

  /// Resets, and turns "Separate faces" off.
  void Deactivate(const ToolContext& context) override;
  /// Releases the button; the extrusion stays.
  void Suspend(const ToolContext& context) override;
  /// The next pointer move continues from the distance reached (or the tool resets).
  void Resume(const ToolContext& context) override;
  /// The hover highlight, the planned preview or the edges with their side quads, and the axis.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  [[nodiscard]] bool IsTypingValue() const override;
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Ends a drag, a second click or a double-click repeat with a commit. Code 5 for a failed
  /// pick, 6 for a failed model step.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Alt toggles "Separate faces", the arrows lock an axis, Shift holds a snapped distance,
  /// Enter applies the typed distance, Backspace edits it.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) override;

  /// @name State, for the session's display and for tests
  /// @{
  [[nodiscard]] ExtrudeState State() const { return state_; }
  /// The signed distance along `Direction()`; the shown value is this times `DisplaySign()`.
  [[nodiscard]] double Distance() const { return distance_; }
  /// What the preview shows: the typed distance while a length is typed, else `Distance()`.
  [[nodiscard]] double PreviewDistance() const;
  [[nodiscard]] double DisplaySign() const { return displaySign_; }
  [[nodiscard]] const cgmath::Vector3<double>& Direction() const { return direction_; }
  [[nodiscard]] const cgmath::Point3<double>& Origin() const { return origin_; }
  /// -1 none, 0 red, 1 green, 2 blue.
  [[nodiscard]] int Axis() const { return axis_; }
  [[nodiscard]] bool SeparateFaces() const { return separateFaces_; }
  [[nodiscard]] const std::optional<model::Face>& HoveredFace() const { return hoveredFace_; }
  [[nodiscard]] const std::vector<model::Face>& HoveredFaces() const { return hoveredFaces_; }
  [[nodiscard]] const std::vector<model::Edge>& HoveredEdges() const { return hoveredEdges_; }
  [[nodiscard]] const std::vector<model::Face>& Faces() const { return faces_; }
  [[nodiscard]] const std::vector<model::Edge>& Edges() const { return edges_; }
  [[nodiscard]] const std::optional<model::Face>& PushedFace() const { return pushedFace_; }
  [[nodiscard]] const std::optional<Preview>& CurrentPreview() const { return preview_; }
  [[nodiscard]] const std::vector<Quad>& EdgeQuads() const { return edgeQuads_; }
  [[nodiscard]] std::optional<double> MinDistance() const { return minDistance_; }
  [[nodiscard]] std::optional<double> MaxDistance() const { return maxDistance_; }
  /// The last face distance committed along a normal, in shown units.
  [[nodiscard]] std::optional<double> LastDistance() const { return lastDistance_; }
  [[nodiscard]] const std::string& Message() const { return message_; }
  /// @}

 private:
  void Reset(const ToolContext& context);
  [[nodiscard]] bool EnsureValid(const ToolContext& context);
  [[nodiscard]] ToolResult MakeHandledResult() const;

  // ExtrudeTargets.cpp
  [[nodiscard]] std::expected<void, ToolError> UpdateHover(const ToolContext& context, cgmath::Point2<float> point);
  [[nodiscard]] ToolAnswer BeginFace(const ToolContext& context, cgmath::Point2<float> point);
  [[nodiscard]] ToolAnswer BeginEdges(const ToolContext& context, cgmath::Point2<float> point);
  [[nodiscard]] std::expected<void, ToolError> UpdateDrag(const ToolContext& context, Modifiers modifiers,
                                                          cgmath::Point2<float> point);
  void SetAxis(int axis);
  [[nodiscard]] std::vector<model::Face> SelectedFacesWith(const ToolContext& context, const model::Face& face) const;
  [[nodiscard]] std::vector<model::Edge> EdgesToExtrude(const ToolContext& context, const model::Edge& edge) const;

  // ExtrudePlanning.cpp
  void UpdatePreview(const ToolContext& context);
  void PreviewAlongAxis(double distance);
  [[nodiscard]] std::expected<std::shared_ptr<model::detail::ExtrudeFacesPlanData>, model::ModelError> PlanFaces(
      const ToolContext& context, double distance) const;
  [[nodiscard]] ToolAnswer Commit(const ToolContext& context);
  [[nodiscard]] ToolError FailOperation(const ToolContext& context, model::ModelOperation& operation,
                                        const model::ModelError& error);

  // ExtrudeDrawing.cpp
  static void DrawPolygonSet(viewport::View& view, const model::PreviewPolygonSet& polygons);
  static void DrawEdges(viewport::View& view, const std::vector<model::Edge>& edges,
                        const cgmath::Affine3<double>& transformation);

  [[nodiscard]] ToolAnswer ReleaseDecision(const ToolContext& context, Modifiers modifiers,
                                           cgmath::Point2<float> point);
  [[nodiscard]] bool IsTyping() const { return !valueEntry_.text.empty(); }

  std::optional<model::Face> hoveredFace_;
  std::optional<model::Face> pushedFace_;
  std::vector<model::Face> hoveredFaces_;
  std::vector<model::Face> faces_;
  std::shared_ptr<model::detail::ExtrudeFacesPlanData> facesPlan_;
  bool separateFaces_ = false;
  std::vector<model::Edge> hoveredEdges_;
  std::optional<model::Edge> hoveredEdge_;
  std::vector<model::Edge> edges_;
  cgmath::Vector3<double> edgeDirection_{};
  int axis_ = -1;
  cgmath::Vector3<double> faceNormal_{};
  bool faceJoined_ = false;
  bool faceSelected_ = false;
  std::vector<Quad> edgeQuads_;
  cgmath::Point2<float> lastPointer_{};
  cgmath::Affine3<double> contextTransform_ = cgmath::Affine3<double>::Identity();
  cgmath::Point3<double> origin_{};
  cgmath::Vector3<double> direction_{};
  cgmath::Point2<float> pressPointer_{};
  cgmath::Point2<float> dragAnchor_{};
  double distance_ = 0.0;
  double displaySign_ = 1.0;
  double valueSign_ = 1.0;
  double distanceOffset_ = 0.0;
  ValueEntry valueEntry_;
  std::optional<double> lastDistance_;
  ToolTime pressTime_{};
  std::string message_;
  std::optional<double> lockedDistance_;
  std::optional<Preview> preview_;
  std::shared_ptr<const model::detail::ExtrudePreparationData> preparation_;
  std::shared_ptr<const model::detail::ExtrudePlanData> plan_;
  std::optional<double> minDistance_;
  std::optional<double> maxDistance_;
  std::optional<InputPointReport> report_;
  ExtrudeState state_ = ExtrudeState::Idle;
  bool pointerDown_ = false;
  bool secondPress_ = false;
  bool dragged_ = false;
  bool reanchor_ = false;
  ContextStamp stamp_;
};

}  // namespace tools
