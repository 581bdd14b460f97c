// The export state's buffer views and accessors, the choice of encoding, the GLB container
// and the exact layout of a one-triangle asset in both encodings.
#include <gtest/gtest.h>

#include <optional>

#include "export/GltfContext.h"
#include "export/GltfExport.h"
#include "support/GltfAssets.h"

namespace {

using namespace gltf_test;

// A 10-byte view is followed by one of 12 bytes. The second has to start at 12, the next multiple
// of four, so bytes 10 and 11 become zeros and the buffer ends at 24.
TEST(GltfBuffer, ViewsStartOnMultiplesOfFourAfterZeroPadding) {
  model::Model model = model::Model::CreateEmpty();
  gltf::ExportContext context(model);
  const std::vector<std::uint8_t> odd(10, 0xAB);
  // The result is the index of the view just added, the number by which accessors and images refer
  // to it.
  EXPECT_EQ(gltf::AddBufferView(context, odd, std::nullopt), 0u);
  EXPECT_EQ(context.bufferViews[0]["byteOffset"], 0);
  // With no target given the key is left out altogether, not written as null.
  EXPECT_FALSE(context.bufferViews[0].contains("target"));
  const std::vector<std::uint8_t> twelve(12, 0xCD);
  EXPECT_EQ(gltf::AddBufferView(context, twelve, gltf::kElementArrayBuffer), 1u);
  EXPECT_EQ(context.bufferViews[1], nlohmann::json({{"buffer", 0}, {"byteLength", 12}, {"byteOffset", 12}, {"target", 34963}}));
  ASSERT_EQ(context.buffer.size(), 24u);
  EXPECT_EQ(context.buffer[10], 0);
  EXPECT_EQ(context.buffer[11], 0);
  EXPECT_EQ(context.buffer[12], 0xCD);
}

// Nine floats taken three at a time are three elements, and eight taken two at a time are four. A
// float count here would make a reader run past the end of the view.
TEST(GltfBuffer, AccessorCountIsElementsNotFloats) {
  model::Model model = model::Model::CreateEmpty();
  gltf::ExportContext context(model);
  const std::vector<float> nine(9, 1.5f);
  const std::vector<float> eight(8, 2.5f);
  EXPECT_EQ(gltf::AddAccessor(context, nine, "VEC3", 3), 0u);
  EXPECT_EQ(gltf::AddAccessor(context, eight, "VEC2", 2), 1u);
  EXPECT_EQ(context.accessors[0], nlohmann::json({{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}));
  EXPECT_EQ(context.accessors[1]["count"], 4);
  // Nine floats of four bytes end at 36, already a multiple of four, so no padding separates the
  // two views.
  EXPECT_EQ(context.bufferViews[1]["byteOffset"], 36);
  EXPECT_EQ(context.bufferViews[1]["target"], 34962);
  // memcpy reads the float without treating the byte buffer as a float array. 2.5 is exact in
  // binary, so plain equality holds.
  float stored = 0;
  std::memcpy(&stored, context.buffer.data() + 36, 4);
  EXPECT_EQ(stored, 2.5f);
}

// The lowest byte goes first: 0x67, 0x6C, 0x54, 0x46 are the letters g, l, T, F.
TEST(GltfBuffer, U32IsLittleEndian) {
  std::vector<std::uint8_t> bytes;
  gltf::AppendU32(bytes, 0x46546C67);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "glTF");
}

// What counts is the last extension of the last path component, compared without regard to case. A
// folder named dir.gltf or an inner .gltf before .glb does not select JSON, and a path with no
// extension falls back to GLB.
TEST(GltfFormat, OnlyTheGltfExtensionInAnyCaseGivesJson) {
  const struct {
    const char* path;
    gltf::ExportFormat format;
  } cases[] = {{"a/b.gltf", gltf::ExportFormat::Gltf}, {"B.GLTF", gltf::ExportFormat::Gltf},
               {"x.GlTf", gltf::ExportFormat::Gltf},   {"b.glb", gltf::ExportFormat::Glb},
               {"b.GLB", gltf::ExportFormat::Glb},     {"b.gltf2", gltf::ExportFormat::Glb},
               {"noextension", gltf::ExportFormat::Glb}, {"dir.gltf/file", gltf::ExportFormat::Glb},
               {"b.gltf.glb", gltf::ExportFormat::Glb}};
  for (const auto& c : cases) EXPECT_EQ(gltf::FormatForPath(c.path), c.format) << c.path;
}

// Both lengths are chosen off a multiple of four: 1001 bytes of JSON take three spaces and 1002
// bytes of buffer take two zeros, so each chunk holds 1004. With the 12-byte header and two 8-byte
// chunk headers the file is 12 + 8 + 1004 + 8 + 1004 = 2036 bytes.
TEST(GltfContainer, PadsJsonWithSpacesAndTheBufferWithZeros) {
  const std::string json(1001, 'j');
  std::vector<std::uint8_t> buffer(1002, 0x11);
  auto packed = gltf::PackGlb(json, buffer);
  ASSERT_TRUE(packed) << packed.error();
  // Just the raw file bytes are filled in, because the checks below read words at fixed offsets
  // and need no parsed document.
  const Asset glb{{}, {}, *packed};
  ASSERT_EQ(packed->size(), 2036u);
  EXPECT_EQ(glb.U32At(0), 0x46546C67u);
  EXPECT_EQ(glb.U32At(4), 2u);
  EXPECT_EQ(glb.U32At(8), 2036u);
  // A chunk's stored length includes its padding: 1004, not 1001.
  EXPECT_EQ(glb.U32At(12), 1004u);
  EXPECT_EQ(glb.U32At(16), 0x4E4F534Au);
  // The JSON data starts at 20, so its last real character is at 1020 and the three spaces follow
  // it.
  EXPECT_EQ(std::string(packed->begin() + 20 + 1000, packed->begin() + 20 + 1004), "j   ");
  // The second chunk's header starts at 20 + 1004 = 1024 and its data at 1032.
  EXPECT_EQ(glb.U32At(1024), 1004u);
  EXPECT_EQ(glb.U32At(1028), 0x004E4942u);
  EXPECT_EQ((*packed)[1032 + 1001], 0x11);
  EXPECT_EQ((*packed)[1032 + 1002], 0);
  EXPECT_EQ((*packed)[1032 + 1003], 0);
}

// The length is computed from two sizes alone, so limits near 4 GiB and 2^64 can be tried without
// allocating anything.
TEST(GltfContainer, ALengthPastThirtyTwoBitsIsRefusedWithoutWrapping) {
  const std::string tooLarge = "The model is too large for a GLB file; export it as .gltf instead.";
  constexpr std::uint64_t kLargest = 0xFFFFFFFCull;  // the largest multiple of 4 in 32 bits
  struct Case {
    std::uint64_t json;
    std::uint64_t buffer;
    // An empty value means the sizes must be refused with the error text above.
    std::optional<std::uint32_t> length;
  };
  // The fixed part is 28 bytes, so a 4-byte JSON leaves kLargest - 32 for the buffer. One byte
  // more pads up by four and reaches 2^32. In the last row each size still rounds up without
  // wrapping, but the sum with 28 and 40 would wrap round to 40.
  const Case cases[] = {
      {1001, 1002, 2036},
      {0, 0, 28},
      {4, kLargest - 32, 0xFFFFFFFCu},      // exactly the largest container
      {4, kLargest - 31, std::nullopt},     // padding takes it past 32 bits
      {8, kLargest - 32, std::nullopt},
      {std::uint64_t{1} << 32, 0, std::nullopt},
      {0, ~std::uint64_t{0}, std::nullopt},  // a sum that would wrap to a small length
      {~std::uint64_t{0} - 30, 40, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto length = gltf::GlbLength(c.json, c.buffer);
    if (c.length) {
      ASSERT_TRUE(length) << c.json << " + " << c.buffer << ": " << length.error();
      EXPECT_EQ(*length, *c.length) << c.json << " + " << c.buffer;
    } else {
      // The streamed operands are evaluated only when the assertion fails, that is when a length
      // exists, so the dereference is valid there.
      ASSERT_FALSE(length) << c.json << " + " << c.buffer << " gave " << *length;
      EXPECT_EQ(length.error(), tooLarge);
    }
  }
}

/// A model of one triangle without material in its root context.
model::Model OneTriangle() {
  // The corners are (0, 0, 0), (1, 0, 0) and (0, 1, 0), as the exported positions below show.
  model::ModelBuilder b = NewBuilder();
  AddTriangle(b, b.RootContext());
  return Finish(b);
}

TEST(GltfDocument, OneTriangleHasTheFixedLayout) {
  const testing_support::TempDir folder;
  const model::Model model = OneTriangle();
  const Asset asset = ExportJudged(model, folder.Path(), "one.glb");
  const nlohmann::json& doc = asset.doc;
  // Stops here if no document was read, since subscripting a const JSON value that is not an
  // object throws.
  ASSERT_TRUE(doc.is_object());
  // Three vertices of three floats take 36 bytes for positions and 36 for normals, and three
  // 32-bit indices take 12. Comparing parsed values keeps key order out of the check.
  EXPECT_EQ(doc["bufferViews"], nlohmann::json::parse(R"([
      {"buffer":0,"byteLength":36,"byteOffset":0,"target":34962},
      {"buffer":0,"byteLength":36,"byteOffset":36,"target":34962},
      {"buffer":0,"byteLength":12,"byteOffset":72,"target":34963}])"));
  EXPECT_EQ(doc["buffers"], nlohmann::json::parse(R"([{"byteLength":84}])"));
  EXPECT_EQ(doc["nodes"], nlohmann::json::parse(R"([{"mesh":0,"name":"Model"}])"));
  EXPECT_EQ(doc["scenes"], nlohmann::json::parse(R"([{"name":"Scene","nodes":[0]}])"));
  // A face without a material is given this white, double-sided material, so its primitive still
  // has an index to refer to.
  EXPECT_EQ(doc["materials"], nlohmann::json::parse(R"([{"doubleSided":true,"name":"Default",
      "pbrMetallicRoughness":{"baseColorFactor":[1.0,1.0,1.0,1.0],"metallicFactor":0.0,"roughnessFactor":1.0}}])"));
  EXPECT_EQ(doc["meshes"][0]["name"], "Model");
  EXPECT_EQ(doc["meshes"][0]["primitives"], nlohmann::json::parse(
      R"([{"attributes":{"NORMAL":1,"POSITION":0},"indices":2,"material":0}])"));
  EXPECT_EQ(doc["accessors"][2], nlohmann::json::parse(R"({"bufferView":2,"componentType":5125,"count":3,"type":"SCALAR"})"));
  EXPECT_EQ(doc["accessors"][0]["count"], 3);
  EXPECT_EQ(doc["asset"], nlohmann::json::parse(R"({"generator":"Plenora","version":"2.0"})"));
  // Lists with no entries are omitted, because glTF does not allow these arrays to be empty.
  for (const char* absent : {"images", "samplers", "textures"}) EXPECT_FALSE(doc.contains(absent)) << absent;
  // Word 12 holds the JSON chunk's length, so 20 plus that is where the BIN chunk's header begins.
  EXPECT_EQ(asset.U32At(20 + asset.U32At(12)), 84u) << "the BIN chunk's length";
  // Z-up (x, y, z) is written Y-up (x, z, -y): the corner (0, 1, 0) becomes (0, 0, -1), the
  // normal (0, 0, 1) becomes (0, 1, 0).
  const std::vector<float> positions = asset.Read<float>(0);
  EXPECT_EQ(positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0, -1}));
  // These compare as numbers, where -0.0 equals 0.0. The text check further down does see the sign
  // that negating y = 0 leaves in the maximum.
  EXPECT_EQ(doc["accessors"][0]["min"], nlohmann::json::parse("[0.0,0.0,-1.0]"));
  EXPECT_EQ(doc["accessors"][0]["max"], nlohmann::json::parse("[1.0,0.0,0.0]"));
  for (std::size_t i = 0; i < 3; ++i) {
    const std::vector<float> normals = asset.Read<float>(1);
    EXPECT_EQ((std::vector<float>(normals.begin() + 3 * i, normals.begin() + 3 * i + 3)), (std::vector<float>{0, 1, 0}));
  }
  // The text is compact and begins with the first key in byte order.
  const std::uint32_t json = asset.U32At(12);
  const std::string text(asset.file.begin() + 20, asset.file.begin() + 20 + json);
  EXPECT_TRUE(text.starts_with(R"({"accessors":[{"bufferView":0,"componentType":5126,"count":3,"max":[1.0,0.0,-0.0],"min":[0.0,0.0,-1.0])")) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

// Two triangles and a square give 10 vertices and 12 indices, which is 120 + 120 + 48 = 288 bytes
// of buffer. Both encodings must carry the same bytes, inside the URI in one and in the BIN chunk
// in the other.
TEST(GltfDocument, JsonAndGlbHoldTheSameDocumentApartFromTheUri) {
  const testing_support::TempDir folder;
  model::ModelBuilder b = NewBuilder();
  AddTriangle(b, b.RootContext());
  AddTriangle(b, b.RootContext(), {3, 0, 0});
  AddPolygon(b, b.RootContext(), {{0, 5, 0}, {1, 5, 0}, {1, 6, 0}, {0, 6, 0}});
  const model::Model model = Finish(b);
  const Asset glb = ExportJudged(model, folder.Path(), "m.glb");
  const Asset json = ExportJudged(model, folder.Path(), "m.gltf");
  ASSERT_TRUE(json.doc.is_object());
  // A copy is edited so that the URI can be taken out while the asset itself stays as read.
  nlohmann::json withoutUri = json.doc;
  const std::string uri = withoutUri["buffers"][0]["uri"];
  withoutUri["buffers"][0].erase("uri");
  EXPECT_EQ(withoutUri, glb.doc);
  EXPECT_EQ(json.bin, glb.bin);
  const std::size_t n = glb.doc["buffers"][0]["byteLength"];
  EXPECT_EQ(json.bin.size(), n);
  // Base64 fills the last group of three bytes with '='. A remainder of 1 needs two and a
  // remainder of 2 needs one; the outer modulo turns the 3 of a remainder of 0 into none.
  const std::size_t padding = (3 - n % 3) % 3;
  // The distance from the last other character to the end is the number of '=' signs plus one.
  EXPECT_EQ(uri.size() - uri.find_last_not_of('='), padding + 1) << "the base64 of " << n << " bytes";
  // The JSON file is the compact text and nothing else.
  EXPECT_EQ(json.file.back(), '}');
}

}  // namespace
