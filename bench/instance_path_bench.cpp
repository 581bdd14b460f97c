// Building an instance path down a chain of nested groups, 250 and 1,000 deep: Make in one
// call and the same path by Append one step at a time. Make is to grow no faster than the
// depth (1,000 within about 4x of 250); Append copies the steps it extends, so its chain
// costs grow with the square of the depth only through that copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"

namespace {

/// A chain of `depth` groups, each inside the definition of the one before, and the chain's
/// groups from the root down.
struct Chain {
  explicit Chain(std::int64_t depth) : model(Build(depth)) {
    model::Entities context = model.RootContext();
    for (std::int64_t i = 0; i < depth; ++i) {
      const std::vector<model::Group> groups = context.Groups();
      if (groups.size() != 1) throw std::runtime_error("chain broken");
      steps.push_back(groups.front());
      context = groups.front().Definition().Entities();
    }
  }

  static model::Model Build(std::int64_t depth) {
    model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
    model::Entities context = b.RootContext();
    for (std::int64_t i = 0; i < depth; ++i) {
      const model::ComponentDefinition definition = b.AddDefinition("", {});
      b.AddGroup(context, "", definition, cgmath::Affine3<double>::Translation({1.0, 0.0, 0.0}), std::nullopt,
                 model::Visibility::Visible);
      context = definition.Entities();
    }
    auto built = b.Finish();
    if (!built) throw std::runtime_error(built.error().message);
    return std::move(*built);
  }

  model::Model model;
  std::vector<model::DrawingElement> steps;
};

void BM_InstancePathMake(benchmark::State& state) {
  const Chain chain(state.range(0));
  for (auto _ : state) {
    auto path = model::InstancePath::Make(chain.model, chain.steps);
    if (!path || path->Steps().size() != chain.steps.size()) state.SkipWithError("path refused");
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_InstancePathMake)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_InstancePathAppendChain(benchmark::State& state) {
  const Chain chain(state.range(0));
  for (auto _ : state) {
    model::InstancePath path = *model::InstancePath::Root(chain.model);
    for (const model::DrawingElement& step : chain.steps) {
      auto next = path.Append(step);
      if (!next) {
        state.SkipWithError("step refused");
        break;
      }
      path = std::move(*next);
    }
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_InstancePathAppendChain)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
