// The Section Plane tool: previews a plane on the face under the pointer, places it as the
// active section plane of the edit context with the next free symbol, and takes the plane's
// name as it is typed, inside the plane's own undo step. Shift holds the orientation and the
// arrow keys lock the normal to an axis.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cgmath/Plane3.h"
#include "cgmath/Vector3.h"
#include "model/Entities.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "viewport/InputPoint.h"

namespace tools {

/// Tool 35. Planes are world coordinates until they are stored in the edit context.
class SectionPlaneTool : public Tool {
 public:
  static constexpr ToolId kId = 35;

  /// The plane placed last, open for naming.
  struct NameEdit {
    std::string symbol;
    /// UTF-8, the characters typed since the click.
    std::string name;
    /// The revision the plane's own creation produced; naming amends only that history entry.
    std::uint64_t revision = 0;
  };

  SectionPlaneTool() = default;
  ~SectionPlaneTool() override;

  /// Also switches the axis lock off.
  void Deactivate(const ToolContext& context) override;
  /// Only forgets the press.
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  /// The hover plane's outline around the model and the input point's markers; nothing while
  /// naming.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// "Name".
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  /// While naming.
  [[nodiscard]] bool IsTypingValue() const override;
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  /// As Deactivate.
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Places a plane at the hover plane (any release is a click). Code 5 for a failed pick, 6
  /// for a plane the edit context cannot hold or a failed model call.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Shift holds the orientation, the arrows lock (or unlock) an axis; while naming Backspace
  /// and Enter edit and end the name.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  /// Shift releases the held orientation; never handled.
  ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) override;

  /// @name State, for the session's display and for tests
  /// @{
  [[nodiscard]] const std::optional<cgmath::Plane3<double>>& HoverPlane() const { return hover_; }
  [[nodiscard]] const std::optional<cgmath::Vector3<double>>& AxisLock() const { return axisLock_; }
  [[nodiscard]] bool IsHeld() const { return held_.has_value(); }
  [[nodiscard]] const std::optional<NameEdit>& Naming() const { return nameEdit_; }
  /// @}

  /// Adds the symbols of the section planes of `context` to `symbols`.
  static void CollectSymbols(const model::Entities& context, std::set<std::string>& symbols);

 private:
  /// Drops the gesture; `keepAxisLock` false also switches the axis lock off.
  void Reset(const ToolContext& context, bool keepAxisLock);
  /// False (after a reset keeping the axis lock) when the stamp no longer matches.
  [[nodiscard]] bool ResetIfStale(const ToolContext& context);
  [[nodiscard]] std::expected<void, ToolError> UpdatePointer(const ToolContext& context, cgmath::Point2<float> screen);
  [[nodiscard]] cgmath::Vector3<double> PlaneNormal() const;
  /// The hover plane takes PlaneNormal, turned away from the eye.
  void OrientHover(const ToolContext& context);
  [[nodiscard]] std::string NextSymbol(const ToolContext& context) const;
  /// Creates the plane, or with `amend` re-creates it in its own history entry. A failed
  /// creation ends naming; a failed amend keeps the name as it was.
  [[nodiscard]] ToolAnswer CommitPlane(const ToolContext& context, bool amend);
  [[nodiscard]] ToolAnswer Rename(const ToolContext& context, std::string name);
  [[nodiscard]] ToolAnswer NamingKey(const ToolContext& context, ToolKey key);
  [[nodiscard]] ToolAnswer Reported() const;

  viewport::InputPoint input_;
  ContextStamp stamp_;
  std::optional<cgmath::Plane3<double>> hover_;
  std::optional<cgmath::Vector3<double>> axisLock_;
  std::optional<cgmath::Vector3<double>> held_;
  std::optional<NameEdit> nameEdit_;
  cgmath::Plane3<double> placed_{};
  bool pressed_ = false;
};

}  // namespace tools
