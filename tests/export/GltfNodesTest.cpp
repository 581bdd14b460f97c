// Groups and instances as nodes: order, names, visibility, Y-up matrices, skew baked into
// the vertices, mirrored placements and normals under degenerate nested scales.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "export/GltfNodes.h"
#include "support/GltfAssets.h"

namespace {

using namespace gltf_test;
using model::Visibility;

std::vector<std::string> NodeNames(const nlohmann::json& doc) {
  std::vector<std::string> names;
  for (const nlohmann::json& node : doc["nodes"]) names.push_back(node["name"]);
  return names;
}

TEST(GltfNodes, ChildrenComeFirstAndHiddenElementsAreLeftOut) {
  const testing_support::TempDir folder;
  model::ModelBuilder b = NewBuilder();
  const model::Entities root = b.RootContext();
  const model::ComponentDefinition outer = b.AddDefinition("", {});
  AddTriangle(b, outer.Entities());
  const model::ComponentDefinition inner = b.AddDefinition("", {});
  AddTriangle(b, inner.Entities(), {0, 0, 1});
  const model::ComponentDefinition chair = b.AddDefinition("Chair", {});
  AddTriangle(b, chair.Entities(), {0, 0, 2});
  const model::ComponentDefinition unnamed = b.AddDefinition("", {});
  AddTriangle(b, unnamed.Entities(), {0, 0, 3});
  const model::ComponentDefinition hiddenOnly = b.AddDefinition("Hidden", {});
  AddTriangle(b, hiddenOnly.Entities(), {0, 0, 4});
  const model::ComponentDefinition layered = b.AddDefinition("", {});
  AddTriangle(b, layered.Entities(), {0, 0, 5});
  b.AddGroup(outer.Entities(), "", inner, {}, std::nullopt, Visibility::Visible);
  b.AddComponentInstance(outer.Entities(), "", chair, {}, std::nullopt, Visibility::Visible);
  b.AddGroup(root, "Outer", outer, {}, std::nullopt, Visibility::Visible);
  const model::Group onHiddenLayer = b.AddGroup(root, "Layered", layered, {}, std::nullopt, Visibility::Visible);
  ASSERT_TRUE(b.SetLayer(onHiddenLayer, b.AddLayer("off", {0, 0, 0, 1}, Visibility::Hidden)));
  b.AddComponentInstance(root, "", hiddenOnly, {}, std::nullopt, Visibility::Hidden);
  b.AddComponentInstance(root, "", unnamed, {}, std::nullopt, Visibility::Visible);
  const model::Model model = Finish(b);

  const Asset asset = ExportJudged(model, folder.Path(), "nodes.glb");
  const nlohmann::json& doc = asset.doc;
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(NodeNames(doc), (std::vector<std::string>{"Group", "Chair", "Outer", ""}));
  EXPECT_EQ(doc["nodes"][2]["children"], nlohmann::json::parse("[0,1]"));
  EXPECT_EQ(doc["scenes"][0]["nodes"], nlohmann::json::parse("[2,3]"));
  // A node's mesh is made before the walk descends: Outer's mesh comes first.
  std::vector<std::string> meshNames;
  for (const nlohmann::json& mesh : doc["meshes"]) meshNames.push_back(mesh["name"]);
  EXPECT_EQ(meshNames, (std::vector<std::string>{"Outer", "Group", "Chair", ""}));
  for (const nlohmann::json& node : doc["nodes"]) EXPECT_FALSE(node.contains("matrix")) << node.dump();
}

/// The model of one group placed by `placement` around the unit triangle.
model::Model PlacedGroup(const Affine& placement) {
  model::ModelBuilder b = NewBuilder();
  const model::ComponentDefinition d = b.AddDefinition("", {});
  AddTriangle(b, d.Entities());
  b.AddGroup(b.RootContext(), "Placed", d, placement, std::nullopt, Visibility::Visible);
  return Finish(b);
}

TEST(GltfNodes, MatricesAreTurnedYUp) {
  const testing_support::TempDir folder;
  const Asset turned = ExportJudged(PlacedGroup(Affine::Rotation({0, 0, 1}, std::numbers::pi / 2)), folder.Path(), "r.glb");
  ASSERT_TRUE(turned.doc.is_object());
  const std::vector<double> m = turned.doc["nodes"][0]["matrix"];
  // A turn about the model's Z is a turn about glTF's Y by the same angle: x goes to -z.
  const double expected[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  ASSERT_EQ(m.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-12) << i;
  // The mesh stays in the group's own coordinates.
  EXPECT_EQ(turned.Read<float>(0), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0, -1}));

  const Asset moved = ExportJudged(PlacedGroup(Affine::Translation({1, 2, 3})), folder.Path(), "t.gltf");
  ASSERT_TRUE(moved.doc.is_object());
  const std::vector<double> t = moved.doc["nodes"][0]["matrix"];
  EXPECT_EQ(std::vector<double>(t.begin() + 12, t.end()), (std::vector<double>{1, 3, -2, 1}));
  EXPECT_EQ(std::vector<double>(t.begin(), t.begin() + 12),
            (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
}

TEST(GltfNodes, OrthogonalityAllowsScaleAndMirrorButNotSkewOrNaN) {
  EXPECT_TRUE(gltf::IsOrthogonal(Affine::Scaling(2, 1, 3)));
  EXPECT_TRUE(gltf::IsOrthogonal(Affine::Scaling(-1, 1, 1)));
  EXPECT_TRUE(gltf::IsOrthogonal(Affine::Rotation({0, 0, 1}, 0.3)));
  Affine skew;
  skew.y_axis = {2e-6, 1, 0};
  EXPECT_FALSE(gltf::IsOrthogonal(skew));
  skew.y_axis = {0.5e-6, 1, 0};
  EXPECT_TRUE(gltf::IsOrthogonal(skew));
  Affine nan;
  nan.z_axis.x = std::nan("");
  EXPECT_FALSE(gltf::IsOrthogonal(nan));
}

/// Whether every triangle of primitive 0 of `mesh`, wound as written, faces the way its
/// vertices' normals point. A node matrix of negative determinant turns both the normals and
/// the front-face winding, so agreement in the mesh's own data is agreement in the scene.
void ExpectWindingAgreesWithNormals(const Asset& asset, std::uint64_t mesh) {
  const nlohmann::json& primitive = asset.doc["meshes"][mesh]["primitives"][0];
  const std::vector<float> p = asset.Read<float>(primitive["attributes"]["POSITION"]);
  const std::vector<float> n = asset.Read<float>(primitive["attributes"]["NORMAL"]);
  const std::vector<std::uint32_t> indices = asset.Read<std::uint32_t>(primitive["indices"]);
  ASSERT_FALSE(indices.empty());
  for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
    const auto at = [&](std::uint32_t i) { return cgmath::Vector3<double>{p[3 * i], p[3 * i + 1], p[3 * i + 2]}; };
    const auto a = at(indices[k]);
    const cgmath::Vector3<double> cross = Cross(at(indices[k + 1]) - a, at(indices[k + 2]) - a);
    const std::uint32_t v = indices[k];
    const cgmath::Vector3<double> normal{n[3 * v], n[3 * v + 1], n[3 * v + 2]};
    EXPECT_GT(Dot(cross, normal), 0.0) << "mesh " << mesh << " triangle " << k / 3;
  }
}

TEST(GltfNodes, SkewIsBakedIntoTheVerticesAndMirrorsKeepTheirWinding) {
  const testing_support::TempDir folder;
  model::ModelBuilder b = NewBuilder();
  const model::Entities root = b.RootContext();
  const model::ComponentDefinition d = b.AddDefinition("Part", {});
  AddTriangle(b, d.Entities());
  Affine skewed;
  skewed.y_axis = {0.5, 1, 0};
  b.AddGroup(root, "Skewed", d, skewed, std::nullopt, Visibility::Visible);
  b.AddComponentInstance(root, "Mirrored", d, Affine::Scaling(-1, 1, 1), std::nullopt, Visibility::Visible);
  Affine mirroredSkew = skewed;
  mirroredSkew.x_axis = {-1, 0, 0};
  b.AddComponentInstance(root, "MirroredSkew", d, mirroredSkew, std::nullopt, Visibility::Visible);
  const model::Model model = Finish(b);

  const Asset asset = ExportJudged(model, folder.Path(), "skew.glb");
  ASSERT_TRUE(asset.doc.is_object());
  EXPECT_EQ(NodeNames(asset.doc), (std::vector<std::string>{"Skewed", "Mirrored", "MirroredSkew"}));
  const nlohmann::json& nodes = asset.doc["nodes"];
  EXPECT_FALSE(nodes[0].contains("matrix"));
  EXPECT_FALSE(nodes[2].contains("matrix"));
  ASSERT_TRUE(nodes[1].contains("matrix"));
  // The mirrored instance keeps the definition's mesh and carries the mirror in its matrix.
  const std::vector<double> m = nodes[1]["matrix"];
  const cgmath::Vector3<double> c0{m[0], m[1], m[2]}, c1{m[4], m[5], m[6]}, c2{m[8], m[9], m[10]};
  EXPECT_LT(Dot(c0, Cross(c1, c2)), 0.0);
  // The skewed group's corner (0, 1, 0) is placed at (0.5, 1, 0), written (0.5, 0, -1).
  const std::uint64_t skewMesh = nodes[0]["mesh"];
  EXPECT_EQ(asset.Read<float>(asset.doc["meshes"][skewMesh]["primitives"][0]["attributes"]["POSITION"]),
            (std::vector<float>{0, 0, 0, 1, 0, 0, 0.5f, 0, -1}));
  const std::uint64_t plainMesh = nodes[1]["mesh"];
  const std::uint64_t mirroredMesh = nodes[2]["mesh"];
  EXPECT_NE(plainMesh, skewMesh);
  EXPECT_NE(mirroredMesh, skewMesh);
  const auto indicesOf = [&](std::uint64_t mesh) {
    return asset.Read<std::uint32_t>(asset.doc["meshes"][mesh]["primitives"][0]["indices"]);
  };
  // The orthogonal mirror keeps the triangulation's order (a, b, c); the baked one writes (a, c, b).
  const std::vector<std::uint32_t> kept = indicesOf(plainMesh);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(indicesOf(skewMesh), kept);
  EXPECT_EQ(indicesOf(mirroredMesh), (std::vector<std::uint32_t>{kept[0], kept[2], kept[1]}));
  for (const std::uint64_t mesh : {skewMesh, plainMesh, mirroredMesh}) ExpectWindingAgreesWithNormals(asset, mesh);
}

TEST(GltfNodes, NormalsStayUnitWhenNestedScalesTakeTheBakedDeterminantToZero) {
  const testing_support::TempDir folder;
  model::ModelBuilder b = NewBuilder();
  // 30 groups each scaled by 1e-12 along z inside a skewed one: each placement is valid,
  // but the product's determinant underflows to 0 and the inverse transpose has no numbers.
  model::ComponentDefinition level = b.AddDefinition("", {});
  AddTriangle(b, level.Entities());
  AddPolygon(b, level.Entities(), {{0, 2, 0}, {1, 2, 0}, {1, 2, 1}, {0, 2, 1}});  // upright: flattened away
  for (int i = 0; i < 30; ++i) {
    const model::ComponentDefinition outer = b.AddDefinition("", {});
    b.AddGroup(outer.Entities(), "", level, Affine::Scaling(1, 1, 1e-12), std::nullopt, Visibility::Visible);
    level = outer;
  }
  Affine skewed;
  skewed.y_axis = {0.5, 1, 0};
  b.AddGroup(b.RootContext(), "Skewed", level, skewed, std::nullopt, Visibility::Visible);
  const model::Model model = Finish(b);

  const Asset asset = ExportJudged(model, folder.Path(), "flat.glb");
  ASSERT_TRUE(asset.doc.is_object());
  ASSERT_EQ(asset.doc["meshes"].size(), 1u);
  const nlohmann::json& attributes = asset.doc["meshes"][0]["primitives"][0]["attributes"];
  const std::vector<float> normals = asset.Read<float>(attributes["NORMAL"]);
  ASSERT_EQ(normals.size(), 7u * 3);
  for (std::size_t i = 0; i < normals.size(); i += 3) {
    const double length = std::hypot(normals[i], normals[i + 1], normals[i + 2]);
    EXPECT_NEAR(length, 1.0, 1e-6) << "vertex " << i / 3;
  }
  // The flat triangle keeps its placed normal, glTF's up.
  EXPECT_EQ(std::vector<float>(normals.begin(), normals.begin() + 3), (std::vector<float>{0, 1, 0}));
  for (const nlohmann::json& node : asset.doc["nodes"]) EXPECT_FALSE(node.contains("matrix"));
}

TEST(GltfNodes, RepeatedInstancesShareOneMesh) {
  const testing_support::TempDir folder;
  model::ModelBuilder b = NewBuilder();
  const model::ComponentDefinition d = b.AddDefinition("Post", {});
  AddTriangle(b, d.Entities());
  for (int i = 0; i < 3; ++i) {
    b.AddComponentInstance(b.RootContext(), "", d, Affine::Translation({2.0 * i, 0, 0}), std::nullopt, Visibility::Visible);
  }
  const Asset asset = ExportJudged(Finish(b), folder.Path(), "posts.glb");
  ASSERT_TRUE(asset.doc.is_object());
  EXPECT_EQ(asset.doc["meshes"].size(), 1u);
  ASSERT_EQ(asset.doc["nodes"].size(), 3u);
  for (const nlohmann::json& node : asset.doc["nodes"]) EXPECT_EQ(node["mesh"], 0);
}

}  // namespace
