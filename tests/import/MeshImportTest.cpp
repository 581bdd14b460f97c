// Mesh files of every text format written here, read through the importer: units and up
// axes, materials, shared meshes, welding, softening and merging, and every message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "import/MeshFormats.h"
#include "import/MeshImport.h"
#include "model/CommitValidation.h"
#include "model/Model.h"
#include "support/MeshFiles.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using application::ImportOptions;
using cgmath::Point3;
using import_testing::WriteText;

// 25 degrees in radians. It lies between the two angles of a triangulated box: 0 degrees across a
// side's diagonal, which softens, and 90 degrees at the box's own edges, which stay hard.
constexpr double kSoften = 25.0 * std::numbers::pi / 180.0;

// Records a non-fatal failure, so the import under test runs on and the test's other checks still
// report.
void FailCommit(std::string_view operation, const model::ModelError& problem) {
  ADD_FAILURE() << "the validator refused '" << operation << "': " << problem.message;
}

// The validator hook is set through a free function and not tied to the fixture, so TearDown has
// to take it out again or it would stay set for later tests in the process. GoogleTest runs
// TearDown even when a fatal assertion ended the test body.
class MeshImportTest : public ::testing::Test {
 protected:
  void SetUp() override { model::ValidateEveryCommit(&FailCommit); }
  void TearDown() override { model::ValidateEveryCommit(nullptr); }

  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path path = folder_.path() / name;
    WriteText(path, text);
    return path;
  }

  testing_support::ScratchFolder folder_{"mesh-import"};
};

// Unit and axes have the same integer type, so swapping them at a call compiles without complaint:
// the unit comes first.
ImportOptions Options(std::uint32_t unit, std::uint32_t axes, bool merge = false) {
  return ImportOptions{unit, axes, merge, false, kSoften};
}

void ExpectNear(const Point3<double>& a, const Point3<double>& b, double tolerance = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(MeshImportTest, AnStlCubeInMillimetresWithAndWithoutMerging) {
  // Unit 0 reads the numbers as millimetres, so a side of 10 becomes 0.01 metres.
  const fs::path path = Write("cube.stl", import_testing::StlBox({0, 0, 0}, {10, 10, 10}));
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge);
    auto imported = mesh::ImportMeshFile(path, Options(0, 0, merge), "");
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a model.
    ASSERT_TRUE(imported.has_value()) << imported.error().message;
    EXPECT_TRUE(imported->warnings.empty());
    const model::Entities root = imported->model.RootContext();
    const cgmath::BBox3<double> box = import_testing::WorldBounds(root);
    ExpectNear(box.min, {0, 0, 0});
    ExpectNear(box.max, {0.01, 0.01, 0.01});
    const std::vector<import_testing::PlacedFace> faces = import_testing::AllFaces(root);
    if (!merge) {
      // The two triangles of each side meet flat: their diagonal softens by the angle.
      EXPECT_EQ(faces.size(), 12u);
      // One diagonal for each of the six sides; the twelve edges of the cube itself meet at 90
      // degrees and are not counted.
      EXPECT_EQ(import_testing::SoftEdges(root), 6u);
    } else {
      // Merging joins each pair of triangles into a quadrilateral, so the diagonals are gone and
      // nothing is left to soften.
      EXPECT_EQ(faces.size(), 6u);
      for (const auto& placed : faces) EXPECT_EQ(import_testing::OuterCorners(placed.face).size(), 4u);
      EXPECT_EQ(import_testing::SoftEdges(root), 0u);
    }
  }
}

TEST_F(MeshImportTest, UnitsScaleOnlyTheFormatsWithoutOne) {
  const fs::path stl = Write("box.stl", import_testing::StlBox({0, 0, 0}, {1, 2, 3}));
  struct Case {
    std::uint32_t unit;
    double scale;
  };
  // The factors are metres per file unit: millimetre, centimetre, metre, inch and foot. The last
  // case has a number outside that list and is read as metres.
  for (const Case c : {Case{0, 0.001}, Case{1, 0.01}, Case{2, 1.0}, Case{3, 0.0254}, Case{4, 0.3048}, Case{9, 1.0}}) {
    SCOPED_TRACE(c.unit);
    auto imported = mesh::ImportMeshFile(stl, Options(c.unit, 0), "");
    ASSERT_TRUE(imported.has_value()) << imported.error().message;
    const cgmath::BBox3<double> box = import_testing::WorldBounds(imported->model.RootContext());
    // Only the far corner is compared, since the near one is the origin at any scale. For inches
    // it is (0.0254, 0.0508, 0.0762); three different sides also show that no axes were swapped.
    ExpectNear(box.max, {1 * c.scale, 2 * c.scale, 3 * c.scale}, 1e-12);
  }
}

// The first corner has three different coordinates, so a swapped or negated axis moves it
// somewhere recognisable. OBJ counts vertices from 1 across the whole file, so text put in front
// of this must not add vertices.
std::string ObjTriangle() { return "v 1 2 3\nv 2 2 3\nv 1 3 3\nf 1 2 3\n"; }

// Corners are stored in the coordinates of the face's own container, so each is taken through
// toRoot before it is compared. The limit of 1e-9 applies to each axis separately.
bool HasPoint(const model::Entities& root, const Point3<double>& p) {
  for (const auto& placed : import_testing::AllFaces(root)) {
    for (const Point3<double>& q : import_testing::OuterCorners(placed.face)) {
      const Point3<double> w = placed.toRoot.ApplyPoint(q);
      if (std::abs(w.x - p.x) < 1e-9 && std::abs(w.y - p.y) < 1e-9 && std::abs(w.z - p.z) < 1e-9) return true;
    }
  }
  return false;
}

TEST_F(MeshImportTest, ObjTurnsFromYUpOnlyWhenAsked) {
  const fs::path obj = Write("tri.obj", ObjTriangle());
  auto turned = mesh::ImportMeshFile(obj, Options(2, application::kImportYAxisUp), "");
  ASSERT_TRUE(turned.has_value()) << turned.error().message;
  // Y up becomes Z up by (x, y, z) to (x, -z, y), which takes (1, 2, 3) to (1, -3, 2).
  EXPECT_TRUE(HasPoint(turned->model.RootContext(), {1, -3, 2}));
  // The triangle's other corners turn into (2, -3, 2) and (1, -3, 3), so the old place must be
  // empty; finding it would mean an unturned copy was kept.
  EXPECT_FALSE(HasPoint(turned->model.RootContext(), {1, 2, 3}));
  auto kept = mesh::ImportMeshFile(obj, Options(2, 0), "");
  ASSERT_TRUE(kept.has_value()) << kept.error().message;
  EXPECT_TRUE(HasPoint(kept->model.RootContext(), {1, 2, 3}));
}

TEST_F(MeshImportTest, ObjColoursAreClampedAndOpacityLowersAlpha) {
  // The OBJ refers to this file by bare name, so both have to lie in the same folder. 1.7 is cut
  // to 1, -0.2 is raised to 0 and 0.5 passes unchanged; the d value of 0.25 becomes the alpha.
  Write("paint.mtl", "newmtl Red\nKd 1.7 -0.2 0.5\nd 0.25\n");
  const fs::path obj = Write("paint.obj", "mtllib paint.mtl\nusemtl Red\n" + ObjTriangle());
  auto imported = mesh::ImportMeshFile(obj, Options(2, 0), "");
  ASSERT_TRUE(imported.has_value()) << imported.error().message;
  const std::vector<import_testing::PlacedFace> faces = import_testing::AllFaces(imported->model.RootContext());
  ASSERT_EQ(faces.size(), 1u);
  const std::optional<model::Material> material = faces[0].face.Material();
  // Has to be fatal, because the next line reads the optional.
  ASSERT_TRUE(material.has_value());
  const model::Color color = material->Color();
  EXPECT_EQ(material->Name(), "Red");
  EXPECT_FLOAT_EQ(color.r, 1.0f);
  EXPECT_FLOAT_EQ(color.g, 0.0f);
  EXPECT_FLOAT_EQ(color.b, 0.5f);
  EXPECT_FLOAT_EQ(color.a, 0.25f);
}

// A PLY quadrilateral whose fourth corner leaves the plane of the other three by `bend`.
std::string PlyQuad(double bend) {
  // Seventeen significant digits are enough for a double to survive the trip through text, so a
  // bend of 1e-10 reaches the reader as it was given.
  char text[512];
  std::snprintf(text, sizeof text,
                "ply\nformat ascii 1.0\nelement vertex 4\nproperty double x\nproperty double y\n"
                "property double z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                "0 0 0\n1 0 0\n1 1 %.17g\n0 1 0\n4 0 1 2 3\n",
                bend);
  return text;
}

TEST_F(MeshImportTest, APlyQuadStaysOnePolygonUntilItBends) {
  struct Case {
    double bend;
    std::size_t faces;
    std::size_t soft;
  };
  // At 1e-10 the fourth point still counts as lying in the plane. At 1e-3 the quadrilateral
  // becomes two triangles that meet at about 0.08 degrees, far below the softening angle, so their
  // shared edge is soft.
  for (const Case c : {Case{1e-10, 1, 0}, Case{1e-3, 2, 1}}) {
    SCOPED_TRACE(c.bend);
    const fs::path ply = Write("quad.ply", PlyQuad(c.bend));
    auto imported = mesh::ImportMeshFile(ply, Options(2, 0), "");
    ASSERT_TRUE(imported.has_value()) << imported.error().message;
    const model::Entities root = imported->model.RootContext();
    EXPECT_EQ(import_testing::AllFaces(root).size(), c.faces);
    EXPECT_EQ(import_testing::SoftEdges(root), c.soft);
  }
}

TEST_F(MeshImportTest, MessagesNameTheFileAndTheReason) {
  const fs::path text = Write("x.txt", "hello");
  auto notMesh = mesh::ImportMeshFile(text, Options(2, 0), "");
  ASSERT_FALSE(notMesh.has_value());
  // A name that is no mesh format is reported as Read; the failures below that check a kind are
  // Parse.
  EXPECT_EQ(notMesh.error().kind, ImportError::Kind::Read);
  EXPECT_EQ(notMesh.error().message, "'x.txt' is not a mesh format Plenora reads");

  // Only lines: the reader drops them, so nothing with faces is left.
  const fs::path lines = Write("lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n");
  auto noFaces = mesh::ImportMeshFile(lines, Options(2, 0), "");
  ASSERT_FALSE(noFaces.has_value());
  EXPECT_EQ(noFaces.error().kind, ImportError::Kind::Parse);
  EXPECT_EQ(noFaces.error().message.rfind("failed to", 0), 0u) << noFaces.error().message;

  // The three points lie on one line. The message says "failed to import" instead of "failed to
  // read", which tells a file without usable faces from one that could not be read.
  const fs::path flat = Write("flat.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n");
  auto noArea = mesh::ImportMeshFile(flat, Options(2, 0), "");
  ASSERT_FALSE(noArea.has_value());
  EXPECT_EQ(noArea.error().kind, ImportError::Kind::Parse);
  EXPECT_EQ(noArea.error().message, "failed to import 'flat.obj': the file holds no faces with an area");

  // Twelve collinear triangles beside one good one: one warning, the one face kept.
  std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\n";
  obj += "f 1 2 3\n";
  // Vertices 1, 4 and 5 are (0, 0, 0), (2, 0, 0) and (3, 0, 0), all on the x axis, so each of
  // these triangles has no area. They are counted into a single warning, not one each.
  for (int i = 0; i < 12; ++i) obj += "f 1 4 5\n";
  const fs::path thin = Write("thin.obj", obj);
  auto warned = mesh::ImportMeshFile(thin, Options(2, 0), "");
  ASSERT_TRUE(warned.has_value()) << warned.error().message;
  ASSERT_EQ(warned->warnings.size(), 1u);
  EXPECT_EQ(warned->warnings[0].message, "12 face(s) too thin or small to keep were left out.");
  EXPECT_EQ(import_testing::AllFaces(warned->model.RootContext()).size(), 1u);

  auto missing = mesh::ImportMeshFile(folder_.path() / "absent.stl", Options(0, 0), "");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message.rfind("failed to read 'absent.stl': ", 0), 0u) << missing.error().message;
}

TEST_F(MeshImportTest, AFaceTheModelRefusesWholeIsAddedAsTriangles) {
  // A flat pentagon whose side from corner 3 to corner 4 crosses its first side: the model
  // refuses it as one face; its triangles are taken instead.
  const fs::path obj = Write("crossed.obj", "v 0 0 0\nv 3 0 0\nv 3 2 0\nv 1 -1 0\nv 0 2 0\nf 1 2 3 4 5\n");
  // The side from (3, 2) to (1, -1) meets y = 0 at x = 1.67, inside the first side, which runs
  // from 0 to 3.
  auto imported = mesh::ImportMeshFile(obj, Options(2, 0), "");
  ASSERT_TRUE(imported.has_value()) << imported.error().message;
  const auto faces = import_testing::AllFaces(imported->model.RootContext());
  // The exact number of triangles is left open; what counts is that the polygon was split and each
  // piece has three corners.
  EXPECT_GE(faces.size(), 2u);
  for (const auto& placed : faces) EXPECT_EQ(import_testing::OuterCorners(placed.face).size(), 3u);
}

TEST_F(MeshImportTest, AMergedLoopTheModelRefusesFallsBackToItsTriangles) {
  // A fan disk whose last triangle ends a hair's breadth from where the first begins: merged,
  // its boundary passes one place twice.
  std::ostringstream stl;
  // The default of six digits would round the rim points; seventeen keep each double exact.
  stl.precision(17);
  stl << "solid fan\n";
  const int n = 64;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    const double b = 2 * std::numbers::pi * (i + 1) / n;
    stl << " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n";
    stl << "   vertex " << std::cos(a) << ' ' << std::sin(a) << " 0\n";
    // The last triangle ends at (1, -1e-12) where the first begins at (1, 0). The value is set by
    // hand because the sine of a full turn comes out only about 2.4e-16 away from zero. Elsewhere
    // neighbouring triangles compute their shared point from the same expression and write
    // identical text.
    stl << "   vertex " << std::cos(b) << ' ' << (i + 1 == n ? -1e-12 : std::sin(b)) << " 0\n";
    stl << "  endloop\n endfacet\n";
  }
  stl << "endsolid fan\n";
  const fs::path path = Write("fan.stl", stl.str());
  auto merged = mesh::ImportMeshFile(path, Options(2, 0, true), "");
  ASSERT_TRUE(merged.has_value()) << merged.error().message;
  auto plain = mesh::ImportMeshFile(path, Options(2, 0, false), "");
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  // The merged import is measured against the unmerged one: equal counts mean that the whole disk
  // went back to its triangles and no part of it stayed merged.
  EXPECT_EQ(import_testing::AllFaces(merged->model.RootContext()).size(),
            import_testing::AllFaces(plain->model.RootContext()).size());
}

TEST_F(MeshImportTest, AFifoIsRefusedBeforeTheReaderOpensIt) {
  const fs::path fifo = folder_.path() / "x.stl";
  // Opening a FIFO for reading blocks until a writer appears, and none does here, so an importer
  // that opened it before checking the file type would hang this test. Mode 0600 lets the owner
  // read it, so the refusal is not about permissions.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto imported = mesh::ImportMeshFile(fifo, Options(0, 0), "");
  ASSERT_FALSE(imported.has_value());
  EXPECT_EQ(imported.error().kind, ImportError::Kind::Parse);
  EXPECT_EQ(imported.error().message, "failed to read 'x.stl': not a regular file");
}

TEST_F(MeshImportTest, ACancelledImportStops) {
  const fs::path path = Write("cube.stl", import_testing::StlBox({0, 0, 0}, {10, 10, 10}));
  // The flag is set before the import starts, so this covers an import that is cancelled from the
  // outset.
  const std::atomic<bool> cancel{true};
  auto imported = mesh::ImportMeshFile(path, Options(0, 0), "", &cancel);
  ASSERT_FALSE(imported.has_value());
  EXPECT_EQ(imported.error().kind, ImportError::Kind::Parse);
  // With the flag present but false, the same file imports normally, so the result above comes
  // from the flag's value and not from the file.
  const std::atomic<bool> go{false};
  EXPECT_TRUE(mesh::ImportMeshFile(path, Options(0, 0), "", &go).has_value());
}

TEST_F(MeshImportTest, AComponentNameWrapsEverythingInOneDefinition) {
  const fs::path path = Write("cube.stl", import_testing::StlBox({0, 0, 0}, {10, 10, 10}));
  auto imported = mesh::ImportMeshFile(path, Options(0, 0), "cube (2)");
  ASSERT_TRUE(imported.has_value()) << imported.error().message;
  const model::Entities root = imported->model.RootContext();
  // Nothing may lie loose beside the instance: the root holds that one instance and neither faces
  // nor groups.
  EXPECT_TRUE(root.Faces().empty());
  EXPECT_TRUE(root.Groups().empty());
  const std::vector<model::ComponentInstance> instances = root.Instances();
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].Definition().Name(), "cube (2)");
  // With the identity as its placement, the component stays at the file's own coordinates.
  EXPECT_EQ(instances[0].Transformation(), cgmath::Affine3<double>::Identity());
  // Six sides of two triangles each, as merging is off: the definition holds all of the cube.
  EXPECT_EQ(import_testing::AllFaces(instances[0].Definition().Entities()).size(), 12u);
}

}  // namespace
