// The widget gallery's window, top to bottom.
#include "gui/WidgetGallery.h"

#include <array>
#include <string_view>

#include "gui/Canvas.h"
#include "gui/Choices.h"
#include "gui/ItemTree.h"
#include "gui/SelectableList.h"
#include "gui/ValueFields.h"
#include "gui/WidgetKit.h"
#include "gui/WindowFit.h"
#include "model/Model.h"
#include "model/Units.h"

namespace gui {
namespace {

// Shared by the gallery's property tables, so that their fields line up from section to section.
constexpr float kGalleryLabelWidth = 92.0f;

}  // namespace

MenuEntry ImWidgetGallery::GetMenuEntry() {
  // The action captures this, so the entry must not be used after the gallery is gone.
  return MenuEntry::Toggle(kWindowName, open, true, [this] { open = !open; });
}

void ImWidgetGallery::Draw(const model::Model& model) {
  if (!open) return;
  FitNextWindow(kWindowName, {380, 640});
  // A collapsed window returns false but still needs its End, unlike the tables and tabs below,
  // whose end calls run only after a true result.
  if (!ImGui::Begin(kWindowName, &open)) {
    ImGui::End();
    return;
  }
  const model::UnitSettings& units = model.UnitSettings();
  const std::vector<model::Material> materials = model.Materials();
  constexpr std::array<std::string_view, 3> kShapes = {"Straight", "L-shaped", "U-shaped"};
  constexpr std::array<std::string_view, 3> kFinishes = {"Raw", "Oiled", "Painted"};

  Heading("Stair");
  Text("Every control below is a shared widget. Lengths use the model's units.", TextTone::Muted);
  if (BeginPropertyTable("Basics", kGalleryLabelWidth)) {
    (void)TextField("Name", &name, {"Untitled", false});
    (void)LengthField("Riser height", &riserHeight, units, {0.01, 0.3, false});
    (void)LengthField("Width", &width, units, {0.3, std::nullopt, false});
    (void)IntegerField("Steps", &steps, {1, 60});
    (void)AngleField("Turn", &turn, {std::nullopt, std::nullopt, 1});
    (void)NumberField("Ratio", &ratio, {0.0, 1.0, 2});
    (void)SearchChoice("Shape", &shape, kShapes);
    (void)Choice("Finish", &finish, kFinishes);
    EndPropertyTable();
  }
  // A folded section short-circuits past its table. The section itself has no closing call; only
  // the table does.
  if (BeginSection("Appearance", true) && BeginPropertyTable("Appearance", kGalleryLabelWidth)) {
    (void)ColorField("Accent", &accent, false);
    (void)ModelMaterialChoice("Treads", &treadMaterial, materials);
    (void)PercentSlider("Opacity", &opacity, 0, 100, {0, "%"});
    (void)IntegerSlider("Segments", &segments, 3, 96);
    EndPropertyTable();
  }
  if (BeginSection("Options", true) && BeginPropertyTable("Options", kGalleryLabelWidth)) {
    (void)Checkbox("Add railing", &addRailing);
    (void)Switch("Landing", &landing);
    EndPropertyTable();
  }
  if (BeginSection("Notes", false) && BeginPropertyTable("Notes", kGalleryLabelWidth)) {
    (void)MultilineTextField("Notes", &notes, 3);
    // Worked out anew each frame from the fields above: 14 steps of 0.18 give 2.52, which is then
    // written in the model's units.
    ValueRow("Total rise", model::FormatLength(steps * riserHeight, units));
    EndPropertyTable();
  }
  SectionSeparator("Feedback");
  Text("Saved", TextTone::Success);
  Text("Riser height exceeds the building code maximum.", TextTone::Warning);
  Text("The stair does not fit between the floors.", TextTone::Error);
  ProgressBar(0.4f, "Building treads");
  if (BeginTabs("Tabs")) {
    if (BeginTab("Preview")) {
      Text("Tabs group related content.");
      EndTab();
    }
    if (BeginTab("Report")) {
      Text("A second tab.");
      EndTab();
    }
    EndTabs();
  }
  if (BeginSection("Data", true)) {
    // Each node holds an id, a label, its children and whether it is open. The tree is rebuilt
    // each frame, while the choice lasts in selectedPart.
    const std::vector<ItemListNode> parts = {
        {"stair", "Stair", {{"treads", "Treads", {}, false}, {"risers", "Risers", {}, false}}, true},
        {"railing", "Railing", {{"posts", "Posts", {}, false}}, false}};
    (void)ItemList("Parts", parts, &selectedPart);
    Spacing();
    // The flag marks a numeric column. Each row below gives its id first and then one cell per
    // column, in this order.
    const std::vector<SelectableListColumn> columns = {{"Part", false}, {"Length", true}, {"Count", true}};
    const std::vector<SelectableListRow> rows = {{"tread", {"Tread", "1.1000 m", "14"}},
                                                 {"riser", {"Riser", "1.1000 m", "15"}},
                                                 {"post", {"Post", "0.9000 m", "8"}}};
    SelectableListOptions options;
    options.multiSelect = true;
    options.maxVisibleRows = 3;
    (void)SelectableList("Cut list", columns, rows, &cutListSelection, options);
    Spacing();
    // The shapes are built from landingPosition and accent each frame, so the canvas keeps no copy
    // that could fall behind them.
    std::vector<CanvasShape> shapes(3);
    shapes[0].kind = CanvasShapeKind::Polyline;
    // y grows downwards, so falling values climb: three treads 30 wide, joined by two risers 20
    // high.
    shapes[0].points = {{10, 80}, {40, 80}, {40, 60}, {70, 60}, {70, 40}, {100, 40}};
    shapes[0].stroke = ImVec4{0.85f, 0.87f, 0.90f, 1.0f};
    shapes[0].thickness = 2;
    shapes[1].kind = CanvasShapeKind::Circle;
    shapes[1].id = "landing";
    shapes[1].points = {landingPosition};
    shapes[1].radius = 8;
    shapes[1].fill = accent;
    shapes[2].kind = CanvasShapeKind::Text;
    // The label starts 12 to the right of the centre, 4 beyond the circle's radius of 8, and
    // follows it when dragged.
    shapes[2].points = {{landingPosition.x + 12, landingPosition.y - 8}};
    shapes[2].text = "Drag me";
    const CanvasEvent event = Canvas("Profile", 100, shapes);
    // The circle is the one shape given an id. Its move is added after the shapes were drawn, so
    // it shows in the next frame.
    if (event.kind == CanvasEventKind::Drag && event.shapeId == "landing") {
      landingPosition.x += event.delta.x;
      landingPosition.y += event.delta.y;
    }
  }
  Spacing();
  // A grid is closed with EndPropertyTable, as a property table is.
  if (BeginGrid("Buttons", 2)) {
    (void)Button("Reset");
    NextCell();
    // The name field was drawn earlier in this frame, so clearing the name disables the button at
    // once. The disabled scope must be closed before the grid ends.
    BeginDisabled(name.empty());
    (void)Button("Create stair", ButtonKind::Primary);
    EndDisabled();
    EndPropertyTable();
  }
  ImGui::End();
}

}  // namespace gui
