// Runs of the plenora executable over models a stranger could send, with wall time and the
// child's peak resident memory:
// - a 100-face model holding one text of 4 KiB, 256 KiB or 2 MiB, opened with
//   `--snapshot-viewport` (load, first frame, snapshot); needs a display (scripts/with-display);
// - a model that places 10^8 faces, opened headless under a 4 GiB address-space cap; the run
//   must end with the refusal.
// PLENORA_BENCH_EXE names another executable to run instead, to compare builds in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/ModelOperation.h"
#include "support/DisplayGuard.h"
#include "support/FaceGrid.h"
#include "support/MultiplyingModel.h"

namespace {

struct Run {
  int exitCode = -1;  ///< -1 when the child did not exit normally
  double seconds = 0;
  double peakMiB = 0;
};

/// The executable run: PLENORA_BENCH_EXE when set (an older build to compare with), else
/// the one built beside the benchmark.
const char* Executable() {
  const char* chosen = std::getenv("PLENORA_BENCH_EXE");
  return chosen != nullptr && *chosen != '\0' ? chosen : PLENORA_EXE;
}

/// Runs plenora with `arguments`, standard output discarded and standard error written to
/// `errors`; `addressLimit` caps the child's address space.
Run RunPlenora(const std::vector<std::string>& arguments, const std::filesystem::path& errors,
               std::optional<rlim_t> addressLimit = std::nullopt) {
  const char* executable = Executable();
  std::vector<char*> argv{const_cast<char*>(executable)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (addressLimit) {
      const rlimit limit{*addressLimit, *addressLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execv(executable, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void WriteModel(const model::Model& model, const std::filesystem::path& path) {
  auto bytes = document::WriteProject(model, std::nullopt);
  if (!bytes || !document::WriteProjectFile(path, *bytes)) throw std::runtime_error("cannot write the model");
}

/// Lines of 79 letters and spaces, `bytes` characters in all.
std::string LongText(std::size_t bytes) {
  const std::string line = "The quick brown fox jumps over the lazy dog and keeps running past the fence.";
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) {
    text += line.substr(0, std::min(line.size(), bytes - text.size()));
    if (text.size() < bytes) text += '\n';
  }
  return text;
}

void BM_LongTextSnapshot(benchmark::State& state) {
  if (!benchsupport::HasDisplay(state)) return;
  const testing_support::TempDir folder;
  setenv("PLENORA_DATA_DIR", (folder.Path() / "data").c_str(), 1);
  const std::filesystem::path path = folder.Path() / "text.plen";
  {
    model::Model model = benchsupport::FaceGrid(900);
    auto operation = model.BeginOperation("Text");
    if (!operation) throw std::runtime_error(operation.error().message);
    const auto added =
        model.RootContext().AddText(*operation, LongText(static_cast<std::size_t>(state.range(0)) * 1024), {5, 5, 0},
                                    {0, 0, 0}, model::TextStyle{});
    if (!added) throw std::runtime_error(added.error().message);
    if (auto committed = operation->Commit(); !committed) throw std::runtime_error(committed.error().message);
    WriteModel(model, path);
  }
  const std::vector<std::string> arguments{"--snapshot-viewport", (folder.Path() / "out.png").string(), path.string()};
  double peak = 0;
  for (auto _ : state) {
    const Run run = RunPlenora(arguments, folder.Path() / "errors.txt");
    if (run.exitCode != 0) {
      state.SkipWithError("plenora did not write the snapshot");
      break;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakMiB);
  }
  state.counters["peak_MiB"] = peak;
  // PLENORA_BENCH_SNAPSHOTS names a folder to keep the last snapshot in, to compare builds.
  if (const char* keep = std::getenv("PLENORA_BENCH_SNAPSHOTS"); keep != nullptr && *keep != '\0') {
    std::error_code ignored;
    std::filesystem::copy_file(folder.Path() / "out.png",
                               std::filesystem::path(keep) / ("text-" + std::to_string(state.range(0)) + ".png"),
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
}
BENCHMARK(BM_LongTextSnapshot)
    ->Arg(4)
    ->Arg(256)
    ->Arg(2048)
    ->ArgName("KiB")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

void BM_MultiplyingModelUnderAddressCap(benchmark::State& state) {
  const testing_support::TempDir folder;
  setenv("PLENORA_DATA_DIR", (folder.Path() / "data").c_str(), 1);
  const std::filesystem::path bomb = folder.Path() / "bomb.plen";
  const auto model = testing_support::MultiplyingModel(8, 10);
  if (!model) throw std::runtime_error(model.error());
  WriteModel(*model, bomb);
  const std::filesystem::path script = folder.Path() / "fine.js";
  std::ofstream(script) << "console.log('ran');\n";
  const std::vector<std::string> arguments{"--background", "--run-script", script.string(), bomb.string()};
  const std::filesystem::path errors = folder.Path() / "errors.txt";
  double peak = 0;
  double longest = 0;
  for (auto _ : state) {
    const Run run = RunPlenora(arguments, errors, rlim_t{4} << 30);
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (run.exitCode <= 0 || said.find("more than this computer can show") == std::string::npos) {
      state.SkipWithError(("the bomb was not refused: " + said).c_str());
      break;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakMiB);
    longest = std::max(longest, run.seconds);
  }
  state.counters["peak_MiB"] = peak;
  state.counters["longest_s"] = longest;
}
BENCHMARK(BM_MultiplyingModelUnderAddressCap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
