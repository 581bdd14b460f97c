// The 3D Text dialog's settings as builder options, and the cache of the wireframe its
// preview draws every frame, rebuilt only when the settings change.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "application/RequestFields.h"
#include "application/Text3dOptions.h"
#include "cgmath/Point3.h"
#include "document/DocumentError.h"

namespace application {

/// Style 1 stands the text upright; any other style lays it flat.
[[nodiscard]] Text3dOptions Text3dOptionsOf(const Text3dPreview& preview);

class TextOutlineCache {
 public:
  /// Points in pairs, one pair per segment, in the text's own coordinates.
  using Wireframe = std::vector<cgmath::Point3<double>>;
  using Builder = std::function<std::expected<Wireframe, document::DocumentError>(const Text3dOptions&)>;

  /// Builds with ValidateText3dOptions.
  TextOutlineCache();
  explicit TextOutlineCache(Builder builder) : builder_(std::move(builder)) {}

  /// The wireframe for `preview`, built once per distinct options (refused options too, and
  /// styles that give the same options share a build); null when the options give none.
  [[nodiscard]] const Wireframe* Get(const Text3dPreview& preview);

 private:
  Builder builder_;
  std::optional<Text3dOptions> key_;
  std::optional<Wireframe> wireframe_;
};

}  // namespace application
