// Data arguments and byte results of the plugin-only natives.
#include "scripting/src/natives/PluginBytes.h"

#include "scripting/src/natives/Readers.h"

namespace scripting {

std::string ArgDataBytes(const Call& call, std::uint64_t index) {
  if (JS_IsString(call.Arg(index))) return call.ArgString(index);
  const ByteView view = ArgByteArray(call, index);
  return std::string(reinterpret_cast<const char*>(view.bytes), view.size);
}

JSValue MakeUint8Array(const Call& call, std::string_view bytes) {
  JSContext* context = call.Context();
  JSValue buffer = JS_NewArrayBufferCopy(context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (JS_IsException(buffer)) return buffer;
  // The engine reads the offset and length arguments whatever the count says.
  JSValue arguments[3] = {buffer, JS_NewInt32(context, 0), JS_UNDEFINED};
  JSValue array = JS_NewTypedArray(context, 3, arguments, JS_TYPED_ARRAY_UINT8);
  JS_FreeValue(context, buffer);
  return array;
}

}  // namespace scripting
