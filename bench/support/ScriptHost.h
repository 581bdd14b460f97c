// A task host for script benchmarks: every task runs at once on one model, editing the root
// unless told otherwise; and console runs against it.
#pragma once

#include <string>

#include "document/TaskHost.h"
#include "document/support/OpenDocumentHost.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "scripting/Runtime.h"

namespace bench_support {

class ScriptHost : public document_testing::OpenDocumentHost {
 public:
  using OpenDocumentHost::OpenDocumentHost;
  /// Opens the first group of the root for editing.
  void EnterFirstGroup() {
    Context().path = *model::InstancePath::Root(Model())->Append(Model().RootContext().Groups().at(0));
  }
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
