// Flat and instanced scenes of one file written by the record writer: a box placed plainly,
// mirrored, nested in a group and on a hidden layer, and root faces of two colours and two
// textured materials that share one image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "skpfile/InstancedScene.h"
#include "skpfile/Parse.h"
#include "skpfile/Scene.h"
#include "support/ContainerWriter.h"

namespace {

using namespace skptest;
using V3 = std::array<double, 3>;

// Metres per inch: the records are written in inches and the scene's positions come out in metres,
// so a 10-inch edge is 0.254.
constexpr double kM = 0.0254;
// Mesh positions are floats: areas agree to a few float roundings.
constexpr double kFloatArea = 1e-6;

// Thirteen numbers: the images of the x, y and z axes, the translation in inches, then a closing
// 1.
std::vector<double> Move(double x, double y, double z) { return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z, 1}; }
// Takes x to -x - 50, so the box from 0 to 10 lands between -60 and -50. The determinant is
// negative, which turns triangles inside out unless their winding is reversed.
const std::vector<double> kMirrorAt = {-1, 0, 0, 0, 1, 0, 0, 0, 1, -50, 0, 0, 1};

// Loops of one face from vertex ids in order, with edges of their own numbered from `edge`.
Bytes FaceWithEdges(std::uint64_t id, const std::vector<std::uint64_t>& corners, const Xyz& normal,
                    std::uint64_t& edge, std::optional<std::uint64_t> front = {},
                    std::optional<std::uint64_t> back = {}) {
  Bytes out;
  std::vector<std::pair<std::uint64_t, bool>> loop;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    // The modulo closes the loop: the last edge runs from the last corner back to the first.
    Append(out, Edge({.id = edge, .start = corners[i], .end = corners[(i + 1) % corners.size()]}));
    // The id is raised after use, so the loop names the edge just written. The counter belongs to
    // the caller, and the next face goes on from there without reusing an id.
    loop.push_back({edge++, false});
  }
  Append(out, Face({.id = id, .normal = normal, .loops = {loop}, .front = front, .back = back}));
  return out;
}

// A 10-inch box with outward normals and counter-clockwise loops seen from outside.
Bytes BoxEntities() {
  Bytes out;
  for (std::uint64_t i = 0; i < 8; ++i) {
    // The bits of i choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. For i = 5 this writes
    // vertex 6 at (10, 0, 10). Ids start at 1, so the loops below name i + 1.
    Append(out, Vertex(i + 1, {(i & 1) * 10.0, ((i >> 1) & 1) * 10.0, ((i >> 2) & 1) * 10.0}));
  }
  std::uint64_t edge = 200;
  // The loop order must agree with the normal beside it. For 1, 3, 4, 2 the first edges run along
  // +y and then +x, whose cross product points to -z, out of the bottom.
  const std::pair<std::vector<std::uint64_t>, Xyz> faces[] = {
      {{1, 3, 4, 2}, {0, 0, -1}}, {{5, 6, 8, 7}, {0, 0, 1}},  {{1, 2, 6, 5}, {0, -1, 0}},
      {{3, 7, 8, 4}, {0, 1, 0}},  {{1, 5, 7, 3}, {-1, 0, 0}}, {{2, 4, 8, 6}, {1, 0, 0}}};
  std::uint64_t id = 300;
  for (const auto& [corners, normal] : faces) Append(out, FaceWithEdges(id++, corners, normal, edge));
  return out;
}

// Three unit-10 squares side by side at z = 0: red/blue, wood both sides, the second wood.
Bytes RootFaces() {
  Bytes out;
  std::uint64_t vertex = 1000, edge = 1100, face = 1200;
  // Front and back material ids. Differing sides split a face into two single-sided meshes, equal
  // sides give one double-sided mesh, so these three faces make the four root meshes the flat test
  // expects.
  const std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>> materials[] = {
      {1, 2}, {3, 3}, {4, 4}};
  for (std::size_t k = 0; k < 3; ++k) {
    // The squares start at x = 0, 20 and 40, leaving gaps of 10 so that they share no vertex or
    // edge.
    const double x = 20.0 * double(k);
    std::vector<std::uint64_t> ids;
    for (const auto& [px, py] : {std::pair{x, 0.0}, {x + 10, 0.0}, {x + 10, 10.0}, {x, 10.0}}) {
      Append(out, Vertex(vertex, {px, py, 0}));
      ids.push_back(vertex++);
    }
    Append(out, FaceWithEdges(face++, ids, {0, 0, 1}, edge, materials[k].first, materials[k].second));
  }
  return out;
}

Bytes ModelData() {
  // Definition 101 has no faces of its own, just a Box moved 30 inches along y. Neither that inner
  // instance nor the one placing the group has a name: the tests expect "Box" for the first and
  // "Component_101" for the second.
  const Bytes definitions = Definitions(Cat(
      {Definition({.id = 100, .name = "Box", .entities = BoxEntities()}),
       Definition({.id = 101,
                   .name = "Group#1",
                   .kind = 1,
                   .entities = Instance({.id = 40, .definition = 100, .transform = Move(0, 30, 0)})})}));
  // Placements A, B, group and D fix the order of meshes and nodes that both tests index by
  // number. The group carries material 5 while the box inside has none, so the paint has to be
  // inherited.
  const Bytes root = ModelEntities(
      {RootFaces(), Instance({.id = 30, .definition = 100, .name = "A", .transform = Move(100, 0, 0), .layer = 7}),
       Instance({.id = 31, .definition = 100, .name = "B", .transform = kMirrorAt}),
       Instance({.id = 32, .definition = 101, .transform = Move(0, 0, 0), .material = 5}),
       Instance({.id = 33, .definition = 100, .name = "D", .transform = Move(0, 0, 50), .layer = 8})});
  // Faces and instances refer to materials by number; this list turns the number into a name, and
  // the archive's material.xml of that name holds the colour: 1 is Red, which is 255, 0, 0.
  return Cat({Layers({{7, "Walls", 0}, {8, "Hidden", 1}}), MaterialId(1, "Red"), MaterialId(2, "Blue"),
              MaterialId(3, "Wood"), MaterialId(4, "Tex2"), MaterialId(5, "Paint"), definitions, root});
}

skpfile::RawParsed ParseFixture() {
  // The same bytes are stored as wood.png and other.png, so two materials with different file
  // names must end up with one texture.
  const Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 7};
  const auto xml = [](std::string_view text) { return XmlBytes(text); };
  // Layer "Walls" gets its colour from the Layer_Walls entry. "Hidden" has no such entry, so box D
  // falls back to the same grey as Layer0.
  const Bytes file = SkpFile({
      Stored("materials/Red/material.xml", xml("<material name=\"Red\" colorRed=\"255\" colorGreen=\"0\" colorBlue=\"0\"/>")),
      Stored("materials/Blue/material.xml", xml("<material name=\"Blue\" colorRed=\"0\" colorGreen=\"0\" colorBlue=\"255\"/>")),
      Stored("materials/Paint/material.xml", xml("<material name=\"Paint\" colorRed=\"10\" colorGreen=\"20\" colorBlue=\"30\"/>")),
      Stored("materials/Wood/material.xml",
             xml("<material name=\"Wood\" colorRed=\"150\" colorGreen=\"100\" colorBlue=\"50\">"
                 "<texture textureFilename=\"wood.png\" xScale=\"10\" yScale=\"20\"/></material>")),
      Stored("materials/Wood/wood.png", png),
      Stored("materials/Tex2/material.xml",
             xml("<material name=\"Tex2\" colorRed=\"1\" colorGreen=\"2\" colorBlue=\"3\">"
                 "<texture textureFilename=\"other.png\" xScale=\"5\" yScale=\"5\"/></material>")),
      Stored("materials/Tex2/other.png", png),
      Stored("materials/Layer_Walls/material.xml",
             xml("<material name=\"Layer_Walls\" colorRed=\"0\" colorGreen=\"200\" colorBlue=\"0\"/>")),
      Deflated("model.dat", ModelData()),
  });
  auto raw = skpfile::parse_raw(file);
  // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
  // one. After a failure the caller gets an empty parse and its own checks go on from there.
  EXPECT_TRUE(raw) << raw.error().what();
  return raw ? std::move(*raw) : skpfile::RawParsed{};
}

// The same bit rule as BoxEntities, counted from 0: Corner(i) is the position of vertex i + 1.
V3 Corner(std::size_t i) { return {(i & 1) * 10.0, ((i >> 1) & 1) * 10.0, ((i >> 2) & 1) * 10.0}; }
// Turns z-up inches into y-up metres. It is a rotation and a scale, so winding survives: (0, 30,
// 0) becomes (0, 0, -0.762).
V3 YUpMetres(const V3& p) { return {p[0] * kM, p[2] * kM, -p[1] * kM}; }

// The index counts vertices, not floats: vertex 2 is read from floats 6, 7 and 8.
V3 At(const std::vector<float>& v, std::size_t i) { return {v[3 * i], v[3 * i + 1], v[3 * i + 2]}; }
V3 Sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 CrossV(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Norm(const V3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Sums unsigned areas, so winding has no effect here, while a missing or doubled triangle changes
// the total.
double MeshArea(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices) {
  double area = 0;
  // Adding to t rather than subtracting from the unsigned size keeps an empty index list from
  // wrapping round.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const V3 a = At(positions, indices[t]);
    area += 0.5 * Norm(CrossV(Sub(At(positions, indices[t + 1]), a), Sub(At(positions, indices[t + 2]), a)));
  }
  return area;
}

// The mesh's vertices are exactly the eight corners of the placed box, and every triangle
// faces away from the box's centre.
void ExpectPlacedBox(const skpfile::SceneMesh& mesh, const std::function<V3(V3)>& place) {
  std::vector<V3> corners;
  V3 centre{};
  for (std::size_t i = 0; i < 8; ++i) {
    // The placement works in the file's inches and axes, so it has to be applied before the change
    // to y-up metres.
    corners.push_back(YUpMetres(place(Corner(i))));
    for (int k = 0; k < 3; ++k) centre[k] += corners.back()[k] / 8;
  }
  std::set<std::size_t> seen;
  for (std::size_t v = 0; v < mesh.positions.size() / 3; ++v) {
    // Vertices may be repeated for different faces and come in any order, so they are matched by
    // distance. The 0.01 mm tolerance is far below the 254 mm edge, so no vertex can match two
    // corners.
    const auto it = std::find_if(corners.begin(), corners.end(),
                                 [&](const V3& c) { return Norm(Sub(c, At(mesh.positions, v))) < 1e-5; });
    // Ends this helper alone; the calling test carries on with its next check.
    ASSERT_NE(it, corners.end()) << mesh.name << " vertex " << v;
    seen.insert(std::size_t(it - corners.begin()));
  }
  EXPECT_EQ(seen.size(), 8u) << mesh.name;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const V3 a = At(mesh.positions, mesh.indices[t]);
    const V3 n = CrossV(Sub(At(mesh.positions, mesh.indices[t + 1]), a), Sub(At(mesh.positions, mesh.indices[t + 2]), a));
    const V3 out = Sub(a, centre);
    // The box is convex with its centre inside, so the vector from the centre to any corner of a
    // triangle has a positive dot product with an outward normal. The mirrored box passes just
    // when its winding has been reversed.
    EXPECT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0.0) << mesh.name << " triangle " << t / 3;
  }
  // Six faces of 100 square inches, about 0.3871 square metres; the tolerance is relative to that.
  EXPECT_NEAR(MeshArea(mesh.positions, mesh.indices), 600 * kM * kM, kFloatArea * 600 * kM * kM) << mesh.name;
}

TEST(FlatScene, MeshesPerPlacementWithWorldPositionsNamesAndMaterials) {
  const auto scene = skpfile::build_scene_raw(ParseFixture());
  ASSERT_TRUE(scene) << scene.error().what();

  std::vector<std::string> names;
  for (const skpfile::SceneMesh& m : scene->meshes) names.push_back(m.name);
  // Four root groups (so with colour suffixes), then one mesh per box placement; the group
  // itself has no faces and uses no mesh number.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "mesh_0_ROOT_Layer0_0_0_255_255_ss", "mesh_1_ROOT_Layer0_1_2_3_255_ds",
                       "mesh_2_ROOT_Layer0_150_100_50_255_ds", "mesh_3_ROOT_Layer0_255_0_0_255_ss",
                       "mesh_4_ROOT__A_Walls", "mesh_5_ROOT__B_Layer0",
                       "mesh_6_ROOT__Component_101__Box_Layer0", "mesh_7_ROOT__D_Hidden"}));
  // Stops here on a wrong count, since the checks below index meshes 0 to 7.
  ASSERT_EQ(scene->meshes.size(), 8u);

  ExpectPlacedBox(scene->meshes[4], [](V3 p) { return V3{p[0] + 100, p[1], p[2]}; });
  // The function form of kMirrorAt; the two must change together.
  ExpectPlacedBox(scene->meshes[5], [](V3 p) { return V3{-p[0] - 50, p[1], p[2]}; });
  // The group itself sits at the origin, so the 30 inches come from the instance inside it.
  ExpectPlacedBox(scene->meshes[6], [](V3 p) { return V3{p[0], p[1] + 30, p[2]}; });
  ExpectPlacedBox(scene->meshes[7], [](V3 p) { return V3{p[0], p[1], p[2] + 50}; });
  for (std::size_t i = 0; i < 4; ++i) {
    // One square per mesh: the red and blue meshes are the two sides of the same square.
    EXPECT_NEAR(MeshArea(scene->meshes[i].positions, scene->meshes[i].indices), 100 * kM * kM,
                kFloatArea * 100 * kM * kM) << names[i];
  }

  // Colours: the layer's for A, grey for Layer0 and the hidden layer, the group's paint for
  // the nested box; textured root faces share the one image.
  const auto rgba = [&](std::size_t mesh) { return scene->materials[scene->meshes[mesh].material].rgba; };
  EXPECT_EQ(rgba(4), (std::array<double, 4>{0, 200 / 255.0, 0, 1}));
  EXPECT_EQ(rgba(5), rgba(7));
  EXPECT_EQ(rgba(6), (std::array<double, 4>{10 / 255.0, 20 / 255.0, 30 / 255.0, 1}));
  // Four for the root meshes, then the green of A, the grey that B and D share, and the paint:
  // seven for eight meshes.
  EXPECT_EQ(scene->materials.size(), 7u);
  std::set<std::tuple<std::array<double, 4>, bool, std::optional<std::uint64_t>>> distinct;
  for (const auto& m : scene->materials) distinct.insert({m.rgba, m.double_sided, m.texture});
  EXPECT_EQ(distinct.size(), scene->materials.size());
  ASSERT_EQ(scene->textures.size(), 1u);
  EXPECT_EQ(scene->textures[0].mime, "image/png");
  EXPECT_EQ(scene->textures[0].name, "wood.png");
  EXPECT_EQ(scene->materials[scene->meshes[1].material].texture, 0u);
  EXPECT_EQ(scene->materials[scene->meshes[2].material].texture, 0u);
  // Texture 0 is a valid index, so this asks whether a value is present, not whether it is zero.
  EXPECT_FALSE(scene->materials[scene->meshes[0].material].texture);

  const skpfile::MeshInfo& a = scene->mesh_info.at("mesh_4_ROOT__A_Walls");
  EXPECT_EQ(a.name, "A");
  EXPECT_EQ(a.path, "ROOT / A");
  EXPECT_EQ(a.definition, "Box");
  EXPECT_EQ(a.layer, "Walls");
  // Positions in the info are millimetres in the file's own axes, unlike the meshes: 100 inches
  // along x is 2540, and the nested box's 30 along y is 762 below.
  EXPECT_EQ(a.position, (V3{2540, 0, 0}));
  const skpfile::MeshInfo& nested = scene->mesh_info.at("mesh_6_ROOT__Component_101__Box_Layer0");
  EXPECT_EQ(nested.name, "Component_101 / Box");
  EXPECT_EQ(nested.position, (V3{0, 762, 0}));
  EXPECT_EQ(scene->mesh_info.at("mesh_0_ROOT_Layer0_0_0_255_255_ss").path, "ROOT");

  // One node per root instance; the root's own faces get none.
  ASSERT_EQ(scene->nodes.size(), 4u);
  EXPECT_EQ(scene->nodes[0].name, "A");
  EXPECT_EQ(scene->nodes[0].layer, "Walls");
  EXPECT_EQ(scene->nodes[2].name, "Component_101");
  EXPECT_EQ(scene->nodes[2].definition, "Group#1");
  ASSERT_EQ(scene->nodes[2].children.size(), 1u);
  EXPECT_EQ(scene->nodes[2].children[0].name, "Box");
  EXPECT_EQ(scene->nodes[3].layer, "Hidden");
  std::vector<std::string> paths;
  for (const auto& [path, info] : scene->instance_info) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"ROOT / A", "ROOT / B", "ROOT / Component_101",
                                             "ROOT / Component_101 / Box", "ROOT / D"}));
}

TEST(InstancedScene, SharedMeshesLocalMatricesAndBounds) {
  const auto instanced = skpfile::build_instanced_scene_raw(ParseFixture());
  ASSERT_TRUE(instanced) << instanced.error().what();
  std::vector<std::string> keys;
  for (const skpfile::InstancedMesh& m : instanced->meshes) keys.push_back(m.key);
  // A key is the definition and the colour it inherits. Box is placed four times in three colours,
  // so it has three meshes. The root faces have their own materials, and the key still carries the
  // default grey.
  EXPECT_EQ(keys, (std::vector<std::string>{"ROOT|136,136,136,255", "100|0,200,0,255",
                                            "100|136,136,136,255", "100|10,20,30,255"}));
  EXPECT_EQ(instanced->root_mesh, "mesh_0");
  // One primitive for each of the materials that give the flat scene its four root meshes.
  EXPECT_EQ(instanced->meshes[0].primitives.size(), 4u);
  ASSERT_EQ(instanced->nodes.size(), 4u);
  const auto& nodes = instanced->nodes;
  EXPECT_EQ(nodes[0].mesh, "mesh_1");
  EXPECT_EQ(nodes[1].mesh, "mesh_2");
  EXPECT_EQ(nodes[3].mesh, "mesh_2");  // same definition, same grey: shared
  EXPECT_FALSE(nodes[2].mesh);         // the group has no faces
  EXPECT_TRUE(nodes[2].generated_name);
  EXPECT_FALSE(nodes[0].generated_name);
  ASSERT_EQ(nodes[2].children.size(), 1u);
  EXPECT_EQ(nodes[2].children[0].mesh, "mesh_3");

  // The definition's mesh is in its own frame: corner (10, 10, 10) inches, whatever the placement.
  for (const float c : instanced->meshes[1].primitives[0].positions) EXPECT_TRUE(c == 0.0f || std::fabs(std::fabs(c) - 0.254f) < 1e-6f);
  using M = std::array<double, 16>;
  const auto expectMatrix = [](const M& got, const M& want) {
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
  };
  // Column by column, so the translation sits in elements 12 to 14, in y-up metres.
  expectMatrix(nodes[0].local_matrix, M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100 * kM, 0, 0, 1});
  // The mirroring stays in the matrix, which is why B can share its mesh with the unmirrored D.
  expectMatrix(nodes[1].local_matrix, M{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -50 * kM, 0, 0, 1});
  // Relative to the group, not the root. Thirty inches along the file's y become -0.762 in z.
  expectMatrix(nodes[2].children[0].local_matrix, M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -30 * kM, 1});
  expectMatrix(nodes[3].local_matrix, M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 50 * kM, 0, 1});

  // The bounds equal a box over every placed triangle of the flat scene.
  const auto flat = skpfile::build_scene_raw(ParseFixture());
  ASSERT_TRUE(flat);
  // Reversed infinities, so the first vertex sets both ends.
  V3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  for (const skpfile::SceneMesh& m : flat->meshes) {
    // Going through the indices leaves out any vertex that no triangle uses.
    for (const std::uint32_t i : m.indices) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], double(m.positions[3 * i + k]));
        hi[k] = std::max(hi[k], double(m.positions[3 * i + k]));
      }
    }
  }
  ASSERT_TRUE(instanced->bounds);
  // The hidden box D counts too: it reaches 60 inches up, so the y bounds run from 0 to 1.524.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(instanced->bounds->min[k], lo[k], 1e-6) << k;
    EXPECT_NEAR(instanced->bounds->max[k], hi[k], 1e-6) << k;
  }
  EXPECT_EQ(instanced->materials.size(), flat->materials.size());
  EXPECT_EQ(instanced->textures.size(), 1u);
}

}  // namespace
