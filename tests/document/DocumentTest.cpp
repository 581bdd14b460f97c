// The document's saved state through edits, undo, saves and recovery, and its task host:
// refusals from other threads and from inside tasks, and the mode a script asks for.
#include "document/Document.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "document/project/support/ProjectModels.h"

namespace {

using document::Document;
using document::DocumentError;
using document::DocumentErrorCode;
using document::DocumentTask;
using document::TaskResult;

// The one refusal expected both for a nested task and for a task from another thread. Code and
// message are compared together.
const DocumentError kUnavailable{DocumentErrorCode::kUnavailable, "Document is unavailable for a task"};

/// One committed edit of the model: a new layer.
void Edit(model::Model& model) {
  // The helper returns void because the ASSERT macros need that. A failed assertion leaves only
  // this helper, and the calling test goes on.
  auto op = model.BeginOperation("Add layer");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(model.CreateLayer(*op, "walls", model::Color{0, 0, 1, 1}).has_value());
  ASSERT_TRUE(op->Commit().has_value());
}

// The expectations separate two causes of being modified: the model stands at another revision
// than the saved one, or the document is flagged as never saved. Each step changes one of them.
TEST(DocumentTest, ModifiedFollowsTheSavedRevisionAndTheNeverSavedFlag) {
  Document doc(model::Model::CreateEmpty(), {});
  EXPECT_FALSE(doc.IsModified()) << "a new document";
  EXPECT_TRUE(doc.Path().empty());

  Edit(doc.Model());
  EXPECT_TRUE(doc.IsModified()) << "after an edit";
  ASSERT_TRUE(doc.Model().Undo().has_value());
  EXPECT_FALSE(doc.IsModified()) << "undone to the saved revision";
  ASSERT_TRUE(doc.Model().Redo().has_value());
  EXPECT_TRUE(doc.IsModified()) << "redone";

  // SetPath stands for a completed save: it takes the new path and marks the current revision as
  // saved. The paths here are only values, and the test writes no file.
  doc.SetPath("/models/house.plen");
  EXPECT_FALSE(doc.IsModified()) << "saved at the edited revision";
  EXPECT_EQ(doc.Path(), "/models/house.plen");
  EXPECT_TRUE(doc.OpenedPath().empty()) << "the opened path never changes";
  // The saved revision now includes the edit, so the directions swap: undo moves away from it and
  // redo comes back.
  ASSERT_TRUE(doc.Model().Undo().has_value());
  EXPECT_TRUE(doc.IsModified()) << "undone below the new saved revision";
  ASSERT_TRUE(doc.Model().Redo().has_value());
  EXPECT_FALSE(doc.IsModified());

  doc.ClearSaved();
  EXPECT_TRUE(doc.IsModified()) << "flagged as never saved, at the saved revision";
  // An edit and its undo return the model to the saved revision, where the revision alone would
  // say unmodified. The flag has to outweigh it.
  Edit(doc.Model());
  ASSERT_TRUE(doc.Model().Undo().has_value());
  EXPECT_TRUE(doc.IsModified()) << "undo does not clear the flag";
  doc.SetPath("/models/recovered.plen");
  EXPECT_FALSE(doc.IsModified()) << "only a save does";
}

TEST(DocumentTest, TakesTheChangesOfItsModel) {
  Document doc(model::Model::CreateEmpty(), "/a.plen");
  EXPECT_EQ(doc.OpenedPath(), "/a.plen");
  (void)doc.TakeChanges();
  // The call before this one drains whatever a new model reports at first, so the change seen
  // after the edit can only come from the edit.
  EXPECT_FALSE(doc.TakeChanges().has_value());
  Edit(doc.Model());
  EXPECT_TRUE(doc.TakeChanges().has_value());
  EXPECT_FALSE(doc.TakeChanges().has_value()) << "taken once";
}

// One task body goes through all four operations on the same document. It adds a face to the
// selection each time and expects an empty selection at the start, so a selection carried over
// from one run would fail the next.
TEST(DocumentTest, EveryTaskStartsInTheRootContextWithAnEmptySelection) {
  Document doc(projecttest::SmallModel(), {});
  int calls = 0;
  const auto selectFace = [&](DocumentTask& task) -> TaskResult {
    ++calls;
    EXPECT_TRUE(task.context.path.IsRoot());
    EXPECT_TRUE(task.selection.Elements().empty());
    // The task's selection is the very object inside its context, not a copy, so a change through
    // either is seen by both.
    EXPECT_EQ(&task.selection, &task.context.selection);
    EXPECT_EQ(&task.model, &doc.Model());
    EXPECT_FALSE(task.beforeFirstChange);
    const std::vector<model::Face> faces = task.model.RootContext().Faces();
    EXPECT_FALSE(faces.empty());
    // EXPECT does not stop the task, and ASSERT cannot be used in a lambda that returns a value,
    // so this guard keeps front() off an empty list.
    if (!faces.empty()) {
      EXPECT_TRUE(task.selection.Add(faces.front()).has_value());
    }
    return {};
  };
  EXPECT_TRUE(doc.RunTask(selectFace).has_value());
  EXPECT_TRUE(doc.ReadTask(selectFace).has_value());
  EXPECT_TRUE(doc.RunQuietTask(selectFace).has_value());
  EXPECT_TRUE(doc.RunBackgroundTask(selectFace).has_value());
  EXPECT_EQ(calls, 4);
}

TEST(DocumentTest, ReturnsTheTasksOwnResult) {
  Document doc(model::Model::CreateEmpty(), {});
  const DocumentError own{DocumentErrorCode::kFailed, "There is no such scene"};
  // A task's own error must come back with its code and message unchanged, so that callers can
  // tell it from a refusal by the host.
  const auto result = doc.RunTask([&](DocumentTask&) -> TaskResult { return std::unexpected(own); });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), own);
}

TEST(DocumentTest, RefusesATaskFromInsideATaskAndTheOuterGoesOn) {
  Document doc(model::Model::CreateEmpty(), {});
  using Operation = TaskResult (Document::*)(const document::Task&);
  // Pointers to members let the loop try each operation as the inner one, with RunTask as the
  // outer one throughout.
  const Operation operations[] = {&Document::RunTask, &Document::ReadTask, &Document::RunQuietTask,
                                  &Document::RunBackgroundTask};
  for (const Operation inner : operations) {
    bool innerRan = false;
    bool outerWentOn = false;
    const auto outer = doc.RunTask([&](DocumentTask&) -> TaskResult {
      const auto nested = (doc.*inner)([&](DocumentTask&) -> TaskResult {
        innerRan = true;
        return {};
      });
      // The refusal is returned to the outer task as a plain value. The outer task may ignore it
      // and still succeed, as it does here by returning an empty result.
      EXPECT_EQ(nested, std::unexpected(kUnavailable));
      outerWentOn = true;
      return {};
    });
    EXPECT_TRUE(outer.has_value());
    EXPECT_FALSE(innerRan);
    EXPECT_TRUE(outerWentOn);
  }
}

TEST(DocumentTest, RefusesTasksFromAnotherThreadWithoutRunningThem) {
  Document doc(model::Model::CreateEmpty(), {});
  bool ran = false;
  std::vector<TaskResult> results;
  // The document was created on the test's thread, and all four operations are called from this
  // one.
  std::thread other([&] {
    const auto task = [&](DocumentTask&) -> TaskResult {
      ran = true;
      return {};
    };
    results.push_back(doc.RunTask(task));
    results.push_back(doc.ReadTask(task));
    results.push_back(doc.RunQuietTask(task));
    results.push_back(doc.RunBackgroundTask(task));
  });
  // The join must come before the checks: it makes the other thread's writes to ran and results
  // visible here without a lock.
  other.join();
  EXPECT_FALSE(ran);
  for (const TaskResult& result : results) EXPECT_EQ(result, std::unexpected(kUnavailable));
}

TEST(DocumentTest, ATaskThatThrowsLeavesTheHostReady) {
  Document doc(model::Model::CreateEmpty(), {});
  // The exception passes through RunTask to the caller unchanged.
  EXPECT_THROW((void)doc.RunTask([](DocumentTask&) -> TaskResult { throw std::runtime_error("boom"); }),
               std::runtime_error);
  bool ran = false;
  // Had the throwing task left the document marked as busy, this second task would be refused like
  // a nested one.
  EXPECT_TRUE(doc.RunTask([&](DocumentTask&) -> TaskResult {
                   ran = true;
                   return {};
                 }).has_value());
  EXPECT_TRUE(ran);
}

/// Records which operation ran each task.
class RecordingHost : public document::TaskHost {
 public:
  // None of the overrides runs the task it is given. They only note their own name, so the test
  // sees which operation was chosen without needing a document.
  TaskResult RunTask(const document::Task&) override { return Ran("RunTask"); }
  TaskResult ReadTask(const document::Task&) override { return Ran("ReadTask"); }
  TaskResult RunQuietTask(const document::Task&) override { return Ran("RunQuietTask"); }
  TaskResult RunBackgroundTask(const document::Task&) override { return Ran("RunBackgroundTask"); }
  std::vector<std::string> ran;

 private:
  TaskResult Ran(const char* name) {
    ran.push_back(name);
    return {};
  }
};

// Access arrives as a plain number, so it can lie outside the known modes. 0 to 3 select their own
// operations, while 4 and the largest 32-bit value fall back to RunTask.
TEST(DocumentAccessTest, EachModeRunsItsOperationAndUnknownValuesRunAsRunTask) {
  struct Case {
    std::uint32_t access;
    const char* operation;
  };
  const Case kCases[] = {{0, "RunTask"},           {1, "ReadTask"}, {2, "RunQuietTask"},
                         {3, "RunBackgroundTask"}, {4, "RunTask"},  {0xFFFFFFFF, "RunTask"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.access);
    // Each case gets a new host, so the record holds only that case's calls.
    RecordingHost host;
    EXPECT_TRUE(scripting::RunWithAccess(host, static_cast<scripting::DocumentAccess>(c.access),
                                         [](DocumentTask&) -> TaskResult { return {}; })
                    .has_value());
    // Comparing with a list of one name also fails if a second operation was run.
    EXPECT_EQ(host.ran, std::vector<std::string>{c.operation});
  }
}

}  // namespace
