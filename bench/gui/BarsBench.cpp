// The window's bars. An interface frame (NewFrame, Draw, ImGui's render into draw lists) with
// only the menu bar, the tool bar, the status bar and the 3D view's context menu open, from the
// presentation state the session gives for models of 100 and 1,000,000 entities: the goal is
// the 1M frame within 1.5x of the 100 one, the bars reading only flags. And the tool bar with
// 5 and 50 plugin icons after its first frame: no SVG parsed or rasterised again, and the time
// per icon within 2x. No GPU: the draw lists are built, not submitted, and icons are uploaded
// to memory.
#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "../support/AcceptingPresenter.h"
#include "../support/SessionBench.h"
#include "application/DocumentSession.h"
#include "document/ExternalTool.h"
#include "gui/Gui.h"
#include "gui/IconAtlas.h"
#include "gui/TestItems.h"
#include "gui/ToolBar.h"

namespace {

const gui::FrameDescription kFrame{1280, 800, 1.0 / 60.0, 1.0f};

/// Every panel closed: the frame draws the bars, the view's frame and the popups.
void CloseEveryPanel(gui::Gui& gui) {
  for (const char* panel : {"Properties", "Materials", "Outliner", "Scenes", "Layers", "Soften Edges", "Diagnostics"}) {
    if (bool* open = gui.PanelFlag(panel)) *open = false;
  }
}

void BM_BarsAndContextMenuFrame(benchmark::State& state) {
  const testing_support::TempDir folder;
  const std::filesystem::path path =
      benchsupport::WriteModelFile(folder.Path(), benchsupport::GridWithSmallDefinition(state.range(0)));
  benchsupport::AcceptingPresenter presenter;
  application::DocumentSession session(presenter);
  benchsupport::OpenInSession(session, path);
  session.Update(1280, 800, 1.0f);

  gui::Gui gui;
  gui.Initialize(4, {}, folder.Path() / "plenora_gui.ini", false, nullptr);
  CloseEveryPanel(gui);
  // A right click in the view on a selection, after the bars' first frames: one opening, kept
  // open from frame to frame.
  std::optional<application::ViewportMenuState> menu;
  const auto frame = [&] {
    // What the shell does each frame: the session's state for this frame, then the GUI.
    application::PresentationState presentation = session.GetPresentationState();
    presentation.contextMenu = menu;
    presentation.hasSelection = true;
    gui.NewFrame(kFrame);
    std::vector<gui::AppRequest> requests = gui.Draw(presentation, &session.GetModel(), std::nullopt);
    gui.Render();
    return requests;
  };
  for (int i = 0; i < 2; ++i) (void)frame();
  menu.emplace();
  menu->serial = 1;
  menu->point = {400, 300};
  gui::SetItemRegistryEnabled(true);
  for (int i = 0; i < 3; ++i) (void)frame();
  for (const char* label : {"Erase", "File", "Units"}) {
    if (!gui::FindItemByLabel(label)) throw std::runtime_error(std::string("the frame shows no ") + label);
  }
  gui::SetItemRegistryEnabled(false);
  for (auto _ : state) benchmark::DoNotOptimize(frame());
  state.counters["entities"] = static_cast<double>(benchsupport::EntityCount(session.GetModel()));
  gui.Shutdown();
}
BENCHMARK(BM_BarsAndContextMenuFrame)->Arg(100)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

/// Textures kept in memory, counted.
class MemoryUploader final : public gui::TextureUploader {
 public:
  std::optional<gui::TextureHandle> Upload(const drawing::ImageBitmap& image) override {
    if (image.width <= 0 || image.height <= 0) return std::nullopt;
    ++uploads;
    return ++next_;
  }
  void Destroy(gui::TextureHandle) override {}
  std::size_t uploads = 0;

 private:
  gui::TextureHandle next_ = 0;
};

/// A plugin whose `count` tool-bar commands each have their own icon.
extensions::PluginEntry PluginWithIcons(std::int64_t count) {
  extensions::PluginEntry plugin;
  plugin.id = "shapes";
  for (std::int64_t i = 0; i < count; ++i) {
    extensions::PluginCommandEntry command;
    command.id = "shape" + std::to_string(i);
    command.title = "Shape " + std::to_string(i);
    command.toolbar = true;
    command.enabled = true;
    const std::string corner = std::to_string(4 + i % 12);
    command.icon = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M" + corner +
                      " 4 L20 " + corner +
                      " L12 20 Z\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\"/></svg>";
    plugin.commands.push_back(std::move(command));
  }
  return plugin;
}

void BM_ToolBarPluginIcons(benchmark::State& state) {
  const testing_support::TempDir folder;
  gui::Gui gui;
  gui.Initialize(4, {}, folder.Path() / "plenora_gui.ini", false, nullptr);
  MemoryUploader uploader;
  gui::IconAtlas atlas(&uploader);
  gui::ToolBarIcons icons(&uploader, &atlas);
  application::PresentationState presentation;
  presentation.ready = presentation.hasDocument = presentation.canEdit = presentation.sessionEditable = true;
  presentation.plugins = {PluginWithIcons(state.range(0))};
  const auto frame = [&] {
    gui.NewFrame(kFrame);
    gui::RequestList requests;
    gui::DrawToolBar(presentation, icons, requests);
    gui.Render();
    return requests;
  };
  const std::size_t builtIn = atlas.NumParses();  // the atlas's own icons
  (void)frame();
  const std::size_t parses = atlas.NumParses();
  const std::size_t uploads = uploader.uploads;
  if (parses - builtIn != static_cast<std::size_t>(state.range(0)) || uploads != parses - builtIn) {
    throw std::runtime_error("the first frame parsed " + std::to_string(parses - builtIn) + " and rasterised " +
                             std::to_string(uploads) + " icons, not each once");
  }
  for (auto _ : state) benchmark::DoNotOptimize(frame());
  if (atlas.NumParses() != parses || uploader.uploads != uploads) {
    throw std::runtime_error("a later frame parsed or rasterised an icon again");
  }
  state.counters["icons"] = static_cast<double>(state.range(0));
  state.counters["per_icon"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  gui.Shutdown();
}
BENCHMARK(BM_ToolBarPluginIcons)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
