// The feedback form: opening on the window's picture, the annotation toolbar and canvas, the
// details pane, sending and closing.
#include "gui/ImFeedback.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/Dialogs.h"
#include "gui/Theme.h"
#include "gui/WidgetKit.h"
#include "http/FeedbackReport.h"

namespace gui {
namespace {

// Runs the feedback form as an ImGui modal over a picture taken beforehand. CaptureScreenshot
// resets the form and marks it for opening; Draw then collects the outcome of a send, opens the
// popup and lays out the toolbar, canvas and details pane. Submit assembles the report and hands
// it to the client, and the send state decides which controls respond. Marks are stored in picture
// pixels, so they keep their place when the window changes size. Closing drops the form's data,
// while the texture goes in the next Draw.
constexpr float kToolGap = 4.0f;
constexpr float kGroupGap = 16.0f;

ImVec4 PackedColorVec(std::uint32_t color) { return ImGui::ColorConvertU32ToFloat4(color); }

std::string FileNameUtf8(const std::filesystem::path& path) {
  // u8string() gives UTF-8 on every platform, which is what ImGui expects, but as char8_t, so the
  // bytes are copied into a plain string.
  const std::u8string name = path.filename().u8string();
  return {reinterpret_cast<const char*>(name.data()), name.size()};
}

}  // namespace

// The texture is destroyed through uploader_, so a set uploader must outlive the form.
ImFeedback::~ImFeedback() { ReleaseScreenshot(); }

// Until a client is set, CaptureScreenshot returns without opening the form.
void ImFeedback::SetService(feedback::FeedbackClient client, std::string platform) {
  client_.reset();
  client_.emplace(std::move(client));
  platform_ = std::move(platform);
}

void ImFeedback::SetEmail(std::string email) {
  // email_ follows the text field, while saved_email_ keeps the last known address for comparison
  // after a send. The copy must come before the move.
  email_ = email;
  saved_email_ = std::move(email);
}

// Can be called repeatedly: once the handle is reset, further calls do nothing.
void ImFeedback::DestroyTexture() {
  if (texture_ && uploader_ != nullptr) uploader_->Destroy(*texture_);
  texture_.reset();
}

void ImFeedback::ReleaseScreenshot() { DestroyTexture(); }

// Takes a picture or the reason there is none; a failed capture still opens the form, without a
// picture. message_ is left alone, so text from a cancelled report is there again at the next
// opening.
void ImFeedback::CaptureScreenshot(std::expected<drawing::ImageBitmap, std::string> capture,
                                   std::filesystem::path modelPath) {
  requested_ = false;
  // An open form is left as it is, so a second capture can't wipe a report in progress.
  if (!client_ || open_) return;
  DestroyTexture();
  annotations_.clear();
  stroke_.reset();
  screenshot_ = {};
  screenshot_error_.clear();
  if (capture) {
    screenshot_ = std::move(*capture);
  } else {
    screenshot_error_ = std::move(capture.error());
  }
  if (HasScreenshot() && uploader_ != nullptr) texture_ = uploader_->Upload(screenshot_);
  include_screenshot_ = HasScreenshot();
  model_path_ = std::move(modelPath);
  attach_model_ = false;
  state_ = SendState::Editing;
  status_.clear();
  open_ = true;
  // Draw calls OpenPopup, because it must run at the same id stack level as BeginPopupModal.
  open_popup_pending_ = true;
}

void ImFeedback::Draw() {
  // 1. The send's outcome.
  if (client_) {
    // Polled before the test for a closed form, so a result is taken even if the form has gone
    // away.
    if (std::optional<std::expected<void, std::string>> result = client_->TakeResult()) {
      if (!*result) {
        state_ = SendState::Failed;
        status_ = "Sending failed: " + result->error() + ". Try again in a moment.";
      } else {
        state_ = SendState::Sent;
        status_ = "Thank you! Your feedback was sent.";
        message_.clear();
        close_time_ = ImGui::GetTime() + kCloseDelay;
        // Compares the address the report carried with the saved one. pending_email_ is set when
        // they differ, so an unchanged address is not handed on again.
        if (sent_email_ != saved_email_) {
          saved_email_ = sent_email_;
          pending_email_ = sent_email_;
        }
      }
    }
  }
  // 2. A closed form keeps no texture.
  if (!open_) {
    // Not done in Close(), which can run after the canvas has put the texture in this frame's draw
    // list. ImGui renders that list later, so the texture has to survive until the next Draw.
    DestroyTexture();
    return;
  }
  // 3-6. The modal, sized and centred on the display when it appears.
  if (open_popup_pending_) {
    ImGui::OpenPopup(kFormName);
    open_popup_pending_ = false;
  }
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // On a 1920 by 1080 display the fixed limits win and the form is 1280 by 860; on 1000 by 700 it
  // is 970 by 658. Applied on appearing, so the user can resize it afterwards.
  ImGui::SetNextWindowSize({std::min(1280.0f, 0.97f * display.x), std::min(860.0f, 0.94f * display.y)},
                           ImGuiCond_Appearing);
  ImGui::SetNextWindowPos({display.x * 0.5f, display.y * 0.5f}, ImGuiCond_Appearing, {0.5f, 0.5f});
  ImGui::PushFont(FontFor(FontRole::Text, 16.0f));
  // Window padding is read when the window begins, so the styles are pushed before it. The pops
  // stand outside the shown branch to stay balanced.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {20.0f, 18.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {10.0f, 7.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {10.0f, 10.0f});
  const bool sending = state_ == SendState::Sending;
  bool keepOpen = true;
  // Passing null while sending takes away the title-bar close button.
  const bool shown = ImGui::BeginPopupModal(kFormName, sending ? nullptr : &keepOpen,
                                            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
  if (shown) {
    // A widget that holds the input (a text field) keeps Escape and Ctrl+Z to itself.
    const bool widgetActive = ImGui::IsAnyItemActive();
    DrawToolbar();
    if (!widgetActive && !sending && !annotations_.empty() && ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiKey_Z)) {
      annotations_.pop_back();
    }
    ImGui::Separator();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The details pane takes 42 percent, at most 360. With 1240 available and a spacing of 10 the
    // canvas gets 870; with 600 it gets 338. The floor of 1 matters because ImGui reads zero or
    // negative child sizes as relative to the space left.
    const float left = std::max(avail.x - std::min(0.42f * avail.x, 360.0f) - spacing, 1.0f);
    if (ImGui::BeginChild("##screenshot", {left, avail.y}, ImGuiChildFlags_None,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
      DrawCanvas();
    }
    // EndChild must be called whatever BeginChild returned, unlike EndPopup.
    ImGui::EndChild();
    ImGui::SameLine();
    if (ImGui::BeginChild("##details", {0.0f, avail.y})) DrawDetails();
    ImGui::EndChild();
    bool close = !keepOpen;
    // Tests state_ and not the earlier sending flag, because the details pane may have started a
    // send in this frame.
    if (state_ != SendState::Sending && !widgetActive && ImGui::IsKeyPressed(ImGuiKey_Escape, true)) close = true;
    if (state_ == SendState::Sent && ImGui::GetTime() >= close_time_) close = true;
    // Cancel in the details pane.
    if (!open_) close = true;
    if (close) {
      ImGui::CloseCurrentPopup();
      // After Cancel this is the second Close() in the frame, which merely clears empty fields
      // again.
      Close();
    }
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(3);
  ImGui::PopFont();
  // 8. Closed from outside.
  if (!shown && open_) Close();
}

void ImFeedback::DrawToolbar() {
  const bool disabled = state_ == SendState::Sending || !HasScreenshot();
  BeginDisabled(disabled);
  constexpr std::pair<const char*, feedback::AnnotationTool> kTools[] = {
      {"Pen", feedback::AnnotationTool::Pen},
      {"Arrow", feedback::AnnotationTool::Arrow},
      {"Box", feedback::AnnotationTool::Box}};
  bool first = true;
  for (const auto& [label, tool] : kTools) {
    if (!first) ImGui::SameLine(0.0f, kToolGap);
    first = false;
    // Kept in a constant because the button may change tool_ between the push and the pop, which
    // must match.
    const bool selected = tool_ == tool;
    if (selected) {
      ImGui::PushStyleColor(ImGuiCol_Button, ThemeColorVec(14));
      ImGui::PushStyleColor(ImGuiCol_Border, ThemeColorVec(11));
    }
    if (ImGui::Button(label)) tool_ = tool;
    if (selected) ImGui::PopStyleColor(2);
  }
  const float side = ImGui::GetFrameHeight();
  for (std::size_t i = 0; i < feedback::kAnnotationColors.size(); ++i) {
    ImGui::SameLine(0.0f, i == 0 ? kGroupGap : kToolGap);
    const std::string name(feedback::kAnnotationColors[i].name);
    if (ImGui::ColorButton(name.c_str(), PackedColorVec(feedback::kAnnotationColors[i].color),
                           ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoTooltip, {side, side})) {
      color_index_ = i;
    }
    // Found by its colour's name, which the swatch does not show.
    {
      ImGuiContext& g = *ImGui::GetCurrentContext();
      IMGUI_TEST_ENGINE_ITEM_INFO(g.LastItemData.ID, name.c_str(), 0);
    }
    // Tested after the click is handled, so the outline moves to the new colour in the same frame.
    if (color_index_ == i) {
      ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ThemeColorU32(9), 3.0f,
                                          0, 2.0f);
    }
  }
  ImGui::SameLine(0.0f, kGroupGap);
  // Nested in the outer disabled scope, hence two EndDisabled calls below. It also keeps pop_back
  // from running on an empty list.
  BeginDisabled(annotations_.empty());
  if (ImGui::Button("Undo")) annotations_.pop_back();
  ImGui::SameLine(0.0f, kToolGap);
  if (ImGui::Button("Clear")) annotations_.clear();
  EndDisabled();
  EndDisabled();
  Text("Draw on the screenshot to point out the problem.", TextTone::Muted);
}

void ImFeedback::DrawCanvas() {
  // A picture whose upload gave no texture lands here as well, with the plain message since no
  // error was recorded.
  if (!HasScreenshot() || !texture_) {
    const std::string line = screenshot_error_.empty() ? std::string("No screenshot is available.")
                                                        : "No screenshot is available: " + screenshot_error_ + ".";
    ImGui::TextWrapped("%s", line.c_str());
    return;
  }
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float w = static_cast<float>(screenshot_.width);
  const float h = static_cast<float>(screenshot_.height);
  // Fits the picture without enlarging it. A 1920 by 1080 picture in 870 by 700 gets a scale of
  // 0.453 and measures 870 by 489, with about 105 left above and below.
  scale_ = std::min({avail.x / w, avail.y / h, 1.0f});
  const ImVec2 size{w * scale_, h * scale_};
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  origin_ = {cursor.x + (avail.x - size.x) * 0.5f, cursor.y + (avail.y - size.y) * 0.5f};
  ImGui::SetCursorScreenPos(origin_);
  // Holds the mouse during a drag, so the stroke goes on outside the picture and the window
  // doesn't move. ImGui does not accept a zero size, hence the minimum of 1.
  ImGui::InvisibleButton("##canvas", {std::max(size.x, 1.0f), std::max(size.y, 1.0f)});
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // The inverse of the mapping in DrawAnnotation. The result isn't clamped, so points can lie
  // outside the picture; the clip rectangle below hides those parts.
  const feedback::Point2f at{(mouse.x - origin_.x) / scale_, (mouse.y - origin_.y) / scale_};
  if (ImGui::IsItemActivated()) {
    if (state_ != SendState::Sending) {
      feedback::Annotation started;
      started.tool = tool_;
      started.color = feedback::kAnnotationColors[color_index_].color;
      started.width = 4.0f / scale_;
      started.points.push_back(at);
      stroke_ = std::move(started);
    }
  } else if (stroke_ && ImGui::IsItemActive()) {
    std::vector<feedback::Point2f>& points = stroke_->points;
    if (stroke_->tool == feedback::AnnotationTool::Pen) {
      const feedback::Point2f last = points.back();
      // Adds a point once the mouse has moved one screen pixel, counted as horizontal plus
      // vertical distance. Holding still therefore doesn't pile up points.
      if (std::abs(at.x - last.x) + std::abs(at.y - last.y) >= 1.0f / scale_) points.push_back(at);
    } else if (points.size() < 2) {
      points.push_back(at);
    } else {
      // An arrow or box keeps its start and one end point, which follows the mouse.
      points[1] = at;
    }
  }
  if (stroke_ && ImGui::IsItemDeactivated()) {
    const bool shape = stroke_->tool != feedback::AnnotationTool::Pen;
    // A pen click without movement has a single point and is dropped.
    if (!shape || stroke_->points.size() >= 2) annotations_.push_back(std::move(*stroke_));
    // Moving out of the optional leaves it engaged, so without the reset the stroke would go on
    // being drawn and extended.
    stroke_.reset();
  }
  ImDrawList& list = *ImGui::GetWindowDrawList();
  const ImVec2 end{origin_.x + size.x, origin_.y + size.y};
  list.AddImage(ToImTextureId(*texture_), origin_, end, {0, 0}, {1, 1});
  list.AddRect(origin_, end, ThemeColorU32(7), 0.0f, 0, 1.0f);
  list.PushClipRect(origin_, end, true);
  for (const feedback::Annotation& annotation : annotations_) DrawAnnotation(annotation);
  if (stroke_) DrawAnnotation(*stroke_);
  list.PopClipRect();
}

void ImFeedback::DrawAnnotation(const feedback::Annotation& annotation) const {
  ImDrawList& list = *ImGui::GetWindowDrawList();
  const float thickness = annotation.width * scale_;
  const auto screen = [this](feedback::Point2f p) { return ImVec2{origin_.x + p.x * scale_, origin_.y + p.y * scale_}; };
  for (const feedback::Segment& segment : feedback::BuildAnnotationSegments(annotation)) {
    const ImVec2 a = screen(segment.a);
    const ImVec2 b = screen(segment.b);
    list.AddLine(a, b, annotation.color, thickness);
    // Round caps at both ends close the notches that thick lines leave where segments meet at an
    // angle.
    list.AddCircleFilled(a, thickness * 0.5f, annotation.color);
    list.AddCircleFilled(b, thickness * 0.5f, annotation.color);
  }
}

void ImFeedback::DrawDetails() {
  const bool sending = state_ == SendState::Sending;
  BeginDisabled(sending);
  ImGui::PushFont(FontFor(FontRole::Heading, 24.0f));
  ImGui::TextUnformatted("Your report");
  ImGui::PopFont();
  ImGui::Spacing();
  ImGui::TextWrapped("Your email, so we can reply (optional)");
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##email", "name@example.com", &email_);
  ImGui::TextWrapped("What happened, or what would you like to see?");
  // The controls below the message are not laid out yet, so their height comes from the previous
  // frame. With 700 left and a footer of 260 the field is 440 high, and it keeps at least five
  // lines of text.
  const float messageHeight =
      std::max(ImGui::GetContentRegionAvail().y - footer_height_, 5.0f * ImGui::GetFontSize());
  ImGui::InputTextMultiline("##message", &message_, {-FLT_MIN, messageHeight});
  const float messageEnd = ImGui::GetItemRectMax().y;
  BeginDisabled(!HasScreenshot());
  ImGui::Checkbox("Include screenshot", &include_screenshot_);
  EndDisabled();
  if (model_path_.empty()) {
    BeginDisabled(true);
    // A throwaway value: the disabled box stays unticked and attach_model_ is not touched.
    bool none = false;
    ImGui::Checkbox("Attach model file", &none);
    EndDisabled();
  } else {
    const std::string label = "Attach model file (" + FileNameUtf8(model_path_) + ")";
    ImGui::Checkbox(label.c_str(), &attach_model_);
  }
  const char* hint = model_path_.empty() ? "No file is available for this model."
                     : attach_model_     ? "The saved file is attached; unsaved edits are not included."
                                         : "Attach the saved file if needed; unsaved edits are not included.";
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
  ImGui::TextWrapped("Screenshot captured when you opened this form. %s", hint);
  ImGui::PopStyleColor();
  EndDisabled();
  if (!status_.empty()) {
    const std::uint8_t color = state_ == SendState::Failed ? 17 : state_ == SendState::Sent ? 16 : 10;
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(color));
    // The status can contain error text, so it is passed as an argument and a percent sign in it
    // isn't read as a format.
    ImGui::TextWrapped("%s", status_.c_str());
    ImGui::PopStyleColor();
  }
  // A message of blanks trims to nothing and can't be sent. After a failure the button works
  // again; after a success it stays off until the form closes.
  const bool canSend = !sending && state_ != SendState::Sent && !feedback::TrimReportText(message_).empty();
  const DialogButtonsResult answer = DialogButtons({sending ? "Sending..." : "Send", canSend, !sending, nullptr});
  // Measured from the end of the message to the buttons, so a status line that appears now shrinks
  // the field in the next frame.
  footer_height_ = ImGui::GetItemRectMax().y - messageEnd;
  if (answer.cancelled) {
    // Sets open_ to false but leaves the popup standing; Draw sees the flag and closes it.
    Close();
  } else if (answer.confirmed) {
    Submit();
  }
}

// Copies the fields and leaves the form intact, so the user can correct it and try again after a
// failure. If assembly fails, its error becomes the status and nothing is sent. client_ is
// dereferenced unchecked, relying on CaptureScreenshot not opening the form without one.
void ImFeedback::Submit() {
  feedback::FormValues form;
  form.message = message_;
  form.email = email_;
  form.platform = platform_;
  form.screenshot = screenshot_;
  form.annotations = annotations_;
  form.include_screenshot = include_screenshot_;
  form.model_path = model_path_;
  form.attach_model = attach_model_;
  std::expected<feedback::FeedbackReport, std::string> report = feedback::AssembleReport(form);
  if (!report) {
    state_ = SendState::Failed;
    status_ = report.error();
    return;
  }
  sent_email_ = report->email;
  client_->Send(*report);
  state_ = SendState::Sending;
  status_ = "Sending...";
}

// Keeps message_ and email_ for the next opening. The send state and status stay too, until the
// next capture resets them.
void ImFeedback::Close() {
  open_ = false;
  screenshot_ = {};
  model_path_.clear();
  annotations_.clear();
  stroke_.reset();
}

}  // namespace gui
