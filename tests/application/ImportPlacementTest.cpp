// Imports prepared off the main thread and placed with the Paste tool: names, anchors, the
// checks that drop a result, Esc and quit during a slow preparation, and the session's flow.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "application/AppRequest.h"
#include "application/ImportPlacement.h"
#include "application/MeshImport.h"
#include "application/PrepareImport.h"
#include "application/support/SessionFixture.h"
#include "application/support/Text3dSupport.h"
#include "application/support/ViewportInputs.h"
#include "model/ModelBuilder.h"
#include "model/support/EditSupport.h"
#include "skpfile/Import.h"
#include "support/SkpGridFile.h"
#include "support/ScratchFolder.h"

namespace application {
namespace {

namespace fs = std::filesystem;

// A 2 x 4 x 2 box from z 1 (file axes kept), as OBJ quads.
std::string ObjBox() {
  // The box spans x 0 to 2, y 0 to 4 and z 1 to 3. Its unequal sides and raised base make a turned
  // axis or an anchor left at z 0 visible in the expected values.
  return "o box\n"
         "v 0 0 1\nv 2 0 1\nv 2 4 1\nv 0 4 1\nv 0 0 3\nv 2 0 3\nv 2 4 3\nv 0 4 3\n"
         "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
}

// The temporary stream closes at the end of the statement, so the text is on disk before a reader
// opens the file. Binary mode keeps the line ends as written.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// With axes set to 0 the coordinates in the OBJ text are also those of the imported model, so
// expected points can be read straight from the text.
ImportOptions KeptAxes() {
  ImportOptions options = DefaultImportOptions("obj");
  options.axes = 0;
  return options;
}

TEST(ImportPreparationTest, UniqueNamesCountFromTwo) {
  struct Case {
    const char* base;
    std::vector<std::string> names;
    const char* name;
  };
  // Names are compared with case, so "chair" does not block "Chair". The first free number wins:
  // with "Chair" and "Chair (3)" taken, the result is "Chair (2)".
  const Case cases[] = {{"Chair", {}, "Chair"},
                        {"Chair", {"Chair", "Chair (2)"}, "Chair (3)"},
                        {"Chair", {"chair", "Chair (2)"}, "Chair"},
                        {"Chair", {"Chair", "Chair (3)"}, "Chair (2)"}};
  for (const Case& c : cases) EXPECT_EQ(UniqueDefinitionName(c.base, c.names), c.name) << c.name;
}

TEST(ImportPreparationTest, AMeshFileBecomesOneComponentWithItsAnchorAndMeshes) {
  testing_support::ScratchFolder folder("prepare-import");
  const fs::path path = folder.path() / "chair.obj";
  Write(path, ObjBox());
  // The second argument lists names already in use. The new name comes from the file's stem,
  // chair, not from the object name box inside it, so it clashes and becomes "chair (2)".
  auto pending = PrepareImport(path, {"chair", "table"}, KeptAxes());
  ASSERT_TRUE(pending.has_value()) << pending.error();
  EXPECT_EQ(pending->formatName, "OBJ");
  // The anchor is the middle of the box's base: x (0 + 2) / 2 = 1, y (0 + 4) / 2 = 2, and the
  // lowest z, 1.
  EXPECT_EQ(pending->anchor, (cgmath::Point3<double>{1, 2, 1}));
  EXPECT_TRUE(pending->warnings.empty());
  EXPECT_FALSE(pending->meshes.empty()) << "the definitions' meshes were built beside the capture";
  // The snapshot pasted into a fresh model brings one definition of the unique name.
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, {});
  auto target = builder.Finish();
  ASSERT_TRUE(target.has_value());
  EXPECT_TRUE(pending->snapshot.HasPreview(target->RootContext()));
  const std::vector<model::DrawingElement> pasted = testing::PasteIntoRoot(*target, pending->snapshot);
  ASSERT_FALSE(pasted.empty());
  ASSERT_EQ(pasted[0].Kind(), model::EntityKind::ComponentInstance);
  const model::ComponentInstance instance(pasted[0].State(), pasted[0].Id(), model::EntityKind::ComponentInstance);
  EXPECT_EQ(instance.Definition().Name(), "chair (2)");
}

TEST(ImportPreparationTest, FailuresComeBackAsMessages) {
  testing_support::ScratchFolder folder("prepare-fail");
  const fs::path lines = folder.path() / "lines.obj";
  // The file parses as OBJ but holds a line and no face, so there is no surface to import.
  Write(lines, "v 0 0 0\nv 1 0 0\nl 1 2\n");
  auto failed = PrepareImport(lines, {}, KeptAxes());
  ASSERT_FALSE(failed.has_value());
  // Searching backwards from position 0 can match at the start alone, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(failed.error().rfind("failed to ", 0), 0u) << failed.error();
  // This file was never written, and its extension names no mesh format.
  auto notMesh = PrepareImport(folder.path() / "notes.txt", {}, KeptAxes());
  ASSERT_FALSE(notMesh.has_value());
}

TEST(ImportPreparationTest, ASkpFileBecomesOneComponentOfItsWholeRootWithoutTheMeshOptions) {
  testing_support::ScratchFolder folder("prepare-skp");
  const fs::path path = folder.path() / "grid.skp";
  const skptest::Bytes bytes = skptest::GridSkpFile(4, "Meters");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  // The same file is read directly to get the bounds and face count that the prepared import must
  // reproduce.
  const auto direct = skpimport::LoadSkpFile(path);
  ASSERT_TRUE(direct.has_value()) << direct.error().message;
  const std::optional<cgmath::BBox3<double>> box = direct->model.RootContext().Bounds();
  ASSERT_TRUE(box);
  const std::size_t faces = direct->model.RootContext().Faces().size();
  // Pinning the count to 4 keeps the later comparison from passing with two empty models.
  ASSERT_EQ(faces, 4u);

  // Options that would change a mesh file (axes turned, merging on) leave the .skp file as it is.
  ImportOptions turned = DefaultImportOptions("obj");
  turned.axes = kImportYAxisUp;
  auto pending = PrepareImport(path, {"grid", "table"}, turned);
  ASSERT_TRUE(pending.has_value()) << pending.error();
  EXPECT_EQ(pending->formatName, "SKP");
  // The anchor follows the same rule as for a mesh file: the middle in x and y, and the lowest z.
  EXPECT_EQ(pending->anchor,
            (cgmath::Point3<double>{(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2, box->min.z}));
  EXPECT_TRUE(pending->warnings.empty());

  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, {});
  auto target = builder.Finish();
  ASSERT_TRUE(target.has_value());
  const std::vector<model::DrawingElement> pasted = testing::PasteIntoRoot(*target, pending->snapshot);
  ASSERT_EQ(pasted.size(), 1u);
  ASSERT_EQ(pasted[0].Kind(), model::EntityKind::ComponentInstance);
  const model::ComponentInstance instance(pasted[0].State(), pasted[0].Id(), model::EntityKind::ComponentInstance);
  EXPECT_EQ(instance.Definition().Name(), "grid (2)") << "the open model has a \"grid\"";
  EXPECT_EQ(instance.Definition().Entities().Faces().size(), faces) << "the whole root in the one component";
  // These are the bounds of the definition's own contents, so the place where the instance was
  // pasted does not enter the comparison.
  const std::optional<cgmath::BBox3<double>> placed = instance.Definition().Entities().Bounds();
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->min, box->min) << "the file's own axes, unturned";
  EXPECT_EQ(placed->max, box->max);

  // A file that is neither a mesh format nor a .skp file gets the .skp reader's message.
  const fs::path other = folder.path() / "grid.dat";
  Write(other, "not a model");
  const auto refused = PrepareImport(other, {}, turned);
  ASSERT_FALSE(refused.has_value());
  // The expected text is taken from the reader itself, so this check follows any change in its
  // wording.
  EXPECT_EQ(refused.error(), skpimport::LoadSkpFile(other).error().message);
}

// A preparation that runs until released or cancelled.
struct HeldTask {
  // Shared ownership keeps the flag alive for a task still running on another thread, even if this
  // object is gone.
  std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
  ImportPlacement::Task Task() const {
    // The lambda copies the pointer, not the flag, so setting release later reaches a task that
    // was already handed over.
    return [release = release](const std::atomic<bool>& cancel) -> ImportPlacement::Prepared {
      while (!release->load() && !cancel.load()) std::this_thread::yield();
      // Both ways out give an error result, since these tests look at when a task ends and not at
      // an imported model.
      return std::unexpected(std::string(cancel.load() ? "cancelled" : "released"));
    };
  }
};

// Polls until a result is handed over or the preparation is over. An empty return means the result
// was dropped; a filled one holds either the import or its error message. The loop ends for a
// dropped result because Poll also clears the preparing state, so a held task must be released or
// cancelled before this is called.
std::optional<ImportPlacement::Prepared> PollUntilTaken(ImportPlacement& placement, const model::Model* model,
                                                        const model::InstancePath* path) {
  std::optional<ImportPlacement::Prepared> got;
  while (placement.IsPreparing() && !got) {
    got = placement.Poll(model, path);
    std::this_thread::yield();
  }
  return got;
}

TEST(ImportPlacementTest, OnePreparationAtATimeAndOnlyForTheSameModelAndContext) {
  model::ModelBuilder first(model::LengthUnit::Metres, 0, 0, 0, {});
  model::ModelBuilder second(model::LengthUnit::Metres, 0, 0, 0, {});
  auto a = first.Finish();
  auto b = second.Finish();
  ASSERT_TRUE(a && b);
  // The path belongs to the first model and is also passed with the second one below, so in that
  // row the model alone differs.
  auto root = model::InstancePath::Root(*a);
  ASSERT_TRUE(root.has_value());

  ImportPlacement placement;
  HeldTask held;
  // The held task cannot finish by itself, which guarantees that the second start meets a busy
  // placement.
  ASSERT_TRUE(placement.StartTask("a.obj", held.Task()).has_value());
  const auto again = placement.StartTask("b.obj", held.Task());
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "A load is already in progress");
  EXPECT_FALSE(placement.Poll(&*a, &*root).has_value()) << "nothing while it runs";
  held.release->store(true);
  // StartTask alone records no target: the result is not wanted.
  EXPECT_FALSE(PollUntilTaken(placement, &*a, &*root).has_value());
  EXPECT_FALSE(placement.IsPreparing());

  struct Case {
    const char* name;
    const model::Model* model;
    bool cancel;
    bool wanted;
  };
  testing_support::ScratchFolder folder("placement");
  const fs::path path = folder.path() / "box.obj";
  Write(path, ObjBox());
  // The file and the starting model are the same in all rows. What varies is the model shown when
  // the result arrives, or a cancel before that; the null model is polled with a null path.
  const Case cases[] = {{"same model", &*a, false, true},
                        {"another model", &*b, false, false},
                        {"no document", nullptr, false, false},
                        {"cancelled", &*a, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One placement serves all rows, so a result that was taken or dropped must leave it ready for
    // the next Begin.
    ASSERT_TRUE(placement.Begin(path, KeptAxes(), *a, *root).has_value());
    // This relies on the placement staying busy until a Poll collects the result, even if the
    // small file has already been read.
    const auto busy = placement.Begin(path, KeptAxes(), *a, *root);
    ASSERT_FALSE(busy.has_value());
    // Begin gives the same text as StartTask, wrapped in a document error instead of a plain
    // string.
    EXPECT_EQ(busy.error(), (document::DocumentError{document::DocumentErrorCode::kFailed,
                                                     "A load is already in progress"}));
    // Cancelling does not replace the polling: the preparation still has to be collected, and its
    // result is dropped although model and path match.
    if (c.cancel) placement.Cancel();
    std::optional<ImportPlacement::Prepared> got = PollUntilTaken(placement, c.model, c.model ? &*root : nullptr);
    EXPECT_EQ(got.has_value(), c.wanted);
    if (got) {
      EXPECT_TRUE(got->has_value()) << got->error();
    }
  }
}

TEST(ImportPlacementTest, QuitDuringASlowPreparationStopsIt) {
  // Declared outside the inner scope so that the flag can still be read after the placement is
  // gone.
  HeldTask held;
  {
    ImportPlacement placement;
    ASSERT_TRUE(placement.StartTask("slow.obj", held.Task()).has_value());
  }  // the destructor sets the cancel flag, which ends the task, and waits for it
  // The flag was never set, so it was the cancel that ended the task. Without the cancel the
  // destructor would wait forever.
  EXPECT_FALSE(held.release->load());
}

class ImportSessionTest : public SessionFixture {
 protected:
  // Drives frames until the session has taken the result of the background work. The limit of
  // 60000 turns makes a stuck preparation fail the test instead of hanging it. The final check
  // returns from this helper alone, so callers must check the state they need themselves.
  void FinishImport() {
    for (int i = 0; i < 60000 && session.IsPreparingImport(); ++i) {
      std::this_thread::yield();
      Frame();
    }
    ASSERT_FALSE(session.IsPreparingImport());
  }
  void Input(const ViewportInput& input) { session.HandleViewportInput(input, kCaptureNone, kWidth, kHeight, 1.0f); }

  testing_support::ScratchFolder folder{"import-session"};
};

TEST_F(ImportSessionTest, AnImportIsPlacedByOneClickInOneUndoStep) {
  const fs::path path = folder.path() / "chair.obj";
  Write(path, ObjBox());
  // Gives the model some content and a step of its own, so the dump and the undo count are
  // compared against a model that is not empty.
  AddEdge({0, 0, 0}, {1, 0, 0});
  // Undo leaves deleted records past the old table end; the records up to it must match.
  const std::uint64_t tableEnd = session.GetModel().State()->EntityCount();
  const std::string before = model::edit_testing::ExactDump(*session.GetModel().State(), tableEnd);
  const std::uint64_t undoCount = session.GetModel().GetUndoCount();
  // Success here means that the preparation has started; nothing is placed until a later frame
  // takes the result and the user clicks.
  ASSERT_TRUE(session.Execute(ImportFileAction{path, KeptAxes()}).has_value());
  const auto second = session.Execute(ImportFileAction{path, KeptAxes()});
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message, "A load is already in progress");
  FinishImport();
  // Tool 15 is current once the result has arrived and waits for its click.
  EXPECT_EQ(session.CurrentToolId(), 15u) << session.Message();
  // The move brings the pointer to the place first; the press and release at the same point then
  // make one click.
  Input(testing::Pointer(ViewportInputKind::MouseMove, 400, 300));
  Input(testing::Pointer(ViewportInputKind::MouseDown, 400, 300, ViewportButton::Left));
  Input(testing::Pointer(ViewportInputKind::MouseUp, 400, 300, ViewportButton::Left));
  Frame();
  EXPECT_EQ(session.GetModel().GetUndoCount(), undoCount + 1);
  EXPECT_EQ(session.GetModel().GetUndoName(), "Import OBJ");
  std::size_t instances = 0;
  for (const model::ComponentInstance& instance : session.GetModel().RootContext().Instances()) {
    // The comparison adds 1 for a matching name and 0 otherwise.
    instances += instance.Definition().Name() == "chair";
  }
  EXPECT_EQ(instances, 1u);
  // The scene build after the paste was handed the mesh prepared beside the reading, for the
  // new definition's context, and drew it.
  const model::ComponentInstance placed = session.GetModel().RootContext().Instances().front();
  // Prepared meshes are looked up by the context of the definition's contents, not by the
  // instance.
  const std::uint64_t context = placed.Definition().Entities().Context();
  ASSERT_EQ(builder.lastPrepared.count(context), 1u) << builder.lastPrepared.size() << " meshes handed on";
  const drawing::MeshPointer carried = builder.lastPrepared.at(context);
  ASSERT_TRUE(session.PresentedScene().has_value());
  const drawing::RenderScene& scene = *session.PresentedScene();
  bool drawn = false;
  // The two lists run in parallel, so key and mesh must match at the same index. Comparing
  // pointers tells the prepared mesh from an equal one built again.
  for (std::size_t i = 0; i < scene.meshKeys.size(); ++i) drawn = drawn || (scene.meshKeys[i] == context && scene.meshes[i] == carried);
  EXPECT_TRUE(drawn) << "the scene holds the prepared mesh itself";
  ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
  EXPECT_EQ(model::edit_testing::ExactDump(*session.GetModel().State(), tableEnd), before);
  EXPECT_TRUE(session.GetModel().RootContext().Instances().empty());
}

TEST_F(ImportSessionTest, APlacedImportsWarningsBecomeTheDocumentsNotes) {
  // Twelve collinear triangles beside one good one: one warning.
  std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nf 1 2 3\n";
  // Vertices 1, 4 and 5 lie on the x axis at 0, 2 and 3, so the triangle has no area. The repeats
  // are gathered into one warning with a count of 12.
  for (int i = 0; i < 12; ++i) obj += "f 1 4 5\n";
  const fs::path path = folder.path() / "thin.obj";
  Write(path, obj);
  const std::vector<std::string> warning = {"thin.obj: 12 face(s) too thin or small to keep were left out."};
  ASSERT_TRUE(session.Execute(ImportFileAction{path, KeptAxes()}).has_value());
  FinishImport();
  // Stops here if placing has not begun, since the clicks below would otherwise go to another
  // tool.
  ASSERT_EQ(session.CurrentToolId(), 15u) << session.Message();
  EXPECT_EQ(session.PlacementWarnings(), warning) << "kept while placing";
  // Until the click the warnings belong to the pending placement, so an import given up now would
  // leave no notes on the document.
  EXPECT_TRUE(session.ImportWarnings().empty());
  Input(testing::Pointer(ViewportInputKind::MouseMove, 400, 300));
  EXPECT_EQ(session.PlacementWarnings(), warning) << "a move places nothing";
  Input(testing::Pointer(ViewportInputKind::MouseDown, 400, 300, ViewportButton::Left));
  Input(testing::Pointer(ViewportInputKind::MouseUp, 400, 300, ViewportButton::Left));
  Frame();
  ASSERT_EQ(session.GetModel().GetUndoName(), "Import OBJ");
  EXPECT_EQ(session.ImportWarnings(), warning);
  EXPECT_EQ(session.GetPresentationState().importWarnings, warning) << "the interface's import notes";
  EXPECT_TRUE(session.PlacementWarnings().empty()) << "taken once";
}

TEST_F(ImportSessionTest, EscBeforeThePreparationEndsPlacesNothing) {
  const fs::path path = folder.path() / "chair.obj";
  Write(path, ObjBox());
  const std::uint64_t serial = session.MessageSerial();
  ASSERT_TRUE(session.Execute(ImportFileAction{path, KeptAxes()}).has_value());
  // Esc is sent before the test runs another frame, so it comes ahead of the frames that would
  // take the result, however fast the file is read.
  Input(testing::Key(ViewportKey::Escape));
  // The cancelled preparation still has to wind down before its lack of effect can be checked.
  FinishImport();
  EXPECT_NE(session.CurrentToolId(), 15u);
  EXPECT_EQ(session.MessageSerial(), serial) << "dropped without a message";
  EXPECT_TRUE(session.GetModel().RootContext().Instances().empty());
}

TEST_F(ImportSessionTest, AFailedPreparationIsShown) {
  const fs::path path = folder.path() / "lines.obj";
  Write(path, "v 0 0 0\nv 1 0 0\nl 1 2\n");
  // Starting succeeds even for this file, because its content is read in the background; the
  // failure shows up as a message in a later frame.
  ASSERT_TRUE(session.Execute(ImportFileAction{path, KeptAxes()}).has_value());
  FinishImport();
  // The session puts its own words before the preparation's message, which begins with "failed to
  // ".
  EXPECT_EQ(session.Message().rfind("Could not import the model: failed to ", 0), 0u) << session.Message();
  EXPECT_NE(session.CurrentToolId(), 15u);
}

}  // namespace
}  // namespace application
