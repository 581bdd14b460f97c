// The frame of every native call: checked argument readers, value makers, entity and
// context keys, the lease checks and the order of a mutating native.
#pragma once

#include <quickjs.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "scripting/Lease.h"
#include "scripting/ScriptException.h"
#include "scripting/src/natives/HostState.h"

namespace scripting {

class Call {
 public:
  Call(JSContext* context, int argc, JSValueConst* argv)
      : context_(context),
        state_(HostOf(context)),
        argv_(argv),
        argc_(argc < 0 ? 0 : static_cast<std::uint64_t>(argc)) {}

  JSContext* Context() const { return context_; }
  HostState& State() const { return state_; }

  /// @name Readers: a wrong value throws the reader's ScriptException; none runs script code
  /// @{
  JSValueConst Arg(std::uint64_t index) const { return index < argc_ ? argv_[index] : JS_UNDEFINED; }
  bool ArgBool(std::uint64_t index) const;
  double ArgNumber(std::uint64_t index) const;
  /// UTF-8; a lone surrogate becomes U+FFFD.
  std::string ArgString(std::uint64_t index) const;
  std::vector<double> ArgNumbers(std::uint64_t index, std::uint32_t count) const;
  cgmath::Point3<double> ArgPoint(std::uint64_t index) const;
  std::vector<cgmath::Point3<double>> ArgPoints(std::uint64_t index) const;
  /// A transformation: a real array of twelve numbers, the 3-by-4 matrix row by row.
  std::array<double, 12> ArgTransformation(std::uint64_t index) const;
  /// The same twelve numbers as the model's affine transform.
  cgmath::Affine3<double> ArgTransform(std::uint64_t index) const;
  /// A real array of transformations.
  std::vector<cgmath::Affine3<double>> ArgTransforms(std::uint64_t index) const;
  /// A real array of keys of live entities, each read as ArgEntity reads one.
  std::vector<model::Entity> ArgEntities(std::uint64_t index) const;
  /// Calls `visit` with each element of the real array at `index`, in index order; anything
  /// else throws `notArray` (a TypeError). A hole or an accessor element arrives as undefined.
  void ForEachArgElement(std::uint64_t index, const char* notArray,
                         const std::function<void(JSValueConst)>& visit) const;
  /// The points of a real array of points (not an argument: an element of one).
  std::vector<cgmath::Point3<double>> PointsOf(JSValueConst value) const;
  JSValueConst ArgFunction(std::uint64_t index) const;
  EntityHandleRecord& ArgEntityRecord(std::uint64_t index) const;
  model::Entity ResolveEntity(std::uint64_t index) const;
  model::Entity ArgEntity(std::uint64_t index) const;
  model::Entities ArgContext(std::uint64_t index) const;
  /// The number at `index` truncated to a slot below `size`, or nothing (NaN, negative, a
  /// fraction is truncated, too large).
  std::optional<std::uint32_t> ArgSlot(std::uint64_t index, std::size_t size) const;
  /// @}

  /// @name Makers
  /// @{
  JSValue MakeNumber(double value) const { return JS_NewFloat64(context_, value); }
  JSValue MakeString(const std::string& text) const { return JS_NewStringLen(context_, text.data(), text.size()); }
  JSValue MakeNumbers(std::span<const double> values) const;
  JSValue MakePoint(const cgmath::Point3<double>& point) const;
  JSValue MakeEntityKey(const model::Entity& entity) const;
  JSValue MakeContextKey(const model::Entities& entities) const;
  JSValue MakeEntityKeys(std::span<const model::Entity> entities) const;
  /// Keys of edges the prelude wraps straight away as `Edge`: each slot is adopted here.
  JSValue MakeAdoptedEdgeKeys(std::span<const model::Edge> edges) const;
  /// @}

  /// @name Lease and access
  /// @{
  /// The lease checks; the lease.
  Lease& Document() const;
  model::Model& ModelOf() const { return Document().task.model; }
  /// True when the calling code may only read.
  bool CheckLease() const;
  const AccessRestriction* AccessFrame() const;
  void RequireWritable() const;
  /// "Mutation requires an active model.operation()" unless the script operation is open.
  void RequireOperation() const;
  /// Throws the uncatchable stop when the run's time limit or cancel check has ended it: for
  /// natives whose work grows with their arguments, between pieces of it.
  void CheckStop() const;
  /// @}

 private:
  /// The elements of a real array, without running script code: a proxy, an accessor
  /// element or a hole throws `message` (a TypeError).
  std::vector<JSValue> ArrayElements(JSValueConst value, const char* message) const;

  JSContext* context_;
  HostState& state_;
  JSValueConst* argv_;
  std::uint64_t argc_;
};

inline JSValue MakeBool(bool value) { return JS_NewBool(nullptr, value); }

/// Runs `body` as a mutating native: the lease checks and RequireWritable, then, with every
/// later failure abandoning the script operation, the gate, `body` (which reads its
/// arguments and edits) and its result.
template <typename Body>
JSValue Mutate(Call& call, Body&& body) {
  (void)call.Document();
  call.RequireWritable();
  try {
    call.RequireOperation();
    return body();
  } catch (...) {
    if (call.State().lease != nullptr) call.State().lease->Release();
    throw;
  }
}

using NativeBody = JSValue (*)(Call&);

struct NativeFunction {
  const char* name;
  NativeBody function;
};

/// The process-wide table, built once, in its fixed order.
const std::vector<NativeFunction>& NativeFunctions();
void AppendNativeFunctions(std::vector<NativeFunction>& table, std::span<const NativeFunction> entries);
std::span<const NativeFunction> EngineFunctions();
/// The entity wrapper table's natives (WrapperNatives.cpp).
std::span<const NativeFunction> WrapperFunctions();
/// The kind names scripts see, by entity kind; the index past them stands for "Entity".
std::span<const char* const> KindNames();
std::size_t KindIndex(const EntityHandleRecord& record);
std::span<const NativeFunction> BindingFunctions();
std::span<const NativeFunction> MathFunctions();
std::span<const NativeFunction> ViewFunctions();
/// The 45 plugin-only natives in their fixed order (PluginNatives.cpp).
std::span<const NativeFunction> PluginHostFunctions();
/// Natives that stand in for the plugin-only natives, appended last in their place when the
/// table is first built; set before the first engine is made. Until set, the table ends with
/// PluginHostFunctions().
void SetPluginHostFunctions(std::span<const NativeFunction> entries);

/// A camera of five arguments from `index` (eye, target, up, perspective, field of view),
/// refused unless eye and target lie apart, up is not along the view and 0 < field < 180.
model::Camera ReadCameraArg(const Call& call, std::uint64_t index);

/// Throws the JavaScript error of `exception` into the context; returns JS_EXCEPTION.
JSValue ThrowScriptException(JSContext* context, HostState& state, const ScriptException& exception);

/// Throws a new error of the global constructor `constructorName` (the message is never a
/// format); returns JS_EXCEPTION.
JSValue ThrowNamedError(JSContext* context, const char* constructorName, const std::string& text);

/// UTF-8 with every invalid sequence (a lone surrogate's bytes among them) replaced by
/// U+FFFD.
std::string ToValidUtf8(std::string_view bytes);

}  // namespace scripting
