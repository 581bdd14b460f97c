// Checking the feedback form's values and assembling its report.
#include "http/FeedbackReport.h"

#include <system_error>

#include "platform/RegularFile.h"

namespace feedback {
namespace {

// Turns the raw values of the feedback form into a report ready to send, or into a sentence for
// the user when something is unfit. AssembleReport trims the texts and checks the email, then
// AttachScreenshot and AttachModel fill in their own fields. The first failure ends the work, so a
// half-filled report never gets out. Attachments that are switched off or absent are skipped
// without an error.
constexpr std::string_view kUnreadableModel = "Could not read the model file. Leave it out to send the rest.";

[[nodiscard]] std::expected<void, std::string> AttachScreenshot(const FormValues& form, FeedbackReport& report) {
  if (!form.include_screenshot || !form.screenshot.IsUsable()) return {};
  // The annotations are drawn into a copy, so the form keeps its unmarked screenshot and can be
  // assembled again.
  drawing::ImageBitmap copy = form.screenshot;
  DrawAnnotationsIntoImage(copy, form.annotations);
  auto png = EncodeScreenshotPng(copy);
  if (!png) return std::unexpected(png.error());
  // The limit applies to the encoded PNG, not to the raw pixels.
  if (png->size() > kMaxScreenshotBytes) {
    return std::unexpected("The screenshot is too large to send. Leave it out to send the text only.");
  }
  report.screenshot_png = std::move(*png);
  return {};
}

[[nodiscard]] std::expected<void, std::string> AttachModel(const FormValues& form, FeedbackReport& report) {
  if (!form.attach_model || form.model_path.empty()) return {};
  // Read as a regular file only: a pipe or a device put in the model's place never blocks.
  auto bytes = platform::ReadRegularFile(form.model_path, std::uint64_t{kMaxModelBytes} + 1);
  if (!bytes && bytes.error() == platform::ReadFileError::TooLarge) {
    return std::unexpected("The model file is larger than 50 MB. Leave it out to send the rest.");
  }
  if (!bytes) return std::unexpected(std::string(kUnreadableModel));
  report.model_file = std::move(*bytes);
  // Only the last path component goes into the report, so the user's folder names are not sent.
  report.model_file_name = form.model_path.filename().string();
  return {};
}

}  // namespace

std::string TrimReportText(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r";
  const std::size_t first = text.find_first_not_of(kBlank);
  // Text of blanks only must end here, as substr would throw when given npos as its start.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlank);
  // Blanks inside the text stay. For two spaces, "a b" and a line break, first is 2 and last is 4,
  // so 3 characters are kept.
  return std::string(text.substr(first, last - first + 1));
}

std::expected<FeedbackReport, std::string> AssembleReport(const FormValues& form) {
  FeedbackReport report;
  report.message = TrimReportText(form.message);
  report.email = TrimReportText(form.email);
  report.platform = form.platform;
  // The viewport size comes from the screenshot even when the user chose not to include the
  // picture.
  if (form.screenshot.IsUsable()) {
    report.viewport_width = form.screenshot.width;
    report.viewport_height = form.screenshot.height;
  }
  // The email is optional, and a text without "@" is refused before the costlier work of encoding
  // the image and reading the model.
  if (!report.email.empty() && report.email.find('@') == std::string::npos) {
    return std::unexpected("Enter a valid email address, or leave it empty.");
  }
  if (auto attached = AttachScreenshot(form, report); !attached) {
    return std::unexpected(attached.error());
  }
  if (auto attached = AttachModel(form, report); !attached) {
    return std::unexpected(attached.error());
  }
  return report;
}

}  // namespace feedback
