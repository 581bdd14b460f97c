// Our side of the side-by-side runs in bench/peers: writes each case's input mesh for the peer
// driver, and times the engine call a tool makes on the same mesh, built untimed through
// Entities::AddMesh (the memory case also as a project file opens it).
//
//   peers_ours write <case> <size> <file>   the input: OBJ, or raw arrays for "memory"
//   peers_ours run <case> <size> [<file>]   one timed round; prints one JSON line
//
// Cases and sizes:
//   union <faces per sphere>  two UV spheres of radius 1, centres 0.7 apart (10240: 128 x 80,
//                             40960: 256 x 160), points in single precision, united by
//                             SolidUnion
//   pull <squares>            separate unit squares two apart in rows of 100, pulled up 1 m at
//                             once by PlanExtrudeFaces and PublishExtrudeFaces
//   fillet <boxes>            separate unit cubes two apart in rows of 41, every edge filleted
//                             0.1 m in 3 strips by PrepareBevel and ApplyBevel
//   memory <boxes>            separate unit cubes on a square grid two apart, built by a
//                             ModelBuilder with its lists reserved (as a file opens)
//   memory-mesh <boxes>       the same cubes added by one Entities::AddMesh call
//   city <boxes>              (write only) the memory case's cubes as a project file, written
//                             by ModelBuilder, WriteProject and WriteProjectFile
//   open <boxes> <file>       (run) the city file opened by ReadProjectFile
//   save <boxes> <file>       (run) the city file opened untimed, then saved by
//                             SaveProjectFile (encode, check and the durable write), with
//                             the wall time of each of its steps
//   roundtrip <boxes>         (run, not a pair) the boxes saved, opened and saved again: whether
//                             the second file's bytes equal the first's and, up to 100,000
//                             boxes, whether the canonical dumps of the model and the reopened
//                             one are equal
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "document/src/ProjectSave.h"
#include "document/project/support/ProjectDump.h"
#include "model/Bevel.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/MeshInput.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/MultiFaceExtrusion.h"
#include "model/SolidBooleans.h"
#include "model/support/SolidMeshes.h"
#include "support/BoxField.h"

namespace {

using model::solid_testing::Mesh;
using Point = cgmath::Point3<double>;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(std::string_view what, std::string_view message) {
  std::fprintf(stderr, "peers_ours: %.*s: %.*s\n", int(what.size()), what.data(), int(message.size()), message.data());
  std::exit(1);
}

// Appends `part` to `mesh` with its own points.
void Append(Mesh& mesh, const Mesh& part) {
  const auto base = static_cast<std::uint32_t>(mesh.points.size());
  mesh.points.insert(mesh.points.end(), part.points.begin(), part.points.end());
  for (auto polygon : part.polygons) {
    for (auto& corner : polygon) corner += base;
    mesh.polygons.push_back(std::move(polygon));
  }
}

// The mesh with its points rounded to single precision, the peer's own, so that both sides
// start from the very same coordinates.
Mesh SinglePrecision(Mesh mesh) {
  for (Point& p : mesh.points) p = {double(float(p.x)), double(float(p.y)), double(float(p.z))};
  return mesh;
}

// The two spheres of the union case, `faces` each.
std::pair<Mesh, Mesh> Spheres(long faces) {
  int segments = 0;
  int rings = 0;
  if (faces == 10240) {
    segments = 128;
    rings = 80;
  } else if (faces == 40960) {
    segments = 256;
    rings = 160;
  } else {
    Fail("union", "the sphere sizes are 10240 and 40960 faces");
  }
  return {SinglePrecision(model::solid_testing::SphereMesh({0, 0, 0}, 1.0, segments, rings)),
          SinglePrecision(model::solid_testing::SphereMesh({0.7, 0, 0}, 1.0, segments, rings))};
}

Mesh Squares(long count) {
  Mesh mesh;
  const long columns = std::min(count, 100L);
  for (long i = 0; i < count; ++i) {
    const double x0 = 2.0 * double(i % columns);
    const double y0 = 2.0 * double(i / columns);
    const auto base = static_cast<std::uint32_t>(mesh.points.size());
    mesh.points.insert(mesh.points.end(), {{x0, y0, 0}, {x0 + 1, y0, 0}, {x0 + 1, y0 + 1, 0}, {x0, y0 + 1, 0}});
    mesh.polygons.push_back({base, base + 1, base + 2, base + 3});
  }
  return mesh;
}

// `boxes` unit cubes two apart in rows of `columns`.
Mesh Cubes(long boxes, long columns) {
  Mesh mesh;
  mesh.points.reserve(std::size_t(8 * boxes));
  mesh.polygons.reserve(std::size_t(6 * boxes));
  for (long i = 0; i < boxes; ++i) {
    const Point lo{2.0 * double(i % columns), 2.0 * double(i / columns), 0};
    Append(mesh, model::solid_testing::BoxMesh(lo, lo + cgmath::Vector3<double>{1, 1, 1}));
  }
  return mesh;
}

// The cubes of the memory case: the square grid the project-reader field lays out.
Mesh MemoryCubes(long boxes) { return Cubes(boxes, static_cast<long>(std::ceil(std::sqrt(double(boxes))))); }

Mesh FilletCubes(long boxes) { return Cubes(boxes, std::min(boxes, 41L)); }

void WriteObjObject(std::FILE* out, const char* name, const Mesh& mesh, std::size_t& written) {
  std::fprintf(out, "o %s\n", name);
  for (const Point& p : mesh.points) std::fprintf(out, "v %.17g %.17g %.17g\n", p.x, p.y, p.z);
  for (const auto& polygon : mesh.polygons) {
    std::fputc('f', out);
    for (std::uint32_t corner : polygon) std::fprintf(out, " %zu", written + corner + 1);
    std::fputc('\n', out);
  }
  written += mesh.points.size();
}

void WriteObj(const char* path, std::initializer_list<std::pair<const char*, const Mesh*>> objects) {
  std::FILE* out = std::fopen(path, "w");
  if (!out) Fail(path, std::strerror(errno));
  std::size_t written = 0;
  for (const auto& [name, mesh] : objects) WriteObjObject(out, name, *mesh, written);
  if (std::fclose(out) != 0) Fail(path, "cannot write");
}

// Point count, polygon count and corner count (u64 each), then x y z of every point (f64),
// every polygon's corner count and then all corners (u32), little-endian as this machine.
void WriteArrays(const char* path, const Mesh& mesh) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint32_t> counts;
  std::vector<std::uint32_t> corners;
  for (const auto& polygon : mesh.polygons) {
    counts.push_back(static_cast<std::uint32_t>(polygon.size()));
    corners.insert(corners.end(), polygon.begin(), polygon.end());
  }
  const std::uint64_t header[3] = {mesh.points.size(), counts.size(), corners.size()};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  for (const Point& p : mesh.points) {
    const double xyz[3] = {p.x, p.y, p.z};
    out.write(reinterpret_cast<const char*>(xyz), sizeof xyz);
  }
  out.write(reinterpret_cast<const char*>(counts.data()), std::streamsize(counts.size() * 4));
  out.write(reinterpret_cast<const char*>(corners.data()), std::streamsize(corners.size() * 4));
  if (!out) Fail(path, "cannot write");
}

std::vector<model::MeshPolygon> Polygons(const Mesh& mesh) {
  std::vector<model::MeshPolygon> polygons;
  polygons.reserve(mesh.polygons.size());
  for (const auto& corners : mesh.polygons) polygons.push_back({corners, std::nullopt});
  return polygons;
}

void AddMesh(model::Model& model, model::Entities context, std::span<const cgmath::Point3<double>> points,
             std::span<const model::MeshPolygon> polygons) {
  auto operation = model.BeginOperation("input");
  if (!operation) Fail("input", operation.error().message);
  auto faces = context.AddMesh(*operation, points, polygons, model::MeshOptions{});
  if (!faces) Fail("input", faces.error().message);
  if (auto committed = operation->Commit(); !committed) Fail("input", committed.error().message);
}

void AddMesh(model::Model& model, model::Entities context, const Mesh& mesh) {
  AddMesh(model, context, mesh.points, Polygons(mesh));
}

struct Counts {
  std::size_t faces = 0;
  std::size_t edges = 0;
  std::size_t vertices = 0;
};

Counts CountsOf(const model::Entities& context) {
  return {context.Faces().size(), context.Edges().size(), context.Vertices().size()};
}

// The result's shape beyond its counts, as a JSON fragment: faces by their outer loop's corner
// count, faces with holes, faces with a side of 0.5 m or more (a fillet's strips and re-made
// faces, not its corner patches), edges shorter than 1 um and vertices where only two edges meet.
std::string ShapeOf(const model::Entities& context) {
  const auto identity = cgmath::Affine3<double>::Identity();
  std::map<std::size_t, std::size_t> sizes;
  std::size_t holed = 0;
  std::size_t longSided = 0;
  for (const model::Face& face : context.Faces()) {
    const std::vector<model::EdgeUse> uses = face.OuterLoop().EdgeUses();
    ++sizes[uses.size()];
    if (face.Loops().size() > 1) ++holed;
    if (std::any_of(uses.begin(), uses.end(),
                    [&](const model::EdgeUse& use) { return use.Edge().Length(identity) >= 0.5; })) {
      ++longSided;
    }
  }
  std::size_t shortEdges = 0;
  for (const model::Edge& edge : context.Edges()) {
    if (edge.Length(identity) < 1e-6) ++shortEdges;
  }
  std::size_t twoEdgeVertices = 0;
  for (const model::Vertex& vertex : context.Vertices()) {
    if (vertex.Edges().size() == 2) ++twoEdgeVertices;
  }
  std::string json = "\"sizes\": {";
  for (const auto& [corners, faces] : sizes) {
    if (json.back() != '{') json += ", ";
    json += "\"" + std::to_string(corners) + "\": " + std::to_string(faces);
  }
  return json + "}, \"holed_faces\": " + std::to_string(holed) +
         ", \"long_sided_faces\": " + std::to_string(longSided) + ", \"short_edges\": " + std::to_string(shortEdges) +
         ", \"two_edge_vertices\": " + std::to_string(twoEdgeVertices);
}

// FNV-1a over the result's faces in order: each face's id and, loop by loop, each edge use's
// edge id, direction and its start vertex's id and exact coordinates. Equal hashes mean the
// same entities at the same positions, bit for bit.
// With `ranked`, every id is replaced by its rank among the ids the result holds: equal then
// means the same result up to a renumbering that keeps the ids' order, as when fewer
// entities were made on the way to it.
std::uint64_t ResultHash(const model::Entities& context, bool ranked = false) {
  std::vector<std::uint64_t> ids;
  if (ranked) {
    for (const model::Face& face : context.Faces()) {
      ids.push_back(face.Id().GetValue());
      for (const model::Loop& loop : face.Loops()) {
        ids.push_back(loop.Id().GetValue());
        for (const model::EdgeUse& use : loop.EdgeUses()) {
          ids.push_back(use.Edge().Id().GetValue());
          ids.push_back(use.Start().Id().GetValue());
        }
      }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  }
  const auto id = [&](std::uint64_t value) -> std::uint64_t {
    if (!ranked) return value;
    return static_cast<std::uint64_t>(std::lower_bound(ids.begin(), ids.end(), value) - ids.begin());
  };
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash ^= (value >> (8 * i)) & 0xffu;
      hash *= 1099511628211ull;
    }
  };
  const auto bits = [](double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (const model::Face& face : context.Faces()) {
    mix(id(face.Id().GetValue()));
    for (const model::Loop& loop : face.Loops()) {
      mix(id(loop.Id().GetValue()));
      for (const model::EdgeUse& use : loop.EdgeUses()) {
        const model::Vertex start = use.Start();
        const Point p = start.Position();
        for (std::uint64_t v : {id(use.Edge().Id().GetValue()), std::uint64_t(use.IsReversed()),
                                id(start.Id().GetValue()), bits(p.x), bits(p.y), bits(p.z)}) {
          mix(v);
        }
      }
    }
  }
  return hash;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Wall and process CPU time since it was made; the CPU time counts every thread.
struct Stopwatch {
  Clock::time_point wall = Clock::now();
  double cpu = CpuSeconds();

  double Seconds() const { return std::chrono::duration<double>(Clock::now() - wall).count(); }
  double CpuSpent() const { return CpuSeconds() - cpu; }
};

void PrintTimed(double seconds, double cpuSeconds, double commitSeconds, const model::Entities& result) {
  const Counts counts = CountsOf(result);
  std::printf(
      "{\"seconds\": %.6f, \"cpu_seconds\": %.6f, \"commit_seconds\": %.6f, \"faces\": %zu, "
      "\"edges\": %zu, \"vertices\": %zu, %s, \"result_hash\": \"%016llx\", \"ranked_hash\": \"%016llx\"}\n",
      seconds, cpuSeconds, commitSeconds, counts.faces, counts.edges, counts.vertices, ShapeOf(result).c_str(),
      static_cast<unsigned long long>(ResultHash(result)),
      static_cast<unsigned long long>(ResultHash(result, true)));
}

void Commit(model::ModelOperation& operation, double& seconds) {
  const Stopwatch watch;
  if (auto committed = operation.Commit(); !committed) Fail("commit", committed.error().message);
  seconds = watch.Seconds();
}

void RunUnion(long faces) {
  const auto [a, b] = Spheres(faces);
  model::Model model = model::Model::CreateEmpty();
  std::vector<model::DrawingElement> solids;
  for (const Mesh* mesh : {&a, &b}) {
    auto operation = model.BeginOperation("sphere");
    if (!operation) Fail("sphere", operation.error().message);
    auto group = model.RootContext().AddGroup(*operation);
    if (!group) Fail("sphere", group.error().message);
    if (auto added = group->Definition().Entities().AddMesh(*operation, mesh->points, Polygons(*mesh), {}); !added) {
      Fail("sphere", added.error().message);
    }
    if (auto committed = operation->Commit(); !committed) Fail("sphere", committed.error().message);
    solids.push_back(*group);
  }
  const Stopwatch watch;
  auto operation = model.BeginOperation("Union");
  if (!operation) Fail("union", operation.error().message);
  auto group = model::SolidUnion(model.RootContext(), *operation, solids);
  if (!group) Fail("union", group.error().message);
  const double seconds = watch.Seconds();
  const double cpuSeconds = watch.CpuSpent();
  double commitSeconds = 0;
  Commit(*operation, commitSeconds);
  PrintTimed(seconds, cpuSeconds, commitSeconds, group->Definition().Entities());
}

void RunPull(long count) {
  model::Model model = model::Model::CreateEmpty();
  model::Entities root = model.RootContext();
  AddMesh(model, root, Squares(count));
  const std::vector<model::Face> faces = root.Faces();
  const Stopwatch watch;
  auto operation = model.BeginOperation("Push/Pull");
  if (!operation) Fail("push/pull", operation.error().message);
  auto plan = model::PlanExtrudeFaces(root, faces, 1.0, model::SeparateFaces::kOff, cgmath::Affine3<double>::Identity(),
                                      std::nullopt);
  if (!plan) Fail("push/pull", plan.error().message);
  if (auto published = model::PublishExtrudeFaces(root, *operation, *plan); !published) {
    Fail("push/pull", published.error().message);
  }
  const double seconds = watch.Seconds();
  const double cpuSeconds = watch.CpuSpent();
  double commitSeconds = 0;
  Commit(*operation, commitSeconds);
  PrintTimed(seconds, cpuSeconds, commitSeconds, root);
}

void RunFillet(long boxes) {
  model::Model model = model::Model::CreateEmpty();
  model::Entities root = model.RootContext();
  AddMesh(model, root, FilletCubes(boxes));
  const std::vector<model::Edge> edges = root.Edges();
  model::BevelOptions options;
  options.profile = model::BevelProfile::Fillet;
  options.distance = 0.1;
  options.segments = 3;
  const Stopwatch watch;
  auto operation = model.BeginOperation("Fillet");
  if (!operation) Fail("fillet", operation.error().message);
  auto plan = model::PrepareBevel(root, edges, options, cgmath::Affine3<double>::Identity(), {});
  if (!plan) Fail("fillet", plan.error().message);
  if (auto applied = model::ApplyBevel(root, *operation, *plan); !applied) Fail("fillet", applied.error().message);
  const double seconds = watch.Seconds();
  const double cpuSeconds = watch.CpuSpent();
  double commitSeconds = 0;
  Commit(*operation, commitSeconds);
  PrintTimed(seconds, cpuSeconds, commitSeconds, root);
}

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::stol(line.substr(length));
  }
  Fail("/proc/self/status", field);
}

// Sets the peak resident size back to the current one.
void ResetPeak() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5\n";
  refs.flush();
  if (!refs) Fail("/proc/self/clear_refs", "cannot reset the peak");
}

void RunMemory(long boxes, bool throughMesh) {
  // The mesh input is made before the baseline, in the form the call takes, as the peer's
  // arrays are.
  std::optional<Mesh> mesh;
  std::vector<model::MeshPolygon> polygons;
  if (throughMesh) {
    mesh = MemoryCubes(boxes);
    polygons = Polygons(*mesh);
    mesh->polygons = {};
  }
  malloc_trim(0);
  ResetPeak();
  const long before = StatusKiB("VmRSS:");
  const Stopwatch watch;
  std::optional<model::Model> model;
  if (throughMesh) {
    model.emplace(model::Model::CreateEmpty());
    AddMesh(*model, model->RootContext(), mesh->points, polygons);
  } else {
    model.emplace(benchsupport::ReservedBoxField(boxes));
  }
  const double seconds = watch.Seconds();
  const double cpuSeconds = watch.CpuSpent();
  malloc_trim(0);
  const long peak = StatusKiB("VmHWM:");
  const long kept = StatusKiB("VmRSS:");
  const Counts counts = CountsOf(model->RootContext());
  std::printf(
      "{\"seconds\": %.6f, \"cpu_seconds\": %.6f, \"peak_mib\": %.1f, \"kept_mib\": %.1f, \"faces\": %zu, \"edges\": "
      "%zu, "
      "\"vertices\": %zu}\n",
      seconds, cpuSeconds, double(peak - before) / 1024.0, double(kept - before) / 1024.0, counts.faces, counts.edges,
      counts.vertices);
}

void WriteCity(long boxes, const char* path) {
  auto bytes = document::WriteProject(benchsupport::ReservedBoxField(boxes), std::nullopt);
  if (!bytes) Fail("city", bytes.error());
  if (auto written = document::WriteProjectFile(path, *bytes); !written) Fail(path, written.error());
}

void PrintFile(double seconds, double cpuSeconds, const model::Model& model, std::string_view extra = {}) {
  const Counts counts = CountsOf(model.RootContext());
  std::printf(
      "{\"seconds\": %.6f, \"cpu_seconds\": %.6f, \"commit_seconds\": 0, \"faces\": %zu, \"edges\": %zu, "
      "\"vertices\": %zu, %s%s%.*s}\n",
      seconds, cpuSeconds, counts.faces, counts.edges, counts.vertices, ShapeOf(model.RootContext()).c_str(),
      extra.empty() ? "" : ", ", int(extra.size()), extra.data());
}

void RunOpen(const char* path) {
  const Stopwatch watch;
  auto read = document::ReadProjectFile(path);
  const double seconds = watch.Seconds();
  const double cpuSeconds = watch.CpuSpent();
  if (!read) Fail(path, read.error());
  PrintFile(seconds, cpuSeconds, read->model);
}

void RunSave(const char* path) {
  auto read = document::ReadProjectFile(path);
  if (!read) Fail(path, read.error());
  const std::string target = std::string(path) + ".saved.plen";
  document::detail::SaveSteps steps;
  const Stopwatch watch;
  auto saved = document::detail::SaveProjectFile(target, read->model, read->camera, steps);
  const double seconds = watch.Seconds();
  const double cpuSeconds = watch.CpuSpent();
  if (!saved) Fail(target, saved.error());
  // The saved file opens to the same counts.
  auto reopened = document::ReadProjectFile(target);
  if (!reopened) Fail(target, reopened.error());
  std::remove(target.c_str());
  char stepText[256];
  std::snprintf(stepText, sizeof stepText,
                "\"steps\": {\"encode\": %.6f, \"check\": %.6f, \"write\": %.6f, \"flush\": %.6f, "
                "\"commit\": %.6f}",
                steps.encode, steps.check, steps.write, steps.flush, steps.commit);
  PrintFile(seconds, cpuSeconds, reopened->model, stepText);
}

// FNV-1a of a dump.
std::uint64_t Fingerprint(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

void RunRoundTrip(long boxes) {
  const Stopwatch watch;
  std::optional<model::Model> original(benchsupport::ReservedBoxField(boxes));
  auto first = document::WriteProject(*original, std::nullopt);
  if (!first) Fail("save", first.error());
  // Up to 600,000 faces the dumps fit in memory well; past that the bytes speak for them, and
  // the model goes before it is read back.
  const bool dumped = boxes <= 100000;
  if (!dumped) original.reset();
  auto read = document::ReadProject(*first);
  if (!read) Fail("open", read.error());
  std::uint64_t originalDump = 0;
  std::uint64_t reopenedDump = 0;
  if (dumped) {
    originalDump = Fingerprint(projecttest::CanonicalDump(*original));
    reopenedDump = Fingerprint(projecttest::CanonicalDump(read->model));
  }
  original.reset();
  auto second = document::WriteProject(read->model, read->camera);
  if (!second) Fail("save again", second.error());
  const Counts counts = CountsOf(read->model.RootContext());
  std::printf(
      "{\"seconds\": %.3f, \"faces\": %zu, \"edges\": %zu, \"vertices\": %zu, \"file_bytes\": %zu, "
      "\"bytes_equal\": %s, \"dumps_compared\": %s, \"dumps_equal\": %s, \"dump_hash\": \"%016llx\"}\n",
      watch.Seconds(), counts.faces, counts.edges, counts.vertices, first->size(), *first == *second ? "true" : "false",
      dumped ? "true" : "false", originalDump == reopenedDump ? "true" : "false",
      static_cast<unsigned long long>(reopenedDump));
}

long Size(const char* text) {
  char* end = nullptr;
  const long size = std::strtol(text, &end, 10);
  if (*end != '\0' || size <= 0) Fail("size", text);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: peers_ours write <case> <size> <file> | run <case> <size>\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  const std::string_view which = argv[2];
  const long size = Size(argv[3]);
  if (mode == "write" && argc == 5) {
    const char* path = argv[4];
    if (which == "union") {
      const auto [a, b] = Spheres(size);
      WriteObj(path, {{"a", &a}, {"b", &b}});
    } else if (which == "pull") {
      const Mesh squares = Squares(size);
      WriteObj(path, {{"squares", &squares}});
    } else if (which == "fillet") {
      const Mesh cubes = FilletCubes(size);
      WriteObj(path, {{"cubes", &cubes}});
    } else if (which == "memory") {
      WriteArrays(path, MemoryCubes(size));
    } else if (which == "city") {
      WriteCity(size, path);
    } else {
      Fail("case", which);
    }
    return 0;
  }
  if (mode == "run" && argc == 5 && (which == "open" || which == "save")) {
    if (which == "open") {
      RunOpen(argv[4]);
    } else {
      RunSave(argv[4]);
    }
    return 0;
  }
  if (mode == "run" && argc == 4) {
    if (which == "union") {
      RunUnion(size);
    } else if (which == "pull") {
      RunPull(size);
    } else if (which == "fillet") {
      RunFillet(size);
    } else if (which == "roundtrip") {
      RunRoundTrip(size);
    } else if (which == "memory" || which == "memory-mesh") {
      RunMemory(size, which == "memory-mesh");
    } else {
      Fail("case", which);
    }
    return 0;
  }
  Fail("arguments", "see the usage");
}
