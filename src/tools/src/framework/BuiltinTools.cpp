#include "tools/BuiltinTools.h"

#include <array>
#include <memory>

#include "tools/LineTool.h"
#include "tools/OrbitTool.h"
#include "tools/PaintSource.h"
#include "tools/PaintTool.h"
#include "tools/RadialDrawingTool.h"
#include "tools/RectangleTool.h"
#include "tools/SelectTool.h"
#include "tools/TexturePositionTool.h"
#include "tools/Tools.h"
#include "tools/ZoomTool.h"

namespace tools {

namespace {

ToolDescriptor Listed(ToolId id, const char* label, const char* shortcut) {
  ToolDescriptor descriptor;
  descriptor.id = id;
  descriptor.label = label;
  descriptor.shortcut = shortcut;
  descriptor.listed = true;
  return descriptor;
}

// Each descriptor is made once, on first use; its order and group start stay 0. The icon
// and cursor views stay zero until the tools have pictures.
const ToolDescriptor& SelectDescriptor() {
  static const ToolDescriptor descriptor = Listed(SelectTool::kId, "Select", "Space");
  return descriptor;
}

const ToolDescriptor& LineDescriptor() {
  static const ToolDescriptor descriptor = Listed(LineTool::kId, "Line", "L");
  return descriptor;
}

const ToolDescriptor& RectangleDescriptor() {
  static const ToolDescriptor descriptor = Listed(RectangleTool::kId, "Rectangle", "R");
  return descriptor;
}

const ToolDescriptor& CircleDescriptor() {
  static const ToolDescriptor descriptor = Listed(CircleTool::kId, "Circle", "C");
  return descriptor;
}

const ToolDescriptor& PolygonDescriptor() {
  static const ToolDescriptor descriptor = Listed(PolygonTool::kId, "Polygon", "Y");
  return descriptor;
}

const ToolDescriptor& PaintDescriptor() {
  static const ToolDescriptor descriptor = Listed(17, "Paint", "B");
  return descriptor;
}

const ToolDescriptor& PickMaterialDescriptor() {
  static const ToolDescriptor descriptor = Listed(23, "Pick material", "");
  return descriptor;
}

const ToolDescriptor& OrbitDescriptor() {
  static const ToolDescriptor descriptor = Listed(1, "Orbit", "O");
  return descriptor;
}

const ToolDescriptor& ZoomDescriptor() {
  static const ToolDescriptor descriptor = Listed(7, "Zoom", "Z");
  return descriptor;
}

const ToolDescriptor& PositionTextureDescriptor() {
  static const ToolDescriptor descriptor = [] {
    ToolDescriptor d;
    d.id = TexturePositionTool::kId;
    d.label = "Position Texture";
    return d;
  }();
  return descriptor;
}

std::unique_ptr<Tool> MakeSelect(PaintSource&) { return std::make_unique<SelectTool>(); }
std::unique_ptr<Tool> MakeLine(PaintSource&) { return std::make_unique<LineTool>(); }
std::unique_ptr<Tool> MakeRectangle(PaintSource&) { return std::make_unique<RectangleTool>(); }
std::unique_ptr<Tool> MakeCircle(PaintSource&) { return std::make_unique<CircleTool>(); }
std::unique_ptr<Tool> MakePolygon(PaintSource&) { return std::make_unique<PolygonTool>(); }
std::unique_ptr<Tool> MakePaint(PaintSource& source) { return std::make_unique<PaintTool>(&source, false); }
std::unique_ptr<Tool> MakePickMaterial(PaintSource& source) { return std::make_unique<PaintTool>(&source, true); }
std::unique_ptr<Tool> MakeOrbit(PaintSource&) { return std::make_unique<OrbitTool>(); }
std::unique_ptr<Tool> MakeZoom(PaintSource&) { return std::make_unique<ZoomTool>(); }
std::unique_ptr<Tool> MakePositionTexture(PaintSource&) { return std::make_unique<TexturePositionTool>(); }

/// One row of the built-in table; `row` is its place in the full table (the tool bar order).
struct BuiltinRow {
  std::int32_t row;
  const ToolDescriptor& (*descriptor)();
  std::unique_ptr<Tool> (*factory)(PaintSource&);
  ToolKey shortcut;
  std::uint8_t startsGroup;
};

// The rows of the tools built so far, in table order.
constexpr std::array<BuiltinRow, 10> kRows = {{
    {0, SelectDescriptor, MakeSelect, ToolKey::Space, 0},
    {2, LineDescriptor, MakeLine, ToolKey::L, 1},
    {5, RectangleDescriptor, MakeRectangle, ToolKey::R, 0},
    {6, CircleDescriptor, MakeCircle, ToolKey::C, 0},
    {7, PolygonDescriptor, MakePolygon, ToolKey::Y, 0},
    {23, PaintDescriptor, MakePaint, ToolKey::B, 0},
    {24, PickMaterialDescriptor, MakePickMaterial, ToolKey::None, 0},
    {32, PositionTextureDescriptor, MakePositionTexture, ToolKey::None, 0},
    {33, OrbitDescriptor, MakeOrbit, ToolKey::O, 1},
    {35, ZoomDescriptor, MakeZoom, ToolKey::Z, 0},
}};

}  // namespace

std::expected<void, ToolError> Tools::RegisterBuiltinTools(PaintSource& paintSource) {
  for (const BuiltinRow& row : kRows) {
    ToolDescriptor descriptor = row.descriptor();
    descriptor.order = row.row;
    descriptor.startsGroup = row.startsGroup;
    if (auto registered = Register(std::move(descriptor), row.factory(paintSource)); !registered) return registered;
  }
  return {};
}

ToolId BuiltinToolForKey(ToolKey key) {
  if (key == ToolKey::None) return 0;
  for (const BuiltinRow& row : kRows) {
    if (row.shortcut == key) return row.descriptor().id;
  }
  return 0;
}

}  // namespace tools
