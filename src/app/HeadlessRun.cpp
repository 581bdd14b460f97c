// The windowless script run.
#include "app/HeadlessRun.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "application/PlacementBudget.h"
#include "document/Document.h"
#include "document/ProjectFile.h"
#include "model/ModelBuilder.h"
#include "platform/Interrupt.h"
#include "scripting/Runtime.h"
#include "skpfile/Import.h"

namespace {

constexpr std::uint64_t kHeadlessMemoryLimit = 1073741824;
constexpr std::uint32_t kCanceled = 6;  ///< the script error of a run its cancel check stopped
constexpr int kInterruptedCode = 130;   ///< the shell's code for a run ended by SIGINT
constexpr const char* kInterruptedMessage = "Script stopped: interrupted (SIGINT)";

// The empty model is built first in each case, so a failure there ends the run even when a model
// path was given. Only loaded models go through the budget check.
std::expected<model::Model, std::string> LoadModel(const AppOptions& options) {
  auto empty = [] {
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    return builder.Finish();
  }();
  if (!empty) return std::unexpected(empty.error().message);
  if (options.model_path.empty()) return std::move(*empty);
  // A model past the machine's budget is refused before a script could draw it.
  const auto checked = [](model::Model model) -> std::expected<model::Model, std::string> {
    // The check returns a value only on refusal, and that value is the message to report.
    if (auto refused = application::CheckPlacementBudget(model, application::DefaultPlacementBudget())) {
      return std::unexpected(std::move(*refused));
    }
    return model;
  };
  // A path that is not a project path is read as a .skp file, whatever its extension; import
  // warnings are logged and do not fail the run.
  if (document::IsProjectPath(options.model_path)) {
    auto read = document::ReadProjectFile(options.model_path);
    if (!read) return std::unexpected(read.error());
    return checked(std::move(read->model));
  }
  auto loaded = skpimport::LoadSkpFile(options.model_path);
  if (!loaded) return std::unexpected(loaded.error().message);
  for (const skpimport::ImportWarning& warning : loaded->warnings) {
    spdlog::warn(".skp import warning: {}", warning.message);
  }
  return checked(std::move(loaded->model));
}

/// The script's own failure, and whether it was stopped by Ctrl+C.
struct Outcome {
  // Both members at their defaults mean success. An interrupted run carries no failure text, so it
  // is reported by its exit code and one fixed message.
  std::optional<std::string> failure;
  bool interrupted = false;
};

Outcome Run(const AppOptions& options, const platform::InterruptWatch& interrupt) {
  auto model = LoadModel(options);
  if (!model) return {model.error(), false};
  // Loading is not cut short by Ctrl+C; an interrupt during it is noticed here, before the script
  // starts.
  if (interrupt.Interrupted()) return {std::nullopt, true};
  // Declared before the runtime, so the document is destroyed after it.
  document::Document document(std::move(*model), options.model_path);
  auto runtime = scripting::Runtime::Create();
  if (!runtime) return {runtime.error().message, false};
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(options.script_path, error);
  if (error) absolute = options.script_path;
  scripting::RunOptions runOptions;
  runOptions.timeLimit = options.script_timeout;
  runOptions.memoryLimit = kHeadlessMemoryLimit;
  runOptions.cancel = [&interrupt] { return interrupt.Interrupted(); };
  // What the script prints goes to standard error as it prints it, under one header line.
  bool headed = false;
  // Captures headed and absolute by reference; both outlive the RunFile call that uses the
  // callback. A script that prints nothing gets no header line.
  runOptions.output = [&](std::string_view piece) {
    if (!headed) {
      headed = true;
      spdlog::info("Script '{}':", absolute.string());
      // The pieces below bypass the logger, so the header is flushed first to keep it ahead of
      // them.
      spdlog::default_logger()->flush();
    }
    std::fwrite(piece.data(), 1, piece.size(), stderr);
    std::fflush(stderr);
  };
  auto ran = runtime->RunFile(document, absolute, std::move(runOptions));
  if (!ran) {
    // Cancellation arrives as an ordinary script error; it is sorted out here so that RunHeadless
    // returns 130 and not 1.
    if (ran.error().kind == kCanceled) return {std::nullopt, true};
    return {ran.error().message, false};
  }
  return {};
}

}  // namespace

int RunHeadless(const AppOptions& options) {
  // spdlog throws when a logger name is already registered, so two runs must not overlap; the
  // shutdown at the end frees the name again.
  auto logger = spdlog::stderr_color_mt("background", spdlog::color_mode::automatic);
  spdlog::set_default_logger(logger);
  int code = 0;
  {
    const platform::InterruptWatch interrupt;
    const Outcome outcome = Run(options, interrupt);
    if (outcome.interrupted) {
      spdlog::error("{}", kInterruptedMessage);
      code = kInterruptedCode;
    } else if (outcome.failure) {
      spdlog::error("{}", *outcome.failure);
      code = 1;
    }
  }
  spdlog::shutdown();
  return code;
}
