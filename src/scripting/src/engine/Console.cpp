// The script console's evaluation and its completeness test.
#include <string>

#include "scripting/Engine.h"
#include "scripting/src/engine/EngineImpl.h"

namespace scripting {
namespace {

// Evaluates console text as a global script and tells from a trial compile whether the text is
// finished. EvaluateConsole runs the text inside a RunScope, lets DrainJobs settle the promise,
// then appends the formatted value to the lease's output. IsCompleteInput compiles with the same
// flags but runs nothing, and reads the syntax error it gets. Both pass the same source name,
// which PositionedPastEnd looks for in the stack.
constexpr const char* kConsoleName = "<console>";

/// Whether "<console>:L:C" in `stack` lies past the end of `text`.
bool PositionedPastEnd(std::string_view stack, const std::string& text) {
  const std::size_t at = stack.find("<console>:");
  if (at == std::string_view::npos) return false;
  std::string_view rest = stack.substr(at + 10);
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t i = 0;
  for (; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i) {
    line = line * 10 + static_cast<std::size_t>(rest[i] - '0');
  }
  if (i == 0 || i >= rest.size() || rest[i] != ':') return false;
  const std::size_t columnStart = ++i;
  for (; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i) {
    column = column * 10 + static_cast<std::size_t>(rest[i] - '0');
  }
  if (i == columnStart) return false;
  std::size_t lines = 1;
  std::size_t lastLineStart = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n') {
      ++lines;
      lastLineStart = k + 1;
    }
  }
  // Trailing blanks do not count as input.
  std::size_t lastLineLength = text.size() - lastLineStart;
  while (lastLineLength > 0 && std::isspace(static_cast<unsigned char>(text[lastLineStart + lastLineLength - 1]))) {
    --lastLineLength;
  }
  // An error on an earlier line gives false, since more input at the end would not mend it. On the
  // last line, "f(" has length 2, so position 1:3 lies past the end and 1:2 does not.
  if (line != lines) return line > lines;
  return column > lastLineLength;
}

}  // namespace

std::optional<ScriptError> Engine::EvaluateConsole(Lease& lease, const RunOptions& options, std::string text) {
  Impl& impl = *impl_;
  const std::string name = kConsoleName;
  RunScope scope(impl, lease, options);
  JSValue value =
      JS_Eval(impl.context, text.c_str(), text.size(), kConsoleName, JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_ASYNC);
  std::optional<std::string> display;
  std::optional<RunFailure> failure = impl.DrainJobs(value, name, [&](JSValue result) {
    // With the async flag the promise is fulfilled with an object whose "value" property holds the
    // script's completion value.
    JSValue completion = JS_GetPropertyStr(impl.context, result, "value");
    if (JS_IsException(completion)) {
      JS_FreeValue(impl.context, JS_GetException(impl.context));
      return;
    }
    if (!JS_IsUndefined(completion) && JS_IsFunction(impl.context, impl.host.consoleFormatter)) {
      JSValue formatted = JS_Call(impl.context, impl.host.consoleFormatter, JS_UNDEFINED, 1, &completion);
      if (JS_IsException(formatted)) {
        // A formatter that throws does not fail the run: its error text becomes the result line.
        display = impl.TakeException(name).message;
      } else {
        display = impl.DescribeValue(formatted);
      }
      JS_FreeValue(impl.context, formatted);
    }
    JS_FreeValue(impl.context, completion);
  });
  // A value formatted before the run failed or stopped is dropped. `from` marks where the new text
  // starts, so Printed can tell it from earlier output.
  if (display && !failure && !impl.stop) {
    const std::size_t from = lease.output->size();
    *lease.output += *display;
    *lease.output += "\n";
    lease.Printed(from);
  }
  return scope.Finish(std::move(failure));
}

bool Engine::IsCompleteInput(const std::string& text) {
  Impl& impl = *impl_;
  if (impl.context == nullptr) return true;
  JSValue compiled = JS_Eval(impl.context, text.c_str(), text.size(), kConsoleName,
                             JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_ASYNC | JS_EVAL_FLAG_COMPILE_ONLY);
  if (!JS_IsException(compiled)) {
    JS_FreeValue(impl.context, compiled);
    return true;
  }
  JSValue exception = JS_GetException(impl.context);
  bool complete = true;
  // Gives an empty string for a property that is not a string, and takes the exception of a
  // throwing getter so that none stays pending.
  auto stringProperty = [&](const char* property) {
    std::string result;
    JSValue value = JS_GetPropertyStr(impl.context, exception, property);
    if (JS_IsString(value)) result = impl.DescribeValue(value);
    if (JS_IsException(value)) JS_FreeValue(impl.context, JS_GetException(impl.context));
    JS_FreeValue(impl.context, value);
    return result;
  };
  if (JS_IsObject(exception) && stringProperty("name") == "SyntaxError") {
    const std::string message = stringProperty("message");
    // Leaving out the first letter matches both "Unexpected" and "unexpected". The stack is read
    // only when neither message test matches.
    if ((message.size() >= 16 && message.find("nexpected end of") != std::string::npos) ||
        (message.size() >= 4 && message.ends_with(": ''")) || PositionedPastEnd(stringProperty("stack"), text)) {
      complete = false;
    }
  }
  JS_FreeValue(impl.context, exception);
  return complete;
}

}  // namespace scripting
