// The model builder: ids in call order, immediate refusals, recorded foreign references,
// back-links, reservations from untrusted counts, and validation at Finish.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/ModelState.h"
#include "model/support/DeathSupport.h"

namespace model {
namespace {

using testing::AddLoopOf;
using testing::AddPolygonFace;
using testing::MakeBuilder;
using testing::Rectangle;

// Looks the record up by id in the finished model's own state and does not use the state the
// handle carries. Payload has to be the type stored for that entity's kind. The result refers into
// the model's state, so the model must outlive it.
template <typename Payload>
const Payload& PayloadOf(const Model& model, const Entity& entity) {
  return model.State()->RecordAt(entity.Id()).As<Payload>();
}

// Sets the name and leaves the other fields at their defaults. With a non-empty name the builder
// accepts the scene; an empty one gives the invalid scene that the settings test needs.
Scene NamedScene(std::string name) {
  Scene scene;
  scene.name = std::move(name);
  return scene;
}

// Nothing is added here, so whatever the state holds comes from the constructor. The root context
// exists as context 0 without any Add call, and only the length unit is passed in; three decimals
// and a shown suffix are the defaults. Revision 0 and no undo show that building does not count as
// an edit.
TEST(ModelBuilder, EmptyBuildGivesRootOnlyModelWithTheUnit) {
  ModelBuilder builder(LengthUnit::Feet, 0, 0, 0, ContextReservation{});
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;
  const detail::ModelState& state = *model->State();
  EXPECT_EQ(state.ContextCount(), 1u);
  EXPECT_TRUE(state.contexts[0].alive);
  EXPECT_EQ(state.EntityCount(), 0u);
  EXPECT_EQ(state.unit_settings.length_unit, static_cast<std::uint32_t>(LengthUnit::Feet));
  EXPECT_EQ(state.unit_settings.decimals, 3u);
  EXPECT_TRUE(state.unit_settings.show_suffix);
  EXPECT_EQ(state.scene_transition, SceneTransition{});
  EXPECT_TRUE(state.scenes.empty());
  EXPECT_EQ(model->GetRevision(), 0u);
  EXPECT_FALSE(model->CanUndo());
}

// A single counter numbers all kinds, so an id is also the entity's position in the sequence of
// Add calls. A reader that stores ids by call order relies on this: an Add call that took an extra
// id would shift the ids after it.
TEST(ModelBuilder, IdsFollowCallOrderOverAllKindsAndListsKeepIt) {
  ModelBuilder builder = MakeBuilder();
  const Material material = builder.AddMaterial("red", Color{1, 0, 0, 1}, std::nullopt);
  const Layer layer = builder.AddLayer("walls", Color{0, 0, 1, 1}, model::Visibility::Visible);
  const ComponentDefinition definition = builder.AddDefinition("chair", ContextReservation{});
  const Entities root = builder.RootContext();
  // Each definition brings a drawing context of its own. The root is context 0, so the first
  // definition added has context 1, and this handle addresses its contents directly by that index.
  const Entities inner(definition.State(), 1);
  const Vertex a = builder.AddVertex(root, {0, 0, 0});
  const Vertex b = builder.AddVertex(inner, {1, 0, 0});
  const Vertex c = builder.AddVertex(inner, {2, 0, 0});
  // The flags are in the order soft, smooth, hidden, as the checks on the stored edge show. The
  // middle one differs from the others so that a swap with a neighbour would be noticed.
  const Edge edge = builder.AddEdge(inner, b, c, material, EdgeFlags{true, false, true});
  const Group group = builder.AddGroup(root, "g", definition, {}, std::nullopt, model::Visibility::Visible);
  const Guide guide = builder.AddGuide(root, {0, 0, 0}, {1, 0, 0}, model::Visibility::Visible);

  const std::vector<std::uint64_t> ids{
      material.Id().GetValue(), layer.Id().GetValue(), definition.Id().GetValue(),
      a.Id().GetValue(),        b.Id().GetValue(),     c.Id().GetValue(),
      edge.Id().GetValue(),     group.Id().GetValue(), guide.Id().GetValue()};
  // The nine calls above gave material 0, layer 1, definition 2, vertices 3 to 5, edge 6, group 7
  // and guide 8, whichever context each went into.
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;
  const detail::ModelState& state = *model->State();
  EXPECT_EQ(state.materials, std::vector<EntityId>{material.Id()});
  EXPECT_EQ(state.layers, std::vector<EntityId>{layer.Id()});
  EXPECT_EQ(state.definitions, std::vector<EntityId>{definition.Id()});
  EXPECT_EQ(state.contexts[0].vertices, std::vector<EntityId>{a.Id()});
  EXPECT_EQ(state.contexts[1].vertices, (std::vector<EntityId>{b.Id(), c.Id()}));
  EXPECT_EQ(state.contexts[1].edges, std::vector<EntityId>{edge.Id()});
  // An edge is listed twice, by its kind and among the elements, whereas the vertices of the same
  // context appear only in their own list. In the root the group is an element and the guide is
  // not.
  EXPECT_EQ(state.contexts[1].elements, std::vector<EntityId>{edge.Id()});
  EXPECT_EQ(state.contexts[0].groups, std::vector<EntityId>{group.Id()});
  EXPECT_EQ(state.contexts[0].elements, std::vector<EntityId>{group.Id()});
  EXPECT_EQ(state.contexts[0].guides, std::vector<EntityId>{guide.Id()});
  const auto& edgeData = PayloadOf<detail::EdgeData>(*model, edge);
  EXPECT_EQ(edgeData.Material(), material.Id());
  EXPECT_TRUE(edgeData.soft);
  EXPECT_FALSE(edgeData.smooth);
  EXPECT_TRUE(edgeData.hidden);
  // Finish rebuilds the owner table from the lists.
  EXPECT_EQ(state.FindOwnerContext(edge.Id()), 1u);
  EXPECT_EQ(state.FindOwnerContext(a.Id()), 0u);
  // Materials belong to the model and not to a drawing context, so the owner lookup gives no value
  // instead of falling back to the root.
  EXPECT_EQ(state.FindOwnerContext(material.Id()), std::nullopt);
  // Handles made while building resolve in the model.
  EXPECT_TRUE(edge.IsValid());
  EXPECT_TRUE(model->RootContext().Contains(group));
}

// The entity table holds 1024 records a page. With 1025 vertices the ids run from 0 to 1024, so
// the last one is the first record of the second page, and the test covers the step from one page
// to the next.
TEST(ModelBuilder, PagesFillInOrder) {
  ModelBuilder builder(LengthUnit::Metres, 0, 0, 1025, ContextReservation{1025});
  const Entities root = builder.RootContext();
  Vertex last;
  // The x coordinate equals the vertex's id, so reading position 1024 back later proves that the
  // id finds its own record across the page boundary.
  for (int i = 0; i < 1025; ++i) last = builder.AddVertex(root, {double(i), 0, 0});
  EXPECT_EQ(last.Id().GetValue(), 1024u);
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;
  EXPECT_EQ(model->State()->entity_table.PageCount(), 2u);
  EXPECT_EQ(model->State()->RecordAt(last.Id()).As<detail::VertexData>().position,
            (cgmath::Point3<double>{1024, 0, 0}));
}

// Setters that can judge their input alone return the error and record nothing, unlike foreign
// references, which make a later Finish fail. The test therefore sets good values first, tries the
// bad ones, and expects Finish to succeed with the good ones in place.
TEST(ModelBuilder, BadSettingsAreRefusedAtOnceAndChangeNothing) {
  ModelBuilder builder = MakeBuilder();
  // These values differ from the defaults of three decimals and a shown suffix, so a refused call
  // that reset the settings would be noticed. Six decimals pass here and seven fail below, which
  // marks the upper limit.
  const UnitSettings good{1, 6, false};
  ASSERT_TRUE(builder.SetUnitSettings(good).has_value());
  // A glide of 60.0 and a pause of 0.0 lie exactly on their limits and are accepted; 60.5 and -0.5
  // below fall just outside.
  const SceneTransition goodTransition{1, 60.0, 0.0};
  ASSERT_TRUE(builder.SetSceneTransition(goodTransition).has_value());
  ASSERT_TRUE(builder.SetScenes({NamedScene("a"), NamedScene("b")}).has_value());
  Camera badCamera;
  // NaN fails ordinary range comparisons in either direction, so the scene check has to reject it
  // expressly. The scene has a valid name, which leaves the camera as the only reason for refusal.
  badCamera.SetFieldOfView(std::nan(""));
  Scene badCameraScene = NamedScene("c");
  badCameraScene.camera = badCamera;

  struct Case {
    const char* name;
    std::expected<void, ModelError> result;
    const char* message;
  };
  // The setters run while this array is being filled, one after another, so all the refusals have
  // happened before the loop looks at the first result.
  const Case cases[] = {
      {"decimals 7", builder.SetUnitSettings({4, 7, true}), "Invalid unit settings"},
      {"unit 6", builder.SetUnitSettings({6, 3, true}), "Invalid unit settings"},
      {"motion 2", builder.SetSceneTransition({2, 1.0, 1.0}), "Invalid scene transition"},
      {"glide 60.5", builder.SetSceneTransition({0, 60.5, 1.0}), "Invalid scene transition"},
      {"negative pause", builder.SetSceneTransition({0, 1.0, -0.5}), "Invalid scene transition"},
      {"NaN glide", builder.SetSceneTransition({0, std::nan(""), 1.0}), "Invalid scene transition"},
      {"unnamed scene among valid ones",
       builder.SetScenes({NamedScene("x"), NamedScene(""), NamedScene("y")}), "Invalid scene"},
      {"scene with a bad camera", builder.SetScenes({badCameraScene}), "Invalid scene"},
      {"empty model plugin id", builder.SetModelPluginData("", "x"),
       "Plugin data needs a plugin id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result.has_value());
    EXPECT_EQ(c.result.error(), ModelError(ModelError::kInvalidOperation, c.message));
  }

  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;
  const detail::ModelState& state = *model->State();
  EXPECT_EQ(state.unit_settings, good);
  EXPECT_EQ(state.scene_transition, goodTransition);
  // The refused list held the valid scenes "x" and "y" around the unnamed one. Finding still "a"
  // and "b" shows that a list is taken whole or not at all.
  ASSERT_EQ(state.scenes.size(), 2u);
  EXPECT_EQ(state.scenes[0].name, "a");
  EXPECT_EQ(state.scenes[1].name, "b");
  EXPECT_TRUE(state.plugin_data.empty());
}

// Plugin data is replaced per plugin id, while SetScenes replaces the entire list: after {a, b}
// and then {c}, one scene is left, not three.
TEST(ModelBuilder, LastSettingWins) {
  ModelBuilder builder = MakeBuilder();
  ASSERT_TRUE(builder.SetModelPluginData("p", "one").has_value());
  ASSERT_TRUE(builder.SetModelPluginData("p", "second").has_value());
  ASSERT_TRUE(builder.SetScenes({NamedScene("a"), NamedScene("b")}).has_value());
  ASSERT_TRUE(builder.SetScenes({NamedScene("c")}).has_value());
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value());
  EXPECT_EQ(model->State()->plugin_data.at("p"), "second");
  ASSERT_EQ(model->State()->scenes.size(), 1u);
  EXPECT_EQ(model->State()->scenes[0].name, "c");
  // The size counts the bytes of the current value only: 6 for "second". Adding the replaced "one"
  // would give 9, and counting the key would give 7.
  EXPECT_EQ(model->PluginDataSize("p"), 6u);
}

// The call has two faults, an empty plugin id and a material of another builder. The empty id has
// to be tested first, because the ownership test records an error that would make Finish fail even
// though this call was already refused.
TEST(ModelBuilder, PluginDataRefusalsComeBeforeTheOwnershipCheck) {
  ModelBuilder other = MakeBuilder();
  const Material foreign = other.AddMaterial("m", Color{}, std::nullopt);
  ModelBuilder builder = MakeBuilder();
  const auto result = builder.SetMaterialPluginData(foreign, "", "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), ModelError(ModelError::kInvalidOperation, "Plugin data needs a plugin id"));
  // Nothing was recorded: the build still finishes.
  EXPECT_TRUE(builder.Finish().has_value());
}

// These kinds have no place for plugin data, so the call returns an error at once. The edge is
// made only because the edge use and the curve need one; edges themselves do hold plugin data and
// are not among the cases.
TEST(ModelBuilder, PluginDataOnKindsThatHoldNoneIsRefused) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Vertex a = builder.AddVertex(root, {0, 0, 0});
  const Vertex b = builder.AddVertex(root, {1, 0, 0});
  const Edge edge = builder.AddEdge(root, a, b, std::nullopt, {});
  const EdgeUse use = builder.AddEdgeUse(root, edge, model::UseDirection::Forward);
  const Layer layer = builder.AddLayer("l", Color{}, model::Visibility::Visible);
  const Guide guide = builder.AddGuide(root, {0, 0, 0}, {}, model::Visibility::Visible);
  const Curve curve = builder.AddCurve(root, std::span<const Edge>(&edge, 1));
  const Text text = builder.AddText(root, "t", {0, 0, 0}, {}, std::nullopt, model::Visibility::Visible, {});
  // The handles are kept as plain Entity values, so their static type no longer tells the kind.
  // The refusal has to come from the kind known at run time.
  const struct {
    const char* name;
    Entity entity;
  } cases[] = {{"vertex", a},    {"edge use", use}, {"layer", layer},
               {"guide", guide}, {"curve", curve},  {"text", text}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = builder.SetPluginData(c.entity, "p", "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              ModelError(ModelError::kInvalidOperation,
                         "Only faces, edges, groups, components, definitions and materials hold "
                         "plugin data"));
  }
}

// A face's plugin data sits in a map behind a shared pointer, so a write must not alter a map that
// someone else still holds. The test keeps the first map alive, writes twice more through the
// builder, and compares both maps after Finish.
TEST(ModelBuilder, PluginDataReplacesAndLeavesSharedFaceMapsAlone) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Face face = AddPolygonFace(builder, root, Rectangle(0, 0, 1, 1, 0));
  const ComponentDefinition definition = builder.AddDefinition("d", {});
  const Material material = builder.AddMaterial("m", Color{}, std::nullopt);
  ASSERT_TRUE(builder.SetPluginData(face, "p", "first").has_value());
  ASSERT_TRUE(builder.SetDefinitionPluginData(definition, "p", "one").has_value());
  ASSERT_TRUE(builder.SetMaterialPluginData(material, "q", "abc").has_value());
  // Replaces "one" under the same plugin id, so the definition later counts 4 bytes for "two!" and
  // not 7 for both values.
  ASSERT_TRUE(builder.SetDefinitionPluginData(definition, "p", "two!").has_value());
  ASSERT_TRUE(builder.SetModelPluginData("p", "12").has_value());

  // Another holder of the face's first map.
  const detail::SharedPluginData held =
      face.State().lock()->RecordAt(face.Id()).As<detail::FaceData>().PluginData();
  // The map is now shared with the holder above, so this write has to go to a new map. Changing it
  // in place would turn the held "first" into "second".
  ASSERT_TRUE(builder.SetPluginData(face, "p", "second").has_value());
  // A second plugin id joins the first in the same map; only an equal id replaces a value.
  ASSERT_TRUE(builder.SetPluginData(face, "r", "x").has_value());

  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;
  ASSERT_NE(held, nullptr);
  // The held map still has its single old entry, which shows that neither later write reached it.
  EXPECT_EQ(*held, (detail::PluginDataMap{{"p", "first"}}));
  const auto& faceData = PayloadOf<detail::FaceData>(*model, face);
  EXPECT_EQ(*faceData.PluginData(), (detail::PluginDataMap{{"p", "second"}, {"r", "x"}}));
  EXPECT_EQ(PayloadOf<detail::DefinitionData>(*model, definition).plugin_data.at("p"), "two!");
  // Byte counts: model "12", face "second", definition "two!"; material under "q".
  EXPECT_EQ(model->PluginDataSize("p"), 2u + 6u + 4u);
  EXPECT_EQ(model->PluginDataSize("q"), 3u);
  EXPECT_EQ(model->PluginDataSize("r"), 1u);
  EXPECT_EQ(model->PluginDataSize("none"), 0u);
}

// One foreign reference per row, made through the call the row names.
TEST(ModelBuilder, ForeignReferencesAreRecordedWithTheirLabel) {
  struct Case {
    // The expected message is this label followed by " uses an entity from another model", so the
    // text must match the builder's wording exactly.
    const char* label;
    // Makes the foreign reference in `builder` using the foreign entities given.
    std::function<void(ModelBuilder&, const Entities&, const Vertex&, const Material&,
                       const ComponentDefinition&, const Edge&)>
        act;
    // Which foreign entity is named.
    int which;  // 0 vertex, 1 material, 2 definition, 3 edge
  };
  // Each row makes exactly one foreign reference and creates its other operands in the builder
  // itself. That way the recorded error can only come from the operand the label names.
  const Case cases[] = {
      {"edge start",
       [](ModelBuilder& b, const Entities& root, const Vertex& v, const Material&,
          const ComponentDefinition&, const Edge&) {
         b.AddEdge(root, v, b.AddVertex(root, {1, 0, 0}), std::nullopt, {});
       },
       0},
      {"edge end",
       [](ModelBuilder& b, const Entities& root, const Vertex& v, const Material&,
          const ComponentDefinition&, const Edge&) {
         b.AddEdge(root, b.AddVertex(root, {1, 0, 0}), v, std::nullopt, {});
       },
       0},
      {"edge material",
       [](ModelBuilder& b, const Entities& root, const Vertex&, const Material& m,
          const ComponentDefinition&, const Edge&) {
         // Both vertices are made inside the argument list. C++ leaves the order in which they are
         // created open, which does no harm because the row does not look at their ids.
         b.AddEdge(root, b.AddVertex(root, {1, 0, 0}), b.AddVertex(root, {2, 0, 0}), m, {});
       },
       1},
      {"face material",
       [](ModelBuilder& b, const Entities& root, const Vertex&, const Material& m,
          const ComponentDefinition&, const Edge&) {
         // The loop is built locally first, so the material is the only foreign part of the face.
         const Loop loop = testing::AddLoopOf(b, root, Rectangle(0, 0, 1, 1, 0));
         b.AddFace(root, std::span<const Loop>(&loop, 1), m, model::Visibility::Visible, std::nullopt);
       },
       1},
      {"component instance definition",
       [](ModelBuilder& b, const Entities& root, const Vertex&, const Material&,
          const ComponentDefinition& d,
          const Edge&) { b.AddComponentInstance(root, "i", d, {}, std::nullopt, model::Visibility::Visible); },
       2},
      {"component instance material",
       [](ModelBuilder& b, const Entities& root, const Vertex&, const Material& m,
          const ComponentDefinition&, const Edge&) {
         b.AddComponentInstance(root, "i", b.AddDefinition("d", {}), {}, m, model::Visibility::Visible);
       },
       1},
      {"group definition",
       [](ModelBuilder& b, const Entities& root, const Vertex&, const Material&,
          const ComponentDefinition& d,
          const Edge&) { b.AddGroup(root, "g", d, {}, std::nullopt, model::Visibility::Visible); },
       2},
      {"group material",
       [](ModelBuilder& b, const Entities& root, const Vertex&, const Material& m,
          const ComponentDefinition&,
          const Edge&) { b.AddGroup(root, "g", b.AddDefinition("d", {}), {}, m, model::Visibility::Visible); },
       1},
      {"edge use",
       [](ModelBuilder& b, const Entities& root, const Vertex&, const Material&,
          const ComponentDefinition&, const Edge& e) { b.AddEdgeUse(root, e, model::UseDirection::Forward); },
       3},
      {"curve",
       [](ModelBuilder& b, const Entities& root, const Vertex&, const Material&,
          const ComponentDefinition&,
          const Edge& e) { b.AddCurve(root, std::span<const Edge>(&e, 1)); },
       3},
      {"arc curve",
       [](ModelBuilder& b, const Entities& root, const Vertex&, const Material&,
          const ComponentDefinition&, const Edge& e) {
         // The arc values are plausible on their own, with unit axes at right angles and a radius
         // of 1, so only the foreign edge is at fault.
         b.AddArcCurve(root, std::span<const Edge>(&e, 1), {}, 1, {0, 0, 1}, {1, 0, 0}, 0, 1,
                       false);
       },
       3},
      {"camera facing definition",
       [](ModelBuilder& b, const Entities&, const Vertex&, const Material&,
          const ComponentDefinition& d, const Edge&) { b.SetFacingCamera(d, true); },
       2},
      {"plugin data definition",
       [](ModelBuilder& b, const Entities&, const Vertex&, const Material&,
          const ComponentDefinition& d,
          const Edge&) { EXPECT_TRUE(b.SetDefinitionPluginData(d, "p", "x").has_value()); },
       2},
      {"plugin data material",
       [](ModelBuilder& b, const Entities&, const Vertex&, const Material& m,
          const ComponentDefinition&,
          const Edge&) { EXPECT_TRUE(b.SetMaterialPluginData(m, "p", "x").has_value()); },
       1},
      {"plugin data container",
       [](ModelBuilder& b, const Entities&, const Vertex& v, const Material&,
          const ComponentDefinition&,
          const Edge&) { EXPECT_TRUE(b.SetPluginData(v, "p", "x").has_value()); },
       0},
  };
  // A fresh pair of builders per row keeps the recorded errors apart: a builder holds on to its
  // first one, and a shared builder would report the first row's label for all rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The foreign model has more entities than the builder, so foreign ids also fail the
    // id range test and ids below it fail the model test.
    ModelBuilder other = MakeBuilder();
    const Entities otherRoot = other.RootContext();
    // These vertices take ids 0 to 4. The entities used by the rows follow: vertex 5, material 6,
    // definition 7, then an end vertex 8 and edge 9.
    for (int i = 0; i < 5; ++i) other.AddVertex(otherRoot, {double(i), 0, 0});
    const Vertex v = other.AddVertex(otherRoot, {0, 0, 0});
    const Material m = other.AddMaterial("m", Color{}, std::nullopt);
    const ComponentDefinition d = other.AddDefinition("d", {});
    const Edge e =
        other.AddEdge(otherRoot, v, other.AddVertex(otherRoot, {1, 0, 0}), std::nullopt, {});
    // The order has to match the numbers in the rows' last field: 0 vertex, 1 material, 2
    // definition, 3 edge.
    const EntityId ids[] = {v.Id(), m.Id(), d.Id(), e.Id()};

    ModelBuilder builder = MakeBuilder();
    const Entities root = builder.RootContext();
    // The plugin data rows expect success from the call itself, since a foreign reference surfaces
    // only at Finish. The container row passes a vertex, a kind that would be refused if it were
    // local, so ownership is tested before the kind.
    c.act(builder, root, v, m, d, e);
    // The error names the id as it stands in the other model, for example 5 for the vertex, and
    // lists no context.
    const ModelError expected(ModelError::kInvalidEntity, std::string(c.label) + " uses an entity from another model",
                              {ids[c.which]}, {});
    const auto first = builder.Finish();
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error(), expected);
    // NormalizeFaces reports the same recorded error instead of working on a state with bad
    // references, and the failed Finish before it has not cleared that error.
    const auto second = builder.NormalizeFaces();
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), expected);
  }
}

// The first error in call order is kept. The second foreign vertex has the lower id, 0 against 1,
// so picking the error by id would give a different answer and fail the test.
TEST(ModelBuilder, FirstForeignReferenceWinsAndBuildingGoesOn) {
  ModelBuilder other = MakeBuilder();
  const Entities otherRoot = other.RootContext();
  const Vertex foreignA = other.AddVertex(otherRoot, {0, 0, 0});
  const Vertex foreignB = other.AddVertex(otherRoot, {1, 0, 0});

  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Vertex local = builder.AddVertex(root, {5, 0, 0});
  // The call cannot return an error, so it records one and still makes an edge. The caller gets a
  // usable handle and can go on without a check after every Add.
  const Edge edge = builder.AddEdge(root, foreignB, local, std::nullopt, {});
  const Edge second = builder.AddEdge(root, local, foreignA, std::nullopt, {});
  const Vertex after = builder.AddVertex(root, {6, 0, 0});
  // The edge was still made and listed, and ids go on.
  EXPECT_EQ(edge.Id().GetValue(), 1u);
  // The vertex before the edges has id 0, so the two faulty edges take 1 and 2 and the next vertex
  // 3. Skipping an id for a faulty edge would shift what follows.
  EXPECT_EQ(second.Id().GetValue(), 2u);
  EXPECT_EQ(after.Id().GetValue(), 3u);
  // The handle does not own the state; locking it gives shared access to what the builder holds,
  // so the lists can be read before Finish succeeds.
  const auto state = root.State().lock();
  EXPECT_EQ(state->contexts[0].edges, (std::vector<EntityId>{edge.Id(), second.Id()}));

  const ModelError expected(model::ModelErrorCode::kInvalidEntity, "edge start uses an entity from another model", {foreignB.Id()}, {});
  // The second attempt shows that Finish neither consumes the builder when it fails nor forgets
  // the recorded error.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto result = builder.Finish();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), expected);
  }
  // The failed Finish keeps the state: handles still resolve.
  EXPECT_TRUE(local.IsValid());
}

// A colour no project file can hold is refused where it is given: the model never finishes.
TEST(ModelBuilder, ColoursOutsideTheUnitRangeAreRecordedForMaterialsAndLayers) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Components from 0 to 1 inclusive are valid. Negative zero passes because it compares equal to
  // zero. NaN needs a test of its own, since a check such as below 0 or above 1 is false for it
  // and would let it through; the last two rows cover alpha.
  const struct {
    Color color;
    bool valid;
  } cases[] = {
      {{0.0f, 0.5f, 1.0f, 1.0f}, true},   {{-0.0f, 0.0f, 0.0f, 0.0f}, true},
      {{1.0001f, 0.0f, 0.0f, 1.0f}, false}, {{0.0f, -0.01f, 0.0f, 1.0f}, false},
      {{0.0f, 0.0f, kNaN, 1.0f}, false},   {{0.0f, 0.0f, 0.0f, kInf}, false},
      {{0.0f, 0.0f, 0.0f, 2.0f}, false},
  };
  for (const auto& c : cases) {
    for (const bool layer : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (layer ? "layer " : "material ") << c.color.r << ' '
                                      << c.color.g << ' ' << c.color.b << ' ' << c.color.a);
      ModelBuilder builder = MakeBuilder();
      // Both calls return a handle even for a bad colour, and its id is what the error must name
      // later.
      const EntityId id = layer ? builder.AddLayer("L", c.color, Visibility::Visible).Id()
                                : builder.AddMaterial("M", c.color, std::nullopt).Id();
      // Building goes on after a refused colour, as after any recorded error.
      const Vertex after = builder.AddVertex(builder.RootContext(), {0, 0, 0});
      // The refused material or layer still took its id: the first entity is 0 and this vertex is
      // 1.
      EXPECT_EQ(after.Id().GetValue(), id.GetValue() + 1);
      const auto result = builder.Finish();
      if (c.valid) {
        ASSERT_TRUE(result.has_value()) << result.error().message;
        continue;
      }
      ASSERT_FALSE(result.has_value());
      // The text starts with the kind, so a layer's colour is not reported as a material's, and
      // the error lists the id of the entity that was given the colour.
      const ModelError expected(ModelErrorCode::kInvalidEntity,
                                layer ? "layer color must be finite and normalized"
                                      : "material color must be finite and normalized",
                                {id}, {});
      EXPECT_EQ(result.error(), expected);
    }
  }
}

// Two ways to name a wrong context: an index the builder does not have, and a handle to another
// builder's root. In both cases the vertex is made and takes an id, but no context lists it.
TEST(ModelBuilder, ForeignOrMissingContextsListNothing) {
  ModelBuilder other = MakeBuilder();
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  // The handle points at the builder's own state, so only the index is wrong: no definitions were
  // added, and context 0 is the only one.
  const Entities beyond(root.State(), 7);
  const Vertex stray = builder.AddVertex(beyond, {0, 0, 0});
  const Vertex foreignContext = builder.AddVertex(other.RootContext(), {0, 0, 0});
  EXPECT_EQ(stray.Id().GetValue(), 0u);
  EXPECT_EQ(foreignContext.Id().GetValue(), 1u);
  const auto state = root.State().lock();
  // Both records are in this builder's table although no list refers to them, and the other
  // builder stays empty. The foreign root also has index 0, so a check of the index alone would
  // have put the vertex into the local root.
  EXPECT_EQ(state->EntityCount(), 2u);
  EXPECT_TRUE(state->contexts[0].vertices.empty());
  EXPECT_EQ(other.RootContext().State().lock()->EntityCount(), 0u);

  const auto result = builder.Finish();
  ASSERT_FALSE(result.has_value());
  // The error names context 7, the first of the two faults; the foreign context that followed does
  // not replace it.
  EXPECT_EQ(result.error(),
            ModelError(ModelError::kInvalidEntity, "drawing context does not belong to this model builder", {}, {7}));
}

// SetLayer fails in two ways. A wrong kind of element is only returned to the caller, and the
// build can go on. A foreign layer is returned and also recorded, so Finish fails as well.
TEST(ModelBuilder, LayersGoOnDrawingElementsOnly) {
  ModelBuilder other = MakeBuilder();
  const Layer foreignLayer = other.AddLayer("x", Color{}, model::Visibility::Visible);
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Layer first = builder.AddLayer("first", Color{}, model::Visibility::Visible);
  const Layer second = builder.AddLayer("second", Color{}, model::Visibility::Hidden);
  const Face face = AddPolygonFace(builder, root, Rectangle(0, 0, 1, 1, 0));
  const Guide guide = builder.AddGuide(root, {0, 0, 0}, {0, 0, 1}, model::Visibility::Hidden);
  const ComponentDefinition definition = builder.AddDefinition("d", {});
  const Vertex vertex = builder.AddVertex(root, {9, 9, 9});

  ASSERT_TRUE(builder.SetLayer(face, first).has_value());
  // An element is on one layer at a time, so this call replaces the first layer; the check of the
  // stored face below expects the second.
  ASSERT_TRUE(builder.SetLayer(face, second).has_value());
  ASSERT_TRUE(builder.SetLayer(guide, first).has_value());
  const auto onDefinition = builder.SetLayer(definition, first);
  ASSERT_FALSE(onDefinition.has_value());
  EXPECT_EQ(onDefinition.error(), ModelError(ModelError::kInvalidOperation, "only drawing elements can be on a layer"));
  // The element handle is put together by hand around a vertex, so the compiler cannot rule the
  // call out and the check at run time has to.
  const auto onVertex =
      builder.SetLayer(DrawingElement(vertex.State(), vertex.Id(), EntityKind::Vertex), first);
  ASSERT_FALSE(onVertex.has_value());
  EXPECT_EQ(onVertex.error(), ModelError(ModelError::kInvalidOperation, "only drawing elements can be on a layer"));

  // Everything so far was refused at once; the build is still clean.
  {
    const auto state = root.State().lock();
    EXPECT_EQ(state->RecordAt(face.Id()).As<detail::FaceData>().Layer(), second.Id());
    EXPECT_EQ(state->RecordAt(guide.Id()).As<detail::GuideData>().layer, first.Id());
  }

  const auto foreign = builder.SetLayer(face, foreignLayer);
  ASSERT_FALSE(foreign.has_value());
  // The caller gets this text at once, while Finish reports the same fault in the wording used for
  // foreign references and names the layer's id.
  EXPECT_EQ(foreign.error(), ModelError(ModelError::kInvalidEntity, "layer and element must belong to this builder"));
  const auto result = builder.Finish();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), ModelError(ModelError::kInvalidEntity, "element layer uses an entity from another model",
                                       {foreignLayer.Id()}, {}));
}

// Parts are made from the inside out, edge uses before their loop and loops before their face. The
// links from a part to its owner can therefore be filled in only when the owner is added, and this
// test checks that they are.
TEST(ModelBuilder, FacesAndLoopsLinkBackToTheirParts) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Loop outer = AddLoopOf(builder, root, Rectangle(0, 0, 4, 4, 0));
  const Loop hole = AddLoopOf(builder, root, Rectangle(1, 1, 2, 2, 0));
  const std::vector<Loop> loops{outer, hole};
  // The order of the loops matters: the outline comes first and holes follow, and the face keeps
  // them in the order given.
  const Face face = builder.AddFace(root, loops, std::nullopt, model::Visibility::Hidden, std::nullopt);
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;

  const auto& faceData = PayloadOf<detail::FaceData>(*model, face);
  EXPECT_EQ(faceData.loops, (std::vector<EntityId>{outer.Id(), hole.Id()}));
  EXPECT_TRUE(faceData.hidden);
  for (const Loop& loop : loops) {
    const auto& loopData = PayloadOf<detail::LoopData>(*model, loop);
    EXPECT_EQ(loopData.face, face.Id());
    ASSERT_EQ(loopData.edge_uses.size(), 4u);
    for (EntityId use : loopData.edge_uses) {
      const auto& useData = model->State()->RecordAt(use).As<detail::EdgeUseData>();
      EXPECT_EQ(useData.loop, loop.Id());
      // A use refers to its face directly as well as to its loop. The face did not exist when the
      // use was added to the loop, so AddFace has to reach through both loops to all eight uses.
      EXPECT_EQ(useData.face, face.Id());
    }
  }
  EXPECT_EQ(model->State()->contexts[0].faces, std::vector<EntityId>{face.Id()});
}

// An edge records a single curve. When a second curve takes the edge, the edge's link moves to it,
// while the first curve's list is left alone.
TEST(ModelBuilder, ANewCurveTakesItsEdgesOver) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Vertex a = builder.AddVertex(root, {0, 0, 0});
  const Vertex b = builder.AddVertex(root, {1, 0, 0});
  const Vertex c = builder.AddVertex(root, {2, 1, 0});
  const std::vector<Edge> edges{builder.AddEdge(root, a, b, std::nullopt, {}),
                                builder.AddEdge(root, b, c, std::nullopt, {})};
  const Curve first = builder.AddCurve(root, edges);
  // The span starts at the second edge and has length one, so the arc takes only that edge and the
  // first edge stays with the earlier curve.
  const ArcCurve arc = builder.AddArcCurve(root, std::span<const Edge>(&edges[1], 1), {1, 1, 0},
                                           1.0, {0, 0, 1}, {1, 0, 0}, 0.0, 1.5, false);
  const auto state = root.State().lock();
  EXPECT_EQ(state->RecordAt(edges[0].Id()).As<detail::EdgeData>().Curve(), first.Id());
  EXPECT_EQ(state->RecordAt(edges[1].Id()).As<detail::EdgeData>().Curve(), arc.Id());
  // The earlier curve keeps its own list.
  EXPECT_EQ(state->RecordAt(first.Id()).As<detail::CurveData>().edges.size(), 2u);
  const auto& arcData = state->RecordAt(arc.Id()).As<detail::ArcCurveData>();
  EXPECT_EQ(arcData.end_angle, 1.5);
  EXPECT_EQ(arc.Kind(), EntityKind::ArcCurve);
  // Arc curves share the context's curve list with plain ones, in the order they were added.
  EXPECT_EQ(state->contexts[0].curves, (std::vector<EntityId>{first.Id(), arc.Id()}));
}

// The offset is stored at right angles to the measured line. For the line (2, 0, 0) and the offset
// (1, 1, 0) the dot product is 2 and the squared length 4, so half the line, (1, 0, 0), is taken
// off and (0, 1, 0) remains.
TEST(ModelBuilder, DimensionOffsetLosesItsAlongComponent) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const LinearDimension slanted =
      builder.AddLinearDimension(root, {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, "", model::Visibility::Visible);
  // Both ends coincide, so there is no direction to project onto and the squared length to divide
  // by is zero. The offset is then kept as given.
  const LinearDimension coincident =
      builder.AddLinearDimension(root, {1, 1, 1}, {1, 1, 1}, {3, 4, 5}, "x", model::Visibility::Hidden);
  const auto state = root.State().lock();
  EXPECT_EQ(state->RecordAt(slanted.Id()).As<detail::DimensionData>().offset,
            (cgmath::Vector3<double>{0, 1, 0}));
  const auto& kept = state->RecordAt(coincident.Id()).As<detail::DimensionData>();
  EXPECT_EQ(kept.offset, (cgmath::Vector3<double>{3, 4, 5}));
  EXPECT_EQ(kept.text, "x");
  EXPECT_TRUE(kept.hidden);
  EXPECT_EQ(state->contexts[0].annotations, (std::vector<EntityId>{slanted.Id(), coincident.Id()}));
}

// An edge from a vertex to itself is made without complaint, because geometry is checked only at
// Finish. The error names the edge, whose handle has to stay valid so that the caller can look it
// up.
TEST(ModelBuilder, FinishValidatesAndKeepsAnInvalidState) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Vertex a = builder.AddVertex(root, {0, 0, 0});
  const Edge loopEdge = builder.AddEdge(root, a, a, std::nullopt, {});
  const auto first = builder.Finish();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().code, ModelError::kGeometry);
  EXPECT_FALSE(first.error().entities.empty());
  EXPECT_EQ(first.error().entities[0], loopEdge.Id());
  EXPECT_TRUE(loopEdge.IsValid());
  // The failed validation left the state unchanged, so running it again gives an equal error.
  const auto second = builder.Finish();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), first.error());
}

// The count is of faces that were rewritten. A hole strictly inside its outline needs no change,
// so the result is 0, and the builder stays open for more settings and entities.
TEST(ModelBuilder, NormalizeFacesCountsNothingOnCleanFaces) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  AddPolygonFace(builder, root, Rectangle(0, 0, 4, 4, 0), {Rectangle(1, 1, 2, 2, 0)});
  const auto changed = builder.NormalizeFaces();
  ASSERT_TRUE(changed.has_value()) << changed.error().message;
  EXPECT_EQ(*changed, 0u);
  ASSERT_TRUE(builder.SetScenes({NamedScene("after")}).has_value());
  // Entities added after normalising are still listed and owned after Finish.
  const Vertex late = builder.AddVertex(root, {7, 7, 7});
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;
  // This vertex was added after the faces were normalised, so the owner table must take it in by
  // the time Finish returns; a table left from the earlier step would lack it.
  EXPECT_EQ(model->State()->FindOwnerContext(late.Id()), 0u);
}

// The holes cover 2 to 5 and 4 to 7 on both axes, so they share the square from 4 to 5.
// Normalising joins them into one hole under the same face id.
TEST(ModelBuilder, NormalizeFacesRewritesOverlappingHolesBeforeFinish) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Face face = AddPolygonFace(builder, root, Rectangle(0, 0, 10, 10, 0),
                                   {Rectangle(2, 2, 5, 5, 0), Rectangle(4, 4, 7, 7, 0)});
  // The complete hole check refuses the overlap, so the model cannot be finished as it is.
  const auto refused = builder.Finish();
  ASSERT_FALSE(refused.has_value());
  const auto changed = builder.NormalizeFaces();
  ASSERT_TRUE(changed.has_value()) << changed.error().message;
  // One face changed, although two of its holes were involved.
  EXPECT_EQ(*changed, 1u);
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;
  // The face began with an outline and two holes, three loops in all; the joined hole leaves two.
  EXPECT_EQ(PayloadOf<detail::FaceData>(*model, face).loops.size(), 2u);
  EXPECT_FALSE(model->CanUndo());
}

TEST(ModelBuilder, TexturesAndContainersAreStoredAsGiven) {
  ModelBuilder builder = MakeBuilder();
  ImageTexture texture;
  // Three arbitrary bytes serve as the image. The test compares them as stored data and does not
  // need them to form a picture.
  texture.image = {1, 2, 3};
  texture.width = 0.5;
  const Material material = builder.AddMaterial("brick", Color{0.5f, 0.25f, 0, 1}, texture);
  const ComponentDefinition definition = builder.AddDefinition("d", {});
  const auto transformation = cgmath::Affine3<double>::Translation({1, 2, 3});
  const ComponentInstance instance = builder.AddComponentInstance(
      builder.RootContext(), "inst", definition, transformation, material, model::Visibility::Hidden);
  // The instance already exists at this point. The flag belongs to the definition, so it can be
  // set after instances refer to it.
  builder.SetFacingCamera(definition, true);
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;
  const auto& materialData = PayloadOf<detail::MaterialData>(*model, material);
  // The material holds its texture through a pointer, which must be checked before the comparison
  // by value in the next step.
  ASSERT_NE(materialData.texture, nullptr);
  EXPECT_EQ(*materialData.texture, texture);
  const auto& container = PayloadOf<detail::ContainerData>(*model, instance);
  EXPECT_EQ(container.name, "inst");
  EXPECT_EQ(container.definition, definition.Id());
  EXPECT_EQ(container.transformation, transformation);
  EXPECT_EQ(container.material, material.Id());
  EXPECT_TRUE(container.hidden);
  EXPECT_TRUE(PayloadOf<detail::DefinitionData>(*model, definition).faces_camera);
  EXPECT_EQ(instance.Kind(), EntityKind::ComponentInstance);
}

// Counts read from a file are not trusted: none of these may allocate beyond what the input
// can describe, and the page count must not wrap.
TEST(ModelBuilder, ForgedCountsReserveNoMoreThanTheInputCanHold) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // All eight counts are at the maximum, so adding any two of them already wraps around in 64
  // bits.
  const ContextReservation huge{kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax};
  struct Case {
    const char* name;
    // The first three are the claimed counts, passed to the constructor in this order. The
    // capacity is the number of entries the input could really describe, and it limits the
    // reservations however large the claims are.
    std::uint64_t definitions, materials, others, capacity;
  };
  // In the second row 2048 + (2^64 - 1024) comes to 2^64 + 1024, which wraps to 1024. A plain sum
  // would look honest and reserve one page, whereas the capacity of 4096 allows four.
  const Case cases[] = {
      {"all at the maximum", kMax, kMax, kMax, 4096},
      {"sum wraps to a small number", 2048, 0, kMax - 1023, 4096},
      {"default capacity", kMax, kMax, kMax, ModelBuilder::kDefaultReservationCapacity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder(LengthUnit::Metres, c.definitions, c.materials, c.others, huge,
                         c.capacity);
    // Each definition claims from the same budget.
    for (int i = 0; i < 3; ++i) builder.AddDefinition("d", huge);
    auto model = builder.Finish();
    ASSERT_TRUE(model.has_value()) << model.error().message;
    const detail::ModelState& state = *model->State();
    // Adds up what was really reserved: the model's own lists here, then every list of each
    // context through the table of member pointers. The sum is needed because the limit holds for
    // all of them together.
    std::uint64_t reserved = state.definitions.capacity() + state.materials.capacity();
    for (const auto& contents : state.contexts) {
      for (const auto& list : detail::kContextLists) {
        reserved += (contents.*(list.member)).capacity();
      }
    }
    EXPECT_LE(reserved, c.capacity + 3);  // the three definitions themselves may grow the list
    // The counts add up to more than the input can hold: exactly its pages are reserved.
    // A wrapped sum would reserve one or two.
    EXPECT_EQ(state.entity_table.PageCapacity(), c.capacity / 1024);
  }
}

// The counterpart of the forged counts: claims that fit the capacity must not be cut down. The
// checks are lower bounds because a vector may reserve more than it was asked for.
TEST(ModelBuilder, HonestCountsAreReservedWhole) {
  const ContextReservation root{10, 20, 3, 40, 10, 10, 2, 1};
  ModelBuilder builder(LengthUnit::Metres, 5, 6, 2000, root);
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value());
  const detail::ModelState& state = *model->State();
  const detail::DrawingContextData& contents = state.contexts[0];
  EXPECT_GE(state.definitions.capacity(), 5u);
  EXPECT_GE(state.materials.capacity(), 6u);
  // The entity total is 5 + 6 + 2000 = 2011, which needs two pages of 1024 records.
  EXPECT_GE(state.entity_table.PageCapacity(), 2u);
  EXPECT_GE(contents.vertices.capacity(), 10u);
  EXPECT_GE(contents.edge_uses.capacity(), 40u);
  EXPECT_GE(contents.groups.capacity(), 1u);
  // The element list has no count of its own in the reservation. Its size follows from the kinds
  // that are listed as elements: 20 + 10 + 2 + 1 = 33.
  EXPECT_GE(contents.elements.capacity(), 20u + 10u + 2u + 1u);
}

// A successful Finish ends the builder's life, unlike a failed one. Any later use is a programming
// error that stops the process, so it has to be tested in a child process.
TEST(ModelBuilderDeathTest, UseAfterASuccessfulFinishStops) {
  // In this style googletest starts the test binary afresh for the child instead of only forking,
  // which keeps the test reliable when other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ModelBuilder builder = MakeBuilder();
  ASSERT_TRUE(builder.Finish().has_value());
  // EXPECT_DEATH matches its pattern against the child's standard error, so the log is sent there
  // before the call. The default Entities refers to no model, so the check for a finished builder
  // has to come before the context is looked at.
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        builder.AddVertex(Entities(), {0, 0, 0});
      },
      "the model builder was used after Finish");
}

}  // namespace
}  // namespace model
