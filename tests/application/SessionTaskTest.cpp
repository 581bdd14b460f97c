// The session as the task host: what each mode interrupts, nesting, threads, a failed
// synchronisation after a task and a task that throws.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "application/support/SessionFixture.h"

namespace application {
namespace {

using document::DocumentError;
using document::DocumentErrorCode;
using document::DocumentTask;
using document::TaskResult;

using Mode = TaskResult (DocumentSession::*)(const document::Task&);

// The four ways to run a task share one signature, so a test can hold them as member pointers and
// put each through the same checks.
class SessionTaskTest : public SessionFixture {
 protected:
  /// Opens the Make Component prompt for a selected line.
  void OpenPrompt() {
    AddEdge({0, 0, 0}, {1, 0, 0});
    Frame();
    // The request for the prompt is made with the line selected, because the component is made
    // from the selection.
    ASSERT_TRUE(session.GetSelection().Add(session.GetModel().RootContext().Edges().front()).has_value());
    ASSERT_TRUE(session.Execute(RequestMakeComponentAction{}).has_value());
    ASSERT_TRUE(session.ComponentPrompt().has_value());
  }

  /// Adds a new line inside a task, in its own operation.
  static TaskResult AddLine(DocumentTask& task) {
    // Shared by all calls, so each line gets a place of its own: the first lies at y = 6, the next
    // at y = 7. They never coincide, and every call really changes the model.
    static double y = 5.0;
    y += 1.0;
    auto op = task.model.BeginOperation("Script line");
    if (!op) return std::unexpected(DocumentError{DocumentErrorCode::kFailed, op.error().message});
    if (!task.context.path.IsValid()) return std::unexpected(DocumentError{DocumentErrorCode::kFailed, "no context"});
    auto added = task.model.RootContext().AddEdge(*op, {0, y, 0}, {1, y, 0}, std::nullopt, model::FaceFill{});
    // Commit runs only if the edge was added, because || stops at the first failure.
    if (!added || !op->Commit()) return std::unexpected(DocumentError{DocumentErrorCode::kFailed, "edit failed"});
    return {};
  }
};

TEST_F(SessionTaskTest, EachModeInterruptsThePromptAsItShould) {
  struct Row {
    const char* name;
    Mode mode;
    // Tells the task to call the hook itself. No row changes the model, so the effect of the hook
    // is seen on its own.
    bool callsBeforeFirstChange;
    bool promptSurvives;
  };
  // RunTask closes the prompt even if the task only reads. The read and quiet modes leave it open,
  // and the background mode closes it only when the hook is called.
  const std::vector<Row> rows = {
      {"RunTask, reading only", &DocumentSession::RunTask, false, false},
      {"ReadTask", &DocumentSession::ReadTask, false, true},
      {"RunQuietTask", &DocumentSession::RunQuietTask, false, true},
      {"RunBackgroundTask without a change", &DocumentSession::RunBackgroundTask, false, true},
      {"RunBackgroundTask before its first change", &DocumentSession::RunBackgroundTask, true, false},
  };
  OpenPrompt();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Requested again for each row, because the row before may have closed the prompt. The line
    // selected by OpenPrompt is still selected.
    ASSERT_TRUE(session.Execute(RequestMakeComponentAction{}).has_value());
    ASSERT_TRUE(session.ComponentPrompt().has_value());
    bool hadHook = false;
    bool promptDuringTask = false;
    const auto result = (session.*row.mode)([&](DocumentTask& task) -> TaskResult {
      // Only the background mode supplies the hook; in the other modes it is empty, which is why
      // it is tested before the call below.
      hadHook = static_cast<bool>(task.beforeFirstChange);
      if (row.callsBeforeFirstChange && task.beforeFirstChange) task.beforeFirstChange();
      // Read after the hook, so it shows whether the prompt is closed at once or only when the
      // task ends.
      promptDuringTask = session.ComponentPrompt().has_value();
      return {};
    });
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(session.ComponentPrompt().has_value(), row.promptSurvives);
    EXPECT_EQ(promptDuringTask, row.promptSurvives) << "the interruption comes before the task goes on";
    EXPECT_EQ(hadHook, row.mode == &DocumentSession::RunBackgroundTask);
    EXPECT_FALSE(session.Flags().taskRunning);
  }
}

TEST_F(SessionTaskTest, ATaskInsideATaskIsRefusedAndTheOuterGoesOn) {
  const std::vector<Mode> modes = {&DocumentSession::RunTask, &DocumentSession::ReadTask,
                                   &DocumentSession::RunQuietTask, &DocumentSession::RunBackgroundTask};
  // Four outer modes times four inner ones: all 16 pairs are tried.
  for (Mode outer : modes) {
    std::vector<TaskResult> inner;
    const auto result = (session.*outer)([&](DocumentTask&) -> TaskResult {
      EXPECT_TRUE(session.Flags().taskRunning);
      // The inner tasks would succeed if they ran, so any error must come from the refusal.
      for (Mode mode : modes) inner.push_back((session.*mode)([](DocumentTask&) -> TaskResult { return {}; }));
      return {};
    });
    // The refusals inside do not change the result of the outer task.
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(inner.size(), modes.size());
    for (const TaskResult& r : inner) {
      EXPECT_EQ(r.error(), (DocumentError{DocumentErrorCode::kUnavailable, "Document is unavailable"}));
    }
  }
}

TEST_F(SessionTaskTest, AnotherThreadIsRefusedBeforeTheTaskRuns) {
  bool ran = false;
  TaskResult result;
  std::thread other([&] { result = session.RunTask([&](DocumentTask&) -> TaskResult { ran = true; return {}; }); });
  // The join comes before the checks, so that the other thread has finished writing both variables
  // when they are read.
  other.join();
  EXPECT_FALSE(ran);
  EXPECT_EQ(result.error(),
            (DocumentError{DocumentErrorCode::kUnavailable, "Document task requires the owning thread"}));
}

TEST_F(SessionTaskTest, AnEditingTaskIsPublishedAndAFailedSynchronisationKeepsBothMessages) {
  // The task is followed by a synchronisation of its own, so the new revision is presented without
  // a frame.
  ASSERT_TRUE(session.RunTask(&SessionTaskTest::AddLine).has_value());
  EXPECT_EQ(session.PresentedScene()->modelRevision, session.GetModel().GetRevision());
  EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Script line"));

  builder.failure = "out of memory";
  // The task itself succeeds. The error returned is that of the synchronisation after it, though
  // the line is already committed.
  const auto succeeded = session.RunQuietTask(&SessionTaskTest::AddLine);
  ASSERT_FALSE(succeeded.has_value());
  EXPECT_EQ(succeeded.error().code, DocumentErrorCode::kSyncFailed);
  EXPECT_EQ(succeeded.error().message, session.Message());
  EXPECT_NE(session.Message().find("out of memory"), std::string::npos);

  // The document is now not editable: only ReadTask runs.
  EXPECT_EQ(session.RunTask(&SessionTaskTest::AddLine).error().code, DocumentErrorCode::kUnavailable);
  bool read = false;
  EXPECT_TRUE(session.ReadTask([&](DocumentTask&) -> TaskResult { read = true; return {}; }).has_value());
  EXPECT_TRUE(read);
}

TEST_F(SessionTaskTest, ATaskThatFailsWhileTheSynchronisationFailsReportsBoth) {
  builder.failure = "out of memory";
  const auto result = session.RunBackgroundTask([](DocumentTask& task) -> TaskResult {
    // An unexpected failure of the edit is returned as it is, so that it cannot pass for the
    // intended one below.
    if (auto added = AddLine(task); !added) return added;
    return std::unexpected(DocumentError{DocumentErrorCode::kFailed, "the script stopped"});
  });
  ASSERT_FALSE(result.has_value());
  // The synchronisation decides the code, although the task failed with kFailed. The message
  // starts with the session's text and also contains that of the task.
  EXPECT_EQ(result.error().code, DocumentErrorCode::kSyncFailed);
  EXPECT_TRUE(result.error().message.starts_with(session.Message()));
  EXPECT_NE(result.error().message.find("the script stopped"), std::string::npos);
  EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Script line"))
      << "what the task committed stays";
}

TEST_F(SessionTaskTest, ATaskThatThrowsLeavesTheSessionReadyForTheNext) {
  // The exception is passed on to the caller and not turned into an error result.
  EXPECT_THROW((void)session.RunTask([](DocumentTask& task) -> TaskResult {
                 (void)AddLine(task);
                 // Thrown after a commit, so there is a change that still has to be synchronised
                 // while the exception is on its way.
                 throw std::runtime_error("script crashed");
               }),
               std::runtime_error);
  EXPECT_FALSE(session.Flags().taskRunning);
  EXPECT_EQ(session.PresentedScene()->modelRevision, session.GetModel().GetRevision()) << "synchronised anyway";
  // If the running flag had stayed set, this task would be refused with an error value and nothing
  // would be thrown.
  EXPECT_THROW((void)session.ReadTask([](DocumentTask&) -> TaskResult { throw std::runtime_error("again"); }),
               std::runtime_error);
  EXPECT_FALSE(session.Flags().taskRunning);
  // After two exceptions a normal task still runs.
  EXPECT_TRUE(session.RunTask([](DocumentTask&) -> TaskResult { return {}; }).has_value());
}

}  // namespace
}  // namespace application
