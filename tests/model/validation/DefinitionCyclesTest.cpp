// The definition-cycle search: cycles through instances and groups, the definition it names,
// its refusals, the order of its starting contexts, and nesting far deeper than a recursive
// walk could go.
#include <gtest/gtest.h>

#include <vector>

#include "model/src/validation/ModelValidator.h"
#include "model/support/ValidatorSupport.h"

namespace model::testing {
namespace {

using detail::ValidateDefinitionCycles;

std::string L(EntityId id) { return "entity " + std::to_string(id.GetValue()); }

ModelError Cycle(EntityId definition, std::uint64_t context) {
  return ModelError(ModelError::kDefinitionCycle, "component definition cycle reaches " + L(definition), {definition}, {context});
}

TEST(DefinitionCycles, CycleThroughTwoDefinitionsFromAnOuterContext) {
  StateBuilder b;
  const DefinitionIds p = b.Definition("P");
  const DefinitionIds q = b.Definition("Q");
  b.Container(0, p.id);
  b.Container(p.context, q.id, /*group=*/true);
  b.Container(q.context, p.id);
  const std::vector<std::uint64_t> start{0};
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), start), Cycle(p.id, p.context));
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete), Cycle(p.id, p.context));
}

TEST(DefinitionCycles, SharedContextNamesTheListedDefinitionInWholeRuns) {
  // Two definitions share one context and the context places the first: a whole-model run
  // names the definition the list registered last for that context, a partial search the
  // definition it entered through.
  StateBuilder b;
  const DefinitionIds a = b.Definition("A");
  const EntityId twin = b.Create(EntityKind::ComponentDefinition, detail::DefinitionData{"B", a.context, false, {}});
  b.List(0, detail::ContextList::Definitions, twin);
  b.Container(a.context, a.id);
  const std::vector<std::uint64_t> start{a.context};
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), start), Cycle(a.id, a.context));
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete), Cycle(twin, a.context));
}

TEST(DefinitionCycles, RepeatedPlacementsWithoutCyclePass) {
  StateBuilder b;
  const DefinitionIds leg = b.Definition("Leg");
  const DefinitionIds table = b.Definition("Table");
  for (int i = 0; i < 4; ++i) b.Container(table.context, leg.id, i % 2 == 0);
  b.Container(0, table.id);
  b.Container(0, leg.id);
  const std::vector<std::uint64_t> start{0, table.context, 0, leg.context};
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), start), std::nullopt);
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), {}), std::nullopt);
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete), std::nullopt);
}

TEST(DefinitionCycles, Refusals) {
  StateBuilder b;
  const DefinitionIds root = b.Definition("Root");
  const DefinitionIds gone = b.Definition("Gone");
  const EntityId group = b.Container(0, root.id, true);
  b.Get<detail::DefinitionData>(root.id).context = 0;
  const std::vector<std::uint64_t> start{0};
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), start),
            ModelError(ModelError::kInvalidEntity, L(root.id) + " has an invalid definition context", {root.id}, {0}));

  b.Get<detail::DefinitionData>(root.id).context = 99;
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), start),
            ModelError(ModelError::kInvalidEntity, L(root.id) + " has an invalid definition context", {root.id}, {99}));
  b.Get<detail::DefinitionData>(root.id).context = root.context;

  const std::uint64_t beyond = b.State().ContextCount();
  const std::vector<std::uint64_t> outside{0, beyond};
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), outside),
            ModelError(ModelError::kInvalidEntity, "invalid drawing context", {}, {beyond}));

  // A deleted definition is skipped in the definition list, but a placement of it is not.
  const EntityId instance = b.Container(root.context, gone.id);
  b.Delete(gone.id);
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), start),
            ModelError(ModelError::kInvalidEntity, L(instance) + " references an invalid component definition",
                       {instance, gone.id}, {root.context}));

  // A group listed among the instances is of the wrong kind.
  b.Delete(instance);
  b.List(root.context, detail::ContextList::Instances, group);
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), start),
            ModelError(ModelError::kInvalidEntity, "drawing context contains an invalid " + L(group), {group}, {root.context}));
}

TEST(DefinitionCycles, StartingContextsInTheGivenOrder) {
  StateBuilder b;
  const DefinitionIds first = b.Definition("First");
  const DefinitionIds second = b.Definition("Second");
  b.Container(first.context, first.id);
  b.Container(second.context, second.id, true);
  const std::vector<std::uint64_t> forward{first.context, second.context};
  const std::vector<std::uint64_t> backward{second.context, first.context};
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), forward), Cycle(first.id, first.context));
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), backward), Cycle(second.id, second.context));
}

TEST(DefinitionCycles, InstancesBeforeGroupsDepthFirst) {
  // The context places group G (lower id) and instance I; the search follows instances first,
  // so I's cycle is found although G's id is smaller.
  StateBuilder b;
  const DefinitionIds g = b.Definition("G");
  const DefinitionIds i = b.Definition("I");
  const DefinitionIds top = b.Definition("Top");
  b.Container(top.context, g.id, true);
  b.Container(top.context, i.id);
  b.Container(g.context, g.id);
  b.Container(i.context, i.id, true);
  const std::vector<std::uint64_t> start{top.context};
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), start), Cycle(i.id, i.context));
}

TEST(DefinitionCycles, DeepNestingNeedsNoCallStack) {
  constexpr int kDepth = 100'000;
  StateBuilder b;
  std::vector<DefinitionIds> chain;
  for (int i = 0; i < kDepth; ++i) chain.push_back(b.Definition("D" + std::to_string(i)));
  for (int i = 0; i + 1 < kDepth; ++i) b.Container(chain[i].context, chain[i + 1].id, i % 3 == 0);
  b.Container(0, chain.front().id);
  const std::vector<std::uint64_t> start{0};
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), start), std::nullopt);
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete), std::nullopt);

  b.Container(chain.back().context, chain.front().id);
  EXPECT_EQ(ValidateDefinitionCycles(b.State(), start), Cycle(chain.front().id, chain.front().context));
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete), Cycle(chain.front().id, chain.front().context));
}

}  // namespace
}  // namespace model::testing
