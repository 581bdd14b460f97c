// Building 3D text: refusals in order before any model is made, letters as faces with their
// counters as holes, areas against an independent reference, component naming and settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "application/Text3d.h"
#include "application/support/Text3dSupport.h"
#include "model/Solids.h"

namespace application::testing {
namespace {

// Axis indices for FacesInPlane, which takes an axis and the coordinate the faces must have on it.
constexpr int kZ = 2;
constexpr int kY = 1;

TEST(PlaceText3d, RefusesBadOptionsInOrder) {
  // The id is looked up on the machine, so the test needs the font installed and says so if it is
  // missing.
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value()) << "install fonts-dejavu-core";
  // Comparisons with NaN are false, so a plain check for height <= 0 would let it through.
  // Infinity is greater than zero and needs a check of its own too.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string height = "3D text needs a height greater than zero";
  const std::string depth = "3D text needs a depth of zero or more";
  const std::string visible = "3D text needs at least one visible character";
  struct Case {
    const char* name;
    Text3dOptions options;
    std::string message;
  };
  // Rows with two faults fix the order of the checks: height before depth, and the font before the
  // text. For the missing font, the name in the message comes from the last two parts of the id,
  // so "system/Nowhere/Regular" reads "Nowhere Regular".
  const Case cases[] = {
      {"height 0", Options("A", 0.0, 0.1, false, *font), height},
      {"height 0 and depth -1", Options("A", 0.0, -1.0, false, *font), height},
      {"height NaN", Options("A", nan, 0.1, false, *font), height},
      {"height infinite", Options("A", inf, 0.1, false, *font), height},
      {"depth -1", Options("A", 1.0, -1.0, false, *font), depth},
      {"depth NaN", Options("A", 1.0, nan, false, *font), depth},
      {"missing font before blank text", Options("  ", 1.0, 0.1, false, "system/Nowhere/Regular"),
       "The font Nowhere Regular isn't installed on this computer. Choose another font to edit the text."},
      {"only spaces", Options("   ", 1.0, 0.1, false, *font), visible},
      {"empty", Options("", 1.0, 0.1, false, *font), visible},
  };
  // Const, so building can look at the document but not add to it; the result is pasted in a
  // separate step.
  const model::Model document = model::Model::CreateEmpty();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto built = PlaceText3d(c.options, document, Text3dForm::Component);
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error(), (document::DocumentError{document::DocumentErrorCode::kFailed, c.message}));
  }
  // Negative zero equals zero in a comparison, so it counts as a valid depth for flat text.
  EXPECT_TRUE(PlaceText3d(Options("A", 1.0, -0.0, false, *font), document, Text3dForm::Elements).has_value());
}

// Flat "Ag": the A left of the g, each one face whose counter is a hole, no face filling a
// counter, every point in z = 0.
TEST(PlaceText3d, LettersBecomeFacesWithTheirCountersAsHoles) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value()) << "install fonts-dejavu-core";
  // The areas are computed from the font file outside this program, one per letter in the order of
  // the text and for the same height of 1.
  const std::vector<double> reference = ReferenceGlyphAreas(DejaVuSansFile(), "Ag", 1.0);
  ASSERT_EQ(reference.size(), 2u) << "install python3-fonttools (Debian's /usr/bin/python3)";

  model::Model document = model::Model::CreateEmpty();
  const auto built = PlaceText3d(Options("Ag", 1.0, 0.0, false, *font), document, Text3dForm::Elements);
  ASSERT_TRUE(built.has_value()) << built.error().message;
  PasteIntoRoot(document, *built);
  const model::Entities root = document.RootContext();
  std::vector<model::Face> faces = root.Faces();
  ASSERT_EQ(faces.size(), 2u);
  // Faces come in no promised order, so they are sorted from left to right to match the reference.
  // One point of each outline is enough, as the whole A lies left of the g.
  std::ranges::sort(faces, [](const model::Face& a, const model::Face& b) {
    return a.OuterLoop().EdgeUses().front().Start().Position().x < b.OuterLoop().EdgeUses().front().Start().Position().x;
  });
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "A" : "g");
    // One outer loop and one hole: both letters have exactly one counter.
    EXPECT_EQ(faces[i].Loops().size(), 2u);
    // The tolerance is half a percent of the reference area, so it scales with the letter: an area
    // of 0.4 may be off by 0.002.
    EXPECT_NEAR(faces[i].Area(Transform::Identity()), reference[i], 0.005 * reference[i]);
  }
  // A third face in this plane would be one that fills a counter.
  EXPECT_EQ(FacesInPlane(root, kZ, 0.0).size(), 2u);
  for (const model::Edge& edge : root.Edges()) {
    EXPECT_FALSE(edge.IsSoft());  // flat text has no walls
  }
}

TEST(PlaceText3d, UprightTextStandsInTheXzPlaneWithDescendersBelowGround) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value());
  model::Model document = model::Model::CreateEmpty();
  // The line break puts the g on a second line, below the A.
  const auto built = PlaceText3d(Options("A\ng", 1.0, 0.0, true, *font), document, Text3dForm::Elements);
  ASSERT_TRUE(built.has_value()) << built.error().message;
  PasteIntoRoot(document, *built);
  const model::Entities root = document.RootContext();
  // Both counts being equal means that no face lies outside the plane y = 0.
  EXPECT_EQ(FacesInPlane(root, kY, 0.0).size(), root.Faces().size());
  // Starting at 0 is enough, since only points below the ground matter here.
  double lowest = 0.0;
  for (const model::Vertex& vertex : root.Vertices()) lowest = std::min(lowest, vertex.Position().z);
  EXPECT_LT(lowest, -1.0);  // the g of the second line hangs below its baseline, a line height down
}

TEST(PlaceText3d, AComponentTakesTheFirstFreeNameAndCarriesItsSettings) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value());
  const Text3dOptions options = Options("Ag", 1.0, 0.1, false, *font);
  // Compared as exact text, so the order of the keys and the way numbers are written count: the
  // height must read 1.0 and not 1.
  const std::string stored =
      R"({"depth":0.1,"font":")" + *font + R"(","height":1.0,"text":"Ag","upright":false,"version":1})";
  model::Model document = model::Model::CreateEmpty();
  // All three passes use the same document, so each finds the earlier names taken. Numbering
  // starts at (2), and there is no (1).
  const std::string names[] = {"3D Text", "3D Text (2)", "3D Text (3)"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto built = PlaceText3d(options, document, Text3dForm::Component);
    ASSERT_TRUE(built.has_value()) << built.error().message;
    const std::vector<model::DrawingElement> pasted = PasteIntoRoot(document, *built);
    ASSERT_EQ(pasted.size(), 1u);
    // The kind has to be checked before the element is wrapped as a component instance below.
    ASSERT_EQ(pasted[0].Kind(), model::EntityKind::ComponentInstance);
    const model::ComponentDefinition definition =
        model::ComponentInstance(pasted[0].State(), pasted[0].Id(), model::EntityKind::ComponentInstance).Definition();
    EXPECT_EQ(definition.Name(), name);
    EXPECT_EQ(definition.PluginData(kText3dPluginId), stored);
    // The stored text is also read back, and must give the same options that were used for
    // building.
    EXPECT_EQ(ReadText3dSettings(definition), options);
    // With a depth of 0.1 there is one face per letter at z = 0.1, so two for "Ag".
    EXPECT_EQ(FacesInPlane(definition.Entities(), kZ, 0.1).size(), 2u);
    // The walls and both ends must close completely around the letters and their counters.
    EXPECT_TRUE(model::IsSolid(definition.Entities()));
  }
}

}  // namespace
}  // namespace application::testing
