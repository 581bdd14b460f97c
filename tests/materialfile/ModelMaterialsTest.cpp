// Material files and model materials: export records, new-material descriptions, equality
// and saving to disk.
#include "materialfile/ModelMaterials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "materialfile/MaterialFormat.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "support/FileSizeLimit.h"

namespace materialfile {
namespace {

// Just the leading signature bytes and one more, not decodable images. That is enough here because
// the tests store, compare and name the bytes but do not show them as pictures.
const std::vector<std::uint8_t> kPng{0x89, 0x50, 0x4E, 0x47, 0x0D};
const std::vector<std::uint8_t> kJpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00};

// Every test gets its own fixture object from GoogleTest, so each starts with an empty model and
// may reuse names such as "Oak" freely.
class ModelMaterialsTest : public testing::Test {
 protected:
  // Creates one material in an operation of its own and commits it before returning the handle.
  // The checks are EXPECT rather than ASSERT because ASSERT returns without a value and so cannot
  // be used in a function that returns a material.
  model::Material Add(std::string name, model::Color color, std::optional<model::ImageTexture> texture,
                      std::optional<std::string> credit = std::nullopt) {
    auto op = model_.BeginOperation("Add");
    EXPECT_TRUE(op.has_value());
    auto material = model_.CreateMaterial(*op, std::move(name), color, std::move(texture));
    EXPECT_TRUE(material.has_value());
    // The credit is written in the same operation as the material, so one commit covers both. The
    // text is passed on unchecked, which lets a test store a credit that is not JSON.
    if (credit) {
      EXPECT_TRUE(material->SetPluginData(*op, kCreditPluginId, *credit).has_value());
    }
    EXPECT_TRUE(op->Commit().has_value());
    return *material;
  }

  model::Model model_ = model::Model::CreateEmpty();
};

TEST_F(ModelMaterialsTest, FromModelMaterialNamesTheImageBySignature) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* file;
  };
  // The PNG name needs the first four bytes: with 0x89 0x50 0x4E alone the result is already
  // image.jpg. That name is the fallback and not a proof of JPEG, as the bytes 1, 2, 3, 4 get it
  // too.
  const Case kCases[] = {{"png", kPng, "image.png"},
                         {"jpeg", kJpeg, "image.jpg"},
                         {"three png bytes", {0x89, 0x50, 0x4E}, "image.jpg"},
                         {"other", {1, 2, 3, 4}, "image.jpg"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const model::Material material = Add("", {0.25f, 0.5f, 0.75f, 1.0f}, model::ImageTexture{c.bytes, 2.0, 3.0});
    const MaterialFile file = FromModelMaterial(material);
    // The material was added with an empty name, so the export has to supply "Material" itself.
    EXPECT_EQ(file.name, "Material");
    EXPECT_EQ(file.color, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    ASSERT_TRUE(file.image.has_value());
    EXPECT_EQ(file.image->file, c.file);
    EXPECT_EQ(file.image->bytes, c.bytes);
    EXPECT_EQ(file.image->width, 2.0);
    EXPECT_EQ(file.image->height, 3.0);
    // Add was called without a credit, and missing plugin data reads as an empty credit.
    EXPECT_TRUE(file.credit.IsEmpty());
  }
}

TEST_F(ModelMaterialsTest, CreditsTravelAsPluginData) {
  const model::Material credited =
      Add("Oak", {1, 1, 1, 1}, std::nullopt, R"({"source":"Acme","authors":["Ann"],"license":"CC0"})");
  EXPECT_EQ(CreditText(CreditFromJson(credited)), "Acme \u00B7 Ann \u00B7 CC0");
  // Credit text that does not parse counts as no credit instead of an error, and the material can
  // still be exported and read back.
  const model::Material broken = Add("Elm", {1, 1, 1, 1}, std::nullopt, "not json");
  EXPECT_TRUE(CreditFromJson(broken).IsEmpty());
  const auto written = WriteMaterialFile(FromModelMaterial(broken));
  ASSERT_TRUE(written.has_value());
  const auto reread = ReadMaterialFile(*written);
  ASSERT_TRUE(reread.has_value());
  EXPECT_TRUE(reread->credit.IsEmpty());
  EXPECT_FALSE(reread->image.has_value());
}

TEST_F(ModelMaterialsTest, ToNewMaterialCarriesBytesColourAndCredit) {
  MaterialFile file;
  file.id = "oak";
  file.name = "Oak";
  file.color = {0.1f, 0.2f, 0.3f, 0.4f};
  file.image = MaterialImage{"wood.jpg", kJpeg, 1.5, 0.5};
  file.thumbnail = {1};
  file.credit.license = "CC0";
  const NewMaterial wanted = ToNewMaterial(file);
  EXPECT_EQ(wanted.name, "Oak");
  EXPECT_EQ(wanted.color, file.color);
  ASSERT_TRUE(wanted.texture.has_value());
  EXPECT_EQ(wanted.texture->image, kJpeg);
  EXPECT_EQ(wanted.texture->width, 1.5);
  EXPECT_EQ(wanted.texture->height, 0.5);
  // Empty credit members are left out of the JSON, so a license alone gives a single key. A wholly
  // empty credit gives an empty string, not "{}", as checked below.
  EXPECT_EQ(wanted.credit, R"({"license":"CC0"})");
  file.credit = {};
  file.image.reset();
  EXPECT_EQ(ToNewMaterial(file).credit, "");
  EXPECT_FALSE(ToNewMaterial(file).texture.has_value());
}

TEST_F(ModelMaterialsTest, MatchesModelMaterial) {
  const double width = 0.3;
  const model::Material material = Add("Oak", {0.1f, 0.2f, 0.3f, 1.0f}, model::ImageTexture{kJpeg, width, 2.0});
  const model::Material plain = Add("Plain", {0.1f, 0.2f, 0.3f, 1.0f}, std::nullopt);
  // Agrees with the material in all that is compared. Each row below changes a fresh copy of it,
  // so a row cannot affect the next.
  MaterialFile same;
  same.name = "Oak";
  same.color = {0.1f, 0.2f, 0.3f, 1.0f};
  same.image = MaterialImage{"x.jpg", kJpeg, width, 2.0};
  struct Case {
    const char* name;
    void (*change)(MaterialFile&);
    bool matches;
  };
  // Sizes are compared with a relative tolerance between 1e-10 and 1e-8: for the width 0.3 a
  // difference of 3e-11 passes and one of 3e-9 does not. Colours have no such tolerance, so the
  // next representable float already differs. Names are case-sensitive.
  const Case kCases[] = {
      {"same", [](MaterialFile&) {}, true},
      {"other id, category, tags, thumbnail, credit", [](MaterialFile& f) {
         f.id = "x";
         f.category = "c";
         f.tags = {"t"};
         f.thumbnail = {1};
         f.credit.source = "s";
         // The image's file name is ignored as well; its bytes and size decide.
         f.image->file = "other";
       },
       true},
      {"width off by 1e-10 of it", [](MaterialFile& f) { f.image->width *= 1.0 + 1e-10; }, true},
      {"width off by 1e-8 of it", [](MaterialFile& f) { f.image->width *= 1.0 + 1e-8; }, false},
      {"height off by 1e-8 of it", [](MaterialFile& f) { f.image->height *= 1.0 + 1e-8; }, false},
      {"one bit of red", [](MaterialFile& f) { f.color[0] = std::nextafter(f.color[0], 1.0f); }, false},
      {"one bit of alpha", [](MaterialFile& f) { f.color[3] = std::nextafter(1.0f, 0.0f); }, false},
      {"another name", [](MaterialFile& f) { f.name = "oak"; }, false},
      {"other bytes", [](MaterialFile& f) { f.image->bytes.back() ^= 1; }, false},
      {"no image", [](MaterialFile& f) { f.image.reset(); }, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MaterialFile file = same;
    c.change(file);
    EXPECT_EQ(MatchesModelMaterial(material, file), c.matches);
  }
  // The reverse of the "no image" row: here the file has an image and the material has no texture.
  // Both sides must have one or both must lack it.
  MaterialFile plainFile = same;
  plainFile.name = "Plain";
  EXPECT_FALSE(MatchesModelMaterial(plain, plainFile));
  plainFile.image.reset();
  EXPECT_TRUE(MatchesModelMaterial(plain, plainFile));
  // Colours compare as floats: -0 equals 0.
  const model::Material black = Add("Black", {0.0f, 0.0f, 0.0f, 1.0f}, std::nullopt);
  plainFile.name = "Black";
  plainFile.color = {-0.0f, 0.0f, -0.0f, 1.0f};
  EXPECT_TRUE(MatchesModelMaterial(black, plainFile));
}

TEST_F(ModelMaterialsTest, SaveReplacesAFileWholeOrNotAtAll) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("plmat-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "oak.plmat";
  const model::Material material = Add("Oak", {0.5f, 0.5f, 0.5f, 1.0f}, model::ImageTexture{kPng, 1.0, 1.0},
                                       R"({"license":"CC0"})");
  ASSERT_TRUE(SaveMaterialFile(material, path).has_value());
  std::ifstream in(path, std::ios::binary);
  // Kept until the end of the test as the reference for the file's contents after the failed
  // saves.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const auto read = ReadMaterialFile(bytes);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_TRUE(MatchesModelMaterial(material, *read));
  EXPECT_EQ(read->credit.license, "CC0");
  EXPECT_EQ(read->image->file, "image.png");

  // A folder in the way fails the write.
  const auto blocked = SaveMaterialFile(material, folder / "missing" / "oak.plmat");
  // The folder "missing" does not exist and saving does not create it. The message gives the file
  // name without its path.
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error(), "Could not write oak.plmat.");

  // A write that fails part-way (files may not grow past 64 bytes) leaves the earlier export
  // whole: written in place, it would be cut short.
  const model::Material bigger = Add("Oak", {0.5f, 0.5f, 0.5f, 1.0f}, model::ImageTexture{std::vector<std::uint8_t>(4096, 3), 1.0, 1.0});
  // The limit is in force around this one save. The earlier export at the same path was written
  // without it, so that file is complete before the attempt starts.
  const auto refused = testing_support::WithFileSizeLimit(64, [&] { return SaveMaterialFile(bigger, path); });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Could not write oak.plmat.");
  std::ifstream again(path, std::ios::binary);
  EXPECT_EQ((std::vector<std::uint8_t>{std::istreambuf_iterator<char>(again), {}}), bytes);
  // The one entry counted is oak.plmat itself, so neither failed save left a file or a folder
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // no temporary left
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace materialfile
