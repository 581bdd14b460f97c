// Readers shared by native families.
#include "scripting/src/natives/Readers.h"

#include <array>
#include <string>

namespace scripting {

// Turns script arguments into typed model handles, byte views, strings and colours, and throws a
// script error when a value has the wrong type or range. ArgActiveElement builds on
// ArgDrawingElement and adds a context test. The byte readers form a chain: ArgData takes strings
// itself and passes the rest to ArgByteArray, which takes an ArrayBuffer itself and passes the
// rest to ArgTypedArrayBytes. Views point into the script's own buffer, while ArgData and
// MakeByteArray copy. AddFaceOccurrences flattens groups and component instances into one list of
// placed faces.
model::DrawingElement ArgDrawingElement(const Call& call, std::uint64_t index) {
  const model::Entity entity = call.ArgEntity(index);
  auto element = entity.AsDrawingElement();
  if (!element) throw MakeTypeError("Expected a drawing element");
  return *element;
}

// One entity of another kind rejects the whole list, so a caller never gets a partial result.
std::vector<model::DrawingElement> ArgDrawingElements(const Call& call, std::uint64_t index) {
  std::vector<model::DrawingElement> elements;
  for (const model::Entity& entity : call.ArgEntities(index)) {
    auto element = entity.AsDrawingElement();
    if (!element) throw MakeTypeError("Expected drawing elements");
    elements.push_back(*element);
  }
  return elements;
}

model::Curve ArgCurve(const Call& call, std::uint64_t index) {
  const model::Entity entity = call.ArgEntity(index);
  // ArgOfKind isn't enough here: two kinds are accepted, and the handle must be told which of them
  // it has.
  if (entity.Kind() != model::EntityKind::Curve && entity.Kind() != model::EntityKind::ArcCurve) {
    throw MakeTypeError("Entity has the wrong type for this operation");
  }
  return model::Curve(entity.State(), entity.Id(), entity.Kind());
}

model::DrawingElement ArgActiveElement(const Call& call, std::uint64_t index) {
  model::DrawingElement element = ArgDrawingElement(call, index);
  // The kind is checked before the context, so a wrong kind gives a TypeError and a drawing
  // element from elsewhere a RangeError.
  if (!call.Document().task.context.path.Context().Contains(element)) {
    throw MakeRangeError("Entity is outside the active editing context");
  }
  return element;
}

namespace {

/// The class ids of typed arrays by element type, and of ArrayBuffer: the engine library's
/// constants, read once from values made for the purpose.
struct BufferClasses {
  // Indexed by the JSTypedArrayEnum value; the + 1 makes room for FLOAT64 itself, the highest
  // index used.
  std::array<JSClassID, JS_TYPED_ARRAY_FLOAT64 + 1> typed{};
  JSClassID arrayBuffer = 0;
};

const BufferClasses& ClassesOf(JSContext* context) {
  // The lambda runs on the first call only, with that caller's context; later calls get the stored
  // ids whatever context they pass.
  static const BufferClasses classes = [context] {
    BufferClasses found;
    for (int kind = 0; kind <= JS_TYPED_ARRAY_FLOAT64; ++kind) {
      JSValue length = JS_NewInt32(context, 0);
      JSValue made = JS_NewTypedArray(context, 1, &length, static_cast<JSTypedArrayEnum>(kind));
      found.typed[kind] = JS_GetClassID(made);
      JS_FreeValue(context, made);
    }
    const std::uint8_t byte = 0;
    JSValue buffer = JS_NewArrayBufferCopy(context, &byte, 1);
    found.arrayBuffer = JS_GetClassID(buffer);
    JS_FreeValue(context, buffer);
    return found;
  }();
  return classes;
}

/// The bytes of an ArrayBuffer object, or nullptr when detached.
const std::uint8_t* BufferBytes(JSContext* context, JSValueConst buffer, std::size_t& size) {
  const std::uint8_t* bytes = JS_GetArrayBuffer(context, &size, buffer);
  // The failed call leaves an exception pending in the engine. It is taken and freed here so that
  // callers can throw their own TypeError without a stale one behind it.
  if (bytes == nullptr) JS_FreeValue(context, JS_GetException(context));
  return bytes;
}

}  // namespace

ByteView ArgTypedArrayBytes(const Call& call, std::uint64_t index, JSTypedArrayEnum type, const char* message) {
  JSContext* context = call.Context();
  const JSValueConst value = call.Arg(index);
  // Compares the class id, not the prototype or constructor, which a script can change.
  if (!JS_IsObject(value) || JS_GetClassID(value) != ClassesOf(context).typed[type]) throw MakeTypeError(message);
  std::size_t offset = 0, length = 0, elementSize = 0;
  JSValue buffer = JS_GetTypedArrayBuffer(context, value, &offset, &length, &elementSize);
  if (JS_IsException(buffer)) {
    JS_FreeValue(context, JS_GetException(context));
    throw MakeTypeError(message);
  }
  std::size_t size = 0;
  const std::uint8_t* bytes = BufferBytes(context, buffer, size);
  // JS_GetTypedArrayBuffer returned a new reference. Dropping it leaves the bytes in place,
  // because the typed array, still held as the argument, keeps its buffer.
  JS_FreeValue(context, buffer);
  // Testing the offset first keeps size - offset from wrapping below zero. With size 16 and offset
  // 12, a length of 4 passes and 5 throws.
  if (bytes == nullptr || offset > size || length > size - offset) throw MakeTypeError(message);
  return {bytes + offset, length};
}

ByteView ArgByteArray(const Call& call, std::uint64_t index) {
  constexpr const char* kNotBytes = "Expected a Uint8Array or ArrayBuffer";
  JSContext* context = call.Context();
  const JSValueConst value = call.Arg(index);
  // An ArrayBuffer gives all its bytes; a Uint8Array gives just the part it views.
  if (JS_IsObject(value) && JS_GetClassID(value) == ClassesOf(context).arrayBuffer) {
    std::size_t size = 0;
    const std::uint8_t* bytes = BufferBytes(context, value, size);
    if (bytes == nullptr) throw MakeTypeError(kNotBytes);
    return {bytes, size};
  }
  return ArgTypedArrayBytes(call, index, JS_TYPED_ARRAY_UINT8, kNotBytes);
}

std::string ArgData(const Call& call, std::uint64_t index) {
  if (JS_IsString(call.Arg(index))) return call.ArgString(index);
  const ByteView bytes = ArgByteArray(call, index);
  // The copy goes by the explicit size, so zero bytes within the data are kept.
  return {reinterpret_cast<const char*>(bytes.bytes), bytes.size};
}

JSValue MakeByteArray(const Call& call, std::string_view bytes) {
  JSContext* context = call.Context();
  JSValue buffer = JS_NewArrayBufferCopy(context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (JS_IsException(buffer)) return buffer;
  // The constructor reads its offset and length arguments whatever the count.
  JSValue arguments[3] = {buffer, JS_NewInt32(context, 0), JS_UNDEFINED};
  // Offset 0 with an undefined length makes the array cover the whole buffer.
  JSValue array = JS_NewTypedArray(context, 3, arguments, JS_TYPED_ARRAY_UINT8);
  // The array holds its own reference to the buffer, so this one is dropped whether or not the
  // array was made.
  JS_FreeValue(context, buffer);
  return array;
}

std::array<float, 4> ArgColor(const Call& call, std::uint64_t index) {
  const std::vector<double> numbers = call.ArgNumbers(index, 4);
  std::array<float, 4> color{};
  for (std::size_t i = 0; i < 4; ++i) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(numbers[i] >= 0 && numbers[i] <= 1)) throw MakeRangeError("Color components must be from 0 to 1");
    color[i] = static_cast<float>(numbers[i]);
  }
  return color;
}

namespace {

std::optional<model::Container> AsContainer(const model::DrawingElement& element) {
  if (element.Kind() == model::EntityKind::Group || element.Kind() == model::EntityKind::ComponentInstance) {
    return model::Container(element.State(), element.Id(), element.Kind());
  }
  return std::nullopt;
}

}  // namespace

void AddFaceOccurrences(std::span<const model::DrawingElement> elements,
                        std::vector<model::FaceOccurrence>& occurrences,
                        std::unordered_map<std::uint64_t, std::uint64_t>& sources) {
  // Only the faces start afresh. The entries of sources stay, so a later call with the same map
  // gives a container the number it already has.
  occurrences.clear();
  std::uint64_t walked = 0;
  const auto count = [&] {
    // Exactly kMaxFaceOccurrences pass and the next one throws. Nesting multiplies quickly: ten
    // instances that each hold ten, which each hold ten more, are 10 + 100 + 1000 = 1110
    // placements before any face.
    if (++walked > kMaxFaceOccurrences) {
      throw MakeRangeError("A face intersection reaches at most " + std::to_string(kMaxFaceOccurrences) +
                           " faces and nested placements; intersect fewer or shallower containers");
    }
  };
  struct Pending {
    model::Container container;
    cgmath::Affine3<double> transformation;
  };
  std::vector<Pending> stack;
  for (const model::DrawingElement& element : elements) {
    if (!element.IsValid()) continue;
    if (element.Kind() == model::EntityKind::Face) {
      count();
      occurrences.push_back({model::Face(element.State(), element.Id()), cgmath::Affine3<double>::Identity(), 0});
      continue;
    }
    const auto container = AsContainer(element);
    if (!container) continue;
    // Numbers start at 1 because 0 marks a loose face. With an empty map the first container gets
    // 1 and the next new one 2; an id already in the map keeps its number.
    const auto [entry, added] = sources.try_emplace(element.Id().GetValue(), sources.size() + 1);
    const std::uint64_t source = entry->second;
    stack.push_back({*container, container->Transformation()});
    while (!stack.empty()) {
      // Taken off the stack before its contents are pushed, since a push may move the stack's
      // storage. The stack drains before the next element, so each face found here belongs to the
      // same source.
      const Pending pending = std::move(stack.back());
      stack.pop_back();
      count();
      const model::Entities inside = pending.container.Definition().Entities();
      for (const model::Face& face : inside.Faces()) {
        count();
        occurrences.push_back({face, pending.transformation, source});
      }
      // Pushed in reverse so that nested containers are walked in their context's order.
      std::vector<model::Container> nested;
      for (auto it = inside.Containers(); !it.AtEnd(); ++it) {
        const model::DrawingElement element = it.Current();
        nested.emplace_back(element.State(), element.Id(), element.Kind());
      }
      for (auto it = nested.rbegin(); it != nested.rend(); ++it) {
        // The outer placement stands on the left, so the product carries the whole chain from the
        // top-level container down to this one.
        stack.push_back({*it, pending.transformation * it->Transformation()});
      }
    }
  }
}

}  // namespace scripting
