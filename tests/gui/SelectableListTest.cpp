// The selectable list and the item tree driven headless: heights, numeric and text sorting,
// Shift and Ctrl selection with the anchor, activation, cells, and sorting only on change.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/ItemTree.h"
#include "gui/SelectableList.h"
#include "gui/support/GuiHarness.h"
#include "platform/Window.h"

namespace {

using gui_test::GuiHarness;

// Draws one control per frame in a fixed window and records what it returned and where it was
// drawn. The frame callback holds this rig's address, so a rig must stay where it was constructed.
struct ListRig {
  explicit ListRig(std::function<bool()> control) : control(std::move(control)) {
    harness.extra = [this] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 700});
      ImGui::Begin("lists", nullptr, ImGuiWindowFlags_NoSavedSettings);
      // The constructor parameter has the same name and has been moved from, so the member is
      // named explicitly.
      results.push_back(this->control());
      // This is the rectangle of the last item submitted, so the control must end with its whole
      // table as that item. ClickHeader measures from it.
      rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
      ImGui::End();
    };
    harness.Frame();
    harness.Frame();
    // The two set-up frames are dropped, so Trues counts only what the test itself causes.
    results.clear();
  }
  [[nodiscard]] int Trues() const {
    int count = 0;
    for (const bool r : results) count += r ? 1 : 0;
    return count;
  }
  void ClickAt(ImVec2 at, std::uint32_t modifiers = 0) {
    using platform::EventType;
    // The pointer moves first and each event gets its own frame, so the row is hovered before the
    // button goes down. One click therefore adds three results, and a Trues of 1 means that a
    // single one of those frames reported a change.
    for (const EventType type : {EventType::MouseMove, EventType::MouseDown, EventType::MouseUp}) {
      platform::WindowEvent event = gui_test::MouseEvent(type, at.x, at.y);
      event.modifiers = modifiers;
      (void)harness.Event(event);
      harness.Frame();
    }
  }
  /// The rows drawn last frame (their whole-row selectables), top to bottom. Cells are plain
  /// text, which the item registry does not see.
  [[nodiscard]] std::vector<gui::RegisteredItem> ShownRows() const {
    std::vector<gui::RegisteredItem> shown;
    for (const auto& item : gui::LastFrameItems()) {
      if (item.label == "##row") shown.push_back(item);
    }
    // Positions in this list stand for what is seen on screen, so the order comes from each row's
    // top edge, not from the registry.
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.min.y < b.min.y; });
    return shown;
  }
  [[nodiscard]] ImVec2 RowAt(std::size_t position) const {
    const auto shown = ShownRows();
    EXPECT_LT(position, shown.size());
    // A position past the last drawn row fails the test but still returns a point, the origin, so
    // the test runs on without reading outside the vector.
    return position < shown.size() ? shown[position].Centre() : ImVec2{};
  }
  /// Clicks the header of column `column` of `count` equal columns.
  void ClickHeader(int column, int count) {
    const float width = rect.second.x - rect.first.x;
    // Aims at the middle of the column, just below the table's top edge. With a table 400 wide,
    // column 1 of 2 gives 400 * 1.5 / 2 = 300 from the left.
    ClickAt({rect.first.x + width * (column + 0.5f) / count, rect.first.y + ImGui::GetFontSize() / 2 + 2});
  }
  /// The keys in shown order, read by clicking each row in turn (the selection follows).
  std::vector<std::string> KeysInOrder(std::vector<std::string>* selection) {
    std::vector<std::string> keys;
    // Only rows drawn in the last frame are counted, so a list that scrolls yields just its
    // visible part. The count is taken once, before the clicks draw new frames.
    const std::size_t count = ShownRows().size();
    for (std::size_t i = 0; i < count; ++i) {
      ClickAt(RowAt(i));
      // The front is the clicked row's key because a plain click leaves one row selected. The
      // caller's selection is changed: it ends on the last row read.
      keys.push_back(selection->empty() ? std::string() : selection->front());
    }
    return keys;
  }

  GuiHarness harness;
  std::function<bool()> control;
  std::vector<bool> results;
  std::pair<ImVec2, ImVec2> rect;
};

std::vector<gui::SelectableListRow> NamedRows(int count) {
  std::vector<gui::SelectableListRow> rows;
  // Row 3 has the key "k3" and the text "row 3". As texts, "row 10" sorts before "row 2", which
  // matters once a test uses more than ten rows.
  for (int i = 0; i < count; ++i) rows.push_back({"k" + std::to_string(i), {"row " + std::to_string(i)}});
  return rows;
}

TEST(GuiSelectableList, HeightFollowsTheRowCount) {
  GuiHarness harness;
  harness.Frame();
  const float h = ImGui::GetFontSize() + 2 * ImGui::GetStyle().CellPadding.y;
  const float half = ImGui::GetStyle().ScrollbarSize / 2;
  struct Row {
    int rows;
    int maxVisible;
    int shown;
  };
  // The row count is capped at maxVisible and is at least one, and the header adds one more
  // height. An empty list with a cap of 3 is therefore 2 * h + half high, and so is one with a cap
  // of 0.
  const Row kRows[] = {{10, 3, 3}, {2, 3, 2}, {0, 3, 1}, {5, 0, 1}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.rows);
    EXPECT_FLOAT_EQ(gui::SelectableListHeight(row.rows, row.maxVisible), (row.shown + 1) * h + half);
  }
}

TEST(GuiSelectableList, CellNumbersAndTheComparator) {
  // Leading spaces, a plus sign and a trailing unit are accepted around the number. The number
  // must come first, and "inf" does not count as one.
  EXPECT_EQ(gui::CellNumber(" +1.1000 m"), 1.1);
  EXPECT_EQ(gui::CellNumber("14"), 14.0);
  EXPECT_FALSE(gui::CellNumber("m 14"));
  EXPECT_FALSE(gui::CellNumber("inf"));
  EXPECT_FALSE(gui::CellNumber(""));
  EXPECT_LT(gui::CompareCells("0.9000 m", "1.1000 m"), 0);
  EXPECT_LT(gui::CompareCells("1.1000 m", "14"), 0);
  EXPECT_LT(gui::CompareCells("14", "apple"), 0) << "numbers before texts";
  EXPECT_LT(gui::CompareCells("Apple", "banana"), 0) << "letter case is ignored";
  EXPECT_LT(gui::CompareCells("ab", "abc"), 0);
  // In these literals the "t" also ends the hex escape, since it is not a hex digit.
  EXPECT_LT(gui::CompareCells("\xC3\xA9t\xC3\xA9", "ete"), 0) << "UTF-8 bytes come before ASCII";
  EXPECT_EQ(gui::CompareCells("2 m", "2.0 ft"), -gui::CompareCells("2.0 ft", "2 m")) << "equal numbers: by text";
}

TEST(GuiSelectableList, NumericColumnsSortByNumberAndTextsFollow) {
  const std::vector<gui::SelectableListColumn> columns{{"Name", false}, {"Length", true}};
  // "n/a" has no number, so it ranks above every number: last when ascending and first when
  // descending.
  const std::vector<gui::SelectableListRow> rows{
      {"a", {"a", "1.1000 m"}}, {"b", {"b", "n/a"}}, {"c", {"c", "0.9000 m"}}, {"d", {"d", "14"}}};
  std::vector<std::string> selection;
  ListRig rig([&] { return gui::SelectableList("edges", columns, rows, &selection, {}); });
  EXPECT_EQ(rig.KeysInOrder(&selection), (std::vector<std::string>{"a", "b", "c", "d"}))
      << "unsorted until a header is clicked";
  rig.ClickHeader(1, 2);
  // A numeric column starts with its largest values: "n/a", then 14, 1.1 and 0.9. The row clicks
  // made while reading the keys do not disturb the sort.
  EXPECT_EQ(rig.KeysInOrder(&selection), (std::vector<std::string>{"b", "d", "a", "c"})) << "first click: descending";
  rig.ClickHeader(1, 2);
  EXPECT_EQ(rig.KeysInOrder(&selection), (std::vector<std::string>{"c", "a", "d", "b"}));
}

TEST(GuiSelectableList, TextsSortByTheirWholeTextIgnoringCaseAndKeepTiesInOrder) {
  const std::vector<gui::SelectableListColumn> columns{{"Name", false}};
  // Long texts that differ only past their sixteenth byte, letter case, UTF-8 and a tie.
  const std::vector<gui::SelectableListRow> rows{{"b", {"Wall segment number 12 b"}},
                                                 {"a", {"wall segment number 12 A"}},
                                                 {"w1", {"Wall"}},
                                                 {"e", {"\xC3\x89tage"}},
                                                 {"n12", {"wall segment number 12"}},
                                                 {"w2", {"WALL"}},
                                                 {"n1", {"WALL SEGMENT NUMBER 1"}}};
  std::vector<std::string> selection;
  ListRig rig([&] { return gui::SelectableList("names", columns, rows, &selection, {}); });
  rig.ClickHeader(0, 1);
  // A text column starts ascending. "Wall" and "WALL" are equal and keep the order w1, w2, a text
  // that is a prefix of another comes first, and "12 A" precedes "12 b" once case is ignored.
  EXPECT_EQ(rig.KeysInOrder(&selection), (std::vector<std::string>{"e", "w1", "w2", "n1", "n12", "a", "b"}));
  rig.ClickHeader(0, 1);
  // Descending is not the ascending list reversed: w1 still stands before w2.
  EXPECT_EQ(rig.KeysInOrder(&selection), (std::vector<std::string>{"b", "a", "n12", "n1", "w1", "w2", "e"}))
      << "descending; equal texts stay in the caller's order";
}

TEST(GuiSelectableList, ShiftAndCtrlSelectionKeepTheAnchor) {
  const std::vector<gui::SelectableListColumn> columns{{"Name", false}};
  const auto rows = NamedRows(8);
  std::vector<std::string> selection;
  gui::SelectableListOptions options;
  options.multiSelect = true;
  ListRig rig([&] { return gui::SelectableList("parts", columns, rows, &selection, options); });
  // A plain click sets the anchor to row 3. Both Shift-clicks then select from that row, first
  // down to 6 and then up to 1, and each replaces the range before it.
  rig.ClickAt(rig.RowAt(3));
  EXPECT_EQ(selection, (std::vector<std::string>{"k3"}));
  rig.ClickAt(rig.RowAt(6), platform::kModifierShift);
  EXPECT_EQ(selection, (std::vector<std::string>{"k3", "k4", "k5", "k6"}));
  rig.ClickAt(rig.RowAt(1), platform::kModifierShift);
  EXPECT_EQ(selection, (std::vector<std::string>{"k1", "k2", "k3"})) << "the anchor stayed at row 3";
  // Row 2 was selected, so Ctrl removes it, yet it becomes the anchor. The next Shift-click on row
  // 4 selects 2 to 4 and drops k1, which lay outside the new range.
  rig.ClickAt(rig.RowAt(2), platform::kModifierControl);
  EXPECT_EQ(selection, (std::vector<std::string>{"k1", "k3"}));
  rig.ClickAt(rig.RowAt(4), platform::kModifierShift);
  EXPECT_EQ(selection, (std::vector<std::string>{"k2", "k3", "k4"})) << "the Ctrl-click moved the anchor";

  rig.ClickAt(rig.RowAt(5));
  EXPECT_EQ(selection, (std::vector<std::string>{"k5"}));
  rig.results.clear();
  rig.ClickAt(rig.RowAt(5));
  EXPECT_EQ(rig.Trues(), 0) << "re-clicking the only selected row";
}

TEST(GuiSelectableList, DoubleClickActivatesAndCellsShowTheirFirstLine) {
  const std::vector<gui::SelectableListColumn> columns{{"Name", false}, {"Note", false}, {"Size", true}};
  // Row "y" has one cell for three columns, so a row may be shorter than the column list.
  const std::vector<gui::SelectableListRow> rows{{"x", {"first", "line one\nline two"}}, {"y", {"second"}}};
  std::vector<std::string> selection;
  std::optional<std::string> activated;
  gui::SelectableListOptions options;
  // The list writes the activated row's key through this pointer, so the optional must live as
  // long as frames are drawn.
  options.activated = &activated;
  ListRig rig([&] { return gui::SelectableList("notes", columns, rows, &selection, options); });
  const ImVec2 at = rig.RowAt(1);
  rig.ClickAt(at);
  EXPECT_EQ(selection, (std::vector<std::string>{"y"}));
  EXPECT_FALSE(activated);
  rig.results.clear();
  // The second click at the same point makes a double click. The selection does not change, so the
  // one true result comes from the activation.
  rig.ClickAt(at);
  EXPECT_EQ(activated, "y");
  EXPECT_EQ(rig.Trues(), 1);
}

TEST(GuiSelectableList, SortsOnlyWhenTheSpecsOrTheRowsChange) {
  const std::vector<gui::SelectableListColumn> columns{{"Name", false}};
  // The callback reads rows and options by reference, so edits made below reach the list at the
  // next frame.
  auto rows = NamedRows(50);
  std::vector<std::string> selection;
  gui::SelectableListOptions options;
  ListRig rig([&] { return gui::SelectableList("sorted", columns, rows, &selection, options); });
  rig.ClickHeader(0, 1);
  // A copy of the counters: the checks compare differences, so work done before this point does
  // not matter.
  const gui::SelectableListStats after = gui::SelectableListCounters();
  for (int i = 0; i < 5; ++i) rig.harness.Frame();
  EXPECT_EQ(gui::SelectableListCounters().sorts, after.sorts) << "unchanged rows and specs: no sort";
  EXPECT_EQ(gui::SelectableListCounters().cellParses, after.cellParses);
  rig.ClickHeader(0, 1);  // descending: sorted again from the keys already made
  EXPECT_EQ(gui::SelectableListCounters().sorts, after.sorts + 1);
  EXPECT_EQ(gui::SelectableListCounters().cellParses, after.cellParses) << "the rows did not change";
  rig.ClickHeader(0, 1);  // unsorted
  rig.ClickHeader(0, 1);  // descending again
  const gui::SelectableListStats resorted = gui::SelectableListCounters();

  // The row count stays at 50, so the change has to be noticed from the key. One frame then sorts
  // once and parses 50 cells, 50 rows of one column.
  rows[10].key = "renamed";  // same count, a key changed
  rig.harness.Frame();
  EXPECT_EQ(gui::SelectableListCounters().sorts, resorted.sorts + 1);
  EXPECT_EQ(gui::SelectableListCounters().cellParses, resorted.cellParses + rows.size()) << "each cell parsed once";

  // From here the caller states when its rows change. This frame makes revision 1 the known one
  // before a cell is edited.
  options.rowsRevision = 1;
  rig.harness.Frame();
  rows[0].cells[0] = "zzz";  // a caller with a revision is trusted: same revision, no sort
  rig.harness.Frame();
  // Read after the edited cell has been drawn once, so the extra sort expected below belongs to
  // revision 2 alone.
  const auto withRevision = gui::SelectableListCounters().sorts;
  options.rowsRevision = 2;
  rig.harness.Frame();
  EXPECT_EQ(gui::SelectableListCounters().sorts, withRevision + 1);
  // Ascending, "row 0" had been first. Now that its text is "zzz", "row 1" leads.
  EXPECT_EQ(rig.KeysInOrder(&selection).front(), "k1") << "\"zzz\" left the top for the end";
}

TEST(GuiItemTree, TheArrowTogglesWithoutSelectingAndTheSelectedNodeReturnsFalse) {
  const std::vector<gui::ItemListNode> nodes{{"walls", "Walls", {{"north", "North wall", {}, false}}, false},
                                             {"roof", "Roof", {}, false}};
  // Starting on "roof" makes it visible if the arrow click on "Walls" were to move the selection.
  std::string selected = "roof";
  ListRig rig([&] { return gui::ItemList("tree", nodes, &selected); });
  // A closed node does not submit its children, so the child's label cannot be found yet.
  EXPECT_FALSE(gui::FindItemByLabel("North wall"));
  const auto walls = gui::FindItemByLabel("Walls");
  ASSERT_TRUE(walls);
  // The arrow sits at the left of the node, about half a font size past the frame padding.
  // Clicking the node's centre would hit the label instead.
  rig.ClickAt({walls->min.x + ImGui::GetFontSize() / 2 + ImGui::GetStyle().FramePadding.x, walls->Centre().y});
  EXPECT_TRUE(gui::FindItemByLabel("North wall")) << "opened";
  EXPECT_EQ(selected, "roof");
  EXPECT_EQ(rig.Trues(), 0);
  // The lookup result is used unchecked, so the label must have been drawn in the last frame. The
  // same holds for "North wall", which is there only because the arrow opened its parent.
  rig.ClickAt(gui::FindItemByLabel("Roof")->Centre());
  EXPECT_EQ(rig.Trues(), 0) << "the selected node again";
  rig.ClickAt(gui::FindItemByLabel("North wall")->Centre());
  EXPECT_EQ(selected, "north");
  EXPECT_EQ(rig.Trues(), 1);
}

}  // namespace
