// The Import Options and 3D Text dialogs drawn alone: the questions each format asks, the
// soften angle in degrees, answers remembered only once confirmed; the 3D text's checks, its
// preview point and the settings kept between uses.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <numbers>

#include "application/MeshImport.h"
#include "gui/ImportOptionsDialog.h"
#include "gui/Text3dDialog.h"
#include "support/GuiHarness.h"
#include "support/OutlinerModels.h"

namespace {

using gui_test::kKeyEnter;
using gui_test::kKeyEscape;
using gui_test::Only;

constexpr double kDegree = std::numbers::pi / 180.0;

// The key fills the first two members and also picks the defaults. The fifth member is true as
// soon as units or axis is asked, so a format that asks neither gets false there.
gui::ImportPrompt Prompt(const char* key, bool units, bool axis) {
  return {key, key, units, axis, units || axis, application::DefaultImportOptions(key)};
}

struct ImportOptionsFixture : ::testing::Test, gui_test::WindowDriver {
  gui::ImImportOptionsDialog dialog;

  ImportOptionsFixture() {
    // The callback captures this and draws the fixture's own dialog, so the answers a test gives
    // on screen can be read back through dialog.Options().
    Draw([this](std::vector<gui::AppRequest>& requests) { dialog.Draw(requests); });
  }
  void Open(const char* file, gui::ImportPrompt prompt) {
    dialog.Open(file, std::move(prompt));
    (void)Frames(2);
    // A fatal assertion in a helper leaves just the helper, and the test body carries on after it.
    // The failure is still recorded.
    ASSERT_TRUE(dialog.IsOpen());
  }
  std::vector<application::ImportFileAction> Import() {
    // The result is narrowed to import actions, so a test that expects one element is counting
    // import requests and not whatever else the click produced.
    return Only<application::ImportFileAction>(ClickLast("Import"));
  }
  /// Types a value into the soften slider (Ctrl+click makes it a text field).
  void TypeAngle(std::string_view degrees) {
    const auto slider = gui_test::ItemsLabelled("Soften edges under");
    // Stops before slider[0] is read when the slider is missing, and refuses an ambiguous match
    // when the label occurs twice.
    ASSERT_EQ(slider.size(), 1u);
    (void)Mouse(slider[0].Centre(), platform::MouseButton::Left, platform::kModifierControl);
    Retype(degrees);
    (void)PressKey(kKeyEnter);
  }
};

TEST_F(ImportOptionsFixture, OnlyTheQuestionsOfTheFormatShowAndTheRequestCarriesTheRest) {
  struct Case {
    gui::ImportPrompt prompt;
    bool units;
    bool axis;
  };
  gui::ImportPrompt axesOnly = Prompt("ply", false, true);
  // Prompt() turns the surface questions on when either flag is set, and here axis is true. They
  // are switched off by hand to get a format that asks about the axes alone.
  axesOnly.asksSurface = false;
  // The three cases use different format keys. Confirmed answers are kept per format, so the
  // import that ends one case can't change what the next one starts with.
  const Case cases[] = {
      {Prompt("stl", true, true), true, true}, {Prompt("3ds", true, false), true, false}, {axesOnly, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt.key);
    Open("/models/part.bin", c.prompt);
    EXPECT_EQ(gui_test::HasWidget(gui::ImImportOptionsDialog::kTitle, "Units"), c.units);
    EXPECT_EQ(!gui_test::ItemsLabelled("Y axis points up").empty(), c.axis);
    EXPECT_EQ(!gui_test::ItemsLabelled("Merge coplanar faces").empty(), c.prompt.asksSurface);
    EXPECT_EQ(!gui_test::ItemsLabelled("Soften edges under").empty(), c.prompt.asksSurface);
    // The drawn text is compared without its spaces, here and in the 3D text tests below. Finding
    // the two words side by side also shows that the folder isn't put in front of the file name.
    EXPECT_NE(gui_test::DrawnText(gui::ImImportOptionsDialog::kTitle).find("Importingpart.bin"), std::string::npos);
    const auto sent = Import();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, std::filesystem::path("/models/part.bin"));
    // The request must equal the full set of defaults, including the options whose question was
    // not shown in this case.
    EXPECT_EQ(sent[0].options, c.prompt.defaults);
    EXPECT_FALSE(dialog.IsOpen());
  }
}

TEST_F(ImportOptionsFixture, TheSoftenAngleShowsInWholeDegreesAndIsClampedTo90) {
  Open("/models/part.stl", Prompt("stl", true, true));
  ASSERT_NEAR(dialog.Options().softenAngle, 0.4363, 1e-4);
  // 0.4363 radians is 25 degrees, and the bytes C2 B0 are the degree sign in UTF-8. The stored
  // value is in radians while the text shows degrees.
  EXPECT_NE(gui_test::DrawnText(gui::ImImportOptionsDialog::kTitle).find("25\xC2\xB0"), std::string::npos);
  struct Case {
    const char* typed;
    double radians;
  };
  // 30 degrees is 0.5236 radians, 120 is held at 90 degrees (about 1.5708), and 0 is accepted as
  // it stands. The tolerance of 1e-4 is far below one degree, which is about 0.0175.
  for (const Case& c : {Case{"30", 0.5236}, Case{"120", 90 * kDegree}, Case{"0", 0.0}}) {
    SCOPED_TRACE(c.typed);
    TypeAngle(c.typed);
    EXPECT_NEAR(dialog.Options().softenAngle, c.radians, 1e-4);
  }
}

TEST_F(ImportOptionsFixture, AnswersAreRememberedPerFormatOnlyOnceConfirmed) {
  const application::ImportOptions defaults = application::DefaultImportOptions("stl");
  Open("/models/a.stl", Prompt("stl", true, true));
  (void)ClickItem("Y axis points up");
  // Proves that the click really changed an answer. Without this, the comparison with the defaults
  // after the cancel would pass even if nothing had been clicked.
  EXPECT_NE(dialog.Options().axes, defaults.axes);
  (void)ClickLast("Cancel");
  EXPECT_FALSE(dialog.IsOpen());

  Open("/models/b.stl", Prompt("stl", true, true));
  EXPECT_EQ(dialog.Options(), defaults) << "a cancelled answer is not kept";
  (void)ClickWidget(gui::ImImportOptionsDialog::kTitle, "Units");
  (void)ClickItem("Inches");
  (void)ClickItem("Y axis points up");
  const auto sent = Only<application::ImportFileAction>(PressKey(kKeyEnter));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].options.unit, static_cast<std::uint32_t>(application::ImportUnit::Inches));
  // One click is enough because the dialog started from the defaults again. Had the cancelled
  // click been kept, this second click would have turned the option back off.
  EXPECT_EQ(sent[0].options.axes, application::kImportYAxisUp) << "STL starts with the axes kept";

  Open("/models/c.stl", Prompt("stl", true, true));
  EXPECT_EQ(dialog.Options(), sent[0].options) << "the second file of the format starts with the answers";
  // The STL dialog is still open here and was neither confirmed nor cancelled. Opening the next
  // file replaces its prompt, and the answers kept for STL must not show up under OBJ.
  Open("/models/d.obj", Prompt("obj", true, true));
  EXPECT_EQ(dialog.Options(), application::DefaultImportOptions("obj")) << "another format keeps its defaults";
  EXPECT_TRUE(Only<application::ImportFileAction>(PressKey(kKeyEscape)).empty());
}

// --- 3D Text --------------------------------------------------------------------------------

struct Text3dFixture : ::testing::Test, gui_test::WindowDriver {
  gui::ImText3dDialog dialog;
  // The model holds one group in its root, which OpenOn() and the preview test reach as
  // Groups()[0].
  model::Model model = [] {
    model::ModelBuilder b = gui_test::NewBuilder();
    (void)gui_test::AddGroup(b, b.RootContext(), "Lettering");
    return gui_test::Finish(b);
  }();

  Text3dFixture() {
    Draw([this](std::vector<gui::AppRequest>& requests) {
      dialog.Draw(model.UnitSettings(), requests, ImVec2{20, 20});
    });
  }
  void OpenNew() {
    dialog.OpenNew();
    (void)Frames(2);
    ASSERT_TRUE(dialog.IsOpen());
  }
  void OpenOn(application::Text3dPreview settings) {
    dialog.Open(model.RootContext().Groups()[0], settings, false);
    (void)Frames(2);
    ASSERT_TRUE(dialog.IsOpen());
  }
  [[nodiscard]] bool Disabled(const char* button) const {
    // The last match is used, as with ClickLast(). A button that was not drawn counts as not
    // disabled.
    const auto items = gui_test::ItemsLabelled(button);
    return !items.empty() && items.back().disabled;
  }
  [[nodiscard]] std::string Shown() const { return gui_test::DrawnText(gui::ImText3dDialog::kTitle); }
  /// Empties the focused text field: its end, then one Backspace per character.
  void ClearText() {
    (void)PressKey(gui_test::kKeyEnd);
    // The count is taken once, before the first key press, because the text shrinks as the loop
    // runs. It is a count of bytes, which equals the characters for plain ASCII: "Text" takes four
    // presses.
    for (std::size_t i = dialog.Settings().text.size(); i > 0; --i) (void)PressKey(gui_test::kKeyBackspace);
  }
};

TEST_F(Text3dFixture, BlankTextOrAnUnlistedFontDisablesPlacingAndThePreview) {
  OpenNew();
  EXPECT_FALSE(Disabled("Place"));
  EXPECT_TRUE(dialog.TakeResult({0, 0, 1000, 600}).has_value());
  ClearText();
  TypeEach("  ");
  (void)PressKey(kKeyEnter);  // a line break in the text
  TypeEach(" ");
  // The field now holds two spaces, a line break and another space. It is not empty, so this
  // checks that white space alone counts as blank.
  EXPECT_TRUE(Disabled("Place"));
  EXPECT_FALSE(dialog.TakeResult({0, 0, 1000, 600}).has_value());
  EXPECT_TRUE(Only<application::Place3dTextAction>(ClickLast("Place")).empty());

  (void)ClickLast("Cancel");
  application::Text3dPreview unlisted = dialog.Settings();
  // The wording survives a cancel, so the copied settings still hold the blank text. It is
  // replaced so that the font is the one remaining reason for the disabled button.
  unlisted.text = "Sign";
  unlisted.font = "system/Nowhere Sans/Regular";
  OpenOn(unlisted);
  EXPECT_NE(Shown().find("NowhereSansRegularisn'tinstalledonthiscomputer.Chooseanotherfont."), std::string::npos)
      << Shown();
  EXPECT_TRUE(Disabled("Apply"));
  EXPECT_TRUE(Only<application::Edit3dTextAction>(ClickLast("Apply")).empty());
}

TEST_F(Text3dFixture, ADepthOfZeroIsTakenAndAHeightOfZeroRefused) {
  OpenNew();
  const double height = dialog.Settings().height;
  // The items are looked up again at each call because the positions belong to the frame drawn
  // last. Counting from the end gives depth at size() - 1 and height at size() - 2.
  const auto fields = [] { return gui_test::ItemsLabelled("##control"); };
  // The fields in drawing order: text, height, depth (the font row is a choice).
  ASSERT_EQ(fields().size(), 3u);
  (void)Mouse(fields()[fields().size() - 1].Centre(), platform::MouseButton::Left);
  Retype("0");
  (void)PressKey(kKeyEnter);
  EXPECT_EQ(dialog.Settings().depth, 0.0);
  (void)Mouse(fields()[fields().size() - 2].Centre(), platform::MouseButton::Left);
  Retype("0");
  (void)PressKey(kKeyEnter);
  // The refused zero leaves the height that was read before anything was typed.
  EXPECT_EQ(dialog.Settings().height, height);
  (void)Frames(1);
  const auto placed = Only<application::Place3dTextAction>(ClickLast("Place"));
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].text.depth, 0.0);
  EXPECT_EQ(placed[0].text.height, height);
  EXPECT_EQ(placed[0].text.text, "Text");
}

TEST_F(Text3dFixture, ANewTextIsPreviewedInTheLargerFreeAreaAndAnEditedOneWhereItStands) {
  struct Case {
    const char* name;
    std::array<float, 4> dialogRect;
    std::array<float, 2> point;
  };
  // In the 1000 by 600 area, the dialog at the left leaves 700 by 600 beside it and 1000 by 400
  // below. The first is larger (420000 against 400000), and its centre is (650, 300). The dialog
  // across the top leaves just the strip below, with its centre at (500, 400).
  const Case cases[] = {{"at the left", {0, 0, 300, 200}, {650, 300}}, {"across", {0, 0, 1000, 200}, {500, 400}}};
  OpenNew();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No frame is drawn between this call and TakeResult(), so the point follows from the
    // rectangle given here.
    dialog.SetDialogRect(c.dialogRect);
    const auto preview = dialog.TakeResult({0, 0, 1000, 600});
    ASSERT_TRUE(preview.has_value());
    const auto& text = std::get<application::Text3dDialogPreview>(*preview);
    ASSERT_TRUE(text.screenPoint.has_value());
    EXPECT_EQ(*text.screenPoint, c.point);
    EXPECT_FALSE(text.edited.has_value());
  }
  // A dialog that covers the whole area leaves no free part. The preview is still delivered, but
  // without a screen point.
  dialog.SetDialogRect({0, 0, 1000, 600});
  const auto covered = dialog.TakeResult({0, 0, 1000, 600});
  ASSERT_TRUE(covered.has_value());
  EXPECT_FALSE(std::get<application::Text3dDialogPreview>(*covered).screenPoint.has_value());

  OpenOn(dialog.Settings());
  // This is the rectangle that gave a new text the point (650, 300). An edited text must carry its
  // group instead of a point.
  dialog.SetDialogRect({0, 0, 300, 200});
  const auto edited = dialog.TakeResult({0, 0, 1000, 600});
  ASSERT_TRUE(edited.has_value());
  const auto& text = std::get<application::Text3dDialogPreview>(*edited);
  EXPECT_FALSE(text.screenPoint.has_value());
  EXPECT_EQ(text.edited, std::optional<model::DrawingElement>(model.RootContext().Groups()[0]));
}

TEST_F(Text3dFixture, TheWordingTypedBeforeACancelIsKeptForTheNextText) {
  OpenNew();
  ClearText();
  TypeEach("Hello");
  (void)ClickLast("Cancel");
  EXPECT_FALSE(dialog.IsOpen());
  EXPECT_TRUE(queued.empty());
  OpenNew();
  EXPECT_EQ(dialog.Settings().text, "Hello");
  EXPECT_NE(Shown().find("Buildsthetextasacomponent"), std::string::npos);
  // Escape with no field active cancels too.
  (void)ClickItem("Stand upright");
  (void)ClickItem("Stand upright");
  // The two clicks before this undo each other and take the focus off the text field, so Escape
  // reaches the dialog itself.
  EXPECT_TRUE(PressKey(kKeyEscape).empty());
  (void)Frames(1);
  EXPECT_FALSE(dialog.IsOpen());
}

TEST(Text3dMenu, TheEditMenuOpensTheDialogForANewText) {
  gui_test::GuiHarness harness;
  application::PresentationState state;
  state.hasDocument = true;
  state.canEdit = true;
  (void)harness.Frame(state);
  (void)harness.Click("Edit", state);
  (void)harness.Click("Add 3D Text...", state);
  (void)harness.Frame(state);
  // "Place" belongs to a new text, while a dialog opened on an existing one shows "Apply".
  EXPECT_FALSE(gui_test::ItemsLabelled("Place").empty());
  EXPECT_FALSE(gui_test::ItemsLabelled("Stand upright").empty());
}

}  // namespace
