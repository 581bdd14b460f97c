// The session's availability, the access check and the access table of requests.
#include "application/SessionAccess.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace application {
namespace {

using document::DocumentErrorCode;

// Checks in three tables how session flags become availability, how availability admits or refuses
// an access kind, and which kind each request needs. The stages build on one another: a request
// names its access kind, and that kind is tested against the availability computed from the flags.
// No session is created; the functions get plain values, so a row states its whole input.
TEST(SessionAccessTest, AvailabilityFollowsTheFlags) {
  struct Case {
    // Six booleans given by position. Without the first, nothing is available. The second or the
    // third leaves only initialized, the fourth leaves initialized and idle. Without the fifth,
    // editable and documentReady drop out, and the sixth takes away editable alone.
    SessionFlags flags;
    SessionAvailability expected;
  };
  // Fields of the expectation: initialized, editable, documentReady, ready, idle.
  const std::vector<Case> cases = {
      {{}, {false, false, false, false, false}},
      {{true, false, false, false, true, false}, {true, true, true, true, true}},
      {{true, false, false, false, false, false}, {true, false, false, true, true}},
      {{true, true, false, false, true, false}, {true, false, false, false, false}},
      {{true, false, true, false, true, false}, {true, false, false, false, false}},
      {{true, false, false, true, true, false}, {true, false, false, false, true}},
      {{true, false, false, false, true, true}, {true, false, true, true, true}},
      {{false, false, false, false, true, false}, {false, false, false, false, false}},
  };
  // Counts by index because the rows have no names; the number in the message is the only way to
  // find a failing row.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ComputeSessionAvailability(cases[i].flags), cases[i].expected) << "case " << i;
  }
}

TEST(SessionAccessTest, EachKindTestsItsOwnField) {
  struct Case {
    SessionAvailability availability;
    AccessKind kind;
    // Empty where access is granted, otherwise the code of the expected refusal.
    std::optional<DocumentErrorCode> error;
  };
  const SessionAvailability none{};
  const SessionAvailability all{true, true, true, true, true};
  // The same values that the first table expects when the sixth flag is set: reading and undoing
  // go on, editing does not.
  const SessionAvailability locked{true, false, true, true, true};     // the scene is stale
  const SessionAvailability loading{true, false, false, false, true};  // a load runs
  const SessionAvailability busy{true, false, false, false, false};    // a task runs
  // An uninitialized session refuses Editable with kNotInitialized, not with kUnavailable, so
  // initialization is tested before the kind's own field. The locked session is initialized and
  // gets kUnavailable for the same kind.
  const std::vector<Case> cases = {
      {none, AccessKind::Always, std::nullopt},
      {none, AccessKind::Initialized, DocumentErrorCode::kNotInitialized},
      {none, AccessKind::Editable, DocumentErrorCode::kNotInitialized},
      {busy, AccessKind::Initialized, std::nullopt},
      {all, AccessKind::Editable, std::nullopt},
      {locked, AccessKind::Editable, DocumentErrorCode::kUnavailable},
      {locked, AccessKind::DocumentReady, std::nullopt},
      {loading, AccessKind::DocumentReady, DocumentErrorCode::kUnavailable},
      {loading, AccessKind::Ready, DocumentErrorCode::kUnavailable},
      {loading, AccessKind::Idle, std::nullopt},
      {busy, AccessKind::Idle, DocumentErrorCode::kUnavailable},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto checked = CheckSessionAccess(cases[i].availability, cases[i].kind);
    if (!cases[i].error) {
      EXPECT_TRUE(checked.has_value()) << "case " << i;
      continue;
    }
    // Stops the test here, since reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(checked.has_value()) << "case " << i;
    EXPECT_EQ(checked.error().code, *cases[i].error) << "case " << i;
    // The message follows from the code alone, so refusals of different kinds with the same code
    // read alike.
    EXPECT_EQ(checked.error().message, *cases[i].error == DocumentErrorCode::kNotInitialized
                                           ? "Session is not initialized"
                                           : "Document is unavailable")
        << "case " << i;
  }
}

// The table samples requests from index 0 to 115, with neighbours wherever the needed access or
// the prompt rule changes, such as 54 and 55 or 71 to 75.
TEST(SessionAccessTest, RequestsSitAtTheirIndicesAndNeedTheirAccess) {
  struct Case {
    // A variant, whose index() is the position of the held action in the list of types. Inserting
    // or removing an action shifts the ones behind it, so their rows fail until the indices here
    // are adjusted.
    gui::AppRequest request;
    std::size_t index;
    AccessKind access;
    // Whether the request closes an open component prompt. Asking for the prompt, confirming it
    // and previewing a dialog must leave it open, as must dismissing a context menu; cancelling
    // closes it.
    bool closesPrompt;
  };
  const std::vector<Case> cases = {
      {SetPaintColorAction{}, 0, AccessKind::Editable, true},
      {SetNewModelUnitsAction{}, 10, AccessKind::Editable, true},
      {NewDocumentAction{}, 22, AccessKind::Ready, true},
      {RequestOpenAction{}, 23, AccessKind::Ready, true},
      {ImportFileAction{}, 28, AccessKind::Editable, true},
      {RunPluginCommandAction{}, 34, AccessKind::Editable, true},
      {SetPluginSurfaceOpenAction{}, 43, AccessKind::Editable, true},
      {SetCustomShortcutsAction{}, 54, AccessKind::Editable, true},
      {UndoAction{}, 55, AccessKind::DocumentReady, true},
      {RedoAction{}, 56, AccessKind::DocumentReady, true},
      {RequestMakeComponentAction{}, 71, AccessKind::Editable, false},
      {CancelMakeComponentAction{}, 72, AccessKind::Editable, true},
      {MakeComponentAction{}, 73, AccessKind::Editable, false},
      {SetDialogPreviewAction{}, 74, AccessKind::Initialized, false},
      {ZoomExtentsAction{}, 75, AccessKind::Editable, true},
      {AddSceneAction{}, 85, AccessKind::Editable, true},
      {AddLayerAction{}, 95, AccessKind::Editable, true},
      {SelectToolAction{}, 101, AccessKind::Idle, true},
      {LeaveContextAction{}, 109, AccessKind::Editable, true},
      {SelectRelatedAction{}, 113, AccessKind::Editable, true},
      {DismissContextMenuAction{}, 114, AccessKind::Initialized, false},
      {ExitAction{}, 115, AccessKind::Always, true},
  };
  for (const Case& c : cases) {
    // Compared first: if this fails, the row's number no longer fits the action, and the request
    // numbers in the next two messages are off as well.
    EXPECT_EQ(c.request.index(), c.index);
    EXPECT_EQ(RequiredAccess(c.request), c.access) << "request " << c.index;
    EXPECT_EQ(ClosesComponentPrompt(c.request), c.closesPrompt) << "request " << c.index;
  }
}

}  // namespace
}  // namespace application
