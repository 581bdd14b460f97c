// Material edits as one undo step each, their checks, and the paint settings that follow the
// held material and fall back to their colour once it is gone.
#include <gtest/gtest.h>

#include <limits>

#include "application/MaterialCommands.h"
#include "application/PaintSettings.h"
#include "application/support/CommandSupport.h"

namespace application::testing {
namespace {

// NaN answers false to every ordered comparison, so a check that only rejects values below 0 or
// above 1 would let it through. The cases using it pin down that it is refused.
constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();

// The first byte and the width are what a test varies to make two images differ. Image(1, 2.0) and
// Image(1, 3.0) share their bytes and differ in width alone.
model::ImageTexture Image(std::uint8_t first, double width) { return {{first, 2, 3, 4}, width, 1.0}; }

RgbaColor Rgba(const model::Color& c) { return {c.r, c.g, c.b, c.a}; }

TEST(MaterialColor, IsValidColorAcceptsTheClosedUnitRangeOnly) {
  const struct {
    RgbaColor color;
    bool valid;
  } cases[] = {
      {{0, 0, 0, 0}, true},          {{1, 1, 1, 1}, true},
      {{-0.0f, 0.5f, 1, 1}, true},   {{1.0000001f, 0, 0, 1}, false},
      {{-0.01f, 0, 0, 1}, false},    {{kNanF, 0, 0, 1}, false},
      {{0, 0, 0, std::numeric_limits<float>::infinity()}, false},
  };
  // Only the first and fourth channels are printed because each refused colour has its bad value
  // in one of those two.
  for (const auto& c : cases) EXPECT_EQ(IsValidColor(c.color), c.valid) << c.color[0] << " " << c.color[3];
}

// Each checked step takes the dump and table end before the edit and hands them to
// ExpectStepUndoes afterwards. The later checks build on the earlier steps, so that helper has to
// leave the step in force when it returns.
TEST(MaterialCommands, CreateWithACreditThenRecolourRetextureRenameDeleteAndPurge) {
  CommandModel doc;
  const NewMaterial wanted{"Brick", Image(1, 2.0), {0.5f, 0.2f, 0.1f, 1}, "Photo: our own"};
  ASSERT_TRUE(ValidateNewMaterial(wanted).has_value());
  std::string before = doc.Dump();
  std::uint64_t table = doc.TableEnd();
  const auto created = CreateMaterialBody(doc.Model(), wanted);
  ASSERT_TRUE(created.has_value()) << created.error().message;
  const model::Material brick = *created;
  EXPECT_EQ(brick.PluginData(kCreditPluginId), "Photo: our own");
  doc.ExpectStepUndoes(before, table, "Create material");

  const RgbaColor grey{0.5f, 0.5f, 0.5f, 1};
  // Validation succeeds with false when the colour is the one the material already has, and with
  // true when an edit would change something. A refusal is the third answer, so has_value is
  // checked before the flag is read.
  auto changes = ValidateMaterialColor(doc.Model(), brick, wanted.color);
  ASSERT_TRUE(changes.has_value());
  EXPECT_FALSE(*changes);
  changes = ValidateMaterialColor(doc.Model(), brick, grey);
  ASSERT_TRUE(changes.has_value() && *changes);
  before = doc.Dump();
  table = doc.TableEnd();
  ASSERT_TRUE(ApplyMaterialColor(doc.Model(), brick, grey).has_value());
  EXPECT_EQ(Rgba(brick.Color()), grey);
  doc.ExpectStepUndoes(before, table, "Edit material color");

  // The same image and size with another colour changes the colour only; no image removes it.
  const RgbaColor white{1, 1, 1, 1};
  const auto colourOnly = ValidateMaterialTexture(doc.Model(), brick, Image(1, 2.0), white);
  ASSERT_TRUE(colourOnly.has_value());
  EXPECT_TRUE(colourOnly->colorChanged);
  EXPECT_FALSE(colourOnly->textureChanged);
  // The bytes match the current image and only the width goes from 2.0 to 3.0, which is enough to
  // count as a texture change.
  const auto both = ValidateMaterialTexture(doc.Model(), brick, Image(1, 3.0), white);
  ASSERT_TRUE(both.has_value() && both->colorChanged && both->textureChanged);
  before = doc.Dump();
  table = doc.TableEnd();
  ASSERT_TRUE(ApplyMaterialTexture(doc.Model(), brick, Image(1, 3.0), white, *both).has_value());
  EXPECT_EQ(brick.Texture()->width, 3.0);
  EXPECT_EQ(Rgba(brick.Color()), white);
  doc.ExpectStepUndoes(before, table, "Edit material texture");
  // The colour passed is the white set by the step above, so only the texture is reported as
  // changed.
  const auto removal = ValidateMaterialTexture(doc.Model(), brick, std::nullopt, white);
  ASSERT_TRUE(removal.has_value() && removal->textureChanged && !removal->colorChanged);
  ASSERT_TRUE(ApplyMaterialTexture(doc.Model(), brick, std::nullopt, white, *removal).has_value());
  EXPECT_FALSE(brick.HasTexture());

  // A material's own name is accepted and reported as no change, not refused as already taken.
  auto renamed = ValidateMaterialName(doc.Model(), brick, "Brick");
  ASSERT_TRUE(renamed.has_value());
  EXPECT_FALSE(*renamed);
  ASSERT_TRUE(ApplyMaterialName(doc.Model(), brick, "Old brick").has_value());
  EXPECT_EQ(doc.Model().GetUndoName(), "Rename material");

  // The face is painted before the dump is taken, so undoing the deletion is compared with a model
  // in which the material is in use.
  doc.Setup([&](model::ModelOperation& operation) { return doc.box[0].SetMaterial(operation, brick); });
  before = doc.Dump();
  table = doc.TableEnd();
  ASSERT_TRUE(ApplyDeleteMaterial(doc.Model(), brick).has_value());
  EXPECT_FALSE(brick.IsValid());
  EXPECT_FALSE(model::Face(doc.box[0].State(), doc.box[0].Id()).Material().has_value());
  doc.ExpectStepUndoes(before, table, "Delete material");

  // The only material so far was deleted above, so nothing is left to count as unused.
  EXPECT_TRUE(doc.Model().UnusedMaterials().empty());
  const auto unused = CreateMaterialBody(doc.Model(), {"Spare", std::nullopt, white, ""});
  ASSERT_TRUE(unused.has_value());
  // An empty credit stores no plugin entry at all, so readers must expect a missing value and not
  // an empty string.
  EXPECT_FALSE(unused->PluginData(kCreditPluginId).has_value());
  ASSERT_EQ(doc.Model().UnusedMaterials().size(), 1u);
  before = doc.Dump();
  table = doc.TableEnd();
  ASSERT_TRUE(ApplyRemoveUnusedMaterials(doc.Model()).has_value());
  // Nothing remains only because the first material's deletion is still in force; "Spare" was the
  // one material left to remove.
  EXPECT_TRUE(doc.Model().Materials().empty());
  doc.ExpectStepUndoes(before, table, "Remove unused materials");
}

// The dump is taken once the setup is complete and compared after the last refusal, so a single
// check covers all the calls between.
TEST(MaterialCommands, RefusalsChangeNothing) {
  CommandModel doc;
  const model::Material stone = doc.Setup([&](model::ModelOperation& operation) {
    return *doc.Model().CreateMaterial(operation, "Stone", {0.5f, 0.5f, 0.5f, 1}, std::nullopt);
  });
  model::Model other = model::Model::CreateEmpty();
  // The setup is committed before the handle is returned, so this is a finished material whose one
  // flaw is that it belongs to another model.
  const model::Material foreign = [&] {
    auto operation = other.BeginOperation("setup");
    auto made = other.CreateMaterial(*operation, "Foreign", {0, 0, 0, 1}, std::nullopt);
    EXPECT_TRUE(operation->Commit().has_value());
    return *made;
  }();
  const std::string before = doc.Dump();
  // The colour here is valid, which leaves the foreign material as the only reason to refuse.
  ExpectRefused(ValidateMaterialColor(doc.Model(), foreign, {0, 0, 0, 1}), "Material is unavailable");
  ExpectRefused(ValidateMaterialColor(doc.Model(), stone, {kNanF, 0, 0, 1}), "Invalid material color");
  // The colour is checked even when no image is given.
  ExpectRefused(ValidateMaterialTexture(doc.Model(), stone, std::nullopt, {2, 0, 0, 1}), "Invalid material color");
  ExpectRefused(ValidateMaterialName(doc.Model(), stone, ""), "Material name is empty");
  ExpectRefused(ValidateMaterialName(doc.Model(), stone, kNotUtf8), "Material names must be valid UTF-8 text");
  // Creating and renaming word the empty-name refusal differently, so the two messages can't be
  // swapped.
  ExpectRefused(ValidateNewMaterial({"", std::nullopt, {0, 0, 0, 1}, ""}), "Material name cannot be empty");
  ExpectRefused(ValidateNewMaterial({kNotUtf8, std::nullopt, {0, 0, 0, 1}, ""}),
                "Material names must be valid UTF-8 text");
  ExpectRefused(ValidateNewMaterial({"Tile", std::nullopt, {0, 0, -1, 1}, ""}), "Invalid material color");
  ExpectRefused(ValidateNewMaterial({"Tile", std::nullopt, {0, 0, 0, 1}, kNotUtf8}),
                "Material credits must be valid UTF-8 text");
  ExpectRefused(ResolveMaterial(doc.Model(), foreign), "Material is unavailable");
  // Choosing no material is a valid request and resolves successfully, unlike choosing one from
  // another model.
  EXPECT_TRUE(ResolveMaterial(doc.Model(), std::nullopt).has_value());
  EXPECT_EQ(doc.Dump(), before);
}

TEST(PaintSettings, FollowsTheHeldMaterialAndFallsBackToItsColourOnceDeleted) {
  CommandModel doc;
  PaintSettings paint;
  EXPECT_EQ(paint.CurrentPaint(), (RgbaColor{0.25f, 0.55f, 0.85f, 1.0f}));
  EXPECT_FALSE(paint.CurrentMaterial().has_value());

  const auto created = CreateMaterialBody(doc.Model(), {"Blue", std::nullopt, {0, 0, 1, 1}, ""});
  ASSERT_TRUE(created.has_value());
  const model::Material blue = *created;
  paint.SetMaterial(blue, model::TextureSample{});
  EXPECT_EQ(paint.CurrentMaterial(), blue);
  EXPECT_TRUE(paint.CurrentPaintRecord().has_value());
  // The edit goes to the model and not through the paint settings, so the next check shows that
  // the held material's colour is read live.
  ASSERT_TRUE(ApplyMaterialColor(doc.Model(), blue, {0, 1, 0, 1}).has_value());
  EXPECT_EQ(paint.CurrentPaint(), (RgbaColor{0, 1, 0, 1}));  // read from the material
  // Hands over the edited colour while the material still exists. The fallback expected after the
  // deletion is this green, not the blue the material was created with.
  paint.OnMaterialColorEdited(blue, {0, 1, 0, 1});

  ASSERT_TRUE(ApplyDeleteMaterial(doc.Model(), blue).has_value());
  EXPECT_FALSE(paint.CurrentMaterial().has_value());
  EXPECT_FALSE(paint.CurrentPaintRecord().has_value());
  EXPECT_EQ(paint.CurrentPaint(), (RgbaColor{0, 1, 0, 1}));

  // A refused colour leaves the previous paint as it was; green 2 is out of range.
  ExpectRefused(paint.SetPaintColor(RgbaColor{0, 2, 0, 1}), "Invalid paint color");
  EXPECT_EQ(paint.CurrentPaint(), (RgbaColor{0, 1, 0, 1}));
  // No colour at all is a valid setting, distinct from an invalid one, and leaves no current
  // paint.
  ASSERT_TRUE(paint.SetPaintColor(std::nullopt).has_value());
  EXPECT_FALSE(paint.CurrentPaint().has_value());
}

TEST(PaintSettings, RelinkTakesTheFirstUntexturedMaterialOfTheColourOnlyWhenNoneIsHeld) {
  CommandModel doc;
  const RgbaColor red{1, 0, 0, 1};
  // All three share one red and are created in this order, so the relink has to choose by texture
  // and then by position.
  const auto textured = CreateMaterialBody(doc.Model(), {"Red tiles", Image(9, 1.0), red, ""});
  const auto plain = CreateMaterialBody(doc.Model(), {"Red", std::nullopt, red, ""});
  const auto second = CreateMaterialBody(doc.Model(), {"Red too", std::nullopt, red, ""});
  ASSERT_TRUE(textured && plain && second);
  PaintSettings paint;
  ASSERT_TRUE(paint.SetPaintColor(red).has_value());
  paint.RelinkMaterial(doc.Model());
  // "Red tiles" comes first but is passed over for its texture, and "Red" wins over "Red too" by
  // coming earlier.
  EXPECT_EQ(paint.CurrentMaterial(), *plain);
  paint.SetMaterial(*second, std::nullopt);
  // A held material is kept even though "Red" comes earlier and matches as well.
  paint.RelinkMaterial(doc.Model());
  EXPECT_EQ(paint.CurrentMaterial(), *second);
  // Setting a colour lets go of the held material; otherwise the relink would keep "Red too". No
  // material is black, so the relink then finds nothing.
  ASSERT_TRUE(paint.SetPaintColor(RgbaColor{0, 0, 0, 1}).has_value());
  paint.RelinkMaterial(doc.Model());
  EXPECT_FALSE(paint.CurrentMaterial().has_value());
}

}  // namespace
}  // namespace application::testing
