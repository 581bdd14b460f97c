// The script windows' frames (NewFrame, the window, ImGui's render into draw lists). Goals: the
// editor holding the keyboard with nothing typed (its colouring pass over the visible lines)
// on scripts of 200 and 20,000 lines within 1.5x; one character typed at line 10,000 of
// 20,000, the frame that takes and restyles it, within 2x of the same edit at line 100 of 200;
// an editor frame without the keyboard at 200 and 20,000 lines within 2x; the console with a
// 1 KiB and a 256 KiB transcript within 2x. No GPU: the draw lists are built, not submitted.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "document/ExternalTool.h"
#include "gui/FileDialogs.h"
#include "gui/Gui.h"
#include "gui/ScriptConsole.h"
#include "gui/ScriptEditor.h"
#include "platform/KeyCodes.h"
#include "platform/Window.h"

namespace {

const gui::FrameDescription kFrame{1280, 800, 1.0 / 60.0, 1.0f};

/// A script of `lines` lines of ordinary drawing code, ending in a newline.
std::string Script(std::int64_t lines) {
  static constexpr const char* kLines[] = {
      "const entities = plenora.activeModel.entities; // the root",
      "for (let i = 0; i < 10; ++i) {",
      "  entities.addEdge([i, 0, 0], [i, 1, 0]);",
      "}",
      "const name = `row ${lines}`; /* a block comment */",
      "console.log(\"drawn\", name, 42.5);",
  };
  std::string text;
  for (std::int64_t i = 0; i < lines; ++i) text += std::string(kLines[i % 6]) + "\n";
  return text;
}

/// The GUI's context and fonts, with the script editor drawn alone in each frame.
struct EditorBench {
  const testing_support::TempDir folder;
  gui::Gui gui;
  gui::ImScriptEditor editor;
  gui::FileDialogService dialogs;
  application::PresentationState state;

  explicit EditorBench(std::int64_t lines) {
    gui.Initialize(4, {}, folder.Path() / "plenora_gui.ini", false, nullptr);
    state.ready = state.hasDocument = state.canEdit = state.sessionEditable = true;
    state.scriptingAvailable = true;
    const std::filesystem::path path = folder.Path() / "script.js";
    std::ofstream(path, std::ios::binary) << Script(lines);
    editor.OpenFile(path);
    editor.open = true;
    editor.focusRequest = false;  // opened as from the layout file, without the keyboard
    if (editor.code.LineCount() < lines) throw std::runtime_error("the script did not open");
  }
  ~EditorBench() { gui.Shutdown(); }
  std::vector<gui::AppRequest> Frame() {
    gui.NewFrame(kFrame);
    std::vector<gui::AppRequest> requests;
    editor.Draw(state, dialogs, requests);
    gui.Render();
    return requests;
  }
  /// The editor takes the keyboard with the cursor at the start of `line`, scrolled there.
  void Activate(std::int32_t line) {
    editor.focusRequest = true;
    for (int i = 0; i < 3; ++i) (void)Frame();
    editor.code.SetCursor({line, 0});
    editor.code.ScrollToLine(line);
    for (int i = 0; i < 3; ++i) (void)Frame();
    if (!editor.code.IsActive() || editor.code.Cursor().line != line) {
      throw std::runtime_error("the editor does not hold the keyboard at the line");
    }
  }
  void Send(platform::WindowEvent event) { (void)gui.HandleEvent(event); }
};

/// Arguments: lines, and 1 when the editor holds the keyboard.
void BM_ScriptEditorFrame(benchmark::State& state) {
  EditorBench bench(state.range(0));
  if (state.range(1) != 0) {
    bench.Activate(static_cast<std::int32_t>(state.range(0) / 2));
  } else {
    for (int i = 0; i < 3; ++i) (void)bench.Frame();
  }
  for (auto _ : state) benchmark::DoNotOptimize(bench.Frame());
  if ((state.range(1) != 0) != bench.editor.code.IsActive()) throw std::runtime_error("the editor's focus changed");
  state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ScriptEditorFrame)
    ->ArgNames({"lines", "active"})
    ->Args({200, 1})
    ->Args({20'000, 1})
    ->Args({200, 0})
    ->Args({20'000, 0})
    ->Unit(benchmark::kMicrosecond);

/// One character typed at the middle line: the frame that takes it is timed; a Backspace in
/// its own untimed frame takes it out again.
void BM_ScriptEditorTypeOneCharacter(benchmark::State& state) {
  EditorBench bench(state.range(0));
  bench.Activate(static_cast<std::int32_t>(state.range(0) / 2));
  const std::string before = bench.editor.code.Text();
  platform::WindowEvent typed;
  typed.type = platform::EventType::Char;
  typed.char_code = 'x';
  platform::WindowEvent backspaceDown;
  backspaceDown.type = platform::EventType::KeyDown;
  backspaceDown.key_code = platform::key::kBackspace;
  platform::WindowEvent backspaceUp = backspaceDown;
  backspaceUp.type = platform::EventType::KeyUp;
  for (auto _ : state) {
    bench.Send(typed);
    benchmark::DoNotOptimize(bench.Frame());
    state.PauseTiming();
    if (bench.editor.code.Text().size() != before.size() + 1) throw std::runtime_error("the character was not typed");
    bench.Send(backspaceDown);
    (void)bench.Frame();
    bench.Send(backspaceUp);
    (void)bench.Frame();
    if (bench.editor.code.Text() != before) throw std::runtime_error("the Backspace did not take it out");
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ScriptEditorTypeOneCharacter)->Arg(200)->Arg(20'000)->Unit(benchmark::kMicrosecond);

/// The console open on a transcript of about `bytes` bytes, scrolled to its end.
void BM_ScriptConsoleFrame(benchmark::State& state) {
  const testing_support::TempDir folder;
  gui::Gui gui;
  gui.Initialize(4, {}, folder.Path() / "plenora_gui.ini", false, nullptr);
  gui::ImScriptConsole console;
  application::PresentationState presentation;
  presentation.ready = presentation.hasDocument = presentation.canEdit = presentation.sessionEditable = true;
  presentation.scriptingAvailable = true;
  auto text = std::make_shared<std::string>();
  for (int line = 0; static_cast<std::int64_t>(text->size()) < state.range(0); ++line) {
    *text += "> console.log(\"line\", " + std::to_string(line) + ")\nline " + std::to_string(line) + "\n";
  }
  text->resize(static_cast<std::size_t>(state.range(0)));
  presentation.consoleText = text;
  presentation.consoleRevision = 1;
  const auto frame = [&] {
    gui.NewFrame(kFrame);
    std::vector<gui::AppRequest> requests;
    console.Draw(presentation, requests);
    gui.Render();
    return requests;
  };
  for (int i = 0; i < 3; ++i) (void)frame();
  if (!console.open) throw std::runtime_error("the console did not open on its output");
  for (auto _ : state) benchmark::DoNotOptimize(frame());
  state.counters["bytes"] = static_cast<double>(state.range(0));
  gui.Shutdown();
}
BENCHMARK(BM_ScriptConsoleFrame)->Arg(1 << 10)->Arg(256 << 10)->Unit(benchmark::kMicrosecond);

}  // namespace
