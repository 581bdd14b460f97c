// The session's presentation state and view model: the defaults before initialisation, the
// title of new, opened, edited and oddly named documents, the selection texts, a failed tool
// event standing in for the prompt, a selection replaced by a frame with as many changes, and
// the value box's preview or refusal of a typed value in the tools that take one.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/support/BoxProject.h"
#include "application/PresentationBuilder.h"
#include "application/support/PresentationSupport.h"
#include "application/support/SessionFixture.h"
#include "application/support/ViewportInputs.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "tools/ExtrudeTool.h"
#include "tools/LineTool.h"
#include "tools/RadialDrawingTool.h"
#include "tools/RectangleTool.h"
#include "viewport/View.h"
#include "support/ScratchFolder.h"

namespace application {
namespace {

using Kind = ViewportInputKind;
using testing::Describe;
using testing::Key;
using testing::Pointer;

// The session is used without being initialised; only the new-model units are set beforehand.
// BuildViewModel must still give a complete record here, with model id 0 in both the presentation
// and the frame.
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
  // These two fields must be copied in by hand because the session fills them itself, while a
  // default-built PresentationState does not. A new field that the session fills before
  // initialisation, and that Describe prints, needs its line here too.
  expected.paintColor = PaintSettings::kInitialColor;
  expected.newModelUnits = {2, 1, false};
  EXPECT_EQ(Describe(state), Describe(expected));
  EXPECT_EQ(model.frame.model_id, 0u);
}

class PresentationSessionTest : public SessionFixture {
 protected:
  // Each event carries the viewport size, so a test can pass 0 by 0 for a single event without
  // disturbing the ones after it. Capture is none and the scale is 1.0 throughout.
  void Send(const ViewportInput& input, std::int32_t width = kWidth, std::int32_t height = kHeight) {
    session.HandleViewportInput(input, kCaptureNone, width, height, 1.0f);
  }
  std::filesystem::path WriteBox(const std::string& name) {
    const std::filesystem::path path = scratch.path() / name;
    // The box is a unit cube centred on the origin and the camera looks straight at that origin
    // from 6 units to the south. The paint test relies on this placement, since its click at 400,
    // 300 has to land on a face.
    app_testing::WriteProjectAt(path, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                                model::Camera({0, -6, 1}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
    return path;
  }
  // Open only starts the load, and FinishLoad carries it through. A failed ASSERT returns from
  // this helper alone, so the calling test goes on to its own checks.
  void OpenFile(const std::filesystem::path& path) {
    ASSERT_TRUE(session.Open(path).has_value());
    ASSERT_TRUE(FinishLoad());
  }
  // GoogleTest builds a new fixture object for each test, so files written by one test are not
  // seen by another.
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
  // One edge makes one undo step, named "Line". With no file name to show, the title goes from
  // "Plenora" straight to "Plenora *".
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
  // The enter event comes first so that the pointer is over the view when the key and the press
  // arrive. Press and release share one pixel, which makes this a click and not a drag.
  Send(Pointer(Kind::MouseEnter, 400, 300));
  Send(Key(ViewportKey::B));
  Send(Pointer(Kind::MouseDown, 400, 300, ViewportButton::Left));
  Send(Pointer(Kind::MouseUp, 400, 300, ViewportButton::Left));
  Frame();
  const PresentationState state = session.BuildViewModel().presentation;
  // The mark follows the file name, so a modified title reads product, dash, name, then star. Only
  // the paint click can have caused it, as opening alone gave the same title without the star.
  EXPECT_EQ(state.windowTitle, "Plenora - box.plen *");
  EXPECT_TRUE(state.paintToolActive);
  EXPECT_EQ(state.toolLabel, "Paint");
}

TEST_F(PresentationSessionTest, FileNameThatIsNotUtf8IsShownWithReplacementCharacters) {
  // The bytes FF and FE never occur in UTF-8. The hex escape ends at "x" because that is no hex
  // digit; a letter from a to f there would be swallowed into the escape and change the name.
  const std::filesystem::path path = WriteBox("b\xFF\xFEx.plen");
  ASSERT_TRUE(session.Open(path).has_value());
  // While it loads the loading name is already valid text.
  const PresentationState loading = session.GetPresentationState();
  // The load may already be over by the time the state is read, so the loading name is checked
  // only while the flag is set. Each bad byte becomes its own U+FFFD, written EF BF BD, hence two
  // of them between "b" and "x".
  if (loading.loading) EXPECT_EQ(loading.loadingFileName, "b\xEF\xBF\xBD\xEF\xBF\xBDx.plen");
  ASSERT_TRUE(FinishLoad());
  const PresentationState state = session.GetPresentationState();
  EXPECT_EQ(state.documentFileName, "b\xEF\xBF\xBD\xEF\xBF\xBDx.plen");
  EXPECT_EQ(state.windowTitle, "Plenora - b\xEF\xBF\xBD\xEF\xBF\xBDx.plen");
  // Converting text that is already valid leaves it unchanged, so equality here shows that the
  // whole title is valid UTF-8.
  EXPECT_EQ(ToValidUtf8(state.windowTitle), state.windowTitle);
}

TEST_F(PresentationSessionTest, SelectionTextsFollowSelectAllAndTheEditPath) {
  OpenFile(WriteBox("box.plen"));
  Send(Pointer(Kind::MouseEnter, 400, 300));
  ASSERT_TRUE(session.Execute(SelectAllAction{}).has_value());
  const PresentationState state = session.GetPresentationState();
  // A box has 6 faces and 12 edges, which also gives the 18 elements counted below.
  EXPECT_EQ(state.selectionSummary, "6 faces, 12 edges");
  EXPECT_EQ(state.contextPathText, "Model");
  EXPECT_TRUE(state.hasSelection);
  EXPECT_TRUE(state.canZoomSelection);
  EXPECT_TRUE(state.holdsFace);
  EXPECT_TRUE(state.canMakeFaces);
  // This is an ASSERT because the next line dereferences the pointer.
  ASSERT_TRUE(state.activeContext.selection != nullptr);
  EXPECT_EQ(state.activeContext.selection->Elements().size(), 18u);
  // The copy is the state's own: clearing the document's selection leaves it alone.
  session.GetSelection().Clear();
  EXPECT_EQ(state.activeContext.selection->Elements().size(), 18u);
  // A newly built state reads the live selection, so its summary is empty while the older state
  // still holds 18 elements.
  EXPECT_EQ(session.GetPresentationState().selectionSummary, "");
}

TEST_F(PresentationSessionTest, FailedToolEventIsThePromptUntilTheNextPress) {
  OpenFile(WriteBox("box.plen"));
  Send(Pointer(Kind::MouseEnter, 400, 300));
  // Kept for the last check: once the failure is dismissed, the prompt must return to exactly this
  // text.
  const std::string prompt = session.GetPresentationState().guidance.prompt;
  // A view without size has no pick ray, so the wheel zoom fails.
  ViewportInput wheel = Pointer(Kind::MouseScroll, 0, 0);
  wheel.scroll_y = 1.0f;
  Send(wheel, 0, 0);
  // An empty tool text would let the two equality checks below pass without any failure message
  // being shown, so the test stops here in that case.
  ASSERT_FALSE(session.ToolText().empty());
  const PresentationState failed = session.GetPresentationState();
  EXPECT_EQ(failed.guidance.prompt, session.ToolText());
  EXPECT_EQ(failed.guidance.message, session.ToolText());
  EXPECT_TRUE(failed.guidance.warning);
  // Any press that leaves the active tool and its stage alone would serve, since the prompt is
  // compared with the one read after opening.
  Send(Key(ViewportKey::Space));
  const PresentationState pressed = session.GetPresentationState();
  EXPECT_NE(pressed.guidance.prompt, session.ToolText());
  EXPECT_FALSE(pressed.guidance.warning);
  EXPECT_EQ(pressed.guidance.prompt, prompt);
}

/// An empty model seen from above and a little to the south.
class ValueBoxSessionTest : public PresentationSessionTest {
 protected:
  // The base set-up runs before anything touches the session. The camera looks down at an angle on
  // the plane z = 0, so the ground points used by the test project onto the screen.
  void SetUp() override {
    PresentationSessionTest::SetUp();
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 1, 0, {});
    auto empty = builder.Finish();
    ASSERT_TRUE(empty.has_value());
    const std::filesystem::path path = scratch.path() / "empty.plen";
    app_testing::WriteProjectAt(path, *empty, model::Camera({2, -12, 14}, {2, 1, 0}, {0, 0, 1}, true, 45.0));
    OpenFile(path);
    Send(Pointer(Kind::MouseEnter, 400, 300));
  }
  cgmath::Point2<float> Screen(const cgmath::Point3<double>& p) {
    // The projection can fail, and ASSERT cannot be used in a function that returns a value. The
    // failure is therefore recorded with EXPECT and a zero point stands in for the result.
    const std::optional<cgmath::Point2<float>> screen = session.View().ProjectToScreen(p);
    EXPECT_TRUE(screen.has_value());
    return screen.value_or(cgmath::Point2<float>{});
  }
  // Tests name points in model space and this turns them into pixels through the current view, so
  // the steps stay readable if the camera or viewport size changes.
  void PointAt(const cgmath::Point3<double>& p) {
    const cgmath::Point2<float> s = Screen(p);
    Send(Pointer(Kind::MouseMove, s.x, s.y));
    Frame();
  }
  // The move and its frame come before the press, so the tool has already seen the pointer at this
  // point when the button goes down.
  void ClickAt(const cgmath::Point3<double>& p) {
    PointAt(p);
    const cgmath::Point2<float> s = Screen(p);
    Send(Pointer(Kind::MouseDown, s.x, s.y, ViewportButton::Left));
    Send(Pointer(Kind::MouseUp, s.x, s.y, ViewportButton::Left));
    Frame();
  }
  void Type(std::string_view text) {
    // One Character event is sent per byte, which suits the ASCII values typed here. The cast to
    // unsigned char keeps a byte above 127 from turning into a huge code through sign extension.
    for (const char c : text) {
      ViewportInput input;
      input.kind = Kind::Character;
      input.character = static_cast<unsigned char>(c);
      Send(input);
    }
    Frame();
  }
  // The count is in key presses, one per typed character, so it has to match the length of the
  // text still in the box.
  void Erase(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      Send(Key(ViewportKey::Backspace));
      Send(Key(ViewportKey::Backspace, Kind::KeyUp));
    }
    Frame();
  }
  void Enter() {
    Send(Key(ViewportKey::Enter));
    Send(Key(ViewportKey::Enter, Kind::KeyUp));
    Frame();
  }
  /// Types each text, reads the value box, and erases the text again.
  struct Typed {
    std::string text;
    // In the rows and checks below, 3 goes with a refused value, 2 with a typed value that is
    // accepted or still incomplete, and 1 with the applied value shown after Enter.
    std::uint32_t state;
    std::string suffix;
  };
  void ExpectBoxes(const std::vector<Typed>& rows) {
    for (const Typed& row : rows) {
      SCOPED_TRACE(row.text);
      Type(row.text);
      const PresentationState state = session.GetPresentationState();
      EXPECT_EQ(state.valueText, row.text);
      EXPECT_EQ(state.valueBoxState, row.state);
      EXPECT_EQ(state.valueSuffix, row.suffix);
      EXPECT_EQ(state.valueMessage, row.suffix);
      // Erasing leaves the box empty for the next row. Without it "4m" would be appended to "4mx"
      // and the rows would depend on each other.
      Erase(row.text.size());
    }
  }
};

TEST_F(ValueBoxSessionTest, EachToolsTypedValueShowsItsPreviewOrRefusalAfterTheValue) {
  // Rectangle: a first corner at the origin, the pointer in the +x, +y quadrant.
  ASSERT_TRUE(session.Execute(SelectToolAction{tools::RectangleTool::kId}).has_value());
  ClickAt({0, 0, 0});
  // The pointer only sets the direction from the first corner. The typed 4 by 3 replaces the 3 by
  // 2 under the pointer, so the rectangle runs from (0, 0) to (4, 3).
  PointAt({3, 2, 0});
  ExpectBoxes({{"4mx", 3, "Not a width, depth"},
               {"4m", 2, "Add a comma, then the depth"},
               {"4m,3m", 2, "→ 4.000 m × 3.000 m"}});
  Type("4mx");
  // Enter on a refused value keeps the text in the box, which is why exactly three characters are
  // erased before the good size is typed.
  Enter();
  EXPECT_EQ(session.GetPresentationState().undoName, "") << "a refused size makes nothing";
  Erase(3);
  Type("4m,3m");
  Enter();
  PresentationState made = session.GetPresentationState();
  EXPECT_EQ(made.undoName, "Draw rectangle");
  EXPECT_EQ(made.valueBoxState, 1u);
  EXPECT_EQ(made.valueText, "4.000 m, 3.000 m") << "the size made";
  EXPECT_EQ(made.valueSuffix, "");

  // Line: from a point beside the rectangle.
  ASSERT_TRUE(session.Execute(SelectToolAction{tools::LineTool::kId}).has_value());
  ClickAt({-2, -2, 0});
  PointAt({-1, -2, 0});
  ExpectBoxes({{"0", 3, "Not a positive length"}, {"2m", 2, "→ 2.000 m"}});
  // No Enter was pressed, so the line existed only as a preview. Escape drops it before the next
  // tool is chosen.
  Send(Key(ViewportKey::Escape));

  // Circle: a centre, and the pointer setting the plane.
  ASSERT_TRUE(session.Execute(SelectToolAction{tools::CircleTool::kId}).has_value());
  ClickAt({-4, 4, 0});
  PointAt({-3, 4, 0});
  ExpectBoxes({{"1m", 2, "→ 1.000 m"}, {"1q", 3, "Not a positive length"}});
  Send(Key(ViewportKey::Escape));

  // Extrude: the rectangle's face, clicked at its centre.
  ASSERT_TRUE(session.Execute(SelectToolAction{tools::ExtrudeTool::kId}).has_value());
  // The rectangle spans 0 to 4 and 0 to 3, so its centre is (4 / 2, 3 / 2) = (2, 1.5). Changing
  // the typed size above means changing this point.
  ClickAt({2, 1.5, 0});
  ExpectBoxes({{"2q", 3, "Not a length"}, {"2.5m", 2, "→ 2.500 m"}});
  // The rows above were typed and erased without Enter, so this is the first distance to be
  // applied.
  Type("2.5m");
  Enter();
  made = session.GetPresentationState();
  EXPECT_EQ(made.undoName, "Extrude");
  EXPECT_EQ(made.valueBoxState, 1u);
  EXPECT_EQ(made.valueText, "2.500 m") << "the distance applied, not the examples";
  EXPECT_EQ(made.valueSuffix, "");
}

}  // namespace
}  // namespace application
