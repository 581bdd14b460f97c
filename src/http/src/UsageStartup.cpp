// The start-up decision and the per-frame milestones of usage statistics.
#include "http/UsageStartup.h"

#include <algorithm>

#include "platform/Environment.h"

namespace telemetry {

// Gives nullopt at the first fact that rules reporting out. An unset analytics value does not
// count as off: with a data folder, a URL, Agent mode and no snapshot, the setup is made and
// carries "agent".
std::optional<ReporterSetup> DecideReporter(const StartupFacts& facts) {
  if (!facts.data_folder || facts.agent_mode == AgentMode::Input || facts.snapshot_requested) {
    return std::nullopt;
  }
  if (facts.analytics && IsOffValue(*facts.analytics)) return std::nullopt;
  if (!facts.analytics_url) return std::nullopt;
  // Input has already returned above, so "off" covers the modes other than Agent that get this
  // far.
  return ReporterSetup{*facts.data_folder / "analytics.txt", *facts.analytics_url,
                       facts.agent_mode == AgentMode::Agent ? "agent" : "off"};
}

StartupFacts ReadStartupFacts(std::optional<std::filesystem::path> dataFolder, AgentMode agentMode,
                              bool snapshotRequested) {
  return StartupFacts{std::move(dataFolder), agentMode, snapshotRequested,
                      platform::GetEnvironmentVariable("PLENORA_ANALYTICS"),
                      platform::GetEnvironmentVariable("PLENORA_ANALYTICS_URL")};
}

void ReportMilestones(UsageStatistics* reporter, const UsageCounters& counters,
                      std::span<const PluginActivity> plugins, bool agentRequestActive) {
  if (reporter == nullptr) return;
  reporter->ObserveCounters(counters);
  // The list is scanned only while the milestone is missing, which keeps the later frames cheap.
  if (!reporter->HasMilestone(Milestone::Plugin) &&
      std::ranges::any_of(plugins, [](const PluginActivity& plugin) {
        return !plugin.built_in && plugin.enabled && !plugin.has_error && plugin.started;
      })) {
    reporter->RecordMilestone(Milestone::Plugin);
  }
  // Repeating this while a request stays active queues nothing more: RecordMilestone returns at
  // once for a kind already reported.
  if (agentRequestActive) reporter->RecordMilestone(Milestone::Mcp);
  reporter->Poll();
}

}  // namespace telemetry
