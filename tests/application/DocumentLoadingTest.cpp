// Reading document files for the session: ".skp" files next to projects, and file kinds.
#include "application/DocumentLoading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "application/support/SessionFixture.h"
#include "document/ExternalTool.h"
#include "skpfile/Import.h"
#include "support/SkpGridFile.h"

namespace application {
namespace {

// A kind is the last extension in lower case when it is one to eight ASCII letters or digits, and
// "other" for the rest of the paths listed here.
TEST(DocumentLoadingTest, FileKindsAreShortLowerCaseExtensions) {
  // Both sides of the limits appear: eight characters pass and nine do not, a.tar.gz counts as gz,
  // digits pass in 3ds, and a hyphen or the two bytes of a UTF-8 accented letter give "other". For
  // std::filesystem the extension of "x." is a lone dot and ".." has none, so neither leaves a
  // usable kind.
  const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
      {"/m/house.skp", "skp"},         {"/m/HOUSE.SKP", "skp"},      {"/m/a.tar.gz", "gz"},
      {"/m/noextension", "other"},     {"/m/x.abcdefgh", "abcdefgh"}, {"/m/x.abcdefghi", "other"},
      {"/m/x.s-p", "other"},           {"/m/x.", "other"},            {"/m/..", "other"},
      {"/m/x.3ds", "3ds"},             {"/m/x.sk\xc3\xa9", "other"},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(FileKind(path), kind) << path;
}

TEST(DocumentLoadingTest, ASkpFileIsConvertedWithItsScene) {
  testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "grid.skp";
  // The first argument sets the number of faces expected back: 4 here and 9 in the session test
  // below.
  testing_support::WriteBytes(path, skptest::GridSkpFile(4, "Meters"));
  auto loaded = LoadDocumentFile(path);
  // ASSERT rather than EXPECT, because the lines below dereference loaded, which is undefined
  // without a value.
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded->model.RootContext().Faces().size(), 4u);
  // The scene must belong to the very model returned beside it, so the two ids have to agree.
  EXPECT_EQ(loaded->scene.modelId, loaded->model.GetId());
  EXPECT_EQ(loaded->path, path);
  EXPECT_FALSE(loaded->restored);
}

TEST(DocumentLoadingTest, AFileThatIsNotASkpFileGivesTheImportersMessage) {
  testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "notes.txt";
  testing_support::WriteBytes(path, {'h', 'i'});
  const auto loaded = LoadDocumentFile(path);
  ASSERT_FALSE(loaded.has_value());
  // The expected text comes from running the importer on the same file, not from a literal, so
  // rewording the importer's message does not break this test.
  const auto imported = skpimport::LoadSkpFile(path);
  ASSERT_FALSE(imported.has_value());
  EXPECT_EQ(loaded.error(), imported.error().message);
}

using SessionSkpTest = SessionFixture;

TEST_F(SessionSkpTest, OpeningASkpFileCountsAsAnImport) {
  testing_support::TempDir folder;
  // The upper-case name covers two rules at once: the counted kind is still the lower-case "skp",
  // while DocumentPath keeps the spelling it was given.
  const std::filesystem::path path = folder.Path() / "GRID.SKP";
  testing_support::WriteBytes(path, skptest::GridSkpFile(9, "Meters"));
  ASSERT_TRUE(session.Open(path).has_value());
  // Open returning a value is not yet an installed document, so the load is finished before the
  // status, the model or the counters are read.
  ASSERT_TRUE(FinishLoad());
  EXPECT_EQ(session.LoadStatus(), LoadStatus::Installed) << session.Message();
  EXPECT_EQ(session.GetModel().RootContext().Faces().size(), 9u);
  EXPECT_EQ(session.UsageCounters().imports, 1u);
  EXPECT_EQ(session.UsageCounters().lastImportKind, "skp");
  EXPECT_EQ(session.DocumentPath(), path);
}

using SessionProjectTest = SessionFixture;

// A project whose edge carries plugin data naming no plugin opens without it, and the
// session keeps the reader's notice as the document's.
TEST_F(SessionProjectTest, AProjectsLoadNoticesReachTheSession) {
  testing_support::TempDir folder;
  // PLENORA_SOURCE_DIR must be set in the environment and name the root of the source tree, since
  // the test data is found from there.
  std::ifstream in(std::string(std::getenv("PLENORA_SOURCE_DIR")) +
                   "/tests/document/project/data/minimal.json");
  nlohmann::json project = nlohmann::json::parse(in);
  // The braces build an array with one object in it; its empty key is what makes the entry name no
  // plugin.
  project["root_context"]["edges"][0]["plugin_data"] = {{{"key", ""}, {"value", "forged"}}};
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // flatc reads the file.
  std::ofstream(folder.Path() / "forged.json") << project.dump();
  const auto encoded = testing_support::RunCommand(
      std::string(PLENORA_FLATC) + " -b --size-prefixed -o " +
      testing_support::ShellQuote(folder.Path().string()) + " " + PLENORA_PROJECT_SCHEMA + " " +
      testing_support::ShellQuote((folder.Path() / "forged.json").string()));
  ASSERT_EQ(encoded.exitCode, 0) << encoded.output;

  ASSERT_TRUE(session.Open(folder.Path() / "forged.plen").has_value());
  ASSERT_TRUE(FinishLoad());
  ASSERT_EQ(session.LoadStatus(), LoadStatus::Installed) << session.Message();
  // Comparing the whole vector also proves that no second notice was added.
  EXPECT_EQ(session.ImportWarnings(),
            std::vector<std::string>{
                "Left out 1 plugin data entry of an edge, face or container that names no plugin"});
  // Opening a project leaves the import counter at 0, unlike the .skp file above, which raised it
  // to 1.
  EXPECT_EQ(session.UsageCounters().imports, 0u);
}

// A face a rounding bent out of its plane is mended on reading; the mended model differs
// from the file, so the document counts as modified until it is saved.
TEST_F(SessionProjectTest, AMendedProjectOpensModifiedWithTheRepairNotice) {
  const std::filesystem::path path =
      std::filesystem::path(std::getenv("PLENORA_SOURCE_DIR")) / "tests/document/project/data/bent-face.plen";
  ASSERT_TRUE(session.Open(path).has_value());
  ASSERT_TRUE(FinishLoad());
  ASSERT_EQ(session.LoadStatus(), LoadStatus::Installed) << session.Message();
  EXPECT_EQ(session.ImportWarnings(), std::vector<std::string>{"Repaired 1 face that was out of plane"});
  EXPECT_TRUE(session.IsModified());
}

}  // namespace
}  // namespace application
