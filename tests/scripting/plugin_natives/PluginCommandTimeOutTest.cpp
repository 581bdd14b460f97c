// A plugin command that edits inside model.operation and then runs past its time limit, run by
// the plugin host on a real document with the real plugin natives: the run ends with the
// restart's sentence, the plugin starts afresh, and the document is exactly as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "model/ModelBuilder.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/EditSupport.h"
#include "scripting/PluginHost.h"
#include "scripting/support/PluginHostTesting.h"
#include "scripting/support/ScriptingFixture.h"
#include "support/ScratchFolder.h"

namespace scripting_testing {
namespace {

namespace fs = std::filesystem;

model::Model TriangleModel() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  AddTriangle(builder, builder.RootContext(), 0);
  auto finished = builder.Finish();
  if (!finished) ADD_FAILURE() << finished.error().message;
  return std::move(*finished);
}

/// "add" adds an edge in an operation of its own, each time at another height; "loopInside" adds an edge and a face in an
/// operation and then loops inside it.
constexpr const char* kEntry =
    "export function activate(context) {\n"
    "  const m = plenora.activeModel;\n"
    "  context.registerCommand({ id: 'add', title: 'Add', run() {\n"
    "    const z = 7 + m.entities.length;\n"
    "    m.operation('Plugin Add', () => m.entities.addEdges([[0, 0, z], [1, 0, z]])); } });\n"
    "  context.registerCommand({ id: 'loopInside', title: 'Loop inside', run() {\n"
    "    m.operation('Plugin Edit', () => { m.entities.addEdges([[0, 0, 5], [1, 0, 5]]);\n"
    "      m.entities.addFace([[0, 0, 6], [1, 0, 6], [0, 1, 6]]); for (;;) {} }); } });\n"
    "}\n";

class PluginCommandTimeOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path folder = scratch_.path() / "editor";
    fs::create_directories(folder);
    std::ofstream(folder / "plugin.json", std::ios::binary)
        << R"({"id":"editor","name":"Editor","version":"1.0","apiVersion":1})";
    std::ofstream(folder / "index.js", std::ios::binary) << kEntry;
    const std::vector<scripting::PluginFolder> folders = {
        {folder, scripting::ReadFileText(folder / "plugin.json", scripting::kPluginFileReadLimit).value_or(""),
         std::nullopt}};
    host_.Load(document_, folders, Limited());
  }

  static scripting::RunOptions Limited() {
    scripting::RunOptions options;
    options.timeLimit = std::chrono::milliseconds(500);
    return options;
  }
  scripting::PluginRecord& Record() { return *scripting::PluginHostTesting::Impl(host_).plugins.at(0); }
  const model::detail::ModelState& State() { return *document_.Model().State(); }
  /// The names of the steps undo would take back, oldest first.
  std::vector<std::string> UndoNames() {
    const model::detail::History& history = *State().history;
    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < history.position; ++i) names.push_back(history.entries[i].name);
    return names;
  }

  testing_support::ScratchFolder scratch_{"plenora_plugin_timeout_test"};
  scripting::Runtime runtime_ = std::move(*scripting::Runtime::Create());
  document::Document document_{TriangleModel(), {}};
  scripting::PluginHost host_{&runtime_, {}, {}, {}};
};

TEST_F(PluginCommandTimeOutTest, AnEditThatRunsPastItsLimitLeavesTheDocumentAsBefore) {
  ASSERT_FALSE(Record().status.error) << *Record().status.error;
  ASSERT_EQ(Record().status.generation, 1u);
  ASSERT_TRUE(host_.RunCommand(document_, "editor", "add", Limited()));
  ASSERT_EQ(UndoNames(), std::vector<std::string>{"Plugin Add"});

  const std::uint64_t tableEnd = State().EntityCount();
  const std::string before = model::edit_testing::ExactDump(State());
  const std::uint64_t revision = document_.Model().GetRevision();

  const std::expected<void, scripting::ScriptError> looped = host_.RunCommand(document_, "editor", "loopInside", Limited());
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().kind, 5u);
  EXPECT_EQ(looped.error().message,
            "Script stopped: it ran longer than its 0.5 s time limit\nThe plugin was restarted, so its earlier state "
            "is gone");
  EXPECT_EQ(Record().status.generation, 2u);
  EXPECT_FALSE(Record().status.error);
  EXPECT_TRUE(Record().instance.engine);

  // Only the aborted operation's deleted records remain past the old table's end.
  EXPECT_EQ(model::edit_testing::ExactDump(State(), tableEnd), before);
  EXPECT_EQ(UndoNames(), std::vector<std::string>{"Plugin Add"});
  EXPECT_EQ(document_.Model().GetRevision(), revision);
  const auto problem = model::detail::ValidateModel(State(), model::detail::HoleCheck::Complete);
  EXPECT_FALSE(problem.has_value()) << (problem ? problem->message : "");

  // The new run registered its commands again and edits as the first did.
  ASSERT_TRUE(host_.RunCommand(document_, "editor", "add", Limited()));
  EXPECT_EQ(UndoNames(), (std::vector<std::string>{"Plugin Add", "Plugin Add"}));
  ASSERT_TRUE(document_.Model().Undo());
  EXPECT_EQ(model::edit_testing::ExactDump(State(), tableEnd), before);
}

}  // namespace
}  // namespace scripting_testing
