// The host state that natives read: the run's lease, the prelude's values, the entity and
// context tables and the access restrictions.
#pragma once

#include <quickjs.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/Camera.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "scripting/Lease.h"

extern "C" {
// Added to the engine library by the build's patch: the access-restriction number that
// promise reactions and jobs carry.
uint32_t JS_GetAccessRestriction(JSRuntime* rt);
void JS_SetAccessRestriction(JSRuntime* rt, uint32_t restriction);
// Frees every pending job without running it.
void JS_DiscardPendingJobs(JSRuntime* rt);
// The elements of a dense array (length equal to its element count: no holes, accessors or
// proxy), without running script code; false for any other value.
int JS_GetDenseArray(JSContext* ctx, JSValueConst obj, JSValue** values, uint32_t* count);
}

namespace scripting {

struct EntityHandleRecord {
  std::uint64_t modelId = 0;  ///< 0: a free slot
  model::Entity handle;
  bool adopted = false;
  /// Entities that took the handle's place when an edit remade it under a new id, oldest
  /// first (a face whose edge was divided).
  std::vector<model::Entity> successors{};

  /// The entity the key reads: the handle while it lives, else its latest live successor, else
  /// the handle. An undo that brings the handle back makes it the one read again.
  [[nodiscard]] model::Entity Current() const {
    if (handle.IsValid()) return handle;
    for (auto it = successors.rbegin(); it != successors.rend(); ++it) {
      if (it->IsValid()) return *it;
    }
    return handle;
  }
};

struct ContextHandleRecord {
  std::uint64_t modelId = 0;
  model::Entities handle;
  bool adopted = false;
};

/// {mutation refusal, tool-selection refusal}; empty means no refusal of that kind.
struct AccessRestriction {
  std::string mutation;
  std::string tool;
};

/// Hash of a (model id, entity or context id) pair.
struct KeyPairHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const noexcept {
    return static_cast<std::size_t>(key.first * 0x9E3779B97F4A7C15ULL ^ key.second);
  }
};
using KeyIndex = std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t, KeyPairHash>;

struct HostState {
  Lease* lease = nullptr;
  JSValue modelErrorClass = JS_UNDEFINED;
  JSValue consoleFormatter = JS_UNDEFINED;
  JSValue pluginContextFactory = JS_UNDEFINED;
  const void* plugin = nullptr;
  model::Camera camera;
  std::vector<EntityHandleRecord> entities;
  KeyIndex entityIndex;
  std::vector<ContextHandleRecord> contexts;
  KeyIndex contextIndex;
  bool closed = false;
  std::vector<std::uint32_t> entityFreeList;
  std::vector<std::uint32_t> contextFreeList;
  std::vector<AccessRestriction> restrictions;
  /// Class ids for telling real arrays from proxies and other objects without running code.
  JSClassID arrayClass = 0;
  JSClassID proxyClass = 0;
  JSRuntime* runtime = nullptr;
  /// True once the run's time limit or cancel check has stopped it; empty outside an engine.
  std::function<bool()> stopped;
  /// The weak wrapper table: wrappers[key] is the live wrapper object of an entity key (not
  /// counted as a reference), null when there is none.
  std::vector<void*> wrappers;
  /// Keys whose wrappers were freed; released at the next job or at the end of the run, when
  /// no key a native reported is waiting to be wrapped.
  std::vector<std::uint32_t> collectedWrappers;
  bool releaseQueued = false;
  /// Atoms of the kind names (the last one "Entity"), made when first needed; they go with the
  /// runtime.
  std::array<JSAtom, 17> kindAtoms{};
  /// The prototypes of the entity classes by kind, registered once by the prelude; a zero
  /// value (not an object) where none is. Freed with the context.
  std::array<JSValue, 17> kindPrototypes{};

  void ReleaseEntityRecord(std::uint32_t slot);
  /// Drops the table entry of a freed wrapper; run by the wrapper class's finalizer.
  void ForgetWrapper(std::uint32_t key, const void* wrapper) noexcept;
  /// Releases the collected keys that have not been wrapped again since.
  void ReleaseCollectedWrappers();
  void ReleaseContextRecord(std::uint32_t slot);
  void ReleaseUnadopted();
};

/// The engine's host state, reached from a context.
inline HostState& HostOf(JSContext* context) { return *static_cast<HostState*>(JS_GetContextOpaque(context)); }

}  // namespace scripting
