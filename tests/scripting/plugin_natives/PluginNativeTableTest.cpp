// The table of plugin-only natives: its place at the end of the native table, its order, and
// the calling-plugin rule that refuses scripts before any argument is read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PluginRun.h"

namespace {

using scripting_testing::NativeCallTest;
using scripting_testing::PluginRunTest;

struct NativeWords {
  const char* name;
  const char* words;  ///< null: answers any caller
};

// The fixed order, with what each puts into "Only plugins can {}".
const NativeWords kNatives[] = {
    {"addSurface", "add panels and dialogs"},
    {"setSurfaceOpen", "open panels and dialogs"},
    {"isSurfaceOpen", "open panels and dialogs"},
    {"setListening", "listen for changes"},
    {"setTimerDue", "use timers"},
    {"setViewportHooks", "draw over the viewport"},
    {"viewportState", "use the viewport"},
    {"setViewportCamera", "move the camera"},
    {"selectTool", "select tools"},
    {"locale", "read the locale"},
    {"numberFormat", "read the number format"},
    {"projectToViewport", "use the viewport"},
    {"viewportRay", "use the viewport"},
    {"createImage", "create images"},
    {"createImageFromPixels", "create images"},
    {"imagePixels", "read images"},
    {"encodeImagePng", "encode images"},
    {"loadImage", "load images"},
    {"disposeImage", "dispose of images"},
    {"selectedItems", "pick items"},
    {"permissions", "have permissions"},
    {"features", "list features"},
    {"requestFileDialog", "show file dialogs"},
    {"registerFileFormat", "register file formats"},
    {"fetch", "make network requests"},
    {"takeResponseBody", "read responses"},
    {"decodeUtf8", nullptr},
    {"readChosenFile", "read files"},
    {"writeChosenFile", "write files"},
    {"releaseChosenFile", "release files"},
    {"readDataFile", "read data files"},
    {"writeDataFile", "write data files"},
    {"removeDataFile", "remove data files"},
    {"listDataFiles", "list data files"},
    {"setCommandState", "change command state"},
    {"registerCommand", "register commands"},
    {"showMessage", "show messages"},
    {"getSetting", "read settings"},
    {"setSetting", "change settings"},
    {"getDocumentData", "read document data"},
    {"getEntityData", "read entity data"},
    {"setEntityData", "change entity data"},
    {"getSkpModelAttributes", nullptr},
    {"getSkpAttributes", nullptr},
    {"setDocumentData", "change document data"},
};

TEST(PluginNativeTable, EndsTheNativeTableInItsFixedOrder) {
  const std::span<const scripting::NativeFunction> plugin = scripting::PluginHostFunctions();
  ASSERT_EQ(plugin.size(), std::size(kNatives));
  const std::vector<scripting::NativeFunction>& table = scripting::NativeFunctions();
  // The runtime's own, the bindings, the math, view and wrapper natives, then these last.
  const std::size_t first = scripting::EngineFunctions().size() + scripting::BindingFunctions().size() +
                            scripting::MathFunctions().size() + scripting::ViewFunctions().size() +
                            scripting::WrapperFunctions().size();
  ASSERT_EQ(table.size(), first + plugin.size());
  EXPECT_STREQ(table[first - 1].name, scripting::WrapperFunctions().back().name);
  for (std::size_t i = 0; i < plugin.size(); ++i) {
    SCOPED_TRACE(kNatives[i].name);
    EXPECT_STREQ(plugin[i].name, kNatives[i].name);
    EXPECT_STREQ(table[first + i].name, kNatives[i].name);
    EXPECT_EQ(table[first + i].function, plugin[i].function);
  }
  // Names stay unique across the whole table: the prelude receives the natives by name.
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) EXPECT_STRNE(table[i].name, table[j].name);
  }
}

// A script's engine has no plugin context: every native with words refuses with them, before
// it reads an argument (none are given, so any reader would throw its own TypeError first).
TEST_F(NativeCallTest, ScriptsAreRefusedBeforeAnyArgumentIsRead) {
  int refused = 0;
  for (const NativeWords& native : kNatives) {
    SCOPED_TRACE(native.name);
    const Outcome outcome = CallNative(native.name);
    ASSERT_TRUE(outcome.error);
    if (std::string(native.name) == "setViewportHooks") {
      // Its boolean is read before the rule.
      EXPECT_EQ(outcome.error->message, "Expected a boolean");
      continue;
    }
    if (native.words == nullptr) {
      EXPECT_NE(outcome.error->message.rfind("Only plugins can", 0), 0u) << outcome.error->message;
      continue;
    }
    ++refused;
    EXPECT_EQ(outcome.error->kind, 0u);
    EXPECT_EQ(outcome.error->message, std::string("Only plugins can ") + native.words);
  }
  EXPECT_EQ(refused, 41);
}

// A plugin's call passes the rule; every native then reads its own arguments or state, which a
// bare call lacks.
TEST_F(NativeCallTest, PluginsPassTheRuleAndEveryNativeGoesOnToItsArguments) {
  std::vector<scripting::PluginCommand> commands;
  std::vector<std::string> notices;
  scripting::PluginNativeContext plugin;
  plugin.commands = &commands;
  plugin.notices = &notices;
  state_.plugin = &plugin;
  for (const NativeWords& native : kNatives) {
    SCOPED_TRACE(native.name);
    const std::string name = native.name;
    const Outcome outcome = CallNative(name);
    if (name == "locale" || name == "numberFormat" || name == "permissions" || name == "features") {
      // Built, and they take no arguments: they answer.
      EXPECT_FALSE(outcome.error) << outcome.error->message;
      EXPECT_FALSE(outcome.undefined);
      continue;
    }
    if (name == "registerCommand" || name == "setCommandState" || name == "showMessage" || name == "getSetting" ||
        name == "setSetting" || name == "setListening" || name == "addSurface" || name == "isSurfaceOpen") {
      // Built: past the rule they read their first argument.
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->message, "Expected a string");
      continue;
    }
    if (name == "imagePixels" || name == "encodeImagePng" || name == "loadImage" || name == "disposeImage") {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->message, "Expected a string");
      continue;
    }
    if (name == "createImage" || name == "writeDataFile") {
      // Built: their byte or data argument comes first.
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->message, "Expected a Uint8Array or ArrayBuffer");
      continue;
    }
    if (name == "createImageFromPixels") {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->message, "Expected a number");
      continue;
    }
    if (name == "viewportState" || name == "selectedItems") {
      // Built, no arguments: without the host's copies they answer from an empty view.
      EXPECT_FALSE(outcome.error) << outcome.error->message;
      EXPECT_FALSE(outcome.undefined);
      continue;
    }
    if (name == "setTimerDue" || name == "setViewportCamera" || name == "viewportRay") {
      // Built: past the rule they read a number first.
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->message, "Expected a number");
      continue;
    }
    if (name == "readDataFile" || name == "removeDataFile" || name == "listDataFiles") {
      // Built: the grant is checked before the name is read.
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->kind, 5u);
      continue;
    }
    // Built: file dialogs first want their permission; the others read their first argument.
    const std::map<std::string, std::pair<std::uint32_t, std::string>> fileNatives = {
        {"requestFileDialog",
         {5, "This plugin needs the \"files.dialog\" permission; add it to \"permissions\" in its plugin.json"}},
        {"registerFileFormat", {0, "Expected a string"}},
        {"decodeUtf8", {0, "Expected a Uint8Array or ArrayBuffer"}},
        {"readChosenFile", {0, "Expected a string"}},
        {"writeChosenFile", {0, "Expected a string"}},
        {"releaseChosenFile", {0, "Expected a string"}},
    };
    if (const auto file = fileNatives.find(name); file != fileNatives.end()) {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->kind, file->second.first);
      EXPECT_EQ(outcome.error->message, file->second.second);
      continue;
    }
    // Built: past the rule they read an argument, the plugin's id or the run's document, which
    // a bare call lacks.
    const std::map<std::string, std::string> unanswered = {
        {"fetch", "Expected a string"},
        {"takeResponseBody", "Expected a number"},
        {"getDocumentData", "The plugin is no longer available"},
        {"setDocumentData", "The plugin is no longer available"},
        {"getEntityData", "The plugin is no longer available"},
        {"setEntityData", "The plugin is no longer available"},
        {"getSkpModelAttributes", "The script's document lease has expired"},
        {"getSkpAttributes", "Expected a Plenora entity"},
        {"setViewportHooks", "Expected a boolean"},
        {"selectTool", "The script's document lease has expired"},
    };
    if (const auto built = unanswered.find(name); built != unanswered.end()) {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->message, built->second);
      continue;
    }
    if (name == "projectToViewport") {
      // Built: past the rule it reads its point.
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->message, "Expected a Point3d, Vector3d, or array of three numbers");
      continue;
    }
    if (name == "setSurfaceOpen") {
      // Built: past the rule it reads the open flag first.
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->message, "Expected a boolean");
      continue;
    }
    ADD_FAILURE() << "no expected answer for " << name;
  }
}

// The engine refuses images written to named files while a plugin runs, here from a command.
TEST_F(PluginRunTest, PluginCommandsCannotWriteImagesToNamedFiles) {
  ASSERT_FALSE(
      Start("context.registerCommand({ id: 'shot', title: 'Shot', run() {\n"
            "  plenora.activeModel.activeView.writeImage('shot.png', { width: 16, height: 16 });\n"
            "} });"));
  const auto ran = Command("shot");
  ASSERT_TRUE(ran);
  EXPECT_EQ(*ran,
            "PermissionError: Plugins can't write images to files they name; use image.toPng() and "
            "context.files.save");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "shot.png"));
  EXPECT_FALSE(std::filesystem::exists("shot.png"));
}

}  // namespace
