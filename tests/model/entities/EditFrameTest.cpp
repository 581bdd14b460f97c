// The entry checks of edits: which model and operation pairs an edit accepts.
#include <gtest/gtest.h>

#include "model/Model.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/ModelState.h"

namespace model {
namespace {

// Runs the two entry checks of edits, one for a context handle and one for an entity handle, over
// the same three operations. Each check must return the locked state for the model's open
// operation and kInvalidOperation otherwise, and a handle whose model is gone must be refused even
// with an open operation.
TEST(EditFrame, AcceptsOnlyTheOpenOperationOfTheSameModel) {
  Model model = Model::CreateEmpty();
  Model other = Model::CreateEmpty();
  auto committed = model.BeginOperation("done");
  ASSERT_TRUE(committed->Commit());
  auto foreign = other.BeginOperation("foreign");
  auto open = model.BeginOperation("open");
  const Entities root = model.RootContext();

  struct Case {
    const char* name;
    const ModelOperation* operation;
    bool accepted;
  };
  const Case kCases[] = {
      {"open operation", &*open, true},
      {"committed operation", &*committed, false},
      {"operation of another model", &*foreign, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Only the start of the message is passed here and the check adds the rest, while
    // LockEntityForEdit takes its whole message from the caller.
    const auto context = detail::LockContextForEdit(root, *c.operation, "guide creation");
    ASSERT_EQ(context.has_value(), c.accepted);
    if (!context) {
      EXPECT_EQ(context.error(),
                ModelError(ModelError::kInvalidOperation, "guide creation requires the active operation for this model"));
    } else {
      // The lock must give the very state object of the model, so addresses are compared.
      EXPECT_EQ(context->get(), model.State().get());
    }
    const auto entity =
        detail::LockEntityForEdit(model.State(), *c.operation, "invalid visibility operation");
    ASSERT_EQ(entity.has_value(), c.accepted);
    if (!entity) {
      EXPECT_EQ(entity.error(), ModelError(ModelError::kInvalidOperation, "invalid visibility operation"));
    }
  }

  // A handle whose model is gone fails before the operation is looked at.
  const Entities gone = [] {
    // The model dies when the lambda returns, leaving a handle that no longer leads to a state.
    Model temporary = Model::CreateEmpty();
    return temporary.RootContext();
  }();
  EXPECT_EQ(detail::LockContextForEdit(gone, *open, "copy").error().message,
            "copy requires the active operation for this model");
  EXPECT_EQ(detail::LockEntityForEdit(gone.State(), *open, "invalid rename operation").error().code,
            ModelError::kInvalidOperation);
}

}  // namespace
}  // namespace model
