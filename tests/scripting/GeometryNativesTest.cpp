// Drawing edges and faces from scripts, and the polyline edge collector.
#include <gtest/gtest.h>

#include <random>

#include "cgmath/Affine3.h"
#include "scripting/src/natives/PolylineEdges.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::ScriptingTest;

// Runs script text through the fixture's console and compares what it prints, or the first line of
// the error, with an expected string. The script tests build geometry inside a named operation,
// then check the result in the printed text or in the host's model. Tests that run several scripts
// give each a fresh host, so geometry from one cannot change the counts or areas seen by the next.
// The last test works on the model directly and compares two ways of collecting the edges on a
// polyline.
class GeometryNativesTest : public ScriptingTest {
 protected:
  // Folds success and failure into one string. A printed result keeps its trailing newline, while
  // an error is cut before its first one, so expected values ending in "\n" also assert that the
  // script succeeded. A message without a newline is returned whole, because find then yields
  // npos.
  std::string Outcome(const std::string& text) {
    const auto ran = Console(text);
    if (ran) return runtime_.ConsoleText();
    return ran.error().message.substr(0, ran.error().message.find('\n'));
  }
};

// A box of 1 by 2 by 3. Each outline is wound so that its normal points outward: the first, at z =
// 0, runs clockwise seen from above and so faces −z. The script leaves `e` and `faces` declared
// for text appended to it.
constexpr const char* kBox =
    "const e = plenora.activeModel.entities;\n"
    "const faces = plenora.activeModel.operation('Box', () => [\n"
    "  e.addFace([[0, 0, 0], [0, 2, 0], [1, 2, 0], [1, 0, 0]]),\n"
    "  e.addFace([[0, 0, 3], [1, 0, 3], [1, 2, 3], [0, 2, 3]]),\n"
    "  e.addFace([[0, 0, 0], [1, 0, 0], [1, 0, 3], [0, 0, 3]]),\n"
    "  e.addFace([[0, 2, 0], [0, 2, 3], [1, 2, 3], [1, 2, 0]]),\n"
    "  e.addFace([[0, 0, 0], [0, 0, 3], [0, 2, 3], [0, 2, 0]]),\n"
    "  e.addFace([[1, 0, 0], [1, 2, 0], [1, 2, 3], [1, 0, 3]]),\n"
    "]);\n";

TEST_F(GeometryNativesTest, SixFacesMakeAClosedBoxInOneStep) {
  const std::string out = Outcome(std::string(kBox) +
                                  "faces.map((f) => `${f.type} ${f.area}`).join(',') + ' ' + "
                                  "new Set(faces).size + ' ' + e.ofType('Face').length + ' ' + "
                                  "e.ofType('Edge').length");
  // The six faces have 24 sides in total; 12 edges means each side is shared by two faces instead
  // of being drawn twice.
  EXPECT_EQ(out, "\"Face 2,Face 2,Face 3,Face 3,Face 6,Face 6 6 6 12\"\n");
  EXPECT_EQ(host_.Model().GetUndoName(), "Box");
  EXPECT_EQ(host_.Model().GetUndoCount(), 1u);
  // Each face's front faces out of the box.
  const cgmath::Point3<double> centre{0.5, 1.0, 1.5};
  for (const model::Face& face : host_.Model().RootContext().Faces()) {
    const auto normal = face.Normal();
    ASSERT_TRUE(normal);
    // Any corner will do, since all points of a plane give the same product with its normal. For
    // the bottom face with normal (0, 0, −1) it is (0 − 1.5) · −1 = 1.5, positive because the
    // normal points away from the centre.
    const cgmath::Point3<double> corner = face.OuterLoop().EdgeUses().front().Start().Position();
    EXPECT_GT((corner.x - centre.x) * normal->x + (corner.y - centre.y) * normal->y + (corner.z - centre.z) * normal->z,
              0.0);
  }
}

TEST_F(GeometryNativesTest, FaceOutlinesAndTheirRefusals) {
  struct Row {
    const char* points;
    std::string outcome;
  };
  // A repeated closing point is accepted but does not count towards the three: the first row has
  // three distinct points and passes, the third has only two and is refused.
  const Row rows[] = {
      {"[[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 0]]", "\"Face 0.5\"\n"},
      {"[[0, 0, 0], [1, 0, 0]]", "RangeError: A face requires at least three points"},
      {"[[0, 0, 0], [1, 0, 0], [0, 0, 0]]", "RangeError: A face requires at least three points"},
      {"[[0, 0, 0], [1, 0, 0], [1, 1, 1], [0, 1, 0]]",
       "ModelError: The outline did not form a single face. Its points must lie in one plane and "
       "must not cross each other or existing geometry"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.points);
    scripting_testing::FakeTaskHost fresh;
    // The braces keep `f` local to one run, as every row uses the same runtime_. The template
    // string is the block's last expression, so its value is what the console prints.
    const auto ran = runtime_.RunConsole(fresh,
                                         std::string("{ const f = plenora.activeModel.operation('f', () => "
                                                     "plenora.activeModel.entities.addFace(") +
                                             row.points + ")); `${f.type} ${f.area}` }",
                                         {}, scripting::DocumentAccess::RunTask);
    const std::string got =
        ran ? runtime_.ConsoleText() : ran.error().message.substr(0, ran.error().message.find('\n'));
    EXPECT_EQ(got, row.outcome);
    if (!ran) EXPECT_EQ(fresh.Model().RootContext().Edges().size(), 0u);  // nothing left behind
  }
}

TEST_F(GeometryNativesTest, RetracingAFaceKeepsItAndAnInnerOutlineCutsIt) {
  const std::string out = Outcome(
      "const e = plenora.activeModel.entities;\n"
      "plenora.activeModel.operation('f', () => {\n"
      "  const big = e.addFace([[0, 0, 0], [0, 4, 0], [4, 4, 0], [4, 0, 0]]);\n"
      "  const again = e.addFace([[0, 0, 0], [4, 0, 0], [4, 4, 0], [0, 4, 0]]);\n"
      "  const kept = big === again && big.isValid;\n"
      "  const inner = e.addFace([[1, 1, 0], [2, 1, 0], [2, 2, 0], [1, 2, 0]]);\n"
      "  const areas = e.ofType('Face').map((f) => f.area).sort((a, b) => a - b).join();\n"
      "  return `${kept} ${inner.area} ${inner.isValid} ${areas}`;\n"
      "})");
  // The 4 by 4 square has area 16; cutting out the 1 by 1 inner face leaves 15.
  EXPECT_EQ(out, "\"true 1 true 1,15\"\n");
  // The inner face's front faces the side about which its points run counterclockwise (+z);
  // the outer face kept the orientation it was first drawn with (clockwise from above: −z).
  const std::vector<model::Face> faces = host_.Model().RootContext().Faces();
  ASSERT_EQ(faces.size(), 2u);
  for (const model::Face& face : faces) {
    ASSERT_TRUE(face.Normal());
    const double area = face.Area(cgmath::Affine3<double>::Identity());
    // Compares two conditions: the face of area 15 must have a negative z normal, and the face of
    // area 1 must not.
    EXPECT_EQ(face.Normal()->z<0, area> 2) << area;
  }
}

TEST_F(GeometryNativesTest, AddEdgesReturnsTheEdgesOnItsSegments) {
  struct Row {
    const char* script;
    std::string outcome;
  };
  // Numbers print bare and strings print in quotes, hence "2\n" beside "\"Edge\"\n". The last row
  // shows that a closed triangle drawn with addEdges gives three edges but no face.
  const Row rows[] = {
      {"e.addEdges([[0, 0, 0]]).length", "RangeError: addEdges requires at least two points"},
      {"e.addEdges([[0, 0, 0], [0, 0, 0]]).length", "ModelError: edge endpoints must be finite and distinct"},
      // Across an existing edge: the two new pieces, not the crossed edge's pieces.
      {"(e.addEdges([[-1, 0, 0], [1, 0, 0]]), e.addEdges([[0, -1, 0], [0, 1, 0]])).length", "2\n"},
      // Over part of an existing edge: the piece of the old edge on the segment.
      {"(e.addEdges([[0, 0, 0], [4, 0, 0]]), e.addEdges([[1, 0, 0], [2, 0, 0]])).map((x) => x.type).join()",
       "\"Edge\"\n"},
      {"e.addEdges([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 0, 0]]).length + ' ' + e.ofType('Face').length", "\"3 0\"\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    scripting_testing::FakeTaskHost fresh;
    const auto ran = runtime_.RunConsole(
        fresh,
        std::string("{ const e = plenora.activeModel.entities; plenora.activeModel.operation('e', () => ") +
            row.script + ") }",
        {}, scripting::DocumentAccess::RunTask);
    const std::string got =
        ran ? runtime_.ConsoleText() : ran.error().message.substr(0, ran.error().message.find('\n'));
    EXPECT_EQ(got, row.outcome);
  }
}

TEST(PolylineEdges, TheGridQueryMatchesTheFullScan) {
  scripting_testing::FakeTaskHost host;
  model::Model& model = host.Model();
  model::Entities root = model.RootContext();
  // The fixed seed repeats the same engine sequence on every run, so a failing trial number can be
  // reproduced with the same standard library.
  std::mt19937 random(83);
  std::uniform_int_distribution<int> coordinate(-4, 4);
  auto operation = model.BeginOperation("grid");
  ASSERT_TRUE(operation);
  // Loose edges on a small lattice, so that polylines run along, across and over them.
  for (int i = 0; i < 120; ++i) {
    const cgmath::Point3<double> a{double(coordinate(random)), double(coordinate(random)), 0.0};
    const cgmath::Point3<double> b{double(coordinate(random)), double(coordinate(random)), 0.0};
    // Coinciding endpoints are refused as an edge, which would end the test at the assertion
    // below, so such pairs are skipped and fewer than 120 edges may be added.
    if (a == b) continue;
    ASSERT_TRUE(root.AddEdge(*operation, a, b, std::nullopt, model::FaceFill{}));
  }
  int nonEmpty = 0;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<cgmath::Point3<double>> points;
    // Cycles through 2, 3, 4 and 5 points, so both single segments and longer chains are queried.
    const int count = 2 + trial % 4;
    for (int k = 0; k < count; ++k) {
      points.push_back({double(coordinate(random)), double(coordinate(random)), 0.0});
    }
    const auto grid = scripting::EdgesOnPolyline(root, points);
    const auto scan = scripting::EdgesOnPolylineByScan(root, points);
    // Must stop the test on a mismatch, because the loop below indexes both results by the size of
    // one. Comparing ids position by position also requires the same order.
    ASSERT_EQ(grid.size(), scan.size()) << "trial " << trial;
    for (std::size_t i = 0; i < grid.size(); ++i) EXPECT_EQ(grid[i].Id(), scan[i].Id());
    if (!scan.empty()) ++nonEmpty;
  }
  // Two empty results would also agree, so without this count the comparison could pass while
  // checking nothing.
  EXPECT_GT(nonEmpty, 20);  // the trials did exercise selections
}

}  // namespace
