// The Position Texture tool: four pins on one texture tile of a textured face; dragging the
// texture moves it, dragging a pin stretches it, a clicked pin can be put down elsewhere, and
// the context menu's commands reset, flip and turn it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "cgmath/Point3.h"
#include "model/Entity.h"
#include "model/UvTransform.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "viewport/InputPoint.h"

namespace tools {

class Tools;

/// Tool 36. Every change is one model operation "Position Texture"; the changes of one drag
/// amend one history entry. Pins 0 to 3 sit on the tile corners (U, V), (U + w, V),
/// (U, V + h) and (U + w, V + h), in raw texture coordinates (metres).
class TexturePositionTool : public Tool {
 public:
  static constexpr ToolId kId = 36;

  /// @name Commands of the viewport context menu
  /// @{
  static constexpr std::uint32_t kDone = 0;
  static constexpr std::uint32_t kReset = 1;
  static constexpr std::uint32_t kFlipLeftRight = 2;
  static constexpr std::uint32_t kFlipUpDown = 3;
  static constexpr std::uint32_t kRotate90 = 4;
  static constexpr std::uint32_t kRotate180 = 5;
  static constexpr std::uint32_t kRotate270 = 6;
  static constexpr std::uint32_t kFixedPins = 7;
  /// @}

  /// Activates tool 36 in `tools` for `face`; `point` (world coordinates) chooses the tile.
  /// Code 6 "Only a face with a textured material can be positioned." for any other face,
  /// the registry's error unchanged, code 3 "Texture positioning is not registered" when
  /// tool 36 is of another class. When positioning cannot start (no editable context, a face
  /// without a normal) the previous tool is activated again and code 6 names the reason.
  static std::expected<void, ToolError> BeginFromSelection(Tools& tools, const ToolContext& context,
                                                           const model::Face& face,
                                                           const std::optional<cgmath::Point3<double>>& point);

  /// 0 Done, 1 Reset, 2 and 3 flips, 4 to 6 quarter turns, 7 toggles fixed pins; any other
  /// number is not handled.
  ToolAnswer HandleCommand(const ToolContext& context, std::uint32_t command);
  /// 1 while pins have fixed roles.
  [[nodiscard]] std::uint8_t Mode() const { return fixedPins_; }

  /// The face being positioned; empty while idle.
  [[nodiscard]] const std::optional<model::Face>& PositionedFace() const { return face_; }
  [[nodiscard]] const std::array<cgmath::Point2<double>, 4>& PinTextureCoordinates() const { return pinUV_; }

  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// None while a face is held and the reason is not Escape; otherwise the tool to return to.
  [[nodiscard]] std::optional<ToolId> ToolAfterCancel(CancelReason reason) const override;
  /// Escape during a drag that committed puts the press placement back in the drag's entry.
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Enter finishes.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  [[nodiscard]] bool ShowsCursor(const ToolContext& context, cgmath::Point2<float> point) const override;

 private:
  enum class DragKind : std::uint32_t { None = 0, Pin = 1, Texture = 2 };

  /// Starts positioning `face`; the face stays empty when that is impossible, and the answer
  /// then names the reason.
  std::expected<void, ToolError> Start(const ToolContext& context, const model::Face& face,
                                       const std::optional<cgmath::Point3<double>>& point, ToolId previous);
  [[nodiscard]] bool IsCurrent(const ToolContext& context) const;
  [[nodiscard]] ToolId ReturnTool() const { return previousTool_ == 0 ? 3 : previousTool_; }
  [[nodiscard]] std::optional<std::array<cgmath::Point3<double>, 4>> PinPositions(
      const std::optional<model::UvTransform>& placement) const;
  [[nodiscard]] std::optional<cgmath::Point3<double>> PointOnFace(const ToolContext& context,
                                                                  cgmath::Point2<float> screen);
  [[nodiscard]] std::optional<std::uint64_t> PinUnder(const ToolContext& context, cgmath::Point2<float> screen) const;
  /// The placement a drag to `x` gives; none when the pins are degenerate.
  [[nodiscard]] std::optional<model::UvTransform> DragPlacement(const cgmath::Point3<double>& x) const;
  ToolAnswer ApplyPlacement(const ToolContext& context, const std::optional<model::UvTransform>& placement, bool amend);
  void ResetDrag();
  /// Drops the drag, the face, a picked-up pin, the hover and the start placement.
  void ForgetPositioning();
  /// Keeps the face only while it is valid and the context is the stamp's.
  void Revalidate(const ToolContext& context);
  void DropFace();

  std::optional<model::Face> face_;
  ContextStamp stamp_;
  ToolId previousTool_ = 0;
  std::array<cgmath::Point2<double>, 4> pinUV_{};
  std::uint8_t fixedPins_ = 1;
  std::optional<model::UvTransform> startPlacement_;
  cgmath::Point2<float> pressPoint_{};
  bool buttonDown_ = false;
  bool dragging_ = false;
  bool committed_ = false;
  DragKind dragKind_ = DragKind::None;
  std::uint64_t dragPin_ = 0;
  cgmath::Point3<double> dragStart_{};
  std::optional<model::UvTransform> pressPlacement_;
  std::array<cgmath::Point3<double>, 4> pinPositions_{};
  std::uint64_t placingPin_ = 0;
  bool placing_ = false;
  std::optional<cgmath::Point3<double>> placingPosition_;
  std::optional<std::uint64_t> hoverPin_;
  viewport::InputPoint inputPoint_;
};

}  // namespace tools
