// The usage statistics reporter: anonymous session messages and first-step events, sent one
// at a time through its own transport, driven once per frame on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "http/Transport.h"
#include "http/UsageSettings.h"

namespace telemetry {

/// A JSON string literal of at most the first 200 bytes of `value` (never splitting a UTF-8
/// character); backslash, quote and bytes below 0x20 escaped, other bytes copied.
[[nodiscard]] std::string JsonQuote(std::string_view value);

/// The document session's counters as the application passes them each frame.
struct UsageCounters {
  std::uint64_t edits = 0;
  std::uint64_t saves = 0;
  std::uint64_t imports = 0;
  std::string import_format;
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

/// What sending needs: the transport, the service address and the sender's identity.
struct SendingState {
  std::unique_ptr<http::Transport> transport;
  std::string base_url;  ///< "/" and the message's path are appended
  std::string installation_id;
  std::string version;
  std::string platform;
  std::string os;
  std::string mcp_mode;
  SteadyClock clock;
  bool sending = false;
  bool started = false;
  bool in_flight = false;
  std::string session_id;
  std::chrono::steady_clock::time_point session_start;
  std::chrono::steady_clock::time_point last_heartbeat;
  std::deque<std::pair<std::string, std::string>> pending;  ///< (path, JSON body), oldest first
};

class UsageStatistics {
 public:
  /// Stores everything, starts sending when the settings say so and records the launch.
  UsageStatistics(std::filesystem::path settingsPath, Settings settings, SendingState sending);

  [[nodiscard]] bool IsEnabled() const { return settings_.enabled; }
  /// The user's switch; switching on starts a new session and reports the launch again.
  void SetEnabled(bool enabled);
  /// Reports `kind` once per run; saves it when the installation reaches it the first time.
  void RecordMilestone(Milestone kind, std::string_view format = {});
  /// Whether `kind` was already reported in this run.
  [[nodiscard]] bool HasMilestone(Milestone kind) const { return reported_.contains(kind); }
  /// Records the milestones that growing counters reveal.
  void ObserveCounters(const UsageCounters& counters);
  /// The per-frame step: heartbeats and at most one message sent.
  void Poll() { Tick(); }
  /// Queues the session's stop message and waits at most 3000 ms for the queue to drain.
  void Shutdown() { FinalHeartbeat(std::chrono::milliseconds(3000)); }
  /// Queues "sessions/stop" after what is waiting and posts until the queue drains or
  /// `wait` has passed.
  void FinalHeartbeat(std::chrono::milliseconds wait);

  [[nodiscard]] const Settings& CurrentSettings() const { return settings_; }
  [[nodiscard]] const SendingState& Sending() const { return state_; }

 private:
  void SetSending(bool enabled);
  void StartSession();
  void SendHeartbeat(std::string_view kind);
  void SendEvent(Milestone kind, bool first, std::string_view format);
  void Tick();
  void Post();

  std::filesystem::path settings_path_;
  Settings settings_;
  SendingState state_;
  std::set<Milestone> reported_;
  UsageCounters last_counters_;
};

/// A reporter posting over the network through a threaded transport, with the steady clock.
[[nodiscard]] std::unique_ptr<UsageStatistics> MakeUsageStatistics(
    const std::filesystem::path& settingsPath, std::string baseUrl, std::string platform,
    std::string version, std::string mcpMode);

}  // namespace telemetry
