// The availability of the session and the access table of requests.
#include "application/SessionAccess.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <variant>

namespace application {
namespace {

template <typename Action, typename Variant>
struct VariantIndex;

template <typename Action, typename... Types>
struct VariantIndex<Action, std::variant<Types...>> {
  // Compares the action with each type at compile time and returns the first match. For a variant
  // of A, B and C, looking for B gives {false, true, false} and so index 1.
  static constexpr std::size_t Find() {
    constexpr std::array<bool, sizeof...(Types)> matches{std::is_same_v<Action, Types>...};
    std::size_t index = 0;
    while (index < matches.size() && !matches[index]) ++index;
    return index;
  }
  // The fold counts the matches, so a type that is absent or listed twice stops the build. Find
  // can therefore not return the past-the-end index in a program that compiles.
  static_assert((std::is_same_v<Action, Types> + ...) == 1,
                "the request type appears once in gui::AppRequest");
};

// The request's position in gui::AppRequest, read off the list of types: no request is built.
template <typename Action>
constexpr std::size_t IndexOf() {
  // Being constexpr, the result can serve as a case label in the switches below.
  return VariantIndex<Action, gui::AppRequest>::Find();
}

}  // namespace

// Each level requires the one before it, from initialized through idle, ready and documentReady to
// editable. With a load pending in an otherwise free session, idle is true while ready and both
// levels after it are false.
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
  // Answered before the initialization check, so such a request also passes in a session that was
  // never initialized.
  if (kind == AccessKind::Always) return {};
  if (!availability.initialized) {
    return std::unexpected(document::DocumentError{document::DocumentErrorCode::kNotInitialized,
                                                   "Session is not initialized"});
  }
  // Stays true for Initialized, whose only condition was checked just above.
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

// Picks the level by the request's position in the variant. A request type without a case falls to
// Editable, the strictest level, so a new one that must work without an editable document needs
// its own case.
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

// The listed requests leave the prompt open; any other request type, including a newly added one,
// closes it.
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
