// Deleting a plugin's pickable items through the host: the ids go to the provider that drew
// them, its onDelete runs in one undo step named after the plugin, undo brings the item back,
// and ids no provider drew change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/Engine.h"
#include "scripting/support/PluginHostTesting.h"

namespace {

using scripting_testing::PluginHostTest;

class PluginItemDeletionTest : public PluginHostTest {
 protected:
  /// The viewport draw the application runs every frame: the plugin's providers are asked for
  /// their items, which the plugin then knows by id.
  void DrawViewport(std::uint64_t index) {
    const scripting::Job draw = [this, index](scripting::Lease& lease, const scripting::RunOptions& options) {
      scripting::SurfaceRequest request;
      request.action = 4;
      request.mode = 1;
      std::string result;
      scripting::PluginRecord& record = Record(index);
      return record.instance.engine->Dispatch(lease, options, request, result, record.entryPath.string());
    };
    ASSERT_TRUE(RunJob(index, draw, Limited(5000), scripting::DocumentAccess::ReadTask).has_value());
  }
  std::size_t Faces() { return taskHost_.Model().RootContext().Faces().size(); }
};

TEST_F(PluginItemDeletionTest, APickedItemIsDeletedInOneUndoStepThatUndoTakesBack) {
  const std::string entry =
      "let face = null;\n"
      "export function activate(context) {\n"
      "  context.registerCommand({ id: 'make', title: 'Make', run() {\n"
      "    const m = plenora.activeModel;\n"
      "    m.operation('Make', () => { face = m.entities.addFace([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]); });\n"
      "  } });\n"
      "  context.addPickableItems({\n"
      "    items: () => face === null ? [] : [{ id: 'face', points: [[0.5, 0.5, 0]] }],\n"
      "    onDelete(ids) {\n"
      "      if (ids.includes('face')) { plenora.activeModel.entities.erase(face); face = null; }\n"
      "    },\n"
      "  });\n"
      "}\n";
  Load({Folder("p", Manifest("p"), {{"index.js", entry}})});
  ASSERT_TRUE(Runs(0));
  ASSERT_TRUE(RunJob(0, Command(0, "make")).has_value());
  ASSERT_EQ(Faces(), 1u);
  DrawViewport(0);
  const std::uint64_t generation = Record(0).status.generation;

  // Ids the plugin never drew: no step, no change.
  const std::uint64_t steps = taskHost_.Model().GetUndoCount();
  const std::uint64_t revision = taskHost_.Model().GetRevision();
  const std::vector<std::string> unknown = {"nobody", ""};
  ASSERT_TRUE(host_.DeleteItems(taskHost_, "p", generation, unknown, Limited(5000)).has_value());
  EXPECT_EQ(taskHost_.Model().GetUndoCount(), steps);
  EXPECT_EQ(taskHost_.Model().GetRevision(), revision);
  EXPECT_EQ(Faces(), 1u);

  const std::vector<std::string> picked = {"nobody", "face"};
  ASSERT_TRUE(host_.DeleteItems(taskHost_, "p", generation, picked, Limited(5000)).has_value());
  EXPECT_EQ(Faces(), 0u);
  EXPECT_EQ(taskHost_.Model().GetUndoCount(), steps + 1);
  EXPECT_EQ(taskHost_.Model().GetUndoName(), "Delete Plugin p Items");

  ASSERT_TRUE(taskHost_.Model().Undo().has_value());
  EXPECT_EQ(Faces(), 1u);
  EXPECT_EQ(taskHost_.Model().GetUndoCount(), steps);
}

}  // namespace
