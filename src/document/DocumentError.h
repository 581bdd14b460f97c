// The error value of document tasks, document operations and the document session.
#pragma once

#include <cstdint>
#include <string>

namespace document {

/// The kind of a document failure. The numbers are stable: scripts and peers see them.
enum class DocumentErrorCode : std::uint32_t {
  kAlreadyInitialized = 0,  // the session is already initialised
  kNotInitialized = 1,      // the session is not initialised, or its first sync failed
  kUnavailable = 2,         // wrong thread, a task running, busy, loading, no document
  kSyncFailed = 3,          // the task ran, but the scenes could not catch up afterwards
  kInvalidArgument = 4,     // an invalid argument or request, or a tool registry refusal
  kFailed = 5,              // the model or the file output failed; its message passes on
};

/// `message` is a full sentence for the user, shown unchanged.
struct DocumentError {
  DocumentErrorCode code;
  std::string message;

  friend bool operator==(const DocumentError&, const DocumentError&) = default;
};

}  // namespace document
