// setListening: the plugin's context reports the first listener added for a change event and
// the last one removed.
#include <string>

#include "scripting/src/natives/PluginCalls.h"

namespace scripting::natives {

JSValue SetListening(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "listen for changes");
  std::string event = call.ArgString(0);
  const bool listening = call.ArgBool(1);
  if (plugin.record == nullptr) throw MakeReferenceError("The plugin's listeners are no longer available");
  std::set<std::string>& listened = plugin.record->instance.listenedEvents;
  if (listening) {
    listened.insert(std::move(event));
  } else {
    listened.erase(event);
  }
  return JS_UNDEFINED;
}

}  // namespace scripting::natives
