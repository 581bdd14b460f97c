/*
 * Describes the built-in tools and puts them into the tool registry. Accessor functions hand out
 * descriptors with id, label and, for most, pictures; small factories create the tools; and a
 * constant table joins the two with a tool bar place and a shortcut key. RegisterBuiltinTools
 * walks the table once, building every tool up front and stamping place and group start onto a
 * copy of its descriptor. BuiltinToolForKey searches the same table to turn a key into a tool id,
 * with 0 meaning that no tool answers. A new tool therefore needs a descriptor, a factory and a
 * row.
 */
#include "tools/BuiltinTools.h"

#include <memory>
#include <utility>

#include "tools/ArcTool.h"
#include "tools/BevelTool.h"
#include "tools/ChangeAxesTool.h"
#include "tools/DimensionTool.h"
#include "tools/EraserTool.h"
#include "tools/ExtrudeTool.h"
#include "tools/FlipTool.h"
#include "tools/FreehandTool.h"
#include "tools/LineTool.h"
#include "tools/MeasureTool.h"
#include "tools/MoveTool.h"
#include "tools/OffsetTool.h"
#include "tools/OrbitTool.h"
#include "tools/PaintSource.h"
#include "tools/PaintTool.h"
#include "tools/PanTool.h"
#include "tools/PlacementTool.h"
#include "tools/RadialDrawingTool.h"
#include "tools/RectangleTool.h"
#include "tools/RotateTool.h"
#include "tools/ScaleTool.h"
#include "tools/SectionPlaneTool.h"
#include "tools/SelectTool.h"
#include "tools/SolidTool.h"
#include "tools/SweepTool.h"
#include "tools/TextTool.h"
#include "tools/TexturePositionTool.h"
#include "tools/ToolIcons.h"
#include "tools/Tools.h"
#include "tools/ZoomTool.h"

namespace tools {

namespace {

// Marks the tool as listed; a descriptor that bypasses this helper, as Position Texture does,
// keeps the default. Order and group start are filled in at registration.
ToolDescriptor Listed(ToolId id, const char* label, const char* shortcut) {
  ToolDescriptor descriptor;
  descriptor.id = id;
  descriptor.label = label;
  descriptor.shortcut = shortcut;
  descriptor.listed = true;
  return descriptor;
}

/// A listed tool's descriptor with the pictures its views show; made in place and never
/// moved, so the views stay valid.
struct PicturedDescriptor {
  // The icon has to be moved into the member before the views are taken. Views of the parameter
  // would refer to an object that is gone once the constructor returns.
  PicturedDescriptor(ToolId id, const char* label, const char* shortcut, ToolIcon made)
      : icon(std::move(made)), descriptor(Listed(id, label, shortcut)) {
    descriptor.icon = icon.IconView();
    descriptor.cursor = icon.CursorView();
  }
  // A copy's descriptor would still view the first object's icon. Declaring these also suppresses
  // the implicit moves, so the only way to make one is in place.
  PicturedDescriptor(const PicturedDescriptor&) = delete;
  PicturedDescriptor& operator=(const PicturedDescriptor&) = delete;

  // Declared before the descriptor so that it is built first and destroyed last; const keeps the
  // pictures from changing beneath the views.
  const ToolIcon icon;
  ToolDescriptor descriptor;
};

}  // namespace

// Each descriptor and its pictures are made once, on first use; order and group start stay 0.
const ToolDescriptor& SelectDescriptor() {
  // A local static is built on the first call, once even if threads race, and lives until the
  // program ends, so the returned reference can be kept. The text "Space" is only a label: the key
  // that works is the one in kRows, and the two have to be changed together.
  static const PicturedDescriptor made(3, "Select", "Space", MakePointerToolIcon("select", 5, 2.5));
  return made.descriptor;
}

const ToolDescriptor& EraserDescriptor() {
  // The id is written as a number here, where most tools use their class's kId. It must differ
  // from 0, which BuiltinToolForKey returns for "no tool".
  static const PicturedDescriptor made(6, "Eraser", "E", MakePointerToolIcon("eraser", 4, 20));
  return made.descriptor;
}

const ToolDescriptor& LineDescriptor() {
  static const PicturedDescriptor made(LineTool::kId, "Line", "L", MakePointerToolIcon("line", 4, 20));
  return made.descriptor;
}

const ToolDescriptor& FreehandDescriptor() {
  // An empty shortcut text goes with ToolKey::None in the tool's row.
  static const PicturedDescriptor made(FreehandTool::kId, "Freehand", "", MakePrecisionToolIcon("freehand"));
  return made.descriptor;
}

const ToolDescriptor& ArcDescriptor() {
  static const PicturedDescriptor made(ArcTool::kId, "Arc", "A", MakePrecisionToolIcon("arc"));
  return made.descriptor;
}

const ToolDescriptor& RectangleDescriptor() {
  static const PicturedDescriptor made(RectangleTool::kId, "Rectangle", "R", MakePrecisionToolIcon("rectangle"));
  return made.descriptor;
}

const ToolDescriptor& ExtrudeDescriptor() {
  static const PicturedDescriptor made(ExtrudeTool::kId, "Extrude", "P", MakePrecisionToolIcon("extrude"));
  return made.descriptor;
}

const ToolDescriptor& OffsetDescriptor() {
  static const PicturedDescriptor made(OffsetTool::kId, "Offset", "F", MakePrecisionToolIcon("offset"));
  return made.descriptor;
}

const ToolDescriptor& SweepDescriptor() {
  static const PicturedDescriptor made(SweepTool::kId, "Sweep", "", MakePrecisionToolIcon("sweep"));
  return made.descriptor;
}

const ToolDescriptor& CircleDescriptor() {
  static const PicturedDescriptor made(CircleTool::kId, "Circle", "C", MakePrecisionToolIcon("circle"));
  return made.descriptor;
}

const ToolDescriptor& PolygonDescriptor() {
  static const PicturedDescriptor made(PolygonTool::kId, "Polygon", "Y", MakePrecisionToolIcon("polygon"));
  return made.descriptor;
}

const ToolDescriptor& MeasureDescriptor() {
  static const PicturedDescriptor made(MeasureTool::kId, "Measure", "T", MakePrecisionToolIcon("measure"));
  return made.descriptor;
}

const ToolDescriptor& DimensionDescriptor() {
  static const PicturedDescriptor made(DimensionTool::kId, "Dimension", "", MakePrecisionToolIcon("dimension"));
  return made.descriptor;
}

const ToolDescriptor& FilletDescriptor() {
  // Fillet, Chamfer and Bevel are three entries for one class. This id and the profile the tool is
  // built with meet only in kRows, so a row must pair the matching two.
  static const PicturedDescriptor made(BevelTool::kFilletId, "Fillet", "", MakePrecisionToolIcon("fillet"));
  return made.descriptor;
}

const ToolDescriptor& ChamferDescriptor() {
  static const PicturedDescriptor made(BevelTool::kChamferId, "Chamfer", "", MakePrecisionToolIcon("chamfer"));
  return made.descriptor;
}

const ToolDescriptor& BevelDescriptor() {
  static const PicturedDescriptor made(BevelTool::kBevelId, "Bevel", "", MakePrecisionToolIcon("bevel"));
  return made.descriptor;
}

const ToolDescriptor& MoveDescriptor() {
  static const PicturedDescriptor made(MoveTool::kId, "Move", "M", MakePrecisionToolIcon("move"));
  return made.descriptor;
}

const ToolDescriptor& RotateDescriptor() {
  static const PicturedDescriptor made(RotateTool::kId, "Rotate", "Q", MakePrecisionToolIcon("rotate"));
  return made.descriptor;
}

const ToolDescriptor& ScaleDescriptor() {
  static const PicturedDescriptor made(ScaleTool::kId, "Scale", "S", MakePrecisionToolIcon("scale"));
  return made.descriptor;
}

const ToolDescriptor& FlipDescriptor() {
  static const PicturedDescriptor made(FlipTool::kId, "Flip", "", MakePrecisionToolIcon("flip"));
  return made.descriptor;
}

const ToolDescriptor& TextDescriptor() {
  static const PicturedDescriptor made(TextTool::kId, "Text", "", MakePrecisionToolIcon("text"));
  return made.descriptor;
}

const ToolDescriptor& SectionPlaneDescriptor() {
  static const PicturedDescriptor made(SectionPlaneTool::kId, "Section Plane", "",
                                       MakePrecisionToolIcon("section-plane"));
  return made.descriptor;
}

const ToolDescriptor& PaintDescriptor() {
  // Ids and rows are separate numberings: Paint has id 17 but stands in row 23, while id 23
  // belongs to Pick material in row 24.
  static const PicturedDescriptor made(17, "Paint", "B", MakePointerToolIcon("paint", 4, 20));
  return made.descriptor;
}

const ToolDescriptor& PickMaterialDescriptor() {
  // Shares its tool class with Paint; the flag passed by the factory tells them apart.
  static const PicturedDescriptor made(23, "Pick material", "", MakePointerToolIcon("material-picker", 4, 20));
  return made.descriptor;
}

const ToolDescriptor& PositionTextureDescriptor() {
  // Built without Listed or an icon, so it has no shortcut text or pictures and isn't marked as
  // listed. It is still registered through its row.
  static const ToolDescriptor descriptor = [] {
    ToolDescriptor d;
    d.id = TexturePositionTool::kId;
    d.label = "Position Texture";
    return d;
  }();
  return descriptor;
}

const ToolDescriptor& OrbitDescriptor() {
  // Orbit, Pan and Zoom take literal ids too, and these are unrelated to their places at the end
  // of the table.
  static const PicturedDescriptor made(1, "Orbit", "O", MakePointerToolIcon("orbit", 12, 12));
  return made.descriptor;
}

const ToolDescriptor& PanDescriptor() {
  static const PicturedDescriptor made(2, "Pan", "H", MakePointerToolIcon("pan", 14.6, 14.7));
  return made.descriptor;
}

const ToolDescriptor& ZoomDescriptor() {
  static const PicturedDescriptor made(7, "Zoom", "Z", MakePointerToolIcon("zoom", 10, 10));
  return made.descriptor;
}

namespace {

// The factories share one signature so that plain function pointers fit BuiltinRow::factory. Those
// that don't need the paint source leave the parameter unnamed.
std::unique_ptr<Tool> MakeEraser(PaintSource&) { return std::make_unique<EraserTool>(); }
std::unique_ptr<Tool> MakeSelect(PaintSource&) { return std::make_unique<SelectTool>(); }
std::unique_ptr<Tool> MakeLine(PaintSource&) { return std::make_unique<LineTool>(); }
std::unique_ptr<Tool> MakeFreehand(PaintSource&) { return std::make_unique<FreehandTool>(); }
std::unique_ptr<Tool> MakeArc(PaintSource&) { return std::make_unique<ArcTool>(); }
std::unique_ptr<Tool> MakeRectangle(PaintSource&) { return std::make_unique<RectangleTool>(); }
std::unique_ptr<Tool> MakeExtrude(PaintSource&) { return std::make_unique<ExtrudeTool>(); }
std::unique_ptr<Tool> MakeOffset(PaintSource&) { return std::make_unique<OffsetTool>(); }
std::unique_ptr<Tool> MakeSweep(PaintSource&) { return std::make_unique<SweepTool>(); }
std::unique_ptr<Tool> MakeCircle(PaintSource&) { return std::make_unique<CircleTool>(); }
std::unique_ptr<Tool> MakePolygon(PaintSource&) { return std::make_unique<PolygonTool>(); }
std::unique_ptr<Tool> MakeMeasure(PaintSource&) { return std::make_unique<MeasureTool>(); }
std::unique_ptr<Tool> MakeDimension(PaintSource&) { return std::make_unique<DimensionTool>(); }
// A plain function pointer can't carry an argument, so the profile is a template parameter and
// each profile gets a factory of its own.
template <model::BevelProfile profile>
std::unique_ptr<Tool> MakeBevel(PaintSource&) {
  return std::make_unique<BevelTool>(profile);
}
std::unique_ptr<Tool> MakeMove(PaintSource&) { return std::make_unique<MoveTool>(); }
std::unique_ptr<Tool> MakeRotate(PaintSource&) { return std::make_unique<RotateTool>(); }
std::unique_ptr<Tool> MakeScale(PaintSource&) { return std::make_unique<ScaleTool>(); }
std::unique_ptr<Tool> MakeFlip(PaintSource&) { return std::make_unique<FlipTool>(); }
std::unique_ptr<Tool> MakeText(PaintSource&) { return std::make_unique<TextTool>(); }
std::unique_ptr<Tool> MakeSectionPlane(PaintSource&) { return std::make_unique<SectionPlaneTool>(); }
std::unique_ptr<Tool> MakeChangeAxes(PaintSource&) { return std::make_unique<ChangeAxesTool>(); }
// Passes the address of the caller's source, not a copy. This and MakePickMaterial differ only in
// the flag.
std::unique_ptr<Tool> MakePaint(PaintSource& source) { return std::make_unique<PaintTool>(&source, false); }
std::unique_ptr<Tool> MakePickMaterial(PaintSource& source) { return std::make_unique<PaintTool>(&source, true); }
std::unique_ptr<Tool> MakeOrbit(PaintSource&) { return std::make_unique<OrbitTool>(); }
std::unique_ptr<Tool> MakePan(PaintSource&) { return std::make_unique<PanTool>(); }
std::unique_ptr<Tool> MakeZoom(PaintSource&) { return std::make_unique<ZoomTool>(); }
std::unique_ptr<Tool> MakePositionTexture(PaintSource&) { return std::make_unique<TexturePositionTool>(); }
// The row for this factory takes its descriptor from PasteTool, while the object made is a
// PlacementTool.
std::unique_ptr<Tool> MakePaste(PaintSource&) { return std::make_unique<PlacementTool>(); }
// As with MakeBevel, the operation is fixed at compile time so that each one has its own pointer
// for the table.
template <SolidOperation operation>
std::unique_ptr<Tool> MakeSolid(PaintSource&) {
  return std::make_unique<SolidTool>(operation);
}
template <SolidOperation operation>
const ToolDescriptor& SolidDescriptor() {
  // The enumerator's numeric value selects the descriptor, so renumbering SolidOperation must go
  // together with the descriptors in SolidTool.
  return SolidTool::Descriptor(static_cast<std::uint32_t>(operation));
}

/// One row of the built-in table; `row` is its place in the full table counted from 0 (the
/// descriptor's `order`, the tool bar order).
struct BuiltinRow {
  // Written out by hand and copied to the descriptor's order; nothing derives it from the
  // position, so inserting a row means renumbering those after it.
  std::int32_t row;
  // A function rather than a reference, which lets the table be constexpr while descriptors and
  // their icons wait for the first call.
  const ToolDescriptor& (*descriptor)();
  std::unique_ptr<Tool> (*factory)(PaintSource&);
  // Read only by BuiltinToolForKey. ToolKey::None marks a tool without a key and may repeat; any
  // other key should appear once, as the first match wins.
  ToolKey shortcut;
  // 1 on the first tool of a group, as on Line, Extrude, Fillet, Move, Measure and Orbit; copied
  // to the descriptor at registration.
  std::uint8_t startsGroup;
};

// The rows of the tools built so far, in table order.
constexpr BuiltinRow kRows[] = {
    {0, SelectDescriptor, MakeSelect, ToolKey::Space, 0},
    {1, EraserDescriptor, MakeEraser, ToolKey::E, 0},
    {2, LineDescriptor, MakeLine, ToolKey::L, 1},
    {3, FreehandDescriptor, MakeFreehand, ToolKey::None, 0},
    {4, ArcDescriptor, MakeArc, ToolKey::A, 0},
    {5, RectangleDescriptor, MakeRectangle, ToolKey::R, 0},
    {6, CircleDescriptor, MakeCircle, ToolKey::C, 0},
    {7, PolygonDescriptor, MakePolygon, ToolKey::Y, 0},
    {8, ExtrudeDescriptor, MakeExtrude, ToolKey::P, 1},
    {9, OffsetDescriptor, MakeOffset, ToolKey::F, 0},
    {10, SweepDescriptor, MakeSweep, ToolKey::None, 0},
    {11, FilletDescriptor, MakeBevel<model::BevelProfile::Fillet>, ToolKey::None, 1},
    {12, ChamferDescriptor, MakeBevel<model::BevelProfile::Chamfer>, ToolKey::None, 0},
    {13, BevelDescriptor, MakeBevel<model::BevelProfile::Bevel>, ToolKey::None, 0},
    {14, MoveDescriptor, MakeMove, ToolKey::M, 1},
    {15, RotateDescriptor, MakeRotate, ToolKey::Q, 0},
    {16, ScaleDescriptor, MakeScale, ToolKey::S, 0},
    {17, FlipDescriptor, MakeFlip, ToolKey::None, 0},
    {18, MeasureDescriptor, MakeMeasure, ToolKey::T, 1},
    {19, DimensionDescriptor, MakeDimension, ToolKey::None, 0},
    {20, TextDescriptor, MakeText, ToolKey::None, 0},
    {21, SectionPlaneDescriptor, MakeSectionPlane, ToolKey::None, 0},
    {22, ChangeAxesTool::Descriptor, MakeChangeAxes, ToolKey::None, 0},
    {23, PaintDescriptor, MakePaint, ToolKey::B, 0},
    {24, PickMaterialDescriptor, MakePickMaterial, ToolKey::None, 0},
    {25, SolidDescriptor<SolidOperation::Union>, MakeSolid<SolidOperation::Union>, ToolKey::None, 0},
    {26, SolidDescriptor<SolidOperation::Subtract>, MakeSolid<SolidOperation::Subtract>, ToolKey::None, 0},
    {27, SolidDescriptor<SolidOperation::Intersect>, MakeSolid<SolidOperation::Intersect>, ToolKey::None, 0},
    {28, SolidDescriptor<SolidOperation::Trim>, MakeSolid<SolidOperation::Trim>, ToolKey::None, 0},
    {29, SolidDescriptor<SolidOperation::Split>, MakeSolid<SolidOperation::Split>, ToolKey::None, 0},
    {30, SolidDescriptor<SolidOperation::OuterShell>, MakeSolid<SolidOperation::OuterShell>, ToolKey::None, 0},
    {31, PasteTool::Descriptor, MakePaste, ToolKey::None, 0},
    {32, PositionTextureDescriptor, MakePositionTexture, ToolKey::None, 0},
    {33, OrbitDescriptor, MakeOrbit, ToolKey::O, 1},
    {34, PanDescriptor, MakePan, ToolKey::H, 0},
    {35, ZoomDescriptor, MakeZoom, ToolKey::Z, 0},
};

}  // namespace

// Stops at the first tool that can't be registered and returns that error. Rows handled before it
// are not taken back here.
std::expected<void, ToolError> Tools::RegisterBuiltinTools(PaintSource& paintSource) {
  for (const BuiltinRow& row : kRows) {
    // A copy, so that order and group start don't alter the shared static. Picture views in the
    // copy still refer to the static's icon, which outlives it.
    ToolDescriptor descriptor = row.descriptor();
    descriptor.order = row.row;
    descriptor.startsGroup = row.startsGroup;
    // The factory runs for every row here, so tools exist from registration on and not only once
    // they are chosen.
    if (auto registered = Register(std::move(descriptor), row.factory(paintSource)); !registered) return registered;
  }
  return {};
}

ToolId BuiltinToolForKey(ToolKey key) {
  // Many rows hold ToolKey::None, so without this test a key that maps to none would pick
  // Freehand, the first such row.
  if (key == ToolKey::None) return 0;
  for (const BuiltinRow& row : kRows) {
    // For ToolKey::P the search stops at row 8 and returns ExtrudeTool::kId. The id comes from the
    // descriptor, not from the row number.
    if (row.shortcut == key) return row.descriptor().id;
  }
  return 0;
}

}  // namespace tools
