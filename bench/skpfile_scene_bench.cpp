// Building the flat and the instanced scene of a parse of 10,000 and 1,000,000 faces (the cost
// per face may grow at most 1.5x between the sizes), and triangulating one face of 100,000
// vertices with 100 holes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "skpfile/InstancedScene.h"
#include "skpfile/Scene.h"
#include "skpfile/Triangulation.h"

namespace {

using skpfile::GeometryBuilder;
using skpfile::RawParsed;

// side × side quads sharing vertices and edges, ids from `first`; every other face is
// painted with material 1 on its front, every third with the textured material 2.
void AddGrid(GeometryBuilder& g, std::int64_t side, std::int64_t first) {
  // Ids run without gaps: vertices, horizontal edges, vertical edges, faces. With side 2 and first
  // 1 the vertices take 1 to 9, the horizontal edges 10 to 15, the vertical ones 16 to 21 and the
  // faces 22 to 25.
  const std::int64_t row = side + 1;
  const auto vertex = [&](std::int64_t x, std::int64_t y) { return first + y * row + x; };
  const std::int64_t firstEdge = first + row * row;
  const auto horizontal = [&](std::int64_t x, std::int64_t y) { return firstEdge + y * side + x; };
  const auto vertical = [&](std::int64_t x, std::int64_t y) { return firstEdge + row * side + y * row + x; };
  for (std::int64_t y = 0; y <= side; ++y) {
    for (std::int64_t x = 0; x <= side; ++x) {
      g.vertices[vertex(x, y)] = {double(x), double(y), 0.0};
      // Edges point towards larger x or y, which the loop signs below rely on; the last column
      // starts no horizontal edge and the last row no vertical one.
      if (x < side) g.edges[horizontal(x, y)] = {std::uint64_t(vertex(x, y)), std::uint64_t(vertex(x + 1, y))};
      if (y < side) g.edges[vertical(x, y)] = {std::uint64_t(vertex(x, y)), std::uint64_t(vertex(x, y + 1))};
    }
  }
  const std::int64_t firstFace = firstEdge + 2 * side * row;
  for (std::int64_t y = 0; y < side; ++y) {
    for (std::int64_t x = 0; x < side; ++x) {
      skpfile::RawFace face;
      // Counter-clockwise from the lower left corner, with -1 where the edge is walked against its
      // direction. Face 0 of the side 2 grid uses edges 10, 17, -12 and -16 and so visits vertices
      // 1, 2, 5, 4.
      face.loops = {{{horizontal(x, y), 1}, {vertical(x + 1, y), 1}, {horizontal(x, y + 1), -1}, {vertical(x, y), -1}}};
      const std::int64_t n = y * side + x;
      if (n % 2 == 0) face.front_material = 1;
      // Runs after the even test and overrides it: faces 0 and 6 end with material 2 on both
      // sides, 2 and 4 keep material 1 in front, and 1 and 5 stay unpainted.
      if (n % 3 == 0) face.front_material = face.back_material = 2;
      g.faces[firstFace + n] = std::move(face);
    }
  }
}

// Half the faces in the model's own entities, the other half in 100 definitions placed twice
// each (once mirrored), two materials (one textured) and a layer colour.
const RawParsed& Parse(std::int64_t faces) {
  // Filled once per size. Map nodes do not move, so a returned reference stays valid when another
  // size is added.
  static std::map<std::int64_t, RawParsed> cache;
  auto it = cache.find(faces);
  if (it != cache.end()) return it->second;
  RawParsed raw;
  raw.material_names = {{1, "Red"}, {2, "Wood"}};
  auto red = std::make_shared<skpfile::RawMaterial>();
  red->name = "Red";
  red->red = 255;
  auto wood = std::make_shared<skpfile::RawMaterial>();
  wood->name = "Wood";
  wood->texture = skpfile::RawTexture{"wood.png", 10, 10, std::vector<std::uint8_t>{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2}};
  raw.materials = {{"Red", red}, {"Wood", wood}};
  raw.layer_colors["Walls"] = {10, 200, 10};
  raw.layer_names[7] = "Walls";
  // Grids are square, so the total only approximates the request: 10,000 gives 71 × 71 in the root
  // and 100 definitions of 7 × 7, or 9,941 faces.
  const auto side = [](std::int64_t n) { return std::int64_t(std::llround(std::sqrt(double(n)))); };
  AddGrid(raw.root.geometry, side(faces / 2), 1);
  for (std::int64_t d = 1; d <= 100; ++d) {
    raw.definitions[d].name = "Tile " + std::to_string(d);
    // Ids start at 1 again in each definition; they need to be unique only within one geometry,
    // which has its own maps.
    AddGrid(raw.definitions[d].geometry, side(faces / 200), 1);
    for (const double mirror : {1.0, -1.0}) {
      skpfile::RawInstance instance;
      instance.definition_id = std::uint64_t(d);
      instance.layer_id = "7";
      // For definition 3 the plain copy is moved to (600, 100) and the copy with x negated to
      // (600, -100).
      instance.transform = {mirror, 0, 0, 0, 1, 0, 0, 0, 1, double(d) * 200.0, mirror * 100.0, 0, 1};
      raw.root.geometry.instances.push_back(std::move(instance));
    }
  }
  return cache.emplace(faces, std::move(raw)).first->second;
}

// Counts a definition's faces once although it is placed twice, so the cost per face refers to
// parsed faces, not to placed ones.
std::uint64_t FaceCount(const RawParsed& raw) {
  std::uint64_t n = raw.root.geometry.faces.size();
  for (const auto& [id, d] : raw.definitions) n += d.geometry.faces.size();
  return n;
}

// Each build receives an rvalue it may consume, so every round gets a fresh copy, made while the
// clock is stopped. The clock is running again when the round ends, so freeing the scene and what
// is left of the copy is timed.
template <typename Build>
void BuildScenes(benchmark::State& state, Build build) {
  const RawParsed& raw = Parse(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    RawParsed copy = raw;
    state.ResumeTiming();
    auto scene = build(std::move(copy));
    if (!scene || scene->meshes.empty()) {
      state.SkipWithError("the scene was not built");
      break;
    }
    benchmark::DoNotOptimize(scene);
  }
  // The inverted rate is seconds divided by billions of faces, which reads as nanoseconds per
  // face: 10 rounds of 1,000,000 faces in 2 s show 200.
  state.counters["ns_per_face"] = benchmark::Counter(
      static_cast<double>(state.iterations() * FaceCount(raw)) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FlatScene(benchmark::State& state) {
  BuildScenes(state, [](RawParsed&& r) { return skpfile::build_scene_raw(std::move(r)); });
}
void BM_InstancedScene(benchmark::State& state) {
  BuildScenes(state, [](RawParsed&& r) { return skpfile::build_instanced_scene_raw(std::move(r)); });
}

// A star of 90,000 corners with 100 star holes of 100 corners on a 10 × 10 grid inside it.
struct BigFace {
  // Positions are keyed by the vertex ids that the rings list; ids are unique across the rings of
  // a face.
  std::map<std::int64_t, std::array<double, 3>> positions;
  // The first ring is the outline and the rest are holes.
  std::vector<std::vector<std::int64_t>> rings;
};

// Built on the first call, which the benchmark makes before its timed loop.
const BigFace& Face() {
  static const BigFace face = [] {
    BigFace f;
    std::mt19937_64 rng(7);
    // Holes stay apart, as their centres are 10 apart and their radii below 1.8. They also stay
    // inside: the farthest centre is about 63.6 from the origin, and the outline's corners are at
    // least 90 away.
    std::uniform_real_distribution<double> outer(90.0, 100.0), inner(1.0, 1.8);
    std::int64_t id = 1;
    const auto star = [&](double cx, double cy, int n, auto& radius) {
      std::vector<std::int64_t> ring;
      for (int i = 0; i < n; ++i) {
        // The angle grows with every corner while only the radius is random, so a ring cannot
        // cross itself. The holes wind the same way as the outline.
        const double a = 2 * M_PI * i / n, r = radius(rng);
        f.positions[id] = {cx + r * std::cos(a), cy + r * std::sin(a), 0.0};
        ring.push_back(id++);
      }
      f.rings.push_back(std::move(ring));
    };
    star(0, 0, 90'000, outer);
    for (int gy = 0; gy < 10; ++gy) {
      for (int gx = 0; gx < 10; ++gx) star(-45.0 + 10.0 * gx, -45.0 + 10.0 * gy, 100, inner);
    }
    return f;
  }();
  return face;
}

void BM_TriangulateFaceWithHoles(benchmark::State& state) {
  const BigFace& face = Face();
  for (auto _ : state) {
    auto triangles = skpfile::triangulate_face(face.positions, face.rings, {0, 0, 1});
    // A loose lower bound: 100,000 vertices with 100 holes make 100,198 triangles when the face is
    // fully covered.
    if (triangles.size() < 100'000) {
      state.SkipWithError("the face was not triangulated");
      break;
    }
    benchmark::DoNotOptimize(triangles);
  }
}

// The same star with a grid of columns × rows star holes of 100 corners, each scaled to its
// grid cell: bridging 1,000 holes should cost within 15x of 100.
BigFace FaceWithHoles(int columns, int rows) {
  BigFace f;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> outer(90.0, 100.0), inner(1.0, 1.8);
  std::int64_t id = 1;
  const auto star = [&](double cx, double cy, int n, double scale, auto& radius) {
    std::vector<std::int64_t> ring;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n, r = scale * radius(rng);
      f.positions[id] = {cx + r * std::cos(a), cy + r * std::sin(a), 0.0};
      ring.push_back(id++);
    }
    f.rings.push_back(std::move(ring));
  };
  star(0, 0, 90'000, 1.0, outer);
  // The holes share a 100 × 100 square. 10 × 10 gives a spacing of 10 and scale 1, as in Face();
  // 40 × 25 gives cells of 2.5 × 4 and scale 0.25, so radii stay below 0.45 and holes cannot meet.
  const double dx = 100.0 / columns, dy = 100.0 / rows;
  const double scale = std::min(dx, dy) / 10.0;
  for (int gy = 0; gy < rows; ++gy) {
    for (int gx = 0; gx < columns; ++gx) star(-50.0 + dx * (gx + 0.5), -50.0 + dy * (gy + 0.5), 100, scale, inner);
  }
  return f;
}

void BM_TriangulateFaceWithHoleGrid(benchmark::State& state) {
  const BigFace face = FaceWithHoles(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // A face of v vertices and h holes has v + 2h - 2 triangles.
  const std::size_t expected = face.positions.size() + 2 * (face.rings.size() - 1) - 2;
  for (auto _ : state) {
    auto triangles = skpfile::triangulate_face(face.positions, face.rings, {0, 0, 1});
    // Exact, unlike the check in the benchmark above: 10 × 10 holes must give 100,198 triangles,
    // and 40 × 25 holes, with 190,000 vertices, 191,998.
    if (triangles.size() != expected) {
      state.SkipWithError("the face was not triangulated whole");
      break;
    }
    benchmark::DoNotOptimize(triangles);
    state.counters["triangles"] = static_cast<double>(triangles.size());
  }
  state.counters["holes"] = static_cast<double>(face.rings.size() - 1);
}

}  // namespace

BENCHMARK(BM_FlatScene)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstancedScene)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateFaceWithHoles)->Unit(benchmark::kMillisecond);
// Columns, then rows: 100 holes against 1,000. The outline keeps its 90,000 corners, so the
// vertices only grow from 100,000 to 190,000.
BENCHMARK(BM_TriangulateFaceWithHoleGrid)->Args({10, 10})->Args({40, 25})->Unit(benchmark::kMillisecond);
