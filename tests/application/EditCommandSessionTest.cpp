// The edit commands through the session's Execute, each followed by undo and redo through it:
// step names, outcomes, the new selection and exact model states.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "application/AppRequest.h"
#include "application/support/CommandSupport.h"
#include "application/support/GeometryCommandSupport.h"
#include "application/support/SessionFixture.h"
#include "application/support/Text3dSupport.h"
#include "document/ProjectFile.h"
#include "materialfile/MaterialFormat.h"
#include "materialfile/ModelMaterials.h"
#include "model/MeshInput.h"
#include "model/support/SolidMeshes.h"

namespace application {
namespace {

using testing::CommandModel;
using testing::ExpectRefused;
using testing::Transform;

/// A paste start hands the content to the Paste tool, which places it at the next click.
void ExpectPlacing(const std::expected<void, document::DocumentError>& result, const DocumentSession& session) {
  // A failed ASSERT in a helper returns only from the helper; the calling test goes on.
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(session.CurrentToolId(), 15u);
}

// Each test starts with a unit box in the session's model and an empty-handed undo history apart
// from that one paste. Requests go through Execute, while set-up that has no request works on the
// model directly and is followed by Frame.
class EditCommandSessionTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // code below would go on with a session that is not ready.
    if (HasFatalFailure()) return;
    // A unit box pasted into the session's model.
    CommandModel source;
    source.Select(source.box);
    // The snapshot carries the box from the throwaway source model to the session's model. The
    // elements kept in box are those the paste returned, not the ones selected in source.
    auto snapshot = model::EntitySnapshot::Capture(source.Model().RootContext(), source.edit.selection.Elements());
    ASSERT_TRUE(snapshot.has_value());
    const std::vector<model::DrawingElement> pasted = testing::PasteIntoRoot(session.GetModel(), *snapshot);
    // The paste also brings the twelve edges; box keeps just the six faces, and tests reach an
    // edge through the loop of its face.
    std::ranges::copy_if(pasted, std::back_inserter(box),
                         [](const model::DrawingElement& e) { return e.Kind() == model::EntityKind::Face; });
    ASSERT_EQ(box.size(), 6u);
    Frame();
  }

  std::string Dump() { return model::edit_testing::ExactDump(*session.GetModel().State()); }
  std::uint64_t TableEnd() { return session.GetModel().State()->EntityCount(); }
  // Entities added by a step may still occupy the table after it is undone, so states are compared
  // only up to the table length noted when the first dump was taken.
  std::string DumpUpTo(std::uint64_t end) { return model::edit_testing::ExactDump(*session.GetModel().State(), end); }

  void Select(const std::vector<model::DrawingElement>& elements) {
    ASSERT_TRUE(session.GetSelection().Apply(elements, model::SelectionMode::Replace).has_value());
  }

  /// Executes `request`; it must succeed and make the step `name`, which undo and redo
  /// through Execute walk back to the exact states. `check` runs right after the step (undo
  /// prunes the selection, redo does not bring it back).
  void ExpectStep(
      const gui::AppRequest& request, const std::string& name, const std::function<void()>& check = [] {}) {
    // The dump and the table length belong together and are both taken before the request; the
    // same pair is taken again after it for the comparison that follows redo.
    const std::string before = Dump();
    const std::uint64_t tableBefore = TableEnd();
    const auto done = session.Execute(request);
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_EQ(session.GetModel().GetUndoName(), name);
    check();
    // Exact dumps only show that undo and redo agree with each other; this checks that the state
    // they agree on is a valid model.
    model::topology_testing::ExpectValid(*session.GetModel().State());
    const std::string after = Dump();
    const std::uint64_t tableAfter = TableEnd();
    ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
    EXPECT_EQ(DumpUpTo(tableBefore), before);
    // The step is applied again when this returns, so callers go on from the changed model and
    // have to undo once more to get back.
    ASSERT_TRUE(session.Execute(RedoAction{}).has_value());
    EXPECT_EQ(DumpUpTo(tableAfter), after);
  }

  /// Executes `request`; it must succeed and change nothing at all.
  void ExpectNoStep(const gui::AppRequest& request) {
    // The dump alone would miss an empty step and the undo count alone would miss a change outside
    // any step, so both are compared. The selection is not compared, which lets requests that only
    // select use this too.
    const std::string before = Dump();
    const std::uint64_t undoCount = session.GetModel().GetUndoCount();
    const auto done = session.Execute(request);
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(session.GetModel().GetUndoCount(), undoCount);
  }

  /// Opens `path` with an empty selection. The edit path moves only through the navigation,
  /// which climbs out of any path it did not set.
  void Open(const model::InstancePath& path) { ASSERT_TRUE(session.Execute(EnterContextAction{path}).has_value()); }

  // The six faces of the pasted box. Tests replace entries once a command has moved a face
  // elsewhere or remade it.
  std::vector<model::DrawingElement> box;
};

TEST_F(EditCommandSessionTest, DeleteCutAndPasteInPlaceInsideAGroupMovedTenMetres) {
  Select({box[0]});
  // Clears what earlier requests reported, so that the flags checked below come from the requests
  // of this step.
  session.ResetOutcome();
  ExpectStep(DeleteSelectionAction{}, "Delete selection");
  EXPECT_TRUE(session.Outcome().handled && session.Outcome().committed);
  EXPECT_TRUE(session.GetSelection().Elements().empty());
  ExpectNoStep(DeleteSelectionAction{});  // nothing selected

  // Group two faces and move the group 10 m; cut another face at the root.
  auto operation = session.GetModel().BeginOperation("setup");
  // Set-up edits use an operation of their own, committed before the next request, so they do not
  // become part of the step under test.
  ASSERT_TRUE(operation.has_value());
  auto group =
      session.GetModel().RootContext().MakeGroup(*operation, std::vector<model::DrawingElement>{box[2], box[3]});
  ASSERT_TRUE(group.has_value());
  ASSERT_TRUE(group->Transform(*operation, Transform::Translation({10, 0, 0})).has_value());
  ASSERT_TRUE(operation->Commit().has_value());
  Frame();

  Select({box[1]});
  session.ResetOutcome();
  ExpectStep(CutAction{}, "Cut");
  EXPECT_TRUE(session.Outcome().handled && session.Outcome().committed);
  // Of six faces one was deleted, two went into the group and one was cut, leaving box[4] and
  // box[5].
  EXPECT_EQ(session.GetModel().RootContext().Faces().size(), 2u);

  // From here the group is the open context, so pasting has to convert from world to group
  // coordinates.
  Open(*model::InstancePath::Root(session.GetModel())->Append(*group));
  // Starting a paste only switches the tool. That it adds no geometry shows below, where the group
  // holds its two faces plus the single one pasted in place.
  ExpectPlacing(session.Execute(PasteAction{}), session);
  const model::Entities inside = group->Definition().Entities();
  ExpectStep(PasteInPlaceAction{}, "Paste in Place", [&] {
    ASSERT_EQ(inside.Faces().size(), 3u);
    // The cut face is the selection now; from x 0..1 in the world it lies at x -10..-9 inside.
    const auto& selected = session.GetSelection().Elements();
    const auto face = std::ranges::find(selected, model::EntityKind::Face, &model::DrawingElement::Kind);
    ASSERT_NE(face, selected.end());
    EXPECT_EQ(selected.size(), 5u);  // the face and its four edges
    // The face is placed by its corners: the group was moved by +10, so a world x of 0 must be
    // stored as -10 and a world x of 1 as -9. Storing the world values unchanged would move the
    // face 10 m on screen.
    for (const model::EdgeUse& use : model::Face(face->State(), face->Id()).OuterLoop().EdgeUses()) {
      const double x = use.Start().Position().x;
      EXPECT_TRUE(std::abs(x + 10.0) < 1e-9 || std::abs(x + 9.0) < 1e-9) << x;
    }
  });
}

TEST_F(EditCommandSessionTest, HideAndUnhideLast) {
  Select({box[0]});
  // Two separate hides are made so that the unhide below can tell the latest one from all hidden
  // elements.
  ExpectStep(HideSelectionAction{}, "Hide");
  Select({box[1]});
  ExpectStep(HideSelectionAction{}, "Hide");
  // box[1] is still selected and already hidden, so a repeat has nothing to do.
  ExpectNoStep(HideSelectionAction{});
  // Takes back the most recent hide only: box[1] returns while box[0] stays hidden, and a second
  // request then returns box[0].
  ExpectStep(UnhideAction{1}, "Unhide");
  EXPECT_FALSE(box[1].IsHidden());
  EXPECT_TRUE(box[0].IsHidden());
  ExpectStep(UnhideAction{1}, "Unhide");
  EXPECT_FALSE(box[0].IsHidden());
  // With nothing hidden any more, both values of the action succeed without recording a step.
  ExpectNoStep(UnhideAction{1});
  ExpectNoStep(UnhideAction{2});
}

TEST_F(EditCommandSessionTest, MakeGroupAndComponentsThroughThePrompt) {
  Select({box[0], box[1]});
  session.ResetOutcome();
  // The selection is checked in the callback, because the undo that follows removes the new group
  // from it.
  ExpectStep(MakeGroupAction{}, "Make Group", [&] {
    ASSERT_EQ(session.GetSelection().Elements().size(), 1u);
    EXPECT_EQ(session.GetSelection().Elements()[0].Kind(), model::EntityKind::Group);
  });
  EXPECT_TRUE(session.Outcome().committed);

  // The proposed name moves on after each component made: the second prompt offers #2 since #1 is
  // taken.
  for (const std::string expected : {"Component#1", "Component#2"}) {
    Select({box[2]});
    // Asking for a component changes only the prompt. The component is made by the second request,
    // and the prompt closes once that has succeeded.
    ASSERT_TRUE(session.Execute(RequestMakeComponentAction{}).has_value());
    ASSERT_EQ(session.ComponentPrompt(), expected);
    ASSERT_TRUE(session.Execute(MakeComponentAction{*session.ComponentPrompt()}).has_value());
    EXPECT_EQ(session.GetModel().GetUndoName(), "Make Component");
    EXPECT_FALSE(session.ComponentPrompt().has_value());
    ASSERT_EQ(session.GetSelection().Elements().size(), 1u);
    const model::DrawingElement made = session.GetSelection().Elements()[0];
    ASSERT_EQ(made.Kind(), model::EntityKind::ComponentInstance);
    EXPECT_EQ(model::ComponentInstance(made.State(), made.Id(), made.Kind()).Definition().Name(), expected);
    box[2] = box[3];  // the next one is made from another face
  }
  Select({box[4]});
  ASSERT_TRUE(session.Execute(RequestMakeComponentAction{}).has_value());
  // A taken name is refused and leaves the prompt open with its own proposal, so the user can try
  // again.
  ExpectRefused(session.Execute(MakeComponentAction{"Component#1"}), "A component with that name already exists");
  EXPECT_EQ(session.ComponentPrompt(), "Component#3");  // stays open
  // The selection is still box[4], a plain face, and neither a group nor a component that could be
  // exploded.
  ExpectNoStep(ExplodeSelectionAction{});
}

TEST_F(EditCommandSessionTest, ExplodeANestedMirroredGroupAndMakeOneOfTwoInstancesUnique) {
  model::Model& m = session.GetModel();
  auto operation = m.BeginOperation("setup");
  ASSERT_TRUE(operation.has_value());
  auto inner = m.RootContext().MakeGroup(*operation, box);
  ASSERT_TRUE(inner.has_value());
  // Two levels are needed: exploding the outer group releases a group, which has to take over the
  // outer transformation.
  auto outer = m.RootContext().MakeGroup(*operation, std::vector<model::DrawingElement>{*inner});
  ASSERT_TRUE(outer.has_value());
  // A scale of -1 along one axis has a negative determinant, which is what makes the
  // transformation a mirroring.
  ASSERT_TRUE(outer->Transform(*operation, Transform::Scaling(1, -1, 1)).has_value());
  ASSERT_TRUE(operation->Commit().has_value());
  Frame();

  // Exploding copies the contents: the released group is a new one, mirrored now.
  Select({*outer});
  // Filled inside the check and used after it. The redo in ExpectStep brings the group back under
  // the same handle but not as the selection, hence the new Select.
  model::DrawingElement released;
  ExpectStep(ExplodeSelectionAction{}, "Explode", [&] {
    ASSERT_EQ(session.GetSelection().Elements().size(), 1u);
    released = session.GetSelection().Elements()[0];
    ASSERT_EQ(released.Kind(), model::EntityKind::Group);
    EXPECT_TRUE(model::Group(released.State(), released.Id()).Transformation().IsMirroring());
  });
  Select({released});
  ExpectStep(ExplodeSelectionAction{}, "Explode", [&] {
    // The loose box is six faces and twelve edges, all selected after the second explode.
    EXPECT_EQ(session.GetSelection().Elements().size(), 6u + 12u);
    // Mirroring turns the winding of each face round, so the explode has to compensate or the
    // faces would point into the box.
    model::edit_testing::ExpectShellsOutward(*m.State());
  });
  const std::vector<model::Face> faces = m.RootContext().Faces();
  ASSERT_EQ(faces.size(), 6u);
  // Exploding made new faces, so the old entries no longer stand for the ones at the root and are
  // replaced.
  box.assign(faces.begin(), faces.end());

  Select({box[0]});
  ASSERT_TRUE(session.Execute(RequestMakeComponentAction{}).has_value());
  ASSERT_TRUE(session.Execute(MakeComponentAction{"Panel"}).has_value());
  const model::DrawingElement firstElement = session.GetSelection().Elements()[0];
  const model::ComponentInstance first(firstElement.State(), firstElement.Id(), firstElement.Kind());
  // With a single instance the definition is already its own, so the request succeeds and changes
  // nothing.
  ExpectNoStep(MakeUniqueAction{});  // the only instance
  auto copy = m.BeginOperation("setup");
  ASSERT_TRUE(copy.has_value());
  // The second instance shares the definition of the first, which gives Make Unique something to
  // separate.
  auto second = m.RootContext().AddInstance(*copy, first.Definition(), Transform::Translation({0, 3, 0}));
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(copy->Commit().has_value());
  Frame();
  Select({*second});
  ExpectStep(MakeUniqueAction{}, "Make Unique");
  // The existing handle of the instance reports the new definition; the instance was redirected,
  // not replaced by another.
  EXPECT_FALSE(second->Definition() == first.Definition());
}

TEST_F(EditCommandSessionTest, SelectAllInverseAndRelatedLeaveTheModelAlone) {
  Select({box[0]});
  ExpectStep(HideSelectionAction{}, "Hide");
  ExpectNoStep(SelectAllAction{});
  const std::vector<model::DrawingElement> all = session.GetSelection().Elements();
  // Hiding a face leaves its edges visible: five faces and all twelve edges can be selected.
  EXPECT_EQ(all.size(), 5u + 12u);
  EXPECT_TRUE(std::ranges::find(all, box[0]) == all.end());
  ExpectNoStep(InvertSelectionAction{});
  // The inverse of everything selectable is nothing. The hidden face must not appear here,
  // although it was not selected before.
  EXPECT_TRUE(session.GetSelection().Elements().empty());
  ExpectNoStep(InvertSelectionAction{});
  // Comparing the vectors checks the order of the elements as well as their presence.
  EXPECT_EQ(session.GetSelection().Elements(), all);
  Select({box[1]});
  ExpectNoStep(SelectRelatedAction{2});
  EXPECT_EQ(session.GetSelection().Elements().size(), 5u);  // the hidden face stays out
  ExpectNoStep(ClearSelectionAction{});
  EXPECT_TRUE(session.GetSelection().Elements().empty());
}

TEST_F(EditCommandSessionTest, MaterialsEachOneStep) {
  // An image file's bytes, not decoded: the requests carry them as they are stored.
  const std::vector<std::uint8_t> bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
  // Creating paints with the new material: the Paint tool becomes current.
  ASSERT_TRUE(session
                  .Execute(CreateMaterialAction{
                      {"Brick", model::ImageTexture{bytes, 2.0, 1.0}, {1.0f, 1.0f, 1.0f, 1.0f}, "Made by hand"}})
                  .has_value());
  EXPECT_EQ(session.CurrentToolId(), 17u);
  EXPECT_EQ(session.GetModel().GetUndoName(), "Create material");
  // One material exists and none was painted on a face yet, which matters further down where
  // unused materials are removed.
  ASSERT_EQ(session.GetModel().Materials().size(), 1u);
  const model::Material brick = session.GetModel().Materials()[0];
  // The fourth value of the request ends up as plugin data under the key "@credit".
  EXPECT_EQ(brick.PluginData("@credit"), "Made by hand");
  ASSERT_TRUE(brick.HasTexture());
  EXPECT_EQ(brick.Texture()->width, 2.0);

  ExpectStep(EditMaterialColorAction{brick, {0.2f, 0.3f, 0.4f, 1}}, "Edit material color");
  // Equal values record nothing, so sending the same colour again does not fill the undo history.
  ExpectNoStep(EditMaterialColorAction{brick, {0.2f, 0.3f, 0.4f, 1}});
  // As a float 1.0000001 becomes the next value above 1, about 1.00000012, so the upper limit is
  // checked without a tolerance.
  ExpectRefused(session.Execute(EditMaterialColorAction{brick, {1.0000001f, 0, 0, 1}}), "Invalid material color");
  ExpectStep(EditMaterialTextureAction{brick, model::ImageTexture{bytes, 3.0, 1.0}, {0.2f, 0.3f, 0.4f, 1}},
             "Edit material texture");
  ExpectNoStep(EditMaterialTextureAction{brick, model::ImageTexture{bytes, 3.0, 1.0}, {0.2f, 0.3f, 0.4f, 1}});
  // An empty texture removes the image and keeps the material with its colour.
  ExpectStep(EditMaterialTextureAction{brick, std::nullopt, {0.2f, 0.3f, 0.4f, 1}}, "Edit material texture");
  EXPECT_FALSE(brick.HasTexture());
  ExpectStep(RenameMaterialAction{brick, "Old brick"}, "Rename material");
  const std::string before = Dump();
  ExpectRefused(session.Execute(RenameMaterialAction{brick, testing::kNotUtf8}),
                "Material names must be valid UTF-8 text");
  EXPECT_EQ(Dump(), before);
  // No face is painted with the brick, so this removes it. The handle lives on in the test, and
  // the requests below must recognise that its material is gone.
  ExpectStep(RemoveUnusedMaterialsAction{}, "Remove unused materials");
  ExpectNoStep(RemoveUnusedMaterialsAction{});
  ExpectRefused(session.Execute(DeleteMaterialAction{brick}), "Material is unavailable");
  ExpectRefused(session.Execute(SelectPaintMaterialAction{brick}), "Material is unavailable");
}

TEST_F(EditCommandSessionTest, AColourDragIsOneStepUntilSomethingElseChangesTheModel) {
  // A reference to the session's model, so counts and colours read through it follow each request.
  model::Model& model = session.GetModel();
  for (const char* name : {"Brick", "Oak"}) {
    ASSERT_TRUE(session.Execute(CreateMaterialAction{{name, std::nullopt, {1, 1, 1, 1}, ""}}).has_value());
  }
  const model::Material brick = model.Materials()[0];
  const model::Material oak = model.Materials()[1];
  // Counted after both materials exist, so that only the colour changes are measured.
  const std::uint64_t start = model.GetUndoCount();
  for (int i = 1; i <= 200; ++i) {
    // Runs from 0.005 to exactly 1 in 200 different values, so each request really changes the
    // colour and the one step cannot come from skipped repeats.
    const float v = static_cast<float>(i) / 200.0f;
    ASSERT_TRUE(session.Execute(EditMaterialColorAction{brick, {v, 0.5f, 0.25f, 1}}).has_value());
  }
  EXPECT_EQ(model.GetUndoCount(), start + 1);
  EXPECT_EQ(model.GetUndoName(), "Edit material color");
  EXPECT_EQ(brick.Color(), (model::Color{1, 0.5f, 0.25f, 1}));
  // The start colour comes back, not the 199th value: merging has to keep the state from before
  // the first request of the drag.
  ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
  EXPECT_EQ(brick.Color(), (model::Color{1, 1, 1, 1}));  // the whole drag undoes at once
  ASSERT_TRUE(session.Execute(RedoAction{}).has_value());
  EXPECT_EQ(brick.Color(), (model::Color{1, 0.5f, 0.25f, 1}));

  // After an undo and redo, another material, or another change in between, a new step starts.
  const std::uint64_t afterDrag = model.GetUndoCount();
  // Five requests give four steps. Brick starts one because undo and redo closed the drag, the
  // first oak colour starts the second, the next oak colour joins it, the rename is the third, and
  // the last colour cannot reach back past the rename and is the fourth.
  ASSERT_TRUE(session.Execute(EditMaterialColorAction{brick, {0.9f, 0.5f, 0.25f, 1}}).has_value());
  ASSERT_TRUE(session.Execute(EditMaterialColorAction{oak, {0.1f, 0.5f, 0.25f, 1}}).has_value());
  ASSERT_TRUE(session.Execute(EditMaterialColorAction{oak, {0.2f, 0.5f, 0.25f, 1}}).has_value());
  ASSERT_TRUE(session.Execute(RenameMaterialAction{oak, "Old oak"}).has_value());
  ASSERT_TRUE(session.Execute(EditMaterialColorAction{oak, {0.3f, 0.5f, 0.25f, 1}}).has_value());
  EXPECT_EQ(model.GetUndoCount(), afterDrag + 4);
}

TEST_F(EditCommandSessionTest, MaterialRequestsKeepTheImageBytesAndTheirColour) {
  // A JPEG-signed image and a colour other than the paint's: both must reach the model as given.
  const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 9, 9};
  materialfile::MaterialFile file;
  file.name = "Oak";
  file.color = {0.1f, 0.6f, 0.3f, 0.5f};
  file.image = materialfile::MaterialImage{"wood.jpg", jpeg, 0.4, 0.2};
  file.credit.license = "CC0";
  // The paint colour is set to something else first, so a material made from it instead of from
  // the request would be noticed.
  ASSERT_TRUE(session.Execute(SetPaintColorAction{RgbaColor{0.9f, 0.9f, 0.9f, 1.0f}}).has_value());
  ExpectStep(CreateMaterialAction{materialfile::ToNewMaterial(file)}, "Create material");
  ASSERT_EQ(session.GetModel().Materials().size(), 1u);
  const model::Material oak = session.GetModel().Materials()[0];
  ASSERT_TRUE(oak.HasTexture());
  EXPECT_EQ(oak.Texture()->image, jpeg);
  EXPECT_EQ(oak.Color(), (model::Color{0.1f, 0.6f, 0.3f, 0.5f}));
  // Only the license was filled in, and only the license appears in the stored JSON; empty credit
  // fields are left out.
  EXPECT_EQ(oak.PluginData("@credit"), R"({"license":"CC0"})");
  EXPECT_TRUE(materialfile::MatchesModelMaterial(oak, file));
  {
    // Saved and read back, the project holds the same bytes and colour: still the equal material.
    const std::filesystem::path project = std::filesystem::temp_directory_path() /
                                          ("material-request-" + std::to_string(::getpid()) + ".plen");
    // The process id in the file name keeps test runs that share the temporary folder from
    // overwriting each other's project.
    ASSERT_TRUE(document::SaveProjectFile(project, session.GetModel(), std::nullopt).has_value());
    auto contents = document::ReadProjectFile(project);
    // Removed before the result is checked, because a failing ASSERT would return early and leave
    // the file behind.
    std::filesystem::remove(project);
    ASSERT_TRUE(contents.has_value()) << contents.error();
    ASSERT_EQ(contents->model.Materials().size(), 1u);
    const model::Material reread = contents->model.Materials()[0];
    ASSERT_TRUE(reread.HasTexture());
    EXPECT_EQ(reread.Texture()->image, jpeg);
    // Matching must survive the round trip, or a material already in a reopened project would no
    // longer be recognised as the one in the file.
    EXPECT_TRUE(materialfile::MatchesModelMaterial(reread, file));
  }

  // A new texture with a tint sets both, and the paint colour follows the tint.
  const std::vector<std::uint8_t> other{0xFF, 0xD8, 0xFF, 0xDB, 7};
  ExpectStep(EditMaterialTextureAction{oak, model::ImageTexture{other, 1.0, 2.0}, {0.5f, 0.5f, 0.5f, 1.0f}},
             "Edit material texture");
  EXPECT_EQ(oak.Texture()->image, other);
  EXPECT_EQ(oak.Color(), (model::Color{0.5f, 0.5f, 0.5f, 1.0f}));
  // One colour lies above the range and the next one below it, so both limits are covered, for
  // editing as well as for creating.
  ExpectRefused(session.Execute(EditMaterialTextureAction{oak, std::nullopt, {0.5f, 0.5f, 1.5f, 1.0f}}),
                "Invalid material color");
  ExpectRefused(session.Execute(CreateMaterialAction{{"Bad", std::nullopt, {0.5f, -0.1f, 0.5f, 1.0f}, ""}}),
                "Invalid material color");
}

TEST_F(EditCommandSessionTest, RenameToInvalidUtf8IsRefusedAndRenameMakesItsStep) {
  Select({box[0]});
  // Run without ExpectStep, since only the resulting group is needed; the dump and the count below
  // are taken after it.
  ASSERT_TRUE(session.Execute(MakeGroupAction{}).has_value());
  const model::DrawingElement group = session.GetSelection().Elements()[0];
  const std::string before = Dump();
  const std::uint64_t undoCount = session.GetModel().GetUndoCount();
  ExpectRefused(session.Execute(RenameAction{group, testing::kNotUtf8}), "Names must be valid UTF-8 text");
  // A group can be renamed but has no annotation text, so it is refused as a target even with
  // valid text.
  ExpectRefused(session.Execute(SetAnnotationTextAction{group, "x"}), "Invalid text target");
  // Compared after both refusals: neither may leave a partial change or an empty step.
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(session.GetModel().GetUndoCount(), undoCount);
  // The step name contains the kind of the element renamed.
  ExpectStep(RenameAction{group, "Frame"}, "Rename group");
  ExpectNoStep(RenameAction{group, "Frame"});
  // The model has no guides, so deleting them succeeds without a step.
  ExpectNoStep(DeleteGuidesAction{});
}

TEST_F(EditCommandSessionTest, DivideIntersectAndTheSolidToolsAreStepsThroughExecute) {
  // Two solid groups beside the box, overlapping by half of each: [5,7]x[0,2]^2 and [6,8]x[0,2]^2.
  model::Model& m = session.GetModel();
  // The solids start at x = 5, well clear of the box at 0 to 1, so the box takes no part in the
  // intersections.
  const model::Group a = testing::AddSolidGroup(m, model::solid_testing::BoxMesh({5, 0, 0}, {7, 2, 2}));
  const model::Group b = testing::AddSolidGroup(m, model::solid_testing::BoxMesh({6, 0, 0}, {8, 2, 2}));
  Frame();
  // Taken from a loop because box holds faces only; any edge of the box would do for dividing.
  const model::Edge boxEdge = model::Face(box[0].State(), box[0].Id()).OuterLoop().EdgeUses().front().Edge();

  struct Row {
    gui::AppRequest request;
    std::vector<model::DrawingElement> selected;
    std::string step;
    model::EntityKind resultKind;  // of every element selected after the step
    std::size_t results;           // 0: any number but none
  };
  // Dividing into 4 leaves four edges selected. Split gives three groups, x from 5 to 6, 6 to 7
  // and 7 to 8, while the other solid operations leave one. The number of intersection edges is
  // left open, as only their kind and presence are checked.
  const Row rows[] = {
      {DivideEdgesAction{4}, {boxEdge}, "Divide", model::EntityKind::Edge, 4},
      {IntersectFacesAction{0}, {a}, "Intersect Faces", model::EntityKind::Edge, 0},
      {IntersectFacesAction{1}, {a, b}, "Intersect Faces", model::EntityKind::Edge, 0},
      {IntersectFacesAction{2}, {a}, "Intersect Faces", model::EntityKind::Edge, 0},
      {CombineSolidsAction{0, false}, {a, b}, "Union", model::EntityKind::Group, 1},
      {CombineSolidsAction{1, false}, {a, b}, "Subtract", model::EntityKind::Group, 1},
      {CombineSolidsAction{2, false}, {a, b}, "Intersect", model::EntityKind::Group, 1},
      {CombineSolidsAction{3, false}, {a, b}, "Trim", model::EntityKind::Group, 1},
      {CombineSolidsAction{4, false}, {a, b}, "Split", model::EntityKind::Group, 3},
      {CombineSolidsAction{5, false}, {a, b}, "Outer Shell", model::EntityKind::Group, 1},
  };
  const std::string start = Dump();
  const std::uint64_t tableStart = TableEnd();
  for (const Row& row : rows) {
    // The pointer difference is the row's index, needed because three rows share the name
    // "Intersect Faces".
    SCOPED_TRACE(row.step + ", row " + std::to_string(&row - rows));
    Select(row.selected);
    session.ResetOutcome();
    ExpectStep(row.request, row.step, [&] {
      // Read inside the check, before ExpectStep sends its undo and redo through the same session.
      EXPECT_TRUE(session.Outcome().committed);
      const auto& selected = session.GetSelection().Elements();
      if (row.results != 0) {
        EXPECT_EQ(selected.size(), row.results);
      } else {
        EXPECT_FALSE(selected.empty());
      }
      for (const model::DrawingElement& element : selected) EXPECT_EQ(element.Kind(), row.resultKind);
    });
    // Back to the start for the next row.
    ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
    // Rows use up the entities selected in earlier ones, so each has to start from the exact first
    // state. The comparison stops at the first table length, since tables may have grown with each
    // row. ASSERT ends the loop, as later rows would mean nothing from a wrong start.
    ASSERT_EQ(DumpUpTo(tableStart), start);
  }
}

TEST_F(EditCommandSessionTest, RebuildingA3dTextReplacesItsGeometryInOneStep) {
  const std::optional<std::string> font = testing::DejaVuSansId();
  // The test needs this font installed; without it the test fails here with the hint instead of
  // comparing glyphs of another font.
  ASSERT_TRUE(font.has_value()) << "install fonts-dejavu-core";
  const Text3dPreview first{"Ag", 1.0, 0.1, 0, *font};
  ExpectPlacing(session.Execute(Place3dTextAction{first}), session);
  // The single step is the paste made in SetUp.
  EXPECT_EQ(session.GetModel().GetUndoCount(), 1u);  // the box only: placing opens no step

  // Builds the component directly instead of clicking with the tool, and pastes it as SetUp pastes
  // the box.
  auto built = PlaceText3d({first.text, first.height, first.depth, false, first.font}, session.GetModel(),
                           Text3dForm::Component);
  ASSERT_TRUE(built.has_value());
  const std::vector<model::DrawingElement> pasted = testing::PasteIntoRoot(session.GetModel(), *built);
  Frame();
  const model::DrawingElement instance = pasted.at(0);
  // The same definition handle is read before and after the edit, which shows that the geometry is
  // replaced inside the definition.
  const model::ComponentDefinition definition =
      model::ComponentInstance(instance.State(), instance.Id(), instance.Kind()).Definition();
  const std::size_t facesBefore = definition.Entities().Faces().size();
  session.ResetOutcome();
  ExpectStep(Edit3dTextAction{instance, {"B", 2.0, 0.0, 1, *font}}, "Edit 3D Text");
  EXPECT_TRUE(session.Outcome().committed);
  // "B" without depth and "Ag" with a depth of 0.1 have different numbers of faces, so an edit
  // that updated only the stored settings would fail here.
  EXPECT_NE(definition.Entities().Faces().size(), facesBefore);
  const std::optional<Text3dOptions> stored = ReadText3dSettings(definition);
  ASSERT_TRUE(stored.has_value());
  // The settings are read back from the definition, where a later edit finds them. The request's 1
  // in the fourth place is stored as true.
  EXPECT_EQ(*stored, (Text3dOptions{"B", 2.0, 0.0, true, *font}));
  // box[0] is a plain face, so there is no text component to rebuild and the request is refused.
  ExpectRefused(session.Execute(Edit3dTextAction{box[0], first}), "Select an editable 3D text component");
}

}  // namespace
}  // namespace application
