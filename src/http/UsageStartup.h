// Usage statistics in the application: whether a reporter is made at start-up, and the
// milestones each frame reveals.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "http/UsageStatistics.h"

namespace telemetry {

/// How the program was started, as far as statistics care.
enum class AgentMode : std::uint8_t { Off, Input, Agent };

struct StartupFacts {
  std::optional<std::filesystem::path> data_folder;
  AgentMode agent_mode = AgentMode::Off;
  bool snapshot_requested = false;  ///< "--snapshot-viewport" or "--snapshot-ui" given
  std::optional<std::string> analytics;      ///< PLENORA_ANALYTICS
  std::optional<std::string> analytics_url;  ///< PLENORA_ANALYTICS_URL
};

/// What `MakeUsageStatistics` is given.
struct ReporterSetup {
  std::filesystem::path settings_path;  ///< "analytics.txt" in the data folder
  std::string base_url;
  std::string mcp_mode;  ///< "off" or "agent"

  friend bool operator==(const ReporterSetup&, const ReporterSetup&) = default;
};

/// The reporter to make, or none: without a data folder, in the agent mode "input", with a
/// snapshot output, when PLENORA_ANALYTICS switches statistics off, or without a service
/// address (PLENORA_ANALYTICS_URL; there is no built-in one).
[[nodiscard]] std::optional<ReporterSetup> DecideReporter(const StartupFacts& facts);

/// The facts of this process: its environment and the given start-up options.
[[nodiscard]] StartupFacts ReadStartupFacts(std::optional<std::filesystem::path> dataFolder,
                                            AgentMode agentMode, bool snapshotRequested);

/// One plugin as the plugin host reports it.
struct PluginActivity {
  bool built_in = false;
  bool enabled = false;
  bool has_error = false;
  bool started = false;  ///< started at least once
};

/// The per-frame step: the session's counters, the first running plugin that is not built in,
/// and an active agent request become milestones; then heartbeats and one message. Does
/// nothing without a reporter.
void ReportMilestones(UsageStatistics* reporter, const UsageCounters& counters,
                      std::span<const PluginActivity> plugins, bool agentRequestActive);

}  // namespace telemetry
