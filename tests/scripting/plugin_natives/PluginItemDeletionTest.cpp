// Deleting a plugin's pickable items through the host against a document session: the real
// viewport draw asks the plugin's providers for their items, the ids then go to the provider
// that drew them, its onDelete runs in one undo step named after the plugin, undo brings the
// item back, and ids no provider drew, or a plugin that restarted since, change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostRun.h"

namespace {

using scripting_testing::HostRunTest;

class PluginItemDeletionTest : public HostRunTest {
 protected:
  /// The ids of the items the viewport draw of this frame shows, by plugin.
  std::vector<std::string> DrawnItems() {
    Frame();
    std::vector<std::string> ids;
    for (const scripting::ViewportOutput& output : plugins_.DrawViewport(session_, Limited(5000))) {
      for (const plugincontract::PluginPickable& item : output.viewport->items)
        ids.push_back(output.pluginId + ":" + item.id);
    }
    return ids;
  }
  std::size_t Faces() { return session_.GetModel().RootContext().Faces().size(); }
};

TEST_F(PluginItemDeletionTest, APickedItemIsDeletedInOneUndoStepThatUndoTakesBack) {
  Load({Plugin(
      "p",
      "let face = null;\n"
      "context.registerCommand({ id: 'make', title: 'Make', run() {\n"
      "  const m = plenora.activeModel;\n"
      "  m.operation('Make', () => { face = m.entities.addFace([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]); });\n"
      "} });\n"
      "context.addPickableItems({\n"
      "  items: () => face === null ? [] : [{ id: 'face', points: [[0.5, 0.5, 0]] }],\n"
      "  onDelete(ids) {\n"
      "    if (ids.includes('face')) { plenora.activeModel.entities.erase(face); face = null; }\n"
      "  },\n"
      "});")});
  ASSERT_FALSE(Record(0).status.error) << *Record(0).status.error;
  ASSERT_TRUE(plugins_.RunCommand(session_, "p", "make", Limited(5000)));
  ASSERT_EQ(Faces(), 1u);
  ASSERT_EQ(DrawnItems(), std::vector<std::string>{"p:face"});
  const std::uint64_t generation = Record(0).status.generation;
  model::Model& model = session_.GetModel();

  // Ids the plugin never drew: no step, no change.
  const std::uint64_t steps = model.GetUndoCount();
  const std::uint64_t revision = model.GetRevision();
  const std::vector<std::string> unknown = {"nobody", ""};
  ASSERT_TRUE(plugins_.DeleteItems(session_, "p", generation, unknown, Limited(5000)).has_value());
  EXPECT_EQ(model.GetUndoCount(), steps);
  EXPECT_EQ(model.GetRevision(), revision);
  EXPECT_EQ(Faces(), 1u);

  // Ids of an earlier run of the plugin are refused before it runs.
  const std::vector<std::string> picked = {"nobody", "face"};
  const auto stale = plugins_.DeleteItems(session_, "p", generation + 1, picked, Limited(5000));
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error().message, "Plugin p restarted, so its items were left alone");
  EXPECT_EQ(Faces(), 1u);

  ASSERT_TRUE(plugins_.DeleteItems(session_, "p", generation, picked, Limited(5000)).has_value());
  EXPECT_EQ(Faces(), 0u);
  EXPECT_EQ(model.GetUndoCount(), steps + 1);
  EXPECT_EQ(model.GetUndoName(), "Delete Plugin p Items");
  EXPECT_EQ(DrawnItems(), std::vector<std::string>{});

  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(Faces(), 1u);
  EXPECT_EQ(model.GetUndoCount(), steps);
  EXPECT_TRUE(plugins_.TakeNotices().empty());
}

}  // namespace
