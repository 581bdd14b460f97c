// Style records from the style XML entries of the container.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "skpfile/Material.h"

namespace skpfile {

/// The style of one XML entry: name and description, every usable item, the colours of items
/// 2002 and 2003 and the screen images of item 5001. Empty when there is no style element.
/// `folder`, image bytes and the current-style flags are left for the container and the walk.
[[nodiscard]] std::optional<RawStyle> scan_style(std::span<const std::uint8_t> xml);

}  // namespace skpfile
