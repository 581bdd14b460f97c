// The availability of the session and the access table of requests.
#include "application/SessionAccess.h"

#include <array>
#include <cstddef>

namespace application {
namespace {

template <typename Action>
constexpr std::size_t IndexOf() {
  return gui::AppRequest(Action{}).index();
}

}  // namespace

SessionAvailability ComputeSessionAvailability(const SessionFlags& flags) {
  SessionAvailability availability;
  availability.initialized = flags.initialized;
  availability.idle = flags.initialized && !flags.taskRunning && !flags.synchronizing;
  availability.ready = availability.idle && !flags.loadPending;
  availability.documentReady = availability.ready && flags.hasDocument;
  availability.editable = availability.documentReady && !flags.editLocked;
  return availability;
}

std::expected<void, document::DocumentError> CheckSessionAccess(const SessionAvailability& availability,
                                                                 AccessKind kind) {
  if (kind == AccessKind::Always) return {};
  if (!availability.initialized) {
    return std::unexpected(document::DocumentError{document::DocumentErrorCode::kNotInitialized,
                                                   "Session is not initialized"});
  }
  bool granted = true;
  switch (kind) {
    case AccessKind::DocumentReady: granted = availability.documentReady; break;
    case AccessKind::Idle: granted = availability.idle; break;
    case AccessKind::Ready: granted = availability.ready; break;
    case AccessKind::Editable: granted = availability.editable; break;
    case AccessKind::Initialized:
    case AccessKind::Always: break;
  }
  if (!granted) {
    return std::unexpected(document::DocumentError{document::DocumentErrorCode::kUnavailable,
                                                   "Document is unavailable"});
  }
  return {};
}

AccessKind RequiredAccess(const gui::AppRequest& request) {
  switch (request.index()) {
    case IndexOf<SetDialogPreviewAction>():
    case IndexOf<DismissContextMenuAction>(): return AccessKind::Initialized;
    case IndexOf<ExitAction>(): return AccessKind::Always;
    case IndexOf<UndoAction>():
    case IndexOf<RedoAction>(): return AccessKind::DocumentReady;
    case IndexOf<SelectToolAction>(): return AccessKind::Idle;
    case IndexOf<NewDocumentAction>():
    case IndexOf<RequestOpenAction>(): return AccessKind::Ready;
    default: return AccessKind::Editable;
  }
}

bool ClosesComponentPrompt(const gui::AppRequest& request) {
  switch (request.index()) {
    case IndexOf<RequestMakeComponentAction>():
    case IndexOf<MakeComponentAction>():
    case IndexOf<SetDialogPreviewAction>():
    case IndexOf<DismissContextMenuAction>(): return false;
    default: return true;
  }
}

}  // namespace application
