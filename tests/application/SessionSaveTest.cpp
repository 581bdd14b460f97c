// Saving the document to a project file and encoding it for recovery copies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "application/support/SessionFixture.h"
#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectReader.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/validation/ModelValidator.h"

namespace application {
namespace {

using document::DocumentErrorCode;
using testing_support::RunCommand;
using testing_support::ShellQuote;

// Each test gets its own folder, so a test can check everything that was written there by listing
// it.
class SessionSaveTest : public SessionFixture {
 protected:
  testing_support::TempDir folder;
};

TEST_F(SessionSaveTest, ANameWithoutExtensionIsSavedAsAProject) {
  AddEdge({0, 0, 0}, {2, 0, 0});
  // The frame lets the session take up the edit before the save.
  Frame();
  ASSERT_TRUE(session.IsModified());
  // The folder has to be there already: a save into a missing folder is refused, as the test of
  // refused names shows.
  std::filesystem::create_directory(folder.Path() / "a");

  ASSERT_TRUE(session.Save(folder.Path() / "a" / "b").has_value());
  const std::filesystem::path written = folder.Path() / "a" / "b.plen";
  ASSERT_TRUE(std::filesystem::exists(written));
  // The extension is added to the name before writing, so "b" becomes "b.plen" and no file with
  // the bare name appears.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "a" / "b"));
  EXPECT_EQ(session.DocumentPath(), written);
  // A save sets the document path but does not count as opening a file, so the opened path stays
  // empty.
  EXPECT_TRUE(session.OpenedDocumentPath().empty());
  EXPECT_FALSE(session.IsModified());
  EXPECT_EQ(session.UsageCounters().saves, 1u);

  // The file is checked with flatc and the schema, independently of the project's own reader. The
  // buffer starts with its size, hence --size-prefixed, and --strict-json quotes the field names
  // so that the JSON parser accepts them. The output takes the name of the input, b.json.
  const auto result = RunCommand(std::string(PLENORA_FLATC) +
                                 " --json --strict-json --size-prefixed --raw-binary -o " +
                                 ShellQuote(folder.Path().string()) + " " + PLENORA_PROJECT_SCHEMA + " -- " +
                                 ShellQuote(written.string()));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const auto text = testing_support::ReadBytes(folder.Path() / "b.json");
  const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end());
  ASSERT_EQ(json["root_context"]["edges"].size(), 1u);
  EXPECT_TRUE(json.contains("camera"));
}

// A face bent out of its plane since the last save (here by a write no edit makes) is mended
// in an undoable step before the file is written, so that the file opens again as saved.
TEST_F(SessionSaveTest, AFaceBentOutOfPlaneIsMendedBeforeTheSave) {
  model::Model& model = session.GetModel();
  {
    auto op = model.BeginOperation("Rectangle");
    ASSERT_TRUE(op.has_value());
    const std::vector<cgmath::Point3<double>> corners{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    // The modulo closes the outline: for i = 3 the edge runs from corner 3 back to corner 0. Only
    // with that fourth edge is there a loop to fill.
    for (std::size_t i = 0; i < corners.size(); ++i) {
      ASSERT_TRUE(
          model.RootContext()
              .AddEdge(*op, corners[i], corners[(i + 1) % corners.size()], std::nullopt, model::FaceFill{.fill = true})
              .has_value());
    }
    ASSERT_TRUE(op->Commit().has_value());
  }
  Frame();
  model::detail::ModelState& state = *model.State();
  ASSERT_EQ(model.RootContext().Faces().size(), 1u);
  {
    const model::EntityId face = model.RootContext().Faces().front().Id();
    // The third vertex of the first loop. Which corner is lifted does not matter, since moving any
    // one of four out of the plane leaves the other three defining it.
    const model::EntityId corner = model::detail::FaceLoopVertices(state, face)[0][2];
    auto op = model.BeginOperation("Lift");
    ASSERT_TRUE(op.has_value());
    // Without this the commit could flatten the face itself, and the save would have nothing left
    // to mend.
    model::detail::LeaveFacesAsWritten(state);
    model::detail::MutationWriter writer(state);
    // A tiny lift, yet large enough for the complete validation below to report it.
    writer.Modify(corner).As<model::detail::VertexData>().position.z += 6e-9;
    // The writer hands its change to the state first; the operation then commits it as the step
    // "Lift".
    writer.Commit();
    ASSERT_TRUE(op->Commit().has_value());
  }
  Frame();
  // ValidateModel returns a value when it finds a problem and nullopt when it finds none, so this
  // asserts that the face really is bent before the save.
  ASSERT_TRUE(model::detail::ValidateModel(state, model::detail::HoleCheck::Complete).has_value());

  const std::filesystem::path path = folder.Path() / "bent.plen";
  ASSERT_TRUE(session.Save(path).has_value());
  // The mend is a step of its own on top of "Lift", so it can be undone separately.
  EXPECT_EQ(model.GetUndoName(), "Repair Faces");
  EXPECT_EQ(model::detail::ValidateModel(state, model::detail::HoleCheck::Complete), std::nullopt);
  EXPECT_FALSE(session.IsModified());
  const auto read = document::ReadProjectFile(path);
  ASSERT_TRUE(read.has_value()) << read.error();
  // The reader had nothing to repair, so the file already held the mended face.
  EXPECT_FALSE(read->repaired);
  EXPECT_TRUE(read->notices.empty());
}

TEST_F(SessionSaveTest, RefusedNamesWriteNothingAndChangeNothing) {
  AddEdge({0, 0, 0}, {2, 0, 0});
  Frame();
  struct Case {
    std::filesystem::path path;
    std::string message;
  };
  // "x.txt" has an extension of its own, so .plen is not appended as it is for a bare name. The
  // last path is well formed and fails only when the file is to be written.
  const std::vector<Case> cases = {
      {folder.Path() / "x.txt", "Project output must use the .plen extension"},
      {"", "A project filename is required"},
      {folder.Path() / "no-such-folder" / "m.plen", "Could not create a temporary file beside the project"},
  };
  // All cases share one session, so each also shows that the refusals before it left the document
  // modified and without a path.
  for (const Case& c : cases) {
    const auto refused = session.Save(c.path);
    ASSERT_FALSE(refused.has_value()) << c.path;
    EXPECT_EQ(refused.error(), (document::DocumentError{DocumentErrorCode::kFailed, c.message})) << c.path;
    EXPECT_TRUE(session.IsModified());
    EXPECT_TRUE(session.DocumentPath().empty());
    EXPECT_EQ(session.UsageCounters().saves, 0u);
  }
  // Neither a project nor a leftover temporary file may remain.
  EXPECT_TRUE(testing_support::NamesIn(folder.Path()).empty());
}

TEST_F(SessionSaveTest, RecoveryEncodingLeavesAnOpenOperationAndTheSavedStateAlone) {
  AddEdge({0, 0, 0}, {2, 0, 0});
  Frame();
  model::Model& model = session.GetModel();
  auto op = model.BeginOperation("Line");
  ASSERT_TRUE(op.has_value());
  // This second line is added but not committed when the recovery copy is made.
  ASSERT_TRUE(model.RootContext().AddEdge(*op, {0, 0, 0}, {0, 3, 0}, std::nullopt, model::FaceFill{}).has_value());

  const auto bytes = session.EncodeRecovery();
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
  const auto read = document::ReadProject(*bytes);
  ASSERT_TRUE(read.has_value()) << read.error();
  // This asks only for some edge, and leaves open whether the uncommitted line is in the copy.
  EXPECT_FALSE(read->model.RootContext().Edges().empty());
  ASSERT_TRUE(read->camera.has_value());
  EXPECT_EQ(read->camera->GetEye(), session.View().Camera().GetEye());

  // The operation is still open: it commits, and the document stays modified and unsaved.
  EXPECT_TRUE(op->Commit().has_value());
  // The two lines meet only at the origin, at their ends, so neither is split and the count is
  // two.
  EXPECT_EQ(model.RootContext().Edges().size(), 2u);
  EXPECT_TRUE(session.IsModified());
  EXPECT_TRUE(session.DocumentPath().empty());
}

}  // namespace
}  // namespace application
