// The selectable list: a sortable table of keyed rows with single or Ctrl/Shift selection and
// double-click activation. Rows are known by their keys, so selections survive sorting.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

struct SelectableListColumn {
  std::string name;
  bool numeric = false;  ///< right-aligned; the first click sorts descending
};

struct SelectableListRow {
  std::string key;
  std::vector<std::string> cells;  ///< one per column; missing cells show empty
};

struct SelectableListOptions {
  bool multiSelect = false;
  int maxVisibleRows = 8;
  std::optional<std::string>* activated = nullptr;  ///< receives a double-clicked row's key
  /// Changes whenever the rows do; without it the rows are compared by count and keys.
  std::optional<std::uint64_t> rowsRevision;
};

/// True when `*selection` was replaced by a different list or `*options.activated` was set.
[[nodiscard]] bool SelectableList(std::string_view id, std::span<const SelectableListColumn> columns,
                                  std::span<const SelectableListRow> rows, std::vector<std::string>* selection,
                                  const SelectableListOptions& options);

/// The table's outer height for `rowCount` rows: the visible rows and the header, plus half a
/// scrollbar.
[[nodiscard]] float SelectableListHeight(int rowCount, int maxVisibleRows);

/// A cell's number: blanks trimmed, one '+' dropped, the longest decimal prefix; none when
/// nothing was read or the value is not finite.
[[nodiscard]] std::optional<double> CellNumber(std::string_view text);

/// Whether row a's text comes before row b's in one ascending column.
[[nodiscard]] int CompareCells(std::string_view a, std::string_view b);

/// Sorts done and cells parsed by all lists since start (for tests).
struct SelectableListStats {
  std::uint64_t sorts = 0;
  std::uint64_t cellParses = 0;
};
[[nodiscard]] SelectableListStats SelectableListCounters();

}  // namespace gui
