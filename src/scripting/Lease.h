// A run's hold on its document task and the state of the script's model operation.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "document/TaskHost.h"
#include "model/ModelOperation.h"
#include "scripting/ScriptError.h"

namespace scripting {

/// Made on the stack by the runtime's document task and handed to the run's job.
struct Lease {
  Lease(document::DocumentTask& documentTask, std::string& runOutput, bool readOnlyRun)
      : task(documentTask), readOnly(readOnlyRun), onModify(documentTask.beforeFirstChange), output(&runOutput) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  /// Abandons the script operation: an open model operation is aborted, so none of its
  /// changes remain, and further edits are refused until a new operation starts.
  void Release() {
    if (operation) {
      operation->Abort();
      operation.reset();
    }
    operationFailed = true;
  }

  document::DocumentTask& task;
  std::optional<model::ModelOperation> operation;
  bool operationActive = false;
  bool operationFailed = false;
  bool joinSteps = false;
  std::optional<std::uint64_t> joinRevision;
  bool readOnly = false;
  std::function<void()> onModify;  ///< called once, before the run's first change
  ImageExport imageExport;
  std::string* output;                             ///< the runtime's console text
  std::function<void(std::string_view)> onOutput;  ///< the run options' output; may be empty

  /// Tells onOutput what was appended to the output since it was `from` bytes long.
  void Printed(std::size_t from) const {
    if (onOutput && from < output->size()) onOutput(std::string_view(*output).substr(from));
  }
};

}  // namespace scripting
