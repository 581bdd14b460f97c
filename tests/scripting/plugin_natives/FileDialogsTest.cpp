// File dialogs plugins ask for, taken and answered as the coordinator does: request ids and
// their order, requests and answers of an ended run, cancel, save, another model, the limits of
// the request's texts and of the queue, and a grant revoked while a chosen file is held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileRequestsRun.h"

namespace {

using Heard = std::vector<std::string>;
using scripting_testing::FileRequestsTest;

class FileDialogsTest : public FileRequestsTest {
 protected:
  /// Activation code of a command `ask` that opens a dialog titled `title` and shows what
  /// the promise gives: "{title}:{file name or null}" or the rejection's name and message.
  static std::string Asking(const std::string& title, bool save = false) {
    std::string body = R"js(
      context.registerCommand({ id: 'ask', title: 'Ask', run() {
        context.files.KIND({ title: 'TITLE' }).then(
          (file) => context.showMessage('TITLE:' + (file === null ? 'null' : file.name)),
          (error) => context.showMessage('TITLE:' + error.name + ': ' + error.message));
      } });
    )js";
    body.replace(body.find("KIND"), 4, save ? "save" : "open");
    for (std::size_t at = body.find("TITLE"); at != std::string::npos; at = body.find("TITLE", at)) {
      body.replace(at, 5, title);
    }
    return body;
  }
  std::size_t Waiting() { return Impl().fileDialogRequests.size(); }
};

TEST_F(FileDialogsTest, RequestsAreCountedPerRunAndTakenInOrder) {
  Load({DialogPlugin(
      "p", ShowInputs() +
               "context.registerCommand({ id: 'two', title: 'Two', run() {\n"
               "  context.files.open({ title: 'First' }).then((f) => context.showMessage('first:' + f));\n"
               "  context.files.save({ title: 'Second', name: 'out.txt',\n"
               "    filters: [{ name: 'Text', extensions: ['TXT', 'md'] }, { name: 'All', extensions: [] }] })\n"
               "    .then((f) => context.showMessage('second:' + f.name));\n"
               "} });")});
  TakeHeard();
  ASSERT_EQ(Run("p", "two"), std::nullopt);
  const scripting::PluginFileDialog first = Take();
  const scripting::PluginFileDialog second = Take();
  EXPECT_FALSE(plugins_.TakeFileDialogRequest().has_value());
  EXPECT_EQ(first, (scripting::PluginFileDialog{"p", 1, false, "First", {}, "", 1, ModelId()}));
  EXPECT_EQ(second, (scripting::PluginFileDialog{
                        "p", 2, true, "Second", {{"Text", {"txt", "md"}}, {"All", {}}}, "out.txt", 1, ModelId()}));
  EXPECT_TRUE(plugins_.HasPlugin(first));

  // Cancelled: no file. Chosen in a save dialog: the first handle of the run, writable.
  ASSERT_TRUE(Complete(first, std::nullopt).has_value());
  EXPECT_EQ(TakeHeard(), (Heard{R"(in:{"file":null,"id":1})", "first:null"}));
  const std::filesystem::path chosen = scratch_ / "folder" / "out.txt";
  ASSERT_TRUE(Complete(second, chosen).has_value());
  EXPECT_EQ(TakeHeard(), (Heard{R"(in:{"file":{"handle":"1","name":"out.txt"},"id":2})", "second:out.txt"}));
  EXPECT_EQ(Record(0).instance.chosenFiles,
            (std::map<std::string, scripting::ChosenFile>{{"1", {chosen, true, true}}}));

  // A new run counts requests and handles from 1 again.
  ASSERT_TRUE(Restart("p"));
  EXPECT_TRUE(Record(0).instance.chosenFiles.empty());
  TakeHeard();
  ASSERT_EQ(Run("p", "two"), std::nullopt);
  const scripting::PluginFileDialog again = Take();
  EXPECT_EQ(again.id, 1u);
  EXPECT_EQ(again.generation, 2u);
  ASSERT_TRUE(Complete(again, scratch_ / "in.txt").has_value());
  EXPECT_EQ(TakeHeard(), (Heard{R"(in:{"file":{"handle":"1","name":"in.txt"},"id":1})", "first:File(in.txt)"}));
  EXPECT_FALSE(Record(0).instance.chosenFiles.at("1").writable);
}

TEST_F(FileDialogsTest, RequestsAndAnswersOfAnEndedRunAreDropped) {
  Load({DialogPlugin("p", Asking("P")), DialogPlugin("q", Asking("Q"))});
  ASSERT_EQ(Run("p", "ask"), std::nullopt);
  ASSERT_EQ(Run("q", "ask"), std::nullopt);
  ASSERT_EQ(Run("p", "ask"), std::nullopt);
  ASSERT_EQ(Waiting(), 3u);

  // Turning a plugin off takes its waiting requests away; the others stay in order.
  ASSERT_TRUE(Restart("p"));
  ASSERT_EQ(Waiting(), 1u);
  // A request that outlived its run in the queue is passed over for the next live one.
  scripting::PluginFileDialog stale{"p", 1, false, "Stale", {}, "", 1, ModelId()};
  Impl().fileDialogRequests.push_front(stale);
  Impl().fileDialogRequests.push_front(scripting::PluginFileDialog{"nobody", 1, false, "", {}, "", 1, ModelId()});
  const scripting::PluginFileDialog shown = Take();
  EXPECT_EQ(shown.pluginId, "q");
  EXPECT_EQ(Waiting(), 0u);
  EXPECT_FALSE(plugins_.HasPlugin(stale));

  // An answer to a request of the ended run reaches nobody and creates no file.
  TakeHeard();
  ASSERT_TRUE(Complete(stale, scratch_ / "a.txt").has_value());
  EXPECT_EQ(TakeHeard(), Heard{});
  EXPECT_TRUE(Record(0).instance.chosenFiles.empty());
  ASSERT_TRUE(Complete(shown, std::nullopt).has_value());
  EXPECT_EQ(TakeHeard(), Heard{"Q:null"});
}

TEST_F(FileDialogsTest, AnotherModelOpenedWhileTheDialogIsUpClosesTheRequest) {
  // The plugin's code answering the closed request cannot reach the model that is open now.
  Load({DialogPlugin("p", ShowInputs() + Asking("P", true) + R"js(
    context.registerCommand({ id: 'touch', title: 'Touch', run() {
      context.files.open().catch(() => {
        try { plenora.activeModel.entities.ofType('Edge'); context.showMessage('reached'); }
        catch (error) { context.showMessage(error.message); }
      });
    } });
  )js")});
  ASSERT_EQ(Run("p", "ask"), std::nullopt);
  ASSERT_EQ(Run("p", "touch"), std::nullopt);
  const scripting::PluginFileDialog request = Take();
  const scripting::PluginFileDialog touching = Take();
  OpenOtherModel();
  ASSERT_NE(ModelId(), request.modelId);
  EXPECT_TRUE(plugins_.HasPlugin(request));
  TakeHeard();
  ASSERT_TRUE(Complete(request, scratch_ / "a.txt").has_value());
  EXPECT_EQ(TakeHeard(), (Heard{R"(in:{"closed":true,"id":1})",
                                "P:ReferenceError: The model the dialog was opened from is no longer open"}));
  EXPECT_TRUE(Record(0).instance.chosenFiles.empty());
  ASSERT_TRUE(Complete(touching, std::nullopt).has_value());
  EXPECT_EQ(TakeHeard(),
            (Heard{R"(in:{"closed":true,"id":2})", "The model this work was started in is no longer open"}));
  // Afterwards the plugin's runs reach the open model again.
  ASSERT_EQ(Run("p", "ask"), std::nullopt);
  ASSERT_TRUE(Complete(Take(), std::nullopt).has_value());
  EXPECT_EQ(TakeHeard(), (Heard{R"(in:{"file":null,"id":3})", "P:null"}));
}

// The request's texts are limited and its filters must be JSON; a refused request queues
// nothing. The prelude's own JSON.stringify is replaced to pass text it would never make.
TEST_F(FileDialogsTest, RequestTextsAreChecked) {
  Load({DialogPlugin("p", R"js(
    const big = (n) => 'x'.repeat(n);
    const withFilters = (text, call) => {
      const stringify = JSON.stringify;
      JSON.stringify = () => text;
      try { return call(); } finally { JSON.stringify = stringify; }
    };
    const rows = {
      longestTitle: () => context.files.open({ title: big(65536) }),
      title: () => context.files.open({ title: big(65537) }),
      name: () => context.files.save({ name: big(65537) }),
      filters: () => context.files.open({ filters: [{ name: big(65537), extensions: [] }] }),
      notJson: () => withFilters('[{"name":', () => context.files.open()),
      emptyFilters: () => withFilters('[]', () => context.files.open()),
      nameNotText: () => withFilters('[{"name":5}]', () => context.files.open()),
      extensionsNotText: () => withFilters('[{"name":"a","extensions":[1]}]', () => context.files.open()),
    };
    for (const key of Object.keys(rows)) {
      context.registerCommand({ id: key, title: key, run() {
        try { rows[key](); context.showMessage('queued'); }
        catch (error) { context.showMessage(error.name + ': ' + error.message); }
      } });
    }
  )js")});
  struct Row {
    const char* command;
    std::string heard;
  };
  const std::vector<Row> rows = {
      {"longestTitle", "queued"},
      {"title", "RangeError: A dialog's title can't be longer than 65536 bytes"},
      {"name", "RangeError: A proposed file name can't be longer than 65536 bytes"},
      {"filters", "RangeError: File filters can't be longer than 65536 bytes"},
      {"notJson", "TypeError: File filters must be JSON values"},
      {"emptyFilters", "queued"},
      {"nameNotText", "InternalError: [json.exception.type_error.302] type must be string, but is number"},
      {"extensionsNotText", "InternalError: [json.exception.type_error.302] type must be string, but is number"},
  };
  TakeHeard();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    ASSERT_EQ(Run("p", row.command), std::nullopt);
    EXPECT_EQ(TakeHeard(), Heard{row.heard});
    const bool queued = row.heard == "queued";
    ASSERT_EQ(Waiting(), queued ? 1u : 0u);
    if (queued) EXPECT_TRUE(Take().filters.empty());
  }
}

TEST_F(FileDialogsTest, AtMostAHundredDialogsWaitPerPluginRun) {
  const std::string loop =
      "context.registerCommand({ id: 'many', title: 'Many', run() {\n"
      "  let queued = 0;\n"
      "  try { for (let i = 0; i < 101; ++i) { context.files.open(); ++queued; } }\n"
      "  catch (error) { context.showMessage(error.name + ': ' + error.message); }\n"
      "  context.showMessage(String(queued));\n"
      "} });";
  Load({DialogPlugin("p", loop), DialogPlugin("q", loop)});
  TakeHeard();
  ASSERT_EQ(Run("p", "many"), std::nullopt);
  EXPECT_EQ(TakeHeard(), (Heard{"RangeError: A plugin may have at most 100 file dialogs waiting", "100"}));
  EXPECT_EQ(Waiting(), 100u);
  // The limit is each plugin's own.
  ASSERT_EQ(Run("q", "many"), std::nullopt);
  EXPECT_EQ(TakeHeard(), (Heard{"RangeError: A plugin may have at most 100 file dialogs waiting", "100"}));
  EXPECT_EQ(Waiting(), 200u);
  // One taken leaves room for one; the refused request's id was used up all the same.
  EXPECT_EQ(Take().id, 1u);
  ASSERT_EQ(Run("p", "many"), std::nullopt);
  EXPECT_EQ(TakeHeard(), (Heard{"RangeError: A plugin may have at most 100 file dialogs waiting", "1"}));
  EXPECT_EQ(Impl().fileDialogRequests.back().id, 102u);
}

// Revoking "files.dialog" does not restart the plugin: its next use of a chosen file sees the
// change, a waiting request is no longer shown, and granting again gives the file back.
TEST_F(FileDialogsTest, ARevokedGrantCutsAccessAtTheNextCall) {
  Load({OnDisk("d", R"js(
    context.registerCommand({ id: 'ask', title: 'Ask', run() {
      context.files.open().then((file) => {
        if (file !== null) globalThis.kept = file;
        context.showMessage('got:' + file);
      });
    } });
    context.registerCommand({ id: 'read', title: 'Read', run() {
      try { context.showMessage(kept.readText()); }
      catch (error) { context.showMessage(error.name + ': ' + error.message); }
    } });
  )js")});
  TakeHeard();
  ASSERT_EQ(Run("d", "ask"),
            "PermissionError: Plugin d needs the \"files.dialog\" permission, which you can grant in Extensions > "
            "Manage Extensions");
  EXPECT_EQ(Waiting(), 0u);

  ASSERT_TRUE(plugins_.SetPermissionsGranted(session_, "d", true, Limited(5000)).has_value());
  ASSERT_EQ(Run("d", "ask"), std::nullopt);
  const scripting::PluginFileDialog request = Take();
  ASSERT_TRUE(plugins_.HasPlugin(request));
  ASSERT_TRUE(Complete(request, ScratchFile("held.txt", "held text")).has_value());
  ASSERT_EQ(Run("d", "read"), std::nullopt);
  EXPECT_EQ(TakeHeard(), (Heard{"got:File(held.txt)", "held text"}));

  ASSERT_EQ(Run("d", "ask"), std::nullopt);
  const scripting::PluginFileDialog waiting = Take();
  const std::uint64_t generation = Record(0).status.generation;
  ASSERT_TRUE(plugins_.SetPermissionsGranted(session_, "d", false, Limited(5000)).has_value());
  EXPECT_EQ(Record(0).status.generation, generation);
  EXPECT_FALSE(plugins_.HasPlugin(waiting));
  ASSERT_EQ(Run("d", "read"), std::nullopt);
  EXPECT_EQ(TakeHeard(), Heard{"PermissionError: Plugin d needs the \"files.dialog\" permission, which you can "
                               "grant in Extensions > Manage Extensions"});
  // Answered with a file all the same, the plugin gets none.
  ASSERT_TRUE(Complete(waiting, scratch_ / "other.txt").has_value());
  EXPECT_EQ(TakeHeard(), Heard{"got:null"});
  EXPECT_EQ(Record(0).instance.chosenFiles.size(), 1u);

  ASSERT_TRUE(plugins_.SetPermissionsGranted(session_, "d", true, Limited(5000)).has_value());
  ASSERT_EQ(Run("d", "read"), std::nullopt);
  EXPECT_EQ(TakeHeard(), Heard{"held text"});
}

}  // namespace
