// The feedback form "Report a Bug or Send Feedback": the window's picture from just before it
// opened, drawn on with pen lines, arrows and boxes, a reply address, a message and the saved
// model file, sent through the feedback client; the outcome in its status line.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/GuiTextures.h"
#include "http/FeedbackAnnotations.h"
#include "http/FeedbackClient.h"
#include "render/ImageBitmap.h"

namespace gui {

class ImFeedback {
 public:
  enum class SendState : std::uint32_t { Editing = 0, Sending = 1, Sent = 2, Failed = 3 };
  static constexpr const char* kFormName = "Report a Bug or Send Feedback";
  /// Seconds a sent form stays open.
  static constexpr double kCloseDelay = 1.2;

  /// The screenshot's texture is made through `uploader` (the GUI's).
  explicit ImFeedback(TextureUploader* uploader) : uploader_(uploader) {}
  ~ImFeedback();
  ImFeedback(const ImFeedback&) = delete;
  ImFeedback& operator=(const ImFeedback&) = delete;

  /// Replaces any earlier client and keeps the platform word the reports carry.
  void SetService(feedback::FeedbackClient client, std::string platform);
  /// The reply address, as stored in the preferences.
  void SetEmail(std::string email);
  /// A client is set and the form is neither asked for nor open.
  [[nodiscard]] bool IsAvailable() const { return client_.has_value() && !requested_ && !open_; }
  /// A client is set: the status bar shows its Feedback button.
  [[nodiscard]] bool HasService() const { return client_.has_value(); }
  /// Asks for the form: it opens once the shell delivers the window's picture.
  void Open() { requested_ = true; }
  [[nodiscard]] bool IsRequested() const { return requested_; }
  /// The picture of the window and the document's saved file (empty for none); opens the
  /// form when it was asked for.
  void CaptureScreenshot(std::expected<drawing::ImageBitmap, std::string> capture, std::filesystem::path modelPath);
  [[nodiscard]] bool IsOpen() const { return open_; }
  /// The reply address to store in the preferences after a send with a new one, once.
  [[nodiscard]] std::optional<std::string> TakePendingText() { return std::exchange(pending_email_, std::nullopt); }
  /// Once a frame: the send's outcome, then the form while it is open.
  void Draw();
  /// Destroys the screenshot's texture (while the graphics layer still exists).
  void ReleaseScreenshot();

  /// @name For tests
  [[nodiscard]] SendState State() const { return state_; }
  [[nodiscard]] const std::string& Status() const { return status_; }
  [[nodiscard]] const std::vector<feedback::Annotation>& Annotations() const { return annotations_; }
  [[nodiscard]] const drawing::ImageBitmap& Screenshot() const { return screenshot_; }
  [[nodiscard]] const std::string& Message() const { return message_; }
  [[nodiscard]] const std::string& Email() const { return email_; }
  /// Where the canvas showed the screenshot in the last frame: its top-left corner and scale.
  [[nodiscard]] ImVec2 CanvasOrigin() const { return origin_; }
  [[nodiscard]] float CanvasScale() const { return scale_; }

 private:
  [[nodiscard]] bool HasScreenshot() const { return screenshot_.IsUsable(); }
  void DestroyTexture();
  void DrawToolbar();
  void DrawCanvas();
  void DrawAnnotation(const feedback::Annotation& annotation) const;
  void DrawDetails();
  void Submit();
  void Close();

  TextureUploader* uploader_;
  std::optional<feedback::FeedbackClient> client_;
  std::string platform_;
  bool requested_ = false;
  bool open_ = false;
  bool open_popup_pending_ = false;
  drawing::ImageBitmap screenshot_;
  std::string screenshot_error_;
  std::optional<TextureHandle> texture_;
  std::vector<feedback::Annotation> annotations_;
  std::optional<feedback::Annotation> stroke_;
  feedback::AnnotationTool tool_ = feedback::AnnotationTool::Pen;
  std::size_t color_index_ = 0;
  std::string message_;
  std::string email_;
  std::string saved_email_;
  std::string sent_email_;
  std::optional<std::string> pending_email_;
  bool include_screenshot_ = true;
  std::filesystem::path model_path_;
  bool attach_model_ = false;
  SendState state_ = SendState::Editing;
  std::string status_;
  double close_time_ = 0;
  float footer_height_ = 200;
  ImVec2 origin_{0, 0};
  float scale_ = 1;
};

}  // namespace gui
