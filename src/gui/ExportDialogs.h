// The Export Image and Export Animation dialogs: modal popups that collect an export's size,
// format and frame rate, then queue the export for the shell to ask for a file name.
#pragma once

#include <cstdint>
#include <vector>

#include "application/AppRequest.h"

namespace gui {

class ImExportImageDialog {
 public:
  static constexpr const char* kTitle = "Export Image";
  /// The size choices; index 0 is the viewport, 6 the size as typed.
  static constexpr int kCustomPreset = 6;

  /// Opens with the viewport's size, each side within 1 and the largest allowed side
  /// (itself within 1 to 8192). Format, quality, guides and transparency keep their values.
  void Open(std::int32_t viewportWidth, std::int32_t viewportHeight, std::int32_t largest);
  void Draw(std::vector<AppRequest>& requests);

  [[nodiscard]] bool IsOpen() const { return open_ || openRequested_; }
  [[nodiscard]] std::int32_t Width() const { return width_; }
  [[nodiscard]] std::int32_t Height() const { return height_; }
  [[nodiscard]] double AspectRatio() const { return aspectRatio_; }
  [[nodiscard]] int SizePreset() const { return sizePreset_; }
  [[nodiscard]] std::int32_t MaxSize() const { return maxSize_; }

 private:
  void DrawSizeControls();
  void PickPreset(int index);
  [[nodiscard]] std::int32_t Clamped(long value) const;

  bool open_ = false;
  bool openRequested_ = false;
  std::int32_t viewportWidth_ = 0;
  std::int32_t viewportHeight_ = 0;
  std::int32_t maxSize_ = 8192;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool includeGuides_ = false;
  bool transparentBackground_ = false;
  int format_ = 0;  ///< 0 PNG, 1 JPEG
  int quality_ = 90;
  bool keepAspectRatio_ = true;
  double aspectRatio_ = 1.0;
  int sizePreset_ = 0;
};

class ImExportAnimationDialog {
 public:
  static constexpr const char* kTitle = "Export Animation";

  /// Opens with a width of at most 800 (and 1920 wide or high) in the viewport's proportions;
  /// 16:9 without a viewport size. The frame rate starts at 15.
  void Open(std::int32_t viewportWidth, std::int32_t viewportHeight);
  void Draw(std::vector<AppRequest>& requests);

  [[nodiscard]] bool IsOpen() const { return open_ || openRequested_; }
  [[nodiscard]] std::int32_t Width() const { return width_; }
  [[nodiscard]] std::int32_t Height() const { return height_; }
  [[nodiscard]] double AspectRatio() const { return aspectRatio_; }
  [[nodiscard]] std::int32_t FramesPerSecond() const { return framesPerSecond_; }

 private:
  /// The widest image whose height stays within 1920.
  [[nodiscard]] std::int32_t MaxWidth() const;
  void SetWidth(std::int32_t width);

  bool open_ = false;
  bool openRequested_ = false;
  double aspectRatio_ = 16.0 / 9.0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t framesPerSecond_ = 15;
};

}  // namespace gui
