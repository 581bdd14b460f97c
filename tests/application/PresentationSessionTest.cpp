// The session's presentation state and view model: the defaults before initialisation, the
// title of new, opened, edited and oddly named documents, the selection texts, a failed tool
// event standing in for the prompt, and a selection replaced by a frame with as many changes.
#include <gtest/gtest.h>

#include <string>

#include "app/support/BoxProject.h"
#include "application/PresentationBuilder.h"
#include "application/support/PresentationSupport.h"
#include "application/support/SessionFixture.h"
#include "application/support/ViewportInputs.h"
#include "support/ScratchFolder.h"

namespace application {
namespace {

using Kind = ViewportInputKind;
using testing::Describe;
using testing::Key;
using testing::Pointer;

TEST(PresentationBeforeInitTest, DefaultsAndEveryCommandOff) {
  RecordingPresenter presenter;
  DocumentSession session(presenter);
  session.SetNewModelUnits({2, 1, false});
  const ViewModel model = session.BuildViewModel();
  const PresentationState& state = model.presentation;
  EXPECT_EQ(state.contextPathText, "Model");
  EXPECT_EQ(state.selectionSummary, "");
  EXPECT_EQ(state.modelId, 0u);
  EXPECT_EQ(state.windowTitle, "Plenora");
  EXPECT_EQ(state.newModelUnits, (model::UnitSettings{2, 1, false}));
  // Everything else as a fresh record holds it, the session's own paint colour and units aside.
  PresentationState expected;
  expected.paintColor = PaintSettings::kInitialColor;
  expected.newModelUnits = {2, 1, false};
  EXPECT_EQ(Describe(state), Describe(expected));
  EXPECT_EQ(model.frame.model_id, 0u);
}

class PresentationSessionTest : public SessionFixture {
 protected:
  void Send(const ViewportInput& input, std::int32_t width = kWidth, std::int32_t height = kHeight) {
    session.HandleViewportInput(input, kCaptureNone, width, height, 1.0f);
  }
  std::filesystem::path WriteBox(const std::string& name) {
    const std::filesystem::path path = scratch.path() / name;
    app_testing::WriteProjectAt(path, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                                model::Camera({0, -6, 1}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
    return path;
  }
  void OpenFile(const std::filesystem::path& path) {
    ASSERT_TRUE(session.Open(path).has_value());
    ASSERT_TRUE(FinishLoad());
  }
  testing_support::ScratchFolder scratch{"presentation-session"};
};

TEST_F(PresentationSessionTest, NewDocumentTitleGainsTheModifiedMark) {
  ViewModel before = session.BuildViewModel();
  EXPECT_EQ(before.presentation.windowTitle, "Plenora");
  EXPECT_FALSE(before.presentation.modified);
  EXPECT_TRUE(before.presentation.hasDocument);
  EXPECT_TRUE(before.presentation.sessionEditable);
  EXPECT_EQ(before.presentation.modelId, session.GetModel().GetId());
  EXPECT_FALSE(before.presentation.canUndo);
  AddEdge({0, 0, 0}, {1, 0, 0});
  Frame();
  const PresentationState after = session.GetPresentationState();
  EXPECT_EQ(after.windowTitle, "Plenora *");
  EXPECT_TRUE(after.canUndo);
  EXPECT_EQ(after.undoName, "Line");
  EXPECT_EQ(after.undoCount, 1u);
  EXPECT_EQ(after.historyLimits.entries, 500u);
}

TEST_F(PresentationSessionTest, OpenedFileNamesTheTitleAndAPaintClickMarksIt) {
  OpenFile(WriteBox("box.plen"));
  EXPECT_EQ(session.GetPresentationState().windowTitle, "Plenora - box.plen");
  EXPECT_EQ(session.GetPresentationState().documentFileName, "box.plen");
  Send(Pointer(Kind::MouseEnter, 400, 300));
  Send(Key(ViewportKey::B));
  Send(Pointer(Kind::MouseDown, 400, 300, ViewportButton::Left));
  Send(Pointer(Kind::MouseUp, 400, 300, ViewportButton::Left));
  Frame();
  const PresentationState state = session.BuildViewModel().presentation;
  EXPECT_EQ(state.windowTitle, "Plenora - box.plen *");
  EXPECT_TRUE(state.paintToolActive);
  EXPECT_EQ(state.toolLabel, "Paint");
}

TEST_F(PresentationSessionTest, FileNameThatIsNotUtf8IsShownWithReplacementCharacters) {
  const std::filesystem::path path = WriteBox("b\xFF\xFEx.plen");
  ASSERT_TRUE(session.Open(path).has_value());
  // While it loads the loading name is already valid text.
  const PresentationState loading = session.GetPresentationState();
  if (loading.loading) EXPECT_EQ(loading.loadingFileName, "b\xEF\xBF\xBD\xEF\xBF\xBDx.plen");
  ASSERT_TRUE(FinishLoad());
  const PresentationState state = session.GetPresentationState();
  EXPECT_EQ(state.documentFileName, "b\xEF\xBF\xBD\xEF\xBF\xBDx.plen");
  EXPECT_EQ(state.windowTitle, "Plenora - b\xEF\xBF\xBD\xEF\xBF\xBDx.plen");
  EXPECT_EQ(ToValidUtf8(state.windowTitle), state.windowTitle);
}

TEST_F(PresentationSessionTest, SelectionTextsFollowSelectAllAndTheEditPath) {
  OpenFile(WriteBox("box.plen"));
  Send(Pointer(Kind::MouseEnter, 400, 300));
  ASSERT_TRUE(session.Execute(SelectAllAction{}).has_value());
  const PresentationState state = session.GetPresentationState();
  EXPECT_EQ(state.selectionSummary, "6 faces, 12 edges");
  EXPECT_EQ(state.contextPathText, "Model");
  EXPECT_TRUE(state.hasSelection);
  EXPECT_TRUE(state.canZoomSelection);
  EXPECT_TRUE(state.holdsFace);
  EXPECT_TRUE(state.canMakeFaces);
  ASSERT_TRUE(state.activeContext.selection != nullptr);
  EXPECT_EQ(state.activeContext.selection->Elements().size(), 18u);
  // The copy is the state's own: clearing the document's selection leaves it alone.
  session.GetSelection().Clear();
  EXPECT_EQ(state.activeContext.selection->Elements().size(), 18u);
  EXPECT_EQ(session.GetPresentationState().selectionSummary, "");
}

TEST_F(PresentationSessionTest, FailedToolEventIsThePromptUntilTheNextPress) {
  OpenFile(WriteBox("box.plen"));
  Send(Pointer(Kind::MouseEnter, 400, 300));
  const std::string prompt = session.GetPresentationState().guidance.prompt;
  // A view without size has no pick ray, so the wheel zoom fails.
  ViewportInput wheel = Pointer(Kind::MouseScroll, 0, 0);
  wheel.scroll_y = 1.0f;
  Send(wheel, 0, 0);
  ASSERT_FALSE(session.ToolText().empty());
  const PresentationState failed = session.GetPresentationState();
  EXPECT_EQ(failed.guidance.prompt, session.ToolText());
  EXPECT_EQ(failed.guidance.message, session.ToolText());
  EXPECT_TRUE(failed.guidance.warning);
  Send(Key(ViewportKey::Space));
  const PresentationState pressed = session.GetPresentationState();
  EXPECT_NE(pressed.guidance.prompt, session.ToolText());
  EXPECT_FALSE(pressed.guidance.warning);
  EXPECT_EQ(pressed.guidance.prompt, prompt);
}

}  // namespace
}  // namespace application
