// The built-in table: its rows register in table order with their descriptors, whose functions
// make each descriptor and its pictures once; the shortcut
// lookup follows the table, a second registration stops at the first row, and a middle-button
// orbit during a Paint press leaves Paint without its press.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "support/AllocationProbe.h"
#include "tools/ArcTool.h"
#include "tools/BevelTool.h"
#include "tools/BuiltinTools.h"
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
#include "tools/PasteTool.h"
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
#include "viewport/View.h"

namespace tools {
namespace {

/// Paints red, with no material.
class RedPaint : public PaintSource {
 public:
  std::optional<PaintColor> CurrentPaint() const override { return PaintColor{1.0f, 0.0f, 0.0f, 1.0f}; }
  std::optional<model::Material> CurrentMaterial() const override { return std::nullopt; }
  std::optional<PaintRecord> CurrentPaintRecord() const override { return std::nullopt; }
};

// The solid tools share one descriptor function taking the operation index.
const ToolDescriptor& UnionDescriptor() { return SolidTool::Descriptor(0); }
// Each wrapper fixes one index, so the shared function fits the parameterless function pointer
// that the expectation tables store. Index i goes with tool id 29 + i: index 1 is Subtract with id
// 30, index 5 is Outer Shell with id 34. A change to the operation numbering has to be carried
// through here, in both tables and in the loop over the solid ids.
const ToolDescriptor& SubtractDescriptor() { return SolidTool::Descriptor(1); }
const ToolDescriptor& IntersectDescriptor() { return SolidTool::Descriptor(2); }
const ToolDescriptor& TrimDescriptor() { return SolidTool::Descriptor(3); }
const ToolDescriptor& SplitDescriptor() { return SolidTool::Descriptor(4); }
const ToolDescriptor& OuterShellDescriptor() { return SolidTool::Descriptor(5); }

// GoogleTest builds a new fixture for each test, so registration starts on a Tools object that no
// other test has touched. Member order matters: context is initialised from view, and paint, which
// the tests hand to RegisterBuiltinTools, is declared before tools and so destroyed after it. The
// binding starts empty, so tests on the plain fixture activate tools with no model bound.
struct BuiltinTable : ::testing::Test {
  viewport::View view;
  ToolContext context{view, std::nullopt};
  RedPaint paint;
  Tools tools;
};

// Compares the registered descriptors one by one with a hand-written list, so adding, removing or
// moving a built-in row means editing that list too.
TEST_F(BuiltinTable, ThePresentRowsRegisterInTableOrder) {
  ASSERT_TRUE(tools.RegisterBuiltinTools(paint).has_value());
  struct Row {
    ToolId id;
    std::string label;
    std::string shortcut;
    std::int32_t order;
    std::uint8_t startsGroup;
    // Function that makes the tool's own descriptor, called in the loop to compare the registered
    // copy with its source.
    const ToolDescriptor& (*descriptor)();
    // Defaults to true, so just the rows that are expected to be unlisted spell out a final false.
    bool listed = true;
  };
  // The order column equals the row's index, 0 to 35, while ids follow no order: Select is id 3 in
  // row 0 and Orbit is id 1 in row 33. Inserting a row therefore shifts the order of the rows
  // after it but leaves their ids alone. A 1 in the fifth column opens a group, as at Line,
  // Extrude, Fillet, Move, Measure and Orbit.
  const std::vector<Row> expected = {{3, "Select", "Space", 0, 0, SelectDescriptor},
                                     {6, "Eraser", "E", 1, 0, EraserDescriptor},
                                     {4, "Line", "L", 2, 1, LineDescriptor},
                                     {14, "Freehand", "", 3, 0, FreehandDescriptor},
                                     {18, "Arc", "A", 4, 0, ArcDescriptor},
                                     {5, "Rectangle", "R", 5, 0, RectangleDescriptor},
                                     {12, "Circle", "C", 6, 0, CircleDescriptor},
                                     {19, "Polygon", "Y", 7, 0, PolygonDescriptor},
                                     {8, "Extrude", "P", 8, 1, ExtrudeDescriptor},
                                     {16, "Offset", "F", 9, 0, OffsetDescriptor},
                                     {21, "Sweep", "", 10, 0, SweepDescriptor},
                                     {24, "Fillet", "", 11, 1, FilletDescriptor},
                                     {25, "Chamfer", "", 12, 0, ChamferDescriptor},
                                     {26, "Bevel", "", 13, 0, BevelDescriptor},
                                     {10, "Move", "M", 14, 1, MoveDescriptor},
                                     {11, "Rotate", "Q", 15, 0, RotateDescriptor},
                                     {13, "Scale", "S", 16, 0, ScaleDescriptor},
                                     {20, "Flip", "", 17, 0, FlipDescriptor},
                                     {9, "Measure", "T", 18, 1, MeasureDescriptor},
                                     {27, "Dimension", "", 19, 0, DimensionDescriptor},
                                     {28, "Text", "", 20, 0, TextDescriptor},
                                     {35, "Section Plane", "", 21, 0, SectionPlaneDescriptor},
                                     {22, "Change Axes", "", 22, 0, ChangeAxesTool::Descriptor, false},
                                     {17, "Paint", "B", 23, 0, PaintDescriptor},
                                     {23, "Pick material", "", 24, 0, PickMaterialDescriptor},
                                     {29, "Union", "", 25, 0, UnionDescriptor, false},
                                     {30, "Subtract", "", 26, 0, SubtractDescriptor, false},
                                     {31, "Intersect", "", 27, 0, IntersectDescriptor, false},
                                     {32, "Trim", "", 28, 0, TrimDescriptor, false},
                                     {33, "Split", "", 29, 0, SplitDescriptor, false},
                                     {34, "Outer Shell", "", 30, 0, OuterShellDescriptor, false},
                                     {15, "Paste", "", 31, 0, PasteTool::Descriptor, false},
                                     {36, "Position Texture", "", 32, 0, PositionTextureDescriptor, false},
                                     {1, "Orbit", "O", 33, 1, OrbitDescriptor},
                                     {2, "Pan", "H", 34, 0, PanDescriptor},
                                     {7, "Zoom", "Z", 35, 0, ZoomDescriptor}};
  const std::vector<const ToolDescriptor*> descriptors = tools.Descriptors();
  // Fatal on purpose: the loop indexes both lists with the same i, so a shorter descriptor list
  // would be read past its end.
  ASSERT_EQ(descriptors.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].label);
    const ToolDescriptor& d = *descriptors[i];
    EXPECT_EQ(d.id, expected[i].id);
    EXPECT_EQ(d.label, expected[i].label);
    EXPECT_EQ(d.shortcut, expected[i].shortcut);
    EXPECT_EQ(d.listed, expected[i].listed);
    EXPECT_EQ(d.order, expected[i].order);
    EXPECT_EQ(d.startsGroup, expected[i].startsGroup);
    // The registered copy shows the descriptor function's pictures.
    const ToolDescriptor& own = expected[i].descriptor();
    // Order and group are properties of the table row, filled in on the registered copy alone.
    // Line, for example, registers with order 2 and startsGroup 1, while LineDescriptor() itself
    // still reports 0 and 0.
    EXPECT_EQ(own.order, 0);
    EXPECT_EQ(own.startsGroup, 0);
    // Pointers are compared here, not pixel values: the registered copy has to point at the very
    // buffer its descriptor function uses, with no second set of pictures.
    EXPECT_EQ(d.icon.pixels, own.icon.pixels);
    EXPECT_EQ(d.cursor.pixels, own.cursor.pixels);
    EXPECT_EQ(d.cursor.hotSpotX, own.cursor.hotSpotX);
    EXPECT_EQ(d.cursor.hotSpotY, own.cursor.hotSpotY);
    // Being listed and having pictures go together. A listed row has a 48 wide icon and a 32 wide
    // cursor; an unlisted one, such as Paste, has a null icon pointer and zero widths.
    EXPECT_EQ(d.icon.pixels != nullptr, expected[i].listed);
    EXPECT_EQ(d.icon.width, expected[i].listed ? 48u : 0u);
    EXPECT_EQ(d.cursor.width, expected[i].listed ? 32u : 0u);
  }
  EXPECT_EQ(tools.ActiveToolId(), 0u);  // registering activates nothing
}

/// A descriptor function and what it should give.
struct DescriptorCase {
  const ToolDescriptor& (*descriptor)();
  ToolId id;
  const char* label;
  const char* shortcut;
  // Name handed to the icon builders, which can differ from the label: Pick material uses
  // "material-picker".
  const char* picture;  ///< empty: no pictures
  // Chooses the builder for the expected picture: true for MakePointerToolIcon, which takes a hot
  // spot, false for MakePrecisionToolIcon, which takes the name alone.
  bool pointer = false;
  // Read just for pointer cases; the others leave both coordinates at 0 and take their expected
  // hot spot from the built icon.
  double hotX = 0;
  double hotY = 0;
};

// Holds function pointers, so filling this list calls no descriptor function and builds no
// picture. It has the same 36 tools as the registration test but in a different sequence, which
// does no harm because neither test that walks it depends on table order.
const std::vector<DescriptorCase> kDescriptorCases = {
    {SelectDescriptor, 3, "Select", "Space", "select", true, 5, 2.5},
    {EraserDescriptor, 6, "Eraser", "E", "eraser", true, 4, 20},
    {LineDescriptor, 4, "Line", "L", "line", true, 4, 20},
    {FreehandDescriptor, 14, "Freehand", "", "freehand"},
    {ArcDescriptor, 18, "Arc", "A", "arc"},
    {RectangleDescriptor, 5, "Rectangle", "R", "rectangle"},
    {CircleDescriptor, 12, "Circle", "C", "circle"},
    {PolygonDescriptor, 19, "Polygon", "Y", "polygon"},
    {MeasureDescriptor, 9, "Measure", "T", "measure"},
    {DimensionDescriptor, 27, "Dimension", "", "dimension"},
    {ExtrudeDescriptor, 8, "Extrude", "P", "extrude"},
    {OffsetDescriptor, 16, "Offset", "F", "offset"},
    {SweepDescriptor, 21, "Sweep", "", "sweep"},
    {FilletDescriptor, 24, "Fillet", "", "fillet"},
    {ChamferDescriptor, 25, "Chamfer", "", "chamfer"},
    {BevelDescriptor, 26, "Bevel", "", "bevel"},
    {MoveDescriptor, 10, "Move", "M", "move"},
    {RotateDescriptor, 11, "Rotate", "Q", "rotate"},
    {ScaleDescriptor, 13, "Scale", "S", "scale"},
    {FlipDescriptor, 20, "Flip", "", "flip"},
    {TextDescriptor, 28, "Text", "", "text"},
    {SectionPlaneDescriptor, 35, "Section Plane", "", "section-plane"},
    {ChangeAxesTool::Descriptor, 22, "Change Axes", "", ""},
    {PaintDescriptor, 17, "Paint", "B", "paint", true, 4, 20},
    {PickMaterialDescriptor, 23, "Pick material", "", "material-picker", true, 4, 20},
    {PositionTextureDescriptor, 36, "Position Texture", "", ""},
    {UnionDescriptor, 29, "Union", "", ""},
    {SubtractDescriptor, 30, "Subtract", "", ""},
    {IntersectDescriptor, 31, "Intersect", "", ""},
    {TrimDescriptor, 32, "Trim", "", ""},
    {SplitDescriptor, 33, "Split", "", ""},
    {OuterShellDescriptor, 34, "Outer Shell", "", ""},
    {PasteTool::Descriptor, 15, "Paste", "", ""},
    {OrbitDescriptor, 1, "Orbit", "O", "orbit", true, 12, 12},
    {PanDescriptor, 2, "Pan", "H", "pan", true, 14.6, 14.7},
    {ZoomDescriptor, 7, "Zoom", "Z", "zoom", true, 10, 10},
};

// Checks the descriptor functions directly, without a Tools object, by rebuilding each picture and
// comparing the result with what the descriptor points at.
TEST(BuiltinDescriptors, EachShowsItsToolsOwnPicturesAndPointer) {
  for (const DescriptorCase& c : kDescriptorCases) {
    SCOPED_TRACE(c.label);
    const ToolDescriptor& d = c.descriptor();
    EXPECT_EQ(d.id, c.id);
    EXPECT_EQ(d.label, c.label);
    EXPECT_EQ(d.shortcut, c.shortcut);
    // Zero for each case, because the position is given at registration and not by the descriptor
    // function.
    EXPECT_EQ(d.order, 0);
    EXPECT_EQ(d.startsGroup, 0);
    // The string_view makes this a test of the text; comparing the const char pointers would
    // compare addresses instead.
    if (std::string_view(c.picture).empty()) {
      EXPECT_FALSE(d.listed);
      EXPECT_EQ(d.icon.pixels, nullptr);
      EXPECT_EQ(d.cursor.pixels, nullptr);
      EXPECT_EQ(d.cursor.width, 0u);
      EXPECT_EQ(d.cursor.hotSpotX, 0);
      // An unlisted tool has no picture name to build from, so the comparisons below cannot apply
      // to it.
      continue;
    }
    EXPECT_TRUE(d.listed);
    // A fresh build of the same picture in the same style gives the same pixels.
    const ToolIcon fresh =
        c.pointer ? MakePointerToolIcon(c.picture, c.hotX, c.hotY) : MakePrecisionToolIcon(c.picture);
    // Both pointers are checked fatally because std::equal reads through them further down.
    ASSERT_NE(d.icon.pixels, nullptr);
    ASSERT_NE(d.cursor.pixels, nullptr);
    EXPECT_EQ(d.icon.width, 48u);
    EXPECT_EQ(d.icon.height, 48u);
    EXPECT_EQ(d.cursor.width, 32u);
    EXPECT_EQ(d.cursor.height, 32u);
    // The length comes from the fresh buffer, and the descriptor's pixels are read for that many
    // elements. The size checks above tie the descriptor to the same 48 by 48 and 32 by 32
    // pictures.
    EXPECT_TRUE(std::equal(fresh.iconPixels.begin(), fresh.iconPixels.end(), d.icon.pixels));
    EXPECT_TRUE(std::equal(fresh.cursorPixels.begin(), fresh.cursorPixels.end(), d.cursor.pixels));
    // Compared with the fresh icon and not with c.hotX, since a precision case such as Arc keeps 0
    // there while its builder sets the hot spot itself.
    EXPECT_EQ(d.cursor.hotSpotX, fresh.hotSpotX);
    EXPECT_EQ(d.cursor.hotSpotY, fresh.hotSpotY);
  }
}

TEST(BuiltinDescriptors, ASecondCallGivesTheSameObjectAndBuildsNothing) {
  std::vector<const ToolDescriptor*> first;
  // This first pass makes sure that every descriptor has been built before any probe starts,
  // whichever tests ran earlier in the process. Without it, the loop below could measure a first
  // build.
  for (const DescriptorCase& c : kDescriptorCases) first.push_back(&c.descriptor());
  for (std::size_t i = 0; i < kDescriptorCases.size(); ++i) {
    SCOPED_TRACE(kDescriptorCases[i].label);
    const ToolDescriptor* again = nullptr;
    std::size_t largest = 0;
    {
      // The probe's scope covers the one call and the reading of its result. The trace text and
      // the expectations, which may allocate on their own account, stay outside it.
      const testing_support::AllocationProbe probe;
      again = &kDescriptorCases[i].descriptor();
      largest = probe.Largest();
    }
    // The same address shows that callers may keep the reference, as no new object is made for a
    // later call.
    EXPECT_EQ(again, first[i]);
    EXPECT_EQ(largest, 0u);
  }
  // The probe does see a build.
  const testing_support::AllocationProbe probe;
  // Control for the zeros above: a probe that noticed nothing would pass them all, so here a real
  // build must show an allocation at least as large as the icon's pixel count.
  const ToolIcon built = MakePointerToolIcon("line", 4, 20);
  EXPECT_GE(probe.Largest(), built.iconPixels.size());
}

TEST(BuiltinDescriptors, TheFirstCallsRaceSafely) {
  // Whichever thread comes first builds; all see the one descriptor and its pixels.
  std::vector<std::thread> threads;
  // One slot per thread, so the threads write to separate elements and need no lock. The array has
  // a fixed size and its elements do not move while the threads run.
  std::array<const ToolDescriptor*, 8> seen{};
  for (std::size_t t = 0; t < seen.size(); ++t) {
    // The index is captured by value because the loop goes on changing t after the thread starts.
    // Even slots ask for Rectangle and odd ones for Pan, giving four threads racing on each.
    threads.emplace_back([&seen, t] { seen[t] = t % 2 == 0 ? &RectangleDescriptor() : &PanDescriptor(); });
  }
  // Joining comes before any read of seen: it ends the writes and makes them visible to this
  // thread. Destroying a thread that is still joinable would also terminate the program.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < seen.size(); ++t) {
    EXPECT_EQ(seen[t], t % 2 == 0 ? &RectangleDescriptor() : &PanDescriptor());
  }
  EXPECT_NE(RectangleDescriptor().cursor.pixels, nullptr);
}

TEST_F(BuiltinTable, EachRowBuildsItsOwnToolOfItsClass) {
  ASSERT_TRUE(tools.RegisterBuiltinTools(paint).has_value());
  // Activates the id and returns the tool that is then current. It uses EXPECT because the ASSERT
  // macros return without a value and do not compile in a function that returns a pointer; a
  // failed activation is reported and the caller's cast check follows.
  const auto current = [&](ToolId id) {
    EXPECT_TRUE(tools.Activate(context, id).has_value());
    return tools.CurrentTool();
  };
  // dynamic_cast gives null for a tool of another class, so a row wired to the wrong class fails
  // here. Ids 17 and 23 share PaintTool and differ in object and picking mode. The first pointer
  // is used after the second activation, so a tool must outlive its turn as the current one.
  auto* paintTool = dynamic_cast<PaintTool*>(current(17));
  auto* picker = dynamic_cast<PaintTool*>(current(23));
  ASSERT_NE(paintTool, nullptr);
  ASSERT_NE(picker, nullptr);
  EXPECT_NE(paintTool, picker);
  EXPECT_FALSE(paintTool->IsPickingMaterial());
  EXPECT_TRUE(picker->IsPickingMaterial());
  EXPECT_NE(dynamic_cast<SelectTool*>(current(3)), nullptr);
  EXPECT_NE(dynamic_cast<LineTool*>(current(4)), nullptr);
  EXPECT_NE(dynamic_cast<EraserTool*>(current(6)), nullptr);
  EXPECT_NE(dynamic_cast<OrbitTool*>(current(1)), nullptr);
  EXPECT_NE(dynamic_cast<PanTool*>(current(2)), nullptr);
  EXPECT_NE(dynamic_cast<ZoomTool*>(current(7)), nullptr);
  EXPECT_NE(dynamic_cast<RectangleTool*>(current(5)), nullptr);
  EXPECT_NE(dynamic_cast<FreehandTool*>(current(14)), nullptr);
  auto* arc = dynamic_cast<ArcTool*>(current(18));
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->SegmentCount(), 24);
  EXPECT_NE(dynamic_cast<MeasureTool*>(current(9)), nullptr);
  EXPECT_NE(dynamic_cast<DimensionTool*>(current(27)), nullptr);
  EXPECT_NE(dynamic_cast<ExtrudeTool*>(current(8)), nullptr);
  EXPECT_NE(dynamic_cast<OffsetTool*>(current(16)), nullptr);
  EXPECT_NE(dynamic_cast<SweepTool*>(current(21)), nullptr);
  EXPECT_NE(dynamic_cast<MoveTool*>(current(10)), nullptr);
  EXPECT_NE(dynamic_cast<RotateTool*>(current(11)), nullptr);
  EXPECT_NE(dynamic_cast<ScaleTool*>(current(13)), nullptr);
  EXPECT_NE(dynamic_cast<FlipTool*>(current(20)), nullptr);
  EXPECT_NE(dynamic_cast<TextTool*>(current(28)), nullptr);
  EXPECT_NE(dynamic_cast<SectionPlaneTool*>(current(35)), nullptr);
  EXPECT_NE(dynamic_cast<ChangeAxesTool*>(current(22)), nullptr);
  // The three bevel rows make their own tool objects, each with its profile.
  for (const auto& [id, profile] :
       {std::pair{ToolId{24}, model::BevelProfile::Fillet}, std::pair{ToolId{25}, model::BevelProfile::Chamfer},
        std::pair{ToolId{26}, model::BevelProfile::Bevel}}) {
    // The class alone cannot tell these rows apart, as all three cast to BevelTool; the profile
    // shows whether id 24, 25 or 26 was wired correctly.
    auto* bevel = dynamic_cast<BevelTool*>(current(id));
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(bevel->CurrentSettings().profile, profile);
  }
  // The compiler may evaluate the two calls in either order, which is harmless because the
  // inequality is symmetric.
  EXPECT_NE(current(24), current(25));
  // Circle and Polygon are checked by class, by mode and by starting segment count: 24 for the
  // circle, 6 for the polygon.
  auto* circle = dynamic_cast<CircleTool*>(current(12));
  auto* polygon = dynamic_cast<PolygonTool*>(current(19));
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(polygon, nullptr);
  EXPECT_FALSE(circle->IsPolygon());
  EXPECT_EQ(circle->SegmentCount(), 24);
  EXPECT_TRUE(polygon->IsPolygon());
  EXPECT_EQ(polygon->SegmentCount(), 6);
  // Runs through ids 29 to 34 and expects the operation's numeric value to equal the offset: index
  // 3 activates id 32, Trim, whose operation must convert to 3.
  for (std::uint32_t index = 0; index < 6; ++index) {
    auto* solid = dynamic_cast<SolidTool*>(current(29 + index));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(solid->Operation()), index);
  }
  EXPECT_NE(dynamic_cast<PasteTool*>(current(15)), nullptr);
  auto* positioning = dynamic_cast<TexturePositionTool*>(current(36));
  ASSERT_NE(positioning, nullptr);
  EXPECT_EQ(positioning->Mode(), 1u);
}

TEST_F(BuiltinTable, RegisteringTwiceStopsAtTheFirstRow) {
  ASSERT_TRUE(tools.RegisterBuiltinTools(paint).has_value());
  const std::size_t rows = tools.Descriptors().size();
  const auto again = tools.RegisterBuiltinTools(paint);
  ASSERT_FALSE(again.has_value());
  // The first row is Select, whose id 3 is already present, so the second run is refused before it
  // adds anything. The whole error is compared, so a change to the message text fails here as
  // well.
  EXPECT_EQ(again.error(), (ToolError{1, "tool ID is already registered"}));
  EXPECT_EQ(tools.Descriptors().size(), rows);
}

TEST_F(BuiltinTable, RegistrationStopsAtTheFirstRefusedRowKeepingTheRowsBefore) {
  // Orbit's id is taken: the rows before it stay registered, Pan and Zoom are not reached.
  ToolDescriptor taken;
  // Id 1 belongs to row 33, late in the table, so 33 built-in rows are registered before the clash
  // and two, Pan and Zoom, come after it.
  taken.id = 1;
  taken.label = "Taken";
  ASSERT_TRUE(tools.Register(taken, std::make_unique<OrbitTool>()).has_value());
  const auto registered = tools.RegisterBuiltinTools(paint);
  ASSERT_FALSE(registered.has_value());
  EXPECT_EQ(registered.error().code, 1u);
  // A sample of the earlier rows, up to Paint and Pick material in rows 23 and 24: a refused row
  // does not roll back what was registered before it.
  EXPECT_NE(tools.FindDescriptor(3), nullptr);
  EXPECT_NE(tools.FindDescriptor(4), nullptr);
  EXPECT_NE(tools.FindDescriptor(5), nullptr);
  EXPECT_NE(tools.FindDescriptor(12), nullptr);
  EXPECT_NE(tools.FindDescriptor(19), nullptr);
  EXPECT_NE(tools.FindDescriptor(17), nullptr);
  EXPECT_NE(tools.FindDescriptor(23), nullptr);
  // The label shows that the earlier registration was kept and not overwritten by the built-in
  // Orbit.
  EXPECT_EQ(tools.FindDescriptor(1)->label, "Taken");
  EXPECT_EQ(tools.FindDescriptor(2), nullptr);
  EXPECT_EQ(tools.FindDescriptor(7), nullptr);
}

// Calls the free function with no Tools object, so the lookup needs no registration first.
TEST(BuiltinToolForKey, MapsThePresentRowsShortcutsAndNothingElse) {
  // Written out by hand, separate from the shortcut strings in the descriptor tests. A new or
  // changed shortcut has to be entered here as well as there.
  const std::map<ToolKey, ToolId> shortcuts = {
      {ToolKey::L, 4}, {ToolKey::R, 5},  {ToolKey::C, 12}, {ToolKey::Y, 19},    {ToolKey::B, 17}, {ToolKey::O, 1},
      {ToolKey::Z, 7}, {ToolKey::E, 6},  {ToolKey::H, 2},  {ToolKey::Space, 3}, {ToolKey::A, 18}, {ToolKey::T, 9},
      {ToolKey::P, 8}, {ToolKey::Q, 11}, {ToolKey::F, 16}, {ToolKey::S, 13}, {ToolKey::M, 10}};
  // Goes through the raw values 0 to 41 so that keys without a tool are tried too and must give 0,
  // the same value ActiveToolId reports when nothing is active. A key numbered above 41 is covered
  // only if this limit is raised.
  for (std::uint32_t value = 0; value <= 41; ++value) {
    const auto key = static_cast<ToolKey>(value);
    const auto it = shortcuts.find(key);
    EXPECT_EQ(BuiltinToolForKey(key), it == shortcuts.end() ? 0u : it->second) << "key " << value;
  }
}

// A square face at z = 0 seen from above, bound to the view; the Paint tool active.
struct PaintUnderOrbit : BuiltinTable {
  // Initialisers run in declaration order and each builds on the one before: root is taken from
  // model and selection from root. Reordering these members would read one that is not yet built.
  model::Model model = Build();
  model::InstancePath root = *model::InstancePath::Root(model);
  model::Selection selection{root};
  cgmath::Point2<float> faceCentre{};

  // Static because it runs as a member initialiser, while the fixture is still under construction,
  // and needs none of its state.
  static model::Model Build() {
    model::ModelBuilder builder = model::testing::MakeBuilder();
    // The face spans -2 to 2 in x and y at z = 0, so the origin is its centre and a press there is
    // well away from its edges.
    model::testing::AddPolygonFace(builder, builder.RootContext(), model::testing::Rectangle(-2, -2, 2, 2, 0));
    return std::move(*builder.Finish());
  }

  void SetUp() override {
    // Camera, size and model are set before the projection below, which turns the origin into the
    // screen point that the tests press on.
    view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    ASSERT_TRUE(view.BindModel(model).has_value());
    // Gives the context the model to edit, before Paint is activated.
    context.binding = EditBinding{model, selection, root};
    faceCentre = *view.ProjectToScreen({0, 0, 0});
    ASSERT_TRUE(tools.RegisterBuiltinTools(paint).has_value());
    ASSERT_TRUE(tools.Activate(context, 17).has_value());
  }

  // What the session does with a middle press and release: push Orbit, then dispatch; the
  // release is dispatched, then Orbit is popped.
  void MiddlePress() {
    ASSERT_TRUE(tools.PushTemporary(context, 1).has_value());
    ASSERT_TRUE(tools.PointerDown(context, kMiddleButton, 0, faceCentre).has_value());
    EXPECT_EQ(tools.CurrentToolId(), 1u);
    EXPECT_TRUE(tools.IsPointerCaptured());
  }
  void MiddleRelease() {
    ASSERT_TRUE(tools.PointerUp(context, kMiddleButton, 0, faceCentre).has_value());
    ASSERT_TRUE(tools.PopTemporary(context).has_value());
    // Back to Paint without a new Activate call: the push covered the active tool for a while and
    // did not replace it.
    EXPECT_EQ(tools.CurrentToolId(), 17u);
  }
};

TEST_F(PaintUnderOrbit, AMiddleOrbitDuringAPaintPressDropsThePress) {
  enum class Releases { NoOrbit, MiddleThenLeft, LeftThenMiddle };
  // The case without an orbit is the control: the same press and release must paint when nothing
  // comes between them, or the two negative cases would prove nothing.
  struct Case {
    Releases order;
    bool paints;
  };
  for (const Case c :
       {Case{Releases::NoOrbit, true}, Case{Releases::MiddleThenLeft, false}, Case{Releases::LeftThenMiddle, false}}) {
    SCOPED_TRACE(static_cast<int>(c.order));
    // Read afresh for each case, because they share one model and the painting case changes its
    // revision.
    const std::uint64_t revision = model.GetRevision();
    ASSERT_TRUE(tools.PointerDown(context, kLeftButton, 0, faceCentre).has_value());
    ASSERT_TRUE(tools.IsPointerCaptured());
    // Optional because the answer is assigned in one of three branches. In the checks below,
    // leftRelease->has_value() asks the answer inside whether the call succeeded, not whether the
    // optional is filled.
    std::optional<ToolAnswer> leftRelease;
    if (c.order == Releases::NoOrbit) {
      leftRelease = tools.PointerUp(context, kLeftButton, 0, faceCentre);
    } else {
      MiddlePress();
      if (c.order == Releases::LeftThenMiddle) {
        // The middle button holds the capture: the left release reaches no tool.
        leftRelease = tools.PointerUp(context, kLeftButton, 0, faceCentre);
        ASSERT_TRUE(leftRelease->has_value());
        EXPECT_FALSE((*leftRelease)->handled);
        MiddleRelease();
      } else {
        MiddleRelease();
        leftRelease = tools.PointerUp(context, kLeftButton, 0, faceCentre);
      }
    }
    ASSERT_TRUE(leftRelease->has_value());
    // Painting must show in two places, a change set in the answer and a new model revision; a
    // dropped press must leave both untouched.
    EXPECT_EQ((*leftRelease)->changeSet.has_value(), c.paints);
    EXPECT_EQ(model.GetRevision() != revision, c.paints);
    EXPECT_FALSE(tools.IsPointerCaptured());
    if (!c.paints) {
      // Not left pressed after Resume: the next release alone paints nothing either.
      const ToolAnswer stray = tools.PointerUp(context, kLeftButton, 0, faceCentre);
      ASSERT_TRUE(stray.has_value());
      EXPECT_FALSE(stray->changeSet.has_value());
      EXPECT_EQ(model.GetRevision(), revision);
    }
  }
}

// Escape mid-orbit: Orbit is cancelled and popped, Paint is current again without its press,
// and the middle release that follows reaches Paint, which ignores it.
TEST_F(PaintUnderOrbit, EscapeWithOrbitPushedOverPaint) {
  const std::uint64_t revision = model.GetRevision();
  ASSERT_TRUE(tools.PointerDown(context, kLeftButton, 0, faceCentre).has_value());
  MiddlePress();
  // The left button is still down from the Paint press, but the move goes to Orbit, which holds
  // the capture.
  const ToolAnswer move = tools.PointerMove(context, 0, {faceCentre.x + 40.0f, faceCentre.y + 40.0f});
  ASSERT_TRUE(move.has_value());
  EXPECT_TRUE(move->handled);  // Orbit is dragging

  const ToolAnswer escape = tools.KeyDown(context, ToolKey::Escape, false, 0);
  ASSERT_TRUE(escape.has_value());
  EXPECT_TRUE(escape->handled);
  // CurrentToolId was 1 while Orbit was pushed. Now both ids read 17, so Escape removed the pushed
  // tool and left the active one in place.
  EXPECT_EQ(tools.CurrentToolId(), 17u);
  EXPECT_EQ(tools.ActiveToolId(), 17u);
  EXPECT_FALSE(tools.IsPointerCaptured());

  const ToolAnswer middleUp = tools.PointerUp(context, kMiddleButton, 0, faceCentre);
  ASSERT_TRUE(middleUp.has_value());
  EXPECT_FALSE(middleUp->handled);
  // Escape has already popped Orbit, so a second pop is refused with code 4. Code that pops on the
  // middle release must expect this answer after an Escape.
  EXPECT_EQ(tools.PopTemporary(context).error().code, 4u);
  const ToolAnswer leftUp = tools.PointerUp(context, kLeftButton, 0, faceCentre);
  ASSERT_TRUE(leftUp.has_value());
  EXPECT_FALSE(leftUp->changeSet.has_value());
  // Unchanged over the whole sequence: the orbit, the Escape and both late releases leave the
  // model as it was.
  EXPECT_EQ(model.GetRevision(), revision);
}

}  // namespace
}  // namespace tools
