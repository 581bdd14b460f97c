// The inference kinds' labels, ids and point test, for all 36 values and those above.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "viewport/InferenceKinds.h"
#include "viewport/InputPoint.h"

namespace viewport::detail {
namespace {

// Runs one table of kind numbers through the label, id and point-kind functions, then gathers the
// rows marked as points into a 64-bit mask and compares it with a literal. The table checks the
// three functions row by row, while the mask states the whole set of point kinds at once, so a
// wrong flag in the table is caught even when the function agrees with it.
TEST(InferenceKindsTest, LabelsIdsAndPointKinds) {
  struct Case {
    std::uint32_t kind;
    const char* label;
    const char* id;
    bool point;
  };
  // Label and id are separate facts: kind 32 has an empty label but an id of its own, while the
  // numbers above 35 give the same label and id as kind 0.
  const Case cases[] = {
      {0, "", "none", false},
      {1, "Origin", "origin", true},
      {2, "Component Origin Point", "component_origin", false},
      {3, "Endpoint", "endpoint", true},
      {4, "Intersection", "intersection", true},
      {5, "Midpoint", "midpoint", true},
      {6, "Arc Midpoint", "arc_midpoint", false},
      {7, "On Edge", "on_edge", true},
      {8, "On Face", "on_face", true},
      {9, "Center", "center", false},
      {10, "Guide Point", "guide_point", true},
      {11, "On Line", "on_line", false},
      {12, "On Section", "on_section", true},
      {13, "Intersection with Hidden Section", "intersection_with_hidden_section", false},
      {14, "On Red Axis", "red_axis", false},
      {15, "On Green Axis", "green_axis", false},
      {16, "On Blue Axis", "blue_axis", false},
      {17, "From Point", "from_point", false},
      {18, "Through Point", "through_point", false},
      {19, "Parallel", "parallel", false},
      {20, "Extend Edge", "extend_edge", false},
      {21, "Perpendicular", "perpendicular", true},
      {22, "Perpendicular to Edge", "perpendicular_to_edge", false},
      {23, "Perpendicular to Face", "perpendicular_to_face", false},
      {24, "Tangent at Vertex", "tangent_at_vertex", false},
      {25, "Square", "square", false},
      {26, "Golden Section", "golden_section", false},
      {27, "Half Circle", "half_circle", false},
      {28, "Quarter Circle", "quarter_circle", false},
      {29, "Three-Quarter Circle", "three_quarter_circle", false},
      {30, "Arc Side and Center", "arc_side_and_center", false},
      {31, "Circle/Polygon Center", "circle_polygon_center", false},
      {32, "", "free", false},
      {33, "Equal Corner Distance", "equal_corner_distance", false},
      {34, "Tangent to Both Edges", "tangent_to_both_edges", false},
      {35, "Snap", "custom", true},
      // Values outside the enumeration.
      {36, "", "none", false},
      {37, "", "none", false},
      {64, "", "none", false},
      {67, "", "none", false},  // 67 mod 64 is a point kind's bit
      {0xFFFFFFFFu, "", "none", false},
  };
  std::uint64_t mask = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto kind = static_cast<InferenceKind>(c.kind);
    EXPECT_EQ(InferenceKindLabel(kind), c.label);
    // Wrapping the expected id in a string_view makes this a comparison of characters, not of
    // pointers.
    EXPECT_EQ(InferenceKindId(kind), std::string_view(c.id));
    EXPECT_EQ(IsPointInference(kind), c.point);
    // Reached only for rows marked as points, the highest being 35, so the shift stays below the
    // 64-bit width. The shifted one has to be 64 bits wide because bit 35 does not fit in 32.
    if (c.point) mask |= std::uint64_t{1} << c.kind;
  }
  // Bits 1, 3, 4, 5, 7, 8, 10, 12, 21 and 35. The low byte, for example, is 2 + 8 + 16 + 32 + 128
  // = 0xBA.
  EXPECT_EQ(mask, 0x8002015BAull);
}

}  // namespace
}  // namespace viewport::detail
