// The engine's own natives: access restrictions, the prelude's hand-over and print.
#include <cmath>
#include <utility>

#include "scripting/src/natives/Call.h"

namespace scripting {
namespace {

// Doubles as a marker: Print recognises by this ending that the output is already closed.
constexpr std::string_view kDropped = "\xE2\x80\xA6 further output was dropped\n";
// Limits the printed text to 1 MiB; the closing notice is appended on top of it.
constexpr std::size_t kOutputCap = 1048576;

// Makes a restriction current and returns the previous number, which RestoreAccess can put back.
JSValue RestrictAccess(Call& call) {
  std::string mutation = call.ArgString(0);
  std::string tool = call.ArgString(1);
  HostState& state = call.State();
  const std::uint32_t previous = JS_GetAccessRestriction(state.runtime);
  if (const AccessRestriction* current = call.AccessFrame()) {
    // An empty part is inherited from the restriction in force: with "a" and "b" current, a call
    // with "" and "c" yields "a" and "c".
    if (mutation.empty()) mutation = current->mutation;
    if (tool.empty()) tool = current->tool;
  }
  std::size_t position = 0;
  // Equal pairs share one entry, so repeated calls don't grow the list, and numbers given out
  // earlier keep their meaning.
  while (position < state.restrictions.size() &&
         !(state.restrictions[position].mutation == mutation && state.restrictions[position].tool == tool)) {
    ++position;
  }
  if (position == state.restrictions.size()) {
    state.restrictions.push_back({std::move(mutation), std::move(tool)});
  }
  // Numbers start at 1, so 0 never names an entry.
  JS_SetAccessRestriction(state.runtime, static_cast<std::uint32_t>(position + 1));
  return call.MakeNumber(previous);
}

JSValue RestoreAccess(Call& call) {
  const double number = call.ArgNumber(0);
  // Truncation to 64 bits, then the low 32 bits; NaN and values beyond the range give 0
  // rather than reaching an undefined conversion.
  std::int64_t whole = 0;
  // The bound lies just below 2^63, about 9.223e18, so the cast is defined. 3.7 gives 3, and
  // 4294967298 ends up as 2.
  if (std::isfinite(number) && std::fabs(number) < 9.2e18) whole = static_cast<std::int64_t>(number);
  JS_SetAccessRestriction(call.State().runtime, static_cast<std::uint32_t>(whole));
  return JS_UNDEFINED;
}

JSValue Initialize(Call& call) {
  const JSValueConst modelError = call.ArgFunction(0);
  const JSValueConst formatter = call.ArgFunction(1);
  const JSValueConst factory = call.ArgFunction(2);
  HostState& state = call.State();
  JSContext* context = call.Context();
  // The arguments are borrowed, so each is duplicated to be kept. The exchange fills the slot
  // before the old value is freed, so the state never holds a freed one.
  JS_FreeValue(context, std::exchange(state.modelErrorClass, JS_DupValue(context, modelError)));
  JS_FreeValue(context, std::exchange(state.consoleFormatter, JS_DupValue(context, formatter)));
  JS_FreeValue(context, std::exchange(state.pluginContextFactory, JS_DupValue(context, factory)));
  return JS_UNDEFINED;
}

JSValue Print(Call& call) {
  if (call.State().lease == nullptr) {
    throw MakeReferenceError("The script's document lease has expired");
  }
  std::string& output = *call.State().lease->output;
  if (output.size() >= kDropped.size() && output.ends_with(kDropped)) return JS_UNDEFINED;
  const std::string text = call.ArgString(0);
  const std::size_t from = output.size();
  const std::size_t room = output.size() < kOutputCap ? kOutputCap - output.size() : 0;
  // The extra 1 is for the newline: with room for 6 bytes, "hello" fits, while "hello!" is cut off
  // by the notice.
  if (text.size() + 1 > room) {
    // Cut at the last whole character: the text is valid UTF-8, so backing off to a lead
    // byte keeps the output valid.
    std::size_t cut = std::min(text.size(), room);
    // The size test guards the index: when the whole text fits and only the newline doesn't,
    // nothing is cut.
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    output.append(text, 0, cut);
    output += kDropped;
  } else {
    output += text;
    output += '\n';
  }
  call.State().lease->Printed(from);
  return JS_UNDEFINED;
}

constexpr NativeFunction kEngineFunctions[] = {
    {"restrictAccess", RestrictAccess},
    {"restoreAccess", RestoreAccess},
    {"initialize", Initialize},
    {"print", Print},
};

/// The stand-ins a test installed; empty for the real plugin-only natives.
std::span<const NativeFunction> pluginHostFunctions;

}  // namespace

std::span<const NativeFunction> EngineFunctions() { return kEngineFunctions; }

void AppendNativeFunctions(std::vector<NativeFunction>& table, std::span<const NativeFunction> entries) {
  table.insert(table.end(), entries.begin(), entries.end());
}

// Takes effect only before the first NativeFunctions call, which builds its table once. The span
// doesn't own the entries, so they must live until then.
void SetPluginHostFunctions(std::span<const NativeFunction> entries) { pluginHostFunctions = entries; }

const std::vector<NativeFunction>& NativeFunctions() {
  static const std::vector<NativeFunction> table = [] {
    std::vector<NativeFunction> built;
    AppendNativeFunctions(built, EngineFunctions());
    AppendNativeFunctions(built, BindingFunctions());
    AppendNativeFunctions(built, MathFunctions());
    AppendNativeFunctions(built, ViewFunctions());
    AppendNativeFunctions(built, WrapperFunctions());
    AppendNativeFunctions(built, pluginHostFunctions.empty() ? PluginHostFunctions() : pluginHostFunctions);
    return built;
  }();
  return table;
}

}  // namespace scripting
