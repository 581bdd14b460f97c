// The Clean Up plugin on a model with something of every kind to clean: what the alert says
// line by line, what is left of the model, the one undo step, the single-step commands, the
// options dialog and a model with nothing to clean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInRun.h"

namespace {

using scripting_testing::AddMesh;
using scripting_testing::BoxOf;
using scripting_testing::TestMesh;

TestMesh Square(double x0, double y0, double x1, double y1, double z) {
  return {{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, {{0, 1, 2, 3}}};
}

class CleanupPluginTest : public scripting_testing::BuiltInRunTest {
 protected:
  /// Two coplanar squares sharing an edge, a square whose top edge starts a curve that runs on
  /// into the open, a loose edge, a hidden triangle, a red face, a red twin used only inside a
  /// placed component, a textured red face, and a definition nothing places.
  void BuildMessyModel() {
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    const model::Entities root = builder.RootContext();
    const model::Material red = builder.AddMaterial("Red", {1, 0, 0, 1}, std::nullopt);
    const model::Material twin = builder.AddMaterial("Red again", {1, 0, 0, 1}, std::nullopt);
    const model::Material textured =
        builder.AddMaterial("Red brick", {1, 0, 0, 1}, model::ImageTexture{{1, 2, 3}, 1.0, 1.0});
    AddMesh(builder, root, {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 4, 5}, {1, 2, 3, 4}}});
    // The square's top edge and a stray edge after it form one curve.
    const model::Vertex c0 = builder.AddVertex(root, {3, 0, 0});
    const model::Vertex c1 = builder.AddVertex(root, {4, 0, 0});
    const model::Vertex c2 = builder.AddVertex(root, {4, 1, 0});
    const model::Vertex c3 = builder.AddVertex(root, {3, 1, 0});
    const model::Vertex tail = builder.AddVertex(root, {5, 2, 0});
    const model::Edge sides[] = {builder.AddEdge(root, c0, c1, std::nullopt, {}),
                                 builder.AddEdge(root, c1, c2, std::nullopt, {}),
                                 builder.AddEdge(root, c2, c3, std::nullopt, {}),
                                 builder.AddEdge(root, c3, c0, std::nullopt, {})};
    const model::Edge onward = builder.AddEdge(root, c3, tail, std::nullopt, {});
    std::vector<model::EdgeUse> uses;
    for (const model::Edge& side : sides) uses.push_back(builder.AddEdgeUse(root, side, model::UseDirection::Forward));
    const std::vector<model::Loop> loops{builder.AddLoop(root, uses)};
    builder.AddFace(root, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
    const model::Edge curveEdges[] = {sides[1], sides[2], onward};
    builder.AddCurve(root, curveEdges);
    // A square whose bottom edge is split in two by a vertex.
    AddMesh(builder, root, {{{0, 10, 0}, {0.5, 10, 0}, {1, 10, 0}, {1, 11, 0}, {0, 11, 0}}, {{0, 1, 2, 3, 4}}});
    // A loose edge.
    builder.AddEdge(root, builder.AddVertex(root, {0, 5, 0}), builder.AddVertex(root, {1, 5, 0}), std::nullopt, {});
    // A hidden triangle.
    const std::vector<model::Face> hidden = AddMesh(builder, root, {{{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, {{0, 1, 2}}});
    (void)hidden;
    AddMesh(builder, root, Square(10, 0, 11, 1, 0), red);
    AddMesh(builder, root, Square(12, 0, 13, 1, 0), textured);
    const model::ComponentDefinition placed = builder.AddDefinition("Placed", {});
    AddMesh(builder, placed.Entities(), Square(0, 0, 1, 1, 0), twin);
    builder.AddComponentInstance(root, "", placed, cgmath::Affine3<double>::Translation({20, 0, 0}), std::nullopt,
                                 model::Visibility::Visible);
    const model::ComponentDefinition unused = builder.AddDefinition("Unused", {});
    AddMesh(builder, unused.Entities(), BoxOf({0, 0, 0}, {1, 1, 1}));
    hiddenTriangle_ = hidden.front();
    Open(builder, {"cleanup"});
    // Hidden through the API, as a user would hide it.
    ASSERT_EQ(Probe("model.operation('Hide', () => { model.findEntity(" +
                    std::to_string(hiddenTriangle_.Id().GetValue()) + ").hidden = true; }); return true;"),
              "true");
  }

  /// The visible faces' total area in every context, the materials' names, the definitions'
  /// names, and whether the curve's stray edge is still there.
  std::string Summary() {
    return Probe(R"js(
      const drawn = [model.entities, ...model.entities.ofType('ComponentInstance').map((i) => i.definition.entities)];
      let area = 0;
      for (const entities of drawn) for (const f of entities.ofType('Face')) if (!f.hidden) area += f.area;
      const onward = model.entities.ofType('Edge').some((e) => e.start.position.equals([3, 1, 0]) && e.end.position.equals([5, 2, 0]));
      return { area, materials: model.materials.map((m) => m.name), definitions: model.definitions.map((d) => d.name),
        edges: model.entities.ofType('Edge').length, onward };
    )js");
  }

  /// The texts of the open alert's widgets.
  std::vector<std::string> AlertTexts() {
    plugins_.BeginFrame();
    (void)plugins_.DrawSurfaces(*document_, {}, Limited(5000));
    std::vector<std::string> texts;
    for (const scripting::PluginSurface& surface : Record("cleanup").status.surfaces) {
      if (surface.id != "plenora.alert" || !surface.open || !surface.widgets) continue;
      EXPECT_EQ(surface.title, "Clean Up");
      for (const plugincontract::PluginWidget& widget : *surface.widgets) {
        if (widget.kind == plugincontract::PluginWidgetKind::Text) texts.push_back(widget.text);
      }
    }
    return texts;
  }

  model::Face hiddenTriangle_;
};

TEST_F(CleanupPluginTest, EveryStepInOneUndoStepWithItsCounts) {
  BuildMessyModel();
  SetOption("cleanup", "options", {{"eraseHidden", true}, {"mergeMaterials", true}});
  const std::string before = LiveDump();
  ASSERT_EQ(Summary(),
            R"({"area":7,"materials":["Red","Red again","Red brick"],"definitions":["Placed","Unused"],"edges":29,"onward":true})");

  ASSERT_EQ(Run("cleanup", "clean-again"), std::nullopt);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Hidden elements erased: 1\n"
                                                   "Components purged: 1\n"
                                                   "Materials merged: 1\n"
                                                   "Edges between coplanar faces erased: 1\n"
                                                   "Stray edges erased: 4\n"
                                                   "Split edges repaired: 1"});
  // The visible area stays; the twin and the unused definition go; the curve's stray edge
  // stays with its curve; the textured material is not merged.
  EXPECT_EQ(Summary(),
            R"({"area":7,"materials":["Red","Red brick"],"definitions":["Placed"],"edges":21,"onward":true})");
  EXPECT_EQ(Probe("return model.definitions[0].entities.ofType('Face')[0].material.name;"), R"("Red")");
  // The options used were kept for the next run.
  EXPECT_EQ(Record("cleanup").settings.value["options"]["eraseHidden"], true);
  EXPECT_EQ(Record("cleanup").settings.value["options"]["purge"], true);

  UndoStep("Clean Up");
  EXPECT_EQ(LiveDump(), before);
}

TEST_F(CleanupPluginTest, SingleStepsWorkAloneInTheActiveContextAndSayWhatTheyDid) {
  BuildMessyModel();
  struct Step {
    const char* command;
    const char* message;
  };
  // Each from the same starting model; the materials merge across the model whatever the scope.
  const std::vector<Step> steps = {
      {"purge", "Components purged: 1"},
      {"merge-faces", "Edges between coplanar faces erased: 1"},
      {"merge-materials", "Materials merged: 1"},
      {"repair-edges", "Split edges repaired: 1"},
      {"stray-edges", "Stray edges erased: 1"},
      {"erase-hidden", "Hidden elements erased: 1"},
  };
  const std::string before = LiveDump();
  const std::uint64_t steps0 = Model().GetUndoCount();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(RunShowing("cleanup", step.command), step.message);
    EXPECT_EQ(Model().GetUndoCount(), steps0 + 1);
    UndoStep("Clean Up");
    EXPECT_EQ(LiveDump(), before);
  }
  // Nothing to do in the active context: the step says so.
  ASSERT_EQ(Run("cleanup", "repair-edges"), std::nullopt);
  EXPECT_EQ(RunShowing("cleanup", "repair-edges"), "The model was already clean.");
}

TEST_F(CleanupPluginTest, TheDialogCleansWithItsOptionsAndACleanModelSaysSo) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  AddMesh(builder, builder.RootContext(), BoxOf({0, 0, 0}, {1, 1, 1}));
  Open(builder, {"cleanup"});
  const std::string before = LiveDump();
  ASSERT_EQ(Run("cleanup", "clean"), std::nullopt);
  const scripting::PluginSurface* dialog = OpenSurface("cleanup", "options");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->modal);
  EXPECT_EQ(dialog->title, "Clean Up");
  Click("cleanup", "options", "Clean Up");
  EXPECT_EQ(OpenSurface("cleanup", "options"), nullptr);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"The model was already clean."});
  EXPECT_EQ(LiveDump(), before);
  // The defaults were what the dialog started from and what was stored.
  EXPECT_EQ(Record("cleanup").settings.value["options"],
            nlohmann::json::parse(R"({"scope":"Whole model","purge":true,"eraseHidden":false,"mergeFaces":true,
              "ignoreMaterials":false,"mergeMaterials":false,"repairEdges":true,"strayEdges":true,"smoothAngle":0})"));
}

}  // namespace
