// Extruded 3D text: closed, consistently oriented solids of the letters' area times the
// depth between the text plane and the depth, counters as holes front and back, and the
// walls of curved letters softened where neighbouring walls meet gently.
#include <gtest/gtest.h>

#include <cmath>

#include "application/Text3d.h"
#include "application/support/Text3dSupport.h"

namespace application::testing {
namespace {

// Normals less than 0.6 radians apart, about 34 degrees, have a dot product above this value.
constexpr double kSoftWallCosine = 0.8253356149096783;  // cos 0.6

/// Every edge bounds exactly two faces, one running it forward and one backward.
bool IsClosedAndOriented(const model::Entities& context) {
  // Counts how the loops of both faces run along each edge. Two faces that both run it forward
  // give 2 and 0, which means one of them is turned the wrong way round.
  for (const model::Edge& edge : context.Edges()) {
    const std::vector<model::Face> faces = edge.Faces();
    if (faces.size() != 2) return false;
    int forward = 0;
    int backward = 0;
    for (const model::Face& face : faces) {
      for (const model::Loop& loop : face.Loops()) {
        for (const model::EdgeUse& use : loop.EdgeUses()) {
          if (use.Edge() == edge) ++(use.IsReversed() ? backward : forward);
        }
      }
    }
    if (forward != 1 || backward != 1) return false;
  }
  // With no edges the loop finds nothing wrong, so an empty context has to be refused here or a
  // text that built nothing would pass.
  return !context.Edges().empty();
}

/// The volume the faces enclose, from their loops (holes run the other way and subtract).
double SignedVolume(const model::Entities& context) {
  // Splits each loop into a fan of triangles from its first vertex and adds up a · (b × c), six
  // times the signed volume of the tetrahedron each forms with the origin. The triangle (1,0,0),
  // (0,1,0), (0,0,1) adds 1, so a volume of 1/6. The sum is independent of the origin only for a
  // closed surface, and is positive when the faces point outward.
  double six = 0.0;
  for (const model::Face& face : context.Faces()) {
    for (const model::Loop& loop : face.Loops()) {
      const std::vector<model::EdgeUse> uses = loop.EdgeUses();
      const Point a = uses.front().Start().Position();
      // A loop of n edges gives n - 2 triangles. In a concave outline some of them run backward
      // and subtract what the others cover too much.
      for (std::size_t i = 1; i + 1 < uses.size(); ++i) {
        const Point b = uses[i].Start().Position();
        const Point c = uses[i + 1].Start().Position();
        six += cgmath::Dot(a.AsVector(), cgmath::Cross(b.AsVector(), c.AsVector()));
      }
    }
  }
  return six / 6.0;
}

struct Built {
  model::Model document = model::Model::CreateEmpty();
  model::Entities inside;
};

// Places the text in a new model and gives access to the geometry inside its definition. If the
// build fails, the test is marked as failed and the contents stay a default handle.
Built PlaceComponent(const Text3dOptions& options) {
  Built built;
  const auto snapshot = PlaceText3d(options, built.document, Text3dForm::Component);
  EXPECT_TRUE(snapshot.has_value()) << snapshot.error().message;
  if (!snapshot) return built;
  const std::vector<model::DrawingElement> pasted = PasteIntoRoot(built.document, *snapshot);
  const model::ComponentInstance instance(pasted.at(0).State(), pasted.at(0).Id(), model::EntityKind::ComponentInstance);
  built.inside = instance.Definition().Entities();
  return built;
}

TEST(Text3dSolids, AgExtrudesIntoClosedSolidsWithItsCountersAsHoles) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value()) << "install fonts-dejavu-core";
  // The expected areas are measured from the font file, one per letter in text order, and not by
  // the code under test.
  const std::vector<double> reference = ReferenceGlyphAreas(DejaVuSansFile(), "Ag", 1.0);
  ASSERT_EQ(reference.size(), 2u) << "install python3-fonttools (Debian's /usr/bin/python3)";
  const double depth = 0.1;
  const Built built = PlaceComponent(Options("Ag", 1.0, depth, false, *font));
  const model::Entities& inside = built.inside;

  EXPECT_TRUE(IsClosedAndOriented(inside));
  const double letters = reference[0] + reference[1];
  // The tolerance is half a percent of the expected volume, which leaves room for curves made of
  // short straight edges.
  EXPECT_NEAR(SignedVolume(inside), letters * depth, 0.005 * letters * depth);
  for (const model::Vertex& vertex : inside.Vertices()) {
    // No tolerance here: the vertices have to lie between the two planes exactly, not merely close
    // to them.
    EXPECT_GE(vertex.Position().z, 0.0);
    EXPECT_LE(vertex.Position().z, depth);
  }
  for (const double z : {0.0, depth}) {
    SCOPED_TRACE(z);
    std::vector<model::Face> faces = FacesInPlane(inside, 2, z);
    ASSERT_EQ(faces.size(), 2u);
    // The order of the faces isn't relied on. The A stands left of the g, so sorting by the x of a
    // point on each outline matches the faces to the reference areas.
    std::ranges::sort(faces, [](const model::Face& a, const model::Face& b) {
      return a.OuterLoop().EdgeUses().front().Start().Position().x <
             b.OuterLoop().EdgeUses().front().Start().Position().x;
    });
    for (std::size_t i = 0; i < 2; ++i) {
      // One outer loop and one counter, for the A and the g alike.
      EXPECT_EQ(faces[i].Loops().size(), 2u);
      EXPECT_NEAR(faces[i].Area(Transform::Identity()), reference[i], 0.005 * reference[i]);
    }
  }
}

TEST(Text3dSolids, CurvedWallsAreSoftStraightCornersAndRimsStayHard) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value());
  const Built built = PlaceComponent(Options("gA", 1.0, 0.1, false, *font));
  std::size_t soft = 0;
  for (const model::Edge& edge : built.inside.Edges()) {
    const std::vector<model::Face> faces = edge.Faces();
    ASSERT_EQ(faces.size(), 2u);
    const auto a = faces[0].Normal();
    const auto b = faces[1].Normal();
    ASSERT_TRUE(a && b);
    // Flat text is extruded along z, so walls have normals without a z part. An edge between a
    // wall and the front or back face fails this test and has to stay hard.
    const bool walls = std::abs(a->z) <= 1e-9 && std::abs(b->z) <= 1e-9;
    const bool gentle = cgmath::Dot(*a, *b) > kSoftWallCosine;
    // Compared for equality, so a soft edge where none belongs fails just like a missing one.
    EXPECT_EQ(edge.IsSoft(), walls && gentle);
    EXPECT_EQ(edge.IsSmooth(), walls && gentle);
    soft += edge.IsSoft() ? 1 : 0;
  }
  // Without a single soft edge, the checks above would hold even if nothing were ever softened.
  EXPECT_GT(soft, 0u);  // the g is round
}

TEST(Text3dSolids, UprightTextGrowsTowardPlusY) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value());
  const Built built = PlaceComponent(Options("Og", 0.5, 0.2, true, *font));
  EXPECT_TRUE(IsClosedAndOriented(built.inside));
  // A positive volume shows that the faces point outward; the check above would also accept a
  // solid turned inside out.
  EXPECT_GT(SignedVolume(built.inside), 0.0);
  // Starting from zero, this changes only if some vertex lies below the baseline.
  double lowest = 0.0;
  for (const model::Vertex& vertex : built.inside.Vertices()) {
    EXPECT_GE(vertex.Position().y, 0.0);
    EXPECT_LE(vertex.Position().y, 0.2);
    lowest = std::min(lowest, vertex.Position().z);
  }
  EXPECT_LT(lowest, 0.0);  // the g's descender goes below the ground
}

TEST(Text3dSolids, EditingRebuildsTheSolidsInEveryInstance) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value());
  Built built = PlaceComponent(Options("Ag", 1.0, 0.1, false, *font));
  const model::ComponentDefinition definition = built.document.Definitions().front();
  // The depth changes along with the wording, so the front face is looked for at 0.05 below and
  // not at the old 0.1.
  ASSERT_TRUE(EditText3d(built.document, definition, Options("B", 1.0, 0.05, false, *font)).has_value());
  EXPECT_TRUE(IsClosedAndOriented(definition.Entities()));
  const std::vector<model::Face> front = FacesInPlane(definition.Entities(), 2, 0.05);
  ASSERT_EQ(front.size(), 1u);
  EXPECT_EQ(front[0].Loops().size(), 3u);
}

}  // namespace
}  // namespace application::testing
