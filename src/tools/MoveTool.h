// The Move tool: moves the selection, the object clicked or a lone vertex from a reference
// point to a destination, both snapped by the inference engine, or a typed length toward the
// pointer; with copy mode it makes copies and typed copy arrays inside one undo step; red
// grips on a single group's or component's box start a rotation; screen texts move in pixels.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "tools/CopyArray.h"
#include "tools/RotateTool.h"
#include "tools/Tool.h"
#include "tools/TransformTargets.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace viewport {
class View;
}  // namespace viewport

namespace tools {

/// Tool 10. Points and displacements are in world coordinates; the move reaches the model in
/// the edit context's coordinates.
class MoveTool : public Tool {
 public:
  static constexpr ToolId kId = 10;

  enum class State : std::uint32_t { Reference = 0, Destination = 1, Copies = 2 };

  /// The rotate grips on the box face of one group or component that faces the pointer.
  struct GripHover {
    model::DrawingElement object;
    cgmath::Point3<double> faceCenter{};
    /// World unit normal, out of the box.
    cgmath::Vector3<double> faceNormal{};
    /// The middles of the face's edges: 0 and 1 across the face's first in-plane axis, 2 and 3
    /// across its second.
    std::array<cgmath::Point3<double>, 4> grips{};
    /// The grip under the pointer, -1 for none.
    std::int32_t hovered = -1;
  };

  MoveTool() = default;
  ~MoveTool() override = default;

  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] bool IsCopyMode() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  [[nodiscard]] bool IsTypingValue() const override;
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) override;

  /// @name What the tool shows and holds
  /// @{
  [[nodiscard]] State CurrentState() const { return state_; }
  [[nodiscard]] const std::optional<GripHover>& Grips() const { return gripHover_; }
  [[nodiscard]] const RotateTool& EmbeddedRotate() const { return rotateTool_; }
  [[nodiscard]] const std::vector<model::DrawingElement>& LastCopies() const { return lastCopies_; }
  [[nodiscard]] const cgmath::Vector3<double>& CopyOffset() const { return copyOffset_; }
  [[nodiscard]] const CopyArray& AppliedArray() const { return copyArray_; }
  [[nodiscard]] bool IsTextMode() const { return textMode_; }
  [[nodiscard]] const std::optional<model::Vertex>& VertexTarget() const { return vertexTarget_; }
  [[nodiscard]] const TransformTargets& Targets() const { return targets_; }
  [[nodiscard]] const std::string& Message() const { return message_; }
  [[nodiscard]] const std::optional<viewport::InputPoint>& ReferencePoint() const { return reference_; }
  [[nodiscard]] const std::optional<cgmath::Point3<double>>& TypedDestination() const { return typedDestination_; }
  [[nodiscard]] const cgmath::Vector3<double>& TypedDirection() const { return typedDirection_; }
  /// How many times the grip box was measured from the scene (it is kept per object path,
  /// query-scene revision and hidden-geometry display).
  [[nodiscard]] std::uint64_t GripBoxMeasures() const { return gripBoxMeasures_; }
  /// @}

 private:
  /// The grip box measured for one object path under one scene and display.
  struct GripBoxCache {
    model::InstancePath path;
    std::uint64_t sceneRevision = 0;
    bool showsHiddenGeometry = false;
    bool showsHiddenObjects = false;
    std::optional<cgmath::BBox3<double>> box;
  };

  void Reset(viewport::View& view);
  std::expected<void, ToolError> UpdateInputPoint(const ToolContext& context, cgmath::Point2<float> point);
  void ParseTypedValue(const ToolContext& context);
  [[nodiscard]] std::optional<InputPointReport> InputReport() const;
  [[nodiscard]] ToolAnswer HandledWithReport() const;
  ToolAnswer TakeTargets(const ToolContext& context, cgmath::Point2<float> point);
  ToolAnswer CommitMove(const ToolContext& context);
  ToolAnswer CommitCopies(const ToolContext& context, const cgmath::Vector3<double>& d);
  ToolAnswer CommitTexts(const ToolContext& context);
  void UpdateGrips(const ToolContext& context, cgmath::Point2<float> point);
  [[nodiscard]] std::optional<cgmath::BBox3<double>> GripBox(const viewport::View& view,
                                                             const model::InstancePath& path,
                                                             const cgmath::Affine3<double>& toObject);
  ToolAnswer PressGrip(const ToolContext& context, cgmath::Point2<float> point);
  void DrawGrips(viewport::View& view) const;
  void DrawArrayPreview(viewport::View& view) const;
  void DrawTextPreviews(viewport::View& view, cgmath::Point2<float> offset) const;
  [[nodiscard]] std::optional<cgmath::Point2<float>> TextScreenDelta(
      const viewport::View& view, const std::optional<cgmath::Point3<double>>& destination) const;
  [[nodiscard]] std::expected<void, model::ModelError> MoveScreenTexts(model::ModelOperation& operation,
                                                                       const viewport::View& view,
                                                                       cgmath::Point2<float> offset) const;
  [[nodiscard]] bool MessageShown() const;
  [[nodiscard]] cgmath::Point3<double> ReferencePosition() const;

  std::optional<GripHover> gripHover_;
  RotateTool rotateTool_;
  std::vector<model::DrawingElement> lastCopies_;
  bool copyMode_ = false;
  State state_ = State::Reference;
  cgmath::Vector3<double> copyOffset_{0, 0, 0};
  CopyArray copyArray_;
  bool textMode_ = false;
  cgmath::Point2<float> textStart_{};
  std::optional<model::Vertex> vertexTarget_;
  cgmath::Point2<float> pressPoint_{};
  cgmath::Point2<float> pointerPoint_{};
  TransformTargets targets_;
  ValueEntry entry_;
  std::string message_;
  viewport::InputPoint current_;
  std::optional<viewport::InputPoint> reference_;
  cgmath::Vector3<double> typedDirection_{0, 0, 0};
  std::optional<cgmath::Point3<double>> typedDestination_;
  bool buttonHeld_ = false;
  bool shiftLock_ = false;
  std::optional<GripBoxCache> gripBox_;
  std::uint64_t gripBoxMeasures_ = 0;
};

/// The valid screen texts among `elements`, in their order.
[[nodiscard]] std::vector<model::DrawingElement> CollectScreenTexts(std::span<const model::DrawingElement> elements);

/// The screen text's normalised position moved by `offset` pixels and kept inside the view, so
/// that its label stays visible (a label wider than the view sticks to the left or top edge).
[[nodiscard]] cgmath::Point2<double> MovedTextPosition(const model::Text& text, cgmath::Point2<float> offset,
                                                       const viewport::View& view);

}  // namespace tools
