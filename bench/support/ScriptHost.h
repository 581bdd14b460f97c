// A task host for script benchmarks: every task runs at once on one model, editing the root
// unless told otherwise; and console runs against it.
#pragma once

#include <string>

#include "document/TaskHost.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "scripting/Runtime.h"

namespace bench_support {

class ScriptHost : public document::TaskHost {
 public:
  explicit ScriptHost(model::Model model) : model_(std::move(model)), context_(Root()), selection_(Root()) {}
  document::TaskResult RunTask(const document::Task& task) override { return Run(task); }
  document::TaskResult ReadTask(const document::Task& task) override { return Run(task); }
  document::TaskResult RunQuietTask(const document::Task& task) override { return Run(task); }
  document::TaskResult RunBackgroundTask(const document::Task& task) override { return Run(task); }
  model::Model& Model() { return model_; }
  /// Opens the first group of the root for editing.
  void EnterFirstGroup() { context_.path = *Root().Append(model_.RootContext().Groups().at(0)); }

 private:
  model::InstancePath Root() const { return *model::InstancePath::Root(model_); }
  document::TaskResult Run(const document::Task& task) {
    document::DocumentTask documentTask{model_, selection_, context_, {}};
    return task(documentTask);
  }
  model::Model model_;
  document::EditContext context_;
  model::Selection selection_;
};

/// Runs `text` in the console against `host` with a 4 GiB memory limit; the error's message,
/// or empty.
inline std::string RunConsole(scripting::Runtime& runtime, ScriptHost& host, const std::string& text) {
  scripting::RunOptions options;
  options.memoryLimit = 4294967296;
  const auto ran = runtime.RunConsole(host, text, std::move(options), scripting::DocumentAccess::RunTask);
  return ran ? std::string() : ran.error().message;
}

}  // namespace bench_support
