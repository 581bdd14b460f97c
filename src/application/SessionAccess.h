// Which session operations may run now: the session's flags, the availability they give, and
// the access each request needs.
#pragma once

#include <cstdint>
#include <expected>

#include "application/AppRequest.h"
#include "document/DocumentError.h"

namespace application {

/// Taken from the session each time a request or input arrives.
struct SessionFlags {
  bool initialized = false;
  bool taskRunning = false;
  bool synchronizing = false;
  /// A load task or an import preparation runs; a parked replacement does not count.
  bool loadPending = false;
  bool hasDocument = false;
  /// The scene is stale after an edit (its rebuild has not been presented): editing waits.
  bool editLocked = false;
};

struct SessionAvailability {
  bool initialized = false;
  bool editable = false;
  bool documentReady = false;
  bool ready = false;
  bool idle = false;

  friend bool operator==(const SessionAvailability&, const SessionAvailability&) = default;
};

enum class AccessKind : std::uint32_t {
  Initialized = 0,
  Always = 1,
  DocumentReady = 2,
  Idle = 3,
  Ready = 4,
  Editable = 5,
};

[[nodiscard]] SessionAvailability ComputeSessionAvailability(const SessionFlags& flags);

/// Code 1 "Session is not initialized" or code 2 "Document is unavailable".
[[nodiscard]] std::expected<void, document::DocumentError> CheckSessionAccess(const SessionAvailability& availability,
                                                                              AccessKind kind);

/// The access `request` needs, by its alternative.
[[nodiscard]] AccessKind RequiredAccess(const gui::AppRequest& request);

/// Whether running `request` closes the Make Component prompt.
[[nodiscard]] bool ClosesComponentPrompt(const gui::AppRequest& request);

}  // namespace application
