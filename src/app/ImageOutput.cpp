// Image output rules.
#include "app/ImageOutput.h"

#include <algorithm>
#include <cmath>

// JPEG has no alpha channel, so the option is ignored for it and the sky stays in the image.
bool UsesTransparentBackground(const application::ImageExportOptions& options) {
  return options.transparent_background && options.format == ImageFormat::Png;
}

bool IsValidImageSize(std::int32_t width, std::int32_t height) {
  constexpr std::int32_t kMaxSide = 8192;
  return width >= 1 && width <= kMaxSide && height >= 1 && height <= kMaxSide;
}

const char* DefaultImageExtension(ImageFormat format) { return format == ImageFormat::Jpeg ? ".jpg" : ".png"; }

std::optional<ImageFormat> ImageFormatFromPath(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // Folds ASCII letters only, independent of the locale, so "A.PNG" and "a.png" give the same
  // format.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == ".png") return ImageFormat::Png;
  if (extension == ".jpg" || extension == ".jpeg") return ImageFormat::Jpeg;
  return std::nullopt;
}

// An extension already in the path beats the requested format: "view.jpg" with Png yields Jpeg,
// while "view" with Png becomes "view.png". A name such as "plan.v2" counts as having an extension
// and is refused.
std::expected<ImageOutput, std::string> ResolveImageOutputPath(const std::filesystem::path& path, ImageFormat format) {
  std::filesystem::path resolved = path;
  if (!resolved.has_extension()) resolved += DefaultImageExtension(format);
  const std::optional<ImageFormat> found = ImageFormatFromPath(resolved);
  if (!found) return std::unexpected(std::string("Image output must use the .png, .jpg or .jpeg extension."));
  return ImageOutput{std::move(resolved), *found};
}

drawing::FrameSnapshot MakeSnapshotFrame(drawing::FrameSnapshot frame, const application::ImageExportOptions& options) {
  // The view keeps its logical width and the scale absorbs the difference: a view 800 wide
  // exported at 1600x900 gets scale 2 and becomes 800x450 logical in a 1600x900 framebuffer. A
  // view without width uses scale 1.
  float scale = frame.view_width > 0 ? static_cast<float>(options.width) / static_cast<float>(frame.view_width) : 1.0f;
  // The floor keeps the divisions below from dividing by zero when the requested width is 0 or
  // negative.
  scale = std::max(scale, 0.01f);
  frame.pixel_scale = scale;
  frame.view_width = std::max(1, static_cast<std::int32_t>(std::lround(static_cast<float>(options.width) / scale)));
  frame.view_height = std::max(1, static_cast<std::int32_t>(std::lround(static_cast<float>(options.height) / scale)));
  // Clamped before the cast, since -1 would turn into 4294967295.
  frame.framebuffer_width = static_cast<std::uint32_t>(std::max(options.width, 0));
  frame.framebuffer_height = static_cast<std::uint32_t>(std::max(options.height, 0));
  frame.framebuffer_x = 0;  // the image is the view alone
  frame.framebuffer_y = 0;
  // Transient marks: the tool's view items, the selection's annotations and the edit path's
  // boundary; labels of the model's texts and dimensions stay.
  frame.view_items.clear();
  frame.frame_annotation_items.clear();
  frame.boundary_items.clear();
  frame.show_view_items = false;
  frame.show_frame_annotation_items = false;
  frame.show_guides = options.include_guides;
  if (!options.include_guides) frame.guide_items.clear();
  frame.show_axes = false;
  frame.hide_sky = UsesTransparentBackground(options);
  return frame;
}
