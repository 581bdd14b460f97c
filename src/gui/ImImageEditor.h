// The image texture editor: a modal popup that gives a material an image, replaces or
// removes it, sizes one repeat in display units and sets the tint, or makes a new image
// material. Files load off the GUI thread; every change leaves as one request.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"
#include "gui/BackgroundTask.h"
#include "gui/FileDialogs.h"
#include "gui/ImagePreviews.h"
#include "model/Entity.h"
#include "model/UnitSettings.h"

namespace gui {

class ImImageEditor {
 public:
  /// Most bytes an image file may have.
  static constexpr std::uint64_t kMaxImageFileBytes = 33'554'432;

  /// A loaded image file: its bytes as read, its name with and without extension, a preview.
  struct LoadedImage {
    std::vector<std::uint8_t> bytes;
    std::string fileName;
    std::string name;
    DecodedPreview preview;
  };
  using LoadOutcome = std::expected<LoadedImage, std::string>;

  explicit ImImageEditor(ImagePreviews* previews) : previews_(previews) {}
  ~ImImageEditor() { Close(); }
  ImImageEditor(const ImImageEditor&) = delete;
  ImImageEditor& operator=(const ImImageEditor&) = delete;

  void Open(const model::Material& material, std::uint64_t modelId);
  /// A new image material: the image dialog opens at once.
  void OpenNew(std::uint64_t modelId, FileDialogService& dialogs);
  void HandleFileDialogResult(const FileDialogResult& result);
  void Draw(const application::PresentationState& state, FileDialogService& dialogs, std::vector<AppRequest>& requests);
  void Close();

  /// Reads, checks and decodes an image file; the work of the load task.
  [[nodiscard]] static LoadOutcome LoadImageFile(const std::filesystem::path& path);
  [[nodiscard]] static std::string DecodeErrorMessage(image::DecodeError error);

  /// @name What tests look at
  /// @{
  [[nodiscard]] bool IsEditing() const { return edit_.has_value(); }
  [[nodiscard]] bool IsLoading() const { return loadTask_.has_value(); }
  [[nodiscard]] bool IsWaitingForFile() const { return waitingForFile_; }
  [[nodiscard]] std::optional<std::array<double, 2>> RepeatSize() const {
    if (!edit_) return std::nullopt;
    return std::array<double, 2>{edit_->width, edit_->height};
  }
  [[nodiscard]] std::optional<bool> KeepsProportions() const {
    if (!edit_) return std::nullopt;
    return edit_->keepProportions;
  }
  [[nodiscard]] std::string EditName() const { return edit_ ? edit_->name : std::string(); }
  [[nodiscard]] std::string EditError() const { return edit_ ? edit_->error : std::string(); }
  /// @}

  /// The popup's ImGui name.
  static constexpr const char* kPopupName = "Image texture###MaterialImageEditor";

 private:
  struct NewImage {
    std::vector<std::uint8_t> bytes;
    std::string fileName;
    ImagePreview preview;
  };
  struct EditState {
    std::optional<model::Material> material;
    std::uint64_t modelId = 0;
    std::string name;
    std::optional<NewImage> newImage;
    std::optional<std::array<std::int32_t, 2>> currentPixelSize;
    double width = 1.0;
    double height = 1.0;
    bool keepProportions = true;
    std::array<float, 4> tint{1, 1, 1, 1};
    std::string error;
  };

  void ApplyLoadedImage(LoadOutcome&& outcome);
  [[nodiscard]] bool RequestImageFile(FileDialogService& dialogs);
  [[nodiscard]] std::optional<std::array<std::int32_t, 2>> PixelSize() const;
  static bool RepeatLengthField(const char* label, double& metres, const model::UnitSettings& units);

  ImagePreviews* previews_;
  std::optional<EditState> edit_;
  bool openRequested_ = false;
  bool waitingForFile_ = false;
  std::optional<BackgroundTask<LoadOutcome>> loadTask_;
  std::string loadingName_;
};

}  // namespace gui
