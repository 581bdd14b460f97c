// The GUI benchmarks' interface: a gui::Gui set up as the application sets it up, without a
// window, drawing whole frames from a presentation state and a model.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/ExternalTool.h"
#include "gui/Gui.h"
#include "gui/TestItems.h"

namespace gui_bench {

struct BenchGui {
  const testing_support::TempDir folder;
  gui::Gui gui;
  BenchGui() { gui.Initialize(4, {}, folder.Path() / "plenora_gui.ini", false, nullptr); }
  ~BenchGui() { gui.Shutdown(); }
  BenchGui(const BenchGui&) = delete;
  BenchGui& operator=(const BenchGui&) = delete;

  std::vector<gui::AppRequest> Frame(const application::PresentationState& state, const model::Model& model) {
    gui.NewFrame({1280, 800, 1.0 / 60.0, 1.0f});
    std::vector<gui::AppRequest> requests = gui.Draw(state, &model, std::nullopt);
    gui.Render();
    return requests;
  }
  /// Two frames with the item registry on; throws when `shown` is false after them, so that a
  /// figure never comes from a window that shows nothing.
  void Expect(const application::PresentationState& state, const model::Model& model,
              const std::function<bool()>& shown, const std::string& what) {
    gui.NewFrame({1280, 800, 1.0 / 60.0, 1.0f});
    gui::SetItemRegistryEnabled(true);
    (void)gui.Draw(state, &model, std::nullopt);
    gui.Render();
    (void)Frame(state, model);
    const bool found = shown();
    gui.NewFrame({1280, 800, 1.0 / 60.0, 1.0f});
    gui::SetItemRegistryEnabled(false);
    (void)gui.Draw(state, &model, std::nullopt);
    gui.Render();
    if (!found) throw std::runtime_error("the frame shows no " + what);
  }
  /// The same for an item with that visible label.
  void Expect(const application::PresentationState& state, const model::Model& model, const char* label) {
    Expect(
        state, model, [label] { return gui::FindItemByLabel(label).has_value(); }, label);
  }
};

}  // namespace gui_bench
