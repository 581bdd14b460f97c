// The windowless script run.
#include "app/HeadlessRun.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <expected>
#include <string>

#include "document/Document.h"
#include "document/ProjectFile.h"
#include "model/ModelBuilder.h"
#include "scripting/Runtime.h"
#include "skpfile/Import.h"

namespace {

constexpr std::uint64_t kHeadlessMemoryLimit = 1073741824;

std::expected<model::Model, std::string> LoadModel(const AppOptions& options) {
  auto empty = [] {
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    return builder.Finish();
  }();
  if (!empty) return std::unexpected(empty.error().message);
  if (options.model_path.empty()) return std::move(*empty);
  if (document::IsProjectPath(options.model_path)) {
    auto read = document::ReadProjectFile(options.model_path);
    if (!read) return std::unexpected(read.error());
    return std::move(read->model);
  }
  auto loaded = skpimport::LoadSkpFile(options.model_path);
  if (!loaded) return std::unexpected(loaded.error().message);
  return std::move(loaded->model);
}

std::expected<void, std::string> Run(const AppOptions& options) {
  auto model = LoadModel(options);
  if (!model) return std::unexpected(model.error());
  document::Document document(std::move(*model), options.model_path);
  auto runtime = scripting::Runtime::Create();
  if (!runtime) return std::unexpected(runtime.error().message);
  scripting::RunOptions runOptions;
  runOptions.timeLimit = options.script_timeout;
  runOptions.memoryLimit = kHeadlessMemoryLimit;
  auto ran = runtime->RunFile(document, options.script_path, std::move(runOptions));
  if (!ran) return std::unexpected(ran.error().message);
  return {};
}

}  // namespace

int RunHeadless(const AppOptions& options) {
  auto logger = spdlog::stderr_color_mt("background", spdlog::color_mode::automatic);
  spdlog::set_default_logger(logger);
  const auto outcome = Run(options);
  if (!outcome) {
    spdlog::error("{}", outcome.error());
    spdlog::shutdown();
    return 1;
  }
  spdlog::shutdown();
  return 0;
}
