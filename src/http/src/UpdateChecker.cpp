// The update checker's schedule, its request and the handling of the service's answer.
#include "http/UpdateChecker.h"

#include <system_error>

#include <fmt/format.h>

#include "http/NetworkFetch.h"
#include "platform/Environment.h"

namespace updates {

// Asks the update service for the latest release, either at the user's request or on a schedule,
// and decides whether to offer it. Poll must be called regularly: it collects the finished
// request, has HandleResponse judge it and starts the next automatic one when due. At most one
// request runs at a time, and state_ being Checking is what marks its answer as asked for. state_
// and message_ describe asked-for checks, while offer_ holds a release put forward by an automatic
// one.
UpdateChecker::UpdateChecker(std::unique_ptr<http::Fetcher> fetcher, std::string endpoint,
                             Version current, std::filesystem::path settingsPath,
                             UpdateSettings settings, Clock clock)
    : fetcher_(std::move(fetcher)),
      endpoint_(std::move(endpoint)),
      current_(current),
      settings_path_(std::move(settingsPath)),
      settings_(std::move(settings)),
      clock_(std::move(clock)) {}

void UpdateChecker::CheckNow() {
  if (state_ == CheckState::Checking) return;
  state_ = CheckState::Checking;
  message_.clear();
  // If an automatic request is already running, no second one starts; its answer now counts as
  // asked for because state_ was changed above.
  if (!request_running_) StartRequest();
}

void UpdateChecker::Poll() {
  if (request_running_) {
    for (const auto& [id, result] : fetcher_->TakeCompleted()) {
      // Results of other requests are dropped; only the latest id counts.
      if (id != request_id_) continue;
      request_running_ = false;
      HandleResponse(result);
    }
  }
  if (request_running_ || !settings_.automatic_checks) return;
  // With no due time yet, the first Poll checks at once.
  if (!next_due_ || clock_() >= *next_due_) StartRequest();
}

// A running request is not stopped. Its answer is then treated like an automatic one, as state_ no
// longer says Checking.
void UpdateChecker::ResetState() {
  state_ = CheckState::Idle;
  message_.clear();
}

// The pointer leads into offer_, so it must not be kept across a dismissal, a skip or a Poll,
// which can clear or replace the offer.
const ReleaseInfo* UpdateChecker::AvailableUpdate() const {
  return offer_ ? &*offer_ : nullptr;
}

void UpdateChecker::DismissAvailableUpdate() {
  if (!offer_) return;
  // Remembered in this object only and not written to the settings, so the same version can be
  // offered again in a later run, unlike a skipped one.
  dismissed_ = ParseVersion(offer_->version);
  offer_.reset();
}

std::expected<void, std::string> UpdateChecker::SkipAvailableVersion() {
  if (!offer_) return {};
  settings_.skipped_version = offer_->version;
  // The offer goes away even if the settings cannot be written; the returned error then concerns
  // only remembering the skip.
  offer_.reset();
  return WriteSettings(settings_path_, settings_);
}

std::expected<void, std::string> UpdateChecker::SetAutomaticChecks(bool on) {
  if (settings_.automatic_checks == on) return {};
  settings_.automatic_checks = on;
  return WriteSettings(settings_path_, settings_);
}

void UpdateChecker::StartRequest() {
  // Every check, asked for or not, puts the next automatic one a day ahead.
  next_due_ = clock_() + kCheckInterval;
  http::FetchRequest request;
  request.method = "GET";
  request.url = endpoint_;
  request.headers = {{"Accept", "application/json"}};
  request.timeout = kRequestTimeout;
  request.max_response_bytes = kMaxAnswerBytes;
  try {
    request_id_ = fetcher_->Start(std::move(request));
    // Set only after Start has returned, so a throw does not leave Poll waiting for a request that
    // does not exist.
    request_running_ = true;
  } catch (const std::system_error& e) {
    Fail(fmt::format("Plenora couldn't reach the update service: {}", e.what()),
         state_ == CheckState::Checking);
  }
}

void UpdateChecker::HandleResponse(const http::FetchResult& result) {
  // Read first, because Fail and the code below change state_.
  const bool asked = state_ == CheckState::Checking;
  if (!result) {
    return Fail("Plenora couldn't reach the update service: " + result.error(), asked);
  }
  if (result->status == 404) return Fail("There is no download for this platform yet.", asked);
  if (result->status != 200) {
    return Fail(fmt::format("The update service answered with status {}.", result->status), asked);
  }
  auto release = ParseUpdateAnswer(result->body);
  if (!release) {
    return Fail("Plenora couldn't read the update service's answer: " + release.error(), asked);
  }
  // Copied, since the release may be moved into the offer further down.
  last_release_ = *release;
  // Dereferenced without a test because ParseUpdateAnswer has already refused versions that do not
  // parse.
  const Version version = *ParseVersion(release->version);
  const bool newer = version > current_;
  if (asked) state_ = newer ? CheckState::Available : CheckState::UpToDate;

  // With no readable skipped version this is empty and nothing counts as skipped.
  const std::optional<Version> skipped = ParseVersion(settings_.skipped_version);
  if (!newer || (skipped && *skipped == version)) {
    // Also withdraws an earlier offer when the service no longer names a newer version.
    offer_.reset();
  } else if (offer_) {
    // A standing offer takes the latest details, whoever asked for the check.
    offer_ = std::move(*release);
  } else if (!asked && settings_.automatic_checks && dismissed_ != version) {
    // An asked-for check shows its answer in the check dialog instead.
    offer_ = std::move(*release);
  }
}

void UpdateChecker::Fail(std::string message, bool asked) {
  // Replaces the due time set by StartRequest, so a failed check is repeated after the retry
  // interval, asked for or not.
  next_due_ = clock_() + kRetryInterval;
  if (!asked) return;  // automatic failures show nothing
  state_ = CheckState::Failed;
  message_ = std::move(message);
}

std::optional<std::string> UpdatesEndpointFromEnvironment() {
  return platform::GetEnvironmentVariable("PLENORA_UPDATES_URL");
}

std::unique_ptr<UpdateChecker> MakeUpdateChecker(const std::filesystem::path& settingsPath,
                                                 std::string endpoint,
                                                 std::string_view currentVersionText) {
  const std::optional<Version> current = ParseVersion(currentVersionText);
  // Without an endpoint or a readable current version there is nothing to ask or to compare with,
  // so callers must handle a null checker.
  if (endpoint.empty() || !current) return nullptr;
  std::unique_ptr<http::Fetcher> fetcher = http::MakeWorkerFetcher();
  if (!fetcher) return nullptr;
  // A steady clock keeps the schedule unaffected by changes to the system time.
  Clock steady = [] { return std::chrono::steady_clock::now().time_since_epoch(); };
  return std::make_unique<UpdateChecker>(std::move(fetcher), std::move(endpoint), *current,
                                         settingsPath, ReadSettings(settingsPath),
                                         std::move(steady));
}

}  // namespace updates
