// Materials: linearised colours, blending, embedded JPEG and PNG images, unusable images,
// one material for many meshes, the material handed down and flipped texture coordinates.
#include <gtest/gtest.h>

#include "cgmath/Srgb.h"
#include "export/GltfMaterials.h"
#include "render/ImageCodec.h"
#include "scene/FaceRenderVertices.h"
#include "support/GltfAssets.h"

namespace {

using namespace gltf_test;
using model::Visibility;

// Encodes a 4 by 2 RGBA image that is opaque apart from one pixel, whose alpha is the argument.
// Png(255) is therefore fully opaque and Png(128) has a single translucent pixel, enough to tell
// whether the exporter looks at every pixel's alpha.
std::vector<std::uint8_t> Png(std::uint8_t alpha) {
  drawing::ImageBitmap bitmap{4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 200)};
  // Alpha is the fourth byte of each pixel, so the walk starts at 3. The second pixel's alpha is
  // then at 4 + 3 = 7.
  for (std::size_t i = 3; i < bitmap.pixels.size(); i += 4) bitmap.pixels[i] = 255;
  bitmap.pixels[7] = alpha;  // the second pixel's alpha
  auto png = drawing::EncodePng(bitmap);
  // A function that returns a value cannot use the ASSERT macros, so a failed encoding is recorded
  // here and an empty vector is returned.
  EXPECT_TRUE(png);
  return png.value_or(std::vector<std::uint8_t>{});
}

/// A small JPEG made by PIL.
std::vector<std::uint8_t> Jpeg(const std::filesystem::path& folder) {
  // The path reaches Python as a quoted argument and not as part of the script, so spaces in the
  // folder name do no harm. A failed command is only recorded; the caller checks for empty bytes.
  const std::filesystem::path path = folder / "made.jpg";
  const auto made = testing_support::RunCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (8, 4), (200, 30, 10)).save(sys.argv[1], 'JPEG')\" " +
      testing_support::ShellQuote(path.string()));
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return testing_support::ReadBytes(path);
}

/// One triangle per material, each in the root context, side by side.
model::Model Painted(const std::vector<std::pair<model::Color, std::optional<model::ImageTexture>>>& materials) {
  // Material i is used by triangle i, and the exporter numbers materials as it meets them, so
  // entry i of the list is also material i in the document, named "M" and i.
  model::ModelBuilder b = NewBuilder();
  for (std::size_t i = 0; i < materials.size(); ++i) {
    const model::Material m = b.AddMaterial("M" + std::to_string(i), materials[i].first, materials[i].second);
    // Steps of 2 keep the triangles, each 1 wide, from touching.
    AddTriangle(b, b.RootContext(), {2.0 * static_cast<double>(i), 0, 0}, m);
  }
  return Finish(b);
}

// The conversion is checked first by itself. At 0.04045 the curve is still its straight part,
// 0.04045 / 12.92 = 0.0031308. Black and white must come out exact, so that a white factor is
// written as 1.
TEST(GltfMaterials, ColoursAreLinearAndAlphaBelowTheThresholdBlends) {
  EXPECT_NEAR(cgmath::SrgbToLinear(0.5f), 0.214041f, 1e-6f);
  EXPECT_NEAR(cgmath::SrgbToLinear(0.04045f), 0.0031308f, 1e-7f);
  EXPECT_EQ(cgmath::SrgbToLinear(0.0f), 0.0f);
  EXPECT_EQ(cgmath::SrgbToLinear(1.0f), 1.0f);
  const testing_support::TempDir folder;
  const Asset asset = ExportJudged(
      Painted({{{0.5f, 0.5f, 0.5f, 1.0f}, std::nullopt}, {{1, 1, 1, 0.9989f}, std::nullopt},
               {{1, 1, 1, 0.999f}, std::nullopt}, {{0, 0, 1, 0.3f}, std::nullopt}}),
      folder.Path(), "colours.glb");
  ASSERT_TRUE(asset.doc.is_object());
  const nlohmann::json& materials = asset.doc["materials"];
  ASSERT_EQ(materials.size(), 4u);
  const std::vector<double> grey = materials[0]["pbrMetallicRoughness"]["baseColorFactor"];
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(grey[i], 0.214041, 1e-6);
  EXPECT_EQ(grey[3], 1.0);
  // The threshold is 0.999 and counts as opaque: 0.9989 falls just below it and blends, while
  // 0.999 does not.
  const struct {
    std::size_t material;
    bool blends;
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
  for (const auto& c : cases) {
    // An opaque material leaves alphaMode out, since OPAQUE is the glTF default.
    EXPECT_EQ(materials[c.material].contains("alphaMode"), c.blends) << materials[c.material].dump();
    if (c.blends) EXPECT_EQ(materials[c.material]["alphaMode"], "BLEND");
    EXPECT_EQ(materials[c.material]["name"], "M" + std::to_string(c.material));
    EXPECT_EQ(materials[c.material]["doubleSided"], true);
  }
  // Alpha is passed on without the sRGB conversion. The float 0.3f is slightly more than the
  // double 0.3, so the expected value is widened from the float.
  EXPECT_EQ(materials[3]["pbrMetallicRoughness"]["baseColorFactor"][3].get<double>(), static_cast<double>(0.3f));
}

// Three usable images must arrive byte for byte, while the truncated one loses its texture and
// keeps its material.
TEST(GltfMaterials, ImagesAreEmbeddedAsTheyAreAndUnusableOnesDropped) {
  const testing_support::TempDir folder;
  const std::vector<std::uint8_t> jpeg = Jpeg(folder.Path());
  ASSERT_FALSE(jpeg.empty());
  const std::vector<std::uint8_t> translucent = Png(128);
  const std::vector<std::uint8_t> opaque = Png(255);
  std::vector<std::uint8_t> broken = opaque;
  // The PNG signature survives, so the bytes still look like a PNG by their start but cannot be
  // decoded.
  broken.resize(40);  // the signature and part of the header, no pixels
  const model::Color white{1, 1, 1, 1};
  const Asset asset = ExportJudged(Painted({{white, model::ImageTexture{jpeg, 1, 1}},
                                            {white, model::ImageTexture{translucent, 2, 2}},
                                            {white, model::ImageTexture{opaque, 1, 1}},
                                            {white, model::ImageTexture{broken, 1, 1}}}),
                                   folder.Path(), "images.gltf");
  ASSERT_TRUE(asset.doc.is_object());
  const nlohmann::json& doc = asset.doc;
  // Four materials but three images: the broken one leaves no entry in either list, and the
  // indices have no gap.
  ASSERT_EQ(doc["images"].size(), 3u);
  ASSERT_EQ(doc["textures"].size(), 3u);
  // Linear magnification, trilinear minification and repeat in both directions. One sampler serves
  // all three textures.
  EXPECT_EQ(doc["samplers"], nlohmann::json::parse(R"([{"magFilter":9729,"minFilter":9987,"wrapS":10497,"wrapT":10497}])"));
  const auto imageBytes = [&](std::size_t image) {
    const nlohmann::json& view = doc["bufferViews"][doc["images"][image]["bufferView"].get<std::size_t>()];
    // A target is meant for vertex and index data, so an image's view must not have one.
    EXPECT_FALSE(view.contains("target"));
    const std::size_t offset = view["byteOffset"];
    return std::vector<std::uint8_t>(asset.bin.begin() + offset, asset.bin.begin() + offset + view["byteLength"].get<std::size_t>());
  };
  // Comparing with the input bytes shows that nothing was encoded again, which would degrade the
  // JPEG.
  EXPECT_EQ(imageBytes(0), jpeg);
  EXPECT_EQ(imageBytes(1), translucent);
  EXPECT_EQ(imageBytes(2), opaque);
  EXPECT_EQ(doc["images"][0]["mimeType"], "image/jpeg");
  EXPECT_EQ(doc["images"][1]["mimeType"], "image/png");
  EXPECT_EQ(doc["images"][1]["name"], "M1");
  for (std::size_t t = 0; t < 3; ++t) EXPECT_EQ(doc["textures"][t], nlohmann::json({{"sampler", 0}, {"source", t}}));
  const nlohmann::json& materials = doc["materials"];
  EXPECT_FALSE(materials[0].contains("alphaMode"));
  // The base colour has alpha 1 here, so the blending comes from the one pixel with alpha 128.
  // Image 2 differs from it in that pixel alone and stays opaque.
  EXPECT_EQ(materials[1]["alphaMode"], "BLEND");
  EXPECT_FALSE(materials[2].contains("alphaMode"));
  for (std::size_t m = 0; m < 3; ++m) EXPECT_EQ(materials[m]["pbrMetallicRoughness"]["baseColorTexture"]["index"], m);
  EXPECT_FALSE(materials[3]["pbrMetallicRoughness"].contains("baseColorTexture"));
  // The face of the dropped image still carries texture coordinates: its material has a texture.
  EXPECT_TRUE(doc["meshes"][0]["primitives"][3]["attributes"].contains("TEXCOORD_0"));
}

// glTF's core format accepts PNG and JPEG images, so a BMP has to be converted. Five RGB pixels
// make rows of 15 bytes, which BMP pads to 16, so a reader that ignored the row padding would
// shift the colours.
TEST(GltfMaterials, ABmpTextureIsEmbeddedAsAPngOfItsPixels) {
  const testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "made.bmp";
  const auto made = testing_support::RunCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.new('RGB', (5, 3)); "
      "im.putdata([(x * 50, y * 100, 7) for y in range(3) for x in range(5)]); im.save(sys.argv[1], 'BMP')\" " +
      testing_support::ShellQuote(path.string()));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::vector<std::uint8_t> bmp = testing_support::ReadBytes(path);
  // The decoded BMP is the reference. PNG is lossless, so the embedded image must decode to
  // exactly the same bitmap.
  const auto pixels = drawing::DecodeImage(bmp);
  ASSERT_TRUE(pixels.has_value());
  const Asset asset =
      ExportJudged(Painted({{{1, 1, 1, 1}, model::ImageTexture{bmp, 1, 1}}}), folder.Path(), "bmp.glb");
  ASSERT_TRUE(asset.doc.is_object());
  ASSERT_EQ(asset.doc["images"].size(), 1u);
  EXPECT_EQ(asset.doc["images"][0]["mimeType"], "image/png");
  const nlohmann::json& view = asset.doc["bufferViews"][asset.doc["images"][0]["bufferView"].get<std::size_t>()];
  const std::size_t offset = view["byteOffset"];
  const std::vector<std::uint8_t> embedded(asset.bin.begin() + offset,
                                           asset.bin.begin() + offset + view["byteLength"].get<std::size_t>());
  const auto decoded = drawing::DecodeImage(embedded);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, *pixels);
  // Both bitmaps come from the same decoder, so a row order wrong in both would pass the
  // comparison above. This pixel has x = 4 and y = 2, giving red 4 * 50 = 200 and green 2 * 100 =
  // 200; in flipped rows green would be 0.
  EXPECT_EQ(decoded->pixels[(2 * 5 + 4) * 4 + 0], 200);  // the bottom-right pixel, rows in file order
  EXPECT_EQ(decoded->pixels[(2 * 5 + 4) * 4 + 1], 200);
  EXPECT_EQ(asset.doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);
}

// One definition is placed twice, once under a red instance and once under an unpainted one. Its
// unpainted face takes the instance's material, while its blue face keeps its own.
TEST(GltfMaterials, OneMaterialServesEveryMeshAndInstancesHandTheirsDown) {
  const testing_support::TempDir folder;
  model::ModelBuilder b = NewBuilder();
  const model::Material red = b.AddMaterial("Red", {1, 0, 0, 1}, std::nullopt);
  const model::Material blue = b.AddMaterial("Blue", {0, 0, 1, 1}, std::nullopt);
  AddTriangle(b, b.RootContext(), {0, 0, 0}, blue);
  const model::ComponentDefinition d = b.AddDefinition("Box", {});
  AddTriangle(b, d.Entities());
  AddTriangle(b, d.Entities(), {0, 0, 1}, blue);
  b.AddComponentInstance(b.RootContext(), "Painted", d, {}, red, Visibility::Visible);
  b.AddComponentInstance(b.RootContext(), "Bare", d, Affine::Translation({3, 0, 0}), std::nullopt, Visibility::Visible);
  const Asset asset = ExportJudged(Finish(b), folder.Path(), "inherit.glb");
  ASSERT_TRUE(asset.doc.is_object());
  std::vector<std::string> names;
  for (const nlohmann::json& m : asset.doc["materials"]) names.push_back(m["name"]);
  // The order is that of first use and not of creation: Red was added first, but the root's
  // triangle brings in Blue before the instances are reached. Default appears once the bare
  // instance needs it.
  EXPECT_EQ(names, (std::vector<std::string>{"Blue", "Red", "Default"}));
  const nlohmann::json& meshes = asset.doc["meshes"];
  // The two instances cannot share a mesh, because a primitive names its material and the
  // inherited one differs.
  ASSERT_EQ(meshes.size(), 3u) << "the root's, the painted instance's and the bare one's";
  // Lists a mesh's material indices in the order of its primitives.
  const auto materialsOf = [&](std::size_t mesh) {
    std::vector<int> used;
    for (const nlohmann::json& p : meshes[mesh]["primitives"]) used.push_back(p["material"]);
    return used;
  };
  EXPECT_EQ(materialsOf(0), (std::vector<int>{0}));
  EXPECT_EQ(materialsOf(1), (std::vector<int>{1, 0}));  // the bare face takes Red
  EXPECT_EQ(materialsOf(2), (std::vector<int>{2, 0}));
}

// glTF puts v = 0 at the top of the image, so the exporter has to write 1 - v.
TEST(GltfMaterials, TextureCoordinatesHaveVFlipped) {
  const testing_support::TempDir folder;
  model::ModelBuilder b = NewBuilder();
  // The image repeats every 2 units across and every 4 up, two different sizes so that swapped
  // axes would show.
  const model::Material m = b.AddMaterial("Tex", {1, 1, 1, 1}, model::ImageTexture{Png(255), 2, 4});
  const model::Face face = AddPolygon(b, b.RootContext(), {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, m);
  const model::Model model = Finish(b);
  const Asset asset = ExportJudged(model, folder.Path(), "uv.glb");
  ASSERT_TRUE(asset.doc.is_object());
  const nlohmann::json& attributes = asset.doc["meshes"][0]["primitives"][0]["attributes"];
  const std::vector<float> uv = asset.Read<float>(attributes["TEXCOORD_0"]);
  const std::vector<float> p = asset.Read<float>(attributes["POSITION"]);
  // Two floats per coordinate against three per position: the cross product is equal exactly when
  // both have the same number of vertices.
  ASSERT_EQ(uv.size() * 3, p.size() * 2);
  for (std::size_t i = 0; i < uv.size() / 2; ++i) {
    // Back from Y-up (x, z, -y) to the model's (x, y, z).
    const Point position{p[3 * i], -p[3 * i + 2], p[3 * i + 1]};
    // The scene's own function supplies the unflipped coordinate, so export and rendering are held
    // to the same mapping.
    const cgmath::Point2<float> expected = scene::FaceTextureCoordinate(position, {0, 0, 1}, {2, 4}, std::nullopt);
    EXPECT_EQ(uv[2 * i], expected.x) << i;
    EXPECT_EQ(uv[2 * i + 1], 1.0f - expected.y) << i;
  }
  // The corner (2, 1, 0) is one repeat across (2 m) and a quarter up (4 m per repeat).
  bool found = false;
  for (std::size_t i = 0; i < uv.size() / 2; ++i) {
    // The model's y = 1 is stored as -1 in the third component.
    if (p[3 * i] == 2 && p[3 * i + 2] == -1) {
      found = true;
      EXPECT_FLOAT_EQ(uv[2 * i], 1.0f);
      // One unit up out of 4 is v = 0.25, and flipped that is 0.75.
      EXPECT_FLOAT_EQ(uv[2 * i + 1], 0.75f);
    }
  }
  // Without this the loop would pass silently if the corner were missing.
  EXPECT_TRUE(found);
}

}  // namespace
