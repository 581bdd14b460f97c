// The faces under the cursor on a stack of 100 and of 1,000 square floors one unit apart,
// seen from above by a camera as far above the top floor at both sizes, the cursor over the
// middle: every floor lies on the pick ray. Each iteration validates the view's scene and runs
// the face source, as a pointer move does. The goal is the cost per floor within 2x between
// the two sizes: a visibility test that walked the floors again for every hit would grow with
// the square of the floors.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/CandidateSources.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/QueryValidation.h"
#include "viewport/View.h"

namespace {

struct BoundStack {
  model::Model model;
  viewport::View view;
  model::InstancePath root;
};

model::Model Stack(std::int64_t floors) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  for (std::int64_t z = 0; z < floors; ++z) {
    model::testing::AddPolygonFace(b, b.RootContext(), model::testing::Rectangle(-5, -5, 5, 5, double(z)));
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

BoundStack& Floors(std::int64_t floors) {
  static std::map<std::int64_t, std::unique_ptr<BoundStack>> stacks;
  auto& slot = stacks[floors];
  if (!slot) {
    model::Model model = Stack(floors);
    auto root = model::InstancePath::Root(model);
    if (!root) throw std::runtime_error("the stack has no root path");
    slot = std::make_unique<BoundStack>(BoundStack{std::move(model), {}, std::move(*root)});
    const double top = double(floors - 1);
    slot->view.Camera() = model::Camera({0.1, 0.2, top + 20.0}, {0.1, 0.2, top}, {0, 1, 0}, true, 60.0);
    slot->view.SetSize({800, 600}, {800, 600}, 1.0f);
    if (!slot->view.BindModel(slot->model)) throw std::runtime_error("cannot bind the stack");
  }
  return *slot;
}

void BM_FaceCandidatesOverAStack(benchmark::State& state) {
  BoundStack& stack = Floors(state.range(0));
  const viewport::detail::CandidateFilter noFilter;
  for (auto _ : state) {
    const auto scene = viewport::detail::ValidateQuery(stack.view, stack.root);
    if (!scene) {
      state.SkipWithError(scene.error().message.c_str());
      break;
    }
    std::optional<viewport::detail::Candidate> best;
    std::optional<viewport::detail::Candidate> nearest;
    viewport::detail::OfferFaceCandidates(best, nearest, stack.view, **scene, {400, 300}, noFilter);
    if (!best || !nearest) {
      state.SkipWithError("the top floor was not found");
      break;
    }
    benchmark::DoNotOptimize(best);
  }
  state.counters["per floor"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FaceCandidatesOverAStack)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
