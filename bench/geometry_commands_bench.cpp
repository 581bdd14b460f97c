// Soften Edges as the panel's slider drives it over 10,000 and 1,000,000 selected edges of a
// grid (one fold-angle pass; the goal: the large within 2x of the small per edge), and
// Intersect Faces of two crossing 1,000-face spheres with undo.
#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "application/EdgeCommands.h"
#include "application/IntersectCommands.h"
#include "document/TaskHost.h"
#include "model/InstancePath.h"
#include "model/MeshInput.h"
#include "model/support/SolidMeshes.h"
#include "support/FaceGrid.h"

namespace {

// Times two editing commands on models built in memory, with setup kept outside the timed loops.
// The soften benchmark builds one flat grid and reapplies the command to all its edges, handing
// each pass the revision the previous one left. The intersect benchmark commits two spheres, then
// selects, intersects and undoes in each pass, so every pass starts from the same geometry. A
// refused step throws, so a failed command never yields a figure.
model::Model EdgeGrid(std::int64_t edges) {
  // A square grid has about 2 × side² edges, hence the halving: 10,000 gives sqrt(5,000) ≈ 70.7,
  // so side 71. The count is only near the request, which is why the counters use the real number
  // of edges.
  const auto side = static_cast<std::uint32_t>(std::lround(std::sqrt(double(edges) / 2.0)));
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  benchsupport::AddFaceGrid(b, b.RootContext(), side);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

void BM_SoftenSelectedEdges(benchmark::State& state) {
  model::Model model = EdgeGrid(state.range(0));
  const std::vector<model::Edge> edges = model.RootContext().Edges();
  const std::vector<model::DrawingElement> selected(edges.begin(), edges.end());
  std::optional<std::uint64_t> amend;
  bool coplanar = true;
  for (auto _ : state) {
    // Every change flips every edge; after the first it joins the same step.
    const application::SoftenEdgesAction panel{20.0, true, coplanar};
    if (!application::SoftenSelectedEdges(model, model.RootContext(), selected, panel, amend)) {
      throw std::runtime_error("soften refused");
    }
    // Read after each pass, because the next call must name the revision this one produced.
    amend = model.GetRevision();
    coplanar = !coplanar;
  }
  state.counters["edges"] = static_cast<double>(edges.size());
  // Rate times iterations, inverted, gives seconds per edge: 10,000 edges in 5 ms show as 0.5 µs.
  state.counters["per_edge"] = benchmark::Counter(static_cast<double>(edges.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

BENCHMARK(BM_SoftenSelectedEdges)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

model::Group AddSphere(model::Model& model, const cgmath::Point3<double>& center) {
  // The centre goes into the mesh points, as the group gets no placement of its own.
  const model::solid_testing::Mesh mesh = model::solid_testing::SphereMesh(center, 1.0, 40, 25);
  auto operation = model.BeginOperation("setup");
  if (!operation) throw std::runtime_error(operation.error().message);
  auto group = model.RootContext().AddGroup(*operation);
  if (!group) throw std::runtime_error(group.error().message);
  std::vector<model::MeshPolygon> polygons;
  for (const auto& corners : mesh.polygons) polygons.push_back({corners, std::nullopt});
  if (!group->Definition().Entities().AddMesh(*operation, mesh.points, polygons, model::MeshOptions{})) {
    throw std::runtime_error("mesh refused");
  }
  if (!operation->Commit()) throw std::runtime_error("commit refused");
  return *group;
}

void BM_IntersectTwoSpheres(benchmark::State& state) {
  model::Model model = model::Model::CreateEmpty();
  const model::Group a = AddSphere(model, {0, 0, 0});
  // The centres lie about 0.79 apart, less than the two radii together, so the unit spheres cross.
  const model::Group b = AddSphere(model, {0.7, 0.3, 0.2});
  auto root = model::InstancePath::Root(model);
  if (!root) throw std::runtime_error(root.error().message);
  document::EditContext edit(*root);
  const std::vector<model::DrawingElement> selected{a, b};
  std::size_t crossings = 0;
  for (auto _ : state) {
    // The command leaves its result selected, so the groups are selected again.
    if (!edit.selection.Apply(selected, model::SelectionMode::Replace)) throw std::runtime_error("select refused");
    if (!application::IntersectSelectedFaces(model, edit, selected, application::IntersectScope::Selection)) {
      throw std::runtime_error("intersect refused");
    }
    // Counted before the undo takes the new edges away.
    crossings = edit.selection.Elements().size();
    if (!model.Undo()) throw std::runtime_error("undo refused");
  }
  state.counters["faces_each"] = static_cast<double>(a.Definition().Entities().Faces().size());
  state.counters["crossing_edges"] = static_cast<double>(crossings);
}

BENCHMARK(BM_IntersectTwoSpheres)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
