// What a model of closed boxes keeps in memory, per entity and per structure, at 10,000 and
// 100,000 boxes (60,000 and 600,000 faces, 56 entities a box), built as a file opens them and
// as one AddMesh and its commit, and the process peak of opening its project file and building
// the scene a frame draws. The figures to read are the counters: bytes per entity of each
// structure (measured as what the allocator gets back when the structure is released) and
// the peak resident size of a fresh process in MiB, after opening and after the scene build.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/Entities.h"
#include "model/MeshInput.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/support/SolidMeshes.h"
#include "scene/RenderSceneBuilder.h"
#include "support/BoxField.h"

extern char** environ;

namespace {

using benchsupport::ReservedBoxField;

// Bytes handed out by the allocator and not yet returned (heap and mapped blocks).
std::uint64_t HeldBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Drops what `part` holds, storage included.
template <typename T>
void Clear(T& part) {
  part = T{};
}

// What the allocator gets back when `release` runs.
std::uint64_t Released(const std::function<void()>& release) {
  const std::uint64_t before = HeldBytes();
  release();
  const std::uint64_t after = HeldBytes();
  return before > after ? before - after : 0;
}

// The same boxes as one Entities::AddMesh call and its commit: separate points per box.
model::Model MeshBoxField(std::int64_t boxes) {
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(boxes))));
  std::vector<cgmath::Point3<double>> points;
  std::vector<model::MeshPolygon> polygons;
  points.reserve(std::size_t(8 * boxes));
  polygons.reserve(std::size_t(6 * boxes));
  for (std::int64_t i = 0; i < boxes; ++i) {
    const cgmath::Point3<double> lo{2.0 * double(i % side), 2.0 * double(i / side), 0};
    const auto box = model::solid_testing::BoxMesh(lo, lo + cgmath::Vector3<double>{1, 1, 1});
    const auto base = static_cast<std::uint32_t>(points.size());
    points.insert(points.end(), box.points.begin(), box.points.end());
    for (auto corners : box.polygons) {
      for (std::uint32_t& corner : corners) corner += base;
      polygons.push_back({std::move(corners), std::nullopt});
    }
  }
  model::Model model = model::Model::CreateEmpty();
  auto operation = model.BeginOperation("boxes");
  if (!operation) throw std::runtime_error(operation.error().message);
  auto faces = model.RootContext().AddMesh(*operation, points, polygons, model::MeshOptions{});
  if (!faces) throw std::runtime_error(faces.error().message);
  if (auto committed = operation->Commit(); !committed) throw std::runtime_error(committed.error().message);
  return model;
}

// Bytes per entity of each structure of a model of `boxes` boxes made by `make`.
void BytesPerEntity(benchmark::State& state, model::Model (*make)(std::int64_t)) {
  // One arena, so that the counts see what worker threads allocated too.
  mallopt(M_ARENA_MAX, 1);
  for (auto _ : state) {
    const std::uint64_t start = HeldBytes();
    model::Model model = make(state.range(0));
    const std::uint64_t total = HeldBytes() - start;
    model::detail::ModelState& s = *model.State();
    const double entities = double(s.EntityCount());

    state.PauseTiming();
    struct Part {
      const char* name;
      std::function<void()> release;
    };
    const std::vector<Part> parts{
        // The undo step of the commit and the change set not yet taken (AddMesh only).
        {"history",
         [&] {
           if (s.history) Clear(s.history->entries);
         }},
        {"pending_changes", [&] { Clear(s.pending_changes); }},
        // The parts of the contexts' lookup structures, then what is left of them.
        {"index_edges",
         [&] {
           for (model::detail::ContextIndex& x : s.context_indexes.indexes) {
             Clear(x.edge_ends);
             Clear(x.edges_at_vertex);
             Clear(x.edges_between);
           }
         }},
        {"index_uses",
         [&] {
           for (model::detail::ContextIndex& x : s.context_indexes.indexes) {
             Clear(x.use_edge);
             Clear(x.uses_of_edge);
           }
         }},
        {"index_grid",
         [&] {
           for (model::detail::ContextIndex& x : s.context_indexes.indexes) Clear(x.grid);
         }},
        {"index_id_boxes",
         [&] {
           for (model::detail::ContextIndex& x : s.context_indexes.indexes) Clear(x.id_boxes);
         }},
        {"indexes", [&] { Clear(s.context_indexes); }},
        {"derived_changes", [&] { Clear(s.derived_changes); }},
        {"caches",
         [&] {
           Clear(s.face_caches);
           Clear(s.derived_records);
         }},
        {"bounds", [&] { Clear(s.entity_bounds); }},
        {"owner", [&] { Clear(s.owner_contexts); }},
        {"journal_marks", [&] { Clear(s.journal_marks); }},
        {"context_lists", [&] { Clear(s.contexts); }},
        // The heap blocks of the payloads: the id lists of loops and faces, boxed payloads.
        {"payload_lists",
         [&] {
           for (std::uint64_t i = 0; i < s.EntityCount(); ++i) {
             s.RecordAt(model::EntityId(i)).SetPayload(model::detail::EmptyPayload{});
           }
         }},
        // Both slot pools of the table (edge uses' and the other kinds') and their index.
        {"records", [&] { Clear(s.entity_table); }},
    };
    std::uint64_t listed = 0;
    for (const Part& part : parts) {
      const std::uint64_t bytes = Released(part.release);
      listed += bytes;
      state.counters[part.name] = double(bytes) / entities;
    }
    state.counters["other"] = double(total > listed ? total - listed : 0) / entities;
    state.counters["total"] = double(total) / entities;
    state.counters["entities"] = entities;
    state.ResumeTiming();
  }
}
void BM_BytesPerEntity(benchmark::State& state) { BytesPerEntity(state, ReservedBoxField); }
BENCHMARK(BM_BytesPerEntity)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BytesPerEntityThroughMesh(benchmark::State& state) { BytesPerEntity(state, MeshBoxField); }
BENCHMARK(BM_BytesPerEntityThroughMesh)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak resident size, in KiB, of this program image so far. The kernel carries
// getrusage's ru_maxrss over an exec from the spawning process, so a spawned copy of a large
// process would report that one's peak; VmHWM counts only the memory of the image itself.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs in a fresh copy of this program: opens the project at `path` as the window does, builds
// the scene of its first frame, and writes the peaks after opening and after the scene build.
int OpenAndDraw(const char* path, const char* out) {
  auto opened = document::ReadProjectFile(path);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    return 1;
  }
  const long openPeak = PeakKiB();
  auto scene = scene::BuildRenderScene(opened->model, nullptr, nullptr, nullptr);
  if (!scene) {
    std::fprintf(stderr, "%s\n", scene.error().message.c_str());
    return 1;
  }
  benchmark::DoNotOptimize(scene->meshes.size());
  std::ofstream(out) << openPeak << ' ' << PeakKiB() << '\n';
  return 0;
}

void BM_OpenAndDrawPeak(benchmark::State& state) {
  const testing_support::TempDir folder;
  const std::filesystem::path file = folder.Path() / "boxes.plen";
  const std::filesystem::path out = folder.Path() / "peak.txt";
  {
    auto bytes = document::WriteProject(ReservedBoxField(state.range(0)), std::nullopt);
    if (!bytes || !document::WriteProjectFile(file, *bytes)) throw std::runtime_error("cannot write the model");
  }
  long openPeak = 0;
  long drawPeak = 0;
  for (auto _ : state) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments{self, "--open-and-draw", file.string(), out.string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the open-and-draw run failed");
      return;
    }
    std::ifstream(out) >> openPeak >> drawPeak;
  }
  state.counters["open_peak_MiB"] = double(openPeak) / 1024.0;
  state.counters["open_and_draw_peak_MiB"] = double(drawPeak) / 1024.0;
}
BENCHMARK(BM_OpenAndDrawPeak)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--open-and-draw") == 0) return OpenAndDraw(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
