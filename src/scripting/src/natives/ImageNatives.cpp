// Plugin images: made from encoded bytes, raw pixels or a file of the plugin, read back,
// encoded as PNG and disposed of. The host keeps the pixels; the plugin holds handles.
#include <fmt/format.h>

#include <cmath>
#include <string>
#include <utility>

#include "platform/PathText.h"
#include "render/ImageCodec.h"
#include "scripting/LimitedFiles.h"
#include "scripting/PluginPath.h"
#include "scripting/src/natives/PluginCalls.h"
#include "scripting/src/natives/PluginImages.h"
#include "scripting/src/natives/Readers.h"

namespace scripting {
namespace {

/// The run's image store; always set for a started plugin.
PluginImageMap& ImagesOf(const PluginNativeContext& plugin) {
  // All three pointers are tested together, so that code which has called this can use the id and
  // the counter without testing them again.
  if (plugin.images == nullptr || plugin.nextImageId == nullptr || plugin.imageCounter == nullptr) {
    throw MakeReferenceError("The plugin's images are no longer available");
  }
  return *plugin.images;
}

// Returns the exception instead of throwing it, so callers write the throw themselves and the
// compiler sees that the path ends there.
ScriptException Unreadable(std::string_view description) {
  return MakeTypeError(fmt::format("{} is not a PNG or JPEG image Plenora can read", description));
}

/// A whole number of pixels from 1 to kPluginImageSide; NaN and infinities are not.
bool IsImageSide(double side) { return side >= 1 && side <= kPluginImageSide && std::floor(side) == side; }

}  // namespace

// Only tests the budget and records nothing; the pixels count once the image is in the map. With
// images of 100 by 100 and 200 by 50 held, a new one of 10 by 10 makes 100 + 10,000 + 10,000 =
// 20,100 pixels. A total equal to the limit is still accepted.
void ReservePluginImagePixels(const PluginImageMap& images, std::uint64_t width, std::uint64_t height) {
  std::uint64_t pixels = width * height;
  for (const auto& [handle, image] : images) pixels += std::uint64_t{image->width} * image->height;
  if (pixels > kPluginImagePixels) {
    throw MakeRangeError(
        fmt::format("A plugin's images may hold at most {} pixels together; dispose of images it no longer draws",
                    kPluginImagePixels));
  }
}

JSValue MakeImageObject(const Call& call, const PluginNativeContext& plugin, drawing::ImageBitmap bitmap) {
  PluginImageMap& images = ImagesOf(plugin);
  // Callers test the budget earlier to save work, but this test is the one that every stored image
  // passes.
  ReservePluginImagePixels(images, bitmap.width, bitmap.height);
  // Raised before use, so a counter at 0 gives the first handle "1". Disposing of an image doesn't
  // lower it, so an old handle can't come to mean a newer image.
  const std::string handle = std::to_string(++*plugin.nextImageId);
  // Goes up both here and in DisposeImage, so it tracks changes to the set of images and not how
  // many there are.
  ++*plugin.imageCounter;
  // The sizes are copied now because the bitmap is moved into the map before they are reported.
  const std::uint32_t width = bitmap.width;
  const std::uint32_t height = bitmap.height;
  images.insert_or_assign(handle, std::make_shared<const drawing::ImageBitmap>(std::move(bitmap)));
  JSContext* context = call.Context();
  // The script receives [handle, width, height]. JS_SetPropertyUint32 takes over each value it is
  // given, so none of them is freed here.
  JSValue description = JS_NewArray(context);
  JS_SetPropertyUint32(context, description, 0, call.MakeString(handle));
  JS_SetPropertyUint32(context, description, 1, JS_NewUint32(context, width));
  JS_SetPropertyUint32(context, description, 2, JS_NewUint32(context, height));
  return description;
}

JSValue DecodePluginImage(const Call& call, const PluginNativeContext& plugin, std::span<const std::uint8_t> bytes,
                          std::string_view description) {
  // The cheap tests come first: the encoded size, then the dimensions, then the pixel budget, and
  // only then the full decoding.
  if (bytes.size() > kPluginImageBytes) {
    throw MakeRangeError(fmt::format("{} is larger than {} bytes", description, kPluginImageBytes));
  }
  const std::optional<drawing::ImageSize> size = drawing::ProbeImageSize(bytes);
  if (!size) throw Unreadable(description);
  // Refused before decoding, so an image over the budget never takes its pixels' memory.
  ReservePluginImagePixels(ImagesOf(plugin), size->width, size->height);
  std::expected<drawing::ImageBitmap, image::DecodeError> decoded = drawing::DecodeImage(bytes);
  // A decoded bitmap must also be well formed before it is stored, and either failure gives the
  // script the same message.
  if (!decoded || !decoded->IsWellFormed()) throw Unreadable(description);
  return MakeImageObject(call, plugin, std::move(*decoded));
}

std::shared_ptr<const drawing::ImageBitmap> FindPluginImage(const Call& call, const PluginNativeContext& plugin) {
  const std::string handle = call.ArgString(0);
  const PluginImageMap& images = ImagesOf(plugin);
  const auto found = images.find(handle);
  if (found == images.end()) throw MakeReferenceError("This image was disposed of");
  // Returns shared ownership, so the caller's pixels stay alive even if the handle is disposed of
  // meanwhile.
  return found->second;
}

namespace natives {

JSValue CreateImage(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "create images");
  const ByteView bytes = ArgByteArray(call, 0);
  return DecodePluginImage(call, plugin, {bytes.bytes, bytes.size}, "The image");
}

JSValue CreateImageFromPixels(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "create images");
  const double width = call.ArgNumber(0);
  const double height = call.ArgNumber(1);
  // Has to come before the casts below, since converting NaN or a value too large for the integer
  // type is undefined.
  if (!IsImageSide(width) || !IsImageSide(height)) {
    throw MakeRangeError(
        fmt::format("An image's width and height are whole numbers of pixels from 1 to {}", kPluginImageSide));
  }
  const ByteView pixels = ArgByteArray(call, 2);
  const auto columns = static_cast<std::uint32_t>(width);
  const auto rows = static_cast<std::uint32_t>(height);
  // Four bytes per pixel, so 3 by 2 pixels need exactly 24 bytes. Widening the first factor makes
  // the whole product 64-bit.
  const std::uint64_t needed = std::uint64_t{columns} * rows * 4;
  if (pixels.size != needed) {
    throw MakeRangeError(
        fmt::format("An image of {} by {} pixels needs {} bytes of RGBA, not {}", columns, rows, needed, pixels.size));
  }
  // Tested before the pixels are copied, so that an image over the budget costs no second buffer.
  ReservePluginImagePixels(ImagesOf(plugin), columns, rows);
  return MakeImageObject(call, plugin, drawing::ImageBitmap{columns, rows, pixels.Copy()});
}

JSValue LoadImage(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "load images");
  const std::string path = call.ArgString(0);
  const PluginPath normal = NormalPluginPath(path);
  // The system would end the path at a NUL byte and so read another file.
  if (path.find('\0') != std::string::npos || !IsPathInside(normal)) {
    throw MakeTypeError(fmt::format("Images must be files inside the plugin folder, not '{}'", path));
  }
  // The path is rebuilt from its normalised form, the one that was tested above, rather than from
  // the script's own text. The byte limit goes along with it, ahead of the size test in
  // DecodePluginImage.
  const std::string bytes = ReadFileWithin(plugin, platform::PathFromUtf8(PluginPathText(normal)), kPluginImageBytes,
                                           fmt::format("image '{}'", path));
  return DecodePluginImage(call, plugin, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                           fmt::format("The image '{}'", path));
}

JSValue ImagePixels(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "read images");
  const std::shared_ptr<const drawing::ImageBitmap> image = FindPluginImage(call, plugin);
  // The length is passed explicitly, as pixel data may contain zero bytes.
  return MakeByteArray(call,
                        std::string_view(reinterpret_cast<const char*>(image->pixels.data()), image->pixels.size()));
}

JSValue EncodeImagePng(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "encode images");
  const std::shared_ptr<const drawing::ImageBitmap> image = FindPluginImage(call, plugin);
  // Encoded anew on each call; the result isn't kept with the image.
  const std::expected<std::vector<std::uint8_t>, std::string> png = drawing::EncodePng(*image);
  if (!png) throw ScriptException{4, "Could not encode the image: " + png.error()};
  return MakeByteArray(call, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

JSValue DisposeImage(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "dispose of images");
  // Raised before the handle is read, so that even a call that then fails counts.
  if (plugin.imageCounter != nullptr) ++*plugin.imageCounter;
  const std::string handle = call.ArgString(0);
  // An unknown handle or a missing store is no error here, so disposing twice does no harm. The
  // pixels are freed once the last shared pointer to them is gone.
  if (plugin.images != nullptr) plugin.images->erase(handle);
  return JS_UNDEFINED;
}

}  // namespace natives
}  // namespace scripting
