// The update checker: automatic and asked-for checks against the update service, the offer of
// a newer release, and the user's choices kept in "updates.txt".
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/Fetch.h"
#include "http/UpdateAnswer.h"
#include "http/UpdateSettings.h"

namespace updates {

/// The state of a check that the user asked for; automatic checks never change it.
enum class CheckState : std::int32_t {
  Idle = 0,
  Checking = 1,
  UpToDate = 2,
  Available = 3,
  Failed = 4,
};

/// The current steady-clock time, counted from the clock's epoch.
using Clock = std::function<std::chrono::nanoseconds()>;

/// Every member runs on the main thread; the HTTP exchange runs on the fetcher's workers.
class UpdateChecker {
 public:
  static constexpr std::chrono::nanoseconds kCheckInterval = std::chrono::hours(24);
  static constexpr std::chrono::nanoseconds kRetryInterval = std::chrono::hours(1);
  static constexpr std::chrono::milliseconds kRequestTimeout{15000};
  static constexpr std::uint64_t kMaxAnswerBytes = 65536;

  UpdateChecker(std::unique_ptr<http::Fetcher> fetcher, std::string endpoint, Version current,
                std::filesystem::path settingsPath, UpdateSettings settings, Clock clock);

  /// @name Checks
  /// A check that the user asked for; nothing happens while one is `Checking`. A running
  /// automatic request serves it.
  void CheckNow();
  /// Once per frame: takes the finished answer and starts automatic checks when due (at once
  /// in a run without a check so far, then 24 hours after the last start, 1 hour after a
  /// failure).
  void Poll();
  [[nodiscard]] CheckState State() const { return state_; }
  /// The failure message of the last asked-for check.
  [[nodiscard]] const std::string& Message() const { return message_; }
  [[nodiscard]] const std::optional<ReleaseInfo>& LastRelease() const { return last_release_; }
  /// Back to `Idle` with no message (the check dialog closed).
  void ResetState();

  /// @name The offer
  /// The newer release offered after an automatic check, or null.
  [[nodiscard]] const ReleaseInfo* AvailableUpdate() const;
  /// "Not now": the offered version is not offered again in this run.
  void DismissAvailableUpdate();
  /// "Skip this version": remembered in the settings file. The offer is withdrawn and the
  /// choice kept in memory also when the file cannot be written; the error says so.
  [[nodiscard]] std::expected<void, std::string> SkipAvailableVersion();

  /// @name Settings
  [[nodiscard]] bool AutomaticChecks() const { return settings_.automatic_checks; }
  /// Writes the settings file when the value changes; kept in memory also when that fails.
  [[nodiscard]] std::expected<void, std::string> SetAutomaticChecks(bool on);

 private:
  void StartRequest();
  void HandleResponse(const http::FetchResult& result);
  void Fail(std::string message, bool asked);

  std::unique_ptr<http::Fetcher> fetcher_;
  std::string endpoint_;
  Version current_;
  std::filesystem::path settings_path_;
  UpdateSettings settings_;
  Clock clock_;
  std::uint64_t request_id_ = 0;
  bool request_running_ = false;
  std::optional<std::chrono::nanoseconds> next_due_;
  CheckState state_ = CheckState::Idle;
  std::string message_;
  std::optional<ReleaseInfo> last_release_;
  std::optional<ReleaseInfo> offer_;
  std::optional<Version> dismissed_;
};

/// @name Making the checker
/// The endpoint to ask: the value of "PLENORA_UPDATES_URL", used exactly as given; none when
/// it is unset or empty (the program then makes no checker).
[[nodiscard]] std::optional<std::string> UpdatesEndpointFromEnvironment();

/// A checker on a network fetcher and the steady clock, with the settings read from
/// `settingsPath`. Null when `endpoint` is empty or `currentVersionText` does not parse.
[[nodiscard]] std::unique_ptr<UpdateChecker> MakeUpdateChecker(
    const std::filesystem::path& settingsPath, std::string endpoint,
    std::string_view currentVersionText);

}  // namespace updates
