// The selection, the model's lists of definitions, materials and layers, the clock, and undo
// and redo.
#include <chrono>
#include <limits>
#include <span>

#include "scripting/src/natives/Natives.h"
#include "scripting/src/natives/Readers.h"

namespace scripting::natives {
namespace {

// Serves scripts the selection, the keys of the model's definitions, materials and layers, a
// clock, and undo and redo. Lists of handles go through KeysOf, which turns them into entities and
// then into script keys. Natives that change the selection or the history call RequireWritable
// before anything else. SelectionElements works in read-only code too, but then filters a copy.
template <typename List>
JSValue KeysOf(Call& call, const List& list) {
  const std::vector<model::Entity> entities(list.begin(), list.end());
  return call.MakeEntityKeys(entities);
}

JSValue History(Call& call, bool undo) {
  call.RequireWritable();
  Lease& lease = call.Document();
  // An open operation is refused, not closed, so the script must end it before it steps through
  // the history.
  if (lease.operationActive) throw MakeModelError("History is unavailable inside an operation");
  auto changed = undo ? lease.task.model.Undo() : lease.task.model.Redo();
  if (!changed) throw MakeModelError(changed.error().message);
  return JS_UNDEFINED;
}

}  // namespace

JSValue SelectionElements(Call& call) {
  model::Selection& selection = call.Document().task.selection;
  // The prelude may ask for the first few only (one selected element or more?), so that a
  // large selection makes no key for each element.
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  if (!JS_IsUndefined(call.Arg(0))) {
    const double asked = call.ArgNumber(0);
    // The negated test refuses NaN as well as negative counts.
    if (!(asked >= 0.0)) throw MakeRangeError("Expected a count of at least 0");
    // The comparison guards the cast, which is undefined for a double beyond the integer's range.
    // Infinity leaves the limit at its maximum, and 2.7 becomes 2.
    if (asked < static_cast<double>(limit)) limit = static_cast<std::uint64_t>(asked);
  }
  if (!call.CheckLease()) {
    // Pruned before the size is compared, so the limit applies to what is left.
    selection.Prune();
    const std::vector<model::DrawingElement>& elements = selection.Elements();
    if (elements.size() <= limit) return KeysOf(call, elements);
    // The limit is below the list's size here, so the cast loses nothing and first() stays in
    // range.
    return KeysOf(call, std::span(elements).first(static_cast<std::size_t>(limit)));
  }
  // Read-only code lists the live elements and leaves the selection as it is.
  std::vector<model::DrawingElement> live;
  for (const model::DrawingElement& element : selection.Elements()) {
    // Tested before adding, so a limit of 0 gives an empty list.
    if (live.size() >= limit) break;
    if (element.IsValid()) live.push_back(element);
  }
  return KeysOf(call, live);
}

JSValue SelectionHas(Call& call) {
  (void)call.Document();
  const model::DrawingElement element = ArgActiveElement(call, 0);
  return MakeBool(call.Document().task.selection.Contains(element));
}

JSValue SelectionAdd(Call& call) {
  call.RequireWritable();
  const model::DrawingElement element = ArgActiveElement(call, 0);
  auto added = call.Document().task.selection.Add(element);
  // Only an error throws; a false inside a successful result goes back to the script as an
  // ordinary answer.
  if (!added) throw MakeModelError(added.error().message);
  return MakeBool(*added);
}

JSValue SelectionRemove(Call& call) {
  call.RequireWritable();
  const model::DrawingElement element = ArgActiveElement(call, 0);
  return MakeBool(call.Document().task.selection.Remove(element));
}

JSValue SelectionClear(Call& call) {
  call.RequireWritable();
  call.Document().task.selection.Clear();
  return JS_UNDEFINED;
}

JSValue Definitions(Call& call) { return KeysOf(call, call.ModelOf().Definitions()); }

JSValue Now(Call& call) {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  // Whole nanoseconds divided by 1e6 keep the fraction: 1,500,000 ns gives 1.5 ms. The steady
  // clock ignores changes to the system time, so use differences between values, not a value as a
  // date.
  return call.MakeNumber(static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) /
                         1e6);
}

JSValue Materials(Call& call) { return KeysOf(call, call.ModelOf().Materials()); }

JSValue Layers(Call& call) { return KeysOf(call, call.ModelOf().Layers()); }

JSValue Undo(Call& call) { return History(call, true); }

JSValue Redo(Call& call) { return History(call, false); }

}  // namespace scripting::natives
