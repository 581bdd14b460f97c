// Plugin runs over the real plugin-only natives without the host: an engine holding a native
// context the test fills in, started and asked through the runtime's Execute; and direct
// calls of one native with arguments a plugin's prelude would never pass.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "scripting/Engine.h"
#include "scripting/PluginRecord.h"
#include "scripting/Runtime.h"
#include "scripting/ScriptException.h"
#include "scripting/src/natives/Call.h"
#include "scripting/support/ScriptingFixture.h"

namespace scripting_testing {

class PluginRunTest : public ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    folder_ = scratch_ / "plugin";
    std::filesystem::create_directories(folder_);
    context_.folder = folder_;
    context_.commands = &commands_;
    context_.notices = &notices_;
    engine_.SetPluginIndex(&context_);
  }

  /// Writes `text` to `relative` in the plugin folder.
  std::filesystem::path PluginFile(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = folder_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  /// Starts a plugin whose activate runs `body` with `context` in scope; the first line of
  /// the run's error, or nothing.
  std::optional<std::string> Start(const std::string& body) {
    const std::string source = "export function activate(context) {\n" + body + "\n}\n";
    const std::filesystem::path entry = folder_ / "main.js";
    return FirstLine(runtime_.Execute(
        host_, {}, entry.string(),
        [&](scripting::Lease& lease, const scripting::RunOptions& options) {
          return engine_.StartPlugin(lease, options, {"demo", "Demo", "1.0"}, entry, source);
        },
        scripting::DocumentAccess::RunTask));
  }

  /// Runs the command `id` of the started plugin.
  std::optional<std::string> Command(const std::string& id) {
    const std::string name = (folder_ / "main.js").string();
    return FirstLine(runtime_.Execute(
        host_, {}, name,
        [&](scripting::Lease& lease, const scripting::RunOptions& options) {
          return engine_.RunPluginCommand(lease, options, id, name);
        },
        scripting::DocumentAccess::RunTask));
  }

  static std::optional<std::string> FirstLine(const std::expected<void, scripting::ScriptError>& ran) {
    if (ran) return std::nullopt;
    return ran.error().message.substr(0, ran.error().message.find('\n'));
  }

  std::filesystem::path folder_;
  std::vector<scripting::PluginCommand> commands_;
  std::vector<std::string> notices_;
  scripting::PluginNativeContext context_;
  scripting::Engine engine_;
};

/// One native of the real table called straight, in a bare context (no prelude) whose host
/// state names `plugin` (null: a script's or the console's engine).
class NativeCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = JS_NewRuntime();
    context_ = JS_NewContext(runtime_);
    state_.runtime = runtime_;
    JS_SetContextOpaque(context_, &state_);
  }
  void TearDown() override {
    JS_FreeContext(context_);
    JS_FreeRuntime(runtime_);
  }

  struct Outcome {
    std::optional<scripting::ScriptException> error;
    bool undefined = false;  ///< the native returned undefined
    bool null = false;  ///< the native returned null
    std::optional<std::string> text;  ///< the string the native returned
    std::optional<bool> flag;  ///< the boolean the native returned
  };

  /// Calls the plugin-only native `name` with the elements of the JavaScript array `arguments`.
  Outcome CallNative(const std::string& name, const std::string& arguments = "[]") {
    const std::span<const scripting::NativeFunction> table = scripting::PluginHostFunctions();
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const scripting::NativeFunction& entry) { return name == entry.name; });
    if (row == table.end()) {
      ADD_FAILURE() << "no native " << name;
      return {};
    }
    JSValue array = JS_Eval(context_, arguments.c_str(), arguments.size(), "<arguments>", JS_EVAL_TYPE_GLOBAL);
    std::vector<JSValue> values;
    JSValue length = JS_GetPropertyStr(context_, array, "length");
    std::int32_t count = 0;
    JS_ToInt32(context_, &count, length);
    for (std::int32_t i = 0; i < count; ++i) values.push_back(JS_GetPropertyUint32(context_, array, i));
    Outcome outcome;
    try {
      scripting::Call call(context_, count, values.data());
      JSValue result = row->function(call);
      outcome.undefined = JS_IsUndefined(result);
      outcome.null = JS_IsNull(result);
      if (JS_IsBool(result)) outcome.flag = JS_ToBool(context_, result) != 0;
      if (JS_IsString(result)) {
        std::size_t length = 0;
        const char* bytes = JS_ToCStringLen(context_, &length, result);
        outcome.text = std::string(bytes, length);
        JS_FreeCString(context_, bytes);
      }
      JS_FreeValue(context_, result);
    } catch (const scripting::ScriptException& exception) {
      outcome.error = exception;
    }
    for (JSValue value : values) JS_FreeValue(context_, value);
    JS_FreeValue(context_, length);
    JS_FreeValue(context_, array);
    return outcome;
  }

  JSRuntime* runtime_ = nullptr;
  JSContext* context_ = nullptr;
  scripting::HostState state_;
};

}  // namespace scripting_testing
