// Fuzz entry point: a plugin tool's state JSON through plugincontract::ParseToolState. A refusal
// carries one of the reader's two messages; a state read holds shapes of known kinds and images
// with an id, four corners and an opacity in [0, 1].
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "plugincontract/PluginToolEvents.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tool_state_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = plugincontract::ParseToolState(text);
  if (!read) {
    const std::string_view message = read.error();
    if (message != "A plugin tool's state is not a JSON object" &&
        !(message.starts_with("Malformed plugin tool state: ") &&
          message.size() > std::string_view("Malformed plugin tool state: ").size())) {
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
  }
  return 0;
}
