// The preview outlines, kept for the last settings.
#include "application/TextOutlineCache.h"

#include "application/Text3d.h"

namespace application {

Text3dOptions Text3dOptionsOf(const Text3dPreview& preview) {
  constexpr std::uint8_t kUpright = 1;
  return {preview.text, preview.height, preview.depth, preview.style == kUpright, preview.font};
}

TextOutlineCache::TextOutlineCache() : builder_(ValidateText3dOptions) {}

const TextOutlineCache::Outlines* TextOutlineCache::Get(const Text3dPreview& preview) {
  if (!key_ || !(*key_ == preview)) {
    auto built = builder_(Text3dOptionsOf(preview));
    outlines_ = built ? std::optional<Outlines>(std::move(*built)) : std::nullopt;
    key_ = preview;
  }
  return outlines_ ? &*outlines_ : nullptr;
}

}  // namespace application
