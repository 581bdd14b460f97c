// Plugin importers and exporters: registration and its refusals, runs as the coordinator asks
// for them (the file lent for one run, one undo step per import, read-only exports), runs that
// are stale or refused, and a document that refuses the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileRequestsRun.h"
#include "PluginRun.h"

namespace {

using Heard = std::vector<std::string>;
using scripting_testing::FileRequestsTest;
using scripting_testing::NativeCallTest;

// Calls the native directly from JavaScript argument lists, row by row against one shared vector.
// Order matters: the two 'stl' refusals hold only because the first two rows were accepted. A
// format is keyed by id and direction, so a second 'stl' is refused even with other extensions.
TEST_F(NativeCallTest, FileFormatsAreRegisteredOncePerIdAndDirection) {
  std::vector<scripting::PluginFileFormat> formats;
  scripting::PluginNativeContext plugin;
  // The native appends to the vector this context points to, so the test can read what was stored
  // right after each call, with no host in between.
  plugin.fileFormats = &formats;
  state_.plugin = &plugin;
  struct Row {
    const char* arguments;
    std::uint32_t kind = 99;  ///< 99: registered
    std::string message = "";
  };
  // The first reserved extension in list order names the refusal: "obj", "skp", "plen" reports
  // .skp, while "plen", "skp" reports .plen. The match is exact in case, so "SKP" and "Plen" pass
  // here. Length limits are inclusive, so an id of 256 passes and 257 fails. The extension limit
  // counts the JSON text: 65535 letters plus two brackets and two quotes make 65539 bytes. Lengths
  // over a limit give kind 1, the other refusals kind 0.
  const std::vector<Row> rows = {
      {R"([false, "stl", "STL", '["stl"]'])"},
      {R"([true, "stl", "STL", '["stl", "stla"]'])"},
      {R"([false, "stl", "Again", '["obj"]'])", 0, "This plugin already has an importer 'stl'"},
      {R"([true, "stl", "Again", '["obj"]'])", 0, "This plugin already has an exporter 'stl'"},
      {R"([false, "a", "A", '["obj", "skp", "plen"]'])", 0,
       "Plenora reads and writes .skp files itself; plugins can't claim them"},
      {R"([true, "a", "A", '["plen", "skp"]'])", 0,
       "Plenora reads and writes .plen files itself; plugins can't claim them"},
      {R"([false, "upper", "Upper", '["SKP", "Plen", "skpx"]'])"},
      {R"([false, "b", "B", '["stl"'])", 0, "Extensions must be JSON values"},
      {R"([false, "x".repeat(256), "Long id", '["a"]'])"},
      {R"([false, "x".repeat(257), "Longer id", '["a"]'])", 1, "A format's id can't be longer than 256 bytes"},
      {R"([false, "c", "x".repeat(65537), '["a"]'])", 1, "A format's name can't be longer than 65536 bytes"},
      {R"([false, "c", "C", JSON.stringify(["a".repeat(65535)])])", 1, "Extensions can't be longer than 65536 bytes"},
      {R"([false, 1, "C", '["a"]'])", 0, "Expected a string"},
      {R"(["no", "c", "C", '["a"]'])", 0, "Expected a boolean"},
  };
  // Goes up only for accepted rows and is compared with the vector after every row, so a refusal
  // that still stored something fails at its own row.
  std::size_t registered = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    const Outcome outcome = CallNative("registerFileFormat", row.arguments);
    if (row.kind == 99) {
      ASSERT_FALSE(outcome.error) << outcome.error->message;
      EXPECT_TRUE(outcome.undefined);
      ++registered;
    } else {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->kind, row.kind);
      EXPECT_EQ(outcome.error->message, row.message);
    }
    EXPECT_EQ(formats.size(), registered);
  }
  // Four rows were accepted: 'stl' in both directions, "upper" and the id of 256 letters. This
  // must stop the test on failure, since the lines below index into the vector.
  ASSERT_EQ(formats.size(), 4u);
  EXPECT_EQ(formats[0], (scripting::PluginFileFormat{"stl", "STL", {"stl"}, false}));
  EXPECT_EQ(formats[1], (scripting::PluginFileFormat{"stl", "STL", {"stl", "stla"}, true}));
  // Extensions are stored as given, with their case and order kept.
  EXPECT_EQ(formats[2].extensions, (std::vector<std::string>{"SKP", "Plen", "skpx"}));

  // Fifty in all, importers and exporters together.
  for (int i = 0; formats.size() < 50; ++i) {
    // Starts from 4 formats, so this adds 46 exporters, 'e0' to 'e45'. They all claim "e":
    // different formats of one plugin may share an extension.
    ASSERT_FALSE(CallNative("registerFileFormat", "[true, 'e" + std::to_string(i) + "', 'E', '[\"e\"]']").error);
  }
  // An importer is refused although only 3 of the 50 are importers, which shows that the limit
  // counts both directions together.
  const Outcome last = CallNative("registerFileFormat", R"([false, "fifty-one", "F", '["f"]'])");
  ASSERT_TRUE(last.error);
  EXPECT_EQ(last.error->kind, 1u);
  EXPECT_EQ(last.error->message, "A plugin may register at most 50 file formats");
  EXPECT_EQ(formats.size(), 50u);
}

class FileFormatsTest : public FileRequestsTest {
 protected:
  /// A built-in plugin "f" without the "files.dialog" permission: the importer "pts" adds an
  /// edge per line of its file and keeps the file, the exporter "pts" writes the number of
  /// edges, the exporter "edit" tries to add an edge in an operation, the importer "bad" adds
  /// one and fails.
  scripting::PluginFolder Formats() {
    // The replaced JSON.parse stays in force after activation, so each later run shows its input
    // before the plugin's own code acts. Empty lines must be filtered out: text ending in a
    // newline splits into a last empty piece, which would give x = 0 and leave y and z undefined.
    // The importer stores its file in a global so that 'late' can try it after the run has ended.
    return Plugin("f", ShowInputs() + R"js(
      const model = () => plenora.activeModel;
      context.registerImporter({ id: 'pts', name: 'Points', extensions: ['pts'], import(file) {
        globalThis.kept = file;
        for (const line of file.readText().split('\n').filter((l) => l !== '')) {
          const [x, y, z] = line.split(' ').map(Number);
          model().entities.addEdges([[0, 0, 0], [x, y, z]]);
        }
      } });
      context.registerExporter({ id: 'pts', name: 'Points', extensions: ['pts'], export(file) {
        file.writeText(String(model().entities.ofType('Edge').length));
      } });
      context.registerExporter({ id: 'edit', name: 'Edit', extensions: ['e'], export(file) {
        model().operation('Edit', () => model().entities.addEdges([[0, 0, 0], [1, 1, 1]]));
      } });
      context.registerImporter({ id: 'bad', name: 'Bad', extensions: ['bad'], import(file) {
        model().entities.addEdges([[0, 0, 0], [1, 1, 1]]);
        throw new Error('broken file');
      } });
      context.registerCommand({ id: 'late', title: 'Late', run() {
        try { kept.readText(); } catch (error) { context.showMessage(error.name + ': ' + error.message); }
      } });
    )js");
  }
  std::expected<void, scripting::ScriptError> RunFormat(const scripting::PluginOrigin& origin, const char* formatId,
                                                        bool exporter, const std::filesystem::path& path) {
    return plugins_.RunFileFormat(session_, origin, formatId, exporter, path, Limited(5000));
  }
  // The generation and model id are read at the moment of the call. To get a stale origin, a test
  // must store the result before it restarts the plugin or opens another model.
  scripting::PluginOrigin Origin(const std::string& pluginId = "f") { return plugins_.OriginOf(pluginId, ModelId()); }
  std::uint64_t Revision() { return session_.GetModel().GetRevision(); }
};

TEST_F(FileFormatsTest, AnImportIsOneUndoStepAndItsFileIsLentForTheRunOnly) {
  Load({Formats()});
  ASSERT_EQ(Record(0).status.error, std::nullopt);
  // 'pts' counts twice, once for each direction, next to 'edit' and 'bad'.
  EXPECT_EQ(Record(0).status.fileFormats.size(), 4u);
  TakeHeard();
  const std::uint64_t undoSteps = session_.GetModel().GetUndoCount();
  const std::filesystem::path path = ScratchFile("in.pts", "1 0 0\n0 1 0\n");
  ASSERT_TRUE(RunFormat(Origin(), "pts", false, path).has_value());
  // The plugin is given a handle and the bare file name; the folder is not in its input.
  EXPECT_EQ(TakeHeard(), Heard{R"(in:{"export":false,"handle":"1","name":"in.pts"})"});
  // The importer calls addEdges twice, once per line, yet the history grows by one, because the
  // whole run is a single step named after the format's name.
  EXPECT_EQ(session_.GetModel().GetUndoCount(), undoSteps + 1);
  EXPECT_EQ(session_.GetModel().GetUndoName(), "Import Points");
  EXPECT_TRUE(Record(0).instance.chosenFiles.empty());

  // The file object the importer kept names nothing now.
  ASSERT_EQ(Run("f", "late"), std::nullopt);
  EXPECT_EQ(TakeHeard(), Heard{"ReferenceError: This file is no longer available; ask the user for it again"});

  // The exporter reads the model and writes its lent file; the next handle is "2".
  const std::filesystem::path out = ScratchFile("out.pts", "");
  ASSERT_TRUE(RunFormat(Origin(), "pts", true, out).has_value());
  EXPECT_EQ(TakeHeard(), Heard{R"(in:{"export":true,"handle":"2","name":"out.pts"})"});
  // The two imported lines became two edges, so this also proves that the export saw the imported
  // model.
  EXPECT_EQ(Contents(out), "2");
  EXPECT_EQ(session_.GetModel().GetUndoCount(), undoSteps + 1);
  EXPECT_TRUE(Record(0).instance.chosenFiles.empty());
}

TEST_F(FileFormatsTest, FailedRunsChangeNothingAndBecomeNotices) {
  Load({Formats()});
  TakeHeard();
  const std::uint64_t revision = Revision();
  const std::uint64_t undoSteps = session_.GetModel().GetUndoCount();

  const auto edited = RunFormat(Origin(), "edit", true, ScratchFile("x.e", ""));
  ASSERT_FALSE(edited.has_value());
  EXPECT_EQ(edited.error().kind, 4u);
  // A read-only run: the edit is refused as the model refuses any change from a reading run.
  EXPECT_EQ(edited.error().message.rfind("ModelError: ", 0), 0u) << edited.error().message;
  const auto failed = RunFormat(Origin(), "bad", false, ScratchFile("x.bad", ""));
  ASSERT_FALSE(failed.has_value());
  // Only the first 18 characters, exactly "Error: broken file", are compared, because the message
  // may go on with further lines.
  EXPECT_EQ(failed.error().message.substr(0, 18), "Error: broken file");
  Heard heard = TakeHeard();
  // Each run leaves two entries, its input and then its notice, so the notices are at 1 and 3.
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[1], "Plugin f: " + edited.error().message);
  EXPECT_EQ(heard[3], "Plugin f: " + failed.error().message);
  // 'bad' had already added its edge when it threw. An equal revision therefore means that the
  // edge was taken back, and not just that the error was reported.
  EXPECT_EQ(Revision(), revision);
  EXPECT_EQ(session_.GetModel().GetUndoCount(), undoSteps);
  EXPECT_TRUE(Record(0).instance.chosenFiles.empty());
}

TEST_F(FileFormatsTest, StaleAndUnknownRunsAreRefused) {
  Load({Formats(), Plugin("off", "")});
  ASSERT_TRUE(plugins_.SetEnabled(session_, "off", false, Limited(5000)).has_value());
  TakeHeard();
  const std::filesystem::path out = ScratchFile("out.pts", "before");
  struct Row {
    scripting::PluginOrigin origin;
    const char* formatId;
    bool exporter;
    std::string message;
  };
  // The first two rows fail because no such plugin runs. The last three have a current origin and
  // get as far as the format lookup, where 'edit' exists only as an exporter and 'bad' only as an
  // importer.
  const std::vector<Row> refused = {
      {Origin("nobody"), "pts", true, "No plugin 'nobody' is running"},
      {Origin("off"), "pts", true, "No plugin 'off' is running"},
      {Origin(), "obj", true, "Plugin f has no exporter 'obj'"},
      {Origin(), "edit", false, "Plugin f has no importer 'edit'"},
      {Origin(), "bad", true, "Plugin f has no exporter 'bad'"},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.message);
    const auto ran = RunFormat(row.origin, row.formatId, row.exporter, out);
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error().kind, 4u);
    EXPECT_EQ(ran.error().message, row.message);
  }
  // These refusals go back to the caller alone, with no notice, unlike the dropped runs below.
  EXPECT_EQ(TakeHeard(), Heard{});

  // Queued for the run before a restart, or for the model open before: dropped with a notice.
  const scripting::PluginOrigin before = Origin();
  ASSERT_TRUE(Restart("f"));
  TakeHeard();
  const auto restarted = RunFormat(before, "pts", false, out);
  ASSERT_FALSE(restarted.has_value());
  EXPECT_EQ(restarted.error().kind, 4u);
  EXPECT_EQ(restarted.error().message, "Plugin f: the import was dropped because the plugin restarted");
  EXPECT_EQ(TakeHeard(), Heard{restarted.error().message});

  // Taken after the restart, so its generation is current and only the model id goes stale when
  // the other model opens.
  const scripting::PluginOrigin oldModel = Origin();
  OpenOtherModel();
  TakeHeard();
  const auto replaced = RunFormat(oldModel, "pts", true, out);
  ASSERT_FALSE(replaced.has_value());
  EXPECT_EQ(replaced.error().kind, 4u);
  EXPECT_EQ(replaced.error().message, "Plugin f: the export was dropped because another model opened");
  EXPECT_EQ(TakeHeard(), Heard{replaced.error().message});  // the exporter never ran
  // The file still holds its first text, so a dropped export does not even empty its target.
  EXPECT_EQ(Contents(out), "before");
  EXPECT_TRUE(Record(0).instance.chosenFiles.empty());
}

// Formats go with the run; dialogs and formats share the run's handle counter.
TEST_F(FileFormatsTest, FormatsGoWithTheRunAndShareHandlesWithDialogs) {
  Load({DialogPlugin("d", ShowInputs() + R"js(
    context.registerCommand({ id: 'ask', title: 'Ask', run() {
      context.files.open().then((f) => { globalThis.kept = f; });
    } });
    context.registerExporter({ id: 'txt', name: 'Text', extensions: ['txt'], export(file) { file.writeText('t'); } });
  )js")});
  ASSERT_EQ(Run("d", "ask"), std::nullopt);
  // The dialog's answer takes handle "1", which is why the export below is lent "2".
  ASSERT_TRUE(Complete(Take(), ScratchFile("chosen.txt", "c")).has_value());
  TakeHeard();
  const std::filesystem::path out = ScratchFile("out.txt", "");
  ASSERT_TRUE(RunFormat(Origin("d"), "txt", true, out).has_value());
  EXPECT_EQ(TakeHeard(), Heard{R"(in:{"export":true,"handle":"2","name":"out.txt"})"});
  EXPECT_EQ(Contents(out), "t");
  // The dialog's file is still held; the lent one is gone.
  EXPECT_EQ(Record(0).instance.chosenFiles.size(), 1u);
  EXPECT_TRUE(Record(0).instance.chosenFiles.contains("1"));

  ASSERT_TRUE(plugins_.SetEnabled(session_, "d", false, Limited(5000)).has_value());
  EXPECT_TRUE(Record(0).status.fileFormats.empty());
  EXPECT_TRUE(plugins_.Statuses().at(0).fileFormats.empty());
  ASSERT_TRUE(plugins_.SetEnabled(session_, "d", true, Limited(5000)).has_value());
  // Turning the plugin on runs its activation again, which registers the format anew; nothing is
  // carried over from the stopped run.
  EXPECT_EQ(plugins_.Statuses().at(0).fileFormats,
            (std::vector<scripting::PluginFileFormat>{{"txt", "Text", {"txt"}, true}}));
}

// A document that refuses the task runs nothing and makes no notice: the coordinator tries
// again at the next frame. No file is lent or handed out meanwhile.
TEST_F(FileFormatsTest, ADocumentRefusalIsNoNotice) {
  Load({DialogPlugin("d", R"js(
    context.registerCommand({ id: 'ask', title: 'Ask', run() { context.files.open(); } });
    context.registerImporter({ id: 'txt', name: 'Text', extensions: ['txt'], import(file) {} });
  )js")});
  ASSERT_EQ(Run("d", "ask"), std::nullopt);
  const scripting::PluginFileDialog request = Take();
  TakeHeard();
  scripting_testing::FakeTaskHost busy(scripting_testing::EmptyModel());
  // Tasks sent to this host get the refusal, while session_ stays usable for the retry at the end.
  busy.refusal = document::DocumentError{document::DocumentErrorCode::kUnavailable, "busy"};
  const auto answered = plugins_.CompleteFileDialog(busy, request, scratch_ / "a.txt", Limited(5000));
  ASSERT_FALSE(answered.has_value());
  EXPECT_EQ(answered.error().kind, 3u);
  // Built by hand because Origin() would carry the id of the session's model. With the id of the
  // busy host's own model the origin is current, so the document is what refuses the run.
  const scripting::PluginOrigin origin{"d", Record(0).status.generation, busy.Model().GetId()};
  const auto imported = plugins_.RunFileFormat(busy, origin, "txt", false, scratch_ / "a.txt", Limited(5000));
  ASSERT_FALSE(imported.has_value());
  // Kind 3 marks a refusal by the document, which can be tried again; stale runs and failing
  // plugins give kind 4 in the tests above.
  EXPECT_EQ(imported.error().kind, 3u);
  EXPECT_EQ(TakeHeard(), Heard{});
  EXPECT_TRUE(Record(0).instance.chosenFiles.empty());
  // The same answer at a later frame is delivered; the refused import used up handle "1".
  ASSERT_TRUE(Complete(request, scratch_ / "a.txt").has_value());
  // Handle "2" also shows that the refused dialog answer used up no handle, since the import alone
  // accounts for "1".
  EXPECT_EQ(Record(0).instance.chosenFiles,
            (std::map<std::string, scripting::ChosenFile>{{"2", {scratch_ / "a.txt", false, true}}}));
}

}  // namespace
