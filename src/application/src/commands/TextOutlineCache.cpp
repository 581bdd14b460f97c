// The preview wireframe, kept for the last options.
#include "application/TextOutlineCache.h"

#include "application/Text3d.h"

namespace application {

// Keeps the wireframe of the last preview options, so repeated requests skip the build. Get
// compares the converted options with the stored key and rebuilds on a difference, which also
// replaces what an earlier returned pointer referred to.
Text3dOptions Text3dOptionsOf(const Text3dPreview& preview) {
  constexpr std::uint8_t kUpright = 1;
  return {preview.text, preview.height, preview.depth, preview.style == kUpright, preview.font};
}

TextOutlineCache::TextOutlineCache() : builder_(ValidateText3dOptions) {}

const TextOutlineCache::Wireframe* TextOutlineCache::Get(const Text3dPreview& preview) {
  Text3dOptions options = Text3dOptionsOf(preview);
  if (!key_ || !(*key_ == options)) {
    auto built = builder_(options);
    wireframe_ = built ? std::optional<Wireframe>(std::move(*built)) : std::nullopt;
    // The key is stored even after a failed build, so the same options return null without another
    // attempt.
    key_ = std::move(options);
  }
  return wireframe_ ? &*wireframe_ : nullptr;
}

}  // namespace application
