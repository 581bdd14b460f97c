// Meshes: the cache per context, material and transform, faces of one material in one
// primitive, and normals smoothed across smooth edges, also next to a hidden face.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "export/GltfMeshes.h"
#include "support/GltfAssets.h"

namespace {

using namespace gltf_test;
using model::Visibility;

// The argument is a count of vertices, so the highest index is one less. 0xFFFFFFFF itself stays
// unused because graphics interfaces read it as primitive restart. The last two values would pass
// if the count were first cut to 32 bits, where 2^32 becomes 0.
TEST(GltfMeshes, ThirtyTwoBitIndicesReachAtMostTwoToTheThirtyTwoMinusOneVertices) {
  EXPECT_TRUE(gltf::FitsIndices(0));
  EXPECT_TRUE(gltf::FitsIndices(0xFFFFFFFFull)) << "the highest index is then 0xFFFFFFFE";
  EXPECT_FALSE(gltf::FitsIndices(0x100000000ull)) << "index 0xFFFFFFFF would be needed";
  EXPECT_FALSE(gltf::FitsIndices(~std::uint64_t{0}));
}

// Six calls on one export state show what tells meshes apart. The inherited material and the
// transform each lead to a new mesh, while the name does not: the first caller's name stays on the
// shared mesh.
TEST(GltfMeshes, OneMeshPerContextMaterialAndTransformWhateverTheName) {
  model::ModelBuilder b = NewBuilder();
  b.AddMaterial("Red", {1, 0, 0, 1}, std::nullopt);
  const model::ComponentDefinition d = b.AddDefinition("Part", {});
  AddTriangle(b, d.Entities());
  const model::ComponentDefinition hidden = b.AddDefinition("Hidden", {});
  AddPolygon(b, hidden.Entities(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::nullopt, Visibility::Hidden);
  const model::Model model = Finish(b);
  const model::Entities part = model.Definitions()[0].Entities();
  gltf::ExportContext context(model);
  Affine skew;
  // Shears x by half of y, which no single translation, rotation and scale can express.
  skew.y_axis = {0.5, 1, 0};
  const auto first = gltf::BuildMeshes(context, part, "first", std::nullopt, std::nullopt);
  const auto renamed = gltf::BuildMeshes(context, part, "second", std::nullopt, std::nullopt);
  const auto painted = gltf::BuildMeshes(context, part, "painted", model.Materials()[0], std::nullopt);
  const auto skewed = gltf::BuildMeshes(context, part, "skewed", std::nullopt, skew);
  const auto skewedAgain = gltf::BuildMeshes(context, part, "skewed again", std::nullopt, skew);
  const auto none = gltf::BuildMeshes(context, model.Definitions()[1].Entities(), "hidden", std::nullopt, std::nullopt);
  // The outer value reports success and the inner one an index. A context with nothing visible is
  // a success without an index, not an error.
  ASSERT_TRUE(first && renamed && painted && skewed && skewedAgain && none);
  EXPECT_EQ(*first, std::optional<std::uint64_t>(0));
  EXPECT_EQ(*renamed, std::optional<std::uint64_t>(0));
  EXPECT_EQ(*painted, std::optional<std::uint64_t>(1));
  EXPECT_EQ(*skewed, std::optional<std::uint64_t>(2));
  EXPECT_EQ(*skewedAgain, std::optional<std::uint64_t>(2));
  EXPECT_EQ(*none, std::nullopt);
  // Plain, painted and skewed: the two repeated calls and the hidden context added nothing.
  ASSERT_EQ(context.meshes.size(), 3u);
  EXPECT_EQ(context.meshes[0]["name"], "first");
  // The two entries are Part, asked for five times, and Hidden. The triangulation does not depend
  // on material or transform, so one serves all the meshes of a context.
  EXPECT_EQ(context.faceCache.size(), 2u) << "each context triangulated once";
}

// The red triangle is added between two unpainted squares, so grouping by material has to join
// faces that are not neighbours in the model.
TEST(GltfMeshes, FacesOfOneMaterialShareAPrimitiveWithOffsetIndices) {
  model::ModelBuilder b = NewBuilder();
  const model::Material red = b.AddMaterial("Red", {1, 0, 0, 1}, std::nullopt);
  const model::Entities root = b.RootContext();
  AddPolygon(b, root, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  AddTriangle(b, root, {5, 0, 0}, red);
  AddPolygon(b, root, {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}});
  const model::Model model = Finish(b);
  gltf::ExportContext context(model);
  const auto mesh = gltf::BuildMeshes(context, model.RootContext(), "Model", std::nullopt, std::nullopt);
  ASSERT_TRUE(mesh && *mesh);
  const nlohmann::json& primitives = context.meshes[0]["primitives"];
  ASSERT_EQ(primitives.size(), 2u) << "materials in the order first met: Default, then Red";
  EXPECT_EQ(context.materials[primitives[0]["material"].get<std::size_t>()]["name"], "Default");
  // Two squares of four corners each; corners are not merged between faces.
  EXPECT_EQ(context.accessors[primitives[0]["attributes"]["POSITION"].get<std::size_t>()]["count"], 8);
  const nlohmann::json& indexAccessor = context.accessors[primitives[0]["indices"].get<std::size_t>()];
  ASSERT_EQ(indexAccessor["count"], 12);
  const nlohmann::json& view = context.bufferViews[indexAccessor["bufferView"].get<std::size_t>()];
  std::vector<std::uint32_t> indices(12);
  // Twelve 32-bit indices are 48 bytes, copied from where the accessor's view begins.
  std::memcpy(indices.data(), context.buffer.data() + view["byteOffset"].get<std::size_t>(), 48);
  // The first square's two triangles use vertices 0 to 3. The second's must be shifted by the four
  // already there; without the offset it would draw the first square again.
  for (int k = 0; k < 6; ++k) EXPECT_LT(indices[k], 4u) << k;
  for (int k = 6; k < 12; ++k) EXPECT_GE(indices[k], 4u) << k;
  EXPECT_EQ(context.accessors[primitives[1]["attributes"]["POSITION"].get<std::size_t>()]["count"], 3);
}

// Runs the same shape twice, with the folded square visible and then hidden. The flat square's
// normals must be the same both times, so hiding a face does not change the shading of its
// neighbour.
TEST(GltfMeshes, NormalsBlendAcrossSmoothEdgesAlsoBesideAHiddenFace) {
  for (const Visibility folded : {Visibility::Visible, Visibility::Hidden}) {
    model::ModelBuilder b = NewBuilder();
    const model::Entities root = b.RootContext();
    // A flat square and one folded up by 45 degrees along their shared smooth edge x = 1.
    const model::Vertex v[] = {b.AddVertex(root, {0, 0, 0}), b.AddVertex(root, {1, 0, 0}), b.AddVertex(root, {1, 1, 0}),
                               b.AddVertex(root, {0, 1, 0}), b.AddVertex(root, {2, 0, 1}), b.AddVertex(root, {2, 1, 1})};
    // Edges are hard unless asked otherwise, so the fold is the one place where normals may blend.
    // Each call adds a new edge, so an edge used by two faces must be made once and kept.
    const auto edge = [&](int from, int to, bool smooth = false) {
      return b.AddEdge(root, v[from], v[to], std::nullopt, {.soft = smooth, .smooth = smooth});
    };
    // Both faces use this one edge, the flat square from vertex 1 to 2 and the folded one from 2
    // to 1. The opposite directions give both loops the same winding, so their normals lie on the
    // same side.
    const model::Edge shared = edge(1, 2, true);
    const model::EdgeUse flatUses[] = {b.AddEdgeUse(root, edge(0, 1), model::UseDirection::Forward),
                                       b.AddEdgeUse(root, shared, model::UseDirection::Forward),
                                       b.AddEdgeUse(root, edge(2, 3), model::UseDirection::Forward),
                                       b.AddEdgeUse(root, edge(3, 0), model::UseDirection::Forward)};
    const model::Loop flat = b.AddLoop(root, flatUses);
    b.AddFace(root, std::span(&flat, 1), std::nullopt, Visibility::Visible, std::nullopt);
    const model::EdgeUse foldedUses[] = {b.AddEdgeUse(root, edge(1, 4), model::UseDirection::Forward),
                                         b.AddEdgeUse(root, edge(4, 5), model::UseDirection::Forward),
                                         b.AddEdgeUse(root, edge(5, 2), model::UseDirection::Forward),
                                         b.AddEdgeUse(root, shared, model::UseDirection::Reversed)};
    const model::Loop up = b.AddLoop(root, foldedUses);
    b.AddFace(root, std::span(&up, 1), std::nullopt, folded, std::nullopt);
    const model::Model model = Finish(b);
    gltf::ExportContext context(model);
    const auto mesh = gltf::BuildMeshes(context, model.RootContext(), "Model", std::nullopt, std::nullopt);
    ASSERT_TRUE(mesh && *mesh);
    const nlohmann::json& attributes = context.meshes[0]["primitives"][0]["attributes"];
    // Reads an accessor of three-component floats; the factor 3 fits positions and normals, the
    // two it is used for.
    const auto floats = [&](std::size_t accessor) {
      const nlohmann::json& a = context.accessors[accessor];
      const nlohmann::json& view = context.bufferViews[a["bufferView"].get<std::size_t>()];
      std::vector<float> values(a["count"].get<std::size_t>() * 3);
      std::memcpy(values.data(), context.buffer.data() + view["byteOffset"].get<std::size_t>(), values.size() * 4);
      return values;
    };
    const std::vector<float> p = floats(attributes["POSITION"]);
    const std::vector<float> n = floats(attributes["NORMAL"]);
    // Four corners of three floats per written face: 24 with both squares, 12 when the fold is
    // hidden and left out of the mesh.
    ASSERT_EQ(p.size(), folded == Visibility::Visible ? 24u : 12u);
    for (std::size_t i = 0; i < 4; ++i) {  // the flat face's corners come first
      // The coordinate 1 passes through the export unchanged, so exact comparison finds the two
      // corners on the fold.
      const bool onSmoothEdge = p[3 * i] == 1.0f;
      if (onSmoothEdge) {
        // Halfway between up (0, 1, 0) and the fold's normal, written Y-up: tilted toward -x.
        EXPECT_NEAR(n[3 * i], -std::sin(std::numbers::pi / 8), 1e-6) << i;
        EXPECT_NEAR(n[3 * i + 1], std::cos(std::numbers::pi / 8), 1e-6) << i;
      } else {
        // Corners away from the smooth edge keep the flat face's own normal exactly.
        EXPECT_EQ(std::vector<float>(n.begin() + 3 * i, n.begin() + 3 * i + 3), (std::vector<float>{0, 1, 0})) << i;
      }
    }
  }
}

}  // namespace
