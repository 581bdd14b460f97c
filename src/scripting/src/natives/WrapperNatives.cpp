// The entity wrapper table: the native base class of entity wrappers, which enters every new
// wrapper in the host's weak table, the look-up of a key's live wrapper, and the release of the
// keys of freed wrappers between jobs.
#include <cmath>
#include <cstdint>

#include "scripting/src/natives/Call.h"

namespace scripting {
namespace {

JSClassID WrapperClass() {
  static const JSClassID id = [] {
    JSClassID fresh = 0;
    JS_NewClassID(&fresh);
    return fresh;
  }();
  return id;
}

/// A wrapper's opaque value is its key plus one.
void FinalizeWrapper(JSRuntime* runtime, JSValue value) {
  auto* state = static_cast<HostState*>(JS_GetRuntimeOpaque(runtime));
  const auto tag = reinterpret_cast<std::uintptr_t>(JS_GetOpaque(value, WrapperClass()));
  if (state == nullptr || tag == 0) return;
  state->ForgetWrapper(static_cast<std::uint32_t>(tag - 1), JS_VALUE_GET_PTR(value));
}

JSValue ReleaseJob(JSContext* context, int, JSValueConst*) {
  HostOf(context).ReleaseCollectedWrappers();
  return JS_UNDEFINED;
}

/// Queues one release job for the keys collected so far. A job runs only once the script's
/// current turn has ended, when every key a native reported has been wrapped.
void QueueRelease(JSContext* context, HostState& state) {
  if (state.collectedWrappers.empty() || state.releaseQueued) return;
  if (JS_EnqueueJob(context, ReleaseJob, 0, nullptr) == 0) {
    state.releaseQueued = true;
  } else {
    // Out of memory: the keys wait for the end of the run.
    JS_FreeValue(context, JS_GetException(context));
  }
}

std::optional<std::uint32_t> KeyOf(JSValueConst value, std::size_t size) {
  if (JS_VALUE_GET_TAG(value) == JS_TAG_INT) {
    const std::int32_t key = JS_VALUE_GET_INT(value);
    if (key >= 0 && static_cast<std::size_t>(key) < size) return static_cast<std::uint32_t>(key);
    return std::nullopt;
  }
  if (!JS_IsNumber(value)) return std::nullopt;
  const double number = JS_VALUE_GET_FLOAT64(value);
  if (!(number >= 0 && number < static_cast<double>(size)) || number != std::floor(number)) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

/// new (subclass)(token, key): a wrapper object of the wrapper class with the subclass's
/// prototype, entered in the table as the key's wrapper.
JSValue ConstructWrapper(JSContext* context, JSValueConst newTarget, int argc, JSValueConst* argv, int, JSValue* data) {
  const bool token =
      argc >= 1 && JS_VALUE_GET_TAG(argv[0]) == JS_TAG_SYMBOL && JS_VALUE_GET_PTR(argv[0]) == JS_VALUE_GET_PTR(data[0]);
  if (!token || !JS_IsConstructor(context, newTarget)) return JS_ThrowTypeError(context, "Illegal constructor");
  HostState& state = HostOf(context);
  const auto key = KeyOf(argc >= 2 ? argv[1] : JS_UNDEFINED, state.entities.size());
  if (!key || state.entities[*key].modelId == 0) return JS_ThrowTypeError(context, "Expected a Plenora entity");
  if (state.prototypeAtom == JS_ATOM_NULL) state.prototypeAtom = JS_NewAtom(context, "prototype");
  JSValue prototype = JS_GetProperty(context, newTarget, state.prototypeAtom);
  if (JS_IsException(prototype)) return prototype;
  JSValue wrapper = JS_NewObjectProtoClass(context, prototype, WrapperClass());
  JS_FreeValue(context, prototype);
  if (JS_IsException(wrapper)) return wrapper;
  if (state.wrappers.size() <= *key) state.wrappers.resize(state.entities.size(), nullptr);
  // A wrapper made while the key's old one still lives replaces it in the table; the old
  // one's finalizer then leaves the entry alone.
  state.wrappers[*key] = JS_VALUE_GET_PTR(wrapper);
  JS_SetOpaque(wrapper, reinterpret_cast<void*>(static_cast<std::uintptr_t>(*key) + 1));
  state.entities[*key].adopted = true;
  QueueRelease(context, state);
  return wrapper;
}

/// entityWrapperClass(token): the base class of the entity classes. Its constructor takes the
/// token and the key; its prototype is Object.prototype, so the classes' chains stay as they
/// were.
JSValue EntityWrapperClass(Call& call) {
  JSContext* context = call.Context();
  JSRuntime* runtime = JS_GetRuntime(context);
  if (JS_VALUE_GET_TAG(call.Arg(0)) != JS_TAG_SYMBOL) throw MakeTypeError("Expected the prelude's token");
  if (!JS_IsRegisteredClass(runtime, WrapperClass())) {
    JSClassDef definition{};
    definition.class_name = "Entity";
    definition.finalizer = FinalizeWrapper;
    if (JS_NewClass(runtime, WrapperClass(), &definition) != 0)
      throw MakeTypeError("Could not register entity wrappers");
  }
  JSValue token = call.Arg(0);
  JSValue base = JS_NewCFunctionData(context, ConstructWrapper, 2, 0, 1, &token);
  if (JS_IsException(base)) return base;
  JS_SetConstructorBit(context, base, 1);
  JSValue probe = JS_NewObject(context);
  JSValue objectPrototype = JS_GetPrototype(context, probe);
  JS_FreeValue(context, probe);
  JS_DefinePropertyValueStr(context, base, "prototype", objectPrototype, 0);
  return base;
}

/// heldWrapper(key): the key's live wrapper, or undefined.
JSValue HeldWrapper(Call& call) {
  HostState& state = call.State();
  QueueRelease(call.Context(), state);
  const auto key = KeyOf(call.Arg(0), state.wrappers.size());
  if (!key || state.wrappers[*key] == nullptr) return JS_UNDEFINED;
  return JS_DupValue(call.Context(), JS_MKPTR(JS_TAG_OBJECT, state.wrappers[*key]));
}

constexpr NativeFunction kWrapperFunctions[] = {
    {"entityWrapperClass", EntityWrapperClass},
    {"heldWrapper", HeldWrapper},
};

}  // namespace

std::span<const NativeFunction> WrapperFunctions() { return kWrapperFunctions; }

}  // namespace scripting
