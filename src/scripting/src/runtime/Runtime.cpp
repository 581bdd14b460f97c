// The script runtime: Execute, file runs and the console engine.
#include "scripting/Runtime.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <thread>

#include "scripting/Engine.h"

namespace scripting {

// Runs script files and console input, one run at a time, on the thread that created the runtime.
// RunFile and RunConsole each wrap their work in a job, and Execute runs it with a lease on the
// document, gathers the printed text and turns failures into a ScriptError. A file gets an engine
// of its own, while console inputs share one kept in the record, so variables last from one input
// to the next.
struct Runtime::Record {
  std::thread::id owner = std::this_thread::get_id();
  bool running = false;
  std::string consoleText;
  std::unique_ptr<Engine> consoleEngine;

  // An engine that failed to start stays here too, so callers check CreationError before using it.
  Engine& EnsureEngine() {
    if (!consoleEngine) consoleEngine = std::make_unique<Engine>();
    return *consoleEngine;
  }
};

namespace {

constexpr std::uint64_t kScriptReadLimit = 1073741824;

bool IsTypeScript(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".ts" || extension == ".mts" || extension == ".cts" || extension == ".tsx";
}

}  // namespace

Runtime::Runtime(std::unique_ptr<Record> record) : record_(std::move(record)) {}
Runtime::Runtime(Runtime&&) noexcept = default;
Runtime& Runtime::operator=(Runtime&&) noexcept = default;
// Defined here because destroying the unique_ptr needs the complete Record type.
Runtime::~Runtime() = default;

std::expected<Runtime, ScriptError> Runtime::Create() { return Runtime(std::make_unique<Record>()); }

const std::string& Runtime::ConsoleText() const { return record_->consoleText; }

std::expected<void, ScriptError> Runtime::Execute(document::TaskHost& host, RunOptions options, const std::string& name,
                                                  const Job& job, DocumentAccess access) {
  Record& record = *record_;
  // The thread is checked before `running` is read: the flag is a plain bool, so only the owning
  // thread may touch it.
  if (std::this_thread::get_id() != record.owner) {
    return std::unexpected(ScriptError{1, "Scripts must run on the application thread", {}});
  }
  if (record.running) {
    return std::unexpected(ScriptError{2, "A script is already running", {}});
  }
  record.consoleText.clear();
  record.running = true;
  // Kept outside the task because the task's result carries only a message, while the kind and
  // location are needed afterwards.
  std::optional<ScriptError> jobError;
  std::expected<void, ScriptError> result;
  try {
    const document::Task task = [&](document::DocumentTask& documentTask) -> document::TaskResult {
      Lease lease(documentTask, record.consoleText, access == DocumentAccess::ReadTask);
      lease.imageExport = std::move(options.callback);
      lease.onOutput = options.output;
      struct ReleaseAtEnd {
        Lease& lease;
        ~ReleaseAtEnd() { lease.Release(); }
      };
      {
        // Releases the lease when this block ends, even if the job throws, and so before the
        // output is logged or the task returns.
        ReleaseAtEnd release{lease};
        jobError = job(lease, options);
      }
      if (jobError) record.consoleText += jobError->message;
      // A caller that hears the output as it is printed reports the run itself.
      if (!record.consoleText.empty() && !options.output) {
        spdlog::info("Script '{}':\n{}", name, record.consoleText);
      }
      if (jobError)
        return std::unexpected(document::DocumentError{document::DocumentErrorCode::kFailed, jobError->message});
      return {};
    };
    const document::TaskResult ran = RunWithAccess(host, access, task);
    if (!ran) {
      // Without an error from the job, the failure came from running the task itself and gets kind
      // 3.
      std::uint32_t kind = jobError ? jobError->kind : 3;
      // A failed sync takes precedence: it sets kind 7 even when the job had its own error, and
      // its message is added to the console text.
      if (ran.error().code == document::DocumentErrorCode::kSyncFailed) {
        record.consoleText += ran.error().message;
        kind = 7;
      }
      if (record.consoleText.empty()) record.consoleText = ran.error().message;
      result = std::unexpected(ScriptError{kind, ran.error().message, jobError ? jobError->location : std::nullopt});
    }
  } catch (const std::exception& exception) {
    record.consoleText += exception.what();
    // An exception from the job leaves jobError empty and gives kind 8. One thrown after the job
    // reported an error keeps the job's kind.
    result = std::unexpected(ScriptError{jobError ? jobError->kind : 8, exception.what(), {}});
  }
  // Reached after a caught exception too; otherwise each later run would be refused as already
  // running.
  record.running = false;
  options = RunOptions{};
  return result;
}

std::expected<void, ScriptError> Runtime::RunFile(document::TaskHost& host, const std::filesystem::path& path,
                                                  RunOptions options) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  const std::string name = absolute.string();
  const Job job = [absolute](Lease& lease, const RunOptions& runOptions) -> std::optional<ScriptError> {
    // Checked before reading, so a TypeScript file gets advice instead of a syntax error.
    if (IsTypeScript(absolute)) {
      return ScriptError{4,
                         "Plenora runs JavaScript: compile '" + absolute.filename().string() +
                             "' with tsc against plenora.d.ts and run the emitted .js file",
                         std::nullopt};
    }
    // A memory limit of 0 means none was set, and kScriptReadLimit then bounds the read.
    const std::optional<std::string> contents =
        ReadFileText(absolute, runOptions.memoryLimit != 0 ? runOptions.memoryLimit : kScriptReadLimit);
    if (!contents) {
      return ScriptError{4, "Could not read script '" + absolute.string() + "'", std::nullopt};
    }
    // A new engine for each run, so nothing a script defines reaches the next one or the console.
    Engine engine;
    if (auto creation = engine.CreationError()) return ScriptError{0, *creation, std::nullopt};
    return engine.RunModuleFile(lease, runOptions, absolute, *contents);
  };
  return Execute(host, std::move(options), name, job, DocumentAccess::RunTask);
}

std::expected<void, ScriptError> Runtime::RunConsole(document::TaskHost& host, std::string_view text,
                                                     RunOptions options, DocumentAccess access) {
  Record& record = *record_;
  const std::string input(text);
  // Capturing the local input by reference works because Execute finishes with the job before
  // RunConsole returns.
  const Job job = [&record, &input](Lease& lease, const RunOptions& runOptions) -> std::optional<ScriptError> {
    Engine& engine = record.EnsureEngine();
    if (auto creation = engine.CreationError()) return ScriptError{0, *creation, std::nullopt};
    std::optional<ScriptError> error = engine.EvaluateConsole(lease, runOptions, input);
    if (error && (error->kind == 5 || error->kind == 6)) {
      // After kinds 5 and 6 the engine is dropped, and the next input creates a new one. `engine`
      // refers to the destroyed object from here on and must not be used.
      record.consoleEngine.reset();
      error->message += "\nThe console was reset, so earlier variables are gone";
    }
    return error;
  };
  return Execute(host, std::move(options), "<console>", job, access);
}

bool Runtime::IsCompleteConsoleInput(std::string_view text) {
  Record& record = *record_;
  // Answers true without touching the engine when called from another thread or during a run. The
  // thread test comes first, as in Execute.
  if (std::this_thread::get_id() != record.owner || record.running) return true;
  Engine& engine = record.EnsureEngine();
  if (engine.CreationError()) return true;
  return engine.IsCompleteInput(std::string(text));
}

}  // namespace scripting
