// The online services in the window: the feedback client, the usage statistics reporter and
// the update checker and the material library made at start-up, the frame's milestones, the feedback form's picture.
#include <spdlog/spdlog.h>

#include <utility>
#include <vector>

#include "app/AppImpl.h"
#include "base/Version.h"
#include "http/FeedbackClient.h"
#include "http/UpdateChecker.h"
#include "http/UsageStartup.h"
#include "platform/Environment.h"

namespace {

/// The platform word of reports and statistics.
constexpr const char* kPlatform = "linux";

telemetry::AgentMode AgentModeOf(McpMode mode) {
  switch (mode) {
    case McpMode::Input:
      return telemetry::AgentMode::Input;
    case McpMode::Agent:
      return telemetry::AgentMode::Agent;
    default:
      return telemetry::AgentMode::Off;
  }
}

}  // namespace

void App::Impl::StartOnlineServices(const std::optional<std::filesystem::path>& dataFolder) {
  // 7. Feedback, only with an address.
  if (std::optional<feedback::FeedbackClient> client = feedback::MakeFeedbackClientFromEnvironment()) {
    gui.SetFeedbackService(std::move(*client), kPlatform);
  }
  // 8. Usage statistics, unless switched off or without a data folder or an address.
  const bool snapshots = !options.snapshots.empty();
  const std::optional<telemetry::ReporterSetup> reporter =
      telemetry::DecideReporter(telemetry::ReadStartupFacts(dataFolder, AgentModeOf(options.mcp_mode), snapshots));
  if (reporter) {
    usage_statistics = telemetry::MakeUsageStatistics(reporter->settings_path, reporter->base_url, kPlatform,
                                                      std::string(base::Version()), reporter->mcp_mode);
    if (usage_statistics) gui.SetUsageStatisticsEnabled(usage_statistics->IsEnabled());
  }
  // 9. Updates: not for an agent or a command-line snapshot, and only with a data folder.
  if (options.mcp_mode == McpMode::Off && !snapshots && dataFolder) {
    if (std::optional<std::string> endpoint = updates::UpdatesEndpointFromEnvironment()) {
      if (auto checker =
              updates::MakeUpdateChecker(*dataFolder / "updates.txt", std::move(*endpoint), base::Version())) {
        gui.SetUpdateChecker(std::move(checker));
      }
    }
  }
  // 10. The material library: only the one the environment names, in every mode (there is no
  // built-in library to fall back on).
  if (std::optional<std::string> library = platform::GetEnvironmentVariable("PLENORA_MATERIAL_LIBRARY")) {
    gui.SetMaterialLibrary(*library, dataFolder ? *dataFolder / "material-library" : std::filesystem::path());
  }
}

void App::Impl::ReportMilestones() {
  if (!usage_statistics) return;
  const application::UsageCounters counters = session.UsageCounters();
  std::vector<telemetry::PluginActivity> activity;
  if (plugin_host && !usage_statistics->HasMilestone(telemetry::Milestone::Plugin)) {
    plugin_host->ForEachPlugin([&activity](const scripting::PluginStatus& status) {
      activity.push_back({status.builtIn, status.enabled, status.error.has_value(), status.generation > 0});
    });
  }
  const bool agentActive = agent && agent->ActiveScriptRequest().has_value();
  telemetry::ReportMilestones(usage_statistics.get(),
                              {counters.edits, counters.saves, counters.imports, counters.lastImportKind}, activity,
                              agentActive);
}

std::expected<drawing::ImageBitmap, std::string> App::Impl::CaptureWorkspace(const CaptureResult& result) {
  if (!result.rendered) return std::unexpected("the workspace could not be captured");
  std::expected<std::vector<std::uint8_t>, std::string> pixels = render::ReadSnapshotPixels(snapshot_target);
  if (!pixels) return std::unexpected(pixels.error());
  const auto [width, height] = snapshot_target.Size();
  drawing::ImageBitmap image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels = std::move(*pixels);
  return image;
}

void App::Impl::StopUsageStatistics() {
  if (usage_statistics) usage_statistics->Shutdown();
}
