/*
 * Loads an import on a background thread and hands the finished result to the paste tool. Begin
 * copies what the worker needs and starts it, Poll picks up the result without blocking, and
 * BeginPlacement passes the snapshot on for placing. A result is dropped if the load was cancelled
 * or if the model or the open context is no longer the one Begin saw. Only one task is held at a
 * time: while task_ is set, another Begin is refused.
 */
#include "application/ImportPlacement.h"

#include <chrono>
#include <exception>

#include "tools/PasteTool.h"
#include "tools/Tools.h"

namespace application {

// Cancel goes before Reset because Reset blocks until the task ends; the flag gives the task a
// chance to stop early.
ImportPlacement::~ImportPlacement() {
  Cancel();
  Reset();
  targetContext_.reset();
  warnings_.clear();
}

std::expected<void, document::DocumentError> ImportPlacement::Begin(const std::filesystem::path& path,
                                                                    const ImportOptions& options,
                                                                    const model::Model& model,
                                                                    const model::InstancePath& activeContext) {
  // The names are copied on the calling thread, so the worker never reads the live model.
  std::vector<std::string> names;
  for (const model::ComponentDefinition& definition : model.Definitions()) names.push_back(definition.Name());
  Task task = [path, options, names = std::move(names)](const std::atomic<bool>& cancel) mutable {
    return PrepareImport(path, std::move(names), options, &cancel);
  };
  if (auto started = StartTask(path, std::move(task)); !started) {
    return std::unexpected(document::DocumentError{document::DocumentErrorCode::kFailed, std::move(started.error())});
  }
  // Set only after the start succeeded: a Begin refused because a load is running must not alter
  // that load's target or clear its cancelled mark.
  targetContext_ = activeContext;
  modelId_ = model.GetId();
  cancelled_ = false;
  return {};
}

std::expected<void, std::string> ImportPlacement::StartTask(const std::filesystem::path& path, Task task) {
  if (task_) return std::unexpected("A load is already in progress");
  try {
    // A fresh flag for each task: a task left running by an earlier Reset keeps its own.
    cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
    path_ = path;
    // The async policy matters: a deferred task would never report ready to the zero wait in
    // TakeResult. The lambda shares ownership of the flag, so the flag lives as long as the task.
    task_ = std::async(std::launch::async,
                       [task = std::move(task), flag = cancelFlag_]() mutable { return task(*flag); });
  } catch (const std::exception& e) {
    task_.reset();
    path_.clear();
    return std::unexpected(std::string("Could not start loading: ") + e.what());
  }
  return {};
}

// Empty means no task or one still running. An exception from the worker comes out of get() and is
// turned into an error result, and task_ is cleared either way so that a new load can begin.
std::optional<ImportPlacement::Prepared> ImportPlacement::TakeResult() {
  if (!task_) return std::nullopt;
  if (task_->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
  Prepared result = std::unexpected(std::string());
  try {
    result = task_->get();
  } catch (const std::exception& e) {
    result = std::unexpected(std::string(e.what()));
  }
  task_.reset();
  path_.clear();
  return result;
}

std::optional<ImportPlacement::Prepared> ImportPlacement::Poll(const model::Model* model,
                                                               const model::InstancePath* activeContext) {
  std::optional<Prepared> taken = TakeResult();
  if (!taken) return std::nullopt;
  // The comparison is with the model and context of this moment, as the user may have moved on
  // during the load. A load error is dropped by the same test.
  const bool wanted = model != nullptr && activeContext != nullptr && !cancelled_ && targetContext_ &&
                      modelId_ == model->GetId() && *targetContext_ == *activeContext;
  targetContext_.reset();
  if (!wanted) return std::nullopt;
  return taken;
}

std::expected<void, std::string> ImportPlacement::BeginPlacement(Prepared result, tools::Tools& tools,
                                                                 const tools::ToolContext& context,
                                                                 cgmath::Point2<float> pointer) {
  if (!result) return std::unexpected("Could not import the model: " + result.error());
  tools::PlacementOptions options;
  options.gripPoint = result->anchor;
  options.operationName = "Import " + result->formatName;
  options.prompt = kImportPlacementPrompt;
  auto begun = tools.BeginPaste(context, std::move(result->snapshot), cgmath::Affine3<double>::Identity(), pointer,
                                std::move(options));
  if (!begun) return std::unexpected(std::move(begun.error().message));
  // Stored only once the paste has begun, so a refused placement leaves the earlier warnings in
  // place.
  warnings_ = std::move(result->warnings);
  return {};
}

// Only asks the task to stop. task_ stays set until Poll or Reset clears it, and a new Begin is
// refused until then.
void ImportPlacement::Cancel() {
  if (!task_) return;
  cancelled_ = true;
  cancelFlag_->store(true);
}

void ImportPlacement::Reset() {
  if (task_) {
    try {
      task_->wait();
      (void)task_->get();
    } catch (...) {
      // The result is dropped; so is whatever the preparation threw.
    }
    task_.reset();
  }
  path_.clear();
}

}  // namespace application
