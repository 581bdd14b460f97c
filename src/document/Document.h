// One open document: its model, the file it belongs to and whether it differs from the save.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

#include "document/TaskHost.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"

namespace document {

/// A document belongs to the thread that constructed it: tasks from other threads are
/// refused, and the other members are for that thread only (no lock is taken). As a task
/// host it treats every mode alike: each task starts in the root context with an empty
/// selection, nothing is ended before it and nothing is published after it.
class Document : public TaskHost {
 public:
  /// An empty path is a new document. Not modified right after construction.
  Document(model::Model model, std::filesystem::path path);

  /// @name Saved state
  /// @{
  /// Flagged as never saved, or the model's history has moved away from the saved
  /// revision (an edit, an undo or a redo); undoing back to it makes it unmodified again.
  bool IsModified() const;
  /// Records a save to `path`: the path changes (not the opened path), the current
  /// revision becomes the saved one and the never-saved flag is cleared.
  void SetPath(std::filesystem::path path);
  /// Modified from now until the next SetPath, whatever the revision (a recovered document).
  void ClearSaved();
  /// @}

  /// The changes accumulated since the last take; none when nothing changed.
  std::optional<model::ModelChangeSet> TakeChanges();

  model::Model& Model() { return model_; }
  const model::Model& Model() const { return model_; }
  const std::filesystem::path& Path() const { return path_; }
  /// The path the document was created with; never changes.
  const std::filesystem::path& OpenedPath() const { return openedPath_; }

  /// @name Tasks
  /// Code 2 "Document is unavailable for a task" from another thread or from inside a
  /// running task, without running it; code 5 with the model's message when the model has
  /// no state. Otherwise the task's own result. An exception from the task passes on to the
  /// caller, and the next task runs normally.
  /// @{
  [[nodiscard]] TaskResult RunTask(const Task& task) override;
  [[nodiscard]] TaskResult ReadTask(const Task& task) override;
  [[nodiscard]] TaskResult RunQuietTask(const Task& task) override;
  [[nodiscard]] TaskResult RunBackgroundTask(const Task& task) override;
  /// @}

 private:
  model::Model model_;
  std::filesystem::path path_;
  std::filesystem::path openedPath_;
  std::uint64_t savedRevision_;
  bool saved_ = true;  ///< false once flagged as never saved
  std::thread::id ownerThread_;
  bool busy_ = false;  ///< a task is running
};

}  // namespace document
