// A plugin's widget list drawn through the shared controls: runs of property rows in tables,
// containers with their children, and one widget event per change, each carrying the token of
// the control's activation.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "gui/Canvas.h"
#include "gui/Choices.h"
#include "gui/GuiTextures.h"
#include "gui/ItemTree.h"
#include "gui/PluginSurfaces.h"
#include "gui/SelectableList.h"
#include "gui/ValueFields.h"
#include "gui/WidgetKit.h"

namespace gui {
namespace {

using plugincontract::PluginWidget;
using plugincontract::PluginWidgetKind;

// Held without ownership. While it is null, images are drawn as a line of text.
GuiTextureCache* g_textures = nullptr;

/// One activation of a control: its item, token and frame.
struct Activation {
  // 0 is ImGui's "no item" and -1 matches no frame, so a fresh record fits no control.
  ImGuiID id = 0;
  std::uint64_t token = 0;
  int frame = -1;
};
// Two activations are kept because one control can be activated in the frame another is released.
// If the new one is drawn first, the old one still finds its token in previous.
struct InteractionTracker {
  Activation current;
  Activation previous;
  std::uint64_t counter = 0;
};
InteractionTracker g_tracker;

// Plugins give and receive angles in degrees, while AngleField edits radians.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// Kinds that need a property table around them, which DrawPluginWidgetList opens. The range, ends
// included, is tied to the enum's numbers, so a kind inserted or moved there has to be matched
// here.
[[nodiscard]] bool IsPropertyRow(PluginWidgetKind kind) {
  const auto value = static_cast<std::uint32_t>(kind);
  return value >= 4 && value <= 18;
}

// Differs from the rows above at the ends: 4 is a row that is not tracked, 19 is tracked but no
// row. Changes from untracked kinds are sent with token 0.
[[nodiscard]] bool TracksInteraction(PluginWidgetKind kind) {
  const auto value = static_cast<std::uint32_t>(kind);
  return (value >= 5 && value <= 19) || (value >= 22 && value <= 24);
}

/// The token of the control just drawn (0 for none), opening a new one when it was activated.
std::uint64_t InteractionToken() {
  // Reads ImGui's last item, so it must be called right after the control, before anything else is
  // drawn.
  const ImGuiID id = ImGui::GetItemID();
  if (id == 0) return 0;
  const int frame = ImGui::GetFrameCount();
  InteractionTracker& t = g_tracker;
  // The frame check keeps a repeated call in one frame from opening a second token, while a new
  // activation of the same control in a later frame does get one.
  if (ImGui::IsItemActivated() && (t.current.id != id || t.current.frame != frame)) {
    t.previous = t.current;
    t.current = {id, ++t.counter, frame};
  }
  // The frame of release still counts, so a value reported on letting go carries its token. A drag
  // over 30 frames sends one token throughout; the next drag gets a higher one.
  if (!ImGui::IsItemActive() && !ImGui::IsItemDeactivated()) return 0;
  if (id == t.current.id) return t.current.token;
  if (id == t.previous.id) return t.previous.token;
  return 0;
}

ImVec4 ToImVec4(const plugincontract::PluginColor& color) { return {color.r, color.g, color.b, color.a}; }

std::vector<std::string_view> ChoiceLabels(const PluginWidget& widget) {
  return {widget.choices.begin(), widget.choices.end()};
}

std::vector<ItemListNode> ToListItems(const std::vector<plugincontract::PluginTreeItem>& items) {
  std::vector<ItemListNode> nodes;
  nodes.reserve(items.size());
  for (const plugincontract::PluginTreeItem& item : items) {
    nodes.push_back({item.id, item.label, ToListItems(item.children), item.open});
  }
  return nodes;
}

// A missing colour stays missing, which is not the same as a transparent one.
std::optional<ImVec4> ToImColor(const std::optional<plugincontract::PluginColor>& color) {
  if (!color) return std::nullopt;
  return ToImVec4(*color);
}

/// Finite numbers for ImGui's drawing; what is not finite becomes 0.
float FiniteCoordinate(float value) { return std::isfinite(value) ? std::clamp(value, -1e6f, 1e6f) : 0.0f; }

std::vector<CanvasShape> ToCanvasShapes(const std::vector<plugincontract::PluginCanvasShape>& shapes) {
  std::vector<CanvasShape> converted;
  converted.reserve(shapes.size());
  for (const plugincontract::PluginCanvasShape& shape : shapes) {
    CanvasShape out;
    // Converted by number, so both enums must list their kinds in the same order.
    out.kind = static_cast<CanvasShapeKind>(static_cast<std::uint32_t>(shape.kind));
    out.id = shape.id;
    for (const plugincontract::PluginCanvasPoint& point : shape.points) {
      out.points.push_back({FiniteCoordinate(point.x), FiniteCoordinate(point.y)});
    }
    out.radius = PluginExtent(shape.radius);
    out.text = shape.text;
    out.stroke = ToImColor(shape.stroke);
    out.fill = ToImColor(shape.fill);
    // PluginExtent has already turned a negative or NaN width into 0; the upper bound here is
    // tighter than its own.
    out.thickness = std::min(PluginExtent(shape.width), 1024.0f);
    converted.push_back(std::move(out));
  }
  return converted;
}

void DrawImage(const PluginWidget& widget) {
  std::optional<TextureHandle> texture;
  // Without a cache or an image the handle stays empty and the text below takes the picture's
  // place.
  if (g_textures != nullptr && widget.image) texture = g_textures->Get(widget.image);
  if (!texture) {
    Text("(image unavailable)", TextTone::Muted);
    return;
  }
  const auto [width, height] = PluginImageSize(static_cast<float>(widget.image->width),
                                               static_cast<float>(widget.image->height), widget.width, widget.height);
  ImGui::Image(ToImTextureId(*texture), {width, height}, {0, 0}, {1, 1});
}

/// Draws the kind; the changed value, when the control reported one.
std::optional<plugincontract::PluginWidgetValue> DrawKind(const PluginWidget& widget, const std::string& label,
                                                          const model::UnitSettings& units,
                                                          std::vector<plugincontract::PluginWidgetEvent>& events) {
  // The widget is const, so each field edits a local copy and returns it when changed. The control
  // goes back to the widget's own value in the next frame unless the plugin's list has taken up
  // the change.
  switch (widget.kind) {
    case PluginWidgetKind::Text:
      Text(widget.text, static_cast<TextTone>(static_cast<std::uint32_t>(widget.tone)));
      return std::nullopt;
    case PluginWidgetKind::Heading:
      Heading(widget.text);
      return std::nullopt;
    case PluginWidgetKind::Separator:
      SectionSeparator(widget.label);
      return std::nullopt;
    case PluginWidgetKind::Spacing:
      Spacing();
      return std::nullopt;
    case PluginWidgetKind::ReadOnly:
      ValueRow(label, widget.text);
      return std::nullopt;
    case PluginWidgetKind::TextField: {
      std::string text = widget.text;
      if (TextField(label, &text, {widget.hint, false})) return text;
      return std::nullopt;
    }
    case PluginWidgetKind::TextBox: {
      std::string text = widget.text;
      // For this kind index holds the number of lines; PluginExtent turns a negative one into 0.
      const int lines = static_cast<int>(PluginExtent(static_cast<float>(widget.index)));
      if (MultilineTextField(label, &text, lines)) return text;
      return std::nullopt;
    }
    case PluginWidgetKind::Number: {
      double value = widget.number;
      if (NumberField(label, &value, {widget.min, widget.max, widget.decimals})) return value;
      return std::nullopt;
    }
    case PluginWidgetKind::Integer: {
      int value = PluginWholeNumber(widget.number);
      IntegerFieldOptions options;
      if (widget.min) options.min = PluginWholeNumber(*widget.min);
      if (widget.max) options.max = PluginWholeNumber(*widget.max);
      // Whole numbers and choice indexes leave as double, so a plugin reads every numeric value as
      // one type.
      if (IntegerField(label, &value, options)) return static_cast<double>(value);
      return std::nullopt;
    }
    case PluginWidgetKind::Length: {
      double value = widget.number;
      if (LengthField(label, &value, units, {widget.min, widget.max, false})) return value;
      return std::nullopt;
    }
    case PluginWidgetKind::Angle: {
      // The value and both limits are turned into radians and the result back into degrees: 90
      // goes in as about 1.571 and, if changed to 45, comes out as 45. The decimals are passed on
      // as they are.
      double radians = widget.number / kDegreesPerRadian;
      NumberFieldOptions options{std::nullopt, std::nullopt, widget.decimals};
      if (widget.min) options.min = *widget.min / kDegreesPerRadian;
      if (widget.max) options.max = *widget.max / kDegreesPerRadian;
      if (AngleField(label, &radians, options)) return radians * kDegreesPerRadian;
      return std::nullopt;
    }
    case PluginWidgetKind::Slider: {
      double value = widget.number;
      // Missing limits give a range from 0 to 1. The hint serves as the unit written after the
      // number.
      if (PercentSlider(label, &value, widget.min.value_or(0.0), widget.max.value_or(1.0),
                        {widget.decimals, widget.hint})) {
        return value;
      }
      return std::nullopt;
    }
    case PluginWidgetKind::IntegerSlider: {
      int value = PluginWholeNumber(widget.number);
      const int low = widget.min ? PluginWholeNumber(*widget.min) : 0;
      const int high = widget.max ? PluginWholeNumber(*widget.max) : 1;
      if (IntegerSlider(label, &value, low, high)) return static_cast<double>(value);
      return std::nullopt;
    }
    case PluginWidgetKind::Checkbox: {
      bool value = widget.flag;
      if (Checkbox(label, &value)) return value;
      return std::nullopt;
    }
    case PluginWidgetKind::Toggle: {
      bool value = widget.flag;
      if (Switch(label, &value)) return value;
      return std::nullopt;
    }
    case PluginWidgetKind::Radio: {
      int index = widget.index;
      const std::vector<std::string_view> labels = ChoiceLabels(widget);
      if (Choice(label, &index, labels)) return static_cast<double>(index);
      return std::nullopt;
    }
    case PluginWidgetKind::Dropdown: {
      int index = widget.index;
      const std::vector<std::string_view> labels = ChoiceLabels(widget);
      if (SearchChoice(label, &index, labels)) return static_cast<double>(index);
      return std::nullopt;
    }
    case PluginWidgetKind::Color: {
      ImVec4 color = ToImVec4(widget.color);
      if (ColorField(label, &color, widget.alpha)) return plugincontract::PluginColor{color.x, color.y, color.z, color.w};
      return std::nullopt;
    }
    case PluginWidgetKind::Swatches: {
      int index = widget.index;
      std::vector<MaterialChoiceItem> items;
      items.reserve(widget.choices.size());
      for (std::size_t i = 0; i < widget.choices.size(); ++i) {
        // A choice without a swatch of its own is shown white, so a short swatch list never leads
        // to a read past its end.
        items.push_back({widget.choices[i], i < widget.swatches.size() ? ToImVec4(widget.swatches[i])
                                                                        : ImVec4{1, 1, 1, 1}});
      }
      if (MaterialChoice(label, &index, items)) return static_cast<double>(index);
      return std::nullopt;
    }
    case PluginWidgetKind::Button:
      // A click is the whole message: the event's value is true, and no event is sent otherwise.
      if (Button(label, widget.flag ? ButtonKind::Primary : ButtonKind::Normal)) return true;
      return std::nullopt;
    case PluginWidgetKind::Progress:
      ProgressBar(static_cast<float>(widget.number), widget.text);
      return std::nullopt;
    case PluginWidgetKind::Image:
      DrawImage(widget);
      return std::nullopt;
    case PluginWidgetKind::Tree: {
      std::string selected = widget.text;
      const std::vector<ItemListNode> nodes = ToListItems(widget.items);
      // Tree, table and canvas are named by the key alone; their label isn't drawn here.
      if (ItemList(widget.key, nodes, &selected)) return selected;
      return std::nullopt;
    }
    case PluginWidgetKind::Table: {
      const std::size_t columnCount = std::min(widget.columns.size(), kMostPluginColumns);
      std::vector<SelectableListColumn> columns;
      columns.reserve(columnCount);
      for (std::size_t i = 0; i < columnCount; ++i) columns.push_back({widget.columns[i].title, widget.columns[i].numeric});
      std::vector<SelectableListRow> rows;
      rows.reserve(widget.rows.size());
      for (const plugincontract::PluginTableRow& row : widget.rows) rows.push_back({row.id, row.cells});
      std::vector<std::string> selection = widget.selection;
      std::optional<std::string> activated;
      SelectableListOptions options;
      options.multiSelect = widget.flag;
      // With 4 rows, 10 becomes 4 and 0 becomes 1. The inner max keeps the upper bound at 1 for an
      // empty table, as std::clamp needs a low bound no greater than the high one.
      options.maxVisibleRows = std::clamp(widget.index, 1, std::max(1, static_cast<int>(rows.size())));
      // The pointer is set only when the plugin asks for activations; without it, the list reports
      // plain selection changes.
      if (widget.activates) options.activated = &activated;
      if (!SelectableList(widget.key, columns, rows, &selection, options)) return std::nullopt;
      // An activation takes precedence and brings the selection with it, so one event tells the
      // plugin both.
      if (activated) return plugincontract::PluginTableActivation{std::move(selection), std::move(*activated)};
      return selection;
    }
    case PluginWidgetKind::Canvas: {
      const std::vector<CanvasShape> shapes = ToCanvasShapes(widget.shapes);
      const CanvasEvent event = Canvas(widget.key, PluginExtent(static_cast<float>(widget.number)), shapes);
      if (event.kind == CanvasEventKind::None) return std::nullopt;
      plugincontract::PluginCanvasEvent out;
      // The plugin's event numbers run one below the canvas's. None has to be returned before
      // this, as 0 minus 1 would wrap to a huge unsigned number.
      out.type = static_cast<plugincontract::PluginCanvasEventKind>(static_cast<std::uint32_t>(event.kind) - 1);
      out.x = event.position.x;
      out.y = event.position.y;
      out.dx = event.delta.x;
      out.dy = event.delta.y;
      out.item = event.shapeId;
      out.button = event.button;
      return out;
    }
    case PluginWidgetKind::Section:
      // Children go through the list function, so that runs of rows among them get their tables.
      // They add to the same events; the section itself reports nothing.
      if (BeginSection(label, widget.flag)) DrawPluginWidgetList(widget.children, units, events);
      return std::nullopt;
    case PluginWidgetKind::Columns: {
      // ImGui's tables hold fewer than 512 columns: the first kMostPluginColumns are drawn.
      const std::size_t count = std::min(widget.children.size(), kMostPluginColumns);
      if (!BeginGrid(widget.key, static_cast<int>(count))) return std::nullopt;
      for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) NextCell();
        // A child stands for one column: just its own children are drawn, so its label, tip and
        // error don't appear.
        DrawPluginWidgetList(widget.children[i].children, units, events);
      }
      EndPropertyTable();
      return std::nullopt;
    }
    case PluginWidgetKind::Tabs:
      if (!BeginTabs(widget.key)) return std::nullopt;
      for (const PluginWidget& tab : widget.children) {
        // The key after "###" is the tab's identity, so a changed label doesn't make it a new tab.
        if (BeginTab(tab.label + "###" + tab.key)) {
          DrawPluginWidgetList(tab.children, units, events);
          EndTab();
        }
      }
      EndTabs();
      return std::nullopt;
    case PluginWidgetKind::Row: {
      bool first = true;
      for (const PluginWidget& child : widget.children) {
        if (!first) ImGui::SameLine();
        first = false;
        // A child with an error is drawn as a control and a text. The group makes them one item,
        // so that SameLine puts the next child beside both and not beside the error text.
        const bool grouped = !child.error.empty();
        if (grouped) ImGui::BeginGroup();
        DrawPluginWidgets(child, units, events);
        if (grouped) ImGui::EndGroup();
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;  // columns' and tabs' children, drawn only through their container
  }
}

}  // namespace

// Limits a plugin's size to between 0 and kMostPluginExtent. NaN needs its own test because it
// compares false with 0 and std::min would hand it back; infinity becomes the maximum.
float PluginExtent(float size) {
  if (std::isnan(size) || size <= 0.0f) return 0.0f;
  return std::min(size, kMostPluginExtent);
}

// A side that isn't positive counts as not given. For an image of 200 by 100 pixels, no sides give
// 200 by 100, a width of 50 alone gives 50 by 25, and 50 by 50 is taken as it stands, without
// keeping the proportions.
std::pair<float, float> PluginImageSize(float pixelWidth, float pixelHeight, float width, float height) {
  width = PluginExtent(width);
  height = PluginExtent(height);
  const float w = PluginExtent(pixelWidth);
  const float h = PluginExtent(pixelHeight);
  if (width <= 0.0f && height <= 0.0f) return {w, h};
  if (width > 0.0f && height > 0.0f) return {width, height};
  // Without both pixel sides there is no proportion to follow, and the divisions below could
  // divide by zero.
  if (w <= 0.0f || h <= 0.0f) return {width, height};
  if (width > 0.0f) return {width, PluginExtent(width * h / w)};
  return {PluginExtent(height * w / h), height};
}

// Gives 3 for 2.5, -3 for -2.5 and 0 for NaN. The clamp happens in double because casting a number
// outside int's range is undefined; 1e12 therefore ends at the largest int.
int PluginWholeNumber(double number) {
  if (std::isnan(number)) return 0;
  const double rounded = std::round(number);  // halves away from zero
  constexpr double kLow = std::numeric_limits<int>::min();
  constexpr double kHigh = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(rounded, kLow, kHigh));
}

// Keeps the bare pointer, so the cache must live until the last drawing or be replaced by null
// first.
void SetPluginTextureCache(GuiTextureCache* cache) { g_textures = cache; }

void DrawPluginWidgetList(std::span<const PluginWidget> widgets, const model::UnitSettings& units,
                          std::vector<plugincontract::PluginWidgetEvent>& events) {
  std::size_t i = 0;
  while (i < widgets.size()) {
    if (!IsPropertyRow(widgets[i].kind)) {
      DrawPluginWidgets(widgets[i], units, events);
      ++i;
      continue;
    }
    // Takes the longest run of neighbouring rows into one table, so their labels line up. If 1 and
    // 2 of four widgets are rows, 0 is drawn alone, one table holds 1 and 2, and i moves on to 3.
    std::size_t end = i;
    while (end < widgets.size() && IsPropertyRow(widgets[end].kind)) ++end;
    // The table is named after the run's first row. If it can't be begun, the whole run is skipped
    // for this frame, and i still advances past it.
    if (BeginPropertyTable(widgets[i].key, kLabelWidth)) {
      for (std::size_t k = i; k < end; ++k) DrawPluginWidgets(widgets[k], units, events);
      EndPropertyTable();
    }
    i = end;
  }
}

void DrawPluginWidgets(const PluginWidget& widget, const model::UnitSettings& units,
                       std::vector<plugincontract::PluginWidgetEvent>& events) {
  // ImGui builds the control's ID from the part after "###", so a plugin can change a label in
  // mid-edit without the control losing its focus. Keys have to differ within one scope.
  const std::string label = widget.label + "###" + widget.key;
  BeginDisabled(widget.disabled);
  std::optional<plugincontract::PluginWidgetValue> changed = DrawKind(widget, label, units, events);
  if (TracksInteraction(widget.kind)) {
    // Asked for even when nothing changed: a control is often activated frames before its first
    // change, and the token has to be opened in that earlier frame.
    const std::uint64_t token = InteractionToken();
    if (changed) events.push_back({widget.key, std::move(*changed), token});
  } else if (changed) {
    events.push_back({widget.key, std::move(*changed), 0});
  }
  // The tip belongs to the last item drawn, so it must come before the error text.
  if (!widget.tip.empty()) ItemTooltip(widget.tip);
  EndDisabled();
  // Drawn after EndDisabled, so that the error of a disabled control isn't dimmed.
  if (!widget.error.empty()) TextWithColor(widget.error);
}

}  // namespace gui
