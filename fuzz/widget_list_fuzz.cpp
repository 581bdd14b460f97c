// Fuzz entry point: a plugin's widget list JSON through plugincontract::ParseWidgetList. A text
// is refused with one of the reader's two messages or read into records within the reader's
// limits: known kinds, tones and shapes, nesting at most 64 deep, sizes never negative.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "plugincontract/PluginWidgets.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "widget_list_fuzz: %s\n", what);
  std::abort();
}

void CheckTreeItems(std::span<const plugincontract::PluginTreeItem> items, int depth) {
  if (items.empty()) return;
  if (depth > plugincontract::kMaxWidgetDepth) Fail("tree items nested too deep");
  for (const plugincontract::PluginTreeItem& item : items) CheckTreeItems(item.children, depth + 1);
}

void CheckWidgets(std::span<const plugincontract::PluginWidget> widgets, int depth) {
  if (widgets.empty()) return;
  if (depth > plugincontract::kMaxWidgetDepth) Fail("widgets nested too deep");
  for (const plugincontract::PluginWidget& widget : widgets) {
    if (static_cast<std::uint32_t>(widget.kind) > 30) Fail("a kind outside the table");
    if (static_cast<std::uint32_t>(widget.tone) > 4) Fail("a tone outside the table");
    if (!(widget.width >= 0.0f) || !(widget.height >= 0.0f)) Fail("a negative size");
    if (widget.image) Fail("an image set by the reader");
    for (const plugincontract::PluginCanvasShape& shape : widget.shapes) {
      if (static_cast<std::uint32_t>(shape.kind) > 3) Fail("a shape kind outside the table");
    }
    CheckTreeItems(widget.items, 0);
    CheckWidgets(widget.children, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto widgets = plugincontract::ParseWidgetList(text);
  if (!widgets) {
    const std::string_view message = widgets.error();
    constexpr std::string_view kPrefix = "Malformed widget: ";
    const bool prefixed = message.size() > kPrefix.size() && message.starts_with(kPrefix);
    if (!prefixed && message != "The widget list is not a JSON array") Fail("a refusal with another message");
    return 0;
  }
  CheckWidgets(*widgets, 0);
  return 0;
}
