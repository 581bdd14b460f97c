// Start to exit of `plenora --snapshot-viewport out.png [model]`: the window opens, the model
// loads, one frame is captured and written, and the program ends. An empty model against a
// project of 100,000 faces. Needs a display (run through scripts/with-display).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "support/DisplayGuard.h"
#include "support/FaceGrid.h"

extern char** environ;

namespace {

/// Runs plenora with `arguments` and returns its exit code (-1 when it did not exit).
int RunPlenora(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(PLENORA_EXE)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, PLENORA_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void BM_SnapshotRun(benchmark::State& state) {
  if (!benchsupport::HasDisplay(state)) return;
  const testing_support::TempDir folder;
  setenv("PLENORA_DATA_DIR", (folder.Path() / "data").c_str(), 1);
  std::vector<std::string> arguments{"--snapshot-viewport", (folder.Path() / "out.png").string()};
  const std::int64_t faces = state.range(0);
  if (faces > 0) {
    // About nine entities per face.
    const std::filesystem::path model = folder.Path() / "grid.plen";
    auto bytes = document::WriteProject(benchsupport::FaceGrid(faces * 9), std::nullopt);
    if (!bytes || !document::WriteProjectFile(model, *bytes)) throw std::runtime_error("cannot write the model");
    arguments.push_back(model.string());
  }
  for (auto _ : state) {
    if (RunPlenora(arguments) != 0) {
      state.SkipWithError("plenora did not write the snapshot");
      break;
    }
  }
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_SnapshotRun)->Arg(0)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
