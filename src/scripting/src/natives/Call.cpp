// The call frame's readers, makers and lease checks.
#include "scripting/src/natives/Call.h"

#include <cmath>
#include <utility>

namespace scripting {
namespace {

// Moves values between script and model for native functions and decides whether a call may read
// or change the model. Entities and drawing contexts cross to the script as plain numbers: slots
// in tables on the shared host state, filled by KeyFor and looked up again by ArgEntityRecord and
// ArgContext. A slot resolves only while its recorded model id matches the leased model. Bad input
// leaves as a C++ exception. A mutating native passes Document, RequireWritable and
// RequireOperation in that order before it edits.
constexpr const char* kLeaseExpired = "The script's document lease has expired";
constexpr const char* kModelClosed = "The model this work was started in is no longer open";
constexpr const char* kReadOnly =
    "Listeners, isEnabled, isChecked and draw functions only read the model and the "
    "selection; edit them in a command, or in a draw when a widget reports a change";

// A UTF-8 continuation byte has 10 as its top two bits, so exactly 0x80 to 0xBF pass.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// Calls `visit(element)` for each element of a real array in index order, without running
/// script code. A proxy or any other object throws `notArray`; a hole or an accessor element
/// is passed as undefined, so the element's own check refuses it.
template <typename Visit>
void ForEachElement(JSContext* context, const HostState& state, JSValueConst value, const char* notArray,
                    Visit&& visit) {
  // The class id is compared directly because a proxy around an array has another class, and
  // reading through it could run its traps.
  if (!JS_IsObject(value) || JS_GetClassID(value) != state.arrayClass) {
    throw MakeTypeError(notArray);
  }
  // On a real array, length is an own data property, so this read cannot reach a getter.
  JSValue lengthValue = JS_GetPropertyStr(context, value, "length");
  std::uint32_t length = 0;
  const int converted = JS_ToUint32(context, &length, lengthValue);
  JS_FreeValue(context, lengthValue);
  if (converted < 0) {
    // The engine's pending exception is taken and freed before the C++ one is thrown; otherwise a
    // stale error would stay set in the context.
    JS_FreeValue(context, JS_GetException(context));
    throw MakeTypeError(notArray);
  }
  for (std::uint32_t i = 0; i < length; ++i) {
    JSPropertyDescriptor descriptor;
    const JSAtom atom = JS_NewAtomUInt32(context, i);
    // Asking for the own property's descriptor, instead of getting the element, keeps getters from
    // running and keeps a hole from being filled from the prototype chain.
    const int found = JS_GetOwnProperty(context, &descriptor, value, atom);
    JS_FreeAtom(context, atom);
    if (found < 0) {
      JS_FreeValue(context, JS_GetException(context));
      throw MakeTypeError(notArray);
    }
    JSValue element = JS_UNDEFINED;
    if (found > 0) {
      // Ownership of a plain value moves to `element`, which is freed below. The getter and setter
      // are freed in either case, which does nothing when they are undefined.
      if ((descriptor.flags & JS_PROP_GETSET) == 0)
        element = descriptor.value;
      else
        JS_FreeValue(context, descriptor.value);
      JS_FreeValue(context, descriptor.getter);
      JS_FreeValue(context, descriptor.setter);
    }
    // `visit` only borrows the element. Readers throw on a bad element, so the reference has to be
    // released on that path as well; a visitor that wants to keep the value must duplicate it.
    try {
      visit(static_cast<JSValueConst>(element));
    } catch (...) {
      JS_FreeValue(context, element);
      throw;
    }
    JS_FreeValue(context, element);
  }
}

}  // namespace

// Copies well-formed sequences and puts U+FFFD in place of the rest. A broken sequence costs one
// replacement per byte, since the scan moves on by a single byte: E2 82 41 gives two replacements
// and then the letter A. Only an encoded surrogate is replaced as a unit, so ED A0 80 gives one.
std::string ToValidUtf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  // This is only a starting size: a bad byte grows into three, so the result can be longer than
  // the input.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    // Length 0 marks a byte that cannot start a sequence: a stray continuation byte, C0 or C1
    // (which could only begin overlong forms), or F5 and above (past U+10FFFF).
    std::size_t length = 0;
    if (b0 < 0x80)
      length = 1;
    else if (b0 >= 0xC2 && b0 <= 0xDF)
      length = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
      length = 3;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
      length = 4;
    // The bounds test comes first, so the loop below never reads past the end when the text stops
    // in mid-sequence.
    bool valid = length > 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = IsContinuation(static_cast<unsigned char>(bytes[i + k]));
    }
    if (valid && length >= 3) {
      const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
      // The lead byte alone does not settle these cases. E0 followed by less than A0, and F0
      // followed by less than 90, are overlong forms; F4 followed by more than 8F lies above
      // U+10FFFF.
      if (b0 == 0xE0 && b1 < 0xA0) valid = false;
      if (b0 == 0xF0 && b1 < 0x90) valid = false;
      if (b0 == 0xF4 && b1 > 0x8F) valid = false;
      if (b0 == 0xED && b1 >= 0xA0) {
        // A surrogate encoded on its own: one replacement for the whole sequence.
        out += kReplacement;
        i += 3;
        continue;
      }
    }
    if (!valid) {
      out += kReplacement;
      ++i;
      continue;
    }
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

// Takes real booleans only, with no truthiness: 0, an empty string and a missing argument (read as
// undefined) all throw.
bool Call::ArgBool(std::uint64_t index) const {
  const JSValueConst value = Arg(index);
  if (!JS_IsBool(value)) throw MakeTypeError("Expected a boolean");
  return JS_ToBool(context_, value) != 0;
}

// The type test comes before the conversion, so JS_ToFloat64 never has to call an object's
// valueOf. NaN and the infinities are numbers and pass; a caller that needs a finite value must
// check for it.
double Call::ArgNumber(std::uint64_t index) const {
  const JSValueConst value = Arg(index);
  if (!JS_IsNumber(value)) throw MakeTypeError("Expected a number");
  double result = 0;
  JS_ToFloat64(context_, &result, value);
  return result;
}

std::string Call::ArgString(std::uint64_t index) const {
  const JSValueConst value = Arg(index);
  if (!JS_IsString(value)) throw MakeTypeError("Expected a string");
  // The length is carried separately so that text with an embedded NUL character is not cut short.
  std::size_t length = 0;
  const char* text = JS_ToCStringLen(context_, &length, value);
  if (text == nullptr) {
    JS_FreeValue(context_, JS_GetException(context_));
    throw MakeTypeError("Expected a string");
  }
  // The engine writes a lone surrogate as three bytes that are not valid UTF-8, so the text is
  // cleaned while it is copied. The copy must be made before the engine's buffer is freed.
  std::string result = ToValidUtf8(std::string_view(text, length));
  JS_FreeCString(context_, text);
  return result;
}

namespace {

constexpr const char* kNotCoordinates = "Expected a Point3d, Vector3d, or array of three numbers";

/// Reads `count` numbers from a real array into `out`. A dense array is read in place; any
/// other array goes element by element, so a hole or an accessor is refused as a non-number.
void ReadNumbers(JSContext* context, const HostState& state, JSValueConst value, std::uint32_t count, double* out) {
  // The count picks the wording: 3 means coordinates, and any other count is reported as a
  // transformation.
  const char* wrongLength = count == 3 ? "Expected three coordinates" : "Expected a Transformation";
  const char* notArray = count == 3 ? kNotCoordinates : "Expected a Transformation";
  JSValue* values = nullptr;
  std::uint32_t length = 0;
  // The fast path borrows the array's own storage. That holds up only because nothing in the loop
  // runs script code that could resize the array.
  if (JS_GetDenseArray(context, value, &values, &length)) {
    if (length != count) throw MakeTypeError(wrongLength);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!JS_IsNumber(values[i])) throw MakeTypeError("Coordinates must be numbers");
      JS_ToFloat64(context, &out[i], values[i]);
    }
    return;
  }
  if (!JS_IsObject(value) || JS_GetClassID(value) != state.arrayClass) throw MakeTypeError(notArray);
  JSValue lengthValue = JS_GetPropertyStr(context, value, "length");
  JS_ToUint32(context, &length, lengthValue);
  JS_FreeValue(context, lengthValue);
  // The length must be compared before the walk: the lambda writes to `out` without a bound of its
  // own, and `out` has room for just `count` numbers.
  if (length != count) throw MakeTypeError(wrongLength);
  std::uint32_t i = 0;
  ForEachElement(context, state, value, notArray, [&](JSValueConst element) {
    if (!JS_IsNumber(element)) throw MakeTypeError("Coordinates must be numbers");
    JS_ToFloat64(context, &out[i++], element);
  });
}

cgmath::Point3<double> ReadPoint(JSContext* context, const HostState& state, JSValueConst value) {
  double numbers[3] = {0, 0, 0};
  ReadNumbers(context, state, value, 3, numbers);
  // Only points are held to finite values here. ArgNumbers and ArgTransformation use ReadNumbers
  // directly, so NaN or an infinity gets through them.
  for (double number : numbers) {
    if (!std::isfinite(number)) throw MakeRangeError("Coordinates must be finite");
  }
  return {numbers[0], numbers[1], numbers[2]};
}

}  // namespace

std::vector<double> Call::ArgNumbers(std::uint64_t index, std::uint32_t count) const {
  std::vector<double> numbers(count);
  ReadNumbers(context_, state_, Arg(index), count, numbers.data());
  return numbers;
}

cgmath::Point3<double> Call::ArgPoint(std::uint64_t index) const { return ReadPoint(context_, state_, Arg(index)); }

std::array<double, 12> Call::ArgTransformation(std::uint64_t index) const {
  std::array<double, 12> numbers{};
  ReadNumbers(context_, state_, Arg(index), 12, numbers.data());
  return numbers;
}

namespace {

// The script's twelve numbers run row by row while the transform is built from columns, so each
// axis takes every fourth number. For 1,0,0,5, 0,1,0,6, 0,0,1,7 the axes are the unit axes and the
// translation, from m[3], m[7] and m[11], is (5, 6, 7).
cgmath::Affine3<double> AffineOf(const std::array<double, 12>& m) {
  return {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}, {m[3], m[7], m[11]}};
}

}  // namespace

cgmath::Affine3<double> Call::ArgTransform(std::uint64_t index) const { return AffineOf(ArgTransformation(index)); }

std::vector<cgmath::Affine3<double>> Call::ArgTransforms(std::uint64_t index) const {
  std::vector<cgmath::Affine3<double>> transforms;
  ForEachArgElement(index, "Expected an array of Transformations", [&](JSValueConst element) {
    JSValueConst arg = element;
    // Each element is wrapped as the sole argument of a temporary Call, so it passes the same
    // checks as a direct argument. `arg` is a local because Call keeps a pointer to its arguments.
    transforms.push_back(Call(context_, 1, &arg).ArgTransform(0));
  });
  return transforms;
}

std::vector<model::Entity> Call::ArgEntities(std::uint64_t index) const {
  std::vector<model::Entity> entities;
  ForEachArgElement(index, "Expected an iterable of entities", [&](JSValueConst element) {
    JSValueConst arg = element;
    // One deleted or foreign entity makes the whole read throw; no partial list is returned.
    // Duplicates in the array are kept.
    entities.push_back(Call(context_, 1, &arg).ArgEntity(0));
  });
  return entities;
}

void Call::ForEachArgElement(std::uint64_t index, const char* notArray,
                             const std::function<void(JSValueConst)>& visit) const {
  ForEachElement(context_, state_, Arg(index), notArray, visit);
}

std::vector<cgmath::Point3<double>> Call::ArgPoints(std::uint64_t index) const { return PointsOf(Arg(index)); }

std::vector<cgmath::Point3<double>> Call::PointsOf(JSValueConst value) const {
  std::vector<cgmath::Point3<double>> points;
  JSValue* values = nullptr;
  std::uint32_t length = 0;
  // Reading points runs no script code, so a dense array's elements stay in place meanwhile.
  if (JS_GetDenseArray(context_, value, &values, &length)) {
    points.reserve(length);
    // Each element may itself be any real array of three numbers; ReadPoint chooses the dense or
    // the slow path for it separately.
    for (std::uint32_t i = 0; i < length; ++i) points.push_back(ReadPoint(context_, state_, values[i]));
    return points;
  }
  ForEachElement(context_, state_, value, "Expected an iterable of points",
                 [&](JSValueConst element) { points.push_back(ReadPoint(context_, state_, element)); });
  return points;
}

// The result is a borrowed reference that belongs to the caller's arguments. Code that keeps the
// function beyond the call must duplicate it.
JSValueConst Call::ArgFunction(std::uint64_t index) const {
  const JSValueConst value = Arg(index);
  if (!JS_IsFunction(context_, value)) throw MakeTypeError("Expected a function");
  return value;
}

std::optional<std::uint32_t> Call::ArgSlot(std::uint64_t index, std::size_t size) const {
  const JSValueConst value = Arg(index);
  if (!JS_IsNumber(value)) return std::nullopt;
  double number = 0;
  JS_ToFloat64(context_, &number, value);
  // The comparisons fail for NaN, so no NaN or out-of-range value reaches the cast.
  if (!(number >= 0 && number < static_cast<double>(size))) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

// The reference points into a growing vector. Making a new entity key can reallocate that vector,
// so do not hold the record across MakeEntityKey or its relatives.
EntityHandleRecord& Call::ArgEntityRecord(std::uint64_t index) const {
  const auto slot = ArgSlot(index, state_.entities.size());
  if (!slot) throw MakeTypeError("Expected a Plenora entity");
  return state_.entities[*slot];
}

// Checks the model but not whether the entity still exists, so a caller can receive an invalid
// handle. ArgEntity adds that check.
model::Entity Call::ResolveEntity(std::uint64_t index) const {
  const EntityHandleRecord& record = ArgEntityRecord(index);
  if (record.modelId != ModelOf().GetId()) {
    throw MakeReferenceError("Entity belongs to a document that is no longer open");
  }
  return record.Current();
}

model::Entity Call::ArgEntity(std::uint64_t index) const {
  model::Entity entity = ResolveEntity(index);
  if (!entity.IsValid()) throw MakeReferenceError("Entity has been deleted");
  return entity;
}

model::Entities Call::ArgContext(std::uint64_t index) const {
  // ArgSlot returns nothing both for a non-number and for a number out of range; testing the type
  // first lets the two cases have different messages.
  if (!JS_IsNumber(Arg(index))) throw MakeTypeError("Expected a number");
  const auto slot = ArgSlot(index, state_.contexts.size());
  if (!slot) throw MakeTypeError("Unknown drawing context");
  const ContextHandleRecord& record = state_.contexts[*slot];
  if (record.modelId != ModelOf().GetId()) {
    throw MakeReferenceError("Drawing context belongs to a document that is no longer open");
  }
  if (!record.handle.IsValid()) throw MakeReferenceError("Drawing context has expired");
  return record.handle;
}

namespace {

template <typename Record, typename Handle>
std::uint32_t KeyFor(std::vector<Record>& table, KeyIndex& index, std::vector<std::uint32_t>& freeList,
                     std::uint64_t modelId, std::uint64_t id, const Handle& handle) {
  // The model id is part of the key, so equal ids in two models get separate slots.
  const auto key = std::make_pair(modelId, id);
  // A known object gets its existing slot back with its record untouched, so the script sees the
  // same number each time and flags such as `adopted` survive.
  if (const auto found = index.find(key); found != index.end()) return found->second;
  std::uint32_t slot = 0;
  if (freeList.empty()) {
    slot = static_cast<std::uint32_t>(table.size());
    table.emplace_back();
  } else {
    // The slot freed last is reused first, and the table grows only when no slot is free.
    slot = freeList.back();
    freeList.pop_back();
  }
  // A reused slot still holds its former record, so it is reset before filling; otherwise an old
  // flag could carry over to the new object.
  table[slot] = Record{};
  table[slot].modelId = modelId;
  table[slot].handle = handle;
  index.emplace(key, slot);
  return slot;
}

}  // namespace

JSValue Call::MakeEntityKey(const model::Entity& entity) const {
  const std::uint64_t modelId = ModelOf().GetId();
  const std::uint32_t slot =
      KeyFor(state_.entities, state_.entityIndex, state_.entityFreeList, modelId, entity.Id().GetValue(), entity);
  return JS_NewUint32(context_, slot);
}

JSValue Call::MakeContextKey(const model::Entities& entities) const {
  const std::uint64_t modelId = ModelOf().GetId();
  const std::uint32_t slot =
      KeyFor(state_.contexts, state_.contextIndex, state_.contextFreeList, modelId, entities.Context(), entities);
  return JS_NewUint32(context_, slot);
}

JSValue Call::MakeNumbers(std::span<const double> values) const {
  JSValue array = JS_NewArray(context_);
  std::uint32_t i = 0;
  // JS_SetPropertyUint32 takes ownership of the value it stores, so the elements are not freed
  // here.
  for (double value : values) JS_SetPropertyUint32(context_, array, i++, JS_NewFloat64(context_, value));
  return array;
}

JSValue Call::MakePoint(const cgmath::Point3<double>& point) const {
  const double values[3] = {point.x, point.y, point.z};
  return MakeNumbers(values);
}

JSValue Call::MakeEntityKeys(std::span<const model::Entity> entities) const {
  JSValue array = JS_NewArray(context_);
  std::uint32_t i = 0;
  for (const model::Entity& entity : entities) {
    // An entity listed twice yields the same number twice, because KeyFor finds its slot the
    // second time.
    JS_SetPropertyUint32(context_, array, i++, MakeEntityKey(entity));
  }
  return array;
}

JSValue Call::MakeAdoptedEdgeKeys(std::span<const model::Edge> edges) const {
  const std::uint64_t modelId = ModelOf().GetId();
  JSValue array = JS_NewArray(context_);
  std::uint32_t i = 0;
  for (const model::Edge& edge : edges) {
    const std::uint32_t slot =
        KeyFor(state_.entities, state_.entityIndex, state_.entityFreeList, modelId, edge.Id().GetValue(), edge);
    // The flag is set even when the edge already had a slot, so older keys for the same edge share
    // the adopted state.
    state_.entities[slot].adopted = true;
    JS_SetPropertyUint32(context_, array, i++, JS_NewUint32(context_, slot));
  }
  return array;
}

// Every access to the model through ModelOf passes here, so a missing lease or a closed model
// throws before the model is touched. The missing lease is tested first and has its own message.
Lease& Call::Document() const {
  if (state_.lease == nullptr) throw MakeReferenceError(kLeaseExpired);
  if (state_.closed) throw MakeReferenceError(kModelClosed);
  return *state_.lease;
}

const AccessRestriction* Call::AccessFrame() const {
  // Restriction numbers start at 1 and 0 means none, so number 1 refers to restrictions[0]. A
  // number past the end of the list counts as no restriction.
  const std::uint32_t number = JS_GetAccessRestriction(state_.runtime);
  if (number == 0 || number > state_.restrictions.size()) return nullptr;
  return &state_.restrictions[number - 1];
}

bool Call::CheckLease() const {
  const AccessRestriction* frame = AccessFrame();
  const Lease& lease = Document();
  // The frame can only tighten access: an empty `mutation` text forbids nothing, and a read-only
  // lease stays read-only whatever the frame says.
  if (frame != nullptr) return lease.readOnly || !frame->mutation.empty();
  return lease.readOnly;
}

void Call::RequireWritable() const {
  // The frame's own text becomes the error message, so a restricted caller learns its specific
  // reason before the general read-only one is considered.
  if (const AccessRestriction* frame = AccessFrame(); frame != nullptr && !frame->mutation.empty()) {
    throw MakeModelError(frame->mutation);
  }
  Lease& lease = Document();
  if (lease.readOnly) throw MakeModelError(kReadOnly);
  if (lease.onModify) {
    // The callback is taken out of the lease before it runs. It therefore fires once, on the first
    // permitted change, and a nested call made from inside it finds nothing left to run.
    const std::function<void()> onModify = std::exchange(lease.onModify, nullptr);
    onModify();
  }
}

void Call::CheckStop() const {
  // The check is optional: without a `stopped` callback the run is never ended from here.
  if (state_.stopped && state_.stopped()) throw MakeStopped();
}

void Call::RequireOperation() const {
  const Lease& lease = Document();
  // The order matters: the operation pointer is tested before IsActive is called through it. A
  // failed operation is refused even if it still reports itself active.
  if (!lease.operationActive || !lease.operation || lease.operationFailed || !lease.operation->IsActive()) {
    throw MakeModelError("Mutation requires an active model.operation()");
  }
}

}  // namespace scripting
