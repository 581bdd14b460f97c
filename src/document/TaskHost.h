// Tasks that scripts and plugins run against a document, and the host that runs them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>

#include "document/DocumentError.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"

namespace document {

/// The drawing context the user works in: a leafless path (the root path for a new
/// document) and a selection in it, made empty from a copy of the path.
struct EditContext {
  explicit EditContext(model::InstancePath contextPath)
      : path(std::move(contextPath)), selection(path) {}

  model::InstancePath path;
  model::Selection selection;
};

/// What a task receives; it lives on the host's stack for the call.
struct DocumentTask {
  model::Model& model;
  model::Selection& selection;  ///< the task may change it
  EditContext& context;
  /// Set only by a session's RunBackgroundTask: a task about to change the document calls it
  /// once, before its first change, and never again. Empty otherwise.
  std::function<void()> beforeFirstChange;
};

using TaskResult = std::expected<void, DocumentError>;
using Task = std::function<TaskResult(DocumentTask&)>;

/// Runs tasks synchronously on the calling thread, or refuses them without running them (a
/// refusal is an error value, never an exception). A host opens no model operation and undoes
/// nothing: a task that edits opens, commits or abandons its own. The modes:
/// - RunTask: the task may change the document; the host ends the user's interactive
///   operation before and publishes the changes after.
/// - ReadTask: the task only reads (the script layer refuses changes); nothing before or after.
/// - RunQuietTask: changes on behalf of the active tool, whose operation goes on; publishes.
/// - RunBackgroundTask: may change; `beforeFirstChange` ends the interactive operation when
///   the task calls it; publishes.
class TaskHost {
 public:
  virtual ~TaskHost() = default;
  [[nodiscard]] virtual TaskResult RunTask(const Task& task) = 0;
  [[nodiscard]] virtual TaskResult ReadTask(const Task& task) = 0;
  [[nodiscard]] virtual TaskResult RunQuietTask(const Task& task) = 0;
  [[nodiscard]] virtual TaskResult RunBackgroundTask(const Task& task) = 0;
};

}  // namespace document

namespace scripting {

/// The access a script run asks for. Values come from callers as numbers; one that names no
/// mode runs as RunTask.
enum class DocumentAccess : std::uint32_t {
  RunTask = 0,            // console input, script files, plugin start and commands
  ReadTask = 1,           // plugin drawing and change notifications
  RunQuietTask = 2,       // plugin tool events
  RunBackgroundTask = 3,  // plugin timers and polled requests, scripts sent by an agent
};

/// Hands `task` to the host operation that `access` names.
[[nodiscard]] document::TaskResult RunWithAccess(document::TaskHost& host, DocumentAccess access,
                                                 const document::Task& task);

}  // namespace scripting
