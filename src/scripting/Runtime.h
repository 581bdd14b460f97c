// The front door of scripting: file runs, the console engine and its text.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "document/TaskHost.h"
#include "scripting/Lease.h"
#include "scripting/ScriptError.h"

namespace scripting {

class Engine;

using Job = std::function<std::optional<ScriptError>(Lease&, const RunOptions&)>;

/// Belongs to the thread that created it; runs one script at a time on that thread.
class Runtime {
 public:
  static std::expected<Runtime, ScriptError> Create();
  Runtime(Runtime&&) noexcept;
  Runtime& operator=(Runtime&&) noexcept;
  ~Runtime();

  /// Runs the file as an ES module in a fresh engine, with document access RunTask.
  std::expected<void, ScriptError> RunFile(document::TaskHost& host, const std::filesystem::path& path,
                                           RunOptions options);
  /// Evaluates console text in the console engine, which keeps its variables.
  std::expected<void, ScriptError> RunConsole(document::TaskHost& host, std::string_view text, RunOptions options,
                                              DocumentAccess access);
  /// Whether the console should run the text now rather than let the user continue it.
  bool IsCompleteConsoleInput(std::string_view text);
  /// What the current or last run printed, its result line and its error.
  const std::string& ConsoleText() const;

  /// Runs `job` under a lease on the host's document; for the runtime and the plugin host.
  std::expected<void, ScriptError> Execute(document::TaskHost& host, RunOptions options, const std::string& name,
                                           const Job& job, DocumentAccess access);

 private:
  struct Record;
  explicit Runtime(std::unique_ptr<Record> record);
  std::unique_ptr<Record> record_;
};

}  // namespace scripting
