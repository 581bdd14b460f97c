// Line icons from SVG texts, rasterised at the exact pixel size they are drawn at and kept
// as white-mask textures tinted when drawn; the built-in icons and one published atlas.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "gui/GuiTextures.h"
#include "svg/Svg.h"

namespace gui {

/// A stroke width in pixels for every stroked shape, when given.
struct IconStroke {
  float width = 0;
  bool given = false;
};

class IconAtlas {
 public:
  /// Registers the built-in icons ("component", "eye", "eye-hidden", "feedback", "group",
  /// "material", "model", "more", "robot", "selection", "warning").
  explicit IconAtlas(TextureUploader* uploader);
  IconAtlas(const IconAtlas&) = delete;
  IconAtlas& operator=(const IconAtlas&) = delete;
  ~IconAtlas() { ClearTextures(); }

  /// Adds or replaces an icon; the same text again changes nothing. On a parse error the
  /// message comes back and an earlier icon of that name stays; the text is remembered as
  /// failed for the name, so offering it again gives the message without parsing.
  [[nodiscard]] std::expected<void, std::string> ParseIcon(std::string_view name, std::string_view text);
  /// The icon's texture at pixelSize × pixelSize; none for an unknown name, no uploader, a
  /// size below 1 or one the device cannot hold.
  [[nodiscard]] std::optional<TextureHandle> RasterizeIcon(std::string_view name, int pixelSize, IconStroke stroke);
  /// Destroys every texture; the icons stay.
  void ClearTextures();
  [[nodiscard]] bool HasIcon(std::string_view name) const { return icons_.contains(std::string(name)); }
  [[nodiscard]] std::size_t NumTextures() const { return textures_.size(); }
  /// SVG texts parsed so far.
  [[nodiscard]] std::size_t NumParses() const { return parses_; }

  /// The atlas the drawing functions use (none by default).
  static void Publish(IconAtlas* atlas);
  [[nodiscard]] static IconAtlas* Published();
  /// Draws an icon through the published atlas at `size` points (rasterised at
  /// ceil(size × framebuffer scale) pixels); nothing without an atlas or ImGui context.
  static void Draw(ImDrawList& drawList, std::string_view name, ImVec2 position, float size, ImU32 color,
                   IconStroke stroke);

 private:
  struct Icon {
    std::string text;
    svg::Document document;
  };
  using TextureKey = std::tuple<std::int64_t, int, std::string>;

  TextureUploader* uploader_;
  std::map<std::string, Icon, std::less<>> icons_;
  std::map<TextureKey, TextureHandle> textures_;
  /// Per name, the last text that failed and its message.
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> failed_;
  std::size_t parses_ = 0;
};

}  // namespace gui
