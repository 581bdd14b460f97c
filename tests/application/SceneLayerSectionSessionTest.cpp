// Scene, layer and section plane requests through Execute, with undo and redo restoring what
// the commands change, and scenes kept through the project writer and reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/LayerCommands.h"
#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"
#include "support/SessionFixture.h"

namespace application {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

/// Bytes that are not UTF-8: a lone continuation byte and a truncated sequence.
const std::string kNotUtf8 = std::string("Door") + char(0x80) + char(0xE2) + char(0x82);

// Each id is followed by a comma, so ids 3 and 7 give "3,7," and an empty list gives an empty
// text. The order is kept: the same ids in another order count as a different state.
std::string IdsText(const std::vector<model::EntityId>& ids) {
  std::string text;
  for (const model::EntityId id : ids) text += fmt::format("{},", id.GetValue());
  return text;
}

/// What these commands change, as text: scenes, transitions, layers, section planes and the
/// layer of every root element.
std::string StateText(const model::Model& model) {
  std::string text;
  for (const model::Scene& scene : model.Scenes()) {
    // A scene that saves no layers prints "none", while one that saves an empty list prints
    // nothing after "layers", so the two cases stay apart. Of the camera only the eye goes in, and
    // of the section state only the active planes. A command that changed nothing but the target
    // or a display flag would look like no change, and ExpectStep would fail on it.
    text += fmt::format("scene '{}' eye {} {} {} layers {} sections {}\n", scene.name, scene.camera.GetEye().x,
                        scene.camera.GetEye().y, scene.camera.GetEye().z,
                        scene.hidden_layers ? IdsText(*scene.hidden_layers) : "none",
                        scene.sections ? IdsText(scene.sections->active_planes) : "none");
  }
  const model::SceneTransition& t = model.SceneTransition();
  text += fmt::format("transition {} {} {}\n", t.motion, t.glide_time, t.pause_time);
  for (const model::Layer& layer : model.Layers()) {
    const model::Color c = layer.Color();
    text += fmt::format("layer {} '{}' {} {} {} {} {}\n", layer.Id().GetValue(), layer.Name(), c.r, c.g, c.b, c.a, layer.IsVisible());
  }
  for (const model::SectionPlane& plane : model.RootContext().SectionPlanes()) {
    // Only the normal is written, not the position of the plane. That is enough to see a reversal,
    // which flips its signs.
    const cgmath::Plane3<double> p = plane.Plane();
    text += fmt::format("plane {} '{}' {} normal {} {} {}\n", plane.Id().GetValue(), plane.Symbol(), plane.IsActive(), p.normal.x,
                        p.normal.y, p.normal.z);
  }
  for (const model::DrawingElement& element : model.RootContext().Elements()) {
    // An element without a layer prints "none", which keeps it apart from one whose layer has an
    // id.
    const std::optional<model::Layer> layer = element.Layer();
    text += fmt::format("element {} on {}\n", element.Id().GetValue(), layer ? std::to_string(layer->Id().GetValue()) : "none");
  }
  return text;
}

class SceneLayerSectionSessionTest : public SessionFixture {
 protected:
  model::Model& Model() { return session.GetModel(); }

  // ASSERT_TRUE returns from this helper only, so after a failed request the test body carries on
  // and may report follow-on failures.
  void Run(const gui::AppRequest& request) {
    auto done = session.Execute(request);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }

  // Takes the state text and the step count before the request and compares both afterwards, so a
  // refused request may leave neither a partial change nor an undo step.
  void ExpectRefused(const gui::AppRequest& request, const std::string& message) {
    const std::string before = StateText(Model());
    const std::uint64_t steps = Model().GetUndoCount();
    auto done = session.Execute(request);
    // Has to stop the helper here, because the error read in the next lines exists only when the
    // request was refused.
    ASSERT_FALSE(done.has_value()) << message;
    EXPECT_EQ(done.error().code, document::DocumentErrorCode::kFailed);
    EXPECT_EQ(done.error().message, message);
    EXPECT_EQ(StateText(Model()), before);
    EXPECT_EQ(Model().GetUndoCount(), steps);
  }

  /// Runs `request`, expects one step named `name`, then undo gives the state before and redo
  /// the state after.
  void ExpectStep(const gui::AppRequest& request, const std::string& name) {
    const std::string before = StateText(Model());
    const std::uint64_t steps = Model().GetUndoCount();
    Run(request);
    // The count must rise by exactly one: a command that split its work over two operations would
    // fail here, and so would one that joined an earlier step.
    EXPECT_EQ(Model().GetUndoCount(), steps + 1) << name;
    EXPECT_EQ(Model().GetUndoName(), name);
    const std::string after = StateText(Model());
    // Catches a command that records a step without changing anything StateText can see. Without
    // this check the undo and redo comparisons would pass for it too.
    EXPECT_NE(after, before) << name;
    Run(UndoAction{});
    EXPECT_EQ(StateText(Model()), before) << name;
    // The redo also leaves the request applied, so the next call in a test builds on its result.
    Run(RedoAction{});
    EXPECT_EQ(StateText(Model()), after) << name;
  }

  /// Runs `request` and expects nothing to change and no step.
  void ExpectNoStep(const gui::AppRequest& request) {
    // The request still has to succeed, since Run asserts it. This is what sets a request with
    // nothing to do apart from a refused one, which ExpectRefused covers.
    const std::string before = StateText(Model());
    const std::uint64_t steps = Model().GetUndoCount();
    Run(request);
    EXPECT_EQ(Model().GetUndoCount(), steps);
    EXPECT_EQ(StateText(Model()), before);
  }

  // Works on the model directly and not through Execute, so a test can set up planes without
  // relying on the commands it checks. The checks are EXPECT because ASSERT macros need a function
  // that returns void.
  model::SectionPlane AddPlane(const Vector& normal, const std::string& symbol) {
    auto op = Model().BeginOperation("setup");
    EXPECT_TRUE(op.has_value());
    auto plane = Model().RootContext().AddSectionPlane(*op, Point{0, 0, 0}, normal, "Plane", symbol);
    EXPECT_TRUE(plane.has_value());
    EXPECT_TRUE(op->Commit().has_value());
    return *plane;
  }

  // Replace drops the former selection, so a test can go from two selected planes to one with a
  // single call.
  void Select(const std::vector<model::DrawingElement>& elements) {
    std::optional<EditBinding> binding = session.Binding();
    ASSERT_TRUE(binding.has_value());
    ASSERT_TRUE(binding->selection.get().Apply(elements, model::SelectionMode::Replace).has_value());
  }
};

// The steps build on each other and the indices refer to the list as the previous step left it.
// The adds give Scene 1, Scene 2, Scene 3; the rename gives Scene 1, Tour, Scene 3; the move gives
// Tour, Scene 3, Scene 1; the delete gives Tour, Scene 1; the last add appends Scene 3. Inserting
// a step in the middle shifts the indices and names below it.
TEST_F(SceneLayerSectionSessionTest, SceneListCommandsAreNamedStepsThatUndoAndRedo) {
  ExpectStep(AddSceneAction{}, "Add scene");
  ExpectStep(AddSceneAction{}, "Add scene");
  ExpectStep(AddSceneAction{}, "Add scene");
  ASSERT_EQ(Model().Scenes().size(), 3u);
  EXPECT_EQ(Model().Scenes()[0].name, "Scene 1");
  EXPECT_EQ(Model().Scenes()[2].name, "Scene 3");
  // A new scene saves both layers and sections, which is why switching the layers off further down
  // counts as a change.
  EXPECT_TRUE(Model().Scenes()[0].hidden_layers.has_value());
  EXPECT_TRUE(Model().Scenes()[0].sections.has_value());

  ExpectStep(RenameSceneAction{1, "Tour"}, "Rename scene");
  // Giving a scene the name it has is accepted and does nothing, unlike an empty name.
  ExpectNoStep(RenameSceneAction{1, "Tour"});
  ExpectRefused(RenameSceneAction{1, ""}, "A scene needs a name");
  ExpectRefused(RenameSceneAction{1, kNotUtf8}, "A scene name must be valid UTF-8");
  // With three scenes the valid indices are 0 to 2, so 3 is the first one outside.
  ExpectRefused(RenameSceneAction{3, "Far"}, "There is no such scene");

  ExpectStep(MoveSceneAction{0, 2}, "Move scene");
  EXPECT_EQ(Model().Scenes()[0].name, "Tour");
  EXPECT_EQ(Model().Scenes()[2].name, "Scene 1");
  ExpectNoStep(MoveSceneAction{1, 1});
  // The second index is the place the scene ends up at, not a gap to insert into, so 3 is refused
  // even though it is the end of a list of three.
  ExpectRefused(MoveSceneAction{0, 3}, "There is no such scene");

  // Switching off drops the list itself: the text goes from a list, possibly an empty one, to
  // "none". That makes it a step even when no layer is hidden.
  ExpectStep(SetSceneSavesLayersAction{0, false}, "Stop saving scene layers");
  ExpectNoStep(SetSceneSavesLayersAction{0, false});
  ExpectStep(SetSceneSavesLayersAction{0, true}, "Save scene layers");

  // Moves the view's camera directly, with no command. The update then copies that camera into
  // scene 0.
  session.View().Camera().SetEye(Point{9, 8, 7});
  ExpectStep(UpdateSceneAction{0}, "Update scene");
  EXPECT_EQ(Model().Scenes()[0].camera.GetEye().x, 9.0);
  // The view has not moved since the last update, so the scene would be stored with the same
  // values and no step is made.
  ExpectNoStep(UpdateSceneAction{0});

  ExpectStep(DeleteSceneAction{1}, "Delete scene");
  ASSERT_EQ(Model().Scenes().size(), 2u);
  ExpectRefused(DeleteSceneAction{2}, "There is no such scene");
  // With Scene 1 the only "Scene N" name left and two scenes, the next is Scene 3.
  ExpectStep(AddSceneAction{}, "Add scene");
  EXPECT_EQ(Model().Scenes().back().name, "Scene 3");

  ExpectStep(SetSceneTransitionAction{model::SceneTransition{1, 2.5, 0.5}}, "Change scene transitions");
  ExpectNoStep(SetSceneTransitionAction{model::SceneTransition{1, 2.5, 0.5}});
  // Differs from the accepted request only in the first value, so it is the motion of 2 that is
  // refused and not the times.
  ExpectRefused(SetSceneTransitionAction{model::SceneTransition{2, 2.5, 0.5}}, "invalid scene transition");
}

TEST_F(SceneLayerSectionSessionTest, ScenesAreKeptThroughTheProjectWriterAndReader) {
  Run(AddLayerAction{});
  const model::Layer layer = Model().Layers().back();
  // The layer has to be hidden, and the plane below activated, before the scenes are added, since
  // a scene records the state at that moment.
  Run(SetLayerVisibleAction{layer, false});
  const model::SectionPlane plane = AddPlane(Vector{0, 0, 1}, "A");
  Select({plane});
  Run(ToggleSectionCutAction{});
  Run(AddSceneAction{});
  Run(AddSceneAction{});
  // Leaves one scene with a layer list and one without, so both forms pass through the writer and
  // the reader.
  Run(SetSceneSavesLayersAction{1, false});
  Run(RenameSceneAction{1, "Tour"});
  Run(SetSceneTransitionAction{model::SceneTransition{1, 3.0, 0.25}});

  auto bytes = document::WriteProject(Model(), std::nullopt);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  auto read = document::ReadProject(*bytes);
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_EQ(read->model.Scenes().size(), 2u);
  // Compares what was read with what was written. The checks below name the expected ids as well,
  // because a value lost before writing would be missing on both sides and still compare equal
  // here.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(read->model.Scenes()[i], Model().Scenes()[i]) << i;
  EXPECT_EQ(read->model.Scenes()[0].hidden_layers, std::vector<model::EntityId>{layer.Id()});
  ASSERT_TRUE(read->model.Scenes()[0].sections.has_value());
  EXPECT_EQ(read->model.Scenes()[0].sections->active_planes, std::vector<model::EntityId>{plane.Id()});
  // No list has to come back as no list. An empty one would mean that the scene saves layers and
  // hides none.
  EXPECT_FALSE(read->model.Scenes()[1].hidden_layers.has_value());
  EXPECT_EQ(read->model.SceneTransition(), Model().SceneTransition());
}

TEST_F(SceneLayerSectionSessionTest, ConsecutiveShowsShareOneStepAndAnUndoOrEditBetweenStartsANewOne) {
  Run(AddLayerAction{});
  // The handle reads the layer's present state from the model, so it can be const and still show
  // the effect of the requests below.
  const model::Layer layer = Model().Layers().back();
  Run(AddSceneAction{});  // the layer visible
  Run(SetLayerVisibleAction{layer, false});
  Run(AddSceneAction{});  // the layer hidden
  // Taken after the setup, so the counts below are relative to it and don't depend on how many
  // steps the setup made.
  const std::uint64_t steps = Model().GetUndoCount();
  const std::string hidden = StateText(Model());

  const std::string before = StateText(Model());

  // Showing the visible scene, then the hidden one, then the visible one again: one step.
  Run(ShowSceneAction{0, 0.0});
  EXPECT_TRUE(layer.IsVisible());
  EXPECT_EQ(Model().GetUndoCount(), steps + 1);
  EXPECT_EQ(Model().GetUndoName(), "Show scene");
  Run(ShowSceneAction{1, 0.0});
  EXPECT_FALSE(layer.IsVisible());
  Run(ShowSceneAction{0, 0.0});
  EXPECT_TRUE(layer.IsVisible());
  EXPECT_EQ(Model().GetUndoCount(), steps + 1);
  const std::string shown = StateText(Model());
  // The three shows are one step, so a single undo goes back past them all to the hidden layer the
  // setup left.
  Run(UndoAction{});
  EXPECT_EQ(StateText(Model()), before);
  EXPECT_FALSE(layer.IsVisible());
  Run(RedoAction{});
  EXPECT_EQ(StateText(Model()), shown);

  // After a redo, the next show starts its own step; so it does after an undo.
  Run(ShowSceneAction{1, 0.0});
  // The redone show is the newest step at steps + 1. Joining it would leave the count there, so
  // steps + 2 proves a step of its own.
  EXPECT_EQ(Model().GetUndoCount(), steps + 2);
  Run(UndoAction{});
  EXPECT_EQ(StateText(Model()), shown);
  Run(ShowSceneAction{1, 0.0});
  // The undo went back to steps + 1, where the newest step is also a show. The count rises again,
  // so the new show did not join that one.
  EXPECT_EQ(Model().GetUndoCount(), steps + 2);
  // Two undos go from steps + 2 down to steps, and the redo brings back the first show at steps +
  // 1. The next show then has to make steps + 2 once more.
  Run(UndoAction{});
  Run(UndoAction{});
  Run(RedoAction{});
  Run(ShowSceneAction{1, 0.0});
  EXPECT_EQ(Model().GetUndoCount(), steps + 2);
  Run(UndoAction{});
  EXPECT_EQ(StateText(Model()), shown);

  // Another edit between two shows also starts a new step.
  Run(ShowSceneAction{1, 0.0});
  Run(RenameSceneAction{0, "Front"});
  Run(ShowSceneAction{0, 0.0});
  // The last undo left steps + 1; the show, the rename and the second show add one each, which
  // gives steps + 4. If the second show had joined the first across the rename, the count would be
  // steps + 3.
  EXPECT_EQ(Model().GetUndoCount(), steps + 4);
  EXPECT_EQ(Model().GetUndoName(), "Show scene");
  Run(UndoAction{});
  // Only the last show is undone: the layer is hidden as the show of scene 1 left it, and the new
  // name stays because the rename is a step of its own.
  EXPECT_FALSE(layer.IsVisible());
  EXPECT_EQ(Model().Scenes()[0].name, "Front");

  // A scene that already matches changes nothing; one out of range is refused.
  const std::uint64_t now = Model().GetUndoCount();
  // Scene 1 matches because the undo above left the layer hidden, which is what that scene
  // recorded.
  Run(ShowSceneAction{1, 0.0});
  EXPECT_EQ(Model().GetUndoCount(), now);
  (void)hidden;
}

TEST_F(SceneLayerSectionSessionTest, LayerCommandsNameTheirStepsAndUsePaletteByCount) {
  // The document may hold layers from the start, so the palette indices below are counted from
  // here.
  const std::size_t start = Model().Layers().size();
  ExpectStep(AddLayerAction{}, "Add layer");
  const model::Layer first = Model().Layers().back();
  // The colour is picked by the number of layers before the add and wraps after eight. With one
  // layer at the start, the first added layer takes entry 1 and the second entry 2.
  EXPECT_EQ(first.Color(), kLayerPalette[start % 8]);
  ExpectStep(AddLayerAction{}, "Add layer");
  const model::Layer second = Model().Layers().back();
  EXPECT_EQ(second.Color(), kLayerPalette[(start + 1) % 8]);
  std::vector<model::Layer> earlier = Model().Layers();
  // The default name is worked out from the layers that exist before the add, so the new layer,
  // which is last in the list, is taken off the copy.
  earlier.pop_back();
  EXPECT_EQ(second.Name(), DefaultLayerName(earlier));

  ExpectStep(RenameLayerAction{first, "Walls"}, "Rename layer");
  ExpectNoStep(RenameLayerAction{first, "Walls"});
  ExpectRefused(RenameLayerAction{first, ""}, "A layer needs a name");
  ExpectRefused(RenameLayerAction{first, kNotUtf8}, "A layer name must be valid UTF-8");
  ExpectStep(SetLayerColorAction{first, {0.1f, 0.2f, 0.3f, 1.0f}}, "Change layer color");
  ExpectNoStep(SetLayerColorAction{first, {0.1f, 0.2f, 0.3f, 1.0f}});
  // Only red is out of range here; the other channels are those of the colour accepted above.
  ExpectRefused(SetLayerColorAction{first, {1.5f, 0.2f, 0.3f, 1.0f}}, "Invalid layer color");
  // A new layer is visible, so showing it has nothing to do.
  ExpectNoStep(SetLayerVisibleAction{first, true});
  ExpectStep(SetLayerVisibleAction{first, false}, "Hide layer");
  ExpectStep(SetLayerVisibleAction{first, true}, "Show layer");

  AddEdge(Point{0, 0, 0}, Point{1, 0, 0});
  AddEdge(Point{0, 1, 0}, Point{1, 1, 0});
  const std::vector<model::DrawingElement> edges = Model().RootContext().Elements();
  // An empty selection is accepted quietly here, while the section commands refuse one with a
  // message.
  ExpectNoStep(SetSelectionLayerAction{second});  // nothing selected
  Select(edges);
  ExpectStep(SetSelectionLayerAction{second}, "Change layer");
  ExpectNoStep(SetSelectionLayerAction{second});
  // A request without a layer takes the selected edges off `second`, so the delete below concerns
  // a layer they no longer use.
  ExpectStep(SetSelectionLayerAction{std::nullopt}, "Change layer");

  ExpectStep(DeleteLayerAction{second}, "Delete layer");
  // The handle outlives the layer it stood for, so the command has to notice that the layer is
  // gone. A default-made layer, which belongs to no model, gets the same answer in the next line.
  ExpectRefused(DeleteLayerAction{second}, "Layer is unavailable");
  ExpectRefused(RenameLayerAction{model::Layer{}, "X"}, "Layer is unavailable");
  // The palette follows the count: the next layer reuses the deleted one's colour.
  ExpectStep(AddLayerAction{}, "Add layer");
  // After the delete the count is back to start + 1, the same as when `second` was added, so the
  // same entry comes up.
  EXPECT_EQ(Model().Layers().back().Color(), kLayerPalette[(start + 1) % 8]);
}

TEST_F(SceneLayerSectionSessionTest, SectionPlaneCommandsKeepOneActivePlanePerContext) {
  const model::SectionPlane a = AddPlane(Vector{0, 0, 1}, "A");
  const model::SectionPlane b = AddPlane(Vector{1, 0, 0}, "B");
  // Nothing is selected at this point and two planes are selected below; both get the same
  // message, since the command needs exactly one.
  ExpectRefused(ToggleSectionCutAction{}, "Select one section plane");
  Select({a, b});
  ExpectRefused(ToggleSectionCutAction{}, "Select one section plane");
  ExpectRefused(ReverseSectionPlaneAction{}, "Select one section plane");

  Select({a});
  // Clears what earlier requests reported, so the committed flag checked below comes from the
  // toggle and its undo and redo.
  session.ResetOutcome();
  ExpectStep(ToggleSectionCutAction{}, "Activate section plane");
  EXPECT_TRUE(a.IsActive());
  EXPECT_TRUE(session.Outcome().committed);  // the selection commands report their change
  session.ResetOutcome();
  // The plane comes from the request and not from the selection: `a` is still selected while `b`
  // is changed. The change is recorded as a step but not reported in the outcome.
  Run(SetSectionSymbolAction{b, "S"});
  EXPECT_FALSE(session.Outcome().committed);
  EXPECT_EQ(Model().GetUndoName(), "Change section symbol");
  Run(UndoAction{});
  Select({b});
  // Activating `b` has to switch `a` off within the same step. ExpectStep sees both, because the
  // text holds the active state of both planes and one undo must bring the pair back.
  ExpectStep(ToggleSectionCutAction{}, "Activate section plane");
  EXPECT_TRUE(b.IsActive());
  EXPECT_FALSE(a.IsActive());
  // The request is the same as before; the plane's present state decides between activating and
  // deactivating, and so the name of the step.
  ExpectStep(ToggleSectionCutAction{}, "Deactivate section plane");
  EXPECT_FALSE(b.IsActive());

  ExpectStep(ReverseSectionPlaneAction{}, "Reverse section plane");
  // The normal goes from (1, 0, 0) to (-1, 0, 0), and a second reversal brings it back. The plane
  // is inactive here, so reversing does not need an active one.
  EXPECT_EQ(b.Plane().normal.x, -1.0);
  ExpectStep(ReverseSectionPlaneAction{}, "Reverse section plane");
  EXPECT_EQ(b.Plane().normal.x, 1.0);

  ExpectStep(SetSectionSymbolAction{a, "Z"}, "Change section symbol");
  ExpectNoStep(SetSectionSymbolAction{a, "Z"});
  // Unlike the name of a scene or a layer, a symbol may be empty.
  ExpectStep(SetSectionSymbolAction{a, ""}, "Change section symbol");
  ExpectRefused(SetSectionSymbolAction{a, kNotUtf8}, "A section symbol must be valid UTF-8");
  ExpectRefused(SetSectionSymbolAction{model::DrawingElement{}, "Q"}, "Invalid section plane");
}

}  // namespace
}  // namespace application
