// Counting the faces and edges a model places, and refusing to open a model past the budget
// before any scene is built for it, keeping the open one.
#include <gtest/gtest.h>

#include <limits>

#include "application/DocumentLoading.h"
#include "application/PlacementBudget.h"
#include "application/support/SessionFixture.h"
#include "document/ExternalTool.h"
#include "support/MultiplyingModel.h"

namespace application {
namespace {

TEST(PlacementBudgetTest, PlacementsMultiplyDownTheNesting) {
  struct Row {
    int levels;
    int fanOut;
    std::uint64_t faces;
  };
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const Row rows[] = {
      {0, 10, 1},
      {1, 10, 10},
      {3, 10, 1000},
      {4, 3, 81},
      {12, 10, 1'000'000'000'000},
      // 10^20 passes what a count can hold: it stays at the most.
      {20, 10, kMost},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.fanOut << "^" << row.levels);
    const auto model = testing_support::MultiplyingModel(row.levels, row.fanOut);
    ASSERT_TRUE(model.has_value()) << model.error();
    const PlacedCounts placed = CountPlaced(*model);
    EXPECT_EQ(placed.faces, row.faces);
    EXPECT_EQ(placed.edges, row.faces == kMost ? kMost : 4 * row.faces);
  }
}

TEST(PlacementBudgetTest, TheBudgetIsHalfTheMemoryAtTheBytesPerPlacement) {
  EXPECT_EQ(BudgetForMemory(0).faces, 0u);  // unknown memory: no limit
  const PlacementBudget budget = BudgetForMemory(std::uint64_t{16} << 30);
  EXPECT_EQ(budget.faces, (std::uint64_t{8} << 30) / kBytesPerPlacedFace);
  EXPECT_EQ(budget.edges, (std::uint64_t{8} << 30) / kBytesPerPlacedEdge);
}

TEST(PlacementBudgetTest, AModelPastTheBudgetIsNotLoaded) {
  testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "thousand.plen";
  const auto model = testing_support::MultiplyingModel(3, 10);
  ASSERT_TRUE(model.has_value()) << model.error();
  WriteProjectAt(path, *model, std::nullopt);
  struct Row {
    PlacementBudget budget;
    const char* refusal;  ///< null: the model loads
  };
  const Row rows[] = {
      {{999, 0}, "This model places 1000 faces, more than this computer can show (at most 999)"},
      {{0, 3999}, "This model places 4000 edges, more than this computer can show (at most 3999)"},
      {{1000, 4000}, nullptr},
      {{0, 0}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.budget.faces << " " << row.budget.edges);
    const auto loaded = LoadDocumentFile(path, row.budget);
    if (row.refusal == nullptr) {
      ASSERT_TRUE(loaded.has_value()) << loaded.error();
      EXPECT_EQ(CountPlaced(loaded->model).faces, 1000u);
    } else {
      ASSERT_FALSE(loaded.has_value());
      EXPECT_EQ(loaded.error(), row.refusal);
    }
  }
}

using PlacementBudgetSessionTest = SessionFixture;

// 10^12 placed faces from a file of a few kB: refused at once on any machine, and the
// model that was open stays, with its scene.
TEST_F(PlacementBudgetSessionTest, OpeningAMultiplyingModelKeepsTheOpenOne) {
  testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "bomb.plen";
  const auto bomb = testing_support::MultiplyingModel(12, 10);
  ASSERT_TRUE(bomb.has_value()) << bomb.error();
  WriteProjectAt(path, *bomb, std::nullopt);
  const std::uint64_t oldId = session.GetModel().GetId();
  const std::uint64_t oldRevision = session.GetModel().GetRevision();

  ASSERT_TRUE(session.Open(path).has_value());
  ASSERT_TRUE(FinishLoad());
  EXPECT_EQ(session.LoadStatus(), LoadStatus::Failed);
  EXPECT_NE(session.Message().find("This model places 1000000000000 faces, more than this computer can show (at most "),
            std::string::npos)
      << session.Message();
  EXPECT_EQ(session.GetModel().GetId(), oldId);
  EXPECT_EQ(session.GetModel().GetRevision(), oldRevision);
  EXPECT_EQ(session.PresentedScene()->modelId, oldId);
}

}  // namespace
}  // namespace application
