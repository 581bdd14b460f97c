// The widget list reader's cases, shared by its tests and the fuzz entry's replay: texts with
// the message they must give or the records they must read into, a canonical dump of the
// records, and the builders of deeply nested texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "plugincontract/PluginWidgets.h"

namespace plugincontract_testing {

/// Every field of the records, one per line, children indented.
std::string Dump(const std::vector<plugincontract::PluginWidget>& widgets);

struct WidgetListCase {
  const char* name;
  std::string text;
  /// Empty when the text must be read into `widgets`.
  std::string error;
  std::vector<plugincontract::PluginWidget> widgets;
};

/// The reader's edge cases: one row each.
const std::vector<WidgetListCase>& WidgetListCases();

/// `count` copies of `piece`.
std::string Repeat(std::string_view piece, std::size_t count);

/// An array nested `depth` deep ("[[...]]").
std::string DeepArray(std::size_t depth);

/// A list of one section whose children nest `levels` widgets deep (depths 0 to levels - 1),
/// the innermost widget given as JSON members without braces.
std::string NestedSections(std::size_t levels, std::string_view innermost);

/// Tree items nesting `levels` deep (depths 0 to levels - 1), as the value of "items".
std::string NestedTreeItems(std::size_t levels);

}  // namespace plugincontract_testing
