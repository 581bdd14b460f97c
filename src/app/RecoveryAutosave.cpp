// Recovery autosave timing and the copy's description.
#include "app/RecoveryAutosave.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>

#include "base/Version.h"

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
// One nanosecond short of a second, because IsCopyDue compares with <=: a gap of exactly
// 1'000'000'000 ns already counts as quiet.
constexpr std::int64_t kInputQuietNs = 999'999'999;

/// Step 1: a finished background write.
void TakeWriteResult(RecoveryAutosaveState& state, recovery::RecoveryStore& store, const AutosaveServices& services) {
  std::optional<recovery::WriteResult> result = store.PollWrite();
  if (!result || result->has_value()) return;
  spdlog::warn("Could not write a recovery file: {}", result->error());
  // AutosaveRecovery sets written before the background write ends, so a failure has to take it
  // back; the same revision then becomes due again, one interval after the failed attempt at the
  // earliest.
  state.written = false;
  // ResetRecoveryAutosave leaves this flag set, so later failures are logged without another
  // message.
  if (!state.failure_shown) {
    state.failure_shown = true;
    services.show_message(
        "Plenora could not keep a copy of your unsaved changes in case it closes unexpectedly. Save your work to "
        "keep it safe.");
  }
}

/// Steps 6 to 8: whether a copy is due now.
bool IsCopyDue(RecoveryAutosaveState& state, std::int64_t now, std::int64_t lastInputNs) {
  // The first check that finds an uncopied change starts the wait. With 120 seconds, no recent
  // attempt and a change first seen at 200 s, input that stops at 210 s gives a copy at 211 s,
  // while input without a pause gives one at 320 s.
  if (!state.dirty_since_ns) state.dirty_since_ns = now;
  const std::int64_t interval = state.seconds * kNanosecondsPerSecond;
  if (now - state.last_attempt_ns < interval) return false;
  const bool recentInput = now - lastInputNs <= kInputQuietNs;
  return !(recentInput && now - *state.dirty_since_ns < interval);
}

}  // namespace

void AutosaveRecovery(RecoveryAutosaveState& state, recovery::RecoveryStore& store, const AutosaveDocument& document,
                      std::int64_t lastInputNs, const AutosaveServices& services) {
  // Runs before the loading and revision checks, so a failed write clears written in time for this
  // same frame's comparison.
  TakeWriteResult(state, store, services);
  if (document.loading) return;
  if (!document.modified) {
    if (store.HasRecoveryFile()) store.Discard();
    state.written = false;
    state.dirty_since_ns.reset();
    return;
  }
  const std::int64_t now = services.now_ns();
  if (state.written && state.written_model == document.model_id &&
      state.written_revision == document.history_revision) {
    return;
  }
  if (!IsCopyDue(state, now, lastInputNs)) return;

  const std::int64_t encodeStart = services.now_ns();
  auto bytes = services.encode();
  if (!bytes) {
    // This refusal leaves last_attempt_ns alone, so the next frame tries again; other errors set
    // it and wait out an interval.
    if (bytes.error().code == document::DocumentErrorCode::kUnavailable) return;
    spdlog::warn("Could not encode a recovery file: {}", bytes.error().message);
    state.last_attempt_ns = now;
    return;
  }
  state.written = true;
  state.written_model = document.model_id;
  state.written_revision = document.history_revision;
  state.last_attempt_ns = now;
  state.dirty_since_ns.reset();
  spdlog::info("Encoded a {} KiB recovery file in {} ms.", bytes->size() / 1024,
               (services.now_ns() - encodeStart) / 1'000'000);
  store.BeginWrite(std::move(*bytes), services.describe());
}

std::optional<std::int64_t> NextRecoveryCopyNs(const RecoveryAutosaveState& state, const AutosaveDocument& document,
                                               std::int64_t lastInputNs, std::int64_t nowNs) {
  if (document.loading || !document.modified) return std::nullopt;
  if (state.written && state.written_model == document.model_id &&
      state.written_revision == document.history_revision) {
    return std::nullopt;
  }
  // As IsCopyDue: an interval after the last attempt, and then one quiet second after the
  // last input or a whole interval after the document became dirty, whichever comes first.
  const std::int64_t interval = state.seconds * kNanosecondsPerSecond;
  // Unset until IsCopyDue has run for this change; nowNs is what that check would store if it ran
  // now.
  const std::int64_t dirtySince = state.dirty_since_ns.value_or(nowNs);
  // Either quiet condition is enough, hence min, but the interval since the last attempt must pass
  // as well, hence max. With 120 s, an attempt at 100 s, dirty since 150 s and last input at 160
  // s: min(161, 270) is 161 and max(220, 161) gives 220 s.
  const std::int64_t quiet = std::min(lastInputNs + kInputQuietNs + 1, dirtySince + interval);
  return std::max(state.last_attempt_ns + interval, quiet);
}

void ResetRecoveryAutosave(RecoveryAutosaveState& state) {
  state.written = false;
  state.last_attempt_ns = 0;
  state.dirty_since_ns.reset();
}

recovery::RecoveryInfo MakeRecoveryInfo(const std::filesystem::path& documentPath,
                                        std::chrono::system_clock::time_point now) {
  recovery::RecoveryInfo info;
  info.documentPath = documentPath;
  info.name = documentPath.filename().string();
  // 100-nanosecond ticks since 1970.
  info.savedAt = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() / 100;
  info.appVersion = std::string(base::Version());
  return info;
}

std::optional<std::int64_t> ParseRecoverySeconds(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  // The 32-bit value keeps the later multiplication to nanoseconds within 64 bits. from_chars
  // takes no leading space or '+', and stop != end rejects trailing text such as "12s".
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < 0) return std::nullopt;
  return value;
}
