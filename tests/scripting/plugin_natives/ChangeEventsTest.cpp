// Change events through the real natives and a real document session: what each change of the
// document and the view is heard as, by plugins listening to everything, to the selection only,
// or to nothing with a command whose state depends on code; deferral by the frame budget;
// hostile listeners; and the snapshot that is taken only while somebody listens.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HostRun.h"
#include "PluginRun.h"
#include "application/support/SessionFixture.h"
#include "model/EdgeInsertion.h"
#include "model/ModelBuilder.h"

namespace {

using scripting_testing::HostRunTest;
using scripting_testing::NativeCallTest;
using Heard = std::vector<std::string>;

const std::vector<std::string> kAllEvents = {"documentClosed",   "documentOpened", "activeContextChanged",
                                             "selectionChanged", "modelChanged",   "cameraChanged",
                                             "viewResized"};

class ChangeEventsTest : public HostRunTest {
 protected:
  /// A triangle in the open model's root, committed, with its face.
  model::Face AddFace(double x) {
    model::Model& model = session_.GetModel();
    auto op = model.BeginOperation("Triangle");
    EXPECT_TRUE(op.has_value());
    const std::vector<model::Face> before = model.RootContext().Faces();
    const cgmath::Point3<double> corners[] = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(model.RootContext()
                      .AddEdge(*op, corners[i], corners[(i + 1) % 3], std::nullopt, model::FaceFill{.fill = true})
                      .has_value());
    }
    EXPECT_TRUE(op->Commit().has_value());
    for (const model::Face& face : model.RootContext().Faces()) {
      if (std::find(before.begin(), before.end(), face) == before.end()) return face;
    }
    ADD_FAILURE() << "no face made";
    return {};
  }
  void Select(const std::vector<model::DrawingElement>& elements) {
    ASSERT_TRUE(session_.GetSelection().Apply(elements, model::SelectionMode::Replace).has_value());
  }
  void Erase(const model::Face& face) {
    model::Model& model = session_.GetModel();
    auto op = model.BeginOperation("Erase");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(model.RootContext().Erase(*op, face).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  /// What each tag heard in the last frame (plugins take turns in a rotating order).
  std::map<std::string, Heard> HeardByTag() {
    std::map<std::string, Heard> byTag;
    for (const std::string& line : TakeHeard()) {
      const std::size_t colon = line.find(':');
      byTag[line.substr(0, colon)].push_back(line.substr(colon + 1));
    }
    return byTag;
  }
};

// One plugin hears everything, one only the selection, one has a command whose state depends
// on code and no listener. `notified` says whether each one's notify job ran.
TEST_F(ChangeEventsTest, DocumentAndViewChangesAreHeardAsTheirEvents) {
  Load({Plugin("all", Listeners("all", kAllEvents)), Plugin("sel", Listeners("sel", {"selectionChanged"})),
        Plugin("cmd",
               "context.registerCommand({ id: 'c', title: 'C', run() {},\n"
               "  isEnabled() { context.showMessage('cmd:states'); return true; } });")});
  TakeHeard();  // the activation's own look at the command state

  struct Step {
    const char* what;
    std::function<void()> act;
    Heard all;
    bool selNotified;
    Heard sel;
    bool cmdNotified;
  };
  model::Face first, second;
  const std::filesystem::path other = scratch_ / "other.plen";
  model::Camera moved = session_.GetCamera();
  moved.SetEye({10, -10, 6});
  model::Camera saved = session_.GetCamera();
  saved.SetEye({-4, -7, 3});
  const std::vector<Step> steps = {
      {"nothing", [] {}, {}, false, {}, false},
      {"two faces", [&] { first = AddFace(0), second = AddFace(5); }, {"modelChanged"}, true, {}, true},
      {"select both", [&] { Select({first, second}); }, {"selectionChanged"}, true, {"selectionChanged"}, true},
      {"same elements, other order", [&] { Select({second, first}); }, {"selectionChanged"}, true,
       {"selectionChanged"}, true},
      {"erase a selected face", [&] { Erase(first); }, {"selectionChanged", "modelChanged"}, true,
       {"selectionChanged"}, true},
      {"an edge", [&] { AddFace(10); }, {"modelChanged"}, true, {}, true},
      {"undo", [&] { ASSERT_TRUE(session_.GetModel().Undo().has_value()); }, {"modelChanged"}, true, {}, true},
      {"camera", [&] { ASSERT_TRUE(session_.SetCamera(moved).has_value()); }, {"cameraChanged"}, false, {}, true},
      {"camera again, unchanged", [] {}, {}, false, {}, false},
      {"another model",
       [&] {
         application::WriteProjectAt(other, scripting_testing::EmptyModel(), saved);
         ASSERT_TRUE(session_.Open(other).has_value());
         if (session_.HasPendingReplacement()) ASSERT_TRUE(session_.ResolvePendingReplacement(true).has_value());
         for (int i = 0; i < 5000 && session_.IsLoading(); ++i) {
           session_.Update(kWidth, kHeight, 1.0f);
           std::this_thread::sleep_for(std::chrono::milliseconds(2));
         }
         ASSERT_FALSE(session_.IsLoading());
       },
       {"documentClosed", "documentOpened", "cameraChanged"}, true, {}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    const scripting::ChangeNotification notification = Frame();
    EXPECT_TRUE(notification.failures.empty());
    std::map<std::string, Heard> heard = HeardByTag();
    EXPECT_EQ(heard["all"], step.all);
    EXPECT_EQ(Asked("all"), !step.all.empty());
    EXPECT_EQ(heard["sel"], step.sel);
    EXPECT_EQ(Asked("sel"), step.selNotified);
    EXPECT_EQ(Asked("cmd"), step.cmdNotified);
    EXPECT_EQ(heard["cmd"], step.cmdNotified ? Heard{"states"} : Heard{});
    EXPECT_EQ(notification.notified, !step.all.empty() || step.selNotified || step.cmdNotified);
  }

  // A resize reaches the stateful command with no events, and not the selection listener.
  const scripting::ChangeNotification resized = Frame(640, 480);
  std::map<std::string, Heard> heard = HeardByTag();
  EXPECT_EQ(heard["all"], Heard{"viewResized"});
  EXPECT_FALSE(Asked("sel"));
  EXPECT_EQ(heard["cmd"], Heard{"states"});
  EXPECT_TRUE(resized.notified);
}

// The selection of the last snapshot is kept while neither the selection nor the model
// changed; an edit inside a model operation changes neither revision, so it is read again.
TEST_F(ChangeEventsTest, ElementsErasedInsideAnOpenOperationAreSeen) {
  const model::Face first = AddFace(0);
  const model::Face second = AddFace(5);
  Select({first, second});
  Load({Plugin("all", Listeners("all", kAllEvents))});
  Frame();
  TakeHeard();

  model::Model& model = session_.GetModel();
  auto op = model.BeginOperation("Erase");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(model.RootContext().Erase(*op, first).has_value());
  Frame();
  EXPECT_EQ(TakeHeard(), Heard{"all:selectionChanged"});
  ASSERT_EQ(Impl().documentState->selection.size(), 1u);
  op->Abort();
  Frame();
  EXPECT_EQ(TakeHeard(), Heard{"all:selectionChanged"});
  EXPECT_EQ(Impl().documentState->selection.size(), 2u);
  Frame();
  EXPECT_EQ(TakeHeard(), Heard{});
}

// A refused turn keeps the events; the plugin hears them at its next turn in their order, with
// later changes appended once.
TEST_F(ChangeEventsTest, RefusedTurnsDeliverTheSameEventsLater) {
  const model::Face first = AddFace(0);
  const model::Face second = AddFace(5);
  Load({Plugin("all", Listeners("all", kAllEvents))});
  plugins_.SetFrameBudget(std::chrono::milliseconds(0));  // every turn is refused but the longest waiting

  Select({first});
  scripting::ChangeNotification frame = Frame();
  EXPECT_FALSE(frame.notified);
  EXPECT_EQ(TakeHeard(), Heard{});
  EXPECT_TRUE(Record(0).instance.eventsDeferred);

  Select({second});
  AddFace(10);
  frame = Frame();
  EXPECT_TRUE(frame.notified);
  EXPECT_EQ(TakeHeard(), (Heard{"all:selectionChanged", "all:modelChanged"}));
  EXPECT_FALSE(Record(0).instance.eventsDeferred);

  // Refused again, then delivered though nothing changed in between.
  Select({first});
  EXPECT_FALSE(Frame().notified);
  EXPECT_TRUE(Frame().notified);
  EXPECT_EQ(TakeHeard(), Heard{"all:selectionChanged"});
}

// A listener that never returns is stopped after a second, the plugin restarted and its change
// listeners turned off: later frames run none of its code, its command keeps its state, and
// turning it off and on again brings them back.
TEST_F(ChangeEventsTest, ALoopingListenerTurnsTheListenersOffUntilTheNextStart) {
  Load({Plugin("loop", Listeners("loop", {"selectionChanged"}) +
                           "context.onCameraChanged(() => { for (;;) {} });\n"
                           "let calls = 0;\n"
                           "context.registerCommand({ id: 'stall', title: 'Stall', run() { for (;;) {} } });\n"
                           "context.registerCommand({ id: 'c', title: 'C', run() {},\n"
                           "  isEnabled() { return calls++ % 2 === 0; } });")});
  model::Camera moved = session_.GetCamera();
  moved.SetEye({10, -10, 6});
  ASSERT_TRUE(session_.SetCamera(moved).has_value());
  scripting::ChangeNotification frame = Frame();
  ASSERT_EQ(frame.failures.size(), 1u);
  EXPECT_EQ(frame.failures[0],
            "Plugin loop: Script stopped: it ran longer than its 1 s time limit\n"
            "The plugin was restarted, so its earlier state is gone\n"
            "Its change listeners are off until it is turned off and on again or reloads");
  EXPECT_TRUE(Record(0).eventsOff);
  // The restart registered the listeners again; only the flag keeps them quiet.
  EXPECT_TRUE(Record(0).instance.listenedEvents.contains("cameraChanged"));
  ASSERT_EQ(Record(0).status.commands.size(), 2u);
  EXPECT_TRUE(Record(0).status.commands[1].enabled);

  const model::Face face = AddFace(0);
  for (double eye : {12.0, 14.0}) {
    moved.SetEye({eye, -10, 6});
    ASSERT_TRUE(session_.SetCamera(moved).has_value());
    Select({face});
    frame = Frame();
    EXPECT_FALSE(frame.notified);
    EXPECT_TRUE(frame.failures.empty());
    EXPECT_EQ(Impl().frameBudget.spent, 0);
    EXPECT_FALSE(Impl().documentState.has_value());  // nobody else listens: no snapshot
    EXPECT_TRUE(Record(0).status.commands[1].enabled);
    Select({});
  }
  EXPECT_EQ(TakeHeard(), Heard{});

  // Another job's restart keeps them off.
  const auto stalled = plugins_.RunCommand(session_, "loop", "stall", Limited(100));
  ASSERT_FALSE(stalled.has_value());
  EXPECT_EQ(stalled.error().kind, 5u);
  EXPECT_TRUE(Record(0).eventsOff);
  Select({face});
  EXPECT_FALSE(Frame().notified);
  EXPECT_EQ(TakeHeard(), Heard{});

  ASSERT_TRUE(plugins_.SetEnabled(session_, "loop", false, Limited(5000)).has_value());
  ASSERT_TRUE(plugins_.SetEnabled(session_, "loop", true, Limited(5000)).has_value());
  EXPECT_FALSE(Record(0).eventsOff);
  Frame();
  Select({});
  EXPECT_TRUE(Frame().notified);
  EXPECT_EQ(TakeHeard(), Heard{"loop:selectionChanged"});
}

// A listener that edits the model is refused as read-only and one that throws fails; each is
// one failure, and the others still hear the change.
TEST_F(ChangeEventsTest, FailingListenersAreReportedOnceAndOthersStillHear) {
  Load({Plugin("edit", "context.onCameraChanged(() => plenora.activeModel.operation('Edit', () => {}));"),
        Plugin("throw", "context.onCameraChanged(() => { throw new Error('boom'); });"),
        Plugin("calm", Listeners("calm", {"cameraChanged"}))});
  const std::uint64_t revision = session_.GetModel().GetRevision();
  for (double eye : {10.0, 12.0}) {
    SCOPED_TRACE(eye);
    model::Camera moved = session_.GetCamera();
    moved.SetEye({eye, -10, 6});
    ASSERT_TRUE(session_.SetCamera(moved).has_value());
    scripting::ChangeNotification frame = Frame();
    EXPECT_TRUE(frame.notified);
    // Each failure's first line; the rest is the stack.
    std::vector<std::string> failures;
    for (const std::string& failure : frame.failures) failures.push_back(failure.substr(0, failure.find('\n')));
    std::sort(failures.begin(), failures.end());
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "Plugin edit: ModelError: Listeners, isEnabled, isChecked and draw functions only read "
                            "the model and the selection; edit them in a command, or in a draw when a widget "
                            "reports a change",
                            "Plugin throw: Error: boom"}));
    EXPECT_EQ(TakeHeard(), Heard{"calm:cameraChanged"});
  }
  EXPECT_EQ(session_.GetModel().GetRevision(), revision);
  EXPECT_FALSE(Record(0).eventsOff);
}

// Nobody listening: no snapshot at all. A plugin that starts listening gets a fresh baseline,
// so its first frame brings no events, whatever changed before.
TEST_F(ChangeEventsTest, NoSnapshotWhileNobodyListensThenAFreshBaseline) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::Face face = scripting_testing::AddTriangle(builder, builder.RootContext(), 0);
  auto built = builder.Finish();
  ASSERT_TRUE(built.has_value());
  scripting_testing::FakeTaskHost document(std::move(*built));
  Load({Plugin("late", "context.registerCommand({ id: 'listen', title: 'Listen', run() {\n" +
                           Listeners("late", {"selectionChanged", "modelChanged"}) + "} });")},
       document);
  document.lastEntry.clear();
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(Frame(document).notified);
    EXPECT_EQ(document.lastEntry, "");
    EXPECT_FALSE(Impl().documentState.has_value());
  }

  ASSERT_TRUE(document.Selection().Add(face).has_value());
  ASSERT_TRUE(plugins_.RunCommand(document, "late", "listen", Limited(5000)).has_value());
  EXPECT_FALSE(Frame(document).notified);
  EXPECT_EQ(document.lastEntry, "ReadTask");
  EXPECT_EQ(TakeHeard(), Heard{});

  document.Selection().Clear();
  EXPECT_TRUE(Frame(document).notified);
  EXPECT_EQ(TakeHeard(), Heard{"late:selectionChanged"});
}

// A task host that ran the capture and then failed leaves the baseline whole: the selection
// the snapshot would have taken over stays in it.
TEST_F(ChangeEventsTest, ACaptureFailingAfterItsTaskKeepsTheBaseline) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::Face first = scripting_testing::AddTriangle(builder, builder.RootContext(), 0);
  const model::Face second = scripting_testing::AddTriangle(builder, builder.RootContext(), 5);
  auto built = builder.Finish();
  ASSERT_TRUE(built.has_value());
  scripting_testing::FakeTaskHost document(std::move(*built));
  ASSERT_TRUE(document.Selection().Add(first).has_value());
  Load({Plugin("all", Listeners("all", kAllEvents))}, document);

  document.afterwards = document::DocumentError{document::DocumentErrorCode::kSyncFailed, "behind"};
  EXPECT_FALSE(Frame(document).notified);
  document.afterwards.reset();
  ASSERT_TRUE(Impl().documentState.has_value());
  EXPECT_EQ(Impl().documentState->selection, std::vector<model::DrawingElement>{first});

  // Changed and changed back: read again, and equal to the baseline.
  ASSERT_TRUE(document.Selection().SelectOnly(second).has_value());
  ASSERT_TRUE(document.Selection().SelectOnly(first).has_value());
  Frame(document);
  EXPECT_EQ(TakeHeard(), Heard{});
}

// A task host that does not prune its selection after edits: an erased element leaves the
// snapshot's selection though the selection itself never changed, and comes back with undo.
TEST_F(ChangeEventsTest, ErasedElementsLeaveTheSnapshotWithoutAPrune) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::Face first = scripting_testing::AddTriangle(builder, builder.RootContext(), 0);
  const model::Face second = scripting_testing::AddTriangle(builder, builder.RootContext(), 5);
  auto built = builder.Finish();
  ASSERT_TRUE(built.has_value());
  scripting_testing::FakeTaskHost document(std::move(*built));
  ASSERT_TRUE(document.Selection().Add(first).has_value());
  ASSERT_TRUE(document.Selection().Add(second).has_value());
  Load({Plugin("all", Listeners("all", kAllEvents))}, document);
  const std::uint64_t selectionRevision = document.Selection().Revision();

  auto op = document.Model().BeginOperation("Erase");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(document.Model().RootContext().Erase(*op, first).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  Frame(document);
  EXPECT_EQ(TakeHeard(), (Heard{"all:selectionChanged", "all:modelChanged"}));
  EXPECT_EQ(Impl().documentState->selection, std::vector<model::DrawingElement>{second});

  ASSERT_TRUE(document.Model().Undo().has_value());
  Frame(document);
  EXPECT_EQ(TakeHeard(), (Heard{"all:selectionChanged", "all:modelChanged"}));
  EXPECT_EQ(Impl().documentState->selection.size(), 2u);
  EXPECT_EQ(document.Selection().Revision(), selectionRevision);
}

// setListening keeps any name the context reports; false removes it, and removing an absent
// name changes nothing. The second argument must be a boolean.
TEST_F(NativeCallTest, SetListeningKeepsTheNamesReported) {
  scripting::PluginRecord record;
  scripting::PluginNativeContext plugin;
  plugin.record = &record;
  state_.plugin = &plugin;
  struct Row {
    const char* arguments;
    std::set<std::string> listened;
  };
  const std::vector<Row> rows = {
      {"['cameraChanged', true]", {"cameraChanged"}},
      {"['cameraChanged', true]", {"cameraChanged"}},
      {"['not an event', true]", {"cameraChanged", "not an event"}},
      {"['viewResized', false]", {"cameraChanged", "not an event"}},
      {"['cameraChanged', false]", {"not an event"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    const Outcome outcome = CallNative("setListening", row.arguments);
    EXPECT_FALSE(outcome.error) << outcome.error->message;
    EXPECT_TRUE(outcome.undefined);
    EXPECT_EQ(record.instance.listenedEvents, row.listened);
  }
  const Outcome wrong = CallNative("setListening", "['modelChanged', 1]");
  ASSERT_TRUE(wrong.error);
  EXPECT_EQ(wrong.error->message, "Expected a boolean");
  EXPECT_EQ(record.instance.listenedEvents, std::set<std::string>{"not an event"});
}

// Removing the last listener of an event stops the plugin hearing it, and with nobody left
// listening no snapshot is taken.
TEST_F(ChangeEventsTest, RemovedListenersAreNoLongerHeard) {
  const model::Face face = AddFace(0);
  Load({Plugin("p", "const stop = context.onSelectionChanged(() => context.showMessage('p:selectionChanged'));\n"
                    "context.registerCommand({ id: 'stop', title: 'Stop', run() { stop(); } });")});
  Select({face});
  EXPECT_TRUE(Frame().notified);
  EXPECT_EQ(TakeHeard(), Heard{"p:selectionChanged"});
  ASSERT_TRUE(plugins_.RunCommand(session_, "p", "stop", Limited(5000)).has_value());
  EXPECT_TRUE(Record(0).instance.listenedEvents.empty());
  Select({});
  EXPECT_FALSE(Frame().notified);
  EXPECT_FALSE(Impl().documentState.has_value());
  EXPECT_EQ(TakeHeard(), Heard{});
}

TEST(ChangeEventNames, FollowTheFixedOrderAndCompareExactly) {
  scripting::DocumentState base;
  base.modelId = 7;
  base.revision = 3;
  base.viewport.width = 800;
  base.viewport.height = 600;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* what;
    std::function<void(scripting::DocumentState&)> change;
    std::vector<std::string> names;
  };
  const std::vector<Row> rows = {
      {"nothing", [](auto&) {}, {}},
      {"revision", [](auto& s) { s.revision = 4; }, {"modelChanged"}},
      {"another model with every other change",
       [](auto& s) {
         s.modelId = 8;
         s.revision = 9;
         s.viewport.camera.SetFieldOfView(30);
         s.viewport.width = 801;
       },
       {"documentClosed", "documentOpened", "cameraChanged", "viewResized"}},
      {"up vector only", [](auto& s) { s.viewport.camera.SetUp({0, 1, 1}); }, {"cameraChanged"}},
      {"projection only", [](auto& s) { s.viewport.camera.SetPerspective(false); }, {"cameraChanged"}},
      {"height only", [](auto& s) { s.viewport.height = 601; }, {"viewResized"}},
      {"model and view", [](auto& s) { s.revision = 5, s.viewport.width = 1; }, {"modelChanged", "viewResized"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    scripting::DocumentState after = base;
    row.change(after);
    EXPECT_EQ(scripting::ChangeEventNames(base, after), row.names);
  }
  // A NaN never equals itself, so it always counts as a change.
  scripting::DocumentState odd = base;
  odd.viewport.camera.SetFieldOfView(nan);
  EXPECT_EQ(scripting::ChangeEventNames(odd, odd), std::vector<std::string>{"cameraChanged"});
}

}  // namespace
