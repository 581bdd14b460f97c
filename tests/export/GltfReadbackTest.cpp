// An exported model read back through the mesh importer: the visible faces' total area and
// world bounds, in metres with Z up, and the materials' colours survive the trip, as .glb and
// as .gltf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cgmath/BBox3.h"
#include "import/MeshImport.h"
#include "support/GltfAssets.h"

namespace {

using namespace gltf_test;
using model::Visibility;
namespace fs = std::filesystem;

/// The total world area and world box of the faces that show: a hidden face, or anything below
/// a hidden group or instance, counts for nothing.
struct VisibleExtent {
  double area = 0.0;
  cgmath::BBox3<double> bounds;
  std::size_t faces = 0;
};

void AddVisible(const model::Entities& context, const Affine& toWorld, VisibleExtent& extent) {
  for (const model::Face& face : context.Faces()) {
    if (!face.IsVisible()) continue;
    extent.area += face.Area(toWorld);
    ++extent.faces;
    for (const model::EdgeUse& use : face.OuterLoop().EdgeUses()) extent.bounds.Extend(toWorld * use.Start().Position());
  }
  for (const model::Group& group : context.Groups()) {
    if (group.IsVisible()) AddVisible(group.Definition().Entities(), toWorld * group.Transformation(), extent);
  }
  for (const model::ComponentInstance& instance : context.Instances()) {
    if (instance.IsVisible()) AddVisible(instance.Definition().Entities(), toWorld * instance.Transformation(), extent);
  }
}

VisibleExtent VisibleExtentOf(const model::Model& model) {
  VisibleExtent extent;
  AddVisible(model.RootContext(), Affine::Identity(), extent);
  return extent;
}

/// The six sides of the box from `low` to `high`, each counter-clockwise seen from outside;
/// the top left unpainted.
void AddBox(model::ModelBuilder& b, const model::Entities& context, const Point& l, const Point& h,
            const model::Material& sides) {
  const auto c = [&](int i) { return Point{(i & 1) ? h.x : l.x, (i & 2) ? h.y : l.y, (i & 4) ? h.z : l.z}; };
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int q = 0; q < 6; ++q) {
    const auto& s = quads[q];
    AddPolygon(b, context, {c(s[0]), c(s[1]), c(s[2]), c(s[3])}, q == 1 ? std::nullopt : std::optional(sides));
  }
}

/// Nested groups, a mirrored and a skewed instance, a hidden instance far outside the rest, a
/// hidden face, a concave face, and two materials (one on faces, one on an instance).
model::Model ReadbackModel() {
  model::ModelBuilder b = NewBuilder();
  const model::Entities root = b.RootContext();
  const model::Material red = b.AddMaterial("Red", {0.8f, 0.1f, 0.1f, 1.0f}, std::nullopt);
  const model::Material blue = b.AddMaterial("Blue", {0.1f, 0.2f, 0.9f, 1.0f}, std::nullopt);

  const model::ComponentDefinition box = b.AddDefinition("Box", {});
  AddBox(b, box.Entities(), {0, 0, 0}, {1, 0.5, 0.25}, red);

  // An L-shaped plate standing on the x-z plane, an unpainted triangle, and a hidden sheet that
  // would widen both the area and the bounds if it were written.
  const model::ComponentDefinition plate = b.AddDefinition("Plate", {});
  AddPolygon(b, plate.Entities(), {{0, 0, 0}, {0, 0, 2}, {1, 0, 2}, {1, 0, 1}, {2, 0, 1}, {2, 0, 0}}, red);
  AddTriangle(b, plate.Entities(), {0, 1, 0});
  AddPolygon(b, plate.Entities(), {{-9, -9, 3}, {9, -9, 3}, {9, 9, 3}, {-9, 9, 3}}, std::nullopt, Visibility::Hidden);

  // Three levels of groups: rotated and scaled inside, moved outside.
  const model::ComponentDefinition inner = b.AddDefinition("", {});
  b.AddComponentInstance(inner.Entities(), "Inner box", box, Affine::Translation({0, 0, 1}), std::nullopt,
                         Visibility::Visible);
  b.AddGroup(inner.Entities(), "Inner plate", plate, {}, std::nullopt, Visibility::Visible);
  const model::ComponentDefinition middle = b.AddDefinition("", {});
  b.AddGroup(middle.Entities(), "Inner", inner,
             Affine::Rotation({0, 0, 1}, 0.5) * Affine::Scaling(1.5, 1.5, 1.5), std::nullopt, Visibility::Visible);
  b.AddGroup(root, "Outer", middle, Affine::Translation({4, 1, 0.5}), std::nullopt, Visibility::Visible);

  b.AddComponentInstance(root, "Mirrored", box, Affine::Translation({-1, 2, 0}) * Affine::Scaling(-1, 1, 2),
                         std::nullopt, Visibility::Visible);
  Affine skewed;
  skewed.x_axis = {1.2, 0, 0};
  skewed.y_axis = {0.5, 1, 0};
  skewed.z_axis = {0, 0.3, 0.8};
  skewed.translation = {0, -4, 0};
  b.AddComponentInstance(root, "Skewed", plate, skewed, blue, Visibility::Visible);
  // A skewed group is baked into its meshes, so the containers inside it carry its placement.
  const model::ComponentDefinition leaning = b.AddDefinition("Leaning", {});
  b.AddGroup(leaning.Entities(), "Leaning plate", plate, Affine::Translation({0.5, 0, 0.5}), std::nullopt,
             Visibility::Visible);
  b.AddComponentInstance(leaning.Entities(), "Leaning box", box, Affine::Rotation({1, 0, 0}, 0.3), blue,
                         Visibility::Visible);
  skewed.translation = {-5, 3, 1};
  b.AddGroup(root, "Leaning", leaning, skewed, std::nullopt, Visibility::Visible);
  b.AddComponentInstance(root, "Hidden", box, Affine::Translation({50, 50, 50}), std::nullopt, Visibility::Hidden);
  AddTriangle(b, root, {-3, -3, 0}, blue);
  return Finish(b);
}

TEST(GltfReadback, TheImporterReadsBackTheVisibleAreaBoundsAndColours) {
  const model::Model model = ReadbackModel();
  const VisibleExtent expected = VisibleExtentOf(model);
  // The model's own walk sees what the test means: the hidden parts are left out.
  ASSERT_LT(expected.bounds.max.x, 20.0);
  ASSERT_LT(expected.bounds.max.z, 20.0);
  ASSERT_GT(expected.area, 10.0);

  // Positions are written as 32-bit floats and the importer works in single precision: each
  // coordinate may move by a few parts in 1e7 of the model's size, so areas and bounds
  // agree to 1e-5 of the model's scale; a dropped face or a misplaced instance moves them
  // by whole percent.
  const double size = std::max({expected.bounds.Diagonal().x, expected.bounds.Diagonal().y,
                                expected.bounds.Diagonal().z});
  const double boundsTolerance = 1e-5 * size;
  const double areaTolerance = 1e-5 * expected.area;

  const testing_support::TempDir folder;
  for (const char* name : {"readback.glb", "readback.gltf"}) {
    SCOPED_TRACE(name);
    const fs::path path = folder.Path() / name;
    const auto exported = gltf::ExportModel(model, path);
    ASSERT_TRUE(exported) << exported.error();
    ExpectJudgedSound(path);
    for (const char* component : {"", "Readback"}) {
      SCOPED_TRACE(std::string("component '") + component + "'");
      const auto imported = mesh::ImportMeshFile(path, application::ImportOptions{}, component);
      ASSERT_TRUE(imported) << imported.error().message;
      EXPECT_TRUE(imported->warnings.empty());
      const VisibleExtent read = VisibleExtentOf(imported->model);
      EXPECT_GE(read.faces, expected.faces);
      EXPECT_NEAR(read.area, expected.area, areaTolerance);
      const auto near = [&](const Point& got, const Point& want, const char* corner) {
        EXPECT_NEAR(got.x, want.x, boundsTolerance) << corner;
        EXPECT_NEAR(got.y, want.y, boundsTolerance) << corner;
        EXPECT_NEAR(got.z, want.z, boundsTolerance) << corner;
      };
      near(read.bounds.min, expected.bounds.min, "min");
      near(read.bounds.max, expected.bounds.max, "max");
      // Colours are written linear and read back as the model's sRGB; the two conversions in
      // single precision agree far inside one step of 8 bits.
      for (const model::Material& want : model.Materials()) {
        const auto materials = imported->model.Materials();
        const auto got = std::ranges::find_if(materials, [&](const model::Material& m) { return m.Name() == want.Name(); });
        ASSERT_NE(got, materials.end()) << want.Name();
        EXPECT_NEAR(got->Color().r, want.Color().r, 1e-4) << want.Name();
        EXPECT_NEAR(got->Color().g, want.Color().g, 1e-4) << want.Name();
        EXPECT_NEAR(got->Color().b, want.Color().b, 1e-4) << want.Name();
        EXPECT_EQ(got->Color().a, want.Color().a) << want.Name();
      }
    }
  }
}

}  // namespace
