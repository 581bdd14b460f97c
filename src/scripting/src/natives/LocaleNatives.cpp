// What a plugin reads of its surroundings: the user's language and number format, the granted
// permissions and the features the host offers. They only read, and read afresh at every call.
#include <string>
#include <string_view>
#include <vector>

#include "scripting/PluginManifest.h"
#include "scripting/src/natives/PluginCalls.h"

namespace scripting {
namespace {

// Builds a script array from a range whose elements convert to std::string, keeping their order;
// an empty range gives an empty array. JS_SetPropertyUint32 takes over the value it is given, so
// the strings made here are not freed.
JSValue Strings(const Call& call, const auto& texts) {
  JSValue array = JS_NewArray(call.Context());
  std::uint32_t i = 0;
  for (const auto& text : texts) JS_SetPropertyUint32(call.Context(), array, i++, call.MakeString(std::string(text)));
  return array;
}

}  // namespace

namespace natives {

JSValue ReadLocale(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "read the locale");
  // A context without a language answers "en", so the script gets a string either way.
  return call.MakeString(plugin.uiLanguage != nullptr ? *plugin.uiLanguage : std::string("en"));
}

JSValue ReadNumberFormat(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "read the number format");
  // Stands in when the context has no format; being static, it outlives the reference taken below.
  static const NumberFormat kUnset;
  const NumberFormat& format = plugin.numberFormat != nullptr ? *plugin.numberFormat : kUnset;
  JSContext* context = call.Context();
  JSValue grouping = JS_NewArray(context);
  std::uint32_t i = 0;
  for (const std::int32_t size : format.groupSizes)
    JS_SetPropertyUint32(context, grouping, i++, JS_NewInt32(context, size));
  JSValue result = JS_NewArray(context);
  JS_SetPropertyUint32(context, result, 0, call.MakeString(format.decimalSeparator));
  JS_SetPropertyUint32(context, result, 1, call.MakeString(format.groupSeparator));
  JS_SetPropertyUint32(context, result, 2, call.MakeString(format.listSeparator));
  // Slot 3 takes over the nested array, so grouping needs no release of its own. Group sizes 3 and
  // 2 arrive there as [3, 2].
  JS_SetPropertyUint32(context, result, 3, grouping);
  JS_SetPropertyUint32(context, result, 4, MakeBool(format.groupingRepeats));
  return result;
}

JSValue ReadPermissions(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "have permissions");
  static const PluginPermissions kNone;
  const PluginPermissions& granted = plugin.permissions != nullptr ? *plugin.permissions : kNone;
  JSContext* context = call.Context();
  // The answer is read by position, so a new permission belongs after slot 2; putting it earlier
  // would shift the others.
  JSValue result = JS_NewArray(context);
  JS_SetPropertyUint32(context, result, 0, MakeBool(granted.filesDialog));
  JS_SetPropertyUint32(context, result, 1, MakeBool(granted.pluginData));
  JS_SetPropertyUint32(context, result, 2, Strings(call, granted.network));
  return result;
}

JSValue ListFeatures(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "list features");
  // There are two pointers to test: the context may have no fetcher slot, or the slot may hold no
  // fetcher. Either way the features are listed as for a host without network.
  const bool network = plugin.fetcher != nullptr && *plugin.fetcher != nullptr;
  return Strings(call, OfferedFeatureNames(network));
}

}  // namespace natives
}  // namespace scripting
