// Materials, layers and face texturing: painting faces, texture placements and pins,
// texture coordinates, creating and erasing materials and layers, their names, colours,
// textures and visibility.
#include <array>
#include <cmath>
#include <optional>

#include "model/ImageTexture.h"
#include "model/TexturePlacement.h"
#include "model/UvTransform.h"
#include "render/ImageCodec.h"
#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/Readers.h"

namespace scripting::natives {
namespace {

model::Color ArgModelColor(const Call& call, std::uint64_t index) {
  const std::array<float, 4> c = ArgColor(call, index);
  return {c[0], c[1], c[2], c[3]};
}

// Components passed through float in ArgModelColor, so a colour comes back at float precision at
// best: 0.1 reads as about 0.1000000015.
JSValue MakeColor(const Call& call, const model::Color& color) {
  const double values[4] = {color.r, color.g, color.b, color.a};
  return call.MakeNumbers(values);
}

// A matching signature is not enough: the probe must also find an image size. The signature is
// tested first, so any other format is refused here even if the probe could read it.
bool IsPngOrJpeg(const ByteView& view) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  const auto startsWith = [&](std::span<const std::uint8_t> magic) {
    // The length test keeps std::equal inside the view: a two-byte image is refused before the
    // three JPEG bytes are compared.
    return view.size >= magic.size() && std::equal(magic.begin(), magic.end(), view.bytes);
  };
  return (startsWith(kPng) || startsWith(kJpeg)) &&
         drawing::ProbeImageSize(std::span(view.bytes, view.size)).has_value();
}

/// The texture at `index` (image, width, height), or none for a null image. Sizes and the
/// header are tested on the script's bytes in place; only an accepted image is copied.
std::optional<model::ImageTexture> ArgTexture(const Call& call, std::uint64_t index) {
  // Only null means no texture; undefined goes on to the byte array reader.
  if (JS_IsNull(call.Arg(index))) return std::nullopt;
  const ByteView image = ArgByteArray(call, index);
  const double width = call.ArgNumber(index + 1);
  const double height = call.ArgNumber(index + 2);
  // NaN already fails the comparison with 0, but infinity passes it, hence isfinite.
  const bool sized = std::isfinite(width) && width > 0 && std::isfinite(height) && height > 0;
  if (image.size == 0 || image.size > model::Material::kMaxTextureBytes || !sized) {
    throw MakeRangeError("Textures need a positive size and an image of at most 32 MiB");
  }
  if (!IsPngOrJpeg(image)) throw MakeRangeError("Texture images must be PNG or JPEG files");
  // The texture gets its own copy of the bytes, because the view refers to memory that belongs to
  // the script.
  return model::ImageTexture{image.Copy(), width, height};
}

// Keeps null apart from a material key, so that ArgMaterial is not asked to resolve null.
std::optional<model::Material> ArgOptionalMaterial(const Call& call, std::uint64_t index) {
  if (JS_IsNull(call.Arg(index))) return std::nullopt;
  return ArgMaterial(call, index);
}

}  // namespace

JSValue SetFaceMaterial(Call& call) {
  return Mutate(call, [&] {
    // Face and material are resolved before the face is touched, so an argument that throws leaves
    // its paint as it was.
    const model::Face face = ArgFace(call, 0);
    const std::optional<model::Material> material = ArgOptionalMaterial(call, 1);
    ModelResult(face.SetMaterial(OperationOf(call), material));
    return JS_UNDEFINED;
  });
}

JSValue FaceUvTransform(Call& call) {
  // An empty placement is a normal answer and becomes null rather than an error.
  const std::optional<model::UvTransform> placement = ArgFace(call, 0).TexturePlacement();
  return placement ? call.MakeNumbers(placement->m) : JS_NULL;
}

JSValue SetFaceUvTransform(Call& call) {
  return Mutate(call, [&] {
    // Stays empty when the script passes null, and the face is then given an empty placement
    // instead of a matrix.
    std::optional<model::UvTransform> placement;
    if (!JS_IsNull(call.Arg(1))) {
      const std::vector<double> numbers = call.ArgNumbers(1, 9);
      placement.emplace();
      // The copy writes as many numbers as were read and checks no bound itself, so the 9 asked
      // for above must not exceed the size of m.
      std::copy(numbers.begin(), numbers.end(), placement->m.begin());
    }
    const model::Face face = ArgFace(call, 0);
    ModelResult(face.SetTexturePlacement(OperationOf(call), placement));
    return JS_UNDEFINED;
  });
}

JSValue PositionFaceTexture(Call& call) {
  return Mutate(call, [&] {
    const std::vector<cgmath::Point3<double>> points = call.ArgPoints(1);
    // The count follows from the points, and the loop below relies on it when it indexes uvs. With
    // two points, four numbers are read: point 0 takes numbers 0 and 1, point 1 takes numbers 2
    // and 3.
    const std::vector<double> uvs = call.ArgNumbers(2, static_cast<std::uint32_t>(2 * points.size()));
    const model::Face face = ArgFace(call, 0);
    std::vector<model::TexturePin> pins;
    for (std::size_t i = 0; i < points.size(); ++i) pins.push_back({points[i], {uvs[2 * i], uvs[2 * i + 1]}});
    ModelResult(face.PositionTexture(OperationOf(call), pins));
    return JS_UNDEFINED;
  });
}

JSValue FaceTextureCoordinates(Call& call) {
  // The point first: the face is read once every argument is.
  const cgmath::Point3<double> point = call.ArgPoint(1);
  const cgmath::Point2<double> uv = ArgFace(call, 0).TextureCoordinates(point);
  const double values[2] = {uv.x, uv.y};
  return call.MakeNumbers(values);
}

JSValue CreateMaterial(Call& call) {
  return Mutate(call, [&] {
    (void)call.Document();
    // Arguments are read from last to first, so when several are bad it is the texture's error
    // that the script sees. The material is created only after all of them are accepted.
    std::optional<model::ImageTexture> texture = ArgTexture(call, 2);
    const model::Color color = ArgModelColor(call, 1);
    std::string name = call.ArgString(0);
    return call.MakeEntityKey(
        ModelResult(call.ModelOf().CreateMaterial(OperationOf(call), std::move(name), color, std::move(texture))));
  });
}

JSValue EraseMaterial(Call& call) {
  return Mutate(call, [&] {
    // The operation and the material are arguments of one call, and C++ leaves open which is
    // evaluated first; neither may depend on the other.
    ModelResult(call.ModelOf().EraseMaterial(OperationOf(call), ArgMaterial(call, 0)));
    return JS_UNDEFINED;
  });
}

JSValue CreateLayer(Call& call) {
  return Mutate(call, [&] {
    // The colour is read ahead of the name, as in CreateMaterial, so a bad colour is reported
    // first.
    const model::Color color = ArgModelColor(call, 1);
    std::string name = call.ArgString(0);
    return call.MakeEntityKey(ModelResult(call.ModelOf().CreateLayer(OperationOf(call), std::move(name), color)));
  });
}

JSValue EraseLayer(Call& call) {
  return Mutate(call, [&] {
    ModelResult(call.ModelOf().EraseLayer(OperationOf(call), ArgLayer(call, 0)));
    return JS_UNDEFINED;
  });
}

JSValue SetLayerName(Call& call) {
  return Mutate(call, [&] {
    const model::Layer layer = ArgLayer(call, 0);
    std::string name = call.ArgString(1);
    ModelResult(layer.SetName(OperationOf(call), std::move(name)));
    return JS_UNDEFINED;
  });
}

JSValue SetLayerColor(Call& call) {
  return Mutate(call, [&] {
    const model::Layer layer = ArgLayer(call, 0);
    // The layer is already resolved in its own statement, so its error comes before that of a bad
    // colour.
    ModelResult(layer.SetColor(OperationOf(call), ArgModelColor(call, 1)));
    return JS_UNDEFINED;
  });
}

JSValue SetLayerVisible(Call& call) {
  return Mutate(call, [&] {
    const model::Layer layer = ArgLayer(call, 0);
    ModelResult(layer.SetVisible(OperationOf(call), call.ArgBool(1)));
    return JS_UNDEFINED;
  });
}

JSValue SetMaterialName(Call& call) {
  return Mutate(call, [&] {
    const model::Material material = ArgMaterial(call, 0);
    std::string name = call.ArgString(1);
    ModelResult(material.SetName(OperationOf(call), std::move(name)));
    return JS_UNDEFINED;
  });
}

JSValue SetMaterialColor(Call& call) {
  return Mutate(call, [&] {
    const model::Material material = ArgMaterial(call, 0);
    ModelResult(material.SetColor(OperationOf(call), ArgModelColor(call, 1)));
    return JS_UNDEFINED;
  });
}

JSValue SetMaterialTexture(Call& call) {
  return Mutate(call, [&] {
    const model::Material material = ArgMaterial(call, 0);
    // The same reader serves CreateMaterial, with the image one place later there; width and
    // height follow the image in both.
    std::optional<model::ImageTexture> texture = ArgTexture(call, 1);
    ModelResult(material.SetTexture(OperationOf(call), std::move(texture)));
    return JS_UNDEFINED;
  });
}

JSValue MaterialTexture(Call& call) {
  // The shared pointer keeps the texture alive until the function returns, whatever happens to the
  // material meanwhile.
  const std::shared_ptr<const model::ImageTexture> texture = ArgMaterial(call, 0).Texture();
  if (!texture) return JS_NULL;
  JSContext* context = call.Context();
  // The script gets a copy, so writing into the array it receives can't alter the model's image.
  JSValue buffer = JS_NewArrayBufferCopy(context, texture->image.data(), texture->image.size());
  if (JS_IsException(buffer)) return buffer;
  // The constructor reads its offset and length arguments whatever the count.
  JSValue arguments[3] = {buffer, JS_NewInt32(context, 0), JS_UNDEFINED};
  JSValue image = JS_NewTypedArray(context, 3, arguments, JS_TYPED_ARRAY_UINT8);
  // The typed array holds its own reference to the buffer. This one is released before the
  // exception test, so the failing path doesn't leak it either.
  JS_FreeValue(context, buffer);
  if (JS_IsException(image)) return image;
  JSValue result = JS_NewArray(context);
  // The result takes over the image. Image, width and height come in the order ArgTexture reads
  // them, so a script can pass them straight back to SetMaterialTexture.
  JS_SetPropertyUint32(context, result, 0, image);
  JS_SetPropertyUint32(context, result, 1, call.MakeNumber(texture->width));
  JS_SetPropertyUint32(context, result, 2, call.MakeNumber(texture->height));
  return result;
}

// The one-line reads from here on change nothing and so run without Mutate.
JSValue MaterialName(Call& call) { return call.MakeString(ArgMaterial(call, 0).Name()); }
JSValue MaterialColor(Call& call) { return MakeColor(call, ArgMaterial(call, 0).Color()); }
JSValue LayerName(Call& call) { return call.MakeString(ArgLayer(call, 0).Name()); }
JSValue LayerColor(Call& call) { return MakeColor(call, ArgLayer(call, 0).Color()); }
JSValue LayerVisible(Call& call) { return MakeBool(ArgLayer(call, 0).IsVisible()); }

}  // namespace scripting::natives
