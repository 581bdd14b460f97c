// A plugin panel's widget list read from its JSON text, as the plugin host reads each new
// drawing of a surface: 1,000 and 100,000 widgets of a panel's usual kinds, every eighth a
// section holding two more (goal: time per widget within 1.5x).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "plugincontract/PluginWidgets.h"

namespace {

/// A list of `count` widgets (sections and their children counted), the text the plugin
/// writes; built outside the timed loop.
std::string PanelText(std::int64_t count) {
  std::string text = "[";
  std::int64_t written = 0;
  for (std::int64_t i = 0; written < count; ++i) {
    if (written > 0) text += ",";
    switch (i % 8) {
      case 0:
        text += fmt::format(R"({{"kind":"textField","key":"name{}","label":"Name","text":"Part {}","hint":"a name"}})",
                            i, i);
        break;
      case 1:
        text += fmt::format(
            R"({{"kind":"slider","key":"s{}","label":"Depth","number":{}.5,"min":0,"max":100,"decimals":2}})", i,
            i % 100);
        break;
      case 2:
        text += fmt::format(
            R"({{"kind":"dropdown","key":"d{}","label":"Finish","choices":["Oak","Ash","Walnut"],"index":1}})", i);
        break;
      case 3:
        text += fmt::format(R"({{"kind":"checkbox","key":"c{}","label":"Rounded edges","flag":true}})", i);
        break;
      case 4:
        text += fmt::format(R"({{"kind":"color","key":"k{}","label":"Tint","color":{{"r":0.5,"g":0.25,"b":1}}}})", i);
        break;
      case 5:
        text += fmt::format(R"({{"kind":"text","text":"{} parts selected","tone":"muted","tip":"Count"}})", i);
        break;
      case 6:
        text += fmt::format(R"({{"kind":"button","key":"b{}","label":"Apply","flag":true,"disabled":false}})", i);
        break;
      default:
        if (written + 3 > count) {
          text += R"({"kind":"separator"})";
          break;
        }
        text += fmt::format(
            R"({{"kind":"section","label":"More","flag":true,"children":[{{"kind":"length","key":"l{}",)"
            R"("label":"Width","number":720}},{{"kind":"integer","key":"n{}","label":"Count","number":4,"min":1}}]}})",
            i, i);
        written += 2;
        break;
    }
    ++written;
  }
  return text + "]";
}

std::size_t CountWidgets(const std::vector<plugincontract::PluginWidget>& widgets) {
  std::size_t count = widgets.size();
  for (const plugincontract::PluginWidget& widget : widgets) count += CountWidgets(widget.children);
  return count;
}

void BM_ParseWidgetList(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const std::string text = PanelText(count);
  {
    const auto check = plugincontract::ParseWidgetList(text);
    if (!check || CountWidgets(*check) != static_cast<std::size_t>(count)) {
      throw std::runtime_error("the panel text does not read into its widgets");
    }
  }
  for (auto _ : state) {
    auto widgets = plugincontract::ParseWidgetList(text);
    benchmark::DoNotOptimize(widgets);
  }
  state.counters["per_widget"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseWidgetList)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
