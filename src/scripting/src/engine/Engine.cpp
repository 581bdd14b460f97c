// Creating and tearing down an engine, the native trampoline and script exceptions.
#include "scripting/Engine.h"

#include <malloc.h>

#include <cstdlib>
#include <exception>
#include <utility>

#include "scripting/src/engine/EngineImpl.h"
#include "scripting/src/natives/Call.h"

namespace scripting {
namespace {

// Builds and tears down a QuickJS engine and carries calls and errors between scripts and C++
// natives. The constructor installs the counting allocator and the hooks, then evaluates the
// base64 globals and the prelude, whose result is a factory called once with the table of natives.
// Scripts reach a native through Trampoline, which turns C++ exceptions into JavaScript ones. The
// HostState methods at the end recycle the slots of entity and context records, where a model id
// of 0 marks a free slot.
constexpr std::size_t kNativeStackSize = 524288;

/// Missing from this engine library and promised by the declarations: the web's base64
/// functions, defined before the prelude runs.
constexpr char kBase64Globals[] = R"js((() => {
  "use strict";
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const urlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const invalid = (message) => { const e = new Error(message); e.name = "InvalidCharacterError"; return e; };
  const encode = (bytes, table, pad) => {
    let out = "";
    let i = 0;
    for (; i + 2 < bytes.length; i += 3) {
      const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
      out += table[n >> 18] + table[(n >> 12) & 63] + table[(n >> 6) & 63] + table[n & 63];
    }
    if (i + 1 === bytes.length) {
      const n = bytes[i] << 16;
      out += table[n >> 18] + table[(n >> 12) & 63] + (pad ? "==" : "");
    } else if (i + 2 === bytes.length) {
      const n = (bytes[i] << 16) | (bytes[i + 1] << 8);
      out += table[n >> 18] + table[(n >> 12) & 63] + table[(n >> 6) & 63] + (pad ? "=" : "");
    }
    return out;
  };
  const decode = (text, table, strict) => {
    const clean = text.replace(/[\t\n\f\r ]/g, "");
    let body = clean;
    if (body.length % 4 === 0 && body.endsWith("==")) body = body.slice(0, -2);
    else if (body.length % 4 === 0 && body.endsWith("=")) body = body.slice(0, -1);
    if (body.length % 4 === 1) throw invalid("The string to be decoded is not correctly encoded.");
    if (strict && body.length !== clean.length && clean.length % 4 !== 0) throw invalid("The string to be decoded is not correctly encoded.");
    const bytes = [];
    let bits = 0;
    let count = 0;
    for (const ch of body) {
      const v = table.indexOf(ch);
      if (v < 0) throw invalid("The string to be decoded is not correctly encoded.");
      bits = (bits << 6) | v;
      count += 6;
      if (count >= 8) { count -= 8; bytes.push((bits >> count) & 255); }
    }
    return bytes;
  };
  const define = (target, name, value) =>
    Object.defineProperty(target, name, { value, writable: true, configurable: true, enumerable: false });
  define(globalThis, "btoa", function btoa(data) {
    const text = String(data);
    const bytes = [];
    for (let i = 0; i < text.length; ++i) {
      const c = text.charCodeAt(i);
      if (c > 255) throw invalid("The string to be encoded contains characters outside of the Latin1 range.");
      bytes.push(c);
    }
    return encode(bytes, alphabet, true);
  });
  define(globalThis, "atob", function atob(data) {
    return String.fromCharCode(...decode(String(data), alphabet, true));
  });
  define(Uint8Array, "fromBase64", function fromBase64(text, options = undefined) {
    if (typeof text !== "string") throw new TypeError("fromBase64 expects a string");
    const url = options !== undefined && options !== null && options.alphabet === "base64url";
    return new Uint8Array(decode(text, url ? urlAlphabet : alphabet, false));
  });
  define(Uint8Array.prototype, "toBase64", function toBase64(options = undefined) {
    if (!(this instanceof Uint8Array)) throw new TypeError("toBase64 expects a Uint8Array");
    const url = options !== undefined && options !== null && options.alphabet === "base64url";
    const pad = !(options !== undefined && options !== null && options.omitPadding === true);
    return encode(this, url ? urlAlphabet : alphabet, pad);
  });
})();
)js";

// `magic` is the index the constructor gave this native, so NativeFunctions() must keep its order
// for the engine's life. Exceptions are caught here because they must not unwind through QuickJS's
// C frames. ScriptException does not derive from std::exception and so needs its own handler.
JSValue Trampoline(JSContext* context, JSValueConst, int argc, JSValueConst* argv, int magic) {
  HostState& state = HostOf(context);
  const std::vector<NativeFunction>& table = NativeFunctions();
  try {
    Call call(context, argc, argv);
    return table[static_cast<std::size_t>(magic)].function(call);
  } catch (const ScriptException& exception) {
    return ThrowScriptException(context, state, exception);
  } catch (const std::exception& exception) {
    return ThrowNamedError(context, "InternalError", exception.what());
  }
}

// QuickJS calls this with `handled` false when a promise is rejected without a handler, and with
// true when one is attached later. The list thus holds the rejections still unhandled. Both values
// are duplicated on entry to keep them alive, so removing a pair has to free both.
void TrackRejection(JSContext*, JSValueConst promise, JSValueConst reason, JS_BOOL handled, void* opaque) {
  auto& impl = *static_cast<Engine::Impl*>(opaque);
  if (!handled) {
    impl.rejections.emplace_back(JS_DupValue(impl.context, promise), JS_DupValue(impl.context, reason));
    return;
  }
  for (auto it = impl.rejections.begin(); it != impl.rejections.end(); ++it) {
    // Promises are matched by object identity; the reason plays no part.
    if (JS_VALUE_GET_PTR(it->first) == JS_VALUE_GET_PTR(promise)) {
      JS_FreeValue(impl.context, it->first);
      JS_FreeValue(impl.context, it->second);
      impl.rejections.erase(it);
      return;
    }
  }
}

// A nonzero result makes QuickJS abort the running script with an error that script code cannot
// catch.
int InterruptHandler(JSRuntime*, void* opaque) { return static_cast<Engine::Impl*>(opaque)->Interrupt() ? 1 : 0; }

// The engine's own allocator, counted as the library's default one counts, which also notes
// when the memory limit refused a request: an error the engine could not allocate is then
// known to be the limit's.
constexpr std::size_t kAllocationOverhead = 8;

// The limit is tested against the requested size, but the count grows by the block's usable size
// plus the overhead. If malloc gives 24 usable bytes for a request of 20, malloc_size grows by 32.
// Only a refusal by the limit sets memoryRefused; a failing malloc does not.
void* LimitedMalloc(JSMallocState* state, std::size_t size) {
  if (state->malloc_size + size > state->malloc_limit) {
    static_cast<Engine::Impl*>(state->opaque)->memoryRefused = true;
    return nullptr;
  }
  void* block = std::malloc(size);
  if (block == nullptr) return nullptr;
  state->malloc_count++;
  state->malloc_size += malloc_usable_size(block) + kAllocationOverhead;
  return block;
}

void LimitedFree(JSMallocState* state, void* block) {
  if (block == nullptr) return;
  state->malloc_count--;
  // Takes off exactly what LimitedMalloc added. The usable size has to be read before the block is
  // freed.
  state->malloc_size -= malloc_usable_size(block) + kAllocationOverhead;
  std::free(block);
}

void* LimitedRealloc(JSMallocState* state, void* block, std::size_t size) {
  if (block == nullptr) return size == 0 ? nullptr : LimitedMalloc(state, size);
  const std::size_t old = malloc_usable_size(block);
  if (size == 0) {
    LimitedFree(state, block);
    return nullptr;
  }
  // Only the growth counts: with 900 bytes in use and a limit of 1000, growing a block from 200 to
  // 250 gives 950 and passes. Adding before subtracting keeps the unsigned sum from dropping below
  // zero. On refusal the old block stays valid and counted.
  if (state->malloc_size + size - old > state->malloc_limit) {
    static_cast<Engine::Impl*>(state->opaque)->memoryRefused = true;
    return nullptr;
  }
  void* grown = std::realloc(block, size);
  if (grown == nullptr) return nullptr;
  // The overhead was counted when the block was first allocated and there is still one block, so
  // only the usable sizes differ.
  state->malloc_size += malloc_usable_size(grown) - old;
  return grown;
}

std::size_t UsableSize(const void* block) { return malloc_usable_size(const_cast<void*>(block)); }

constexpr JSMallocFunctions kLimitedAllocator = {LimitedMalloc, LimitedFree, LimitedRealloc, UsableSize};

/// The class id of what `source` evaluates to.
JSClassID ClassOf(JSContext* context, const char* source) {
  // Learns the id from a sample value. The id stays usable after the value is freed, because
  // classes belong to the runtime.
  JSValue value = JS_Eval(context, source, std::char_traits<char>::length(source), "<setup>", JS_EVAL_TYPE_GLOBAL);
  const JSClassID id = JS_GetClassID(value);
  JS_FreeValue(context, value);
  return id;
}

}  // namespace

// Defined in Modules.cpp.
char* NormalizeModuleName(JSContext* context, const char* base, const char* name, void* opaque);
JSModuleDef* LoadModuleFile(JSContext* context, const char* name, void* opaque);

namespace {

// Borrows `constructor` and returns a new error the caller owns, or JS_EXCEPTION with the
// exception pending when the constructor throws.
JSValue ConstructError(JSContext* context, JSValueConst constructor, const std::string& text) {
  JSValue message = JS_NewStringLen(context, text.data(), text.size());
  JSValue error = JS_CallConstructor(context, constructor, 1, &message);
  JS_FreeValue(context, message);
  return error;
}

}  // namespace

// Returns JS_EXCEPTION on both paths, so a native can return the result directly. If building the
// error fails, that failure is already pending and takes its place. JS_Throw takes over the error,
// which is why it is not freed here.
JSValue ThrowNamedError(JSContext* context, const char* constructorName, const std::string& text) {
  JSValue global = JS_GetGlobalObject(context);
  JSValue constructor = JS_GetPropertyStr(context, global, constructorName);
  JS_FreeValue(context, global);
  JSValue error = ConstructError(context, constructor, text);
  JS_FreeValue(context, constructor);
  if (JS_IsException(error)) return JS_EXCEPTION;
  return JS_Throw(context, error);
}

JSValue ThrowScriptException(JSContext* context, HostState& state, const ScriptException& exception) {
  const char* constructorName = "Error";
  switch (exception.kind) {
    case 0:
      constructorName = "TypeError";
      break;
    case 1:
      constructorName = "RangeError";
      break;
    case 2:
      constructorName = "ReferenceError";
      break;
    case 4:
    case 5:
      constructorName = "Error";
      break;
    case 6:
      constructorName = "InternalError";
      break;
    default:
      // A null name selects modelErrorClass, which is held in the host state and not looked up on
      // the global object. Until that field holds a function, InternalError stands in.
      constructorName = JS_IsFunction(context, state.modelErrorClass) ? nullptr : "InternalError";
      break;
  }
  JSValue error = JS_UNDEFINED;
  if (constructorName == nullptr) {
    error = ConstructError(context, state.modelErrorClass, exception.message);
  } else {
    JSValue global = JS_GetGlobalObject(context);
    JSValue constructor = JS_GetPropertyStr(context, global, constructorName);
    JS_FreeValue(context, global);
    error = ConstructError(context, constructor, exception.message);
    JS_FreeValue(context, constructor);
  }
  if (JS_IsException(error)) return JS_EXCEPTION;
  if (exception.kind == 5) {
    // The error stays a plain Error with its own "name" property, left non-enumerable so that it
    // does not show up when the error's keys are listed.
    JS_DefinePropertyValueStr(context, error, "name", JS_NewString(context, "PermissionError"),
                              JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
  }
  // As the engine's own interrupt: no catch in the script resumes a stopped run.
  if (exception.kind == 6) JS_SetUncatchableError(context, error, true);
  return JS_Throw(context, error);
}

// QuickJS keeps raw pointers to the Impl and its host state; both live on the heap behind impl_,
// so their addresses hold until the destructor is done. An early return leaves either a null
// context or a creationError, and CreationError tells the two apart.
Engine::Engine() : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  // The Impl is the allocator's opaque pointer, through which LimitedMalloc and LimitedRealloc set
  // memoryRefused.
  impl.runtime = JS_NewRuntime2(&kLimitedAllocator, &impl);
  if (impl.runtime == nullptr) return;
  // Limits stack use to 512 KiB, so runaway recursion ends in a JavaScript error before the
  // thread's own stack is used up, provided that stack is larger.
  JS_SetMaxStackSize(impl.runtime, kNativeStackSize);
  JS_SetModuleLoaderFunc(impl.runtime, NormalizeModuleName, LoadModuleFile, &impl);
  JS_SetHostPromiseRejectionTracker(impl.runtime, TrackRejection, &impl);
  JS_SetInterruptHandler(impl.runtime, InterruptHandler, &impl);
  impl.context = JS_NewContext(impl.runtime);
  if (impl.context == nullptr) return;
  JS_SetContextOpaque(impl.context, &impl.host);
  // The entity wrappers' finalizer reaches the wrapper table through the runtime.
  JS_SetRuntimeOpaque(impl.runtime, &impl.host);
  impl.host.runtime = impl.runtime;
  // Natives get the same stop test as the interrupt handler, since QuickJS does not poll that
  // handler while C++ code is running.
  impl.host.stopped = [&impl] { return impl.Interrupt(); };
  impl.host.arrayClass = ClassOf(impl.context, "[]");
  impl.host.proxyClass = ClassOf(impl.context, "new Proxy([], {})");

  const std::string none = "";
  // Keeps only the message of the pending exception. The context stays in place and the destructor
  // frees it as usual.
  auto fail = [&]() {
    JSValue exception = JS_GetException(impl.context);
    impl.creationError = impl.ExceptionToError(exception, none).message;
    JS_FreeValue(impl.context, exception);
  };
  // The size leaves out the literal's terminating null character.
  JSValue base64 = JS_Eval(impl.context, kBase64Globals, sizeof(kBase64Globals) - 1, "plenora:base64",
                           JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
  if (JS_IsException(base64)) {
    fail();
    return;
  }
  JS_FreeValue(impl.context, base64);

  const std::string_view prelude = PreludeText();
  JSValue factory = JS_Eval(impl.context, prelude.data(), prelude.size(), "plenora:prelude",
                            JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
  if (JS_IsException(factory)) {
    fail();
    return;
  }
  // Without a prototype, looking up a name that is no native gives undefined and not something
  // inherited from Object.prototype.
  JSValue natives = JS_NewObjectProto(impl.context, JS_NULL);
  const std::vector<NativeFunction>& table = NativeFunctions();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The table index travels as the magic number and comes back to Trampoline on each call.
    JSValue function =
        JS_NewCFunctionMagic(impl.context, Trampoline, table[i].name, 0, JS_CFUNC_generic_magic, static_cast<int>(i));
    JS_DefinePropertyValueStr(impl.context, natives, table[i].name, function, JS_PROP_C_W_E);
  }
  JSValue result = JS_Call(impl.context, factory, JS_UNDEFINED, 1, &natives);
  JS_FreeValue(impl.context, natives);
  JS_FreeValue(impl.context, factory);
  if (JS_IsException(result)) {
    fail();
    return;
  }
  JS_FreeValue(impl.context, result);
}

// Values go first, then the context, then the runtime, because each needs the next one to be
// freed. A JSValue field added to Impl or HostState that owns a reference must be released here
// too, or its object outlives the context and QuickJS finds it still alive in JS_FreeRuntime.
Engine::~Engine() {
  Impl& impl = *impl_;
  if (impl.context != nullptr) {
    impl.ClearRejections();
    for (JSValue* value : {&impl.host.modelErrorClass, &impl.host.consoleFormatter, &impl.host.pluginContextFactory,
                           &impl.dispatch, &impl.notify, &impl.surface, &impl.deactivate}) {
      JS_FreeValue(impl.context, std::exchange(*value, JS_UNDEFINED));
    }
    for (JSValue& prototype : impl.host.kindPrototypes)
      JS_FreeValue(impl.context, std::exchange(prototype, JS_UNDEFINED));
    JS_FreeContext(impl.context);
  }
  if (impl.runtime != nullptr) {
    // Collects the cycles left once the context is gone. Finalizers that run here can still use
    // the host state, since impl_ is destroyed only after this body.
    JS_RunGC(impl.runtime);
    JS_FreeRuntime(impl.runtime);
  }
}

std::optional<std::string> Engine::CreationError() const {
  // A null context covers a failed runtime as well, because the constructor returns before
  // creating a context.
  if (impl_->context == nullptr) return "Could not create the JavaScript engine";
  return impl_->creationError;
}

void Engine::SetPluginIndex(const void* plugin) { impl_->host.plugin = plugin; }
// While a reader is set, LoadModuleFile gets module text from it and not from ReadFileText.
void Engine::SetHostCallback(ModuleReader reader) { impl_->moduleReader = std::move(reader); }
void Engine::SetDispatching(bool closed) { impl_->host.closed = closed; }

// Does nothing on a free slot, so a second release cannot put the slot on the free list twice. An
// index entry is erased only while it still points to this slot. For slot 5 with model 2, entity
// 40 and successor 41, the keys (2, 40) and (2, 41) go if they map to 5.
void HostState::ReleaseEntityRecord(std::uint32_t slot) {
  EntityHandleRecord& record = entities[slot];
  if (record.modelId == 0) return;
  const auto key = std::make_pair(record.modelId, record.handle.Id().GetValue());
  if (const auto found = entityIndex.find(key); found != entityIndex.end() && found->second == slot) {
    entityIndex.erase(found);
  }
  for (const model::Entity& successor : record.successors) {
    const auto entry = std::make_pair(record.modelId, successor.Id().GetValue());
    if (const auto found = entityIndex.find(entry); found != entityIndex.end() && found->second == slot) {
      entityIndex.erase(found);
    }
  }
  record.successors.clear();
  // Cleared only after the keys above are built, as they need the model id.
  record.modelId = 0;
  record.adopted = false;
  entityFreeList.push_back(slot);
}

// Only queues the slot; ReleaseCollectedWrappers frees the record later. The pointer comparison
// ignores a wrapper that has since been replaced by another in the same slot.
void HostState::ForgetWrapper(std::uint32_t key, const void* wrapper) noexcept {
  if (key >= wrappers.size() || wrappers[key] != wrapper) return;
  wrappers[key] = nullptr;
  try {
    collectedWrappers.push_back(key);
  } catch (...) {
    // Out of memory: the slot stays taken until the engine goes.
  }
}

void HostState::ReleaseCollectedWrappers() {
  for (const std::uint32_t key : collectedWrappers) {
    // A slot freed otherwise and given to another entity since is no longer adopted.
    if (key < entities.size() && wrappers[key] == nullptr && entities[key].adopted) ReleaseEntityRecord(key);
  }
  collectedWrappers.clear();
  releaseQueued = false;
}

// Follows the same rules as ReleaseEntityRecord, with a single index key because contexts have no
// successors.
void HostState::ReleaseContextRecord(std::uint32_t slot) {
  ContextHandleRecord& record = contexts[slot];
  if (record.modelId == 0) return;
  const auto key = std::make_pair(record.modelId, record.handle.Context());
  if (const auto found = contextIndex.find(key); found != contextIndex.end() && found->second == slot) {
    contextIndex.erase(found);
  }
  record.modelId = 0;
  record.adopted = false;
  contextFreeList.push_back(slot);
}

// Frees the records in use that were never marked as adopted and leaves the adopted ones.
// Releasing a slot does not resize either table, so the loops may release as they go.
void HostState::ReleaseUnadopted() {
  for (std::uint32_t slot = 0; slot < entities.size(); ++slot) {
    if (entities[slot].modelId != 0 && !entities[slot].adopted) ReleaseEntityRecord(slot);
  }
  for (std::uint32_t slot = 0; slot < contexts.size(); ++slot) {
    if (contexts[slot].modelId != 0 && !contexts[slot].adopted) ReleaseContextRecord(slot);
  }
}

}  // namespace scripting
