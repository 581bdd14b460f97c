// The built-in tool table's shortcut lookup and the descriptors of its tools (registration
// is Tools::RegisterBuiltinTools).
#pragma once

#include "tools/ToolId.h"

namespace tools {

struct ToolDescriptor;

/// The id of the built-in tool whose shortcut is `key`; 0 when no tool has it.
[[nodiscard]] ToolId BuiltinToolForKey(ToolKey key);

/// @name Descriptors of the built-in tools
/// Each is made, with its palette icon and pointer, on the first call (safely from any
/// thread) and kept until the program ends; later calls return the same object. `order` and
/// `startsGroup` are 0: registration sets them in its copy.
/// @{
[[nodiscard]] const ToolDescriptor& SelectDescriptor();
[[nodiscard]] const ToolDescriptor& EraserDescriptor();
[[nodiscard]] const ToolDescriptor& LineDescriptor();
[[nodiscard]] const ToolDescriptor& FreehandDescriptor();
[[nodiscard]] const ToolDescriptor& ArcDescriptor();
[[nodiscard]] const ToolDescriptor& RectangleDescriptor();
[[nodiscard]] const ToolDescriptor& CircleDescriptor();
[[nodiscard]] const ToolDescriptor& PolygonDescriptor();
[[nodiscard]] const ToolDescriptor& ExtrudeDescriptor();
[[nodiscard]] const ToolDescriptor& OffsetDescriptor();
[[nodiscard]] const ToolDescriptor& SweepDescriptor();
[[nodiscard]] const ToolDescriptor& MeasureDescriptor();
[[nodiscard]] const ToolDescriptor& DimensionDescriptor();
[[nodiscard]] const ToolDescriptor& FilletDescriptor();
[[nodiscard]] const ToolDescriptor& ChamferDescriptor();
[[nodiscard]] const ToolDescriptor& BevelDescriptor();
[[nodiscard]] const ToolDescriptor& MoveDescriptor();
[[nodiscard]] const ToolDescriptor& RotateDescriptor();
[[nodiscard]] const ToolDescriptor& ScaleDescriptor();
[[nodiscard]] const ToolDescriptor& FlipDescriptor();
[[nodiscard]] const ToolDescriptor& TextDescriptor();
[[nodiscard]] const ToolDescriptor& SectionPlaneDescriptor();
[[nodiscard]] const ToolDescriptor& PaintDescriptor();
[[nodiscard]] const ToolDescriptor& PickMaterialDescriptor();
/// Not listed: no pictures, no shortcut.
[[nodiscard]] const ToolDescriptor& PositionTextureDescriptor();
[[nodiscard]] const ToolDescriptor& OrbitDescriptor();
[[nodiscard]] const ToolDescriptor& PanDescriptor();
[[nodiscard]] const ToolDescriptor& ZoomDescriptor();
/// @}

}  // namespace tools
