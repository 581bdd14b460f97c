// Material reads and the name, colour and texture edits: refusals, no-op edits, the change
// categories they record, and undo/redo.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/support/AccessorsFixture.h"
#include "model/support/DeathSupport.h"

namespace model::testing {
namespace {

// Exercises Material edits on a fixture holding one plain and one textured material. Each test
// adds or erases what it needs, calls FinishBuild, and only then opens an operation with Begin and
// edits through the handles. Results are judged three ways: the returned error, the value read
// back through the handle, and what the operation recorded, through Recorded and NothingRecorded.
// Table rows abort their operation, so each row starts from the built materials.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Makes an immutable texture whose bytes are all 7. Texture(16, 0.25, 0.5) gives sixteen bytes,
// width 0.25 and height 0.5; the bytes need not form a readable image, since the tests look at
// their count and equality.
std::shared_ptr<const ImageTexture> Texture(std::size_t bytes, double width, double height) {
  return std::make_shared<const ImageTexture>(
      ImageTexture{std::vector<std::uint8_t>(bytes, 7), width, height});
}

class MaterialTest : public AccessorModel {
 protected:
  // GoogleTest constructs a new fixture for each test, so edits to red or textured never reach
  // another test. Building here puts both materials in place before a test body adds its own and
  // calls FinishBuild.
  MaterialTest() {
    red = AddMaterial("Red", {1, 0, 0, 1});
    textured = AddMaterial("Brick", {0.5f, 0.5f, 0.5f, 1}, Texture(16, 0.25, 0.5));
  }
  Material red;
  Material textured;
};

TEST_F(MaterialTest, ReadsNameColourTextureAndPluginData) {
  FinishBuild();
  EXPECT_EQ(red.Name(), "Red");
  EXPECT_EQ(red.Color(), (Color{1, 0, 0, 1}));
  EXPECT_FALSE(red.HasTexture());
  // A missing texture is a normal answer: a null pointer here and an empty optional from
  // TextureCopy, not an error.
  EXPECT_EQ(red.Texture(), nullptr);
  EXPECT_FALSE(red.TextureCopy().has_value());

  ASSERT_TRUE(textured.HasTexture());
  const std::shared_ptr<const ImageTexture> shared = textured.Texture();
  // The stored object itself is shared, never copied.
  EXPECT_EQ(shared.get(), textured.Texture().get());
  const std::optional<ImageTexture> copy = textured.TextureCopy();
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(*copy, *shared);
  // The copy is equal in value but owns its own buffer, so changing it cannot alter the stored
  // texture.
  EXPECT_NE(copy->image.data(), shared->image.data());

  EXPECT_TRUE(red.AllPluginData().empty());
  auto op = Begin();
  ASSERT_TRUE(red.SetPluginData(op, "plugin.one", std::string("data")).has_value());
  EXPECT_EQ(red.PluginData("plugin.one"), "data");
  EXPECT_FALSE(red.PluginData("plugin.on").has_value()) << "a prefix of a stored id is not it";
  // The other near miss, an id that extends the stored one. With the shorter id above, it shows
  // that the lookup needs an exact match.
  EXPECT_FALSE(red.PluginData("plugin.one.two").has_value());
  EXPECT_EQ(red.AllPluginData(), (std::map<std::string, std::string>{{"plugin.one", "data"}}));
}

TEST_F(MaterialTest, SetColorAcceptsOnlyFiniteNormalizedComponents) {
  FinishBuild();
  struct Case {
    const char* name;
    Color color;
    bool accepted;
  };
  const Case cases[] = {
      {"white", {1, 1, 1, 1}, true},
      {"transparent black", {0, 0, 0, 0}, true},
      {"negative zero", {-0.0f, 0.2f, 0.3f, 1}, true},
      {"just above one", {1.0000001f, 0, 0, 1}, false},
      {"slightly negative", {0, -0.0001f, 0, 1}, false},
      {"infinite alpha", {0, 0, 0, kInf}, false},
      {"NaN blue", {0, 0, kNaN, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = Begin();
    const auto result = red.SetColor(op, c.color);
    if (c.accepted) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ(red.Color().g, c.color.g);
      EXPECT_EQ(red.Color().a, c.color.a);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(),
                ModelError(ModelError::kInvalidOperation, "material color must be finite and normalized"));
      // The colour is checked before anything is written, so a refusal leaves the operation with
      // nothing recorded.
      EXPECT_TRUE(NothingRecorded());
      EXPECT_EQ(red.Color(), (Color{1, 0, 0, 1}));
    }
    // The refused rows expect red to be {1, 0, 0, 1} again. Without this abort, the "just above
    // one" row would still find the {-0.0f, 0.2f, 0.3f, 1} that the row before it stored.
    op.Abort();
  }
}

TEST_F(MaterialTest, SetTextureChecksBytesAndSizes) {
  FinishBuild();
  // The limit is inclusive: kMax bytes are accepted and kMax + 1 are refused.
  constexpr std::size_t kMax = Material::kMaxTextureBytes;
  // The smallest positive double. Its row is accepted, so a width only has to be finite and above
  // zero, with no practical minimum.
  const double subnormal = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* name;
    std::size_t bytes;
    double width;
    double height;
    bool accepted;
  };
  const Case cases[] = {
      {"one byte", 1, 1, 1, true},
      {"32 MiB", kMax, 1, 1, true},
      {"empty image", 0, 1, 1, false},
      {"one byte over", kMax + 1, 1, 1, false},
      {"zero width", 4, 0, 1, false},
      {"negative width", 4, -1, 1, false},
      {"infinite width", 4, std::numeric_limits<double>::infinity(), 1, false},
      {"NaN height", 4, 1, std::numeric_limits<double>::quiet_NaN(), false},
      {"subnormal width", 4, subnormal, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = Begin();
    const auto result =
        red.SetTexture(op, ImageTexture{std::vector<std::uint8_t>(c.bytes, 1), c.width, c.height});
    if (c.accepted) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      ASSERT_TRUE(red.HasTexture());
      EXPECT_EQ(red.Texture()->image.size(), c.bytes);
      EXPECT_EQ(red.Texture()->width, c.width);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), ModelError(ModelError::kInvalidOperation, "invalid material texture"));
      EXPECT_FALSE(red.HasTexture());
      EXPECT_TRUE(NothingRecorded());
    }
    // Removes a texture that an accepted row stored; the refused rows check that red has none.
    op.Abort();
  }
}

TEST_F(MaterialTest, EditsThatChangeNothingWriteNothing) {
  FinishBuild();
  // Copied by value, so it has its own buffer. Passing it back below shows that textures are
  // compared by content, not by address.
  const ImageTexture same = *textured.Texture();
  auto op = Begin();
  EXPECT_TRUE(red.SetName(op, "Red").has_value());
  EXPECT_TRUE(red.SetColor(op, {1, 0, 0, 1}).has_value());
  // nullopt removes the texture, and red has none, so this counts as no change.
  EXPECT_TRUE(red.SetTexture(op, std::nullopt).has_value());
  const auto storedBefore = textured.Texture();
  EXPECT_TRUE(textured.SetTexture(op, same).has_value());
  EXPECT_EQ(textured.Texture(), storedBefore) << "an equal texture keeps the stored object";
  EXPECT_TRUE(NothingRecorded());

  // The same bytes with another width is a change.
  ImageTexture wider = same;
  // Width takes part in the comparison, so equal bytes alone do not make a texture the same.
  wider.width = 2.0;
  ASSERT_TRUE(textured.SetTexture(op, wider).has_value());
  EXPECT_EQ(textured.Texture()->width, 2.0);
  EXPECT_FALSE(NothingRecorded());
}

TEST_F(MaterialTest, NamesMayBeEmptyAndRepeated) {
  FinishBuild();
  auto op = Begin();
  ASSERT_TRUE(red.SetName(op, "").has_value());
  EXPECT_EQ(red.Name(), "");
  ASSERT_TRUE(textured.SetName(op, "Twin").has_value());
  ASSERT_TRUE(red.SetName(op, "Twin").has_value());
  EXPECT_EQ(red.Name(), textured.Name());
  // Three renames on two materials collapse into one entry under key 0, with the name category and
  // nothing else.
  EXPECT_EQ(Recorded(), (std::map<std::uint64_t, detail::ChangeCategories>{{0, kNameChange}}));
}

TEST_F(MaterialTest, RefusalsComeInTheirOrder) {
  const Material erased = AddMaterial("Gone", {0, 0, 0, 1});
  Erase(erased);
  const Layer notAMaterial = AddLayer("Layer", true);
  FinishBuild();
  Model other = Model::CreateEmpty();
  auto foreign = other.BeginOperation("foreign");
  ASSERT_TRUE(foreign.has_value());
  auto op = Begin();

  // Expected order of checks: the operation first, then the material, then the new value. Each
  // call below breaks one or more of these, and the error shows which check answered.
  const ModelError invalidOperation(model::ModelErrorCode::kInvalidOperation, "invalid material operation");
  const ModelError invalidMaterial(model::ModelErrorCode::kInvalidEntity, "invalid material");
  // The material is checked before the colour.
  EXPECT_EQ(erased.SetColor(op, {2, 0, 0, 1}).error(), invalidMaterial);
  EXPECT_EQ(erased.SetName(op, "x").error(), invalidMaterial);
  EXPECT_EQ(erased.SetTexture(op, std::nullopt).error(), invalidMaterial);
  // A handle whose id names another kind of entity is no material either.
  EXPECT_EQ(Material(weak(), notAMaterial.Id()).SetName(op, "x").error(), invalidMaterial);
  EXPECT_EQ(red.SetColor(*foreign, {0, 0, 0, 1}).error(), invalidOperation);
  // The id is that of red, which this model does hold, yet the answer is the operation error, so
  // that check comes before the id is judged.
  EXPECT_EQ(OrphanOf<Material>(red.Id()).SetName(op, "x").error(), invalidOperation);
  ASSERT_TRUE(op.Commit().has_value());
  // A committed operation is refused whatever the arguments.
  EXPECT_EQ(red.SetColor(op, {kNaN, 0, 0, 1}).error(), invalidOperation);
  // A default ImageTexture has no bytes and would be refused as a texture in an open operation;
  // the closed operation is reported instead.
  EXPECT_EQ(red.SetTexture(op, ImageTexture{}).error(), invalidOperation);
  EXPECT_EQ(red.SetName(op, "Blue").error(), invalidOperation);
  EXPECT_EQ(red.Name(), "Red");
}

TEST_F(MaterialTest, ColourAndTextureChangesMarkTheContextsThatShowThem) {
  // The painted edge lies in the group's context and the painted face in the root, so the marks of
  // the two materials fall under different keys.
  DefinitionSlot inside;
  AddGroup(Transform::Identity(), 0, &inside);
  const Material edgePaint = AddMaterial("Edges", {0, 0, 1, 1});
  const Material facePaint = AddMaterial("Faces", {0, 1, 0, 1});
  const Edge edge = EdgeBetween({0, 0, 0}, {1, 0, 0}, inside.context);
  const Face face = AddFace(Square(0, 0, 1));
  FinishBuild();
  {
    // Painting is committed in its own operation. If it shared one with the edits below, Recorded
    // would also hold the marks of the painting.
    auto op = Begin();
    ASSERT_TRUE(edge.SetMaterial(op, edgePaint).has_value());
    ASSERT_TRUE(face.SetMaterial(op, facePaint).has_value());
    ASSERT_TRUE(op.Commit().has_value());
  }
  using Categories = std::map<std::uint64_t, detail::ChangeCategories>;
  {
    auto op = Begin();
    ASSERT_TRUE(edgePaint.SetColor(op, {0, 0, 0.5f, 1}).has_value());
    // The changed material record is noted under 0, while the paint marks go to the one context
    // whose edge uses the colour. The root has no edge with this paint and gets no paint mark.
    EXPECT_EQ(Recorded(), (Categories{{0, kNameChange}, {inside.context, kMaterialChange | kGeometryPaintChange}}));
    op.Abort();
  }
  {
    auto op = Begin();
    ASSERT_TRUE(edgePaint.SetTexture(op, ImageTexture{{1, 2, 3}, 1, 1}).has_value());
    EXPECT_EQ(Recorded(), (Categories{{0, kNameChange}})) << "edges do not show textures";
    op.Abort();
  }
  {
    auto op = Begin();
    ASSERT_TRUE(facePaint.SetTexture(op, ImageTexture{{1, 2, 3}, 1, 1}).has_value());
    // The face is in the root, so the mark for the record and the marks for the paint merge into
    // the single entry 0.
    EXPECT_EQ(Recorded(), (Categories{{0, kNameChange | kMaterialChange | kGeometryPaintChange}}));
    op.Abort();
  }
}

TEST_F(MaterialTest, EditsUndoAndRedo) {
  FinishBuild();
  const std::shared_ptr<const ImageTexture> original = textured.Texture();
  // Must be taken before the operation begins, because the round trip compares the undone state
  // with it.
  const StateSnapshot before = Snapshot(state());
  auto op = Begin();
  ASSERT_TRUE(red.SetName(op, "Crimson").has_value());
  ASSERT_TRUE(red.SetColor(op, {0.8f, 0.1f, 0.1f, 1}).has_value());
  ASSERT_TRUE(textured.SetTexture(op, std::nullopt).has_value());
  EXPECT_EQ(original->image.size(), 16u) << "a holder keeps the replaced texture";
  // Takes the operation while it is still open and leaves the edits applied at the end, which is
  // why one more Undo follows.
  ExpectUndoRedoRoundTrip(op, before);
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(red.Name(), "Red");
  // Compares pointers, not contents: undo puts back the stored pointer and does not rebuild the
  // texture.
  EXPECT_EQ(textured.Texture(), original) << "undo brings back the very same object";
}

TEST_F(MaterialTest, ReadingAnErasedMaterialStopsTheProcess) {
  Erase(red);
  FinishBuild();
  // Edits through a dead handle return an error, but reads end the process. EXPECT_DEATH runs the
  // block in a child process and matches the text against its standard error, so LogToStderr has
  // to come before the read, inside the block.
  EXPECT_DEATH(
      {
        LogToStderr();
        (void)red.Name();
      },
      "does not resolve as its requested type");
}

}  // namespace
}  // namespace model::testing
