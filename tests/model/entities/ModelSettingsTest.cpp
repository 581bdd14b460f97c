// Model-level data: unit settings, scenes, transitions and plugin data edits, material and
// layer creation, layer erasure (scenes included), unused materials and path visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using testing::AddPolygonFace;
using testing::MakeBuilder;
using testing::Rectangle;

// Tests the edits that belong to Model itself, on models that are either empty or put together
// with ModelBuilder and turned into a Model by Finished. An edit takes an operation from
// BeginOperation that must be open and belong to the same model. A refused edit returns an error
// and leaves the operation usable, so many tests run accepted and refused edits through one
// operation and then check the combined state. Where undo is tested, the operation is committed
// first, and one Undo takes back everything in it.
Scene NamedScene(std::string name) {
  Scene scene;
  scene.name = std::move(name);
  return scene;
}

// Handles that the builder gave out earlier, such as layers and faces, go on being used with the
// model returned here. The error text after << is evaluated only when the expectation fails, so
// error() is not called on a successful result.
Model Finished(ModelBuilder& builder) {
  auto model = builder.Finish();
  EXPECT_TRUE(model.has_value()) << model.error().message;
  return std::move(*model);
}

// Reads the layer straight from the record's payload. The result is empty both for an element on
// no layer and for a kind that has no layer field. The lambda spells out its return type because a
// visitor has to return the same type for each payload.
std::optional<EntityId> LayerIdOf(const Model& model, EntityId id) {
  return detail::VisitPayload(
      [](const auto& payload) -> std::optional<EntityId> {
        if constexpr (detail::HasLayerField<std::decay_t<decltype(payload)>>) {
          return detail::ElementLayer(payload);
        } else {
          return std::nullopt;
        }
      },
      model.State()->RecordAt(id).Payload());
}

TEST(ModelSettings, EditsThatStoreTheCurrentValueWriteNothing) {
  Model model = Model::CreateEmpty();
  auto op = model.BeginOperation("same");
  ASSERT_TRUE(op.has_value());
  EXPECT_TRUE(model.SetUnitSettings(*op, model.UnitSettings()).has_value());
  EXPECT_TRUE(model.SetScenes(*op, model.Scenes()).has_value());
  EXPECT_TRUE(model.SetSceneTransition(*op, model.SceneTransition()).has_value());
  // Removing plugin data under an id that is not stored succeeds and changes nothing.
  EXPECT_TRUE(model.SetPluginData(*op, "absent", std::nullopt).has_value());
  EXPECT_FALSE(op->HasChanges());
  ASSERT_TRUE(op->Commit().has_value());
  // Committing an operation without changes adds no undo step and leaves the revision at 0.
  EXPECT_FALSE(model.CanUndo());
  EXPECT_EQ(model.GetRevision(), 0u);
}

TEST(ModelSettings, SettingsAreCheckedAndUndoable) {
  Model model = Model::CreateEmpty();
  auto op = model.BeginOperation("settings");
  ASSERT_TRUE(op.has_value());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    // Holds the outcome of an edit that has already run, not an edit still to be made.
    std::expected<void, ModelError> result;
    const char* message;  // null for success
  };
  // The edits run while this array is initialized, and a braced list is evaluated from first to
  // last, so the rows act in sequence on one operation. The order matters: "two scenes" comes
  // after the refused list, and "glide 60" after the refused transitions. The limits are
  // inclusive: 6 decimals, unit 5 and a glide of 60 pass, while 7, 6 and 60.5 do not.
  const Case cases[] = {
      {"decimals 7", model.SetUnitSettings(*op, {4, 7, true}), "invalid unit settings"},
      {"unit 6", model.SetUnitSettings(*op, {6, 2, true}), "invalid unit settings"},
      {"yards with 6 decimals", model.SetUnitSettings(*op, {5, 6, false}), nullptr},
      {"an unnamed scene", model.SetScenes(*op, {NamedScene("a"), NamedScene("")}),
       "invalid scene"},
      {"two scenes", model.SetScenes(*op, {NamedScene("a"), NamedScene("b")}), nullptr},
      {"motion 2", model.SetSceneTransition(*op, {2, 1, 1}), "invalid scene transition"},
      {"glide 60.5", model.SetSceneTransition(*op, {0, 60.5, 1}), "invalid scene transition"},
      {"negative pause", model.SetSceneTransition(*op, {0, 1, -1}), "invalid scene transition"},
      {"NaN pause", model.SetSceneTransition(*op, {0, 1, nan}), "invalid scene transition"},
      {"glide 60", model.SetSceneTransition(*op, {1, 60, 0}), nullptr},
      {"empty plugin id", model.SetPluginData(*op, "", "x"), "plugin data needs a plugin id"},
      {"plugin data", model.SetPluginData(*op, "p", "value"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.message == nullptr) {
      EXPECT_TRUE(c.result.has_value()) << c.result.error().message;
    } else {
      ASSERT_FALSE(c.result.has_value());
      EXPECT_EQ(c.result.error(), ModelError(ModelError::kInvalidOperation, c.message));
    }
  }
  // The state is the sum of the accepted rows. For the units, {4, 7, true} and {6, 2, true} were
  // refused and left no trace, so {5, 6, false} remains.
  EXPECT_EQ(model.UnitSettings(), (UnitSettings{5, 6, false}));
  EXPECT_EQ(model.LengthUnit(), LengthUnit::Yards);
  ASSERT_EQ(model.Scenes().size(), 2u);
  EXPECT_EQ(model.Scenes()[1].name, "b");
  EXPECT_EQ(model.SceneTransition(), (SceneTransition{1, 60, 0}));
  EXPECT_EQ(model.FindPluginData("p"), "value");
  ASSERT_TRUE(op->Commit().has_value());

  // Units, scenes, transition and plugin data were set in one operation, so one Undo brings them
  // all back to their defaults.
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(model.UnitSettings(), UnitSettings{});
  EXPECT_TRUE(model.Scenes().empty());
  EXPECT_EQ(model.SceneTransition(), SceneTransition{});
  EXPECT_FALSE(model.FindPluginData("p").has_value());
  ASSERT_TRUE(model.Redo().has_value());
  EXPECT_EQ(model.FindPluginData("p"), "value");
  EXPECT_EQ(model.PluginData().size(), 1u);

  auto remove = model.BeginOperation("remove");
  ASSERT_TRUE(remove.has_value());
  // nullopt removes the entry; an empty string would be a value.
  ASSERT_TRUE(model.SetPluginData(*remove, "p", std::nullopt).has_value());
  EXPECT_FALSE(model.FindPluginData("p").has_value());
}

TEST(ModelSettings, EditsNeedThisModelsOpenOperation) {
  Model model = Model::CreateEmpty();
  Model other = Model::CreateEmpty();
  auto foreign = other.BeginOperation("other");
  ASSERT_TRUE(foreign.has_value());
  auto done = model.BeginOperation("done");
  ASSERT_TRUE(done.has_value());
  ASSERT_TRUE(done->Commit().has_value());
  // One operation is open but belongs to another model, the other belongs to this model but is
  // already committed. Both have to give the same error from each edit.
  for (ModelOperation* op : {&*foreign, &*done}) {
    const ModelError expected(model::ModelErrorCode::kInvalidOperation, "invalid model operation");
    // Decimals of 7 are refused on their own account in a valid operation, as is the empty plugin
    // id below. Getting the operation error here shows that the operation is checked before the
    // arguments.
    EXPECT_EQ(model.SetUnitSettings(*op, {4, 7, true}).error(), expected);
    EXPECT_EQ(model.SetScenes(*op, {}).error(), expected);
    EXPECT_EQ(model.SetSceneTransition(*op, {}).error(), expected);
    EXPECT_EQ(model.SetPluginData(*op, "", "x").error(), expected);
    EXPECT_EQ(model.CreateMaterial(*op, "m", Color{}, std::nullopt).error(), expected);
    EXPECT_EQ(model.CreateLayer(*op, "l", Color{}).error(), expected);
    // The default handle names no layer, yet the operation error is still the one reported.
    EXPECT_EQ(model.EraseLayer(*op, Layer()).error(), expected);
    EXPECT_EQ(model.PurgeUnused(*op).error(), expected);
    EXPECT_EQ(model.EraseMaterial(*op, Material()).error(), expected);
    EXPECT_EQ(model.EraseUnusedMaterials(*op).error(), expected);
  }
  // The refused CreateMaterial calls left no material behind.
  EXPECT_TRUE(model.Materials().empty());
}

TEST(ModelSettings, MaterialsAndLayersAreCreatedWithCheckedValues) {
  Model model = Model::CreateEmpty();
  auto op = model.BeginOperation("create");
  ASSERT_TRUE(op.has_value());
  // Sets only the bytes and the width. The height keeps the default of ImageTexture, which must
  // itself be valid, because the "exactly at the limit" row succeeds with it.
  const auto texture = [](std::size_t bytes, double width) {
    ImageTexture t;
    t.image.assign(bytes, 7);
    t.width = width;
    return t;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string badColor = "material color must be finite and normalized";
  const std::string badTexture = "invalid material texture";
  // The byte limit is 32 * 1024 * 1024 = 33'554'432 and is inclusive, so 33'554'433 is the first
  // size refused. The texture rows use Color{}, which must stay an acceptable colour, or they
  // would fail with the colour message instead.
  const struct {
    const char* name;
    Color color;
    std::optional<ImageTexture> texture;
    std::string message;  // empty for success
  } cases[] = {
      {"plain", Color{0.5f, 0.5f, 0.5f, 1}, std::nullopt, ""},
      {"negative zero", Color{-0.0f, 0, 0, 1}, std::nullopt, ""},
      {"above one", Color{1.01f, 0, 0, 1}, std::nullopt, badColor},
      {"NaN alpha", Color{0, 0, 0, nan}, std::nullopt, badColor},
      {"empty image", Color{}, texture(0, 1), badTexture},
      {"one byte over the limit", Color{}, texture(33'554'433, 1), badTexture},
      {"zero width", Color{}, texture(4, 0), badTexture},
      {"infinite width", Color{}, texture(4, std::numeric_limits<double>::infinity()), badTexture},
      {"exactly at the limit", Color{}, texture(33'554'432, 1), ""},
  };
  std::size_t created = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is the same in each row, so the accepted rows also show that materials may share
    // one.
    const auto material = model.CreateMaterial(*op, "same name", c.color, c.texture);
    if (c.message.empty()) {
      ASSERT_TRUE(material.has_value()) << material.error().message;
      EXPECT_EQ(material->Name(), "same name");
      EXPECT_EQ(material->HasTexture(), c.texture.has_value());
      ++created;
    } else {
      ASSERT_FALSE(material.has_value());
      EXPECT_EQ(material.error(), ModelError(ModelError::kInvalidOperation, c.message));
    }
  }
  // Three of the nine rows are accepted: "plain", "negative zero" and "exactly at the limit". A
  // refused row that still left a material would make the list longer than this count.
  EXPECT_EQ(model.Materials().size(), created);

  // An empty layer name is accepted, as is any colour within range.
  const auto first = model.CreateLayer(*op, "", Color{0, 1, 0, 1});
  const auto second = model.CreateLayer(*op, "walls", Color{0, 0, 1, 1});
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->IsVisible());
  ASSERT_EQ(model.Layers().size(), 2u);
  // New layers go to the end of the list.
  EXPECT_EQ(model.Layers().back(), *second);
  const auto badLayer = model.CreateLayer(*op, "x", Color{0, 0, 0, 2});
  ASSERT_FALSE(badLayer.has_value());
  EXPECT_EQ(badLayer.error(), ModelError(ModelError::kInvalidOperation, "layer color must be finite and normalized"));
  ASSERT_TRUE(op->Commit().has_value());
  ASSERT_TRUE(model.Undo().has_value());
  // Materials and layers came from one operation, so a single Undo empties both lists.
  EXPECT_TRUE(model.Materials().empty());
  EXPECT_TRUE(model.Layers().empty());
}

// A layer carried by elements of the root, a group's context and a definition's context,
// hidden by one scene and kept visible by another.
struct LayeredModel {
  Model model;
  Layer layer;
  Layer other;
  // Ids of the root face, the guide in the group and the chair's face, in that order.
  // ErasingALayerIsUndoneWhole uses the first one as an id that is not a layer.
  std::vector<EntityId> onLayer;
};

// Prepares an erasure that has to reach three contexts and the scenes. The elements on the doomed
// layer lie in the root, in the group's definition and in the chair's definition, so a pass over
// the root alone would miss two of the three.
LayeredModel BuildLayered() {
  ModelBuilder builder = MakeBuilder();
  const Layer layer = builder.AddLayer("doomed", Color{}, model::Visibility::Visible);
  const Layer other = builder.AddLayer("kept", Color{}, model::Visibility::Visible);
  const ComponentDefinition groupDefinition = builder.AddDefinition("", {});
  const ComponentDefinition chair = builder.AddDefinition("chair", {});
  const Face rootFace = AddPolygonFace(builder, builder.RootContext(), Rectangle(0, 0, 1, 1, 0));
  const Guide guide = builder.AddGuide(groupDefinition.Entities(), {0, 0, 0}, {1, 0, 0}, model::Visibility::Visible);
  const Face chairFace = AddPolygonFace(builder, chair.Entities(), Rectangle(0, 0, 1, 1, 0));
  const Group group =
      builder.AddGroup(builder.RootContext(), "g", groupDefinition, {}, std::nullopt, model::Visibility::Visible);
  builder.AddComponentInstance(builder.RootContext(), "c", chair, {}, std::nullopt, model::Visibility::Visible);
  for (const DrawingElement& element : std::vector<DrawingElement>{rootFace, guide, chairFace}) {
    EXPECT_TRUE(builder.SetLayer(element, layer).has_value());
  }
  // The group goes on the kept layer while the guide inside it is on the doomed one, so erasing
  // the doomed layer must change the guide and leave the group alone.
  EXPECT_TRUE(builder.SetLayer(group, other).has_value());
  Scene hides = NamedScene("hides");
  // The doomed layer is listed second on purpose to the checks: erasing it must leave {other}, and
  // undo must bring back {other, layer} in this order.
  hides.hidden_layers = std::vector<EntityId>{other.Id(), layer.Id()};
  Scene plain = NamedScene("plain");
  plain.hidden_layers = std::vector<EntityId>{other.Id()};
  // The third scene leaves hidden_layers unset, which is not the same as an empty list, and
  // erasure has to keep that difference.
  EXPECT_TRUE(builder.SetScenes({hides, plain, NamedScene("no layers")}).has_value());
  return LayeredModel{Finished(builder), layer, other, {rootFace.Id(), guide.Id(), chairFace.Id()}};
}

TEST(ModelSettings, ErasingALayerMovesItsElementsAndClearsTheScenes) {
  LayeredModel m = BuildLayered();
  auto op = m.model.BeginOperation("erase layer");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(m.model.EraseLayer(*op, m.layer).has_value());
  // The elements survive the erasure and end up on no layer.
  for (EntityId id : m.onLayer) EXPECT_EQ(LayerIdOf(m.model, id), std::nullopt);
  EXPECT_FALSE(m.layer.IsValid());
  EXPECT_EQ(m.model.Layers(), std::vector<Layer>{m.other});
  // The scene that hid the erased layer no longer names it; the others are as they were.
  ASSERT_EQ(m.model.Scenes().size(), 3u);
  // The list was {other, layer}; only the erased id is taken out.
  EXPECT_EQ(m.model.Scenes()[0].hidden_layers, std::vector<EntityId>{m.other.Id()});
  EXPECT_EQ(m.model.Scenes()[1].hidden_layers, std::vector<EntityId>{m.other.Id()});
  // Still unset: the clean-up does not turn a missing list into an empty one.
  EXPECT_FALSE(m.model.Scenes()[2].hidden_layers.has_value());
  ASSERT_TRUE(op->Commit().has_value());
}

TEST(ModelSettings, ErasingALayerIsUndoneWhole) {
  LayeredModel m = BuildLayered();
  {
    auto op = m.model.BeginOperation("erase layer");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(m.model.EraseLayer(*op, m.layer).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  ASSERT_TRUE(m.model.Undo().has_value());
  EXPECT_TRUE(m.layer.IsValid());
  for (EntityId id : m.onLayer) EXPECT_EQ(LayerIdOf(m.model, id), m.layer.Id());
  // Undo restores the order of the list as well as its contents, with other before the erased
  // layer.
  EXPECT_EQ(m.model.Scenes()[0].hidden_layers, (std::vector<EntityId>{m.other.Id(), m.layer.Id()}));

  // Erased already, of another model, or not a layer: refused.
  auto op = m.model.BeginOperation("refusals");
  ASSERT_TRUE(op.has_value());
  // The erasure is repeated in a fresh operation, so the next call meets a layer that is already
  // gone within that same operation.
  ASSERT_TRUE(m.model.EraseLayer(*op, m.layer).has_value());
  const ModelError refused(model::ModelErrorCode::kInvalidEntity, "layer must belong to this model");
  EXPECT_EQ(m.model.EraseLayer(*op, m.layer).error(), refused);
  ModelBuilder otherBuilder = MakeBuilder();
  const Layer foreign = otherBuilder.AddLayer("f", Color{}, model::Visibility::Visible);
  EXPECT_EQ(m.model.EraseLayer(*op, foreign).error(), refused);
  // This handle points at the right model but carries the id of the root face, so it is refused
  // for its kind. All three refusals share one error, and callers cannot tell them apart by it.
  EXPECT_EQ(m.model.EraseLayer(*op, Layer(m.model.State(), EntityId(m.onLayer[0]))).error(),
            refused);
}

TEST(ModelSettings, UnusedMaterialsCountOnlyElementPaint) {
  ModelBuilder builder = MakeBuilder();
  // Four materials cover the cases: paint on a face that is later erased, on a live edge, on a
  // live group, and on nothing.
  const Material onErasedFace = builder.AddMaterial("erased face", Color{}, std::nullopt);
  const Material onEdge = builder.AddMaterial("edge", Color{}, std::nullopt);
  const Material onGroup = builder.AddMaterial("group", Color{}, std::nullopt);
  const Material nowhere = builder.AddMaterial("nowhere", Color{}, std::nullopt);
  const Entities root = builder.RootContext();
  const Face face = AddPolygonFace(builder, root, Rectangle(0, 0, 1, 1, 0), {}, onErasedFace);
  const Vertex a = builder.AddVertex(root, {5, 5, 5});
  const Vertex b = builder.AddVertex(root, {6, 5, 5});
  builder.AddEdge(root, a, b, onEdge, {});
  const ComponentDefinition d = builder.AddDefinition("d", {});
  builder.AddGroup(root, "g", d, {}, onGroup, model::Visibility::Visible);
  Model model = Finished(builder);
  {
    auto op = model.BeginOperation("erase face");
    ASSERT_TRUE(op.has_value());
    // Deletes the face directly through the writer while an operation is open, so the change
    // becomes part of that operation when it commits.
    detail::MutationWriter writer(*model.State());
    writer.DeleteFace(face.Id());
    writer.Commit();
    ASSERT_TRUE(op->Commit().has_value());
  }
  // The material of the erased face counts as unused although its face once carried it, while the
  // edge and the group keep theirs in use. The result follows the order in which the materials
  // were added.
  EXPECT_EQ(model.UnusedMaterials(), (std::vector<Material>{onErasedFace, nowhere}));
}

// A group G (hidden or on a hidden layer as the row says) holding a face F.
TEST(ModelSettings, VisibilityAlongAPath) {
  struct Case {
    const char* name;
    bool groupHidden;
    bool groupLayerHidden;
    bool faceHidden;
    bool faceLayerHidden;
    bool visible[4];  // flags 0, 1, 256, 257
  };
  // In these rows the flag 1 brings back a hidden face and 256 a face inside a hidden group; 257
  // is 1 + 256 and gives both. No flag brings back anything on a hidden layer, whether the layer
  // is on the face or on the group above it.
  const Case cases[] = {
      {"all shown", false, false, false, false, {true, true, true, true}},
      {"hidden face in a visible group", false, false, true, false, {false, true, false, true}},
      {"visible face in a hidden group", true, false, false, false, {false, false, true, true}},
      {"group on a hidden layer", false, true, false, false, {false, false, false, false}},
      {"face on a hidden layer", false, false, false, true, {false, false, false, false}},
  };
  // Must stay in the same order as Case::visible, because the loop below uses one index for both.
  const std::uint32_t flags[] = {0, 1, 256, 257};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder = MakeBuilder();
    // Added in each row, but it hides something only where the row puts the group or the face on
    // it.
    const Layer off = builder.AddLayer("off", Color{}, model::Visibility::Hidden);
    const ComponentDefinition d = builder.AddDefinition("", {});
    const Face face = AddPolygonFace(builder, d.Entities(), Rectangle(0, 0, 1, 1, 0), {},
                                     std::nullopt, model::HiddenIf(c.faceHidden));
    const Group group =
        builder.AddGroup(builder.RootContext(), "g", d, {}, std::nullopt,
                         model::HiddenIf(c.groupHidden));
    // Layers are assigned through the builder, so this has to happen before Finished.
    if (c.groupLayerHidden) {
      ASSERT_TRUE(builder.SetLayer(group, off).has_value());
    }
    if (c.faceLayerHidden) {
      ASSERT_TRUE(builder.SetLayer(face, off).has_value());
    }
    Model model = Finished(builder);
    // The path runs from the outermost instance down to the leaf: the group first, then the face
    // in its definition.
    const auto path = InstancePath::Make(model, {group, face});
    ASSERT_TRUE(path.has_value()) << path.error().message;
    for (int k = 0; k < 4; ++k) {
      // Adds the flag value to a failure message, so a failing entry can be found by row name and
      // flag.
      SCOPED_TRACE(flags[k]);
      const auto visible = model.IsVisible(*path, flags[k]);
      ASSERT_TRUE(visible.has_value());
      EXPECT_EQ(*visible, c.visible[k]);
    }
  }
}

TEST(ModelSettings, VisibilityRefusesPathsThatNameNoElement) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Vertex vertex = builder.AddVertex(root, {0, 0, 0});
  const ComponentDefinition d = builder.AddDefinition("", {});
  const Group group = builder.AddGroup(root, "g", d, {}, std::nullopt, model::Visibility::Visible);
  Model model = Finished(builder);
  Model other = Model::CreateEmpty();
  // A path that stops at the root holds no element, so there is nothing whose visibility could be
  // asked.
  const InstancePath root_ = *InstancePath::Root(model);

  const ModelError invalidPath(model::ModelErrorCode::kInvalidEntity, "invalid drawing element path");
  EXPECT_EQ(model.IsVisible(root_, 0).error(), invalidPath);
  const auto groupPath = InstancePath::Make(model, {group});
  ASSERT_TRUE(groupPath.has_value());
  // The path is valid in the model it was made from, as the next check shows, and is refused only
  // because another model is asked.
  EXPECT_EQ(other.IsVisible(*groupPath, 0).error(), invalidPath);
  EXPECT_EQ(model.IsVisible(*groupPath, 0), true);
  // WithLeaf accepts a vertex wrapped as a DrawingElement, so IsVisible itself has to refuse it.
  // The code is again kInvalidEntity, but the message differs from that of a path that is empty or
  // foreign.
  const auto vertexLeaf =
      root_.WithLeaf(DrawingElement(vertex.State(), vertex.Id(), EntityKind::Vertex));
  ASSERT_TRUE(vertexLeaf.has_value()) << vertexLeaf.error().message;
  EXPECT_EQ(model.IsVisible(*vertexLeaf, 0).error(),
            ModelError(ModelError::kInvalidEntity, "path must end in a drawing element"));
}

}  // namespace
}  // namespace model
