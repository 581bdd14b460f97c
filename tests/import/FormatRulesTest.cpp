// Files of the formats that carry their own unit or axes, written from one box by the
// reader library's own exporters: 3DS, ASCII FBX with its "UnitScaleFactor" edited, and
// COLLADA in metres and centimetres. Scale and axis rules are checked against each other.
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>

#include "import/MeshImport.h"
#include "support/MeshFiles.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using application::ImportOptions;
using cgmath::BBox3;

// 25 degrees in radians, about 0.436.
constexpr double kSoften = 25.0 * std::numbers::pi / 180.0;

// A file that cannot be opened yields an empty string rather than an error; the tests notice it
// when their regex search finds nothing.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class FormatRulesTest : public ::testing::Test {
 protected:
  // Three unequal extents and a place away from the origin let a swapped or mirrored axis show.
  // Turning Y up into Z up maps (x, y, z) to (x, -z, y), so the box's lowest z would go from 3 to
  // 2.
  void SetUp() override {
    // A 2 x 1 x 0.5 box moved to (1, 2, 3), in the file's own axes.
    source_ = folder_.path() / "box.obj";
    import_testing::WriteText(source_,
                              "o box\nv 1 2 3\nv 3 2 3\nv 3 3 3\nv 1 3 3\nv 1 2 3.5\nv 3 2 3.5\nv 3 3 3.5\nv 1 3 3.5\n"
                              "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
  }

  // The box written by the library's exporter of `format`.
  fs::path Export(const char* format, const std::string& name) {
    Assimp::Importer importer;
    // The scene belongs to the importer, which frees it when destroyed, so the export has to
    // finish while the importer is still in scope.
    const aiScene* scene = importer.ReadFile(source_.string(), aiProcess_Triangulate);
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    const fs::path path = folder_.path() / name;
    Assimp::Exporter exporter;
    EXPECT_EQ(exporter.Export(scene, format, path.string()), aiReturn_SUCCESS) << exporter.GetErrorString();
    return path;
  }

  // A failed import is recorded as a test failure and gives a default-made box, so each test
  // checks one result with IsEmpty before it compares sizes.
  BBox3<double> Bounds(const fs::path& path, const ImportOptions& options) {
    auto imported = mesh::ImportMeshFile(path, options, "");
    EXPECT_TRUE(imported.has_value()) << (imported ? "" : imported.error().message);
    if (!imported) return {};
    return import_testing::WorldBounds(imported->model.RootContext());
  }

  testing_support::ScratchFolder folder_{"format-rules"};
  fs::path source_;
};

// Compares extents axis by axis and ignores position: swapped axes fail, a box that only moved
// passes.
void ExpectScaled(const BBox3<double>& box, const BBox3<double>& unit, double scale) {
  for (int axis = 0; axis < 3; ++axis) {
    const double extent = box.max[axis] - box.min[axis];
    const double unitExtent = unit.max[axis] - unit.min[axis];
    EXPECT_NEAR(extent, unitExtent * scale, 1e-6 * std::max(1.0, unitExtent)) << "axis " << axis;
  }
}

// The box's extents, smallest first, are 0.5, 1 and 2 times `scale`.
void ExpectBoxOfScale(const BBox3<double>& box, double scale) {
  // Sorting makes the check independent of which axis ended up vertical. The tolerance shrinks
  // with the scale, to 1e-8 at 0.01.
  std::array<double, 3> extents{box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
  std::ranges::sort(extents);
  EXPECT_NEAR(extents[0], 0.5 * scale, 1e-6 * scale);
  EXPECT_NEAR(extents[1], 1.0 * scale, 1e-6 * scale);
  EXPECT_NEAR(extents[2], 2.0 * scale, 1e-6 * scale);
}

TEST_F(FormatRulesTest, FbxScalesByItsUnitFactorAsCentimetres) {
  const fs::path exported = Export("fbxa", "box.fbx");
  const std::string text = ReadText(exported);
  // Group 1 takes everything before the number, so that a replacement can put it back unchanged.
  const std::regex factor(R"re(("UnitScaleFactor",\s*"double",\s*"Number",\s*"",\s*)[-0-9.eE+]+)re");
  ASSERT_TRUE(std::regex_search(text, factor)) << "the exporter writes the factor";
  const auto withFactor = [&](const std::string& value, const std::string& name) {
    const fs::path path = folder_.path() / name;
    // The group is written $01 because $1 followed by 2.54 would be read as group 12. An empty
    // value removes the whole line, together with the line break before it.
    import_testing::WriteText(path, value.empty() ? std::regex_replace(text, std::regex(R"re(\n[^\n]*"UnitScaleFactor"[^\n]*)re"), "")
                                                  : std::regex_replace(text, factor, "$01" + value));
    return path;
  };
  const ImportOptions options{2, 0, false, false, kSoften};
  const BBox3<double> none = Bounds(withFactor("", "none.fbx"), options);
  const BBox3<double> negative = Bounds(withFactor("-2", "negative.fbx"), options);
  const BBox3<double> inches = Bounds(withFactor("2.54", "inches.fbx"), options);
  ASSERT_FALSE(none.IsEmpty());
  // Unit 2 would mean metres, yet the side of 2 measures 0.02: one file unit counts as a
  // centimetre whatever the option says.
  ExpectBoxOfScale(none, 0.01);
  // No factor and a negative one both count as 1: centimetres.
  ExpectScaled(negative, none, 1.0);
  ExpectScaled(inches, none, 2.54);
  // The reader refuses a factor of 0 itself.
  auto zero = mesh::ImportMeshFile(withFactor("0", "zero.fbx"), options, "");
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().kind, ImportError::Kind::Parse);
  // Searching backwards from position 0 makes this a test of how the message starts; the reason
  // after the colon is left open.
  EXPECT_EQ(zero.error().message.rfind("failed to read 'zero.fbx': ", 0), 0u) << zero.error().message;
  // The unit option does not apply to FBX.
  ExpectScaled(Bounds(withFactor("2.54", "inches.fbx"), {0, 0, false, false, kSoften}), inches, 1.0);
}

TEST_F(FormatRulesTest, ColladaKeepsItsOwnUnitAndIsAlwaysTurned) {
  const fs::path metres = Export("collada", "box.dae");
  const std::string text = ReadText(metres);
  const std::regex unit(R"re(<unit [^>]*/>)re");
  ASSERT_TRUE(std::regex_search(text, unit));
  const fs::path centimetres = folder_.path() / "cm.dae";
  import_testing::WriteText(centimetres, std::regex_replace(text, unit, R"(<unit name="centimeter" meter="0.01" />)"));
  // Unit 0 means millimetres for formats without a unit of their own; applied here it would make
  // the side of 2 measure 0.002 instead of 2.
  const BBox3<double> m = Bounds(metres, {0, 0, false, false, kSoften});
  const BBox3<double> cm = Bounds(centimetres, {0, 0, false, false, kSoften});
  ASSERT_FALSE(m.IsEmpty());
  ExpectBoxOfScale(m, 1.0);
  ExpectScaled(cm, m, 0.01);
  // The up-axis option does not apply either.
  const BBox3<double> yUp = Bounds(metres, {0, application::kImportYAxisUp, false, false, kSoften});
  ExpectScaled(yUp, m, 1.0);
  // A half turn about a horizontal axis would leave all extents the same, so the height of the
  // lowest side is compared too.
  EXPECT_NEAR(yUp.min.z, m.min.z, 1e-9);
}

TEST_F(FormatRulesTest, ThreeDsTakesTheUnitOptionAndIsAlwaysTurned) {
  const fs::path path = Export("3ds", "box.3ds");
  const BBox3<double> metres = Bounds(path, {2, 0, false, false, kSoften});
  const BBox3<double> inches = Bounds(path, {3, 0, false, false, kSoften});
  ASSERT_FALSE(metres.IsEmpty());
  ExpectBoxOfScale(metres, 1.0);
  // The side of 2 becomes 0.0508 metres, so here the unit option does take effect.
  ExpectScaled(inches, metres, 0.0254);
  const BBox3<double> yUp = Bounds(path, {2, application::kImportYAxisUp, false, false, kSoften});
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(yUp.min[axis], metres.min[axis], 1e-9);
    EXPECT_NEAR(yUp.max[axis], metres.max[axis], 1e-9);
  }
}

}  // namespace
