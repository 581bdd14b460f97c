// Interface frames with the kit's long lists in a window of their own: a selectable list of
// 1,000 and 100,000 rows whose rows and sort stay the same (goal: within 2x, as only visible
// rows are laid out and nothing is sorted again), a re-sort after a header click (goal: time
// per row within 2x), and an open search choice and material choice over 100 and 10,000
// items with nothing typed (goal: within 2x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "application/PresentationState.h"
#include "gui/Choices.h"
#include "gui/Gui.h"
#include "gui/SelectableList.h"
#include "gui/TestItems.h"
#include "platform/Window.h"

namespace {

/// A running interface with one extra window drawn by `draw` in each frame.
struct GuiRig {
  explicit GuiRig(std::function<void()> draw) : draw(std::move(draw)) {
    gui.Initialize(4, {}, std::filesystem::temp_directory_path() / "plenora_widget_bench.ini", false, nullptr);
  }
  ~GuiRig() { gui.Shutdown(); }
  void Frame() {
    gui.NewFrame({1280, 800, 1.0 / 60.0, 1.0f});
    std::vector<gui::AppRequest> requests = gui.Draw(presentation, std::nullopt);
    ImGui::SetNextWindowPos({300, 100});
    ImGui::SetNextWindowSize({600, 600});
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoSavedSettings);
    origin = ImGui::GetCursorScreenPos();
    draw();
    rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImGui::End();
    gui.Render();
    benchmark::DoNotOptimize(requests);
  }
  /// The pointer moved to `at`, pressed and released there, one frame each, through the
  /// window events the interface is given.
  void Click(ImVec2 at) {
    for (const platform::EventType type :
         {platform::EventType::MouseMove, platform::EventType::MouseDown, platform::EventType::MouseUp}) {
      platform::WindowEvent event;
      event.type = type;
      event.mouse_x = at.x;
      event.mouse_y = at.y;
      event.mouse_button = platform::MouseButton::Left;
      (void)gui.HandleEvent(event);
      Frame();
    }
  }
  ImVec2 Header() const { return {rect.first.x + 40, rect.first.y + ImGui::GetFontSize() / 2 + 2}; }

  gui::Gui gui;
  application::PresentationState presentation;
  std::function<void()> draw;
  ImVec2 origin{0, 0};
  std::pair<ImVec2, ImVec2> rect;
};

/// Whether the next frame lays out an item of the open list that `shows` picks.
bool ListShown(GuiRig& rig, const std::function<bool(const gui::RegisteredItem&)>& shows) {
  gui::SetItemRegistryEnabled(true);
  rig.Frame();
  gui::SetItemRegistryEnabled(false);
  const std::vector<gui::RegisteredItem>& items = gui::LastFrameItems();
  return std::any_of(items.begin(), items.end(), shows);
}

std::vector<gui::SelectableListRow> Rows(std::int64_t count) {
  std::vector<gui::SelectableListRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    rows.push_back(
        {"k" + std::to_string(i), {"part " + std::to_string((i * 7919) % count), std::to_string(i % 97) + " m"}});
  }
  return rows;
}

const std::vector<gui::SelectableListColumn> kColumns{{"Name", false}, {"Length", true}};

void BM_SelectableListFrame(benchmark::State& state) {
  const auto rows = Rows(state.range(0));
  std::vector<std::string> selection{"k3", "k5"};
  gui::SelectableListOptions options;
  options.multiSelect = true;
  options.maxVisibleRows = 20;
  options.rowsRevision = 1;
  GuiRig rig([&] { (void)gui::SelectableList("parts", kColumns, rows, &selection, options); });
  rig.Frame();
  rig.Click(rig.Header());  // sorted by name once
  const std::uint64_t sorts = gui::SelectableListCounters().sorts;
  for (auto _ : state) rig.Frame();
  if (gui::SelectableListCounters().sorts != sorts) state.SkipWithError("the list was sorted again");
}
BENCHMARK(BM_SelectableListFrame)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_SelectableListResortOnHeaderClick(benchmark::State& state) {
  const auto rows = Rows(state.range(0));
  std::vector<std::string> selection;
  gui::SelectableListOptions options;
  options.maxVisibleRows = 20;
  options.rowsRevision = 1;
  GuiRig rig([&] { (void)gui::SelectableList("parts", kColumns, rows, &selection, options); });
  rig.Frame();
  // Clicks cycle ascending, descending, unsorted: only the two that sort are timed.
  int clicks = 0;
  const std::uint64_t sorts = gui::SelectableListCounters().sorts;
  for (auto _ : state) {
    if (clicks % 3 == 2) {
      state.PauseTiming();
      rig.Click(rig.Header());
      ++clicks;
      state.ResumeTiming();
    }
    rig.Click(rig.Header());
    ++clicks;
  }
  if (gui::SelectableListCounters().sorts - sorts != static_cast<std::uint64_t>(state.iterations())) {
    state.SkipWithError("a timed click did not sort");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SelectableListResortOnHeaderClick)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_OpenSearchChoice(benchmark::State& state) {
  std::vector<std::string> names;
  for (std::int64_t i = 0; i < state.range(0); ++i) names.push_back("Layer " + std::to_string(i));
  const std::vector<std::string_view> options(names.begin(), names.end());
  int selected = static_cast<int>(state.range(0) / 2);
  GuiRig rig([&] { (void)gui::SearchChoice("Layer", &selected, options); });
  rig.Frame();
  rig.Click({(rig.rect.first.x + rig.rect.second.x) / 2, (rig.rect.first.y + rig.rect.second.y) / 2});
  const std::string shown = names[static_cast<std::size_t>(selected)];
  if (!ListShown(rig, [&](const gui::RegisteredItem& item) { return item.label == shown; })) {
    state.SkipWithError("the choice's list did not open");
    return;
  }
  for (auto _ : state) rig.Frame();
}
BENCHMARK(BM_OpenSearchChoice)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_OpenMaterialChoice(benchmark::State& state) {
  std::vector<gui::MaterialChoiceItem> items;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    items.push_back({"Material " + std::to_string(i), {0.2f, 0.4f, static_cast<float>(i % 10) / 10, 1}});
  }
  int selected = static_cast<int>(state.range(0) / 2);
  GuiRig rig([&] { (void)gui::MaterialChoice("Material", &selected, items); });
  rig.Frame();
  rig.Click({(rig.rect.first.x + rig.rect.second.x) / 2, (rig.rect.first.y + rig.rect.second.y) / 2});
  if (!ListShown(rig, [](const gui::RegisteredItem& item) { return item.label == "##choice"; })) {
    state.SkipWithError("the choice's list did not open");
    return;
  }
  for (auto _ : state) rig.Frame();
}
BENCHMARK(BM_OpenMaterialChoice)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
