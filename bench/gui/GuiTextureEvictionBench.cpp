// An interface frame that draws 10 or 10,000 viewport images, each kept alive and drawn
// every frame: Draw evicts the textures left unused and looks every image up again. The goal:
// the time per image at 10,000 within 2x of the time per image at 10.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "application/PresentationState.h"
#include "gui/Gui.h"

namespace {

void BM_GuiFrameWithLiveImages(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  application::PresentationState presentation;
  for (std::int64_t i = 0; i < count; ++i) {
    auto image = std::make_shared<drawing::ImageBitmap>();
    image->width = 4;
    image->height = 4;
    image->pixels.assign(64, static_cast<std::uint8_t>(i));
    application::ViewportImage viewportImage;
    viewportImage.image = std::move(image);
    application::ImageQuad quad;
    const float x = static_cast<float>(i % 100) * 8.0f;
    const float y = static_cast<float>(i / 100 % 80) * 8.0f;
    quad.points = {{{x, y}, {x + 4, y}, {x + 4, y + 4}, {x, y + 4}}};
    quad.uv = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    viewportImage.quads = {quad};
    presentation.viewportImages.push_back(std::move(viewportImage));
  }
  gui::Gui gui;
  gui.Initialize(4, {}, std::filesystem::temp_directory_path() / "plenora_gui_bench.ini", false, nullptr);
  for (auto _ : state) {
    gui.NewFrame({1280, 800, 1.0 / 60.0, 1.0f});
    std::vector<gui::AppRequest> requests = gui.Draw(presentation, std::nullopt);
    gui.Render();
    benchmark::DoNotOptimize(requests);
  }
  state.SetItemsProcessed(state.iterations() * count);
  gui.Shutdown();
}
BENCHMARK(BM_GuiFrameWithLiveImages)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
