// The plugin coordinator's frame as the window runs it, on the real plugin host and document
// session: the user types in a plugin panel's field, and the frame (AnimateCamera, Update with
// the field's event, DescribeExtensions, the GUI's Draw) redraws the panel. A panel of 1,000
// widgets on models of 10,000 and 1,000,000 entities (goal: within 1.5x); panels of 100 and
// 10,000 widgets (goal: per widget within 1.5x); and an idle Update with 10 and 100 plugins
// (goal: per plugin within 2x); and the whole window frame with the built-in plugins after a
// change while every element of a face grid of 10,000 and 1,000,000 is selected: a click that
// toggles one element, or a line drawn beside the grid (goal: under 100 ms at 1M, and 1M
// within 2x of 10k per selected element). No GPU: the GUI builds its draw lists without
// submitting them.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "application/DocumentSession.h"
#include "extensions/CoordinatorLinks.h"
#include "extensions/PluginCoordinator.h"
#include "gui/BenchGui.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"
#include "support/AcceptingPresenter.h"
#include "support/SessionBench.h"

namespace {

namespace fs = std::filesystem;

/// The run scope of the benchmark: the coordinator's time limit, nothing shown.
class LimitScope final : public extensions::RunScope {
 public:
  explicit LimitScope(std::optional<std::chrono::milliseconds> limit) { options_.timeLimit = limit; }
  [[nodiscard]] const scripting::RunOptions& Options() const override { return options_; }

 private:
  scripting::RunOptions options_;
};

void WritePlugin(const fs::path& plugins, const std::string& id, const std::string& body) {
  fs::create_directories(plugins / id);
  std::ofstream(plugins / id / "plugin.json", std::ios::binary)
      << R"({"id":")" << id << R"(","name":")" << id << R"(","version":"1.0","apiVersion":1})";
  std::ofstream(plugins / id / "index.js", std::ios::binary)
      << "export function activate(context) {\n" << body << "\n}\n";
}

/// A panel whose first widget is the field the user types in, then `widgets` - 1 more: number
/// fields, check boxes, texts and sliders in turn.
std::string PanelPlugin(std::int64_t widgets) {
  return "  let name = 'name';\n"
         "  context.addPanel({ id: 'big', title: 'Big', draw(ui) {\n"
         "    name = ui.textField('Name', name);\n"
         "    for (let i = 1; i < " +
         std::to_string(widgets) +
         "; ++i) {\n"
         "      switch (i % 4) {\n"
         "        case 0: ui.number(`Width ${i}`, i, { min: 0 }); break;\n"
         "        case 1: ui.checkbox(`Show ${i}`, true); break;\n"
         "        case 2: ui.text(`Row ${i}`, { tone: 'muted' }); break;\n"
         "        default: ui.slider(`Amount ${i}`, 0.5); break;\n"
         "      }\n"
         "    }\n"
         "  } }).show();\n";
}

/// The application's plugin pieces on one open model: host, session links, coordinator and GUI.
class Rig {
 public:
  Rig(std::int64_t entities, const std::function<void(const fs::path&)>& writePlugins)
      : Rig(benchsupport::GridWithSmallDefinition(entities), writePlugins) {}
  Rig(const model::Model& model, const std::function<void(const fs::path&)>& writePlugins)
      : session_(presenter_),
        host_(&runtime_, folder_.Path() / "plugin-settings", folder_.Path() / "extensions.json",
              folder_.Path() / "plugin-data") {
    benchsupport::OpenInSession(session_, benchsupport::WriteModelFile(folder_.Path(), model));
    session_.Update(1280, 800, 1.0f);
    writePlugins(folder_.Path() / "plugins");
    links_ = extensions::LinkPluginHost(host_, session_);
    sessionLinks_ = extensions::LinkDocumentSession(session_);
    extensions::CoordinatorServices services;
    services.makeRunScope = [](std::optional<std::chrono::milliseconds> limit) {
      return std::make_unique<LimitScope>(limit);
    };
    services.openFileDialog = [](extensions::PluginDialogRequest) { return false; };
    services.clock = [] { return std::chrono::steady_clock::now(); };
    coordinator_ = std::make_unique<extensions::PluginCoordinator>(*links_, *sessionLinks_,
                                                                   folder_.Path() / "plugins", std::move(services));
    coordinator_->AnimateCamera();
    coordinator_->Load();
    for (int i = 0; i < 3; ++i) (void)Frame();
  }
  ~Rig() { coordinator_.reset(); }

  /// One frame of the window: the plugins' steps, their part of the state, the interface.
  std::vector<gui::AppRequest> Frame() {
    session_.Update(1280, 800, 1.0f);
    coordinator_->AnimateCamera();
    coordinator_->Update();
    state_ = session_.GetPresentationState();
    coordinator_->DescribeExtensions(state_);
    return gui_.Frame(state_, session_.GetModel());
  }
  /// The window's frame as its main loop makes it: the session's update, the plugins' steps,
  /// the view model with their part, the interface.
  std::vector<gui::AppRequest> WindowFrame() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    session_.Update(1280, 800, 1.0f);
    const Clock::time_point updated = Clock::now();
    coordinator_->AnimateCamera();
    coordinator_->Update();
    const Clock::time_point plugins = Clock::now();
    application::ViewModel view = session_.BuildViewModel();
    state_ = std::move(view.presentation);
    coordinator_->DescribeExtensions(state_);
    benchmark::DoNotOptimize(view.frame);
    const Clock::time_point viewed = Clock::now();
    std::vector<gui::AppRequest> requests = gui_.Frame(state_, session_.GetModel());
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    lastParts_ = {ms(updated - start), ms(plugins - updated), ms(viewed - plugins), ms(Clock::now() - viewed)};
    return requests;
  }
  /// The last WindowFrame's parts in milliseconds: session update, plugins, view model, interface.
  [[nodiscard]] const std::array<double, 4>& LastParts() const { return lastParts_; }
  application::DocumentSession& Session() { return session_; }
  /// The host's fresh notices: a plugin that failed or ran past its limit.
  std::vector<std::string> Notices() { return host_.TakeNotices(); }
  /// The user's typing in the panel's field, as the interface queues it.
  void Type(const std::string& text) {
    const extensions::PluginSurfaceView* panel = Panel();
    if (panel == nullptr || !panel->widgets || panel->widgets->empty()) throw std::runtime_error("no panel shown");
    application::PluginUiInputAction input;
    input.pluginId = panel->pluginId;
    input.surfaceId = panel->surfaceId;
    input.generation = panel->generation;
    input.event = {panel->widgets->front().key, text, ++interaction_};
    if (!coordinator_->HandleCommand(input)) throw std::runtime_error("the coordinator refused the event");
  }
  [[nodiscard]] std::size_t PanelWidgets() const {
    const extensions::PluginSurfaceView* panel = Panel();
    return panel != nullptr && panel->widgets ? panel->widgets->size() : 0;
  }
  [[nodiscard]] std::size_t Plugins() const { return state_.plugins.size(); }
  [[nodiscard]] std::int64_t Entities() { return benchsupport::EntityCount(session_.GetModel()); }
  void Update() { coordinator_->Update(); }

 private:
  [[nodiscard]] const extensions::PluginSurfaceView* Panel() const {
    for (const extensions::PluginSurfaceView& surface : state_.pluginSurfaces) {
      if (surface.surfaceId == "big" && surface.open) return &surface;
    }
    return nullptr;
  }

  testing_support::TempDir folder_;
  benchsupport::AcceptingPresenter presenter_;
  application::DocumentSession session_;
  scripting::Runtime runtime_ = std::move(*scripting::Runtime::Create());
  scripting::PluginHost host_;
  std::unique_ptr<extensions::CoordinatorHost> links_;
  std::unique_ptr<extensions::CoordinatorSession> sessionLinks_;
  std::unique_ptr<extensions::PluginCoordinator> coordinator_;
  gui_bench::BenchGui gui_;
  application::PresentationState state_;
  std::uint64_t interaction_ = 0;
  std::array<double, 4> lastParts_{};
};

/// A typed character's frame with a panel of `widgets` widgets on `entities` entities.
void RunPanelFrames(benchmark::State& state, std::int64_t entities, std::int64_t widgets) {
  Rig rig(entities, [widgets](const fs::path& plugins) { WritePlugin(plugins, "panel", PanelPlugin(widgets)); });
  if (rig.PanelWidgets() != static_cast<std::size_t>(widgets)) {
    throw std::runtime_error("the panel shows " + std::to_string(rig.PanelWidgets()) + " widgets");
  }
  std::string typed;
  for (auto _ : state) {
    typed += 'a';
    rig.Type(typed);
    benchmark::DoNotOptimize(rig.Frame());
  }
  state.counters["entities"] = static_cast<double>(rig.Entities());
  state.counters["widgets"] = static_cast<double>(widgets);
  state.counters["per_widget_us"] =
      benchmark::Counter(static_cast<double>(widgets) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

void BM_PanelFrameOnModel(benchmark::State& state) { RunPanelFrames(state, state.range(0), 1000); }
BENCHMARK(BM_PanelFrameOnModel)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_PanelFrameOfWidgets(benchmark::State& state) { RunPanelFrames(state, 10'000, state.range(0)); }
BENCHMARK(BM_PanelFrameOfWidgets)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

/// An idle Update: `count` plugins, each with a command and a closed panel, nothing to do.
void BM_IdleUpdate(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  Rig rig(10'000, [count](const fs::path& plugins) {
    for (std::int64_t i = 0; i < count; ++i) {
      WritePlugin(plugins, "idle" + std::to_string(i),
                  "  context.registerCommand({ id: 'run', title: 'Run', run() {} });\n"
                  "  context.addPanel({ id: 'p', title: 'P', draw(ui) { ui.text('idle'); } });\n");
    }
  });
  if (rig.Plugins() < static_cast<std::size_t>(count)) throw std::runtime_error("the plugins did not load");
  for (auto _ : state) rig.Update();
  state.counters["plugins"] = static_cast<double>(count);
  state.counters["per_plugin_us"] =
      benchmark::Counter(static_cast<double>(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_IdleUpdate)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

enum class Change { Toggle, Line };

void AddParts(std::array<double, 4>& sum, const std::array<double, 4>& frame) {
  for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += frame[i];
}

void BM_WindowFrameAllSelected(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(std::lround(std::sqrt(double(state.range(0)) / 3.0)));
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  benchsupport::AddFaceGrid(b, b.RootContext(), side);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  Rig rig(*built, [](const fs::path&) {});
  application::DocumentSession& session = rig.Session();
  if (!session.Execute(application::SelectAllAction{})) throw std::runtime_error("Select All failed");
  model::Selection& selection = session.GetSelection();
  const auto selected = static_cast<double>(selection.Elements().size());
  const model::DrawingElement toggled = selection.Elements().front();
  const auto change = static_cast<Change>(state.range(1));
  // A plugin stopped at its limit logs a warning and leaves later frames cheaper: that fails
  // the run.
  const auto warnings = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  warnings->set_level(spdlog::level::warn);
  spdlog::default_logger()->sinks().push_back(warnings);
  (void)rig.WindowFrame();
  std::array<double, 4> parts{};
  for (auto _ : state) {
    if (change == Change::Toggle) {
      if (!selection.Toggle(toggled)) {
        state.SkipWithError("the toggle was refused");
        break;
      }
      benchmark::DoNotOptimize(rig.WindowFrame());
      AddParts(parts, rig.LastParts());
      continue;
    }
    state.PauseTiming();
    {
      model::Model& model = session.GetModel();
      auto op = model.BeginOperation("Line");
      if (!op || !model.RootContext().AddEdge(*op, {-5, -5, 0}, {-4, -5, 0}, std::nullopt, model::FaceFill{}) ||
          !op->Commit()) {
        state.SkipWithError("the edit failed");
        break;
      }
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(rig.WindowFrame());
    state.PauseTiming();
    AddParts(parts, rig.LastParts());
    if (!session.GetModel().Undo()) state.SkipWithError("the undo failed");
    (void)rig.WindowFrame();
    state.ResumeTiming();
  }
  if (selection.Elements().size() + 1 < static_cast<std::size_t>(selected)) state.SkipWithError("the selection shrank");
  for (const std::string& notice : rig.Notices()) state.SkipWithError(notice.c_str());
  std::erase(spdlog::default_logger()->sinks(), warnings);
  for (const std::string& warning : warnings->last_formatted()) state.SkipWithError(warning.c_str());
  state.counters["selected"] = selected;
  state.counters["per_element"] =
      benchmark::Counter(selected, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  const char* names[] = {"update_ms", "plugins_ms", "view_ms", "gui_ms"};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    state.counters[names[i]] = benchmark::Counter(parts[i], benchmark::Counter::kAvgIterations);
  }
}
BENCHMARK(BM_WindowFrameAllSelected)
    ->ArgNames({"selected", "line"})
    ->ArgsProduct({{10'000, 1'000'000}, {int(Change::Toggle), int(Change::Line)}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
