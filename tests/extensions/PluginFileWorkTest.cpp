// Plugin imports, exports and file dialogs on a recording host: queue order, the refusal that
// is retried for ten seconds of the coordinator's clock and then dropped with its message,
// the dialog in progress, the answers of the application's dialogs, and the requests menus
// and dropped files start.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "extensions/PluginFileWork.h"
#include "support/RecordingFileHost.h"

namespace {

namespace fs = std::filesystem;
using extensions::PluginDialogKind;
using extensions::PluginFileRequest;
using extensions_testing::Failed;
using extensions_testing::RecordingFileHost;
using extensions_testing::RecordingServices;
using extensions_testing::Refused;
using namespace std::chrono_literals;

// The dialog kinds as plain integers, the form in which CompleteDialog takes them. An integer can
// hold values that name no kind, and DialogAnswersGoWhereTheirKindSays passes 9 and -1 to show
// that those go nowhere.
constexpr std::int32_t kOpen = 0;
constexpr std::int32_t kSave = 1;
constexpr std::int32_t kImport = 2;
constexpr std::int32_t kExport = 3;
constexpr std::int32_t kInstall = 4;

// Members are built in the order they are declared, and `work` is built from the other two, so it
// has to stay last. Tests script `host` and `services` after construction and read back from them
// what `work` did.
struct Rig {
  RecordingFileHost host;
  RecordingServices services;
  extensions::PluginFileWork work{host, services.Make()};

  // These display names, not the plugin ids, start the messages the tests expect, as in "Point
  // Cloud: Document is unavailable".
  Rig() {
    host.names["points"] = "Point Cloud";
    host.names["mesh"] = "Mesh Tools";
  }
  /// Queues an import of `file` by plugin `plugin` through a dialog answer.
  void QueueImport(const std::string& plugin, const std::string& file) {
    // The one format is an importer, which matches the request's `false` for isExport; without a
    // match nothing would be left pending. CompleteDialog then adds the path and moves the pending
    // request to the queue. The import dialog is recorded in `services.dialogs` as well, so a test
    // that counts dialogs has to allow for it.
    const std::vector<extensions::PluginFormatOwner> plugins = {{plugin, {{"fmt", "Format", {"dat"}, false}}}};
    work.RequestFileFormat({plugin, "fmt", false}, plugins);
    (void)work.CompleteDialog(kImport, fs::path(file));
  }
  // Lists one path for each attempt, refused ones included, so a request that is retried shows up
  // several times.
  std::vector<std::string> RunPaths() const {
    std::vector<std::string> paths;
    for (const PluginFileRequest& run : host.runs) paths.push_back(run.path.string());
    return paths;
  }
};

// Every dialog built here has the same id and generation, so the tests tell two dialogs apart by
// their plugin id.
scripting::PluginFileDialog Dialog(const std::string& plugin, bool save, std::vector<scripting::FileDialogFilter> filters,
                                   const std::string& name = "") {
  scripting::PluginFileDialog dialog;
  dialog.pluginId = plugin;
  dialog.id = 1;
  dialog.save = save;
  dialog.title = "Choose";
  dialog.filters = std::move(filters);
  dialog.name = name;
  dialog.generation = 7;
  return dialog;
}

TEST(FileDialogFilter, BuildsTheBrowsersSyntaxAndLeavesOutWhatWouldBreakIt) {
  struct Case {
    const char* name;
    std::string label;
    std::vector<std::string> extensions;
    std::string filter;
  };
  // A label is cleaned but an extension is not: "A, {B}" loses its comma and braces and becomes "A
  // B", while "a,b", "c}" and "{d" are left out whole, as removing the separator would turn them
  // into some other extension. With no extensions the braces stay, giving "Any{}".
  const Case cases[] = {
      {"two extensions", "Mesh", {"stl", "obj"}, "Mesh{.stl,.obj}"},
      {"separators in the label", "A, {B}", {"x"}, "A B{.x}"},
      {"separators in extensions", "Data", {"a,b", "txt", "c}", "{d"}, "Data{.txt}"},
      {"no extensions", "Any", {}, "Any{}"},
      {"multi-byte label kept", "Nuage de points \xC2\xB7 PTS", {"pts"}, "Nuage de points \xC2\xB7 PTS{.pts}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extensions::MakeFileDialogFilter(c.label, c.extensions), c.filter);
  }
}

TEST(PluginFileWork, RequestsRunInQueueOrderAndARefusalHoldsTheQueue) {
  Rig rig;
  rig.QueueImport("points", "/data/a.dat");
  rig.QueueImport("mesh", "/data/b.dat");
  // Only the first run has a scripted answer. Once the list is used up the host's runs succeed,
  // which is why both requests go through in the next frame.
  rig.host.runAnswers = {Refused()};
  // True even though the only run was refused: the result does not say that a request was
  // finished. The refusal ends the frame, so b is not tried ahead of a and both stay queued.
  EXPECT_TRUE(rig.work.RunFileFormats());
  EXPECT_EQ(rig.RunPaths(), (std::vector<std::string>{"/data/a.dat"}));
  EXPECT_EQ(rig.work.FileRequests().size(), 2u);
  // The next frame starts again with the first; both run now.
  rig.services.now += 16ms;
  EXPECT_TRUE(rig.work.RunFileFormats());
  EXPECT_EQ(rig.RunPaths(), (std::vector<std::string>{"/data/a.dat", "/data/a.dat", "/data/b.dat"}));
  EXPECT_TRUE(rig.work.FileRequests().empty());
  EXPECT_TRUE(rig.host.messages.empty());
  // Each recorded time limit is one minute, for the refused attempt as for those that succeed.
  for (const auto& limit : rig.host.limits) EXPECT_EQ(limit, std::chrono::milliseconds(60000));
  // Nothing to run: no scope, no run, nothing changed.
  EXPECT_FALSE(rig.work.RunFileFormats());
  EXPECT_EQ(rig.host.runs.size(), 3u);
}

TEST(PluginFileWork, AnotherErrorConsumesTheRequestAndTheNextRunsInTheSameFrame) {
  Rig rig;
  rig.QueueImport("points", "/data/a.dat");
  rig.QueueImport("mesh", "/data/b.dat");
  // Unlike a refusal, this error is final for its request: a is removed without a retry, and it
  // does not hold back b.
  rig.host.runAnswers = {Failed()};
  EXPECT_TRUE(rig.work.RunFileFormats());
  EXPECT_EQ(rig.RunPaths(), (std::vector<std::string>{"/data/a.dat", "/data/b.dat"}));
  EXPECT_TRUE(rig.work.FileRequests().empty());
  // The host reports its own failures.
  EXPECT_TRUE(rig.host.messages.empty());
}

TEST(PluginFileWork, ARefusalIsRetriedForTenSecondsThenDroppedWithItsMessage) {
  Rig rig;
  rig.QueueImport("points", "/data/a.dat");
  rig.QueueImport("mesh", "/data/b.dat");
  // One refusal for each of the four frames below, at 0 s, 5 s, 9.999 s and 10 s. b finds no
  // scripted answer left and succeeds.
  for (int i = 0; i < 4; ++i) rig.host.runAnswers.push_back(Refused());
  EXPECT_TRUE(rig.work.RunFileFormats());  // first refusal at t0
  rig.services.now += 5s;
  EXPECT_TRUE(rig.work.RunFileFormats());
  rig.services.now += 4999ms;
  EXPECT_TRUE(rig.work.RunFileFormats());  // 9.999 s after the first refusal: still waiting
  EXPECT_EQ(rig.work.FileRequests().size(), 2u);
  EXPECT_TRUE(rig.host.messages.empty());
  // Reaches exactly 10 s after the first refusal. The limit is inclusive, so a change from "at
  // least" to "more than" ten seconds would fail here.
  rig.services.now += 1ms;
  EXPECT_TRUE(rig.work.RunFileFormats());  // 10 s: dropped, and the next one runs at once
  EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Point Cloud: Document is unavailable"}));
  // The fourth a is the attempt made at 10 s. A request is dropped only after it has been tried
  // once more and refused again, so a document that becomes available at the last moment is still
  // used.
  EXPECT_EQ(rig.RunPaths(),
            (std::vector<std::string>{"/data/a.dat", "/data/a.dat", "/data/a.dat", "/data/a.dat", "/data/b.dat"}));
  EXPECT_TRUE(rig.work.FileRequests().empty());
}

TEST(PluginFileWork, EachRequestGetsItsOwnTenSecondsOfRefusals) {
  Rig rig;
  rig.QueueImport("points", "/data/a.dat");
  rig.QueueImport("mesh", "/data/b.dat");
  // The first is refused for 6 s, then runs; the second's first refusal comes after that.
  rig.host.runAnswers = {Refused(), Refused(), {}, Refused(), Refused(), Refused()};
  // The answers are used up in order: a is refused at 0 s and 6 s and succeeds at 7 s, then b is
  // refused at 7 s, 12 s and 17 s. b is dropped at 17 s, ten seconds after its own first refusal;
  // if it had inherited a's start at 0 s, it would already be gone at 12 s.
  EXPECT_TRUE(rig.work.RunFileFormats());
  rig.services.now += 6s;
  EXPECT_TRUE(rig.work.RunFileFormats());
  rig.services.now += 1s;
  EXPECT_TRUE(rig.work.RunFileFormats());  // a runs; b refused: its own window starts at 7 s
  EXPECT_EQ(rig.work.FileRequests().size(), 1u);
  rig.services.now += 5s;
  EXPECT_TRUE(rig.work.RunFileFormats());  // 12 s since a's first refusal, 5 s since b's
  EXPECT_EQ(rig.work.FileRequests().size(), 1u);
  EXPECT_TRUE(rig.host.messages.empty());
  rig.services.now += 5s;
  EXPECT_TRUE(rig.work.RunFileFormats());
  EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Mesh Tools: Document is unavailable"}));
  EXPECT_TRUE(rig.work.FileRequests().empty());
}

TEST(PluginFileWork, NothingRunsWhileALoadIsPending) {
  Rig rig;
  rig.QueueImport("points", "/data/a.dat");
  rig.host.loading = true;
  // A pending load is not a refusal: the host is not asked at all, the result is false and the
  // request keeps its place until loading ends.
  EXPECT_FALSE(rig.work.RunFileFormats());
  EXPECT_TRUE(rig.host.runs.empty());
  rig.host.loading = false;
  EXPECT_TRUE(rig.work.RunFileFormats());
  EXPECT_EQ(rig.host.runs.size(), 1u);
}

TEST(PluginFileWork, APluginDialogIsShownWithItsFiltersAndTheNextWaitsForTheAnswer) {
  Rig rig;
  rig.host.waiting = {Dialog("points", true, {{"Images", {"png", "jpg"}}, {"Text", {"txt"}}}, "scan.png"),
                      Dialog("mesh", false, {})};
  rig.work.ShowFileDialogs();
  ASSERT_EQ(rig.services.dialogs.size(), 1u);
  // This reference is read only before the second dialog is recorded, because adding an entry may
  // move the earlier ones.
  const extensions::PluginDialogRequest& first = rig.services.dialogs[0];
  EXPECT_EQ(first.kind, PluginDialogKind::Save);
  EXPECT_EQ(first.title, "Choose");
  // Filters are joined with commas and each list of extensions stands in braces, which is why
  // MakeFileDialogFilter takes those characters out of labels.
  EXPECT_EQ(first.filter, "Images{.png,.jpg},Text{.txt}");
  EXPECT_EQ(first.path, fs::path("scan.png"));
  // While it is shown the second request stays with the host.
  rig.work.ShowFileDialogs();
  EXPECT_EQ(rig.services.dialogs.size(), 1u);
  EXPECT_EQ(rig.host.waiting.size(), 1u);
  EXPECT_FALSE(rig.work.CompleteFileDialogs());  // no answer yet
  // CompleteDialog only stores the answer; the host hears of it in CompleteFileDialogs. The result
  // is empty because only an install answer returns a path.
  EXPECT_FALSE(rig.work.CompleteDialog(kSave, fs::path("/out/scan.png")));
  // An answer that is stored but not yet delivered still counts as a dialog in progress, so mesh
  // has to go on waiting.
  rig.work.ShowFileDialogs();
  EXPECT_EQ(rig.services.dialogs.size(), 1u);
  EXPECT_TRUE(rig.work.CompleteFileDialogs());
  ASSERT_EQ(rig.host.answers.size(), 1u);
  EXPECT_EQ(rig.host.answers[0].first.pluginId, "points");
  EXPECT_EQ(rig.host.answers[0].second, fs::path("/out/scan.png"));
  // Only now the second is offered; without filters its filter text is empty.
  rig.work.ShowFileDialogs();
  ASSERT_EQ(rig.services.dialogs.size(), 2u);
  EXPECT_EQ(rig.services.dialogs[1].kind, PluginDialogKind::Open);
  EXPECT_EQ(rig.services.dialogs[1].filter, "");
  EXPECT_EQ(rig.services.dialogs[1].path, fs::path());
}

TEST(PluginFileWork, APluginThatMayNoLongerAskIsAnsweredWithoutAFileAndNoDialog) {
  Rig rig;
  rig.host.waiting = {Dialog("points", false, {{"Text", {"txt"}}})};
  // The request is still taken from the host and given an empty answer, which CompleteFileDialogs
  // delivers by the same path as a user's cancel. The plugin's request therefore ends even though
  // no dialog was shown.
  rig.host.gone["points"] = true;  // turned off, restarted or its permission revoked
  rig.work.ShowFileDialogs();
  EXPECT_TRUE(rig.services.dialogs.empty());
  EXPECT_TRUE(rig.work.CompleteFileDialogs());
  ASSERT_EQ(rig.host.answers.size(), 1u);
  EXPECT_EQ(rig.host.answers[0].second, std::nullopt);
  EXPECT_FALSE(rig.work.FileDialog());
}

TEST(PluginFileWork, ADialogTheApplicationDidNotOpenIsOfferedAgain) {
  Rig rig;
  rig.host.waiting = {Dialog("points", false, {})};
  rig.services.refuseDialogs = true;
  rig.work.ShowFileDialogs();
  rig.work.ShowFileDialogs();
  // The recorder counts attempts, including those it refuses, so two calls give two entries. The
  // third attempt opens, and the fourth call adds nothing because a dialog is now in progress,
  // which leaves the count at three.
  EXPECT_EQ(rig.services.dialogs.size(), 2u);
  rig.services.refuseDialogs = false;
  rig.work.ShowFileDialogs();
  rig.work.ShowFileDialogs();
  EXPECT_EQ(rig.services.dialogs.size(), 3u);
}

TEST(PluginFileWork, ARefusedAnswerIsDeliveredAgainThenDroppedAfterTenSeconds) {
  Rig rig;
  rig.host.waiting = {Dialog("points", false, {}), Dialog("mesh", false, {})};
  rig.work.ShowFileDialogs();
  (void)rig.work.CompleteDialog(kOpen, fs::path("/in/a.txt"));
  // The three refusals fall at 0 s, 9 s and 10 s. While the answer is kept CompleteFileDialogs
  // returns false; at 10 s it returns true, although that delivery was refused too, because the
  // dialog is now over.
  rig.host.answerResults = {Refused(), Refused(), Refused()};
  EXPECT_FALSE(rig.work.CompleteFileDialogs());
  rig.services.now += 9s;
  EXPECT_FALSE(rig.work.CompleteFileDialogs());
  rig.work.ShowFileDialogs();
  EXPECT_EQ(rig.services.dialogs.size(), 1u);  // the second waits behind the answer
  EXPECT_TRUE(rig.host.messages.empty());
  rig.services.now += 1s;
  EXPECT_TRUE(rig.work.CompleteFileDialogs());
  EXPECT_EQ(rig.host.messages, (std::vector<std::string>{"Point Cloud: Document is unavailable"}));
  // Each delivery attempt is recorded, so one answer refused three times appears three times.
  EXPECT_EQ(rig.host.answers.size(), 3u);
  rig.work.ShowFileDialogs();
  ASSERT_EQ(rig.services.dialogs.size(), 2u);
  // The second dialog's answer gets its own ten seconds.
  (void)rig.work.CompleteDialog(kOpen, std::nullopt);
  rig.host.answerResults = {Refused(), {}};
  // The clock still stands at 10 s. If the start of the first answer's window had been kept, this
  // first refusal would drop the second answer at once and return true. Instead the window starts
  // here, and the delivery at 13 s succeeds without a message.
  EXPECT_FALSE(rig.work.CompleteFileDialogs());
  rig.services.now += 3s;
  EXPECT_TRUE(rig.work.CompleteFileDialogs());
  EXPECT_EQ(rig.host.messages.size(), 1u);
}

TEST(PluginFileWork, DialogAnswersGoWhereTheirKindSays) {
  Rig rig;
  // Two Open answers before one is consumed: only the second remains.
  EXPECT_FALSE(rig.work.CompleteDialog(kOpen, fs::path("/a")));
  EXPECT_FALSE(rig.work.CompleteDialog(kOpen, std::nullopt));
  // Two optionals are nested here: the outer one says whether an answer is waiting, the inner one
  // holds the file, or nothing after a cancel. Testing only the outer one would take a cancel for
  // a chosen file.
  ASSERT_TRUE(rig.work.FileDialogAnswer());
  EXPECT_EQ(*rig.work.FileDialogAnswer(), std::nullopt);
  // Open and Save share a single answer slot, so this save replaces the cancelled open.
  EXPECT_FALSE(rig.work.CompleteDialog(kSave, fs::path("/b")));
  EXPECT_EQ(*rig.work.FileDialogAnswer(), fs::path("/b"));

  // An Export answer queues exactly one export; a second one right after it is ignored.
  const std::vector<extensions::PluginFormatOwner> plugins = {{"mesh", {{"glb", "Binary glTF", {"glb"}, true}}}};
  rig.work.RequestFileFormat({"mesh", "glb", true}, plugins);
  ASSERT_TRUE(rig.work.PendingFileRequest());
  EXPECT_FALSE(rig.work.CompleteDialog(kExport, fs::path("/out/House.glb")));
  // The first answer used up the pending request, so this one has nothing to give its path to.
  // Without that step, a doubled answer would export twice.
  EXPECT_FALSE(rig.work.CompleteDialog(kExport, fs::path("/out/Other.glb")));
  ASSERT_EQ(rig.work.FileRequests().size(), 1u);
  const PluginFileRequest expected{{"mesh", 7, 11}, "glb", true, fs::path("/out/House.glb")};
  EXPECT_EQ(rig.work.FileRequests().front(), expected);
  EXPECT_FALSE(rig.work.PendingFileRequest());

  // A cancelled import drops its request.
  rig.work.RequestFileFormat({"mesh", "glb", true}, plugins);
  // The pending request is an export, yet a cancel reported as an import drops it: there is one
  // pending slot for both directions. The export queued earlier is not touched.
  EXPECT_FALSE(rig.work.CompleteDialog(kImport, std::nullopt));
  EXPECT_FALSE(rig.work.PendingFileRequest());
  EXPECT_EQ(rig.work.FileRequests().size(), 1u);

  // An install answer goes to install preparation; a cancel and unknown kinds go nowhere.
  EXPECT_EQ(rig.work.CompleteDialog(kInstall, fs::path("/dl/tool.zip")), fs::path("/dl/tool.zip"));
  EXPECT_EQ(rig.work.CompleteDialog(kInstall, std::nullopt), std::nullopt);
  EXPECT_EQ(rig.work.CompleteDialog(9, fs::path("/x")), std::nullopt);
  EXPECT_EQ(rig.work.CompleteDialog(-1, fs::path("/x")), std::nullopt);
  EXPECT_EQ(rig.work.FileRequests().size(), 1u);
}

TEST(PluginFileWork, FormatDialogsProposeNamesTitlesAndFilters) {
  // The lists repeat ids on purpose. A request matches on plugin id, format id and direction
  // together, and the last match wins: mesh/glb as an export finds "Later glTF" in the second
  // entry, while as an import it finds "Binary glTF reader".
  const std::vector<extensions::PluginFormatOwner> plugins = {
      {"mesh",
       {{"glb", "Binary glTF", {"glb", "gltf"}, true},
        {"glb", "Binary glTF reader", {"glb"}, false},
        {"odd", "Odd, {weird}", {"odd"}, true},
        {"none", "Nothing", {}, true}}},
      {"mesh", {{"glb", "Later glTF", {"gltf"}, true}}}};
  struct Case {
    const char* name;
    fs::path document;
    application::RequestPluginFormatAction action;
    std::optional<extensions::PluginDialogRequest> dialog;
  };
  // The title keeps the label as written, while the filter gets the cleaned one: "Export Odd,
  // {weird}" beside "Odd weird{.odd}". The proposed export name is the document's stem with the
  // format's extension, so House.plen gives House.gltf, and a document without a path gives
  // "Untitled".
  const Case cases[] = {
      {"an unsaved document",
       {},
       {"mesh", "odd", true},
       extensions::PluginDialogRequest{PluginDialogKind::Export, "Export Odd, {weird}", "Odd weird{.odd}",
                                       "Untitled.odd"}},
      {"the last matching format of a saved document",
       "/work/House.plen",
       {"mesh", "glb", true},
       extensions::PluginDialogRequest{PluginDialogKind::Export, "Export Later glTF", "Later glTF{.gltf}",
                                       "House.gltf"}},
      {"the importer of a shared id proposes no name",
       "/work/House.plen",
       {"mesh", "glb", false},
       extensions::PluginDialogRequest{PluginDialogKind::Import, "Import Binary glTF reader",
                                       "Binary glTF reader{.glb}", ""}},
      {"a format without extensions", {}, {"mesh", "none", true}, std::nullopt},
      {"an unknown plugin", {}, {"other", "glb", true}, std::nullopt},
      {"an importer asked for as an exporter", {}, {"mesh", "odd", false}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.host.documentPath = c.document;
    rig.work.RequestFileFormat(c.action, plugins);
    if (!c.dialog) {
      EXPECT_TRUE(rig.services.dialogs.empty());
      EXPECT_FALSE(rig.work.PendingFileRequest());
      continue;
    }
    ASSERT_EQ(rig.services.dialogs.size(), 1u);
    EXPECT_EQ(rig.services.dialogs[0], *c.dialog);
    ASSERT_TRUE(rig.work.PendingFileRequest());
    EXPECT_EQ(rig.work.PendingFileRequest()->exporter, c.action.isExport);
    EXPECT_EQ(rig.work.PendingFileRequest()->formatId, c.action.formatId);
    // The path stays empty until CompleteDialog supplies it; up to then the request is pending and
    // not in the queue.
    EXPECT_TRUE(rig.work.PendingFileRequest()->path.empty());
  }
  // A dialog the application did not open leaves nothing waiting.
  Rig refused;
  refused.services.refuseDialogs = true;
  refused.work.RequestFileFormat({"mesh", "odd", true}, plugins);
  EXPECT_FALSE(refused.work.PendingFileRequest());
}

TEST(PluginFileWork, DroppedFilesGoToTheFirstImporterOfTheirExtension) {
  // Here the first match wins, the reverse of the menu request above. "writer" comes first and
  // knows stl, but only as an exporter, so it is passed over; "first" takes the file before
  // "second" is considered.
  const std::vector<extensions::PluginFormatOwner> plugins = {
      {"writer", {{"stl-out", "STL", {"stl"}, true}}},
      {"first", {{"stl-in", "STL", {"obj", "stl"}, false}, {"gz-in", "Packed", {"gz"}, false}}},
      {"second", {{"stl-too", "STL", {"stl"}, false}, {"pts-in", "Points", {"pts"}, false}}}};
  struct Case {
    const char* file;
    std::optional<std::pair<std::string, std::string>> taker;  ///< plugin, format
  };
  // Case is ignored, so MODEL.STL matches "stl". Only the last suffix counts: archive.tar.gz is a
  // "gz" file. A name such as ".stl" has no extension by the rules of std::filesystem, so it is
  // treated like README.
  const Case cases[] = {
      {"/in/MODEL.STL", std::pair<std::string, std::string>{"first", "stl-in"}},
      {"/in/archive.tar.gz", std::pair<std::string, std::string>{"first", "gz-in"}},
      {"/in/scan.pts", std::pair<std::string, std::string>{"second", "pts-in"}},
      {"/in/README", std::nullopt},
      {"/in/.stl", std::nullopt},
      {"/in/archive.tar", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Rig rig;
    EXPECT_EQ(rig.work.OpenWithFileFormat(c.file, plugins), c.taker.has_value());
    if (!c.taker) {
      EXPECT_TRUE(rig.work.FileRequests().empty());
      continue;
    }
    ASSERT_EQ(rig.work.FileRequests().size(), 1u);
    // A dropped file already has its path, so the request enters the queue complete, with no
    // dialog and no pending step.
    const PluginFileRequest expected{{c.taker->first, 7, 11}, c.taker->second, false, fs::path(c.file)};
    EXPECT_EQ(rig.work.FileRequests().front(), expected);
  }
}

}  // namespace
