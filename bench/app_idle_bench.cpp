// What an idle window costs: `plenora [model]` is started, the model loads and is drawn, and
// once the process has gone quiet its CPU time (user and system, from /proc/PID/stat) is read
// over 10 s without input. An empty model against the city of 100,000 boxes (600,000 faces).
// The goal is under 0.3 s in the 10 s. "idle_cpu_s" is that figure, "settle_s" how long the
// start and the load took to go quiet, "load_average" the machine's one-minute load at the
// end. Needs a display (run through scripts/with-display).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "support/DisplayGuard.h"
#include "support/BoxField.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kIdle{10};
/// The process counts as quiet once a second of it costs less than this much CPU.
constexpr double kQuietCpuPerSecond = 0.05;
constexpr std::chrono::seconds kSettleLimit{120};

/// The process's user and system CPU seconds; none once it has gone.
std::optional<double> CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which sits in parentheses and may hold spaces.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // Fields 3 to 13, then utime (14) and stime (15).
  for (int i = 3; i <= 13 && fields >> field; ++i) {
  }
  if (!(fields >> utime >> stime)) return std::nullopt;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0.0;
  in >> load;
  return load;
}

/// Starts plenora with `arguments`, its output to /dev/null; -1 when it could not start.
pid_t StartPlenora(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(PLENORA_EXE)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, PLENORA_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

void Stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

void BM_IdleWindow(benchmark::State& state) {
  if (!benchsupport::HasDisplay(state)) return;
  const testing_support::TempDir folder;
  setenv("PLENORA_DATA_DIR", (folder.Path() / "data").c_str(), 1);
  std::vector<std::string> arguments;
  const std::int64_t faces = state.range(0);
  if (faces > 0) {
    const std::filesystem::path model = folder.Path() / "city.plen";
    auto bytes = document::WriteProject(benchsupport::BoxField(faces), std::nullopt);
    if (!bytes || !document::WriteProjectFile(model, *bytes)) throw std::runtime_error("cannot write the model");
    arguments.push_back(model.string());
  }
  for (auto _ : state) {
    const pid_t pid = StartPlenora(arguments);
    if (pid < 0) {
      state.SkipWithError("plenora did not start");
      break;
    }
    // Start-up and the load, until a whole second passes almost without CPU.
    const Clock::time_point start = Clock::now();
    std::optional<double> before = CpuSeconds(pid);
    bool quiet = false;
    while (before && !quiet && Clock::now() - start < kSettleLimit) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const std::optional<double> now = CpuSeconds(pid);
      if (!now) break;
      quiet = *now - *before < kQuietCpuPerSecond;
      before = now;
    }
    const double settle = std::chrono::duration<double>(Clock::now() - start).count();
    if (!before) {
      state.SkipWithError("plenora ended before it went idle");
      break;
    }
    std::this_thread::sleep_for(kIdle);
    const std::optional<double> after = CpuSeconds(pid);
    Stop(pid);
    if (!after) {
      state.SkipWithError("plenora ended while idle");
      break;
    }
    state.SetIterationTime(*after - *before);
    state.counters["idle_cpu_s"] = *after - *before;
    state.counters["settle_s"] = settle;
    state.counters["went_quiet"] = quiet ? 1 : 0;
  }
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["load_average"] = LoadAverage();
}
BENCHMARK(BM_IdleWindow)->Arg(0)->Arg(600'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
