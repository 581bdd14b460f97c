// The Modify Solids plugin: two overlapping unit cubes changed by each operation with a
// marked modifier, three solids without marks, the messages, the enabled states as change
// events re-evaluate them, and one undo step per change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInRun.h"

namespace {

using scripting_testing::AddMesh;
using scripting_testing::BoxOf;

// Runs the modify-solids plugin's commands on small models of boxes and compares the shown
// messages, the solids and the commands' enabled states as exact text. A test builds its groups,
// opens the model with the plugin, then alternates between setting the selection and running
// commands. Enabled() pumps a frame so that the plugin hears of the changes first, while Solids()
// reads the document back through a script. Tests of operations also compare a dump of the
// document from before a command with one taken after undo.
class ModifySolidsPluginTest : public scripting_testing::BuiltInRunTest {
 protected:
  /// A group named `name` holding a box from `lo` to `hi`, painted `paint` when given.
  model::Group Box(model::ModelBuilder& builder, const std::string& name, const cgmath::Point3<double>& lo,
                   const cgmath::Point3<double>& hi, const std::optional<model::Material>& paint = {}) {
    // Each box gets a definition of its own, so an operation on one group can't reach another
    // through shared geometry.
    const model::ComponentDefinition definition = builder.AddDefinition("", {});
    AddMesh(builder, definition.Entities(), BoxOf(lo, hi));
    // The identity transform keeps `lo` and `hi` valid as model coordinates, which the overlap
    // volumes in the tests depend on.
    return builder.AddGroup(builder.RootContext(), name, definition, cgmath::Affine3<double>::Identity(), paint,
                            model::Visibility::Visible);
  }
  void Select(const std::vector<model::DrawingElement>& elements) {
    Selection().Clear();
    // A failed assertion leaves this helper only: the test is marked as failed, but its caller
    // runs on with a partial selection.
    for (const model::DrawingElement& element : elements) ASSERT_TRUE(Selection().Add(element).has_value());
  }
  /// The root's solids as name, volume and paint, and the selection's names.
  std::string Solids() {
    // Volumes are rounded to nine decimals, so that floating-point noise can't break the exact
    // text comparison. A null volume stays null instead of turning into 0.
    return Probe(R"js(
      const round = (v) => v === null ? null : Math.round(v * 1e9) / 1e9;
      return { solids: model.entities.ofType('Group').map((g) => [g.name, round(g.volume), g.material?.name ?? null]),
        selected: model.selection.toArray().map((e) => e.name) };
    )js");
  }
  /// Runs one frame's change events and gives each command's enabled state.
  std::string Enabled() {
    // This is no passive read: the states change when the plugin handles the change events, so a
    // frame has to run between a change and the look at the commands.
    plugins_.BeginFrame();
    (void)plugins_.NotifyChanges(*document_, Limited(5000));
    std::string text;
    for (const scripting::PluginCommand& command : Record("modify-solids").status.commands) {
      // The toggle is left out; its checked state has a test of its own.
      if (command.id == "keep-modifiers") continue;
      // Every entry ends in a space, so the expected texts do too: an enabled union gives "union+
      // ".
      text += command.id + (command.enabled ? "+ " : "- ");
    }
    return text;
  }

  /// Cube a at the origin painted red, cube b moved half along x.
  void TwoCubes() {
    // The cubes share the slab from x = 0.5 to 1, a volume of 0.5. Only A is painted, which shows
    // whose material a result carries.
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    const model::Material red = builder.AddMaterial("Red", {1, 0, 0, 1}, std::nullopt);
    a_ = Box(builder, "A", {0, 0, 0}, {1, 1, 1}, red);
    b_ = Box(builder, "B", {0.5, 0, 0}, {1.5, 1, 1});
    Open(builder, {"modify-solids"});
  }

  // Handles taken while building and used for selecting once the model is open. They are filled by
  // TwoCubes() or by the test itself.
  model::Group a_, b_;
};

TEST_F(ModifySolidsPluginTest, EachOperationChangesTheTargetInPlaceInOneUndoStep) {
  TwoCubes();
  // `after` is the text of Solids() following the command; `modifierErased` tells whether the
  // marked cube went with it, and so whether a mark is left.
  struct Row {
    const char* command;
    const char* title;
    const char* after;
    bool modifierErased;
  };
  // With volumes of 1 and an overlap of 0.5, union gives 1 + 1 - 0.5 = 1.5, subtract and trim give
  // 1 - 0.5 = 0.5, and intersect gives the overlap, 0.5. Subtract and trim differ just in whether
  // B remains.
  const std::vector<Row> rows = {
      {"union", "Union", R"({"solids":[["A",1.5,"Red"],["B",1,null]],"selected":["A"]})", false},
      {"subtract", "Subtract", R"({"solids":[["A",0.5,"Red"]],"selected":["A"]})", true},
      {"trim", "Trim", R"({"solids":[["A",0.5,"Red"],["B",1,null]],"selected":["A"]})", false},
      {"intersect", "Intersect", R"({"solids":[["A",0.5,"Red"],["B",1,null]],"selected":["A"]})", false},
  };
  // Taken once for all rows: each row has to undo back to this very state, because the next one
  // starts from it.
  const std::string before = LiveDump();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    // The modifier is marked first and the target selected afterwards, so the mark has to survive
    // the change of selection.
    Select({b_});
    EXPECT_EQ(RunShowing("modify-solids", "mark-modifiers"), "Marked 1 modifier. Now select the targets.");
    Select({a_});
    // A single selected solid is enough here because the marked cube serves as the modifier.
    EXPECT_EQ(Enabled(), "mark-modifiers+ union+ subtract+ trim+ intersect+ ");
    EXPECT_EQ(RunShowing("modify-solids", row.command),
              std::string(row.title) + ": changed 1 solid with 1 modifier.");
    EXPECT_EQ(Solids(), row.after);
    // Marks stay unless the modifiers went.
    Select({a_});
    // After subtract the marked cube is gone, which leaves one solid and nothing to combine it
    // with. The other operations leave B in place, still marked.
    EXPECT_EQ(Enabled(), row.modifierErased ? "mark-modifiers+ union- subtract- trim- intersect- "
                                            : "mark-modifiers+ union+ subtract+ trim+ intersect+ ");
    // A single undo under the command's title has to restore everything, the erased modifier
    // included; the row after subtract selects `b_` again through the same handle.
    UndoStep(row.title);
    EXPECT_EQ(LiveDump(), before);
  }
}

TEST_F(ModifySolidsPluginTest, KeepModifiersKeepsThemAfterSubtract) {
  TwoCubes();
  // The command flips a stored setting, which is checked both in the plugin's settings and as the
  // command's check mark.
  ASSERT_EQ(Run("modify-solids", "keep-modifiers"), std::nullopt);
  EXPECT_EQ(Record("modify-solids").settings.value["keepModifiers"], true);
  plugins_.BeginFrame();
  (void)plugins_.NotifyChanges(*document_, Limited(5000));
  for (const scripting::PluginCommand& command : Record("modify-solids").status.commands) {
    if (command.id == "keep-modifiers") EXPECT_EQ(command.checked, std::optional<bool>(true));
  }
  Select({b_});
  ASSERT_EQ(Run("modify-solids", "mark-modifiers"), std::nullopt);
  Select({a_});
  EXPECT_EQ(RunShowing("modify-solids", "subtract"), "Subtract: changed 1 solid with 1 modifier.");
  // Without the setting, subtract removes B; here the result equals that of trim.
  EXPECT_EQ(Solids(), R"({"solids":[["A",0.5,"Red"],["B",1,null]],"selected":["A"]})");
}

TEST_F(ModifySolidsPluginTest, WithoutMarksTheLargestTakesTheOthers) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  // Big has a volume of 8. East and North are unit cubes that each reach 0.5 into it and don't
  // touch each other, as North ends at x = 1.25 and East starts at 1.5.
  const model::Group big = Box(builder, "Big", {0, 0, 0}, {2, 2, 2});
  const model::Group east = Box(builder, "East", {1.5, 0.5, 0.5}, {2.5, 1.5, 1.5});
  const model::Group north = Box(builder, "North", {0.25, 1.5, 0.25}, {1.25, 2.5, 1.25});
  Open(builder, {"modify-solids"});
  const std::string before = LiveDump();
  Select({east});
  EXPECT_EQ(Enabled(), "mark-modifiers+ union- subtract- trim- intersect- ");
  // Big sits in the middle of the selection, so neither the first nor the last place can be what
  // makes it the target.
  Select({east, big, north});
  // Union and intersect can pick the largest solid as target, whereas subtract and trim depend on
  // marks.
  EXPECT_EQ(Enabled(), "mark-modifiers+ union+ subtract- trim- intersect+ ");
  // A command shown as disabled can still be run; it then answers with a hint and leaves the
  // document as it was.
  EXPECT_EQ(RunShowing("modify-solids", "subtract"), "Mark modifiers first, then select the solids to change.");
  EXPECT_EQ(LiveDump(), before);
  EXPECT_EQ(RunShowing("modify-solids", "union"), "Union: changed 1 solid with 2 modifiers.");
  // 8 + 0.5 + 0.5 = 9. The two modifiers stay and only the target is left selected.
  EXPECT_EQ(Solids(), R"({"solids":[["Big",9,null],["East",1,null],["North",1,null]],"selected":["Big"]})");
  UndoStep("Union");
  EXPECT_EQ(LiveDump(), before);
}

TEST_F(ModifySolidsPluginTest, EnabledStatesFollowChangesToTheSelectedSolid) {
  TwoCubes();
  Select({a_, b_});
  EXPECT_EQ(Enabled(), "mark-modifiers+ union+ subtract- trim- intersect+ ");
  // A face erased from one cube: it is no solid any more, whatever was known of it.
  ASSERT_EQ(Probe("const g = model.findEntity(" + std::to_string(b_.Id().GetValue()) +
                  "); model.operation('Open', () => g.entities.erase(g.entities.ofType('Face')[0])); return g.isSolid;"),
            "false");
  // The selection is the same as before, so it is the document's change that has to trigger the
  // new states. One solid is left, enough for marking but not for combining.
  EXPECT_EQ(Enabled(), "mark-modifiers+ union- subtract- trim- intersect- ");
  ASSERT_TRUE(Model().Undo().has_value());
  EXPECT_EQ(Enabled(), "mark-modifiers+ union+ subtract- trim- intersect+ ");
  // With nothing selected, marking is disabled as well.
  Select({});
  EXPECT_EQ(Enabled(), "mark-modifiers- union- subtract- trim- intersect- ");
}

TEST_F(ModifySolidsPluginTest, EnabledStatesSeeSelectedSolidsAmongLooseEdgesAndFaces) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::Entities root = builder.RootContext();
  a_ = Box(builder, "A", {0, 0, 0}, {1, 1, 1});
  b_ = Box(builder, "B", {0.5, 0, 0}, {1.5, 1, 1});
  // A box's loose faces and loose edges beside the solids, and a group that is no solid.
  AddMesh(builder, root, BoxOf({5, 0, 0}, {6, 1, 1}));
  // Fifty separate edges at x = 10 to 59, clear of the solids.
  for (int i = 0; i < 50; ++i) {
    builder.AddEdge(root, builder.AddVertex(root, {10.0 + i, 0, 0}), builder.AddVertex(root, {10.0 + i, 1, 0}),
                    std::nullopt, {});
  }
  // A group holding a single edge encloses no volume, so it must not count as a solid.
  const model::ComponentDefinition flat = builder.AddDefinition("", {});
  builder.AddEdge(flat.Entities(), builder.AddVertex(flat.Entities(), {0, 0, 0}),
                  builder.AddVertex(flat.Entities(), {1, 0, 0}), std::nullopt, {});
  const model::Group open = builder.AddGroup(root, "Open", flat, cgmath::Affine3<double>::Identity(), std::nullopt,
                                             model::Visibility::Visible);
  Open(builder, {"modify-solids"});
  std::vector<model::DrawingElement> loose;
  for (const model::DrawingElement& element : Model().RootContext().Elements()) {
    if (element.Kind() != model::EntityKind::Group) loose.push_back(element);
  }
  // More than 50 proves that the box's loose elements were collected besides the fifty edges.
  ASSERT_GT(loose.size(), 50U);
  struct Row {
    const char* what;
    bool withA, withB, withOpen;
    const char* enabled;
  };
  const Row rows[] = {
      {"only loose edges and faces", false, false, false, "mark-modifiers- union- subtract- trim- intersect- "},
      {"with a group that is no solid", false, false, true, "mark-modifiers- union- subtract- trim- intersect- "},
      {"with one solid", true, false, true, "mark-modifiers+ union- subtract- trim- intersect- "},
      {"with two solids", true, true, false, "mark-modifiers+ union+ subtract- trim- intersect+ "},
  };
  for (const Row& row : rows) {
    // The loose elements come first, so the solids are found only by looking past all of them.
    std::vector<model::DrawingElement> chosen = loose;
    if (row.withA) chosen.push_back(a_);
    if (row.withB) chosen.push_back(b_);
    if (row.withOpen) chosen.push_back(open);
    Select(chosen);
    EXPECT_EQ(Enabled(), row.enabled) << row.what;
  }
  // A mark makes the single other solid a target.
  Select({b_});
  ASSERT_EQ(RunShowing("modify-solids", "mark-modifiers"), "Marked 1 modifier. Now select the targets.");
  // B isn't selected here; its mark alone supplies the modifier for A.
  std::vector<model::DrawingElement> withA = loose;
  withA.push_back(a_);
  Select(withA);
  EXPECT_EQ(Enabled(), "mark-modifiers+ union+ subtract+ trim+ intersect+ ");
}

}  // namespace
