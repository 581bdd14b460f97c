// Assembling the feedback form's report: the e-mail check, the screenshot and model limits.
#include "http/FeedbackReport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so each one starts with its own scratch folder
// and no file left over from another.
class FeedbackReportTest : public ::testing::Test {
 protected:
  // Creates or empties the file, closes it and then stretches it to the wanted size, so no large
  // buffer is needed. The file must exist before it can be resized. Each call reuses one path and
  // replaces the earlier model.
  fs::path ModelOfSize(std::uint64_t size) {
    const fs::path path = folder_ / "house.plen";
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    fs::resize_file(path, size);
    return path;
  }
  // A form that passes every check. The white space around the message and the address is there to
  // be trimmed, and the 4 × 3 image also supplies the viewport size.
  feedback::FormValues Form() const {
    feedback::FormValues form;
    form.message = "  \tIt broke.\r\n";
    form.email = "  me@example.org ";
    form.platform = "linux";
    form.screenshot = {4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 200)};
    return form;
  }
  testing_support::ScratchFolder scratch_{"plenora-report"};
  // Refers into scratch_, so it has to be declared after it: members are initialised in the order
  // of their declaration.
  const fs::path& folder_ = scratch_.path();
};

TEST_F(FeedbackReportTest, TrimsAndAttachesTheAnnotatedScreenshot) {
  feedback::FormValues form = Form();
  form.annotations.push_back({feedback::AnnotationTool::Pen, feedback::kAnnotationColors[0].color,
                              4, {{1, 1}}});
  const auto report = feedback::AssembleReport(form);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->message, "It broke.");
  EXPECT_EQ(report->email, "me@example.org");
  EXPECT_EQ(report->viewport_width, 4u);
  EXPECT_EQ(report->viewport_height, 3u);
  // The expected picture is drawn on a copy and encoded by the same function, so the PNG bytes can
  // be compared directly.
  drawing::ImageBitmap expected = form.screenshot;
  feedback::DrawAnnotationsIntoImage(expected, form.annotations);
  EXPECT_NE(expected, form.screenshot);  // the form's own image is left as it was
  EXPECT_EQ(report->screenshot_png, *feedback::EncodeScreenshotPng(expected));
  EXPECT_TRUE(report->model_file.empty());
}

TEST_F(FeedbackReportTest, EmailChecks) {
  // Each pair is what was typed and what is sent. Blanks alone count as no address, and otherwise
  // an @ anywhere is enough, so even a lone @ or an inner space passes.
  const std::pair<const char*, const char*> cases[] = {
      {"   ", ""}, {"me@", "me@"}, {"@", "@"}, {"a b@c", "a b@c"}};
  for (const auto& [email, sent] : cases) {
    feedback::FormValues form = Form();
    form.email = email;
    const auto report = feedback::AssembleReport(form);
    ASSERT_TRUE(report.has_value()) << email;
    EXPECT_EQ(report->email, sent);
  }
  feedback::FormValues form = Form();
  form.email = "me.example.org";
  EXPECT_EQ(feedback::AssembleReport(form).error(),
            "Enter a valid email address, or leave it empty.");
}

TEST_F(FeedbackReportTest, ScreenshotLeftOutKeepsTheViewportSize) {
  feedback::FormValues form = Form();
  // The viewport size comes from the image's dimensions, so it is still reported when the picture
  // itself is not sent.
  form.include_screenshot = false;
  auto report = feedback::AssembleReport(form);
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->screenshot_png.empty());
  EXPECT_EQ(report->viewport_width, 4u);
  // The encoder refuses an image without pixels, yet the report succeeds: an empty screenshot is
  // skipped and not treated as an error.
  form.screenshot = {};
  form.include_screenshot = true;
  report = feedback::AssembleReport(form);
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->screenshot_png.empty());
  EXPECT_EQ(report->viewport_width, 0u);
}

TEST_F(FeedbackReportTest, ScreenshotOverTenMebibytesIsRefused) {
  feedback::FormValues form = Form();
  // Noise does not compress: 1800 × 1500 RGBA is about 10.3 MiB as PNG.
  form.screenshot = {1800, 1500, std::vector<std::uint8_t>(1800u * 1500 * 4)};
  // This xorshift generator needs a start other than zero, as zero would only ever produce zero.
  // The fixed start gives the same noise on every run.
  std::uint64_t state = 88172645463325252ull;
  for (std::uint8_t& byte : form.screenshot.pixels) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<std::uint8_t>(state);
  }
  EXPECT_EQ(feedback::AssembleReport(form).error(),
            "The screenshot is too large to send. Leave it out to send the text only.");
  // The same oversized image no longer matters once it is left out, so the limit applies only to
  // what is sent.
  form.include_screenshot = false;
  EXPECT_TRUE(feedback::AssembleReport(form).has_value());
}

TEST_F(FeedbackReportTest, ModelFileLimitsAndMissingFiles) {
  feedback::FormValues form = Form();
  form.attach_model = true;
  // The limit is inclusive: a file of exactly this size is accepted, and one more byte is refused
  // below.
  form.model_path = ModelOfSize(feedback::kMaxModelBytes);
  auto report = feedback::AssembleReport(form);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->model_file.size(), feedback::kMaxModelBytes);
  // Only the last part of the path is sent, not the folder it lies in.
  EXPECT_EQ(report->model_file_name, "house.plen");

  form.model_path = ModelOfSize(feedback::kMaxModelBytes + 1);
  EXPECT_EQ(feedback::AssembleReport(form).error(),
            "The model file is larger than 50 MB. Leave it out to send the rest.");

  form.model_path = folder_ / "gone.plen";
  EXPECT_EQ(feedback::AssembleReport(form).error(),
            "Could not read the model file. Leave it out to send the rest.");

  form.attach_model = false;  // a vanished file that is not attached does not matter
  EXPECT_TRUE(feedback::AssembleReport(form).has_value());
}

}  // namespace
