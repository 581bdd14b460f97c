// Editing 3D text in place: every instance shows the new wording, one undo step gives the
// old state back exactly, and refusals (not editable, bad options, an open operation) leave
// the document as it was.
#include <gtest/gtest.h>

#include "application/Text3d.h"
#include "application/support/Text3dSupport.h"
#include "model/support/EditSupport.h"

namespace application::testing {
namespace {

using model::edit_testing::ExactDump;

// Compared whole, as part of a DocumentError, in five of the refusal cases, so any change to the
// wording in EditText3d has to be made here too.
const std::string kNotEditable = "Select an editable 3D text component";

/// A document with "Ag" (height 1, depth 0.1) placed as a component twice.
struct PlacedText {
  // Each PlacedText has its own model, which lets the refusal test take a definition from a second
  // one.
  model::Model document = model::Model::CreateEmpty();
  model::ComponentDefinition definition;
  std::vector<model::ComponentInstance> instances;
};

// Builds the text as a snapshot, pastes it into the root and then adds a second instance of the
// pasted definition in a separate "Copy" operation. If the text can't be built, the result comes
// back with no instances, so a caller that indexes them has to check the count first.
PlacedText PlaceAgTwice(const std::string& font) {
  PlacedText placed;
  const auto built = PlaceText3d(Options("Ag", 1.0, 0.1, false, font), placed.document, Text3dForm::Component);
  EXPECT_TRUE(built.has_value()) << built.error().message;
  if (!built) return placed;
  const std::vector<model::DrawingElement> pasted = PasteIntoRoot(placed.document, *built);
  // The paste returns plain drawing elements, so the first is wrapped again as a component
  // instance from its state and id to reach its definition. The at() call throws if nothing was
  // pasted.
  const model::ComponentInstance first(pasted.at(0).State(), pasted.at(0).Id(), model::EntityKind::ComponentInstance);
  placed.definition = first.Definition();
  auto operation = placed.document.BeginOperation("Copy");
  // Moved 5 along y so that the two placements differ and a test can tell whether an edit keeps
  // the second one.
  auto second = placed.document.RootContext().AddInstance(*operation, placed.definition,
                                                          Transform::Translation({0, 5, 0}));
  EXPECT_TRUE(second.has_value());
  EXPECT_TRUE(operation->Commit().has_value());
  placed.instances = {first, *second};
  return placed;
}

std::string DumpOf(const model::Model& document) { return ExactDump(*document.State()); }

TEST(EditText3d, EveryInstanceShowsTheNewTextAndOneUndoRestoresTheOld) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value()) << "install fonts-dejavu-core";
  PlacedText placed = PlaceAgTwice(*font);
  ASSERT_EQ(placed.instances.size(), 2u);
  // Has to be read before the edit, which may add entities. The dump after the undo is given this
  // count as its bound so that it can match the one taken here.
  const std::uint64_t tableEnd = placed.document.State()->EntityCount();
  const std::string before = DumpOf(placed.document);
  const Transform secondPlacement = placed.instances[1].Transformation();

  // Differs from the placed text in its wording only; height, depth, orientation and font stay the
  // same.
  const Text3dOptions b = Options("B", 1.0, 0.1, false, *font);
  const auto edited = EditText3d(placed.document, placed.definition, b);
  ASSERT_TRUE(edited.has_value()) << edited.error().message;

  // "B": its front face has the two counters as holes; both instances share it.
  const std::vector<model::Face> front = FacesInPlane(placed.definition.Entities(), 2, 0.1);
  // "Ag" has two faces in this plane, one per letter, so a single face also shows that the old
  // letters are gone.
  ASSERT_EQ(front.size(), 1u);
  EXPECT_EQ(front[0].Loops().size(), 3u);
  // The instances still refer to the definition they had before: the edit replaces its contents
  // and doesn't swap in a new definition.
  for (const model::ComponentInstance& instance : placed.instances) EXPECT_EQ(instance.Definition(), placed.definition);
  EXPECT_EQ(placed.instances[1].Transformation(), secondPlacement);
  EXPECT_EQ(placed.definition.Name(), "3D Text");
  EXPECT_EQ(ReadText3dSettings(placed.definition), b);

  EXPECT_EQ(placed.document.GetUndoName(), "Edit 3D Text");
  ASSERT_TRUE(placed.document.Undo().has_value());
  EXPECT_EQ(ExactDump(*placed.document.State(), tableEnd), before);
}

TEST(EditText3d, RefusesWhatItCannotEditAndChangesNothing) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value());
  PlacedText placed = PlaceAgTwice(*font);
  // Holds the same valid text with its settings, so its definition is refused below only because
  // it belongs to another model.
  PlacedText other = PlaceAgTwice(*font);
  model::Model& document = placed.document;

  // A definition named like old 3D text, without settings, holding a group; a plain component;
  // an erased one.
  auto operation = document.BeginOperation("Setup");
  model::Entities root = document.RootContext();
  auto group = root.AddGroup(*operation);
  ASSERT_TRUE(group.has_value());
  // The name alone would pass for old 3D text; the group inside is what makes this definition not
  // editable.
  auto named = root.AddComponent(*operation, std::vector<model::DrawingElement>{*group}, "3D Text");
  ASSERT_TRUE(named.has_value());
  auto plainGroup = root.AddGroup(*operation);
  auto plain = root.AddComponent(*operation, std::vector<model::DrawingElement>{*plainGroup}, "Chair");
  ASSERT_TRUE(plain.has_value());
  auto doomedGroup = root.AddGroup(*operation);
  auto doomed = root.AddComponent(*operation, std::vector<model::DrawingElement>{*doomedGroup}, "3D Text (8)");
  ASSERT_TRUE(doomed.has_value());
  // Taken while the instance still exists, because the handle is needed after both the instance
  // and its definition are gone.
  const model::ComponentDefinition erased = doomed->Definition();
  ASSERT_TRUE(root.EraseElements(*operation, std::vector<model::DrawingElement>{*doomed}).has_value());
  // Erasing the instance isn't relied on to remove its definition; the purge drops it once nothing
  // uses it. The other definitions survive because each still has an instance.
  ASSERT_TRUE(document.PurgeUnused(*operation).has_value());
  ASSERT_TRUE(operation->Commit().has_value());
  ASSERT_FALSE(erased.IsValid());
  // The placed text already bears this name, so this makes sure the new definition wasn't renamed.
  // Otherwise the first case would not test what it says.
  ASSERT_EQ(named->Definition().Name(), "3D Text");

  // Valid in every field, so the cases that use it can fail only because of their definition.
  const Text3dOptions b = Options("B", 1.0, 0.0, false, *font);
  struct Case {
    const char* name;
    model::ComponentDefinition definition;
    Text3dOptions options;
    std::string message;
  };
  // The first five cases vary the definition and keep good options; the last two use the editable
  // definition with bad options. The missing font's message is made from the last two parts of its
  // id: "system/Nowhere/Regular" is shown as "Nowhere Regular".
  const Case cases[] = {
      {"named 3D text holding a group", named->Definition(), b, kNotEditable},
      {"a plain component", plain->Definition(), b, kNotEditable},
      {"an erased definition", erased, b, kNotEditable},
      {"a definition of another model", other.definition, b, kNotEditable},
      {"the empty handle", model::ComponentDefinition{}, b, kNotEditable},
      {"a missing font", placed.definition, Options("B", 1.0, 0.0, false, "system/Nowhere/Regular"),
       "The font Nowhere Regular isn't installed on this computer. Choose another font to edit the text."},
      {"height 0", placed.definition, Options("B", 0.0, 0.0, false, *font), "3D text needs a height greater than zero"},
  };
  // Taken after the setup is committed and shared by all cases, so a change left behind by one
  // case would also show in the later ones.
  const std::string before = DumpOf(document);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto edited = EditText3d(document, c.definition, c.options);
    ASSERT_FALSE(edited.has_value());
    EXPECT_EQ(edited.error(), (document::DocumentError{document::DocumentErrorCode::kFailed, c.message}));
    EXPECT_EQ(DumpOf(document), before);
  }
  // The setup is still the newest undo step, so no refused edit added an entry of its own.
  EXPECT_EQ(document.GetUndoName(), "Setup");
}

TEST(EditText3d, OldTextKnownByItsNameIsRebuiltWithSettings) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value());
  PlacedText placed = PlaceAgTwice(*font);
  model::Model& document = placed.document;
  auto operation = document.BeginOperation("Forget settings");
  // Passing no value removes the stored settings and leaves only the name "3D Text" to identify
  // the component.
  ASSERT_TRUE(placed.definition.SetPluginData(*operation, kText3dPluginId, std::nullopt).has_value());
  ASSERT_TRUE(operation->Commit().has_value());
  ASSERT_TRUE(IsText3dComponent(placed.definition));

  const Text3dOptions b = Options("B", 1.0, 0.0, false, *font);
  ASSERT_TRUE(EditText3d(document, placed.definition, b).has_value());
  // The edit stores settings even where there were none, so from here on the component no longer
  // depends on its name.
  EXPECT_EQ(ReadText3dSettings(placed.definition), b);
}

TEST(EditText3d, AnOpenOperationRefusesTheEdit) {
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value());
  PlacedText placed = PlaceAgTwice(*font);
  auto open = placed.document.BeginOperation("Busy");
  ASSERT_TRUE(open.has_value());
  const auto edited = EditText3d(placed.document, placed.definition, Options("B", 1.0, 0.0, false, *font));
  ASSERT_FALSE(edited.has_value());
  EXPECT_EQ(edited.error().code, document::DocumentErrorCode::kFailed);
  // Only the prefix is checked; the rest of the message gives the reason and is left free to
  // change.
  EXPECT_TRUE(edited.error().message.starts_with("Could not build 3D text: ")) << edited.error().message;
  open->Abort();
  // Read after the abort, this shows that the refused edit didn't replace the stored settings.
  EXPECT_EQ(ReadText3dSettings(placed.definition)->text, "Ag");
}

}  // namespace
}  // namespace application::testing
