// Importing binary STL files through the public import call: a curved surface (merging off),
// and with merging on a flat grid and a fan disk whose boundary has 500,000 points. Goals: the
// time per triangle at 1,000,000 triangles within 2x of that at 100,000; the merge step alone
// likewise. Then placing an imported curved surface with the Paste tool: the pointer moves
// and the frame draws the moving preview, 1,000,000 triangles per triangle within 2x of 10,000.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "application/ImportPlacement.h"
#include "application/PrepareImport.h"
#include "import/FaceBuild.h"
#include "import/MeshImport.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "support/CubeGrid.h"
#include "tools/PaintSource.h"
#include "tools/Tools.h"
#include "viewport/View.h"

namespace {

namespace fs = std::filesystem;
using P = cgmath::Point3<double>;

// The benchmarks take these values as their first argument and WriteStl puts them in the file
// name, so renumbering a shape makes its name point at a file written for another one.
enum Shape : int { kCurved = 0, kFlatGrid = 1, kFan = 2 };

// Triangles, three corners each, in millimetres.
std::vector<P> Triangles(Shape shape, std::size_t count) {
  std::vector<P> corners;
  // An upper bound: the fan fills it exactly, while the grids may hold slightly fewer triangles
  // than count.
  corners.reserve(count * 3);
  if (shape == kFan) {
    // Each triangle joins the centre to one step of the rim, so count triangles give count rim
    // points, all at z = 0. The end of one triangle and the start of the next come from the same
    // expression, so their corners are bit for bit equal.
    for (std::size_t i = 0; i < count; ++i) {
      const double a = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count);
      // The last triangle ends exactly where the first begins.
      const double b = 2.0 * std::numbers::pi * static_cast<double>((i + 1) % count) / static_cast<double>(count);
      corners.push_back({0, 0, 0});
      corners.push_back({1000 * std::cos(a), 1000 * std::sin(a), 0});
      corners.push_back({1000 * std::cos(b), 1000 * std::sin(b), 0});
    }
    return corners;
  }
  // Squares along each edge of the grid, two triangles per square, rounded down. For count 100,000
  // the root of 50,000 is 223.6, so side is 223 and the grid holds 99,458 triangles.
  const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(count) / 2.0));
  // The height depends on the grid indices alone, so squares that share a corner compute the same
  // z for it. The wave repeats about every 126 squares.
  const auto height = [&](std::size_t i, std::size_t j) {
    if (shape == kFlatGrid) return 0.0;
    return 50.0 * std::sin(static_cast<double>(i) * 0.05) * std::cos(static_cast<double>(j) * 0.05);
  };
  const auto point = [&](std::size_t i, std::size_t j) {
    return P{static_cast<double>(i) * 10, static_cast<double>(j) * 10, height(i, j)};
  };
  for (std::size_t i = 0; i < side; ++i) {
    for (std::size_t j = 0; j < side; ++j) {
      // Both triangles run counter-clockwise seen from +z and share the diagonal from (i, j) to (i
      // + 1, j + 1), which gives the whole grid one consistent orientation.
      for (const P& p : {point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j), point(i + 1, j + 1),
                         point(i, j + 1)}) {
        corners.push_back(p);
      }
    }
  }
  return corners;
}

fs::path WriteStl(Shape shape, std::size_t count) {
  const fs::path path = fs::temp_directory_path() /
                        ("plenora-import-bench-" + std::to_string(shape) + "-" + std::to_string(count) + ".stl");
  // A file left by an earlier run is used as it is. After a change to Triangles or to the bytes
  // written below, delete the old files, or the benchmarks go on reading the previous shape.
  if (fs::exists(path)) return path;
  const std::vector<P> corners = Triangles(shape, count);
  // Binary STL starts with an 80-byte header, then a 4-byte triangle count, then 50 bytes per
  // triangle: 50,000 triangles make 2,500,084 bytes.
  std::string bytes(80, ' ');
  // Copies the bytes as they lie in memory. STL is little-endian, so the file is right only when
  // written on a little-endian machine.
  const auto put = [&](const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); };
  const auto triangles = static_cast<std::uint32_t>(corners.size() / 3);
  put(&triangles, 4);
  const float zero[3] = {0, 0, 0};
  const std::uint16_t attribute = 0;
  for (std::size_t t = 0; t < triangles; ++t) {
    // The normal is left at zero, which by STL convention leaves the reader to derive it from the
    // order of the corners.
    put(zero, 12);
    for (std::size_t k = 0; k < 3; ++k) {
      const P& p = corners[t * 3 + k];
      // STL stores single precision. Corners that were equal as doubles stay equal after the
      // narrowing, so neighbouring triangles still meet exactly.
      const float xyz[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
      put(xyz, 12);
    }
    put(&attribute, 2);
  }
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void PerTriangle(benchmark::State& state, std::size_t triangles) {
  // The library multiplies the value by the iterations, divides by the time and inverts the
  // result. With 1,000,000 triangles and one iteration of 0.5 s: 0.001 / 0.5 = 0.002, inverted 500
  // ns per triangle.
  state.counters["ns_per_triangle"] = benchmark::Counter(static_cast<double>(triangles) * 1e-9,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

// One import of the file, from the read to the committed model.
void BM_ImportStl(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const auto count = static_cast<std::size_t>(state.range(1));
  // Writing the file stays outside the loop, so it is never timed.
  const fs::path path = WriteStl(shape, count);
  application::ImportOptions options{0, 0, shape != kCurved, false, 25.0 * std::numbers::pi / 180.0};
  std::size_t faces = 0;
  for (auto _ : state) {
    auto imported = mesh::ImportMeshFile(path, options, "");
    if (!imported) {
      // Leaving the loop early is allowed only once SkipWithError has been called.
      state.SkipWithError(imported.error().message.c_str());
      return;
    }
    // Counts the root context and the definitions together, so the total does not depend on which
    // of them received the faces.
    faces = imported->model.RootContext().Faces().size();
    for (const model::ComponentDefinition& definition : imported->model.Definitions()) {
      faces += definition.Entities().Faces().size();
    }
    benchmark::DoNotOptimize(faces);
  }
  state.counters["faces"] = static_cast<double>(faces);
  PerTriangle(state, count);
}
BENCHMARK(BM_ImportStl)
    ->Args({kCurved, 100'000})
    ->Args({kCurved, 1'000'000})
    ->Args({kFlatGrid, 100'000})
    ->Args({kFlatGrid, 1'000'000})
    ->Args({kFan, 50'000})
    ->Args({kFan, 500'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The merge step alone on the welded triangles of a flat grid or a fan.
void BM_MergeCoplanar(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const auto count = static_cast<std::size_t>(state.range(1));
  const std::vector<P> corners = Triangles(shape, count);
  mesh::FaceBuildResult input;
  std::unordered_map<mesh::PointKey, std::uint32_t, mesh::PointKeyHash> index;
  for (std::size_t t = 0; t < corners.size() / 3; ++t) {
    model::MeshPolygon polygon;
    for (std::size_t k = 0; k < 3; ++k) {
      const P& p = corners[t * 3 + k];
      // The size before the insertion is the index a new point will get, so a point must be
      // appended exactly when its key was added. The first grid square yields 0, 1, 2 and then 0,
      // 2, 3.
      const auto [it, added] = index.try_emplace(mesh::PointKey{p.x, p.y, p.z}, static_cast<std::uint32_t>(input.points.size()));
      if (added) input.points.push_back(p);
      polygon.corners.push_back(it->second);
    }
    input.polygons.push_back(std::move(polygon));
    // Kept parallel to polygons, one flag for each.
    input.softenFlags.push_back(1);
  }
  std::size_t polygons = 0;
  std::uint32_t digest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The merge changes its argument in place, so each iteration needs a fresh copy, made with the
    // clock stopped.
    mesh::FaceBuildResult result = input;
    state.ResumeTiming();
    mesh::MergeCoplanarFaces(result);
    polygons = result.polygons.size();
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    // A digest of the merged loops and soft edges, to compare results across changes.
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (const model::MeshPolygon& polygon : result.polygons) {
      // Mixing in the length first keeps the loop boundaries in the digest: {1, 2}, {3} and {1},
      // {2, 3} feed it different sequences.
      mix(polygon.corners.size());
      for (std::uint32_t c : polygon.corners) mix(c);
    }
    for (const auto& [a, b] : result.softEdges) mix((std::uint64_t{a} << 32) | b);
    // Folded to 32 bits because counters are doubles, which hold every 32-bit integer exactly but
    // not every 64-bit one.
    digest = static_cast<std::uint32_t>(h ^ (h >> 32));
    state.ResumeTiming();
  }
  state.counters["polygons"] = static_cast<double>(polygons);
  state.counters["digest"] = static_cast<double>(digest);
  PerTriangle(state, count);
}
BENCHMARK(BM_MergeCoplanar)
    ->Args({kFlatGrid, 100'000})
    ->Args({kFlatGrid, 1'000'000})
    ->Args({kFan, 50'000})
    ->Args({kFan, 500'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

/// No paint: the Paste tool never asks for one.
class NoPaint : public tools::PaintSource {
 public:
  std::optional<tools::PaintColor> CurrentPaint() const override { return std::nullopt; }
  std::optional<model::Material> CurrentMaterial() const override { return std::nullopt; }
  std::optional<tools::PaintRecord> CurrentPaintRecord() const override { return std::nullopt; }
};

/// The model the import is placed into, seen through a view, with the built-in tools.
struct Destination {
  model::Model model = benchsupport::MakeCubeGrid(benchsupport::kCubeGridSmallEdges,
                                                  benchsupport::CubeGridForm::OneContext)
                           .model;
  // The members initialize in the order declared: root needs the model, and selection needs root.
  model::InstancePath root = *model::InstancePath::Root(model);
  model::Selection selection{root};
  viewport::View view;
  // Declared before tools and therefore destroyed after them, so it outlives the tools registered
  // with it.
  NoPaint paint;
  tools::Tools tools;

  Destination() {
    const viewport::PixelSize size{benchsupport::kCubeGridViewWidth, benchsupport::kCubeGridViewHeight};
    view.SetSize(size, size, 1.0f);
    view.Camera() = benchsupport::CubeGridCamera();
    if (!view.BindModel(model)) throw std::runtime_error("cannot bind the model");
    if (!tools.RegisterBuiltinTools(paint)) throw std::runtime_error("cannot register the tools");
  }
  // Runs while every member is still alive, which Context needs, since it draws on the view,
  // model, selection and root.
  ~Destination() { tools.Clear(Context()); }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  tools::ToolContext Context() { return tools::ToolContext{view, tools::EditBinding{model, selection, root}}; }
  // Valid only after the constructor has set the view's size and camera, on which the projection
  // depends.
  cgmath::Point2<float> Pixel(const P& p) const {
    const std::optional<cgmath::Point2<float>> pixel = view.ProjectToScreen(p);
    if (!pixel) throw std::runtime_error("the point does not project");
    return *pixel;
  }
};

// Placing an imported curved surface: the file is prepared as the session prepares it and
// handed to the Paste tool; each iteration is one frame of the placement, the pointer moving
// between two grid corners and the tool drawing its preview there.
void BM_PlaceImportPointerMove(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const fs::path path = WriteStl(kCurved, count);
  Destination destination;
  const tools::ToolContext context = destination.Context();
  std::vector<std::string> names;
  for (const model::ComponentDefinition& definition : destination.model.Definitions()) {
    names.push_back(definition.Name());
  }
  application::ImportPlacement placement;
  const application::ImportOptions options{0, 0, false, false, 25.0 * std::numbers::pi / 180.0};
  // Projected once, before the loop, so that the frames do not pay for it.
  const cgmath::Point2<float> pixels[2] = {
      destination.Pixel(benchsupport::CubeGridCorner(1, 1) + cgmath::Vector3<double>{0, 0, 1}),
      destination.Pixel(benchsupport::CubeGridCorner(2, 1) + cgmath::Vector3<double>{0, 0, 1})};
  auto begun = placement.BeginPlacement(application::PrepareImport(path, std::move(names), options),
                                        destination.tools, context, pixels[0]);
  if (!begun) {
    state.SkipWithError(begun.error().c_str());
    return;
  }
  tools::Tool* tool = destination.tools.CurrentTool();
  // Without this check the loop could time some other tool and still report a figure.
  if (tool == nullptr || destination.tools.CurrentToolId() != tools::PasteTool::kId) {
    state.SkipWithError("the Paste tool is not placing the import");
    return;
  }
  // The placement began at pixels[0], so the first move goes to pixels[1]; from then on the two
  // alternate and every frame really moves the pointer.
  int which = 1;
  std::size_t drawn = 0;
  for (auto _ : state) {
    const tools::ToolAnswer moved = destination.tools.PointerMove(context, 0, pixels[which]);
    if (!moved || !moved->handled) {
      state.SkipWithError("the pointer move was not handled");
      break;
    }
    // Clears the previous frame's items, so drawn counts a single frame instead of growing with
    // the iterations.
    destination.view.ResetOverlay();
    tool->Draw(context);
    drawn = destination.view.OverlayItems().size();
    benchmark::DoNotOptimize(drawn);
    which = 1 - which;
  }
  state.counters["overlay_items"] = static_cast<double>(drawn);
  PerTriangle(state, count);
}
// No fixed iteration count here: the library picks one, and may call the function several times to
// find it, repeating the untimed setup each time.
BENCHMARK(BM_PlaceImportPointerMove)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
