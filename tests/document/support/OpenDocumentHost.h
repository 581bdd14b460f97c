// One open document as the window keeps it, for tests and benchmarks: a model with its edit
// context and selection, which last between tasks; every task runs at once on this thread.
#pragma once

#include <utility>

#include "document/TaskHost.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"

namespace document_testing {

class OpenDocumentHost : public document::TaskHost {
 public:
  /// An empty model, editing its root.
  OpenDocumentHost() : OpenDocumentHost(model::Model::CreateEmpty()) {}
  explicit OpenDocumentHost(model::Model model) : model_(std::move(model)), context_(Root()), selection_(Root()) {}

  document::TaskResult RunTask(const document::Task& task) override { return Run(task); }
  document::TaskResult ReadTask(const document::Task& task) override { return Run(task); }
  document::TaskResult RunQuietTask(const document::Task& task) override { return Run(task); }
  document::TaskResult RunBackgroundTask(const document::Task& task) override { return Run(task); }

  model::Model& Model() { return model_; }
  model::Selection& Selection() { return selection_; }
  document::EditContext& Context() { return context_; }

 private:
  model::InstancePath Root() const { return model::InstancePath::Root(model_).value_or(model::InstancePath{}); }
  document::TaskResult Run(const document::Task& task) {
    document::DocumentTask documentTask{model_, selection_, context_, {}};
    return task(documentTask);
  }
  model::Model model_;
  document::EditContext context_;
  model::Selection selection_;
};

}  // namespace document_testing
