// The byte rules of the file: container, absent defaults, field order, shared vtables and a
// golden file that pins the whole layout of a small model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "document/ExternalTool.h"
#include "document/ProjectFormat.h"
#include "document/ProjectWriter.h"
#include "document/project/support/FieldLayout.h"
#include "document/project/support/ProjectModels.h"
#include "model/ModelBuilder.h"

namespace {

namespace format = document::format;
using projecttest::FieldOffset;

std::vector<std::uint8_t> Write(const model::Model& model,
                                const std::optional<model::Camera>& camera = std::nullopt) {
  auto bytes = document::WriteProject(model, camera);
  if (!bytes) throw std::runtime_error(bytes.error());
  return *bytes;
}

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(ProjectBytes, Container) {
  const auto bytes = Write(projecttest::SmallModel());
  EXPECT_EQ(U32At(bytes, 0), bytes.size() - 4);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "PLEN");
  EXPECT_EQ(bytes.size() % 8, 0u);  // doubles are written
  const format::Project* project = format::GetSizePrefixedProject(bytes.data());
  EXPECT_EQ(projecttest::TablePosition(bytes, project), 4 + U32At(bytes, 4));
}

TEST(ProjectBytes, DefaultsAreLeftOut) {
  const auto metres = Write(projecttest::SmallModel());
  const format::Project* p = format::GetSizePrefixedProject(metres.data());
  EXPECT_NE(FieldOffset(metres, p, 0), 0);   // version 1
  EXPECT_NE(FieldOffset(metres, p, 1), 0);   // metres
  EXPECT_EQ(FieldOffset(metres, p, 2), 0);   // 3 decimals
  EXPECT_EQ(FieldOffset(metres, p, 3), 0);   // suffix shown
  EXPECT_EQ(FieldOffset(metres, p, 7), 0);   // no camera given
  EXPECT_EQ(FieldOffset(metres, p, 8), 0);   // no plugin data
  EXPECT_NE(FieldOffset(metres, p, 10), 0);  // one layer
  EXPECT_NE(FieldOffset(metres, p, 11), 0);  // transition always written...
  EXPECT_EQ(projecttest::VtableSize(metres, p->scene_transition()), 4);  // ...with no fields
  const format::Edge* edge = p->root_context()->edges()->Get(0);
  for (int slot = 0; slot < 8; ++slot) {
    // Edge 0 runs from vertex 0 to 1: only `end` differs from its default.
    EXPECT_EQ(FieldOffset(metres, edge, slot) != 0, slot == 1) << slot;
  }

  model::ModelBuilder inches(model::LengthUnit::Inches, 0, 0, 0, {});
  const auto empty = Write(*inches.Finish());
  const format::Project* e = format::GetSizePrefixedProject(empty.data());
  EXPECT_EQ(FieldOffset(empty, e, 1), 0);
  const format::DrawingContext* root = e->root_context();
  for (int slot = 0; slot < 10; ++slot) EXPECT_EQ(FieldOffset(empty, root, slot) != 0, slot < 7) << slot;
  EXPECT_EQ(FieldOffset(empty, e, 9), 0);
  EXPECT_EQ(FieldOffset(empty, e, 10), 0);
}

TEST(ProjectBytes, FieldsInCreateFunctionOrder) {
  // Eight-byte scalars first, then four-byte fields, then bytes, each group from the highest
  // slot down; the builder writes back to front, so the first added lies furthest out.
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const auto material = b.AddMaterial("m", {}, std::nullopt);
  const auto layer = b.AddLayer("l", {}, model::Visibility::Visible);
  const auto root = b.RootContext();
  const auto v0 = b.AddVertex(root, {0, 0, 0});
  const auto v1 = b.AddVertex(root, {1, 0, 0});
  const auto v2 = b.AddVertex(root, {2, 0, 0});
  b.AddEdge(root, v0, v1, std::nullopt, {});
  const auto edge = b.AddEdge(root, v2, v1, material, {true, true, true});
  ASSERT_TRUE(b.SetPluginData(edge, "k", "v"));
  ASSERT_TRUE(b.SetLayer(edge, layer));
  const auto bytes = Write(*b.Finish());
  const format::Edge* e = format::GetSizePrefixedProject(bytes.data())->root_context()->edges()->Get(1);
  // Slots: start 0, end 1, material 2, soft 3, smooth 4, hidden 5, plugin_data 6, layer 7.
  const int kOrder[] = {7, 6, 2, 1, 0, 5, 4, 3};
  for (std::size_t i = 0; i + 1 < std::size(kOrder); ++i) {
    EXPECT_GT(FieldOffset(bytes, e, kOrder[i]), FieldOffset(bytes, e, kOrder[i + 1])) << kOrder[i];
  }
  EXPECT_GT(FieldOffset(bytes, e, 3), 0);
}

TEST(ProjectBytes, EqualVtablesAreShared) {
  const auto bytes = Write(projecttest::FaceGrid(3));
  const auto* edges = format::GetSizePrefixedProject(bytes.data())->root_context()->edges();
  // Edges (0,1)-(1,1)... differ only in values, not in which fields are present.
  EXPECT_EQ(projecttest::VtablePosition(bytes, edges->Get(1)),
            projecttest::VtablePosition(bytes, edges->Get(5)));
}

TEST(ProjectBytes, GoldenFile) {
  const auto bytes = Write(projecttest::SmallModel(), projecttest::SavedCamera());
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path golden =
      std::filesystem::path(source) / "tests/document/project/data/small.plen";
  if (std::getenv("PLENORA_UPDATE_GOLDEN") != nullptr) testing_support::WriteBytes(golden, bytes);
  EXPECT_EQ(bytes, testing_support::ReadBytes(golden));
}

}  // namespace
