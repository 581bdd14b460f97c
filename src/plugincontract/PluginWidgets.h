// The widget lists plugins describe their panels and dialogs with: the widget records and the
// reader of the plugin's JSON text.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugincontract/PluginColor.h"
#include "render/ImageBitmap.h"

namespace plugincontract {

/// @name Records
/// @{

/// What a widget is; the JSON names ("kind") are the lowerCamelCase forms, matched exactly.
enum class PluginWidgetKind : std::uint32_t {
  Text = 0,
  Heading = 1,
  Separator = 2,
  Spacing = 3,
  ReadOnly = 4,
  TextField = 5,
  TextBox = 6,
  Number = 7,
  Integer = 8,
  Length = 9,
  Angle = 10,
  Slider = 11,
  IntegerSlider = 12,
  Checkbox = 13,
  Toggle = 14,
  Radio = 15,
  Dropdown = 16,
  Color = 17,
  Swatches = 18,
  Button = 19,
  Progress = 20,
  Image = 21,
  Tree = 22,
  Table = 23,
  Canvas = 24,
  Section = 25,
  Columns = 26,
  Column = 27,
  Tabs = 28,
  Tab = 29,
  Row = 30,
};

/// How a text widget is coloured ("tone").
enum class PluginTextTone : std::uint32_t {
  Normal = 0,
  Muted = 1,
  Success = 2,
  Warning = 3,
  Error = 4,
};

/// One item of a tree widget, with its own children.
struct PluginTreeItem {
  std::string id;
  std::string label;
  bool open = false;
  std::vector<PluginTreeItem> children;
};

/// One column of a table widget.
struct PluginTableColumn {
  std::string title;
  bool numeric = false;
};

/// One row of a table widget: its id and the text of each cell.
struct PluginTableRow {
  std::string id;
  std::vector<std::string> cells;
};

/// What a canvas shape is ("shape").
enum class PluginCanvasShapeKind : std::uint32_t {
  Polyline = 0,
  Polygon = 1,
  Circle = 2,
  Text = 3,
};

/// A point on a canvas, in pixels from its top-left corner.
struct PluginCanvasPoint {
  float x = 0.0f;
  float y = 0.0f;

  friend bool operator==(const PluginCanvasPoint&, const PluginCanvasPoint&) = default;
};

/// One shape drawn on a canvas widget.
struct PluginCanvasShape {
  PluginCanvasShapeKind kind = PluginCanvasShapeKind::Polyline;
  std::string id;
  std::vector<PluginCanvasPoint> points;
  float radius = 0.0f;
  std::string text;
  std::optional<PluginColor> stroke;
  std::optional<PluginColor> fill;
  float width = 1.0f;
};

/// One widget. One record serves every kind; each kind uses some of the fields, the rest keep
/// their defaults or whatever the plugin wrote.
struct PluginWidget {
  PluginWidgetKind kind = PluginWidgetKind::Text;
  std::string key;
  std::string label;
  std::string text;
  double number = 0.0;
  bool flag = false;
  std::int32_t index = 0;
  std::optional<double> min;
  std::optional<double> max;
  std::int32_t decimals = 3;
  std::string hint;
  std::vector<std::string> choices;
  std::vector<PluginColor> swatches;
  PluginColor color;
  bool alpha = false;
  PluginTextTone tone = PluginTextTone::Normal;
  std::string tip;
  std::string error;
  bool disabled = false;
  std::vector<PluginWidget> children;
  std::vector<PluginTreeItem> items;
  bool activates = false;
  std::vector<PluginTableColumn> columns;
  std::vector<PluginTableRow> rows;
  std::vector<std::string> selection;
  std::vector<PluginCanvasShape> shapes;
  /// Image widgets only: set after reading from the plugin's registered images (`text` is
  /// the image id); the reader leaves it empty.
  std::shared_ptr<const drawing::ImageBitmap> image;
  /// Never negative.
  float width = 0.0f;
  float height = 0.0f;
};

/// @}

/// @name Reading
/// @{

/// Widgets may nest this deep through "children" (the list's own widgets are depth 0), and
/// tree items likewise inside each tree widget.
inline constexpr std::int32_t kMaxWidgetDepth = 64;

/// Reads the plugin's JSON array of widget objects. Never throws for bad input: text that is
/// not a JSON array gives "The widget list is not a JSON array"; the first problem inside it
/// gives "Malformed widget: " and what is wrong, and nothing of the list is kept. Members the
/// reader does not know are ignored.
[[nodiscard]] std::expected<std::vector<PluginWidget>, std::string> ParseWidgetList(std::string_view text);

/// @}

}  // namespace plugincontract
