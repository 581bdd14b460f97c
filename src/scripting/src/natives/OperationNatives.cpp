// The script's model operation: start, end (commit or abort), state and abort.
#include "scripting/src/natives/Natives.h"

namespace scripting::natives {

// Opens the lease's one operation. Its fields change only once BeginOperation has succeeded, so a
// refused start leaves them as they were. Clearing operationFailed here keeps a failure in an
// earlier operation from turning this one's commit into an abort.
JSValue StartOperation(Call& call) {
  Lease& lease = call.Document();
  std::string name = call.ArgString(0);
  call.RequireWritable();
  if (lease.operationActive) throw MakeModelError("Operations cannot be nested");
  auto operation = lease.task.model.BeginOperation(std::move(name));
  if (!operation) throw MakeModelError(operation.error().message);
  lease.operation = std::move(*operation);
  lease.operationActive = true;
  lease.operationFailed = false;
  return JS_UNDEFINED;
}

JSValue EndOperation(Call& call) {
  Lease& lease = call.Document();
  if (!lease.operationActive) throw MakeModelError("No operation is active");
  // Cleared before the commit is tried, so when a failed commit throws below, the lease no longer
  // counts as inside an operation and StartOperation can run again.
  lease.operationActive = false;
  const bool commit = call.ArgBool(0);
  if (commit && !lease.operationFailed && lease.operation) {
    model::Model& model = lease.task.model;
    const std::uint64_t before = model.GetRevision();
    std::optional<model::ModelError> error;
    bool done = false;
    // Once a joinRevision is known, the step is first amended onto it. A failed amend that leaves
    // the operation active falls through to Commit; one that ended it reports its error.
    if (lease.joinSteps && lease.joinRevision) {
      auto amended = lease.operation->Amend(*lease.joinRevision);
      if (amended)
        done = true;
      else if (!lease.operation->IsActive())
        error = amended.error();
    }
    if (!done && !error) {
      auto committed = lease.operation->Commit();
      if (!committed) error = committed.error();
    }
    lease.operation.reset();
    if (error) throw MakeModelError(error->message);
    // An end that left the revision unchanged keeps the earlier joinRevision.
    if (lease.joinSteps && model.GetRevision() != before) lease.joinRevision = model.GetRevision();
    return JS_UNDEFINED;
  }
  if (lease.operation) {
    lease.operation->Abort();
    lease.operation.reset();
  }
  // Reached by a requested abort and by a commit refused after a failure, which returns without
  // throwing.
  lease.operationFailed = true;
  return JS_UNDEFINED;
}

JSValue InOperation(Call& call) { return MakeBool(call.Document().operationActive); }

JSValue AbortOperation(Call& call) {
  Lease& lease = call.Document();
  if (lease.operationActive && !call.CheckLease()) lease.Release();
  return JS_UNDEFINED;
}

}  // namespace scripting::natives
