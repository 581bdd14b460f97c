// glTF scenes written here: shared meshes become one definition, the root's uniform scale is
// folded into the vertices, deep or looping node trees are refused, names are repaired.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>

#include "base/Base64.h"
#include "document/ProjectFile.h"
#include "import/MeshImport.h"
#include "model/Model.h"
#include "platform/PathText.h"
#include "support/MeshFiles.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P = cgmath::Point3<double>;

// Two triangles' positions in one buffer: the first of unit legs, the second of legs 2.
std::string TriangleBuffer() {
  // Nine floats make one triangle, 36 bytes, so the second starts at byte 36 and the whole is 72
  // bytes. Gltf writes those same numbers into its buffer views, so a change here needs one there.
  const float positions[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0};
  std::vector<std::uint8_t> bytes(sizeof positions);
  std::memcpy(bytes.data(), positions, sizeof positions);
  return base::EncodeBase64(bytes);
}

// The scene's root list is fixed to node 0, so `nodes` must put the root first. Mesh 0 reads
// accessor 0 (unit legs) and mesh 1 reads accessor 1 (legs of 2). `meshExtra` lands inside the
// first mesh's primitive, right after its attributes object, so it must begin with a comma, as in
// ,"material":1.
std::string Gltf(const std::string& nodes, const std::string& materials = "[]", const std::string& meshExtra = "") {
  std::ostringstream out;
  out << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":)" << nodes
      << R"(,"meshes":[{"name":"Shared","primitives":[{"attributes":{"POSITION":0})" << meshExtra
      << R"(}]},{"name":"Own","primitives":[{"attributes":{"POSITION":1}}]}],)"
      << R"("materials":)" << materials << ","
      << R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
      << R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[2,2,0]}],)"
      << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":36}],)"
      << R"("buffers":[{"byteLength":72,"uri":"data:application/octet-stream;base64,)" << TriangleBuffer()
      << R"("}]})";
  return out.str();
}

// The tolerance is absolute and per axis. It suits these scenes, where the shortest leg after
// scaling is 0.01, ten thousand times the tolerance.
std::optional<P> Find(const std::vector<P>& points, const P& p) {
  for (const P& q : points) {
    if (std::abs(q.x - p.x) < 1e-6 && std::abs(q.y - p.y) < 1e-6 && std::abs(q.z - p.z) < 1e-6) return q;
  }
  return std::nullopt;
}

// Corners aren't merged: a definition placed twice gives its corners twice, at two places, which
// is what lets a test count them per placement.
std::vector<P> WorldCorners(const model::Entities& root) {
  std::vector<P> points;
  for (const auto& placed : import_testing::AllFaces(root)) {
    for (const P& p : import_testing::OuterCorners(placed.face)) points.push_back(placed.toRoot.ApplyPoint(p));
  }
  return points;
}

// The values are matched to the options by position, so reordering the struct's fields would
// silently change them. The last one is 25 degrees in radians, about 0.436.
application::ImportOptions Options() { return {2, 0, false, false, 25.0 * std::numbers::pi / 180.0}; }

// Both leaves under the root use mesh 0, while mesh 1 is used once, two levels down below a parent
// that has no mesh. That gives the test a repeated mesh, a single one and an empty node on the
// way.
TEST(SceneConversionTest, SharedMeshesBecomeOneDefinitionAndTheRootScaleIsFolded) {
  testing_support::ScratchFolder folder("gltf-scene");
  // The root turns a quarter about the file's Z and scales by 0.01.
  const std::string nodes =
      R"([{"name":"Root","rotation":[0,0,0.7071067811865476,0.7071067811865476],"scale":[0.01,0.01,0.01],"children":[1,2,3]},)"
      R"({"name":"LeafA","mesh":0,"translation":[100,0,0]},)"
      R"({"name":"LeafB","mesh":0,"translation":[0,100,0]},)"
      R"({"name":"Parent","translation":[0,0,100],"children":[4]},)"
      R"({"name":"Child","mesh":1,"translation":[10,0,0]}])";
  const fs::path path = folder.path() / "scene.gltf";
  import_testing::WriteText(path, Gltf(nodes));
  auto imported = mesh::ImportMeshFile(path, Options(), "");
  ASSERT_TRUE(imported.has_value()) << imported.error().message;
  const model::Model& model = imported->model;

  // The comparison adds 1 for a match and 0 otherwise, so a definition built a second time under
  // the same name would give 2.
  std::size_t shared = 0;
  for (const model::ComponentDefinition& definition : model.Definitions()) shared += definition.Name() == "Shared";
  EXPECT_EQ(shared, 1u);
  std::vector<model::ComponentInstance> instances;
  std::vector<model::Group> groups;
  // A lambda can't name itself, so it receives itself as `self`. The return type has to be spelled
  // out, because the body calls itself before one could be deduced. A definition's contents are
  // visited again for each use of it.
  const auto collect = [&](auto&& self, const model::Entities& context) -> void {
    for (const model::ComponentInstance& instance : context.Instances()) {
      instances.push_back(instance);
      self(self, instance.Definition().Entities());
    }
    for (const model::Group& group : context.Groups()) {
      groups.push_back(group);
      self(self, group.Definition().Entities());
    }
  };
  collect(collect, model.RootContext());
  // Two is LeafA and LeafB. The mesh used once must not turn up here as a third instance.
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0].Definition(), instances[1].Definition());
  EXPECT_EQ(instances[0].Definition().Name(), "Shared");
  EXPECT_EQ(instances[0].Definition().Entities().Faces().size(), 1u) << "shared faces are built once";
  // Without this the determinant loop over the groups would pass on an empty list.
  ASSERT_FALSE(groups.empty());
  // A determinant is the volume factor: a scale of 0.01 left on an instance would give 0.01 cubed,
  // or 1e-6, instead of 1. The absolute value leaves the sign out of the check.
  for (const model::ComponentInstance& instance : instances) {
    EXPECT_NEAR(std::abs(instance.Transformation().Determinant()), 1.0, 1e-9) << "the scale left the instances";
  }
  for (const model::Group& group : groups) EXPECT_NEAR(std::abs(group.Transformation().Determinant()), 1.0, 1e-9);

  // World positions are the file's own, turned from Y up to Z up: (x, y, z) lands at (x, -z, y).
  const auto world = [](double x, double y, double z) {
    // A quarter turn about Z sends (x, y) to (-y, x). For LeafA's origin (100, 0, 0) this gives
    // (0, 1, 0), and the change of up axis then makes it (0, 0, 1).
    const P turned{-y * 0.01, x * 0.01, z * 0.01};  // the root's quarter turn and scale
    return P{turned.x, -turned.z, turned.y};
  };
  const std::vector<P> corners = WorldCorners(model.RootContext());
  // Three triangles of three corners: mesh 0 placed twice and mesh 1 once. The count also catches
  // stray faces, which the search for expected points below would miss.
  EXPECT_EQ(corners.size(), 9u);
  // The arguments are in the root's own space, before its turn and scale. The last three add the
  // translations of Parent and Child, (0, 0, 100) and (10, 0, 0), to the triangle with legs of 2.
  for (const P& expected : {world(100, 0, 0), world(101, 0, 0), world(100, 1, 0), world(0, 100, 0), world(1, 100, 0),
                            world(0, 101, 0), world(10, 0, 100), world(12, 0, 100), world(10, 2, 100)}) {
    EXPECT_TRUE(Find(corners, expected)) << expected.x << ", " << expected.y << ", " << expected.z;
  }
}

// The two materials share a name and differ in colour. The first mesh uses material 1, with alpha
// 0.4, so the test can tell by colour which material a face got even after a rename.
TEST(SceneConversionTest, MaterialNamesAreMadeUniqueAndColoursKept) {
  testing_support::ScratchFolder folder("gltf-materials");
  const std::string materials =
      R"([{"name":"Brick","pbrMetallicRoughness":{"baseColorFactor":[1.0,0.2,0.1,1.0]}},)"
      R"({"name":"Brick","pbrMetallicRoughness":{"baseColorFactor":[0.1,0.2,0.3,0.4]}}])";
  const std::string nodes = R"([{"name":"Root","children":[1,2]},{"mesh":0},{"mesh":1}])";
  struct Case {
    const char* name;
    const char* ownMaterial;  // of the second mesh; the reader adds one unnamed material of its own
    std::vector<std::string> names;
  };
  // The expected names are in sorted order. In the second case no mesh refers to material 0, and
  // just one Brick is expected, so the name needs no number.
  const Case cases[] = {{"both named", R"(,"material":0)", {"Brick", "Brick (2)", "Material"}},
                        {"one unnamed", "", {"Brick", "Material"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder.path() / "paint.gltf";
    std::string text = Gltf(nodes, materials, R"(,"material":1)");
    // This text occurs once, as the first mesh has POSITION 0. If Gltf's wording changed, find
    // would return npos and replace would throw.
    const std::string own = R"("attributes":{"POSITION":1})";
    text.replace(text.find(own), own.size(), own + c.ownMaterial);
    import_testing::WriteText(path, text);
    auto imported = mesh::ImportMeshFile(path, Options(), "");
    ASSERT_TRUE(imported.has_value()) << imported.error().message;
    std::vector<std::string> names;
    for (const model::Material& material : imported->model.Materials()) names.push_back(material.Name());
    // Sorting keeps the test independent of the order in which the model lists its materials.
    std::ranges::sort(names);
    EXPECT_EQ(names, c.names);
    // The first mesh's face carries the translucent material, whatever its name became.
    std::vector<float> alphas;
    for (const auto& placed : import_testing::AllFaces(imported->model.RootContext())) {
      if (placed.face.Material()) alphas.push_back(placed.face.Material()->Color().a);
    }
    // The comparison is exact, so the alpha must arrive as the very float that 0.4f is.
    EXPECT_NE(std::ranges::find(alphas, 0.4f), alphas.end());
  }
}

TEST(SceneConversionTest, DeepOrLoopingNodeTreesFailWithOneMessage) {
  testing_support::ScratchFolder folder("gltf-deep");
  // The depth counts links, not nodes: a depth of 256 gives 257 nodes, with the mesh on the last.
  // That is the deepest chain the message allows, and it must still import.
  struct Case {
    int depth;
    bool fails;
  };
  for (const Case c : {Case{256, false}, Case{300, true}}) {
    SCOPED_TRACE(c.depth);
    std::ostringstream nodes;
    nodes << "[";
    for (int i = 0; i <= c.depth; ++i) {
      if (i != 0) nodes << ",";
      if (i == c.depth) {
        nodes << R"({"mesh":0})";
      } else {
        // Node i names node i + 1 as its child, so the chain must end in the mesh node, which has
        // no children; otherwise the last index would point past the array.
        nodes << R"({"children":[)" << i + 1 << "]}";
      }
    }
    nodes << "]";
    const fs::path path = folder.path() / "chain.gltf";
    import_testing::WriteText(path, Gltf(nodes.str()));
    auto imported = mesh::ImportMeshFile(path, Options(), "");
    // An import that succeeds when it should fail has no error to read, hence the choice in the
    // message.
    ASSERT_EQ(imported.has_value(), !c.fails) << (imported ? "" : imported.error().message);
    if (c.fails) {
      EXPECT_EQ(imported.error().kind, ImportError::Kind::Parse);
      EXPECT_EQ(imported.error().message,
                "failed to import 'chain.gltf': the file nests its nodes deeper than 256 levels");
    }
  }
}

// In UTF-8 the byte E9 opens a three-byte sequence. Here a plain letter or a line feed follows it,
// so the names are malformed.
TEST(SceneConversionTest, NamesThatAreNotUtf8AreRepaired) {
  testing_support::ScratchFolder folder("latin1");
  // Latin-1 e acute in a material and an object name.
  import_testing::WriteText(folder.path() / "m.mtl", "newmtl Br\xE9que\nKd 0.5 0.5 0.5\n");
  // The usemtl line repeats the raw byte of the newmtl line, so the two names still match. The hex
  // escape ends at q because that isn't a hex digit; a letter from a to f there would be read as
  // part of it.
  import_testing::WriteText(folder.path() / "m.obj",
                            "mtllib m.mtl\no Caf\xE9\nusemtl Br\xE9que\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  auto imported = mesh::ImportMeshFile(folder.path() / "m.obj", Options(), "");
  ASSERT_TRUE(imported.has_value()) << imported.error().message;
  bool found = false;
  for (const model::Material& material : imported->model.Materials()) {
    EXPECT_TRUE(platform::IsValidUtf8(material.Name()));
    // EF BF BD is U+FFFD, the replacement character: the one bad byte becomes one such character
    // and the letters around it stay.
    found = found || material.Name() == "Br\xEF\xBF\xBDque";
  }
  EXPECT_TRUE(found);
  for (const model::ComponentDefinition& definition : imported->model.Definitions()) {
    EXPECT_TRUE(platform::IsValidUtf8(definition.Name())) << definition.Name();
  }
  // The saved model opens again.
  const fs::path saved = folder.path() / "m.plen";
  // A repaired name has to survive the project file too, so the model is written and read back
  // rather than just inspected in memory.
  ASSERT_TRUE(document::SaveProjectFile(saved, imported->model, std::nullopt).has_value());
  auto reopened = document::ReadProjectFile(saved);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
}

}  // namespace
