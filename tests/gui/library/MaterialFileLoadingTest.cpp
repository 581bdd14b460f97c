// Loading a user's material file from disk: sizes, kinds, extensions and messages.
#include "gui/MaterialFileLoading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gui/library/LibrarySupport.h"
#include "http/support/Wait.h"
#include "materialfile/ModelMaterials.h"

namespace gui {
namespace {

using library_testing::Bytes;
using library_testing::WriteFile;

// Runs LoadMaterialFileFromPath over files made on the spot in a scratch folder and compares
// either the loaded material's name or the exact error text. Skm wraps a single document.xml in a
// zip archive to make the second accepted kind of file. The files are written first and the table
// of cases then refers to them by name, so a renamed file needs its row changed too.
Bytes Skm(const std::string& name) {
  const std::string xml = "<?xml version=\"1.0\"?><mat:material name=\"" + name +
                          "\" colorRed=\"255\" colorGreen=\"0\" colorBlue=\"0\"></mat:material>";
  const std::vector<zip::ZipEntry> entries{{"document.xml", Bytes(xml.begin(), xml.end())}};
  return zip::WriteArchive(entries).value();
}

TEST(MaterialFileLoadingTest, SizesKindsAndDecoders) {
  const library_testing::ScratchFolder folder;
  const std::filesystem::path root = folder.Path();
  const Bytes plmat = library_testing::MaterialBytes("Oak", 0.25f);
  WriteFile(root / "empty.plmat", {});
  // Exactly the limit passes the size check and reaches the decoder, which finds no archive.
  WriteFile(root / "limit.plmat", Bytes(materialfile::kMaxMaterialFileBytes, 0));
  WriteFile(root / "over.plmat", Bytes(materialfile::kMaxMaterialFileBytes + 1, 0));
  WriteFile(root / "oak.plmat", plmat);
  // The same bytes as oak.plmat: the table expects them to load under an extension that belongs to
  // neither format.
  WriteFile(root / "oak.txt", plmat);
  // The upper-case extension must still lead to the .skm decoder.
  WriteFile(root / "red.SKM", Skm("Red"));
  // With an empty name attribute the material takes the file's name without its extension,
  // "nameless".
  WriteFile(root / "nameless.skm", Skm(""));
  // These bytes load as red.SKM, but under .plmat they must fail for want of a material.json: the
  // extension picks the decoder, not the content.
  WriteFile(root / "skm-as-plmat.plmat", Skm("Red"));
  // A sound archive with a material.json that lacks only "format", so it gets past the archive and
  // entry checks and fails at the last one.
  WriteFile(root / "noformat.plmat", [] {
    const std::string json = R"({"version": 1, "name": "Oak"})";
    const std::vector<zip::ZipEntry> entries{{"material.json", Bytes(json.begin(), json.end())}};
    return zip::WriteArchive(entries).value();
  }());
  std::filesystem::create_directories(root / "folder.plmat");
  ASSERT_EQ(::mkfifo((root / "x.plmat").c_str(), 0600), 0);

  struct Case {
    const char* file;
    std::string result;  // the material's name, or the message
    bool read;
  };
  const Case kCases[] = {
      {"empty.plmat", "empty.plmat is empty or larger than 64 MB.", false},
      {"over.plmat", "over.plmat is empty or larger than 64 MB.", false},
      {"limit.plmat", "Could not read limit.plmat: This isn't a Plenora material file: Not a zip archive", false},
      {"missing.plmat", "Could not open missing.plmat.", false},
      {"folder.plmat", "Could not open folder.plmat.", false},
      {"x.plmat", "Could not open x.plmat.", false},
      {"oak.plmat", "Oak", true},
      {"oak.txt", "Oak", true},
      {"red.SKM", "Red", true},
      {"nameless.skm", "nameless", true},
      {"skm-as-plmat.plmat", "Could not read skm-as-plmat.plmat: This isn't a Plenora material file: it has no material.json",
       false},
      {"noformat.plmat",
       "Could not read noformat.plmat: This isn't a Plenora material file: its material.json isn't a Plenora material", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    // Starts as an error because a default std::expected would hold an empty MaterialFile, which
    // could pass for a loaded one.
    std::expected<materialfile::MaterialFile, std::string> loaded = std::unexpected("not run");
    // A pipe must be refused without a read that waits for a writer.
    ASSERT_TRUE(http_testing::ReturnsWithin([&] { loaded = LoadMaterialFileFromPath(root / c.file); }));
    if (c.read) {
      ASSERT_TRUE(loaded.has_value()) << loaded.error();
      EXPECT_EQ(loaded->name, c.result);
    } else {
      ASSERT_FALSE(loaded.has_value());
      EXPECT_EQ(loaded.error(), c.result);
    }
  }
}

}  // namespace
}  // namespace gui
