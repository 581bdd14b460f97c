// The Eraser: erases edges (whole curves), guides, texts, dimensions, section planes and the
// groups and component instances the pointer reaches into, by click or stroke; Shift hides,
// Ctrl softens and smooths, Alt unsoftens. What a release would change is outlined in blue.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Entity.h"
#include "tools/HoverTarget.h"
#include "tools/Tool.h"

namespace tools {

enum class EraserMode : std::uint32_t { Erase = 0, Hide = 1, Soften = 2, Unsoften = 3 };

/// Elements in the order added, each once (by entity id).
class EraserList {
 public:
  /// False when an element with that id is already listed.
  bool Add(const model::DrawingElement& element);
  [[nodiscard]] bool Contains(model::EntityId id) const { return ids_.contains(id); }
  [[nodiscard]] const std::vector<model::DrawingElement>& Items() const { return items_; }
  [[nodiscard]] bool Empty() const { return items_.empty(); }
  void Clear();

 private:
  std::vector<model::DrawingElement> items_;
  std::unordered_set<model::EntityId> ids_;
};

class EraserTool : public Tool {
 public:
  static constexpr ToolId kId = 6;
  static constexpr float kPickAperture = 6.0f;
  static constexpr float kSampleSpacing = 6.0f;

  void Activate(const ToolContext& context) override;
  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Ends the stroke: one model operation for all it gathered, or none.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Shift, Ctrl and Alt only.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) override;

  [[nodiscard]] EraserMode Mode() const { return mode_; }
  [[nodiscard]] bool IsPressed() const { return pressed_; }
  [[nodiscard]] const EraserList& HoverEdges() const { return hoverEdges_; }
  [[nodiscard]] const EraserList& StrokeEdges() const { return strokeEdges_; }
  [[nodiscard]] const EraserList& StrokeGuides() const { return strokeGuides_; }
  [[nodiscard]] const EraserList& StrokeLabels() const { return strokeLabels_; }
  [[nodiscard]] const EraserList& StrokeContainers() const { return strokeContainers_; }
  /// The outline of the hovered or gathered containers, kept across frames.
  [[nodiscard]] const HoverTargetCache& OutlineCache() const { return outlineCache_; }

  /// Adds `edge`, or every edge of its curve in curve order, to `list` (each once).
  static void AddEdgeWithCurve(EraserList& list, const model::DrawingElement& edge);

 private:
  void Reset();
  void SetModeFromModifiers(Modifiers modifiers);
  std::expected<void, ToolError> PickUnderPointer(const ToolContext& context, cgmath::Point2<float> point);
  std::expected<void, ToolError> CollectAt(const ToolContext& context, cgmath::Point2<float> point);
  /// Samples every 6 pixels from the last sample point to `point`, stopping at the first
  /// failure; the last sample point becomes `point` either way.
  std::expected<void, ToolError> SampleTo(const ToolContext& context, cgmath::Point2<float> point);
  ToolAnswer ApplyEdgeDisplay(const ToolContext& context, const EraserList& edges) const;
  /// The preview's guides inside containers, within a budget shared by one frame.
  struct GuideGathering;
  static void CollectContainerGuides(const model::DrawingElement& container, const cgmath::Affine3<double>& parent,
                                     const viewport::View& view, GuideGathering& gathering, bool facingAllowed);
  ToolAnswer Erase(const ToolContext& context, const EraserList& edges, const EraserList& guides,
                   const EraserList& containers, const EraserList& labels) const;

  EraserList hoverEdges_;
  EraserList strokeEdges_;
  EraserList hoverGuides_;
  EraserList strokeGuides_;
  EraserList hoverLabels_;
  EraserList strokeLabels_;
  EraserList hoverContainers_;
  EraserList strokeContainers_;
  cgmath::Point2<float> lastSample_{};
  bool pressed_ = false;
  EraserMode mode_ = EraserMode::Erase;
  EraserMode latched_ = EraserMode::Erase;
  EraserMode previousLatched_ = EraserMode::Erase;
  HoverTargetCache outlineCache_;
};

}  // namespace tools
