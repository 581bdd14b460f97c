// The document object and its plain task host.
#include "document/Document.h"

#include <utility>

namespace document {
namespace {

/// Sets the flag for the scope of a task, also when the task throws.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace

Document::Document(model::Model model, std::filesystem::path path)
    : model_(std::move(model)),
      path_(std::move(path)),
      openedPath_(path_),
      savedRevision_(model_.GetHistoryRevision()),
      ownerThread_(std::this_thread::get_id()) {}

bool Document::IsModified() const {
  return !saved_ || savedRevision_ != model_.GetHistoryRevision();
}

void Document::SetPath(std::filesystem::path path) {
  path_ = std::move(path);
  savedRevision_ = model_.GetHistoryRevision();
  saved_ = true;
}

void Document::ClearSaved() { saved_ = false; }

std::optional<model::ModelChangeSet> Document::TakeChanges() { return model_.TakeChanges(); }

TaskResult Document::RunTask(const Task& task) {
  if (std::this_thread::get_id() != ownerThread_ || busy_) {
    return std::unexpected(
        DocumentError{DocumentErrorCode::kUnavailable, "Document is unavailable for a task"});
  }
  auto root = model::InstancePath::Root(model_);
  if (!root) {
    return std::unexpected(DocumentError{DocumentErrorCode::kFailed, root.error().message});
  }
  // A headless document has no views: every task starts afresh in the root context, and
  // nothing of the edit context outlives it.
  EditContext context(std::move(*root));
  DocumentTask call{model_, context.selection, context, {}};
  const BusyScope scope(busy_);
  return task(call);
}

TaskResult Document::ReadTask(const Task& task) { return Document::RunTask(task); }

TaskResult Document::RunQuietTask(const Task& task) { return RunTask(task); }

TaskResult Document::RunBackgroundTask(const Task& task) { return RunTask(task); }

}  // namespace document
