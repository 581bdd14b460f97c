// Copying a drawing context's contents into a fresh context inside an operation.
#include <gtest/gtest.h>

#include "model/support/CopySupport.h"
#include "model/Model.h"
#include "model/src/entities/ContextCopy.h"
#include "model/src/state/MutationWriter.h"

namespace model::testing {
namespace {

// Runs the context copy against small built models and checks the id map it returns, the new
// context's contents and the validity of the whole model. CopyInOperation takes the committed
// path: open an operation, create the target context, copy through a writer, commit the writer,
// then commit the operation. One test instead drops writer and operation uncommitted and expects
// the earlier state back.
struct Copied {
  std::uint64_t target;
  std::map<EntityId, EntityId> copies;
};

/// Copies `source` into a new context in one committed operation.
Copied CopyInOperation(Model& model, std::uint64_t source) {
  Copied result{};
  auto operation = model.BeginOperation("copy");
  EXPECT_TRUE(operation.has_value());
  {
    // The inner scope ends the writer's life before the operation commits. The writer has its own
    // Commit, and without that call its changes would be dropped, as AbandonedWriterLeavesNothing
    // shows.
    detail::MutationWriter writer(*model.State());
    result.target = writer.CreateContext();
    result.copies = render::detail::BuildLookupTables(*model.State(), writer, source, result.target);
    writer.Commit();
  }
  EXPECT_TRUE(operation->Commit().has_value());
  return result;
}

TEST(ContextCopy, CopiesEveryLiveEntityWithReferencesRewritten) {
  StateBuilder b;
  const Furnished f = BuildFurnished(b);
  Model model(b.Shared());
  const detail::ModelState& state = *model.State();
  const std::uint64_t entitiesBefore = state.EntityCount();
  const std::uint64_t contextsBefore = state.ContextCount();

  const Copied copied = CopyInOperation(model, f.chair.context);
  EXPECT_FALSE(copied.copies.contains(f.tombstone));
  // New ids follow on in the order of their sources; only the one context is new.
  std::uint64_t next = entitiesBefore;
  // The map iterates in ascending source id, and the entity count before the copy serves as the
  // first new id. With 40 entities beforehand, the lowest source maps to 40, the next to 41, with
  // no gap for the skipped tombstone.
  for (const auto& [from, copy] : copied.copies) EXPECT_EQ(copy.GetValue(), next++);
  EXPECT_EQ(state.EntityCount(), entitiesBefore + copied.copies.size());
  EXPECT_EQ(state.ContextCount(), contextsBefore + 1);
  ExpectSameContents(state, f.chair.context, copied.target, copied.copies);
  // Nested containers keep their definition, whose context is not copied.
  const auto& nested = state.RecordAt(copied.copies.at(f.nestedGroup)).As<detail::ContainerData>();
  EXPECT_EQ(nested.definition, f.leg.id);
  EXPECT_EQ(detail::ValidateModel(state, detail::HoleCheck::Complete), std::nullopt);
}

TEST(ContextCopy, EmptySourceCopiesNothing) {
  StateBuilder b;
  const DefinitionIds empty = b.Definition("Empty");
  Model model(b.Shared());
  const std::uint64_t entitiesBefore = model.State()->EntityCount();
  const Copied copied = CopyInOperation(model, empty.context);
  EXPECT_TRUE(copied.copies.empty());
  EXPECT_EQ(model.State()->EntityCount(), entitiesBefore);
  for (const detail::ContextListMember& list : detail::kContextLists) {
    EXPECT_TRUE((model.State()->contexts[copied.target].*list.member).empty());
  }
}

// Neither the writer nor the operation is committed here. The writer is declared second, so it is
// destroyed first, while the operation is still open.
TEST(ContextCopy, AbandonedWriterLeavesNothing) {
  StateBuilder b;
  const Furnished f = BuildFurnished(b);
  Model model(b.Shared());
  detail::ModelState& state = *model.State();
  const std::uint64_t entitiesBefore = state.EntityCount();
  const auto rootBefore = state.contexts[0].elements;
  const auto chairBefore = LiveIdsOf(state, f.chair.context);
  {
    auto operation = model.BeginOperation("copy");
    ASSERT_TRUE(operation.has_value());
    detail::MutationWriter writer(state);
    const std::uint64_t target = writer.CreateContext();
    // A non-empty map proves that records had been created, so the unchanged counts below come
    // from a rollback and not from a copy that did nothing.
    EXPECT_FALSE(render::detail::BuildLookupTables(state, writer, f.chair.context, target).empty());
  }
  EXPECT_EQ(state.EntityCount(), entitiesBefore);
  EXPECT_EQ(state.contexts[0].elements, rootBefore);
  EXPECT_EQ(LiveIdsOf(state, f.chair.context), chairBefore);
  EXPECT_EQ(detail::ValidateModel(state, detail::HoleCheck::Complete), std::nullopt);
}

// Each run builds its own model, because a second copy in the same model would start from a higher
// entity count and so get other ids.
TEST(ContextCopy, SameModelGivesSameIds) {
  std::vector<std::map<EntityId, EntityId>> runs;
  for (int run = 0; run < 2; ++run) {
    StateBuilder b;
    const Furnished f = BuildFurnished(b);
    Model model(b.Shared());
    runs.push_back(CopyInOperation(model, f.chair.context).copies);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
}  // namespace model::testing
