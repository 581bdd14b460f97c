// The item tree and the selectable list: its order kept between frames and sorted only when
// the sort specs or the rows change, the clipped rows, and the selection update.
#include "gui/SelectableList.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "gui/ItemTree.h"

namespace gui {
namespace {

// Draws a selectable tree and a sortable table over rows that the caller owns. SelectableList asks
// CurrentOrder for the row order, draws only the rows in view, and hands a click to
// UpdateSelection once drawing is done. CurrentOrder reuses a list's cached order and parsed
// column keys until the rows or the sort specs change. Anchors and orders live between frames in
// static maps keyed by the list's ImGui id, so lists need distinct ids.
std::unordered_map<ImGuiID, std::string>& Anchors() {
  static std::unordered_map<ImGuiID, std::string> anchors;
  return anchors;
}

/// One cell's sort key: its number and its text folded once, each byte lower-cased and its
/// top bit flipped, so that comparing the folded bytes unsigned orders the original bytes as
/// signed values (UTF-8 sequences before ASCII).
struct CellKey {
  std::optional<double> number;
  std::string folded;
};

/// A list's row order, what it was sorted for, and its cells' keys while the rows stay.
struct ListOrder {
  // The caller's revision at the last sort; none when the list came without one.
  std::optional<std::uint64_t> revision;
  std::vector<std::string> keys;  ///< kept only for lists without a revision
  // order[i] is the index in `rows` of the row shown at position i, so it is valid only for the
  // rows it was made from.
  std::vector<int> order;
  bool sorted = false;
  // By column index. Each vector runs parallel to the rows and is filled the first time its column
  // is sorted.
  std::unordered_map<std::size_t, std::vector<CellKey>> columnKeys;
};

std::unordered_map<ImGuiID, ListOrder>& Orders() {
  static std::unordered_map<ImGuiID, ListOrder> orders;
  return orders;
}

SelectableListStats& Counters() {
  static SelectableListStats counters;
  return counters;
}

// A row with fewer cells than the table has columns reads as empty there.
std::string_view Cell(const SelectableListRow& row, std::size_t column) {
  return column < row.cells.size() ? std::string_view(row.cells[column]) : std::string_view{};
}

// Only for display, where rows have one fixed height; sorting uses the whole text.
std::string_view FirstLine(std::string_view text) {
  const auto end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

bool SameRows(const ListOrder& cached, std::span<const SelectableListRow> rows, const SelectableListOptions& options) {
  // If either side has a revision, both must have the same one, so a list that starts or stops
  // giving revisions counts as changed. Otherwise the keys are compared in order. Cell texts are
  // not looked at in either case, so a caller with revisions must raise a new one when they
  // change.
  if (options.rowsRevision || cached.revision) {
    return cached.revision == options.rowsRevision && cached.order.size() == rows.size();
  }
  if (cached.keys.size() != rows.size()) {
    return false;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (cached.keys[i] != rows[i].key) {
      return false;
    }
  }
  return true;
}

CellKey MakeKey(std::string_view text) {
  CellKey key{CellNumber(text), std::string(text.size(), '\0')};
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters: tolower is undefined for negative values, which bytes above 0x7F are where
    // char is signed.
    const int lower = std::tolower(static_cast<unsigned char>(text[i]));
    // 'B' (0x42) becomes 'b' (0x62) and then 0xE2, while a UTF-8 lead byte 0xC3 becomes 0x43 and
    // so sorts first.
    key.folded[i] = static_cast<char>(static_cast<unsigned char>(lower) ^ 0x80u);
  }
  return key;
}

int Sign(int value) { return (value > 0) - (value < 0); }

/// Negative, zero or positive as a's cell comes before, with or after b's (ascending).
int CompareKeys(const CellKey& a, const CellKey& b) {
  // Equal numbers fall through to the text, so "1" and "1.0" still get a fixed order, with "1"
  // first.
  if (a.number && b.number && *a.number != *b.number) {
    return *a.number < *b.number ? -1 : 1;
  }
  // Ascending, cells with a number come before cells without one; a descending sort puts them
  // last.
  if (a.number.has_value() != b.number.has_value()) {
    return a.number ? -1 : 1;
  }
  return Sign(a.folded.compare(b.folded));
}

/// The keys of one column, made once while the rows stay the same.
const std::vector<CellKey>& ColumnKeys(ListOrder& cached, std::span<const SelectableListRow> rows, std::size_t column) {
  // Map entries do not move when others are added, so the returned reference holds while SortOrder
  // fetches further columns.
  const auto [entry, created] = cached.columnKeys.try_emplace(column);
  if (created) {
    entry->second.reserve(rows.size());
    for (const SelectableListRow& row : rows) entry->second.push_back(MakeKey(Cell(row, column)));
    Counters().cellParses += rows.size();
  }
  return entry->second;
}

/// A row as the sort moves it: the first spec's number and the first 16 folded bytes inline,
/// so that most comparisons read no other memory.
struct SortEntry {
  double number = 0;
  std::uint64_t prefix[2]{};
  int row = 0;
  bool hasNumber = false;
};

SortEntry MakeEntry(const CellKey& key, int row) {
  SortEntry entry;
  entry.row = row;
  // Kept apart from the number because a cell without one stores 0.0, which must not pass for a
  // real zero.
  entry.hasNumber = key.number.has_value();
  entry.number = key.number.value_or(0.0);
  for (std::size_t i = 0; i < 16 && i < key.folded.size(); ++i) {
    // Packs the bytes with the first one highest: byte 0 is shifted by 56, byte 7 by 0, and byte 8
    // starts the second word at 56. Comparing the words as integers then gives the order of the
    // bytes. Missing bytes stay zero, so a short text is never placed after a longer one that
    // begins with it.
    entry.prefix[i / 8] |= std::uint64_t{static_cast<unsigned char>(key.folded[i])} << (8 * (7 - i % 8));
  }
  return entry;
}

/// The first spec's comparison from the inline key; zero when the full texts must decide.
int ComparePrefix(const SortEntry& a, const SortEntry& b) {
  // The steps must mirror CompareKeys, or the shortcut and the full comparison would disagree and
  // the sort would have no consistent order.
  if (a.hasNumber && b.hasNumber && a.number != b.number) {
    return a.number < b.number ? -1 : 1;
  }
  if (a.hasNumber != b.hasNumber) {
    return a.hasNumber ? -1 : 1;
  }
  for (int i = 0; i < 2; ++i) {
    if (a.prefix[i] != b.prefix[i]) {
      return a.prefix[i] < b.prefix[i] ? -1 : 1;
    }
  }
  // Reached, for example, by two texts that share their first 16 bytes.
  return 0;
}

void SortOrder(ListOrder& cached, std::span<const SelectableListRow> rows, const ImGuiTableSortSpecs* specs) {
  cached.order.resize(rows.size());
  // Starts from the caller's order, which is also the result when no column is sorted.
  std::iota(cached.order.begin(), cached.order.end(), 0);
  cached.sorted = specs != nullptr && specs->SpecsCount > 0;
  if (!cached.sorted) {
    return;
  }
  struct Spec {
    const std::vector<CellKey>* keys;
    bool descending;
  };
  std::vector<Spec> sortSpecs;
  for (int s = 0; s < specs->SpecsCount; ++s) {
    const auto column = static_cast<std::size_t>(specs->Specs[s].ColumnIndex);
    sortSpecs.push_back(
        {&ColumnKeys(cached, rows, column), specs->Specs[s].SortDirection == ImGuiSortDirection_Descending});
  }
  std::vector<SortEntry> entries;
  entries.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    entries.push_back(MakeEntry((*sortSpecs.front().keys)[i], static_cast<int>(i)));
  }
  // Stable, so rows equal under all specs keep the caller's order. Descending flips the test
  // instead of reversing the result, so this holds in both directions.
  std::stable_sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
    for (std::size_t s = 0; s < sortSpecs.size(); ++s) {
      // Only the first spec has inline keys; later specs, and ties in the prefix, go to the full
      // keys.
      int result = s == 0 ? ComparePrefix(a, b) : 0;
      if (result == 0) {
        result = CompareKeys((*sortSpecs[s].keys)[a.row], (*sortSpecs[s].keys)[b.row]);
      }
      if (result != 0) {
        return sortSpecs[s].descending ? result > 0 : result < 0;
      }
    }
    return false;
  });
  for (std::size_t i = 0; i < entries.size(); ++i) cached.order[i] = entries[i].row;
  ++Counters().sorts;
}

/// The order for this frame, sorted again only when the specs or the rows changed.
const std::vector<int>& CurrentOrder(ImGuiID list, std::span<const SelectableListRow> rows,
                                     const SelectableListOptions& options) {
  ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs();
  const auto [entry, created] = Orders().try_emplace(list);
  ListOrder& cached = entry->second;
  const bool specsChanged = specs != nullptr && specs->SpecsDirty;
  const bool rowsChanged = created || !SameRows(cached, rows, options);
  if (rowsChanged) {
    // Only new rows make the parsed keys stale. A click on another header keeps them, and going
    // back to an earlier column parses nothing again.
    cached.columnKeys.clear();
  }
  if (rowsChanged || specsChanged) {
    SortOrder(cached, rows, specs);
    cached.revision = options.rowsRevision;
    cached.keys.clear();
    if (!options.rowsRevision) {
      for (const SelectableListRow& row : rows) cached.keys.push_back(row.key);
    }
    if (specs != nullptr) {
      // ImGui leaves the flag set until it is cleared here; otherwise the list would be sorted in
      // every frame.
      specs->SpecsDirty = false;
    }
  }
  return cached.order;
}

// `position` counts in the shown order, not in `rows`. The anchor is stored as a key, so it
// survives a new sort; if its row is gone, a shift-click is treated like one without shift.
bool UpdateSelection(ImGuiID list, const std::vector<int>& order, std::span<const SelectableListRow> rows,
                     std::size_t position, std::vector<std::string>* selection, bool multiSelect) {
  const std::string& key = rows[order[position]].key;
  std::vector<std::string> next = *selection;
  std::string& anchor = Anchors()[list];
  std::optional<std::size_t> anchorPosition;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (rows[order[i]].key == anchor) {
      anchorPosition = i;
      break;
    }
  }
  const ImGuiIO& io = ImGui::GetIO();
  // With rows A, B, C, D shown and the anchor at B, a shift-click on D selects B, C and D. The
  // anchor stays, so a following shift-click on A gives A and B.
  if (multiSelect && io.KeyShift && anchorPosition) {
    next.clear();
    for (std::size_t i = std::min(*anchorPosition, position); i <= std::max(*anchorPosition, position); ++i) {
      next.push_back(rows[order[i]].key);
    }
  } else if (multiSelect && io.KeyCtrl) {
    const auto found = std::find(next.begin(), next.end(), key);
    if (found != next.end()) {
      next.erase(found);
    } else {
      next.push_back(key);
    }
    // Moves the anchor even when the click removed the row from the selection.
    anchor = key;
  } else {
    next = {key};
    anchor = key;
  }
  // A click on the only selected row ends here and reports no change.
  if (next == *selection) {
    return false;
  }
  *selection = std::move(next);
  return true;
}

bool DrawNodes(std::span<const ItemListNode> nodes, std::string* selectedKey) {
  bool changed = false;
  for (const ItemListNode& node : nodes) {
    ImGuiTreeNodeFlags flags =
        ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick | ImGuiTreeNodeFlags_SpanAvailWidth;
    // A leaf pushes nothing on ImGui's tree stack, which is why TreePop below runs only for nodes
    // with children. The two conditions must stay in step.
    if (node.children.empty()) flags |= ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
    if (node.defaultOpen) flags |= ImGuiTreeNodeFlags_DefaultOpen;
    if (node.key == *selectedKey) flags |= ImGuiTreeNodeFlags_Selected;
    const bool open = ImGui::TreeNodeEx(node.key.c_str(), flags, "%s", node.label.c_str());
    // A click that only folds or unfolds the node does not select it.
    if (ImGui::IsItemClicked(0) && !ImGui::IsItemToggledOpen() && node.key != *selectedKey) {
      *selectedKey = node.key;
      changed = true;
    }
    if (open && !node.children.empty()) {
      // The recursive call comes before `changed`; the other way round, a change found earlier
      // would skip drawing the children.
      changed = DrawNodes(node.children, selectedKey) || changed;
      ImGui::TreePop();
    }
  }
  return changed;
}

}  // namespace

SelectableListStats SelectableListCounters() { return Counters(); }

// Reads a leading number and ignores what follows, so "12 MB" gives 12. Blank text, text without a
// leading number, and values too large for a double give none.
std::optional<double> CellNumber(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return std::nullopt;
  }
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  // from_chars accepts a minus sign but no plus.
  if (text.front() == '+') {
    text.remove_prefix(1);
  }
  double value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars also reads "inf" and "nan"; isfinite drops them, as NaN would break the sort's
  // ordering.
  if (stop == text.data() || error != std::errc{} || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The same order as an ascending table sort, but both keys are built anew in each call.
int CompareCells(std::string_view a, std::string_view b) { return CompareKeys(MakeKey(a), MakeKey(b)); }

bool ItemList(std::string_view id, std::span<const ItemListNode> nodes, std::string* selectedKey) {
  // Scopes the node ids, so two trees can hold the same keys.
  ImGui::PushID(id.data(), id.data() + id.size());
  const bool changed = DrawNodes(nodes, selectedKey);
  ImGui::PopID();
  return changed;
}

float SelectableListHeight(int rowCount, int maxVisibleRows) {
  // With a maximum of 5, twelve rows give 5 and two give 2. No rows, or a maximum of 0, end up as
  // 1 on the next line. The extra row in the result is for the header.
  int visible = std::max(maxVisibleRows, 1) < rowCount ? maxVisibleRows : rowCount;
  visible = std::max(visible, 1);
  const float h = ImGui::GetFontSize() + 2 * ImGui::GetStyle().CellPadding.y;
  return static_cast<float>(visible + 1) * h + ImGui::GetStyle().ScrollbarSize / 2;
}

// Returns true when the selection changed or a row was activated by a double click.
bool SelectableList(std::string_view id, std::span<const SelectableListColumn> columns,
                    std::span<const SelectableListRow> rows, std::vector<std::string>* selection,
                    const SelectableListOptions& options) {
  // ImGui's BeginTable needs at least one column.
  if (columns.empty()) {
    return false;
  }
  const float h = ImGui::GetFontSize() + 2 * ImGui::GetStyle().CellPadding.y;
  const float height = SelectableListHeight(static_cast<int>(rows.size()), options.maxVisibleRows);
  const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Sortable | ImGuiTableFlags_SortTristate |
                                ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_BordersInnerV |
                                ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
  const std::string tableId(id);
  if (!ImGui::BeginTable(tableId.c_str(), static_cast<int>(columns.size()), flags, {0, height}, 0)) {
    return false;
  }
  // Taken inside the table, so the id depends on the table's own.
  const ImGuiID list = ImGui::GetID("##selection");
  ImGui::TableSetupScrollFreeze(0, 1);
  for (const SelectableListColumn& column : columns) {
    ImGui::TableSetupColumn(column.name.c_str(), column.numeric ? ImGuiTableColumnFlags_PreferSortDescending : 0);
  }
  ImGui::TableHeadersRow();

  const std::vector<int>& order = CurrentOrder(list, rows, options);
  std::unordered_set<std::string_view> selected(selection->begin(), selection->end());
  bool changed = false;
  std::optional<std::size_t> clicked;
  ImGuiListClipper clipper;
  // The clipper works out the rows in view from this fixed height, so h must match the height the
  // rows are drawn with.
  clipper.Begin(static_cast<int>(order.size()), h);
  while (clipper.Step()) {
    for (int position = clipper.DisplayStart; position < clipper.DisplayEnd; ++position) {
      const SelectableListRow& row = rows[order[position]];
      ImGui::TableNextRow();
      // Each row uses the same "##row" label, so the key is what tells them apart and must be
      // unique in the list.
      ImGui::PushID(row.key.data(), row.key.data() + row.key.size());
      const bool isSelected = selected.contains(row.key);
      for (std::size_t c = 0; c < columns.size(); ++c) {
        ImGui::TableSetColumnIndex(static_cast<int>(c));
        const std::string_view text = FirstLine(Cell(row, c));
        if (c == 0) {
          // Drawn first and across all columns, so the whole row reacts to a click; SameLine then
          // puts the first cell's text on top of it.
          if (ImGui::Selectable("##row", isSelected,
                                ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap, {0, 0})) {
            clicked = static_cast<std::size_t>(position);
          }
          // Refers to the item drawn last, so this check must directly follow the Selectable.
          if (options.activated != nullptr && ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) {
            *options.activated = row.key;
            changed = true;
          }
          ImGui::SameLine(0, 0);
        }
        if (columns[c].numeric) {
          const float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
          // Right-aligns the number. Text wider than the cell gets an offset of 0 and starts at
          // the left edge.
          ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - width, 0.0f));
        }
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
      }
      ImGui::PopID();
    }
  }
  // The selection changes after the rows are drawn, so the set above stays valid.
  if (clicked && UpdateSelection(list, order, rows, *clicked, selection, options.multiSelect)) {
    changed = true;
  }
  ImGui::EndTable();
  return changed;
}

}  // namespace gui
