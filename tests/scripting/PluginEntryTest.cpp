// Plugin engines: start with activate, commands, notifications, requests and stop.
#include <gtest/gtest.h>

#include <stdexcept>

#include "scripting/Engine.h"
#include "support/ScriptingFixture.h"

namespace {

// Starts plugins from source text held in the tests and checks the errors and console output that
// come back. `task_` is built over the model, selection and edit context, and each lease ties it
// to `output_`, where `console.log` text collects. `engine_` keeps a started plugin beyond the
// lease that started it, so later calls reach it under a new lease by its entry path. An empty
// optional from these calls means success, a filled one carries the script error.
class PluginEntryTest : public ::testing::Test {
 protected:
  // The lease ends when this returns, so a test that goes on to use the plugin must make its own.
  std::optional<scripting::ScriptError> Start(const std::string& source) {
    scripting::Lease lease(task_, output_, false);
    return engine_.StartPlugin(lease, {}, {"demo", "Demo", "1.0"}, "/plugins/demo/main.js", source);
  }

  model::Model model_ = scripting_testing::EmptyModel();
  document::EditContext context_{model::InstancePath{}};
  model::Selection selection_{model::InstancePath{}};
  // Members initialise in declaration order, so the model, selection and context must stay above
  // the task built from them.
  document::DocumentTask task_{model_, selection_, context_, {}};
  std::string output_;
  scripting::Engine engine_;
};

TEST_F(PluginEntryTest, ActivateMustBeExportedAndItsFailureIsTheRunsError) {
  const auto missing = Start("export const x = 1;\n");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind, 4u);
  EXPECT_EQ(missing->message, "The plugin's entry module must export a function named activate");

  const auto thrown = Start("export function activate() {\n  throw new Error('nope');\n}\n");
  ASSERT_TRUE(thrown);
  EXPECT_TRUE(thrown->message.starts_with("Error: nope")) << thrown->message;
  ASSERT_TRUE(thrown->location);
  EXPECT_EQ(thrown->location->line, 2);
}

TEST_F(PluginEntryTest, AStartedPluginSeesItsContextAndStops) {
  engine_.SetPluginIndex(this);
  const auto started = Start(
      "export function activate(context) {\n"
      "  console.log(context.id, context.name, context.version, Object.isFrozen(context));\n"
      "}\n"
      "export function deactivate() { console.log('bye'); }\n");
  // The streamed message is evaluated only when the assertion fails, which is when the optional
  // holds an error to dereference.
  ASSERT_FALSE(started) << started->message;
  EXPECT_EQ(output_, "demo Demo 1.0 true\n");
  scripting::Lease lease(task_, output_, false);
  const auto command = engine_.RunPluginCommand(lease, {}, "none", "/plugins/demo/main.js");
  ASSERT_TRUE(command);
  EXPECT_TRUE(command->message.starts_with("ReferenceError: This plugin has no command 'none'")) << command->message;
  // A preset value shows that the failed request leaves the result untouched.
  std::string result = "unchanged";
  const auto request = engine_.Dispatch(lease, {}, {0, "panel", "{}", 1}, result, "/plugins/demo/main.js");
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->message.starts_with("ReferenceError: This plugin has no panel or dialog 'panel'"));
  EXPECT_EQ(result, "unchanged");
  EXPECT_FALSE(engine_.Notify(lease, {}, {}, "/plugins/demo/main.js"));
  // Drops the line printed by `activate`, so the next comparison sees only what `deactivate`
  // prints.
  output_.clear();
  EXPECT_FALSE(engine_.DeactivatePlugin(lease, {}, "/plugins/demo/main.js"));
  EXPECT_EQ(output_, "bye\n");
}

TEST_F(PluginEntryTest, APendingPromiseGetsThePluginMessageAndModulesStayInTheFolder) {
  engine_.SetPluginIndex(this);
  // './lib.js' imported from /plugins/demo/main.js resolves to the one path answered here, so that
  // import succeeds and the promise, whose executor never resolves it, causes the failure.
  engine_.SetHostCallback([](const std::filesystem::path& path) -> std::optional<std::string> {
    if (path == "/plugins/demo/lib.js") return "export const v = 1;";
    return std::nullopt;
  });
  const auto pending =
      Start("import { v } from './lib.js';\nexport async function activate() { await new Promise(() => {}); }\n");
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->message,
            "Plugin code did not finish: it waits for a promise that doesn't settle during this "
            "run; only a command's run can await fetch or a file dialog, and other code starts "
            "them without awaiting");
  // From /plugins/demo, '../other/x.js' resolves to /plugins/other/x.js, outside the plugin's
  // folder.
  const auto outside = Start("import '../other/x.js';\nexport function activate() {}\n");
  ASSERT_TRUE(outside);
  EXPECT_TRUE(
      outside->message.starts_with("ReferenceError: Could not read module "
                                   "'/plugins/other/x.js': plugins import only modules "
                                   "in their own folder"))
      << outside->message;
}

TEST_F(PluginEntryTest, AModuleReaderThatThrowsFailsTheImportInsideTheEngine) {
  // The reader is called from inside the engine's C frames: its exception becomes the
  // import's error there, and the engine starts plugins again afterwards.
  engine_.SetPluginIndex(this);
  engine_.SetHostCallback([](const std::filesystem::path&) -> std::optional<std::string> {
    throw std::runtime_error("the plugin folder is gone");
  });
  const auto failed = Start("import { v } from './lib.js';\nexport function activate() {}\n");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, 4u);
  EXPECT_TRUE(failed->message.starts_with("InternalError: the plugin folder is gone")) << failed->message;
  engine_.SetHostCallback([](const std::filesystem::path&) -> std::optional<std::string> { return std::nullopt; });
  // Runs in the same engine as the failed import, and needs no reader because it imports nothing.
  const auto started = Start("export function activate() { console.log('up'); }\n");
  EXPECT_FALSE(started) << started->message;
  EXPECT_EQ(output_, "up\n");
}

}  // namespace
