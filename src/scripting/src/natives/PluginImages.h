// The images of a plugin run: decoding and registering them within the run's pixel budget, and
// finding one by the handle a native was given.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "render/ImageBitmap.h"
#include "scripting/PluginRecord.h"
#include "scripting/src/natives/Call.h"

namespace scripting {

/// Most bytes of an encoded image a plugin hands over or loads.
inline constexpr std::uint64_t kPluginImageBytes = 67108864;
/// Most pixels all of one run's images may hold together, the new one included.
inline constexpr std::uint64_t kPluginImagePixels = 67108864;
/// Most pixels along either side of an image made from pixels.
inline constexpr std::uint32_t kPluginImageSide = 16384;

/// Throws the RangeError of the pixel budget when `images` and one more image of `width` by
/// `height` would hold more than kPluginImagePixels; changes nothing.
void ReservePluginImagePixels(const PluginImageMap& images, std::uint64_t width, std::uint64_t height);

/// Registers `bitmap` (well formed) under the run's next handle and raises the image-set
/// version; [handle, width, height]. A budget refusal leaves everything as it was.
[[nodiscard]] JSValue MakeImageObject(const Call& call, const PluginNativeContext& plugin, drawing::ImageBitmap bitmap);

/// Checks, decodes and registers an encoded PNG or JPEG; `description` names it in messages.
[[nodiscard]] JSValue DecodePluginImage(const Call& call, const PluginNativeContext& plugin,
                                        std::span<const std::uint8_t> bytes, std::string_view description);

/// The image argument 0 names; the ReferenceError "This image was disposed of" otherwise.
[[nodiscard]] std::shared_ptr<const drawing::ImageBitmap> FindPluginImage(const Call& call,
                                                                          const PluginNativeContext& plugin);

}  // namespace scripting
