// setTimerDue: the plugin's context reports when its earliest timer is due, on the clock of
// the `now` native, in milliseconds.
#include <cmath>
#include <cstdint>
#include <limits>

#include "scripting/src/natives/PluginCalls.h"

namespace scripting::natives {
namespace {

/// 2^62 nanoseconds in milliseconds, rounded up: from here on a timer never comes due.
constexpr double kNeverDue = 4611686018427.388;

}  // namespace

JSValue SetTimerDue(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "use timers");
  const double due = call.ArgNumber(0);
  if (plugin.timerDue == nullptr) throw MakeReferenceError("The plugin's timers are no longer available");
  std::optional<std::int64_t>& stored = *plugin.timerDue;
  if (!(due >= 0)) {
    stored.reset();  // negative or NaN: no timer
  } else if (due >= kNeverDue) {
    stored = std::numeric_limits<std::int64_t>::max();
  } else {
    stored = static_cast<std::int64_t>(std::trunc(due * 1e6));
  }
  return JS_UNDEFINED;
}

}  // namespace scripting::natives
