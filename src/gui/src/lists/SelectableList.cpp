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

std::unordered_map<ImGuiID, std::string>& Anchors() {
  static std::unordered_map<ImGuiID, std::string> anchors;
  return anchors;
}

/// A list's row order and what it was sorted for.
struct ListOrder {
  std::optional<std::uint64_t> revision;
  std::vector<std::string> keys;  ///< kept only for lists without a revision
  std::vector<int> order;
  bool sorted = false;
};

std::unordered_map<ImGuiID, ListOrder>& Orders() {
  static std::unordered_map<ImGuiID, ListOrder> orders;
  return orders;
}

SelectableListStats& Counters() {
  static SelectableListStats counters;
  return counters;
}

std::string_view Cell(const SelectableListRow& row, std::size_t column) {
  return column < row.cells.size() ? std::string_view(row.cells[column]) : std::string_view{};
}

std::string_view FirstLine(std::string_view text) {
  const auto end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

bool SameRows(const ListOrder& cached, std::span<const SelectableListRow> rows, const SelectableListOptions& options) {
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

/// One sort column's cells, each parsed once.
struct SortColumn {
  std::size_t column = 0;
  bool descending = false;
  std::vector<std::optional<double>> numbers;
};

/// Negative, zero or positive as a's cell comes before, with or after b's (ascending).
int CompareParsed(std::optional<double> na, std::optional<double> nb, std::string_view a, std::string_view b) {
  if (na && nb && *na != *nb) {
    return *na < *nb ? -1 : 1;
  }
  if (na.has_value() != nb.has_value()) {
    return na ? -1 : 1;
  }
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<signed char>(std::tolower(static_cast<unsigned char>(a[i])));
    const auto cb = static_cast<signed char>(std::tolower(static_cast<unsigned char>(b[i])));
    if (ca != cb) {
      return ca < cb ? -1 : 1;
    }
  }
  if (a.size() != b.size()) {
    return a.size() < b.size() ? -1 : 1;
  }
  return 0;
}

void SortOrder(ListOrder& cached, std::span<const SelectableListRow> rows, const ImGuiTableSortSpecs* specs) {
  cached.order.resize(rows.size());
  std::iota(cached.order.begin(), cached.order.end(), 0);
  cached.sorted = specs != nullptr && specs->SpecsCount > 0;
  if (!cached.sorted) {
    return;
  }
  std::vector<SortColumn> columns;
  for (int s = 0; s < specs->SpecsCount; ++s) {
    SortColumn sort;
    sort.column = static_cast<std::size_t>(specs->Specs[s].ColumnIndex);
    sort.descending = specs->Specs[s].SortDirection == ImGuiSortDirection_Descending;
    sort.numbers.reserve(rows.size());
    for (const SelectableListRow& row : rows) {
      sort.numbers.push_back(CellNumber(Cell(row, sort.column)));
    }
    Counters().cellParses += rows.size();
    columns.push_back(std::move(sort));
  }
  std::stable_sort(cached.order.begin(), cached.order.end(), [&](int a, int b) {
    for (const SortColumn& sort : columns) {
      const int result =
          CompareParsed(sort.numbers[a], sort.numbers[b], Cell(rows[a], sort.column), Cell(rows[b], sort.column));
      if (result != 0) {
        return sort.descending ? result > 0 : result < 0;
      }
    }
    return false;
  });
  ++Counters().sorts;
}

/// The order for this frame, sorted again only when the specs or the rows changed.
const std::vector<int>& CurrentOrder(ImGuiID list, std::span<const SelectableListRow> rows,
                                     const SelectableListOptions& options) {
  ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs();
  const auto [entry, created] = Orders().try_emplace(list);
  ListOrder& cached = entry->second;
  const bool specsChanged = specs != nullptr && specs->SpecsDirty;
  if (created || specsChanged || !SameRows(cached, rows, options)) {
    SortOrder(cached, rows, specs);
    cached.revision = options.rowsRevision;
    cached.keys.clear();
    if (!options.rowsRevision) {
      for (const SelectableListRow& row : rows) cached.keys.push_back(row.key);
    }
    if (specs != nullptr) {
      specs->SpecsDirty = false;
    }
  }
  return cached.order;
}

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
    anchor = key;
  } else {
    next = {key};
    anchor = key;
  }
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
    if (node.children.empty()) flags |= ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
    if (node.defaultOpen) flags |= ImGuiTreeNodeFlags_DefaultOpen;
    if (node.key == *selectedKey) flags |= ImGuiTreeNodeFlags_Selected;
    const bool open = ImGui::TreeNodeEx(node.key.c_str(), flags, "%s", node.label.c_str());
    if (ImGui::IsItemClicked(0) && !ImGui::IsItemToggledOpen() && node.key != *selectedKey) {
      *selectedKey = node.key;
      changed = true;
    }
    if (open && !node.children.empty()) {
      changed = DrawNodes(node.children, selectedKey) || changed;
      ImGui::TreePop();
    }
  }
  return changed;
}

}  // namespace

SelectableListStats SelectableListCounters() { return Counters(); }

std::optional<double> CellNumber(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return std::nullopt;
  }
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (text.front() == '+') {
    text.remove_prefix(1);
  }
  double value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (stop == text.data() || error != std::errc{} || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

int CompareCells(std::string_view a, std::string_view b) { return CompareParsed(CellNumber(a), CellNumber(b), a, b); }

bool ItemList(std::string_view id, std::span<const ItemListNode> nodes, std::string* selectedKey) {
  ImGui::PushID(id.data(), id.data() + id.size());
  const bool changed = DrawNodes(nodes, selectedKey);
  ImGui::PopID();
  return changed;
}

float SelectableListHeight(int rowCount, int maxVisibleRows) {
  int visible = std::max(maxVisibleRows, 1) < rowCount ? maxVisibleRows : rowCount;
  visible = std::max(visible, 1);
  const float h = ImGui::GetFontSize() + 2 * ImGui::GetStyle().CellPadding.y;
  return static_cast<float>(visible + 1) * h + ImGui::GetStyle().ScrollbarSize / 2;
}

bool SelectableList(std::string_view id, std::span<const SelectableListColumn> columns,
                    std::span<const SelectableListRow> rows, std::vector<std::string>* selection,
                    const SelectableListOptions& options) {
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
  clipper.Begin(static_cast<int>(order.size()), h);
  while (clipper.Step()) {
    for (int position = clipper.DisplayStart; position < clipper.DisplayEnd; ++position) {
      const SelectableListRow& row = rows[order[position]];
      ImGui::TableNextRow();
      ImGui::PushID(row.key.data(), row.key.data() + row.key.size());
      const bool isSelected = selected.contains(row.key);
      for (std::size_t c = 0; c < columns.size(); ++c) {
        ImGui::TableSetColumnIndex(static_cast<int>(c));
        const std::string_view text = FirstLine(Cell(row, c));
        if (c == 0) {
          if (ImGui::Selectable("##row", isSelected,
                                ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap, {0, 0})) {
            clicked = static_cast<std::size_t>(position);
          }
          if (options.activated != nullptr && ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) {
            *options.activated = row.key;
            changed = true;
          }
          ImGui::SameLine(0, 0);
        }
        if (columns[c].numeric) {
          const float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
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
