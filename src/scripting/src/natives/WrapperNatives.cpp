// The entity wrapper table: wrapper objects of a class of our own, which keep their entity key
// and are entered in the host's weak table when made; the look-up of a key's live wrapper; and
// the release of the keys of freed wrappers between jobs; wrappers made from the prototype
// registered for an entity's kind.
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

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

/// A wrapper of the wrapper class for a live key with the given prototype, entered in the table
/// as the key's wrapper.
JSValue MakeWrapper(JSContext* context, HostState& state, std::uint32_t key, JSValueConst prototype) {
  JSRuntime* runtime = JS_GetRuntime(context);
  if (!JS_IsRegisteredClass(runtime, WrapperClass())) {
    JSClassDef definition{};
    definition.class_name = "Entity";
    definition.finalizer = FinalizeWrapper;
    if (JS_NewClass(runtime, WrapperClass(), &definition) != 0) {
      throw MakeTypeError("Could not register entity wrappers");
    }
  }
  JSValue wrapper = JS_NewObjectProtoClass(context, prototype, WrapperClass());
  if (JS_IsException(wrapper)) return wrapper;
  if (state.wrappers.size() <= key) state.wrappers.resize(state.entities.size(), nullptr);
  // A wrapper made while the key's old one still lives replaces it in the table; the old
  // one's finalizer then leaves the entry alone.
  state.wrappers[key] = JS_VALUE_GET_PTR(wrapper);
  JS_SetOpaque(wrapper, reinterpret_cast<void*>(static_cast<std::uintptr_t>(key) + 1));
  state.entities[key].adopted = true;
  QueueRelease(context, state);
  return wrapper;
}

std::uint32_t LiveKey(JSValueConst value, const HostState& state) {
  const auto key = KeyOf(value, state.entities.size());
  if (!key || state.entities[*key].modelId == 0) throw MakeTypeError("Expected a Plenora entity");
  return *key;
}

/// newWrapper(key, prototype): a wrapper object of the wrapper class with the prototype of its
/// entity class, entered in the table as the key's wrapper.
JSValue NewWrapper(Call& call) {
  HostState& state = call.State();
  const std::uint32_t key = LiveKey(call.Arg(0), state);
  if (!JS_IsObject(call.Arg(1))) throw MakeTypeError("Expected a prototype");
  return MakeWrapper(call.Context(), state, key, call.Arg(1));
}

/// entityPrototypes(classes): registers classes[name].prototype for each kind name.
JSValue EntityPrototypes(Call& call) {
  JSContext* context = call.Context();
  HostState& state = call.State();
  if (!JS_IsObject(call.Arg(0))) throw MakeTypeError("Expected the entity classes");
  const std::span<const char* const> names = KindNames();
  for (std::size_t kind = 0; kind < names.size(); ++kind) {
    JSValue type = JS_GetPropertyStr(context, call.Arg(0), names[kind]);
    if (JS_IsException(type)) return type;
    JSValue prototype = JS_IsFunction(context, type) ? JS_GetPropertyStr(context, type, "prototype") : JS_UNDEFINED;
    JS_FreeValue(context, type);
    if (JS_IsException(prototype)) return prototype;
    if (!JS_IsObject(prototype)) {
      JS_FreeValue(context, prototype);
      throw MakeTypeError(std::string("No class for entities of kind ") + names[kind]);
    }
    JS_FreeValue(context, std::exchange(state.kindPrototypes[kind], prototype));
  }
  return JS_UNDEFINED;
}

/// wrapEntity(key): the key's live wrapper, or a new one made from its kind's prototype.
JSValue WrapEntity(Call& call) {
  HostState& state = call.State();
  JSContext* context = call.Context();
  QueueRelease(context, state);
  if (const auto held = KeyOf(call.Arg(0), state.wrappers.size()); held && state.wrappers[*held] != nullptr) {
    return JS_DupValue(context, JS_MKPTR(JS_TAG_OBJECT, state.wrappers[*held]));
  }
  const std::uint32_t key = LiveKey(call.Arg(0), state);
  const std::size_t kind = KindIndex(state.entities[key]);
  if (!JS_IsObject(state.kindPrototypes[kind])) {
    throw MakeTypeError(std::string("No class for entities of kind ") +
                        (kind < KindNames().size() ? KindNames()[kind] : "Entity"));
  }
  return MakeWrapper(context, state, key, state.kindPrototypes[kind]);
}

/// wrapperKey(value): the entity key of a wrapper, or undefined for any other value.
JSValue WrapperKey(Call& call) {
  const auto tag = reinterpret_cast<std::uintptr_t>(JS_GetOpaque(call.Arg(0), WrapperClass()));
  if (tag == 0) return JS_UNDEFINED;
  return JS_NewUint32(call.Context(), static_cast<std::uint32_t>(tag - 1));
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
    {"newWrapper", NewWrapper}, {"heldWrapper", HeldWrapper},
    {"wrapperKey", WrapperKey}, {"entityPrototypes", EntityPrototypes},
    {"wrapEntity", WrapEntity},
};

}  // namespace

std::span<const NativeFunction> WrapperFunctions() { return kWrapperFunctions; }

}  // namespace scripting
