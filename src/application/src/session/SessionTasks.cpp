// The session as the task host of scripts and plugins: when a task may run, what it
// interrupts, and how its changes reach the scenes.
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "application/src/session/SessionData.h"

namespace application {
namespace {

using document::DocumentError;
using document::DocumentErrorCode;
using document::TaskResult;

/// Code 3 with the synchronisation's message; a failed task's own message follows it.
TaskResult SyncFailure(const std::string& syncMessage, const TaskResult& taskResult) {
  std::string text = syncMessage;
  if (!taskResult) text += "; the task failed too: " + taskResult.error().message;
  return Fail(DocumentErrorCode::kSyncFailed, std::move(text));
}

}  // namespace

// RunTask has this done before its task starts, RunBackgroundTask only through the callback for
// the first change.
void DocumentSession::Data::InterruptInteraction() {
  CancelToolOperation(tools::CancelReason::History);
  editState.CloseComponentPrompt();
}

// Both checks come before the interruption, so a refused task leaves the user's tool operation and
// prompt alone.
TaskResult DocumentSession::Data::RunEditingTask(const document::Task& task, std::function<void()> beforeFirstChange,
                                                 bool interruptFirst) {
  if (std::this_thread::get_id() != ownerThread) {
    return Fail(DocumentErrorCode::kUnavailable, "Document task requires the owning thread");
  }
  if (auto access = CheckSessionAccess(Availability(), AccessKind::Editable); !access) return access;
  if (interruptFirst) InterruptInteraction();
  // Lives until the function is left, so it spans the scene synchronisation as well as the task,
  // also when the task throws.
  const FlagScope running(taskRunning);
  document::DocumentTask record{documentState->document.Model(), documentState->editContext.selection,
                                documentState->editContext, std::move(beforeFirstChange)};
  TaskResult result;
  try {
    result = task(record);
  } catch (...) {
    (void)SynchronizeScenes(SyncMode::Changes);
    // Changes made before the throw have already been offered to the scenes; a failure of that
    // step is ignored so that the task's own exception goes on.
    throw;
  }
  // Runs for a failed task too, since it may have changed the model before failing.
  if (!SynchronizeScenes(SyncMode::Changes)) return SyncFailure(message, result);
  return result;
}

TaskResult DocumentSession::RunTask(const document::Task& task) {
  return data_->RunEditingTask(task, {}, true);
}

// Asks only for a ready document, interrupts nothing and does not synchronise the scenes
// afterwards.
TaskResult DocumentSession::ReadTask(const document::Task& task) {
  Data& d = *data_;
  if (std::this_thread::get_id() != d.ownerThread) {
    return Fail(DocumentErrorCode::kUnavailable, "Document task requires the owning thread");
  }
  if (auto access = CheckSessionAccess(d.Availability(), AccessKind::DocumentReady); !access) return access;
  const FlagScope running(d.taskRunning);
  document::DocumentTask record{d.documentState->document.Model(), d.documentState->editContext.selection,
                                d.documentState->editContext, {}};
  return task(record);
}

// Edits like RunTask but leaves a running tool operation and the prompt as they are.
TaskResult DocumentSession::RunQuietTask(const document::Task& task) {
  return data_->RunEditingTask(task, {}, false);
}

TaskResult DocumentSession::RunBackgroundTask(const document::Task& task) {
  Data* d = data_.get();
  return d->RunEditingTask(task, [d] { d->InterruptInteraction(); }, false);
}

}  // namespace application
