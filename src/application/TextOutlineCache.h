// The 3D Text dialog's settings as builder options, and the cache of the outlines its
// preview draws every frame, rebuilt only when the settings change.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "application/RequestFields.h"
#include "application/Text3dOptions.h"
#include "document/DocumentError.h"
#include "text/GlyphOutlines.h"

namespace application {

/// Style 1 stands the text upright; any other style lays it flat.
[[nodiscard]] Text3dOptions Text3dOptionsOf(const Text3dPreview& preview);

class TextOutlineCache {
 public:
  using Outlines = std::vector<text::GlyphOutline>;
  using Builder = std::function<std::expected<Outlines, document::DocumentError>(const Text3dOptions&)>;

  /// Builds with ValidateText3dOptions.
  TextOutlineCache();
  explicit TextOutlineCache(Builder builder) : builder_(std::move(builder)) {}

  /// The outlines for `preview`, built once per distinct settings (refused settings too);
  /// null when the settings give none.
  [[nodiscard]] const Outlines* Get(const Text3dPreview& preview);

 private:
  Builder builder_;
  std::optional<Text3dPreview> key_;
  std::optional<Outlines> outlines_;
};

}  // namespace application
