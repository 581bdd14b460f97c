// What the import of a legacy file tells the user: how many empty face loops it left out,
// and the walk's own reason when the file cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "skpfile/Import.h"
#include "skpfile/Parse.h"
#include "support/LegacyScenario.h"
#include "support/ScratchFolder.h"

namespace {

using namespace skptest;

// Binary mode keeps the bytes from being changed by newline translation. The stream is closed on
// return, so the caller can hand the path straight to the import. An existing file is overwritten,
// which lets the loops below reuse one name.
std::filesystem::path WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Filters by kind and keeps the order, so that other warnings of the same import do not disturb
// the comparison.
std::vector<std::string> NoticesOf(const skpimport::ImportedModel& imported, skpimport::ImportWarning::Kind kind) {
  std::vector<std::string> notices;
  for (const auto& warning : imported.warnings) {
    if (warning.kind == kind) notices.push_back(warning.message);
  }
  return notices;
}

TEST(LegacyNotices, EmptyLoopsAreCountedInTheImportNotices) {
  struct Case {
    std::uint32_t empty_loops;
    std::vector<std::string> notices;
  };
  // No empty loops means no notice at all, rather than one that says 0. One and three cover the
  // singular and the plural wording.
  const Case cases[] = {
      {0, {}},
      {1, {"1 empty loop was left out of its face."}},
      {3, {"3 empty loops were left out of their faces."}},
  };
  testing_support::ScratchFolder folder("skp-legacy-loops");
  for (const int major : {3, 5, 17, 20}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("version " + std::to_string(major) + ", " + std::to_string(c.empty_loops) + " empty loops");
      const Bytes file = LegacyScenarioFile(major, 2, nullptr, 0, std::nullopt, {.empty_loops = c.empty_loops});
      const auto parsed = skpfile::parse(file);
      ASSERT_TRUE(parsed) << parsed.error().what();
      // The count is checked in the parse result first and then in the notice built by the import,
      // which shows at which of the two steps a difference arises.
      EXPECT_EQ(parsed->empty_loops, c.empty_loops);
      // The import reads from disk, unlike the parse above, so the same bytes are written out
      // first.
      const auto imported = skpimport::LoadSkpFile(WriteFile(folder.path() / "loops.skp", file));
      ASSERT_TRUE(imported) << imported.error().message;
      EXPECT_EQ(NoticesOf(*imported, skpimport::ImportWarning::Kind::EmptyLoopsDropped), c.notices);
      // The face keeps its outline and its hole.
      const std::vector<model::Face> faces = imported->model.RootContext().Faces();
      ASSERT_EQ(faces.size(), 1u);
      EXPECT_EQ(faces[0].Loops().size(), 2u);
    }
  }
}

TEST(LegacyNotices, ADamagedLegacyFileGivesItsReason) {
  const Bytes whole = LegacyScenarioFile(17);
  struct Case {
    const char* what;
    Bytes file;
    std::string reason;
  };
  // The layer class's declaration, with one letter changed.
  Bytes renamed = whole;
  const std::string layer = "CLayer";
  // Class names stand in the file as plain bytes. The first match is the declaration, and later
  // objects of the class refer back to it by slot.
  const auto at = std::search(renamed.begin(), renamed.end(), layer.begin(), layer.end());
  // The write below needs a match. Changing the third letter turns CLayer into CLXyer and keeps
  // the length, so everything behind the name stays in place and the unknown class is the sole
  // difference.
  ASSERT_NE(at, renamed.end());
  *(at + 2) = 'X';
  const Case cases[] = {
      {"cut to 200 bytes", Bytes(whole.begin(), whole.begin() + 200), "binary read exceeds buffer"},
      {"cut in its root entities", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)),
       "binary read exceeds buffer"},
      {"a layer of an unknown class", renamed, "no legacy reader for CLXyer"},
  };
  testing_support::ScratchFolder folder("skp-legacy-damaged");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = WriteFile(folder.path() / "damaged.skp", c.file);
    const auto imported = skpimport::LoadSkpFile(path);
    ASSERT_FALSE(imported);
    // The kind is the same for the three cases; what tells them apart is the reason within the
    // message.
    EXPECT_EQ(imported.error().kind, ImportError::Kind::Parse);
    // The message is put together from the path, the parser's general text, the reason given by
    // the walk and the stage it was in. A change to one of these parts breaks the comparison.
    EXPECT_EQ(imported.error().message, "failed to parse '" + path.string() +
                                            "': legacy .skp parse failed: " + c.reason + " | stage=legacy_walk");
  }
}

}  // namespace
