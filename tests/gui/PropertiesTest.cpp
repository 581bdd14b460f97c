// The Properties panel drawn alone over small built models: the rows and blocks each
// selection shows, read back from the drawn glyphs, the requests its controls queue, the
// disabled state, the caches, the material card and the text style section.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <memory>

#include "gui/Properties.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/Units.h"
#include "support/GuiHarness.h"
#include "support/OutlinerModels.h"

namespace {

using gui_test::Finish;
using model::Visibility;
using Point = cgmath::Point3<double>;

using gui_test::Only;

/// The text as the glyph read-back gives it: without blanks.
std::string Packed(std::string text) {
  // Drops spaces but no other whitespace. Expected strings must be written the same way, as
  // "Nothingselected" rather than "Nothing selected".
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

constexpr int kKeyEnter = 257;
constexpr int kKeyEscape = 256;

/// A closed box [lo, hi] of six faces sharing twelve edges in `context`.
std::vector<model::Face> AddBox(model::ModelBuilder& b, const model::Entities& context, const Point& lo,
                                const Point& hi, const std::optional<model::Material>& paint = std::nullopt) {
  // Bits of the index choose the corner: bit 0 takes hi.x, bit 1 hi.y, bit 2 hi.z. Corner 5 is
  // binary 101, so it lies at (hi.x, lo.y, hi.z).
  std::vector<model::Vertex> v;
  for (int i = 0; i < 8; ++i) {
    v.push_back(b.AddVertex(context, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
  }
  // Corner indices of the faces at low z, high z, low y, high y, low x and high x. Each list runs
  // counter-clockwise seen from outside, provided lo is below hi on each axis, so two neighbouring
  // faces walk their common edge in opposite directions. The box counts as solid because its faces
  // share edges like this.
  const std::array<std::array<int, 4>, 6> corners{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  // Edges made so far, keyed by their ends in the order in which they were first walked.
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  // Returns the edge between two corners, creating it on first use. The first face gets it
  // Forward, the neighbour Reversed: the low z face walks 3 to 1 and creates the edge, then the
  // high x face walks 1 to 3 and finds it reversed. Without this lookup each face would have its
  // own edges and the box would not be closed.
  const auto edgeOf = [&](int a, int c) -> std::pair<model::Edge, model::UseDirection> {
    for (const auto& [ends, edge] : edges) {
      if (ends == std::pair{a, c}) return {edge, model::UseDirection::Forward};
      if (ends == std::pair{c, a}) return {edge, model::UseDirection::Reversed};
    }
    edges.push_back({{a, c}, b.AddEdge(context, v[a], v[c], std::nullopt, {})});
    return {edges.back().second, model::UseDirection::Forward};
  };
  std::vector<model::Face> faces;
  for (const auto& face : corners) {
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      // The modulo closes the loop: for i = 3 the edge runs from the last corner back to the
      // first.
      const auto [edge, direction] = edgeOf(face[i], face[(i + 1) % 4]);
      uses.push_back(b.AddEdgeUse(context, edge, direction));
    }
    const model::Loop loop = b.AddLoop(context, uses);
    // The span covers the single local loop, which lives until the call has returned.
    faces.push_back(
        b.AddFace(context, std::span<const model::Loop>(&loop, 1), paint, Visibility::Visible, std::nullopt));
  }
  return faces;
}

/// The elements of the scene model that the tests select.
struct Handles {
  model::Edge edge;                     // loose, 2 m long, on layer "A"
  std::vector<model::Edge> curveEdges;  // three, one curve
  std::vector<model::Edge> flagged;     // five loose edges, two soft
  model::Face red;                      // box faces painted "Red"
  model::Face blue;
  model::Group group;                // named "Shed", unnamed definition, on layer "B"
  std::vector<model::Text> texts;    // three labels, the last in another font
  model::ComponentInstance box;      // "Crate" of a closed 2 x 3 x 4 box, scaled by 2
  model::LinearDimension dimension;  // 3 m
  model::SectionPlane plane;
  model::Layer a;
  model::Layer b;
};

/// One model holding every kind the panel tells apart, built once per test.
struct Scene : Handles {
  Scene(model::Model built, Handles handles) : Handles(std::move(handles)), model(std::move(built)) {}
  model::Model model;
};

// The loose parts lie apart and share no vertices, so selecting one brings in no geometry of
// another. Sizes are picked to give easily checked figures; changing one means changing the
// expected rows in the tests below.
Scene MakeScene() {
  model::ModelBuilder b = gui_test::NewBuilder();
  const model::Entities root = b.RootContext();
  Handles s;
  // The order of adding matters: a later test expects layer "A" at index 1 of the layer choice.
  s.a = b.AddLayer("A", {1, 0, 0, 1}, Visibility::Visible);
  s.b = b.AddLayer("B", {0, 0, 1, 1}, Visibility::Visible);
  const model::Material red = b.AddMaterial("Red", {1, 0, 0, 1}, std::nullopt);
  const model::Material blue = b.AddMaterial("Blue", {0, 0, 1, 1}, std::nullopt);
  const auto vertex = [&](double x, double y, double z) { return b.AddVertex(root, {x, y, z}); };
  s.edge = b.AddEdge(root, vertex(0, -5, 0), vertex(2, -5, 0), std::nullopt, {});
  (void)b.SetLayer(s.edge, s.a);
  const model::Vertex c0 = vertex(0, -8, 0), c1 = vertex(1, -8, 0), c2 = vertex(2, -7, 0), c3 = vertex(3, -8, 0);
  // Neighbouring edges reuse the vertices c1 and c2, which makes them a connected chain before
  // they are joined into one curve.
  s.curveEdges = {b.AddEdge(root, c0, c1, std::nullopt, {}), b.AddEdge(root, c1, c2, std::nullopt, {}),
                  b.AddEdge(root, c2, c3, std::nullopt, {})};
  (void)b.AddCurve(root, s.curveEdges);
  for (int i = 0; i < 5; ++i) {
    model::EdgeFlags flags;
    // Edges 0 and 1 are soft, 2 to 4 are not, which gives the mixed state of the Soft box.
    flags.soft = i < 2;
    s.flagged.push_back(b.AddEdge(root, vertex(i, -12, 0), vertex(i, -13, 0), std::nullopt, flags));
  }
  const std::vector<model::Face> faces = AddBox(b, root, {10, 0, 0}, {11, 1, 1}, red);
  // Only the first face is kept, the one at low z. It measures 1 by 1, hence the area of 1
  // expected for it.
  s.red = faces[0];
  s.blue = AddBox(b, root, {12, 0, 0}, {13, 1, 1}, blue)[0];
  s.group = gui_test::AddGroup(b, root, "Shed");
  (void)b.SetLayer(s.group, s.b);
  // The labels share text, size and colour; the third differs in its font alone, so adding it to a
  // selection is what makes the font mixed. The size of 18.5 is there for the rounding check.
  for (const char* font : {"", "", "system/Serif"}) {
    s.texts.push_back(
        b.AddText(root, "Note", {0, 0, 5}, {0, 0, 1}, std::nullopt, Visibility::Visible, {font, 18.5, {0, 0, 0, 1}}));
  }
  // The box is built inside the definition at 2 x 3 x 4 and the doubling sits on the instance. The
  // panel must therefore apply the instance's scale to get the size it shows.
  const model::ComponentDefinition crate = b.AddDefinition("Crate", {});
  (void)AddBox(b, crate.Entities(), {0, 0, 0}, {2, 3, 4});
  s.box = b.AddComponentInstance(root, "Left", crate, cgmath::Affine3<double>::Scaling(2, 2, 2), std::nullopt,
                                 Visibility::Visible);
  s.dimension = b.AddLinearDimension(root, {0, 20, 0}, {3, 20, 0}, {0, 1, 0}, "", Visibility::Visible);
  s.plane = b.AddSectionPlane(root, {{0, 30, 0}, {0, 1, 0}}, "Cut", "A", model::SectionActivity::Inactive,
                              Visibility::Visible);
  return Scene{Finish(b), std::move(s)};
}

// Draws the panel alone through the harness and gathers its requests in `queued`. The draw
// callback reads these members anew in each frame, so a test changes the selection, `open`,
// `editable` or `editText` and draws again to see the effect.
struct PropertiesFixture : ::testing::Test, gui_test::WindowDriver {
  gui::ImProperties properties;
  Scene scene = MakeScene();
  std::shared_ptr<model::Selection> selection;
  bool open = true;
  bool editable = true;
  bool editText = false;

  PropertiesFixture() {
    Select({});
    // Captures `this`, so the callback stays tied to this fixture object. `open` goes in by
    // address because the panel can change it.
    harness.extra = [this] {
      // Tall enough for every block; the panel's own first size is smaller.
      ImGui::SetWindowSize(gui::ImProperties::kWindowName, {360, 760});
      properties.Draw(scene.model, *selection, &open, queued, editable, editText, {});
    };
  }
  // Builds a new Selection each time instead of changing the old one, so even choosing the same
  // elements again counts as a new selection for the panel's cache. The size check stops a test
  // from going on with elements that were merged or left out.
  void Select(const std::vector<model::DrawingElement>& elements) {
    selection = std::make_shared<model::Selection>(*model::InstancePath::Root(scene.model));
    ASSERT_TRUE(selection->Apply(elements, model::SelectionMode::Add).has_value());
    ASSERT_EQ(selection->Elements().size(), elements.size());
  }
  // Draws first, then reads the glyphs of the last frame. Tests that count computations or wait
  // for focus pass their own number of frames.
  std::string Shown(int frames = 2) {
    for (int i = 0; i < frames; ++i) (void)harness.Frame();
    return gui_test::DrawnText("###Properties");
  }
  /// The last frame's controls one frame high inside the panel, in drawing order: combos,
  /// fields and swatches alike, whether or not ImGui gave them a label.
  std::vector<gui::RegisteredItem> Controls() {
    std::vector<gui::RegisteredItem> controls;
    const ImGuiWindow* panel = ImGui::FindWindowByName("###Properties");
    if (panel == nullptr) return controls;
    const float height = ImGui::GetFrameHeight();
    for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
      // The exact height leaves out taller items such as the material card, and the position test
      // leaves out the title bar's buttons. A control that is not exactly one frame high would
      // shift the indices that tests pass to ClickControl.
      if (item.max.y - item.min.y == height && item.min.y >= panel->Pos.y + panel->TitleBarHeight()) {
        controls.push_back(item);
      }
    }
    return controls;
  }
  // The index refers to the last drawn frame, so call Shown after Select before using it. An index
  // out of range records a failure and returns no requests instead of reading past the end.
  std::vector<gui::AppRequest> ClickControl(std::size_t n) {
    const std::vector<gui::RegisteredItem> controls = Controls();
    if (controls.size() <= n) {
      ADD_FAILURE() << "no control " << n;
      return {};
    }
    return Mouse(controls[n].Centre(), platform::MouseButton::Left);
  }
  // Formats with the model's own units, so expected rows follow the unit settings instead of
  // spelling out a unit.
  [[nodiscard]] std::string Length(double metres) const {
    return Packed(model::FormatLength(metres, scene.model.UnitSettings()));
  }
};

TEST_F(PropertiesFixture, EachSelectionShowsItsSummaryTablesAndCard) {
  const Scene& s = scene;
  std::vector<model::DrawingElement> curve(s.curveEdges.begin(), s.curveEdges.end());
  std::vector<model::DrawingElement> texts(s.texts.begin(), s.texts.end());
  struct Case {
    const char* name;
    std::vector<model::DrawingElement> elements;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  };
  // For the instance, the 2 x 3 x 4 box doubled is 4 x 6 x 8, and its volume is 4 * 6 * 8 = 192.
  // The loose edge runs 2 m along x, so its length and width are equal. The `absent` column
  // matters as much as `shown`: it catches a block drawn for a kind of element that has no such
  // property.
  const std::vector<Case> cases = {
      {"nothing", {}, {"Nothingselected", "Double-clickagrouporcomponent"}, {"Selection", "Layer"}},
      {"one edge",
       {s.edge},
       {"1Edge", "Layer", "Soft", "Smooth", "Length" + Length(2), "Width" + Length(2)},
       {"Material"}},
      {"a curve's edges", curve, {"Curve", "Soft", "Segments3", "Material", "DefaultMaterial"}, {"Width", "Font"}},
      {"two faces and a group",
       {s.red, s.blue, s.group},
       {"3Entities", "Width", "MultipleMaterials"},
       {"Soft", "Font"}},
      {"three texts", texts, {"3TextLabels", "Font", "Size", "Color"}, {"Width", "Material"}},
      {"a group with an unnamed definition",
       {s.group},
       {"1Group", "Name", "Definition\xE2\x80\x94", "SolidNo", "DefaultMaterial"},
       {"Volume", "Width"}},
      {"a component instance",
       {s.box},
       {"1ComponentInstance", "Name", "Definition", "Facecamera", "SolidYes",
        "Volume" + Packed(model::FormatVolume(192, s.model.UnitSettings())), "Width" + Length(4), "Depth" + Length(6),
        "Height" + Length(8), "ChangeAxes", "DefaultMaterial"},
       {}},
      {"a face", {s.red}, {"1Face", "Area" + Packed(model::FormatArea(1, s.model.UnitSettings())), "Red"}, {}},
      {"a dimension", {s.dimension}, {"1Dimension", "Length" + Length(3), "Text"}, {"Width", "Material"}},
      {"a section plane", {s.plane}, {"1SectionPlane", "Name", "Symbol", "CutInactive"}, {"Material"}},
  };
  // The cases run through one panel, one after another, so rows left over from the previous
  // selection would show up in `absent`.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.elements);
    const std::string text = Shown();
    for (const std::string& part : c.shown) EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    for (const std::string& part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << part << " in " << text;
  }
}

TEST_F(PropertiesFixture, TheLayerChoiceQueuesTheChosenLayerAndDefaultAsNone) {
  // Two layers: no item shows as chosen; "Default" queues the request without a layer.
  Select({scene.edge, scene.group});
  (void)Shown();
  // The edge is on "A" and the group on "B", and -1 stands for layers that differ.
  EXPECT_EQ(gui::DescribeSelection(scene.model, *selection).layerIndex, -1);
  (void)ClickControl(0);
  (void)harness.Frame();
  // The click on the first control opened the combo, and the extra frame drew its list, so the
  // item can be found now. ImGui does not display the part of a label after "##".
  auto set = Only<application::SetSelectionLayerAction>(ClickItem("Default##choice"));
  ASSERT_EQ(set.size(), 1u);
  EXPECT_FALSE(set[0].layer.has_value());
  // One layer: its item; choosing "B" queues it.
  Select({scene.edge});
  (void)Shown();
  // The earlier click only queued a request and nothing applied it, so the edge is still on "A".
  EXPECT_EQ(gui::DescribeSelection(scene.model, *selection).layerIndex, 1);
  (void)ClickControl(0);
  (void)harness.Frame();
  set = Only<application::SetSelectionLayerAction>(ClickItem("B##choice"));
  ASSERT_EQ(set.size(), 1u);
  ASSERT_TRUE(set[0].layer.has_value());
  EXPECT_EQ(*set[0].layer, scene.b);
}

TEST_F(PropertiesFixture, TheMixedSoftBoxSetsSoftOnAllAndLeavesSmoothAlone) {
  Select({scene.flagged.begin(), scene.flagged.end()});
  (void)Shown();
  // Pins the starting point: 2 of 5 edges soft is mixed, 0 of 5 smooth is plainly off. Both boxes
  // must send true when clicked.
  const gui::SelectionFacts facts = gui::DescribeSelection(scene.model, *selection);
  EXPECT_EQ(facts.edges, 5u);
  EXPECT_EQ(facts.soft, 2u);
  EXPECT_EQ(facts.smooth, 0u);
  auto set = Only<application::SetEdgesSoftAction>(ClickItem("Soft"));
  ASSERT_EQ(set.size(), 1u);
  // A mixed box turns the flag on for the whole selection. The flag that was not clicked stays
  // without a value, which keeps it apart from a request to set it to false.
  EXPECT_EQ(set[0].soft, std::optional<bool>(true));
  EXPECT_FALSE(set[0].smooth.has_value());
  set = Only<application::SetEdgesSoftAction>(ClickItem("Smooth"));
  ASSERT_EQ(set.size(), 1u);
  EXPECT_FALSE(set[0].soft.has_value());
  EXPECT_EQ(set[0].smooth, std::optional<bool>(true));
}

TEST_F(PropertiesFixture, NamesCommitWithEnterAndEscapeKeepsTheOldName) {
  Select({scene.group});
  (void)Shown();
  (void)ClickItem("Name");
  TypeEach("!");
  // Typing adds to the existing name and does not replace it, so "Shed" becomes "Shed!". The
  // request comes with Enter.
  auto renamed = Only<application::RenameAction>(PressKey(kKeyEnter));
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].element, scene.group);
  EXPECT_EQ(renamed[0].name, "Shed!");
  (void)ClickItem("Name");
  TypeEach("x");
  // Escape must queue nothing itself, and the Enter after it shows that the abandoned text is not
  // held back for a later commit.
  EXPECT_TRUE(Only<application::RenameAction>(PressKey(kKeyEscape)).empty());
  EXPECT_TRUE(Only<application::RenameAction>(PressKey(kKeyEnter)).empty()) << "no field is active";
  // The instance's second field renames its definition.
  Select({scene.box});
  (void)Shown();
  (void)ClickItem("Definition");
  TypeEach("2");
  renamed = Only<application::RenameAction>(PressKey(kKeyEnter));
  ASSERT_EQ(renamed.size(), 1u);
  // The instance is what is selected, yet the request has to name its definition; otherwise the
  // edit would rename the instance "Left".
  EXPECT_EQ(renamed[0].element, scene.box.Definition());
  EXPECT_EQ(renamed[0].name, "Crate2");
}

TEST_F(PropertiesFixture, TextsSymbolsAndFaceCameraQueueTheirEdits) {
  Select({scene.dimension});
  (void)Shown();
  (void)ClickItem("Text");
  TypeEach("<> long");
  // The dimension was made with an empty text, so the request holds just what was typed.
  const auto texts = Only<application::SetAnnotationTextAction>(PressKey(kKeyEnter));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].element, scene.dimension);
  EXPECT_EQ(texts[0].text, "<> long");

  Select({scene.plane});
  (void)Shown();
  (void)ClickItem("##control");  // "Symbol", after the name field
  TypeEach("B");
  const auto symbols = Only<application::SetSectionSymbolAction>(PressKey(kKeyEnter));
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0].sectionPlane, scene.plane);
  // The plane's symbol was "A" and the typed letter is added to it.
  EXPECT_EQ(symbols[0].symbol, "AB");

  Select({scene.box});
  (void)Shown();
  const auto facing = Only<application::SetFacingCameraAction>(ClickItem("Face camera"));
  ASSERT_EQ(facing.size(), 1u);
  // Facing the camera belongs to the definition, so that is what the request names, not the
  // selected instance.
  EXPECT_EQ(facing[0].definition, scene.box.Definition());
  EXPECT_TRUE(facing[0].facesCamera);
  EXPECT_EQ(Only<application::ChangeComponentAxesAction>(ClickItem("Change Axes")).size(), 1u);
}

// Clicks and keys are sent as usual here, and the unfiltered request list is checked, so a request
// of any kind fails the test.
TEST_F(PropertiesFixture, NotEditableDisablesEveryEditButKeepsTheRows) {
  editable = false;
  Select({scene.box});
  const std::string text = Shown();
  EXPECT_NE(text.find("SolidYes"), std::string::npos) << text;
  EXPECT_TRUE(ClickItem("Face camera").empty());
  EXPECT_TRUE(ClickItem("Change Axes").empty());
  (void)ClickItem("Name");
  TypeEach("x");
  // The typing and the Enter go to a field that must not have become active; a commit here would
  // mean the name field ignored `editable`.
  EXPECT_TRUE(PressKey(kKeyEnter).empty());
  Select({scene.flagged.begin(), scene.flagged.end()});
  (void)Shown();
  EXPECT_TRUE(ClickItem("Soft").empty());
}

TEST_F(PropertiesFixture, FactsAndTheVolumeAreComputedOncePerRevisionAndSelection) {
  Select({scene.box});
  (void)Shown(1);
  // The counters are static and keep running across tests, so the checks compare against values
  // taken after the first frame instead of fixed numbers.
  const std::uint64_t facts = gui::ImProperties::FactsComputed();
  const std::uint64_t volumes = gui::ImProperties::VolumesComputed();
  (void)Shown(3);
  // Three more frames with the same model and selection must be served from the cache.
  EXPECT_EQ(gui::ImProperties::FactsComputed(), facts);
  EXPECT_EQ(gui::ImProperties::VolumesComputed(), volumes);
  // A change of the model takes both again, once.
  auto operation = scene.model.BeginOperation("Rename");
  ASSERT_TRUE(operation.has_value());
  // The renamed group is not part of the selection. The cache goes by the model's revision, so any
  // committed change makes it stale, even one that leaves the box alone.
  ASSERT_TRUE(scene.group.SetName(*operation, "Barn").has_value());
  ASSERT_TRUE(operation->Commit().has_value());
  (void)Shown(3);
  // One more of each over three frames: the first frame after the commit computes, the next two
  // reuse the result.
  EXPECT_EQ(gui::ImProperties::FactsComputed(), facts + 1);
  EXPECT_EQ(gui::ImProperties::VolumesComputed(), volumes + 1);
  // A new selection takes the facts again.
  Select({scene.box});
  (void)Shown(2);
  // The box is the same but the Selection object is new, and that is enough to take the facts
  // again.
  EXPECT_EQ(gui::ImProperties::FactsComputed(), facts + 2);
}

TEST_F(PropertiesFixture, AClosedPanelDrawsNothingUntilATextEditIsAsked) {
  Select({scene.texts[0]});
  // With `open` false the panel must leave no glyphs at all, even though a label is selected.
  open = false;
  EXPECT_EQ(Shown(), "");
  // One frame asks; the new window shows from the next, and its field then takes the focus.
  editText = true;
  (void)Shown(1);
  // The request to edit is raised for a single frame. Leaving it set would ask again in each frame
  // and blur what the next checks show.
  editText = false;
  // The panel set this through the pointer it was given; the test did not reopen it.
  EXPECT_TRUE(open);
  const std::string text = Shown(1);
  EXPECT_NE(text.find("1TextLabel"), std::string::npos) << text;
  // The content field took the keyboard focus with its text selected: typing replaces it.
  TypeEach("s");
  const auto edited = Only<application::SetAnnotationTextAction>(PressKey(kKeyEnter));
  ASSERT_EQ(edited.size(), 1u);
  // The label read "Note". Had the text not been selected on focus, the result would hold the old
  // word as well.
  EXPECT_EQ(edited[0].text, "s");
}

// --- Text style --------------------------------------------------------------------------

TEST_F(PropertiesFixture, TextStyleShowsTheFirstLabelAndSendsOneFieldPerEdit) {
  Select({scene.texts[0], scene.texts[1], scene.texts[2]});
  // The third label has the other font, so the three together are mixed and the first two alone
  // are not.
  EXPECT_TRUE(gui::DescribeSelection(scene.model, *selection).fontMixed);
  Select({scene.texts[0], scene.texts[1]});
  EXPECT_FALSE(gui::DescribeSelection(scene.model, *selection).fontMixed);
  // 18.5 shows as 19.
  EXPECT_NE(Shown().find("Size19"), std::string::npos) << gui_test::DrawnText("###Properties");
  // Items: layer, font, size, colour.
  ASSERT_EQ(Controls().size(), 4u);
  (void)ClickControl(2);
  (void)harness.Key(65, {}, platform::kModifierControl);
  // The Control key press just before selects the field's content, so "25" replaces the shown 19
  // instead of being inserted into it.
  TypeEach("25");
  const auto sized = Only<application::SetTextStyleAction>(PressKey(kKeyEnter));
  ASSERT_EQ(sized.size(), 1u);
  // The edit goes to both selected labels, though the row shows the first one's size. Font and
  // colour stay without a value, so the request leaves them as they are.
  EXPECT_EQ(sized[0].labels.size(), 2u);
  EXPECT_EQ(sized[0].sizePixels, std::optional<double>(25.0));
  EXPECT_FALSE(sized[0].font.has_value());
  EXPECT_FALSE(sized[0].color.has_value());
}

TEST_F(PropertiesFixture, AColourDragSendsOneRequestAtReleaseAndNoneWhenTheSelectionChanges) {
  // Both runs make the same drag and differ only in whether the selection is replaced before the
  // release. They share one panel, so the Escape at the end of the body closes the picker for the
  // next run.
  for (const bool changeSelection : {false, true}) {
    SCOPED_TRACE(changeSelection ? "selection changed while held" : "released");
    Select({scene.texts[0]});
    (void)Shown();
    (void)ClickControl(Controls().size() - 1);  // the colour swatch opens the picker
    (void)harness.Frame();
    // "sv" is the label ImGui gives the saturation and value square of its colour picker.
    const std::optional<gui::RegisteredItem> square = gui::FindItemByLabel("sv");
    ASSERT_TRUE(square.has_value());
    // Requests queued while opening the picker must not count towards the drag.
    queued.clear();
    using platform::EventType;
    // Two pixels inside the corner, so the press surely lands on the square.
    const ImVec2 from{square->min.x + 2, square->min.y + 2};
    (void)harness.gui.HandleEvent(gui_test::MouseEvent(EventType::MouseMove, from.x, from.y));
    (void)harness.Frame();
    (void)harness.gui.HandleEvent(gui_test::MouseEvent(EventType::MouseDown, from.x, from.y));
    (void)harness.Frame();
    ImVec2 at = from;
    for (int step = 1; step <= 10; ++step) {
      // Ten steps go from 2 pixels inside the left edge to 2 pixels inside the right edge and 30
      // pixels down. Each step gets its own frame, so the picker passes through several colours
      // and a request per change would be noticed.
      at = {from.x + (square->max.x - square->min.x - 4) * step / 10.0f, from.y + 3.0f * step};
      (void)harness.gui.HandleEvent(gui_test::MouseEvent(EventType::MouseMove, at.x, at.y));
      (void)harness.Frame();
    }
    EXPECT_TRUE(Only<application::SetTextStyleAction>(queued).empty()) << "nothing while held";
    // The button is still down here. The colour was picked for one label, so it must not be
    // applied to the new selection of two at release.
    if (changeSelection) Select({scene.texts[0], scene.texts[1]});
    (void)harness.gui.HandleEvent(gui_test::MouseEvent(EventType::MouseUp, at.x, at.y));
    (void)harness.Frame();
    (void)harness.Frame();
    const auto colored = Only<application::SetTextStyleAction>(queued);
    if (changeSelection) {
      EXPECT_TRUE(colored.empty());
    } else {
      ASSERT_EQ(colored.size(), 1u);
      ASSERT_TRUE(colored[0].color.has_value());
      EXPECT_EQ((*colored[0].color)[3], 1.0f);
      // The label starts black, with channels that add up to 0, so any positive sum proves that
      // the dragged colour was sent.
      EXPECT_GT((*colored[0].color)[0] + (*colored[0].color)[1] + (*colored[0].color)[2], 0.0f)
          << "the last colour of the drag, not the label's black";
      EXPECT_EQ(colored[0].labels.size(), 1u);
    }
    (void)PressKey(kKeyEscape);
  }
}

// --- Material card -----------------------------------------------------------------------

/// The height of the last frame's material card, or 0.
float CardHeight() {
  const ImGuiWindow* panel = ImGui::FindWindowByName("###Properties");
  if (panel == nullptr) return 0;
  // Child windows are listed on their parent as they are drawn, so this finds the card of the last
  // frame.
  for (const ImGuiWindow* child : panel->DC.ChildWindows) {
    // ImGui builds a child window's name from the parent's name, the label and an id, so the label
    // is searched for within it rather than compared whole.
    if (std::string_view(child->Name).find("Material card") != std::string_view::npos) return child->Size.y;
  }
  return 0;
}

TEST(MaterialCard, NamesTheMaterialAndGrowsWithAWrappedName) {
  gui_test::GuiHarness harness{gui_test::PanelOnly()};
  model::ModelBuilder b = gui_test::NewBuilder();
  const model::Material unnamed = b.AddMaterial("", {0, 1, 0, 1}, std::nullopt);
  // Three words of 40 letters with spaces between them give the name places to wrap, and it is far
  // too long for one line of the 320 wide window.
  const model::Material wordy = b.AddMaterial(
      std::string(40, 'w') + " " + std::string(40, 'w') + " " + std::string(40, 'w'), {0, 1, 0, 1}, std::nullopt);
  const model::Model model = Finish(b);
  struct Case {
    const char* name;
    std::optional<model::Material> material;
    bool mixed;
    const char* shown;
    bool tall;
  };
  // The mixed case passes the long-named material on purpose: the flag must win over the material,
  // both in the text and in the height.
  const Case cases[] = {
      {"no material", std::nullopt, false, "DefaultMaterial", false},
      {"mixed", wordy, true, "MultipleMaterials", false},
      {"unnamed", unnamed, false, "Material\xE2\x80\x94", false},
      {"long name", wordy, false, "wwww", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The callback holds the loop's `c` by reference, so it is replaced before the next case draws
    // a frame.
    harness.extra = [&] {
      // A fixed width keeps the wrapping, and with it the height, the same from run to run.
      ImGui::SetNextWindowSize({320, 400});
      ImGui::Begin(gui::ImProperties::kWindowName);
      gui::ImProperties::DrawMaterialCard(c.material, {1, 1, 1, 1}, c.mixed);
      ImGui::End();
    };
    (void)harness.Frame();
    (void)harness.Frame();
    EXPECT_NE(gui_test::DrawnText("###Properties").find(c.shown), std::string::npos)
        << gui_test::DrawnText("###Properties");
    if (c.tall) {
      EXPECT_GT(CardHeight(), 68.0f);
    } else {
      // The height is compared exactly: a card whose text fits stays at 68, and only a wrapped
      // name may make it taller. CardHeight gives 0 when there is no card, which fails both
      // branches.
      EXPECT_EQ(CardHeight(), 68.0f);
    }
  }
}

}  // namespace
