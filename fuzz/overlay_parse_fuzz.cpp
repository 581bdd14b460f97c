// Fuzz entry point: a plugin's overlay drawing JSON through plugincontract::ParseOverlay. A
// refusal carries one of the reader's two messages; a drawing read holds only what the reader
// promises (known kinds, images with an id, four corners and an opacity in [0, 1], segments in
// pairs).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "plugincontract/PluginShapes.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "overlay_parse_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = plugincontract::ParseOverlay(text);
  if (!read) {
    const std::string_view message = read.error();
    if (message != "A plugin's overlay drawing is not a JSON object" &&
        !(message.starts_with("Malformed plugin overlay drawing: ") &&
          message.size() > std::string_view("Malformed plugin overlay drawing: ").size())) {
      Fail("a refusal without one of the reader's messages");
    }
    return 0;
  }
  for (const plugincontract::PluginToolShape& shape : read->shapes) {
    if (static_cast<std::uint32_t>(shape.kind) > 5 || static_cast<std::uint32_t>(shape.stipple) > 2) {
      Fail("a shape of an unknown kind or stipple");
    }
    if (shape.kind == plugincontract::PluginShapeKind::Image &&
        (shape.image.empty() || shape.points.size() != 4 || !(shape.opacity >= 0.0f && shape.opacity <= 1.0f))) {
      Fail("an image without an id, four corners or an opacity in range");
    }
    if (!shape.imageData.expired()) Fail("an image reference the reader set");
  }
  for (const plugincontract::PluginSnap& snap : read->snaps) {
    if (static_cast<std::uint32_t>(snap.kind) > 2) Fail("a snap target of an unknown kind");
  }
  for (const plugincontract::PluginPickable& item : read->items) {
    if (item.segments.size() % 2 != 0) Fail("an item with an odd number of segment points");
  }
  return 0;
}
