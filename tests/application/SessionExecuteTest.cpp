// The request gate: access by session state for every request, the Make Component prompt,
// requests that other parts of the application answer, undo and redo, and model units.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "application/DocumentSession.h"
#include "application/HistoryCommands.h"
#include "application/SessionDocument.h"
#include "application/support/SessionFixture.h"
#include "document/ExternalTool.h"
#include "model/support/TopologySupport.h"

namespace application {
namespace {

using document::DocumentError;
using document::DocumentErrorCode;

/// A default value of `Action`; actions that need a path get `path`.
template <typename Action>
gui::AppRequest MakeRequest(const model::InstancePath& path) {
  // The branch that does not apply is discarded at compile time, so Action{} is never instantiated
  // for a type that cannot be default constructed.
  if constexpr (std::is_default_constructible_v<Action>) {
    return Action{};
  } else {
    return Action{path};
  }
}

template <std::size_t... I>
std::vector<gui::AppRequest> MakeAll(const model::InstancePath& path, std::index_sequence<I...>) {
  // The pack expands in index order, so element i holds alternative i. KindOf and KeepsPrompt
  // depend on that match.
  return {MakeRequest<std::variant_alternative_t<I, gui::AppRequest>>(path)...};
}

/// One value of every alternative, in variant order; paths name `model`'s root.
std::vector<gui::AppRequest> AllRequests(const model::Model& model) {
  const model::InstancePath root = *model::InstancePath::Root(model);
  return MakeAll(root, std::make_index_sequence<std::variant_size_v<gui::AppRequest>>());
}

/// The access each request needs, written out from the request table.
AccessKind KindOf(std::size_t index) {
  // The cases are positions in the AppRequest variant, so inserting or reordering alternatives
  // shifts them and this table must change too. An index not listed is expected to need Editable,
  // the strictest kind in these tests.
  switch (index) {
    case 74:
    case 114: return AccessKind::Initialized;
    case 115: return AccessKind::Always;
    case 55:
    case 56: return AccessKind::DocumentReady;
    case 101: return AccessKind::Idle;
    case 22:
    case 23: return AccessKind::Ready;
    default: return AccessKind::Editable;
  }
}

// Applies to requests that pass the gate; a refused request leaves the prompt open whatever its
// index. Requests 74 and 114 need only Initialized, so they pass both during a load and after a
// failed rebuild and must leave the prompt open. Request 101 also passes in both states but must
// close it.
bool KeepsPrompt(std::size_t index) { return index == 71 || index == 73 || index == 74 || index == 114; }

const DocumentError kNotInitialized{DocumentErrorCode::kNotInitialized, "Session is not initialized"};
const DocumentError kUnavailable{DocumentErrorCode::kUnavailable, "Document is unavailable"};

/// A fresh session for one request, in the state a case asks for.
struct GateSession {
  RecordingPresenter presenter;
  InjectableBuilder builder;
  // Declared last because it is built from the presenter and the builder. Members are destroyed in
  // reverse order, so the session also goes before the two objects it was given.
  DocumentSession session{presenter, builder.Builder()};

  // A failed ASSERT returns only from this helper, not from the test that calls it, so the caller
  // runs on after the failure is recorded.
  void Start() {
    ASSERT_TRUE(session.Initialize().has_value());
    session.Update(800, 600, 1.0f);
  }

  /// A line in the root, selected, and the Make Component prompt opened for it.
  void OpenPrompt() {
    model::Model& model = session.GetModel();
    auto op = model.BeginOperation("Line");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(model.RootContext().AddEdge(*op, {0, 0, 0}, {1, 0, 0}, std::nullopt, model::FaceFill{}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
    // This frame lets the session rebuild for the committed edge before the edge is selected and
    // the prompt requested.
    session.Update(800, 600, 1.0f);
    ASSERT_TRUE(session.GetSelection().Add(model.RootContext().Edges().front()).has_value());
    ASSERT_TRUE(session.Execute(RequestMakeComponentAction{}).has_value());
    ASSERT_EQ(session.ComponentPrompt(), std::optional<std::string>("Component#1"));
  }
};

enum class GateState { BeforeInitialization, DuringLoad, AfterFailedRebuild };

struct GateCase {
  GateState state;
  const char* name;
};

class SessionGateTest : public ::testing::TestWithParam<GateCase> {
 protected:
  // Runs once for the whole suite, so the project file is shared by the cases. Only the DuringLoad
  // case opens it.
  static void SetUpTestSuite() {
    folder = std::make_unique<testing_support::TempDir>();
    model::Model empty = *MakeEmptyModel(model::UnitSettings{4, 3, true});
    WriteProjectAt(folder->Path() / "small.plen", empty, std::nullopt);
  }
  // Releases the folder when the suite ends instead of leaving it to the destruction of static
  // objects at program exit.
  static void TearDownTestSuite() { folder.reset(); }

  /// Whether `kind` passes in the case's state.
  static bool Passes(GateState state, AccessKind kind) {
    // A load refuses DocumentReady, Ready and Editable, while a failed rebuild refuses Editable
    // alone, because the document is still there and only editing is locked.
    switch (state) {
      case GateState::BeforeInitialization: return kind == AccessKind::Always;
      case GateState::DuringLoad:
        return kind == AccessKind::Always || kind == AccessKind::Initialized || kind == AccessKind::Idle;
      case GateState::AfterFailedRebuild: return kind != AccessKind::Editable;
    }
    return false;
  }

  static inline std::unique_ptr<testing_support::TempDir> folder;
};

TEST_P(SessionGateTest, EveryRequestMeetsItsAccessAndClosesThePromptOnlyWhenItPasses) {
  const GateState state = GetParam().state;
  // The paths in the requests name the root of this separate model, not of the session's own. A
  // request can therefore pass the gate and still fail in its own handling.
  const model::Model pathModel = *MakeEmptyModel(model::UnitSettings{});
  const std::vector<gui::AppRequest> requests = AllRequests(pathModel);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    // Each request gets a new session, since one that passes may change the state the next one is
    // meant to meet.
    GateSession s;
    bool promptOpen = false;
    if (state != GateState::BeforeInitialization) {
      s.Start();
      s.OpenPrompt();
      promptOpen = true;
    }
    if (state == GateState::DuringLoad) {
      // The line drawn by OpenPrompt leaves the document modified, so opening another one waits
      // for the answer given by the next call.
      ASSERT_TRUE(s.session.Open(folder->Path() / "small.plen").has_value());
      ASSERT_TRUE(s.session.ResolvePendingReplacement(true).has_value());  // the edit is discarded
      ASSERT_TRUE(s.session.IsLoading());  // stays pending until a frame takes it
    }
    if (state == GateState::AfterFailedRebuild) {
      // The failure is set only now because the frames in Start and OpenPrompt need a working
      // builder. The second committed line then forces a rebuild, which fails in Update and locks
      // editing.
      s.builder.failure = "out of memory";
      model::Model& model = s.session.GetModel();
      auto op = model.BeginOperation("Line");
      ASSERT_TRUE(op.has_value());
      ASSERT_TRUE(model.RootContext().AddEdge(*op, {0, 1, 0}, {1, 1, 0}, std::nullopt, model::FaceFill{}).has_value());
      ASSERT_TRUE(op->Commit().has_value());
      s.session.Update(800, 600, 1.0f);
      ASSERT_TRUE(s.session.Flags().editLocked);
    }

    const auto result = s.session.Execute(requests[i]);
    const bool passes = Passes(state, KindOf(i));
    if (!passes) {
      ASSERT_FALSE(result.has_value());
      // Comparing the whole error checks both code and message, and tells the state before
      // initialization from a session that is merely busy or locked.
      EXPECT_EQ(result.error(), state == GateState::BeforeInitialization ? kNotInitialized : kUnavailable);
      if (promptOpen) {
        EXPECT_TRUE(s.session.ComponentPrompt().has_value()) << "a refused request keeps the prompt";
      }
      continue;
    }
    // A request that passes the gate may still fail for its own reasons, so only the gate's two
    // errors are ruled out here.
    if (!result) {
      EXPECT_NE(result.error(), kUnavailable) << result.error().message;
      EXPECT_NE(result.error(), kNotInitialized) << result.error().message;
    }
    if (promptOpen && i != 71) {
      // Checked even when the request itself failed: passing the gate is what closes the prompt,
      // not succeeding.
      EXPECT_EQ(s.session.ComponentPrompt().has_value(), KeepsPrompt(i));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(States, SessionGateTest,
                         ::testing::Values(GateCase{GateState::BeforeInitialization, "BeforeInitialization"},
                                           GateCase{GateState::DuringLoad, "DuringLoad"},
                                           GateCase{GateState::AfterFailedRebuild, "AfterFailedRebuild"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A running session always holds a document, so the state without one is checked on its flags.
TEST(SessionGate, WithoutADocumentOnlyRequestsThatNeedNoDocumentPass) {
  const model::Model pathModel = *MakeEmptyModel(model::UnitSettings{});
  const std::vector<gui::AppRequest> requests = AllRequests(pathModel);
  SessionFlags flags;
  flags.initialized = true;
  flags.hasDocument = false;
  // Availability is computed from plain flags, so this state can be checked without building a
  // session.
  const SessionAvailability availability = ComputeSessionAvailability(flags);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const AccessKind kind = KindOf(i);
    // Ready passes without a document, while DocumentReady and Editable do not. During a load
    // Ready is refused as well, so the two states need separate tables.
    const bool passes = kind == AccessKind::Always || kind == AccessKind::Initialized || kind == AccessKind::Idle ||
                        kind == AccessKind::Ready;
    const auto checked = CheckSessionAccess(availability, RequiredAccess(requests[i]));
    EXPECT_EQ(checked.has_value(), passes) << "request " << i;
    // The second condition matters because reading error() from an expected that holds a value is
    // undefined. Such a mismatch has already been reported by the check above.
    if (!passes && !checked) {
      EXPECT_EQ(checked.error(), kUnavailable) << "request " << i;
    }
  }
}

class SessionExecuteTest : public SessionFixture {};

TEST_F(SessionExecuteTest, RequestsOfTheShellAndPluginsFailNamingTheRequestAndExitSucceeds) {
  // The message serves both as the expected text and as the label of a failing row.
  struct Row {
    gui::AppRequest request;
    std::string message;
  };
  const std::vector<Row> rows = {
      {RequestSaveAction{}, "Request save is handled by the application, not by the document session"},
      {ExportImageAction{}, "Export image is handled by the application, not by the document session"},
      {SetCustomShortcutsAction{}, "Set custom shortcuts is handled by the application, not by the document session"},
      {RunPluginCommandAction{}, "Run plugin command is handled by the plugin coordinator, not by the document session"},
      {SetPluginSurfaceOpenAction{},
       "Set plugin surface open is handled by the plugin coordinator, not by the document session"},
  };
  for (const Row& row : rows) {
    const auto result = session.Execute(row.request);
    ASSERT_FALSE(result.has_value()) << row.message;
    EXPECT_EQ(result.error(), (DocumentError{DocumentErrorCode::kInvalidArgument, row.message}));
  }
  EXPECT_TRUE(session.Execute(ExitAction{}).has_value());
}

struct Throwing {};

/// Throws when converted, so that the variant it is emplaced into loses its value.
struct ThrowingRename {
  operator RenameSceneAction() const { throw Throwing{}; }  // NOLINT(google-explicit-constructor)
};

TEST_F(SessionExecuteTest, ARequestWithoutAValueIsAnErrorNotAnException) {
  gui::AppRequest request = UndoAction{};
  try {
    // An exception while emplace builds the new value can leave the variant with no value, but the
    // standard does not promise it. The ASSERT below therefore confirms the setup before the
    // session is tried.
    request.emplace<RenameSceneAction>(ThrowingRename{});
  } catch (const Throwing&) {
  }
  ASSERT_TRUE(request.valueless_by_exception());
  // A default expected<void> counts as success, so the failure checked below can only come from
  // Execute.
  std::expected<void, DocumentError> result;
  // Visiting a valueless variant throws std::bad_variant_access, so Execute has to turn this state
  // into an error itself.
  EXPECT_NO_THROW(result = session.Execute(request));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, DocumentErrorCode::kInvalidArgument);
}

TEST_F(SessionExecuteTest, ThePromptSurvivesADialogPreviewAndClosesOnSelectAll) {
  AddEdge({0, 0, 0}, {1, 0, 0});
  Frame();
  ASSERT_TRUE(session.GetSelection().Add(session.GetModel().RootContext().Edges().front()).has_value());
  ASSERT_TRUE(session.Execute(RequestMakeComponentAction{}).has_value());
  ASSERT_EQ(session.ComponentPrompt(), std::optional<std::string>("Component#1"));
  // The preview is a request that passes and still leaves the prompt open. It is also tied to the
  // current model's id, checked below.
  ASSERT_TRUE(session.Execute(SetDialogPreviewAction{DivisionPreview{4}}).has_value());
  EXPECT_TRUE(session.ComponentPrompt().has_value());
  EXPECT_EQ(session.DialogPreviewModelId(), session.GetModel().GetId());
  (void)session.Execute(SelectAllAction{});
  EXPECT_FALSE(session.ComponentPrompt().has_value());
}

TEST_F(SessionExecuteTest, UndoAndRedoStepThroughNamedOperationsAndTheSavedRevision) {
  testing_support::TempDir folder;
  auto dump = [&] { return model::topology_testing::LiveDump(*session.GetModel().State()); };
  // states[0] is the model before any line and states[i] the model after "Line i", so undoing step
  // n must give states[n - 1].
  std::vector<std::string> states{dump()};
  for (int i = 1; i <= 3; ++i) {
    AddEdge({0, double(i), 0}, {1, double(i), 0}, "Line " + std::to_string(i));
    Frame();
    states.push_back(dump());
    if (i == 2) {
      // Saving after the second line makes states[2] the saved revision; the third line then makes
      // the document modified again.
      ASSERT_TRUE(session.Save(folder.Path() / "saved.plen").has_value());
    }
  }
  ASSERT_TRUE(session.IsModified());

  const model::Model& model = session.GetModel();
  for (int step = 3; step >= 1; --step) {
    ASSERT_EQ(model.GetUndoName(), std::optional<std::string>("Line " + std::to_string(step)));
    ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
    EXPECT_EQ(dump(), states[step - 1]);
    EXPECT_EQ(model.GetRedoName(), std::optional<std::string>("Line " + std::to_string(step)));
    EXPECT_EQ(session.IsModified(), step - 1 != 2) << "unmodified exactly at the saved revision";
    // No frame runs between the undo and this check, so Execute itself must have presented the new
    // scene.
    EXPECT_EQ(session.PresentedScene()->modelRevision, model.GetRevision()) << "the scene follows each step";
  }
  const auto nothing = session.Execute(UndoAction{});
  ASSERT_FALSE(nothing.has_value());
  // Through the session the message covers either direction; calling UndoOrRedo directly, below,
  // gives the one that says "undo".
  EXPECT_EQ(nothing.error(), (DocumentError{DocumentErrorCode::kFailed,
                                            "There is no model operation in that history direction"}));
  // The body on its own names the direction.
  const auto body = UndoOrRedo(session.GetModel(), HistoryDirection::Undo);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().message, "There is no model operation to undo");

  for (int step = 1; step <= 2; ++step) {
    ASSERT_TRUE(session.Execute(RedoAction{}).has_value());
    EXPECT_EQ(dump(), states[step]);
    EXPECT_EQ(model.GetUndoName(), std::optional<std::string>("Line " + std::to_string(step)));
    EXPECT_EQ(session.IsModified(), step != 2);
  }
  EXPECT_EQ(model.GetRedoName(), std::optional<std::string>("Line 3"));
}

TEST_F(SessionExecuteTest, ChangingTheModelUnitsToTheCurrentOnesLeavesNoUndoStep) {
  const model::UnitSettings current = session.GetModel().UnitSettings();
  // The request succeeds although nothing changes. The missing undo name below shows that no
  // operation was recorded for it.
  ASSERT_TRUE(session.Execute(SetUnitSettingsAction{current}).has_value());
  EXPECT_FALSE(session.GetModel().GetUndoName().has_value());

  model::UnitSettings other = current;
  // Flipping one field is enough to make the settings differ, so this request must record a step,
  // and undoing it must bring back the old value.
  other.show_suffix = !other.show_suffix;
  ASSERT_TRUE(session.Execute(SetUnitSettingsAction{other}).has_value());
  EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Change model units"));
  ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
  EXPECT_EQ(session.GetModel().UnitSettings(), current);

  model::UnitSettings invalid = current;
  // Seven decimals are out of range. Both requests must report that as an error, whereas the
  // session's SetNewModelUnits method ignores such a value without one.
  invalid.decimals = 7;
  EXPECT_EQ(session.Execute(SetUnitSettingsAction{invalid}).error(),
            (DocumentError{DocumentErrorCode::kFailed, "Invalid unit settings"}));
  EXPECT_EQ(session.Execute(SetNewModelUnitsAction{invalid}).error(),
            (DocumentError{DocumentErrorCode::kFailed, "Invalid unit settings"}));
}

}  // namespace
}  // namespace application
