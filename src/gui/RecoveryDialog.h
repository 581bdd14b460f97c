// The "Recover unsaved changes" dialog: lists the recovery files earlier runs left behind and
// lets the user restore one, discard any, or keep them all for the next start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/AppRequest.h"

namespace gui {

/// One listed recovery file.
struct RecoveryListEntry {
  std::string id;                       ///< the recovery file's id, which the answer names
  std::string name;                     ///< the model's name; may be empty
  std::string documentPath;             ///< UTF-8; empty when the model was never saved
  std::optional<std::int64_t> savedAt;  ///< 100-nanosecond ticks since 1970-01-01 UTC

  friend bool operator==(const RecoveryListEntry&, const RecoveryListEntry&) = default;
};

class ImRecoveryDialog {
 public:
  static constexpr const char* kTitle = "Recover unsaved changes";

  /// Takes the list over (dropping an earlier one); opens once no other popup is open, and
  /// only when the list is not empty.
  void Open(std::vector<RecoveryListEntry> entries);
  void Draw(std::vector<AppRequest>& requests);

  [[nodiscard]] const std::vector<RecoveryListEntry>& Entries() const { return entries_; }
  [[nodiscard]] bool IsWaiting() const { return openRequested_; }

 private:
  std::vector<RecoveryListEntry> entries_;
  bool openRequested_ = false;
};

/// "Not saved yet" for an empty path, the path when at most 60 bytes long, else "..." and its
/// last 60 bytes, starting at a whole character.
[[nodiscard]] std::string RecoveryLocation(const std::string& documentPath);
/// The local time "YYYY-MM-DD HH:MM" of the ticks; "Unknown time" without one or when it does
/// not convert.
[[nodiscard]] std::string RecoveryTime(const std::optional<std::int64_t>& ticks);

}  // namespace gui
