// The scenario as a legacy file of every major version from 3 to 20 imports to the same
// model as its zip form, apart from what old files lack (units, model dictionaries, styles,
// the model camera, the selected page, the faces' layers) or alone carry (section planes).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <string>

#include "model/support/EditSupport.h"
#include "skpfile/Import.h"
#include "support/ContainerWriter.h"
#include "support/LegacyScenario.h"
#include "support/ScratchFolder.h"

namespace {

using namespace skptest;

// The zip form of the legacy scenario; edges carry their flags from version 4.
std::vector<RawEntry> ZipTwin(int major) {
  // Vertices 1 to 4 form the outer square of side 10, and 5 to 8 the square hole from 3 to 7
  // inside it.
  const Bytes square = Cat({Vertex(1, {0, 0, 0}), Vertex(2, {10, 0, 0}), Vertex(3, {10, 10, 0}),
                            Vertex(4, {0, 10, 0}), Vertex(5, {3, 3, 0}), Vertex(6, {7, 3, 0}),
                            Vertex(7, {7, 7, 0}), Vertex(8, {3, 7, 0})});
  Bytes edges;
  const std::optional<std::uint8_t> smooth =
      major >= 4 ? std::optional<std::uint8_t>(8 | 16) : std::nullopt;
  // The modulo closes the ring: for i = 3 edge 14 runs from vertex 4 back to vertex 1. The next
  // loop does the same for the hole, where edge 18 runs from 8 to 5.
  for (std::uint64_t i = 0; i < 4; ++i) {
    Append(edges, Edge({.id = 11 + i, .start = 1 + i, .end = 1 + (i + 1) % 4}));
  }
  for (std::uint64_t i = 0; i < 4; ++i) {
    Append(edges, Edge({.id = 15 + i, .start = 5 + i, .end = 5 + (i + 1) % 4, .flags = smooth}));
  }
  // The hole is walked against its edges' own direction, hence the descending ids with true: 18
  // backwards goes from 5 to 8, 17 from 8 to 7, and so on back to 5. Front 4 and back 5 are the
  // ids given to Brick and Red below.
  const Bytes face = Face({.id = 20,
                           .loops = {{{11, false}, {12, false}, {13, false}, {14, false}},
                                     {{18, true}, {17, true}, {16, true}, {15, true}}},
                           .front = 4,
                           .back = 5});
  const Bytes dictionaries = Dictionaries({Dict("outer", Attr("a", Int(1))),
                                           Dict("dynamic_attributes", Attr("lenx", Dbl(12.5)))});
  // Each transform has nine matrix values, three of translation and one last number. Mirror flips
  // x and moves by 20; scaled keeps the identity matrix and differs by its final 2 and a move of
  // 30 in y.
  const std::vector<double> mirror{-1, 0, 0, 0, 1, 0, 0, 0, 1, 20, 0, 0, 1};
  const std::vector<double> scaled{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 30, 0, 2};
  const std::vector<double> lifted{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5, 1};
  // Instances 30 and 31 share definition 100, so one definition has to give two separate
  // placements. Instance 32 places definition 101 and is the one that carries the dictionaries.
  const Bytes root = ModelEntities(
      {square, edges, face,
       Instance({.id = 30, .definition = 100, .name = "left", .transform = mirror}),
       Instance({.id = 31, .definition = 100, .name = "right", .transform = scaled, .layer = 7}),
       Instance({.id = 32, .definition = 101, .transform = lifted, .dictionaries = dictionaries}),
       ConstructionLine({0, 0, 0}, {1, 0, 0}, 0, 1e20)});
  const Bytes definitions = Definitions(Cat(
      {Definition({.id = 100, .name = "Chair", .guid = Bytes(16, 0xAB),
                   .entities = Cat({Vertex(50, {1, 2, 3}), Vertex(51, {1, 2, 4}),
                                    Edge({.id = 52, .start = 50, .end = 51})})}),
       Definition({.id = 101, .name = "Group#1", .guid = Bytes(16, 0x01), .kind = 1,
                   .entities = ConstructionPoint({4, 5, 6})})}));
  const Bytes pages = Pages(
      {Page({.name = "Front",
             .camera = CameraSpec{.eye = Xyz{0, -100, 10}, .target = Xyz{0, 0, 0}, .up = Xyz{0, 0, 1}, .fov = 40.0}}),
       Page({.name = "Top",
             .camera = CameraSpec{.eye = Xyz{0, 0, 100}, .target = Xyz{0, 0, 0}, .up = Xyz{0, 1, 0},
                                  .fov = 35.0, .height = 50.0, .parallelByte = 0},
             .hiddenRun = HiddenRun({8})})});
  // The ids tie the parts together: instance 31 uses layer 7, the face uses materials 4 and 5, and
  // the names Brick and Red lead to the XML entries of the archive.
  const Bytes model = Cat({Layers({{7, "Walls", 0}, {8, "Hidden", 1}}), MaterialId(4, "Brick"),
                           MaterialId(5, "Red"), definitions, root, pages});
  // The layer list above holds no colours. They come from the materials named Layer_ plus the
  // layer's name, so a changed layer name must be changed here too. Brick's image is found through
  // textureFilename in the same folder as its XML.
  return {
      Deflated("materials/Brick/material.xml",
               XmlBytes("<material name=\"Brick\" colorRed=\"200\" colorGreen=\"100\" "
                        "colorBlue=\"50\" useTrans=\"1\" trans=\"0.25\"><texture "
                        "textureFilename=\"brick.png\" xScale=\"12.5\" yScale=\"6\"/></material>")),
      Stored("materials/Brick/brick.png", kLegacyPng),
      Stored("materials/Red/material.xml",
             XmlBytes("<material name='Red' colorRed='255' colorGreen='0' colorBlue='0'/>")),
      Stored("materials/Layer_Walls/material.xml",
             XmlBytes("<material name='Layer_Walls' colorRed='255' colorGreen='20' colorBlue='0'/>")),
      Stored("materials/Layer_Hidden/material.xml",
             XmlBytes("<material name='Layer_Hidden' colorRed='1' colorGreen='2' colorBlue='3'/>")),
      Deflated("model.dat", model),
  };
}

std::filesystem::path Write(const std::filesystem::path& path, const Bytes& bytes) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the returned path is opened for import. Binary mode keeps newline bytes from being
  // translated on Windows.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Materials with their colours and textures, and layers with their colours and visibility.
std::string Appearance(const model::Model& m) {
  // The lines follow the model's own order, so the same materials or layers in another order count
  // as a difference.
  std::string out;
  for (const model::Material& material : m.Materials()) {
    const model::Color c = material.Color();
    const auto texture = material.TextureCopy();
    // Only the image's byte count is compared, not its content. A material without a texture
    // prints as 0 and 0x0, which makes a texture lost on one side visible.
    out += fmt::format("material {} {} {} {} {} texture={} {}x{}\n", material.Name(), c.r, c.g, c.b, c.a,
                       texture ? texture->image.size() : 0, texture ? texture->width : 0.0,
                       texture ? texture->height : 0.0);
  }
  for (const model::Layer& layer : m.Layers()) {
    const model::Color c = layer.Color();
    out += fmt::format("layer {} {} {} {} visible={}\n", layer.Name(), c.r, c.g, c.b, layer.IsVisible());
  }
  return out;
}

TEST(LegacyCrossPath, EveryVersionImportsLikeItsZipForm) {
  testing_support::ScratchFolder folder("skp-legacy-cross");
  for (int major = 3; major <= 20; ++major) {
    SCOPED_TRACE("version " + std::to_string(major));
    // Every version reuses the same two paths; opening the output stream truncates the old file,
    // so nothing of the previous version remains.
    const auto zip = skpimport::LoadSkpFile(Write(folder.path() / "zip.skp", SkpFile(ZipTwin(major))));
    ASSERT_TRUE(zip) << zip.error().message;
    // The options bring the legacy file in line with the twin, which has two materials, coloured
    // layers and no section planes.
    const Bytes legacy_file = LegacyScenarioFile(major, 2, nullptr, 0, std::nullopt,
                                                 {.section_plane = false, .layer_materials = true});
    const auto legacy = skpimport::LoadSkpFile(Write(folder.path() / "legacy.skp", legacy_file));
    ASSERT_TRUE(legacy) << legacy.error().message;
    EXPECT_EQ(model::edit_testing::ExactDump(*legacy->model.State()),
              model::edit_testing::ExactDump(*zip->model.State()));
    // Colours, texture sizes and layer visibility are compared as text, so a failure names the
    // line that differs.
    EXPECT_EQ(Appearance(legacy->model), Appearance(zip->model));
    EXPECT_EQ(legacy->model.Scenes(), zip->model.Scenes());
    // The count is pinned because two empty scene lists would also compare equal.
    EXPECT_EQ(legacy->model.Scenes().size(), 2u);
  }
}

}  // namespace
