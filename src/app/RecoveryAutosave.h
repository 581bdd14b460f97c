// Recovery autosave: when a copy of the unsaved document is due, encoding it and handing it
// to the recovery store's background write; the interval setting; the copy's description.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/DocumentError.h"
#include "recovery/RecoveryStore.h"

/// What autosave reads of the open document in a frame.
struct AutosaveDocument {
  bool loading = false;
  bool modified = false;
  std::uint64_t model_id = 0;
  std::uint64_t history_revision = 0;  ///< identifies the undo position
};

/// The autosave's state between frames. Times are steady-clock nanoseconds.
struct RecoveryAutosaveState {
  std::int64_t seconds = 120;  ///< between copies
  bool written = false;        ///< the store holds a copy of written_model at written_revision
  std::uint64_t written_model = 0;
  std::uint64_t written_revision = 0;
  std::int64_t last_attempt_ns = 0;
  std::optional<std::int64_t> dirty_since_ns;  ///< modified and not yet copied since then
  bool failure_shown = false;
};

/// What the step may ask of the session and the clock.
struct AutosaveServices {
  std::function<std::expected<std::vector<std::uint8_t>, document::DocumentError>()> encode;
  std::function<recovery::RecoveryInfo()> describe;
  std::function<void(std::string)> show_message;
  std::function<std::int64_t()> now_ns;
};

/// One frame's autosave: takes a finished write's result, removes the copy of a saved
/// document, and encodes a modified one when a copy is due: one second after the last input,
/// or at once when the document has waited a whole interval, at most once per interval.
/// A refused encoding (code 2) is tried again next frame.
void AutosaveRecovery(RecoveryAutosaveState& state, recovery::RecoveryStore& store, const AutosaveDocument& document,
                      std::int64_t lastInputNs, const AutosaveServices& services);

/// When the next frame's AutosaveRecovery would encode a copy (steady-clock nanoseconds; at
/// or before `nowNs` when already due); none while no copy is waiting to be made.
[[nodiscard]] std::optional<std::int64_t> NextRecoveryCopyNs(const RecoveryAutosaveState& state,
                                                             const AutosaveDocument& document,
                                                             std::int64_t lastInputNs, std::int64_t nowNs);

/// Forgets what was written (a new store, or one switched back on).
void ResetRecoveryAutosave(RecoveryAutosaveState& state);

/// The copy's description: the document's path and file name, the time and the version.
[[nodiscard]] recovery::RecoveryInfo MakeRecoveryInfo(const std::filesystem::path& documentPath,
                                                      std::chrono::system_clock::time_point now);

/// "PLENORA_RECOVERY_SECONDS": a whole decimal number of seconds, 0 or more, within 32 bits
/// ("-0" included); none for anything else.
[[nodiscard]] std::optional<std::int64_t> ParseRecoverySeconds(std::string_view text);
