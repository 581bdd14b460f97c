// The feedback form on a transport of the test's own: opening on a picture, drawing on the
// canvas with the pointer, Undo, Clear and Ctrl+Z, the reports it sends and the status line of
// each outcome, the reply address stored once, and the form closing after a send.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/ImFeedback.h"
#include "gui/support/GuiHarness.h"
#include "http/support/FakeTransport.h"

namespace {

/// Whether the last frame drew the window of that name.
bool Shown(const char* name) {
  const ImGuiWindow* window = ImGui::FindWindowByName(name);
  // ImGui keeps the window object after its window has stopped being drawn, so a non-null pointer
  // alone does not show that it is on screen. WasActive is taken from Active when a new frame
  // starts, which is why the test runs two frames before it asks.
  return window != nullptr && window->WasActive;
}

using feedback::AnnotationTool;
using gui::ImFeedback;
using gui_test::ItemsLabelled;
using gui_test::WindowDriver;
using platform::EventType;

drawing::ImageBitmap Picture(std::uint32_t width, std::uint32_t height) {
  // Four bytes a pixel, all of them 200. The width is widened to size_t first, so the product is
  // not cut to 32 bits; a 40x30 picture holds 4800 bytes.
  drawing::ImageBitmap image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 200)};
  return image;
}

/// The form drawn alone over a memory uploader, with its client on a fake transport.
struct FormRig {
  // Members are destroyed in reverse order, so the form, which holds a pointer to the uploader,
  // goes before it. The draw callback captures this, so a rig must stay where it was built.
  WindowDriver driver;
  gui::MemoryTextureUploader uploader;
  ImFeedback form{&uploader};
  // Shared with the transport that is moved into the client, so that a test can still read the
  // posts and queue answers afterwards.
  std::shared_ptr<http_testing::FakeTransportLog> log = std::make_shared<http_testing::FakeTransportLog>();
  std::vector<std::string> stored;  ///< reply addresses handed over to be stored

  explicit FormRig(bool service = true) {
    if (service) {
      // Skipped for FormRig(false), which leaves the form without a client and so unavailable.
      form.SetService(feedback::MakeFeedbackClient(std::make_unique<http_testing::FakeTransport>(log),
                                                   "https://feedback.example/reports"),
                      "linux");
    }
    driver.Draw([this](std::vector<gui::AppRequest>&) {
      form.Draw();
      // Asked after each Draw. Every address handed over is appended, so a second handover of the
      // same one would show as a second entry.
      if (std::optional<std::string> email = form.TakePendingText()) stored.push_back(*email);
    });
  }
  /// Opens the form on a picture of the given size.
  void Open(std::uint32_t width = 400, std::uint32_t height = 300, std::filesystem::path model = {}) {
    // Open asks for a picture and CaptureScreenshot delivers it, in that order. The frames that
    // follow draw the form, so that Screen can read the canvas's origin and scale.
    form.Open();
    form.CaptureScreenshot(Picture(width, height), std::move(model));
    driver.Frames(3);
  }
  /// Where the canvas shows the screenshot pixel (x, y).
  [[nodiscard]] ImVec2 Screen(float x, float y) const {
    // With the origin at (100, 80) and a scale of 0.5, screenshot pixel (50, 60) lies at (125,
    // 110) on the screen. The values are read anew on each call, since they belong to the layout
    // of the moment.
    return {form.CanvasOrigin().x + x * form.CanvasScale(), form.CanvasOrigin().y + y * form.CanvasScale()};
  }
  void Drag(ImVec2 from, ImVec2 to) { driver.Drag(from, to); }
  void Click(ImVec2 at) { driver.Mouse(at, platform::MouseButton::Left); }
  void Select(const char* label) { driver.ClickItem(label); }
  /// Focuses a text field by its whole label and types into it.
  void TypeInto(const char* field, std::string_view text) {
    // The fields are looked up among the items of the last frame, so the form must have been drawn
    // before. The click gives the field the keyboard and the text then goes in through key input,
    // as a user's would.
    for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
      if (item.label == field) {
        driver.Mouse(item.Centre(), platform::MouseButton::Left);
        driver.TypeEach(text);
        return;
      }
    }
    // Not fatal: the test runs on with nothing typed, and its later checks may fail as a
    // consequence.
    ADD_FAILURE() << "no field " << field;
  }
  [[nodiscard]] static bool SendEnabled() {
    // Reads the last frame's items, so a test draws a frame after typing before it asks. A form
    // that shows no such button counts as not enabled.
    const std::vector<gui::RegisteredItem> send = ItemsLabelled("Send");
    return !send.empty() && !send.back().disabled;
  }
};

TEST(FeedbackForm, IsAvailableOnlyWithAClientAndOpensOnlyAfterItWasAskedFor) {
  // Without a client, neither asking for a form nor delivering a picture opens it.
  FormRig none(false);
  EXPECT_FALSE(none.form.IsAvailable());
  none.form.Open();
  none.form.CaptureScreenshot(Picture(10, 10), {});
  EXPECT_FALSE(none.form.IsOpen());

  FormRig rig;
  EXPECT_TRUE(rig.form.IsAvailable());
  // Between Open and the picture the form is neither open nor available, so it cannot be asked for
  // twice. It becomes available again once it has closed.
  rig.form.Open();
  EXPECT_FALSE(rig.form.IsAvailable()) << "asked for";
  rig.form.CaptureScreenshot(Picture(40, 30), {});
  EXPECT_TRUE(rig.form.IsOpen());
  EXPECT_FALSE(rig.form.IsAvailable());
  rig.driver.Frames(2);
  EXPECT_TRUE(Shown(ImFeedback::kFormName));
  // The screenshot is the one texture the form holds while open; the count must be back at 0 after
  // closing, or each opening would leak one.
  EXPECT_EQ(rig.uploader.NumLive(), 1u);
  // Cancel closes it, and the next frame lets its texture go.
  rig.Select("Cancel");
  rig.driver.Frames(2);
  EXPECT_FALSE(rig.form.IsOpen());
  EXPECT_TRUE(rig.form.IsAvailable());
  EXPECT_EQ(rig.uploader.NumLive(), 0u);
}

TEST(FeedbackForm, TheGuiDeliversAPictureOnlyWhileTheFormWaitsForOne) {
  // A whole GUI instead of FormRig, because it is the GUI's own CaptureFeedbackScreenshot that has
  // to drop a picture nobody asked for.
  gui_test::GuiHarness harness;
  harness.gui.SetFeedbackService(
      feedback::MakeFeedbackClient(std::make_unique<http_testing::FakeTransport>(
                                       std::make_shared<http_testing::FakeTransportLog>()),
                                   "https://feedback.example/reports"),
      "linux");
  harness.gui.SetFeedbackEmail("saved@example.com");
  // Nobody has called Open yet, so this picture is dropped and the form stays available; the same
  // call after Open shows the form.
  harness.gui.CaptureFeedbackScreenshot(Picture(20, 20), {});
  EXPECT_FALSE(harness.gui.Feedback().IsOpen());
  EXPECT_TRUE(harness.gui.Feedback().IsAvailable());
  harness.gui.Feedback().Open();
  harness.gui.CaptureFeedbackScreenshot(Picture(20, 20), {});
  EXPECT_TRUE(harness.gui.Feedback().IsOpen());
  EXPECT_EQ(harness.gui.Feedback().Email(), "saved@example.com");
  (void)harness.Frame();
  (void)harness.Frame();
  EXPECT_TRUE(harness.gui.HasModal());
}

TEST(FeedbackForm, ThePointerDrawsPenDotsArrowsAndBoxesInScreenshotPixels) {
  FormRig rig;
  rig.Open();
  // The scale is a divisor below. At zero the tolerances would become infinite and those checks
  // would pass for any point.
  ASSERT_GT(rig.form.CanvasScale(), 0.0f);
  const float scale = rig.form.CanvasScale();
  // A pen click: a dot of one point, 4 screen pixels wide.
  rig.Click(rig.Screen(50, 60));
  ASSERT_EQ(rig.form.Annotations().size(), 1u);
  EXPECT_EQ(rig.form.Annotations()[0].tool, AnnotationTool::Pen);
  EXPECT_EQ(rig.form.Annotations()[0].points.size(), 1u);
  // Strokes are stored in screenshot pixels: at a scale of 0.5, a pen 4 screen pixels wide is kept
  // as 8.
  EXPECT_NEAR(rig.form.Annotations()[0].width, 4.0f / scale, 1e-4f);
  // One screen pixel of tolerance, since the pointer may be rounded to whole pixels. At a scale of
  // 0.5 that is 2.01 screenshot pixels.
  EXPECT_NEAR(rig.form.Annotations()[0].points[0].x, 50.0f, 1.0f / scale + 0.01f);
  // An arrow or box click leaves nothing; a drag leaves its two ends.
  rig.Select("Arrow");
  rig.Click(rig.Screen(100, 100));
  EXPECT_EQ(rig.form.Annotations().size(), 1u);
  rig.Drag(rig.Screen(100, 100), rig.Screen(200, 150));
  ASSERT_EQ(rig.form.Annotations().size(), 2u);
  // Read before the next stroke is drawn, since a growing list can move its elements.
  const feedback::Annotation& arrow = rig.form.Annotations()[1];
  EXPECT_EQ(arrow.tool, AnnotationTool::Arrow);
  ASSERT_EQ(arrow.points.size(), 2u);
  EXPECT_NEAR(arrow.points[1].x, 200.0f, 1.0f);
  EXPECT_NEAR(arrow.points[1].y, 150.0f, 1.0f);
  // Boxes drawn both ways have the same sides.
  rig.Select("Box");
  rig.Drag(rig.Screen(20, 30), rig.Screen(120, 90));
  rig.Drag(rig.Screen(120, 90), rig.Screen(20, 30));
  ASSERT_EQ(rig.form.Annotations().size(), 4u);
  // Takes the start point of each side and sorts by x, then y, so neither the order of the sides
  // nor the corner the drag began at counts.
  const auto corners = [](const feedback::Annotation& box) {
    std::vector<std::pair<float, float>> points;
    for (const feedback::Segment& side : feedback::BuildAnnotationSegments(box)) points.emplace_back(side.a.x, side.a.y);
    std::sort(points.begin(), points.end());
    return points;
  };
  // Exact equality of floats can hold here because both drags use the same two screen points, just
  // swapped.
  EXPECT_EQ(corners(rig.form.Annotations()[2]), corners(rig.form.Annotations()[3]));
  // A freehand drag keeps its samples, one screen pixel apart at least.
  rig.Select("Pen");
  rig.Drag(rig.Screen(10, 10), rig.Screen(90, 10));
  ASSERT_EQ(rig.form.Annotations().size(), 5u);
  // Three points mean at least one sample between the two ends, which tells a freehand stroke from
  // an arrow's two points.
  EXPECT_GE(rig.form.Annotations()[4].points.size(), 3u);
}

TEST(FeedbackForm, TheChosenColourIsTheStrokes) {
  FormRig rig;
  rig.Open();
  rig.driver.ClickItem("Blue");
  rig.Click(rig.Screen(30, 30));
  ASSERT_EQ(rig.form.Annotations().size(), 1u);
  // Ties the swatch labelled "Blue" to entry 3 of the colour table; reordering the table breaks
  // this check.
  EXPECT_EQ(rig.form.Annotations()[0].color, feedback::kAnnotationColors[3].color);
}

TEST(FeedbackForm, UndoClearAndCtrlZOutsideTheTextFields) {
  FormRig rig;
  rig.Open();
  // The pen is the tool a new form starts with, so each click leaves one dot: three here, two
  // after Undo, one after Ctrl+Z.
  for (float x : {20.0f, 40.0f, 60.0f}) rig.Click(rig.Screen(x, 20));
  ASSERT_EQ(rig.form.Annotations().size(), 3u);
  rig.Select("Undo");
  EXPECT_EQ(rig.form.Annotations().size(), 2u);
  rig.driver.PressKey('Z', platform::kModifierControl);
  EXPECT_EQ(rig.form.Annotations().size(), 1u);
  // Ctrl+Z while typing edits the text and leaves the drawing alone.
  rig.TypeInto("##message", "abc");
  EXPECT_EQ(rig.form.Message(), "abc");
  rig.driver.PressKey('Z', platform::kModifierControl);
  EXPECT_EQ(rig.form.Annotations().size(), 1u);
  // Checks just that the text changed, since how much a single undo takes back is up to ImGui's
  // text field.
  EXPECT_NE(rig.form.Message(), "abc");
  // Escape inside the field does not close the form.
  rig.driver.PressKey(gui_test::kKeyEscape);
  EXPECT_TRUE(rig.form.IsOpen());
  // One dot is still there at this point, so Clear has something to remove.
  rig.Select("Clear");
  EXPECT_TRUE(rig.form.Annotations().empty());
  // Escape with no field active closes it.
  rig.driver.PressKey(gui_test::kKeyEscape);
  rig.driver.Frames(1);
  EXPECT_FALSE(rig.form.IsOpen());
}

TEST(FeedbackForm, SendIsDisabledForABlankMessageAndARefusedAddressIsSaid) {
  FormRig rig;
  rig.Open();
  EXPECT_FALSE(FormRig::SendEnabled());
  // Spaces and a line break are not empty text, yet they count as a blank message and must leave
  // the button disabled.
  rig.TypeInto("##message", "  \n ");
  rig.driver.Frames(1);
  EXPECT_FALSE(FormRig::SendEnabled());
  rig.TypeInto("##message", "It broke");
  rig.driver.Frames(1);
  EXPECT_TRUE(FormRig::SendEnabled());
  // An address without an @ does not disable the button. It is refused when Send is pressed,
  // before anything reaches the transport, so the log stays empty.
  rig.TypeInto("##email", "nobody.example");
  rig.Select("Send");
  EXPECT_EQ(rig.form.State(), ImFeedback::SendState::Failed);
  EXPECT_EQ(rig.form.Status(), "Enter a valid email address, or leave it empty.");
  EXPECT_TRUE(rig.log->sent.empty());
}

TEST(FeedbackForm, EachOutcomeOfASendHasItsStatusText) {
  struct Case {
    const char* name;
    http::PostOutcome outcome;
    std::string status;
  };
  // A 429 has a sentence of its own, another status is named by its number, and a failed
  // connection puts the transport's own words between "Sending failed: " and the closing advice.
  const std::vector<Case> cases = {
      {"429", http::PostOutcome(429),
       "Sending failed: too many reports were sent recently. Try again in a moment."},
      {"503", http::PostOutcome(503), "Sending failed: the feedback service answered 503. Try again in a moment."},
      {"unreachable", http::PostOutcome(std::unexpected(std::string("could not connect to the server"))),
       "Sending failed: could not connect to the server. Try again in a moment."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each row, so the log starts empty and the count of one post below holds for
    // every case.
    FormRig rig;
    // Must be off before Send is pressed: the post then stays unanswered, and the Sending state
    // lasts long enough to be checked.
    rig.log->answer_every_post = false;
    rig.Open();
    rig.TypeInto("##message", "Help");
    rig.Select("Send");
    EXPECT_EQ(rig.form.State(), ImFeedback::SendState::Sending);
    EXPECT_EQ(rig.form.Status(), "Sending...");
    EXPECT_FALSE(ItemsLabelled("Sending...").empty());
    ASSERT_EQ(rig.log->sent.size(), 1u);
    // The answer is queued by hand, and the next frames let the form pick it up.
    rig.log->answers.push_back(c.outcome);
    rig.driver.Frames(2);
    EXPECT_EQ(rig.form.State(), ImFeedback::SendState::Failed);
    EXPECT_EQ(rig.form.Status(), c.status);
    EXPECT_TRUE(rig.form.IsOpen());
    EXPECT_EQ(rig.form.Message(), "Help") << "kept for another try";
  }
}

// Built from the iterators and not from a C string, because the PNG data in the body contains zero
// bytes that would end the text early.
std::string BodyText(const http::Request& request) { return {request.body.begin(), request.body.end()}; }

TEST(FeedbackForm, ASuccessfulSendThanksClosesLaterAndStoresANewAddressOnce) {
  FormRig rig;
  rig.Open(64, 48);
  // A stroke drawn now, so that the reopened form can be seen to start without it.
  rig.Click(rig.Screen(10, 10));
  rig.TypeInto("##message", "First");
  // The spaces are there on purpose: the stored address comes without them, while the field keeps
  // the text as it was typed.
  rig.TypeInto("##email", " me@example.com ");
  rig.Select("Send");
  rig.driver.Frames(1);
  ASSERT_EQ(rig.log->sent.size(), 1u);
  const std::string body = BodyText(rig.log->sent[0]);
  EXPECT_NE(body.find("First"), std::string::npos);
  EXPECT_NE(body.find("me@example.com"), std::string::npos);
  EXPECT_NE(body.find("64x48"), std::string::npos) << "the viewport size";
  // The first four bytes of the PNG signature. The hex escape ends at P, which is no hex digit.
  EXPECT_NE(body.find("\x89PNG"), std::string::npos) << "the screenshot";
  EXPECT_EQ(rig.form.State(), ImFeedback::SendState::Sent);
  EXPECT_EQ(rig.form.Status(), "Thank you! Your feedback was sent.");
  EXPECT_EQ(rig.stored, std::vector<std::string>{"me@example.com"});
  // Open for 1.2 s of the GUI's clock, then closed.
  (void)rig.driver.harness.Frame({}, 0.5);
  (void)rig.driver.harness.Frame({}, 0.5);
  // One second has passed, which is under the limit of 1.2. The next half second goes beyond it,
  // and the short frame after that leaves time for the closing to show.
  EXPECT_TRUE(rig.form.IsOpen());
  (void)rig.driver.harness.Frame({}, 0.5);
  (void)rig.driver.harness.Frame({}, 0.1);
  EXPECT_FALSE(rig.form.IsOpen());
  // Opened again: the message is empty, the address kept; the same address is not stored again.
  rig.Open(64, 48);
  EXPECT_TRUE(rig.form.Message().empty());
  EXPECT_EQ(rig.form.Email(), " me@example.com ");
  EXPECT_TRUE(rig.form.Annotations().empty());
  rig.TypeInto("##message", "Second");
  rig.Select("Send");
  rig.driver.Frames(1);
  EXPECT_EQ(rig.log->sent.size(), 2u);
  EXPECT_EQ(rig.stored, std::vector<std::string>{"me@example.com"});
}

TEST(FeedbackForm, WithoutTheScreenshotOnlyItsSizeIsSent) {
  FormRig rig;
  rig.Open(64, 48);
  rig.driver.ClickItem("Include screenshot");
  rig.TypeInto("##message", "No picture");
  rig.Select("Send");
  // The post is in the log as soon as the click has been handled, so no further frame is needed
  // before reading it.
  ASSERT_EQ(rig.log->sent.size(), 1u);
  const std::string body = BodyText(rig.log->sent[0]);
  EXPECT_EQ(body.find("\x89PNG"), std::string::npos);
  EXPECT_NE(body.find("64x48"), std::string::npos);
}

TEST(FeedbackForm, AMissingPictureSaysWhyAndLeavesTheScreenshotOut) {
  FormRig rig;
  rig.form.Open();
  // An error in place of the picture still opens the form, so a report can be written without a
  // screenshot. The empty path means that there is no model file to attach either.
  rig.form.CaptureScreenshot(std::unexpected(std::string("the workspace could not be captured")), {});
  rig.driver.Frames(3);
  const std::string text = gui_test::DrawnText(ImFeedback::kFormName);
  // DrawnText returns the text without its spaces, hence the run-together words. The form adds the
  // full stop, which the error text passed in does not have.
  EXPECT_NE(text.find("Noscreenshotisavailable:theworkspacecouldnotbecaptured."), std::string::npos) << text;
  const std::vector<gui::RegisteredItem> include = ItemsLabelled("Include screenshot");
  ASSERT_FALSE(include.empty());
  EXPECT_TRUE(include.back().disabled);
  EXPECT_FALSE(ItemsLabelled("Attach model file").empty());
  // The option stays visible but disabled, because no model path was given with the picture.
  EXPECT_TRUE(ItemsLabelled("Attach model file").back().disabled);
}

}  // namespace
