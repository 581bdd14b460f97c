// Files the user chose, used by handle: decoding bytes as UTF-8 for any caller, reading and
// writing by handle with the dialog permission checked at each use of a dialog's file,
// files chosen to open, read-only and missing files, releasing, and bytes through a plugin.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FileRequestsRun.h"
#include "PluginRun.h"
#include "support/ScratchFolder.h"

namespace {

using scripting_testing::FileRequestsTest;
using scripting_testing::NativeCallTest;

// Every row runs twice, first with no plugin in the state and then with one, and must give the
// same result both times, so the native can depend neither on a plugin nor on its permissions.
TEST_F(NativeCallTest, DecodeUtf8TurnsBytesIntoTextForAnyCaller) {
  struct Row {
    const char* arguments;
    std::optional<std::string> text;  ///< none: the TypeError
  };
  // The byte 0xFF is invalid in UTF-8 and becomes U+FFFD (EF BF BD) instead of an error, while a
  // leading byte order mark is kept in the text. The subarray covers bytes 1 and 2 of "!hi!", so
  // reading its whole buffer would wrongly return the exclamation marks too. Empty input is valid
  // and gives empty text. A Uint16Array is refused although it is a typed array.
  const std::vector<Row> rows = {
      {"[new Uint8Array([0x68, 0x69])]", "hi"},
      {"[new Uint8Array([0xFF])]", "\xEF\xBF\xBD"},
      {"[new Uint8Array([0xEF, 0xBB, 0xBF, 0x41])]",
       "\xEF\xBB\xBF"
       "A"},
      {"[new Uint8Array([0x21, 0x68, 0x69, 0x21]).subarray(1, 3)]", "hi"},
      {"[new Uint8Array([0x68, 0x69]).buffer]", "hi"},
      {"[new Uint8Array(0)]", ""},
      {"['hi']", std::nullopt},
      {"[[104, 105]]", std::nullopt},
      {"[new Uint16Array([104])]", std::nullopt},
      {"[]", std::nullopt},
  };
  std::vector<scripting::PluginCommand> commands;
  scripting::PluginNativeContext plugin;
  plugin.commands = &commands;
  for (const bool fromPlugin : {false, true}) {
    state_.plugin = fromPlugin ? &plugin : nullptr;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.arguments) + (fromPlugin ? " from a plugin" : " from a script"));
      const Outcome outcome = CallNative("decodeUtf8", row.arguments);
      if (row.text) {
        // The streamed message is evaluated only when the assertion fails, which is when an error
        // exists to dereference.
        ASSERT_FALSE(outcome.error) << outcome.error->message;
        EXPECT_EQ(outcome.text, row.text);
      } else {
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->kind, 0u);
        EXPECT_EQ(outcome.error->message, "Expected a Uint8Array or ArrayBuffer");
      }
    }
  }
}

// The plugin context points at this fixture's own map and permissions, so a test changes what the
// next native call sees just by editing files_ or granted_.
class ChosenFileCallTest : public NativeCallTest {
 protected:
  void SetUp() override {
    // The base set-up comes first so that nothing it does to state_ can replace the plugin pointer
    // set below.
    NativeCallTest::SetUp();
    plugin_.chosenFiles = &files_;
    plugin_.permissions = &granted_;
    state_.plugin = &plugin_;
  }
  // No text means that the path is returned without creating a file, whereas an empty string
  // creates an empty one. The stream is a temporary, so it is flushed and closed before the path
  // is returned.
  std::filesystem::path File(const std::string& name, const std::optional<std::string>& text) {
    const std::filesystem::path path = scratch_.path() / name;
    if (text) std::ofstream(path, std::ios::binary) << *text;
    return path;
  }
  // A missing file also reads as an empty string here, so an empty result does not prove that the
  // file exists.
  std::string Contents(const std::string& name) {
    std::ifstream in(scratch_.path() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // plugin_ holds pointers into files_ and granted_, so it is declared after them and destroyed
  // before them.
  testing_support::ScratchFolder scratch_{"chosen"};
  std::map<std::string, scripting::ChosenFile> files_;
  scripting::PluginPermissions granted_;
  scripting::PluginNativeContext plugin_;
};

TEST_F(ChosenFileCallTest, UsesByHandleFollowTheFileAndTheGrant) {
  // The first flag lets the handle be written. The second marks a file that came from a dialog,
  // whose use needs the grant: "3" and "4" lack it and work without one.
  files_["1"] = {File("open.txt", "alpha"), false, true};
  files_["2"] = {File("save.txt", std::nullopt), true, true};
  files_["3"] = {File("import.txt", "gamma"), false, false};
  files_["4"] = {File("export.txt", "old"), true, false};
  files_["5"] = {File("read-only.txt", "kept"), true, true};
  // The handle allows writing but the file's mode does not, so the failure has to come from the
  // file system and not from the handle checks.
  ASSERT_EQ(chmod(files_["5"].path.c_str(), 0444), 0);

  const std::string noGrant =
      "This plugin needs the \"files.dialog\" permission; add it to \"permissions\" in its plugin.json";
  const std::string gone = "This file is no longer available; ask the user for it again";
  const std::string openOnly = "The user chose this file to open; ask with context.files.save to write a file";
  struct Row {
    bool granted;
    const char* native;
    const char* arguments;
    std::optional<std::string> text;  ///< the string returned
    // Kind 0 is a real error kind, so "none" needs a value outside those the rows expect.
    std::uint32_t kind = 99;          ///< the error's kind; 99: none
    std::string message = "";         ///< the error's message, or how it starts
  };
  // The rows share one set of files and handles, so their order matters. The refused write to "2"
  // must leave no file behind, because a later row expects reading it to fail until a granted
  // write creates it. Writing 5 to "1" reports the open-only file and not the bad argument, so the
  // handle is checked before the data. Handle "1" is released near the end, after which it gives
  // the same error as the unknown "9".
  const std::vector<Row> rows = {
      {true, "readChosenFile", R"(["1", false])", "alpha"},
      {false, "readChosenFile", R"(["1", false])", std::nullopt, 5, noGrant},
      {false, "readChosenFile", R"(["3", false])", "gamma"},
      {true, "writeChosenFile", R"(["1", "x"])", std::nullopt, 0, openOnly},
      {true, "writeChosenFile", R"(["1", 5])", std::nullopt, 0, openOnly},
      {true, "writeChosenFile", R"(["3", "x"])", std::nullopt, 0, openOnly},
      {false, "writeChosenFile", R"(["2", "x"])", std::nullopt, 5, noGrant},
      {false, "writeChosenFile", R"(["4", "exported"])"},
      {true, "readChosenFile", R"(["2", false])", std::nullopt, 4, "Could not read save.txt: "},
      {true, "writeChosenFile", R"(["2", "text \u00e9"])"},
      {true, "readChosenFile", R"(["2", false])", "text \xC3\xA9"},
      {true, "writeChosenFile", R"(["2", new Uint8Array([104, 105])])"},
      {true, "readChosenFile", R"(["2", false])", "hi"},
      {true, "writeChosenFile", R"(["2", new Uint8Array([0x6F, 0x6B, 0x21]).buffer])"},
      {true, "readChosenFile", R"(["2", false])", "ok!"},
      {true, "writeChosenFile", R"(["2", [104]])", std::nullopt, 0, "Expected a Uint8Array or ArrayBuffer"},
      {true, "writeChosenFile", R"(["2", ""])"},
      {true, "readChosenFile", R"(["2", false])", ""},
      {true, "writeChosenFile", R"(["5", "lost"])", std::nullopt, 4, "Could not write read-only.txt"},
      {true, "readChosenFile", R"(["5", false])", "kept"},
      {true, "readChosenFile", R"(["1", 1])", std::nullopt, 0, "Expected a boolean"},
      {true, "readChosenFile", R"([1, false])", std::nullopt, 0, "Expected a string"},
      {true, "writeChosenFile", R"([1, "x"])", std::nullopt, 0, "Expected a string"},
      {true, "releaseChosenFile", R"([1])", std::nullopt, 0, "Expected a string"},
      {true, "readChosenFile", R"(["9", false])", std::nullopt, 2, gone},
      {true, "writeChosenFile", R"(["9", "x"])", std::nullopt, 2, gone},
      // Releasing needs no grant; twice, or a handle never given out, is no error.
      {false, "releaseChosenFile", R"(["1"])"},
      {true, "releaseChosenFile", R"(["1"])"},
      {true, "releaseChosenFile", R"(["9"])"},
      {true, "readChosenFile", R"(["1", false])", std::nullopt, 2, gone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.native) + row.arguments + (row.granted ? " granted" : " not granted"));
    // The grant changes between calls while the handles stay the same, so the permission has to be
    // read at each use and not remembered from an earlier one.
    granted_.filesDialog = row.granted;
    const Outcome outcome = CallNative(row.native, row.arguments);
    if (row.kind == 99) {
      ASSERT_FALSE(outcome.error) << outcome.error->message;
      EXPECT_EQ(outcome.text, row.text);
      // A call that returns nothing must give undefined, which keeps a write apart from reading an
      // empty file, where the text is "".
      EXPECT_EQ(outcome.undefined, !row.text.has_value());
    } else {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->kind, row.kind);
      EXPECT_EQ(outcome.error->message.substr(0, row.message.size()), row.message);
      // An expected message ending in a space must be followed by a reason. "Could not read
      // save.txt: " has 25 characters, so the actual message needs at least 26; the others only
      // have to be non-empty.
      EXPECT_GT(outcome.error->message.size(), row.message.back() == ' ' ? row.message.size() : 0u);
    }
  }
  EXPECT_EQ(Contents("export.txt"), "exported");
  EXPECT_EQ(Contents("open.txt"), "alpha");
  EXPECT_EQ(Contents("import.txt"), "gamma");
  EXPECT_EQ(Contents("read-only.txt"), "kept");
  // Five handles less the released "1" leave four: the second release and the unknown "9" removed
  // nothing. Releasing drops the handle only, as open.txt still holds its text.
  EXPECT_EQ(files_.size(), 4u);
  EXPECT_FALSE(files_.contains("1"));
}

// Through the prelude: a file chosen to save is written and read back as text and as bytes.
TEST_F(FileRequestsTest, ChosenFilesAreReadAndWrittenAsTextAndBytes) {
  // Each show call yields one message, either the result or the error, which makes five. The two
  // successful writes stand outside show, so if one threw, the run would end early and the count
  // would be short. The bytes 0 and 255 would expose any detour through text, since 255 is not
  // valid UTF-8.
  Load({DialogPlugin("p", R"js(
    const show = (call) => {
      try { context.showMessage(String(call())); }
      catch (error) { context.showMessage(error.name + ': ' + error.message); }
    };
    context.registerCommand({ id: 'save', title: 'Save', async run() {
      const file = await context.files.save({ name: 'out.bin' });
      show(() => file.readText());
      file.writeBytes(new Uint8Array([0, 255, 104]));
      show(() => Array.from(file.readBytes()).join(','));
      show(() => file.readBytes() instanceof Uint8Array);
      file.writeText('caf\u00e9');
      show(() => file.readText());
      show(() => file.writeText(5));
    } });
  )js")});
  // The command only gets as far as awaiting the save dialog here. Messages up to this point are
  // discarded, and the rest of the command runs once the request is completed with a path.
  ASSERT_EQ(Run("p", "save"), std::nullopt);
  TakeHeard();
  const std::filesystem::path path = scratch_ / "out.bin";
  ASSERT_TRUE(Complete(Take(), path).has_value());
  const std::vector<std::string> heard = TakeHeard();
  ASSERT_EQ(heard.size(), 5u);
  // Choosing a file to save does not create it, so reading before the first write fails.
  EXPECT_EQ(heard[0].rfind("Error: Could not read out.bin: ", 0), 0u) << heard[0];
  EXPECT_EQ(heard[1], "0,255,104");
  EXPECT_EQ(heard[2], "true");
  EXPECT_EQ(heard[3], "caf\xC3\xA9");
  EXPECT_EQ(heard[4].rfind("TypeError: Text to write", 0), 0u) << heard[4];
  // The refused writeText(5) must leave the earlier text in place.
  EXPECT_EQ(Contents(path), "caf\xC3\xA9");
}

}  // namespace
