// The change set a placement answers with: a copy that names the same model, revisions,
// categories and contexts, and leaves its argument as it was.
#include <gtest/gtest.h>

#include <optional>

#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/support/BuilderSupport.h"
#include "tools/PasteTool.h"

namespace tools {
namespace {

TEST(PasteResultWithSelection, CopiesEveryPartOfTheChangeSet) {
  auto built = model::testing::MakeBuilder().Finish();
  ASSERT_TRUE(built.has_value());
  model::Model model = std::move(*built);
  // A default builder finishes into a model to which this operation adds one edge. That commit
  // supplies the change set under test, with one changed context and some categories to copy.
  auto operation = model.BeginOperation("Line");
  ASSERT_TRUE(operation.has_value());
  ASSERT_TRUE(
      model.RootContext().AddEdge(*operation, {0, 0, 0}, {1, 0, 0}, std::nullopt, model::FaceFill{}).has_value());
  auto committed = operation->Commit();
  ASSERT_TRUE(committed.has_value());
  const model::ModelChangeSet& changes = *committed;
  // Both revisions are read before the call, so the checks below compare with values that the call
  // could not have altered.
  const std::uint64_t before = changes.RevisionBefore();
  const std::uint64_t after = changes.RevisionAfter();

  const std::optional<model::ModelChangeSet> copy = PasteTool::ResultWithSelection(changes);
  ASSERT_TRUE(copy.has_value());
  EXPECT_TRUE(copy->IsFor(model));
  EXPECT_EQ(copy->RevisionBefore(), before);
  EXPECT_EQ(copy->RevisionAfter(), after);
  EXPECT_LT(copy->RevisionBefore(), copy->RevisionAfter());
  EXPECT_EQ(copy->RequiresFullRebuild(), changes.RequiresFullRebuild());
  EXPECT_EQ(copy->Categories(), changes.Categories());
  // The size is asserted first because front() on an empty list is undefined.
  ASSERT_EQ(copy->Contexts().size(), 1u);
  EXPECT_EQ(copy->Contexts().front().Context(), changes.Contexts().front().Context());
  EXPECT_EQ(copy->ContextCategories(), changes.ContextCategories());
  EXPECT_EQ(copy->CategoriesOf(model.RootContext()), changes.CategoriesOf(model.RootContext()));
  // Without this line the comparison above would also pass if both sides were empty; it proves
  // that the root really has categories to carry over.
  EXPECT_NE(copy->CategoriesOf(model.RootContext()), model::detail::ChangeCategories{});
  // The argument is untouched.
  EXPECT_EQ(changes.RevisionAfter(), after);
  // Together with the revision check, this would catch an implementation that moved the context
  // list out of its argument.
  EXPECT_EQ(changes.Contexts().size(), 1u);
}

}  // namespace
}  // namespace tools
