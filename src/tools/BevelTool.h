// The Fillet, Chamfer and Bevel tools: one class that rounds or cuts the clicked or
// preselected edges by the pointer's distance or a typed value, clamps a value that is too
// large to what the edges allow (the limiting edges in red), and lets a retyped value amend
// the step just applied.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Bevel.h"
#include "model/Entity.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "tools/ToolClock.h"
#include "tools/ValueEntry.h"

namespace viewport {
class View;
}  // namespace viewport

namespace tools {

/// 0 waiting for an edge, 1 the distance follows the pointer or the typed text, 2 applied (a
/// typed value amends).
enum class BevelState : std::uint32_t { ChooseEdge = 0, SetDistance = 1, Adjust = 2 };

/// Tools 24 (Fillet), 25 (Chamfer) and 26 (Bevel). Positions are world coordinates, lengths
/// metres, angles radians.
class BevelTool : public Tool {
 public:
  static constexpr ToolId kFilletId = 24;
  static constexpr ToolId kChamferId = 25;
  static constexpr ToolId kBevelId = 26;
  static constexpr std::int32_t kMaxSegments = model::kMaxFilletSegments;

  /// The remembered cut. The second setback is passed to planning only while
  /// `useSecondDistance` is set.
  struct Settings {
    model::BevelProfile profile = model::BevelProfile::Fillet;
    double distance = 0.0;
    std::int32_t segments = 6;
    double angle = 0.0;
    double secondDistance = 0.0;
    bool useSecondDistance = false;

    [[nodiscard]] model::BevelOptions Options() const;
  };

  /// A successful limit search: the largest distance that plans (times 0.999) and the edges
  /// that stop a larger one.
  struct Limit {
    double maxDistance = 0.0;
    std::vector<model::Edge> edges;
  };
  /// The remembered limit search, keyed by everything but the distance.
  struct Target {
    std::uint64_t revision = 0;
    std::vector<model::Edge> edges;
    std::vector<model::Face> faces;
    Settings settings;
    std::optional<Limit> limit;
  };

  explicit BevelTool(model::BevelProfile profile);
  ~BevelTool() override;

  void Deactivate(const ToolContext& context) override;
  /// Releases the button; edges, plan and values stay.
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  /// The hover edges, or the reference faces, the planned faces (or the edges) and the
  /// limiting edges in red.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  [[nodiscard]] bool IsTypingValue() const override;
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  /// Chooses the edges, or in SetDistance starts the applying click or a double-click.
  /// Code 5 for a failed pick.
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Applies after a second click, a drag or a double-click; code 6 for a failed model step.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// "+" and "-" change the fillet's segments, Alt takes the other reference faces, Backspace
  /// edits the text, Enter applies or amends.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;

  /// @name State, for the session's display and for tests
  /// @{
  [[nodiscard]] BevelState State() const { return state_; }
  [[nodiscard]] const Settings& CurrentSettings() const { return settings_; }
  [[nodiscard]] const Settings& PlannedSettings() const { return plannedSettings_; }
  [[nodiscard]] const std::vector<model::Edge>& HoverEdges() const { return hoverEdges_; }
  [[nodiscard]] const std::vector<model::Edge>& Edges() const { return edges_; }
  [[nodiscard]] const std::vector<model::Face>& ReferenceFaces() const { return referenceFaces_; }
  [[nodiscard]] const std::vector<model::Edge>& LimitEdges() const { return limitEdges_; }
  [[nodiscard]] const std::string& Message() const { return message_; }
  [[nodiscard]] const std::string& LimitNote() const { return limitNote_; }
  [[nodiscard]] bool HasPlan() const { return plan_ != nullptr; }
  /// The planned faces' outer loops, world coordinates; empty without a plan.
  [[nodiscard]] std::vector<std::vector<cgmath::Point3<double>>> PreviewLoops() const;
  [[nodiscard]] bool OtherFace() const { return otherFace_; }
  [[nodiscard]] const std::optional<Target>& LimitCache() const { return limitCache_; }
  /// @}

 protected:
  /// Writes the plan inside the open operation (model::ApplyBevel).
  [[nodiscard]] virtual std::expected<void, model::ModelError> ApplyPlan(
      const model::Entities& context, model::ModelOperation& operation,
      const std::shared_ptr<const model::detail::BevelPlanData>& plan);

 private:
  void Reset(const ToolContext& context);
  [[nodiscard]] bool EnsureValid(const ToolContext& context);
  [[nodiscard]] std::expected<std::optional<model::Edge>, ToolError> PickEdgeAt(const ToolContext& context,
                                                                                cgmath::Point2<float> point) const;
  [[nodiscard]] std::vector<model::Edge> CollectSelectedEdges(const ToolContext& context) const;
  void ChooseReferenceFaces(const ToolContext& context, cgmath::Point2<float> point);
  [[nodiscard]] std::optional<double> PointerDistance(const ToolContext& context, cgmath::Point2<float> point) const;
  [[nodiscard]] ToolAnswer ChooseEdges(const ToolContext& context, cgmath::Point2<float> point);
  [[nodiscard]] ToolAnswer Commit(const ToolContext& context, bool amend);
  [[nodiscard]] bool IsTyping() const { return !entry_.text.empty(); }

  // BevelValues.cpp
  [[nodiscard]] std::expected<Settings, std::string> ParseTypedSettings() const;
  [[nodiscard]] bool ApplySegmentsText();
  [[nodiscard]] std::optional<int> TypedSegmentCount() const;

  // BevelPreview.cpp
  void Replan(const ToolContext& context);
  [[nodiscard]] std::expected<std::shared_ptr<const model::detail::BevelPlanData>, model::ModelError> PlanWith(
      const ToolContext& context, const Settings& settings) const;
  [[nodiscard]] std::optional<Limit> FindLimit(const ToolContext& context, const Settings& requested);
  static void DrawEdges(viewport::View& view, const std::vector<model::Edge>& edges,
                        const cgmath::Affine3<double>& transformation);

  std::vector<model::Edge> hoverEdges_;
  std::vector<model::Edge> edges_;
  std::vector<model::Face> referenceFaces_;
  cgmath::Point3<double> anchorStart_{};
  cgmath::Point3<double> anchorEnd_{};
  std::shared_ptr<const model::detail::BevelPlanData> plan_;
  Settings plannedSettings_;
  Settings settings_;
  ContextStamp stamp_;
  ValueEntry entry_;
  std::string message_;
  std::string limitNote_;
  std::vector<model::Edge> limitEdges_;
  std::optional<Target> limitCache_;
  cgmath::Point2<float> pressPoint_{};
  ToolTime pressTime_{};
  double lastDistance_ = 0.0;
  bool hasLastDistance_ = false;
  BevelState state_ = BevelState::ChooseEdge;
  bool buttonHeld_ = false;
  bool commitOnRelease_ = false;
  bool dragged_ = false;
  bool doubleClick_ = false;
  bool hasValue_ = false;
  bool otherFace_ = false;
};

}  // namespace tools
