// The report of the feedback form: the form's values checked and assembled for sending.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "http/FeedbackAnnotations.h"
#include "http/FeedbackClient.h"
#include "render/ImageBitmap.h"

namespace feedback {

/// The largest screenshot PNG and model file that are sent.
inline constexpr std::uint64_t kMaxScreenshotBytes = 10u * 1024 * 1024;
inline constexpr std::uint64_t kMaxModelBytes = 50u * 1024 * 1024;

/// What the form holds when the user presses Send.
struct FormValues {
  std::string message;
  std::string email;
  std::string platform;
  drawing::ImageBitmap screenshot;  ///< not usable when none was captured
  std::vector<Annotation> annotations;
  bool include_screenshot = true;
  std::filesystem::path model_path;  ///< empty when the document has no saved file
  bool attach_model = false;
};

/// Spaces, tabs, line feeds and carriage returns removed from both ends.
[[nodiscard]] std::string TrimReportText(std::string_view text);

/// The report to send, or the form's message for the first check that fails: an e-mail
/// without "@", a screenshot PNG over 10 MiB, a model file over 50 MiB or one that cannot be
/// read. The screenshot is sent with the annotations burnt into a copy.
[[nodiscard]] std::expected<FeedbackReport, std::string> AssembleReport(const FormValues& form);

}  // namespace feedback
