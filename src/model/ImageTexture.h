// The image of a material: the file bytes as supplied and the size of one repeat.
#pragma once

#include <cstdint>
#include <vector>

namespace model {

/// Immutable once stored; shared as std::shared_ptr<const ImageTexture>. `image` holds the
/// PNG or JPEG file bytes undecoded; `width` and `height` are metres per repeat.
struct ImageTexture {
  std::vector<std::uint8_t> image;
  double width = 1.0;
  double height = 1.0;

  /// Same bytes and the same two sizes (exact comparison).
  friend bool operator==(const ImageTexture&, const ImageTexture&) = default;
};

}  // namespace model
