// A task host for script benchmarks: every task runs at once on one model, editing the root
// unless told otherwise.
#pragma once

#include "document/TaskHost.h"
#include "model/InstancePath.h"
#include "model/Model.h"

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

}  // namespace bench_support
