// The context reader's long lists: read ahead on the crew's thread or, with no thread, batch
// after batch on the caller, they give the same model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"
#include "document/project/support/ProjectDump.h"
#include "document/project/support/ProjectModels.h"
#include "document/src/project/ContextReader.h"
#include "document/src/project/ProjectCheck.h"
#include "document/src/project/ReadCrew.h"
#include "model/ModelBuilder.h"

namespace {

/// The root context of `bytes` (a file of no materials, layers or definitions) read into a
/// builder of its own with `crew`, as canonical and id dumps of the finished model.
std::pair<std::string, std::string> ReadRoot(std::span<const std::uint8_t> bytes, document::ReadCrew& crew) {
  auto checked = document::detail::CheckProject(bytes);
  EXPECT_TRUE(checked) << checked.error();
  if (!checked) return {};
  const document::format::DrawingContext& root = *checked->root->root_context();
  model::ModelBuilder builder(static_cast<model::LengthUnit>(checked->units.length_unit), 0, 0, 0,
                              document::ContextCounts(root), bytes.size());
  document::ReadLists lists;
  document::ReadContexts(builder, builder.RootContext(), root, lists, crew);
  auto model = builder.Finish();
  EXPECT_TRUE(model) << model.error().message;
  if (!model) return {};
  return {projecttest::CanonicalDump(*model), projecttest::IdDump(*model)};
}

TEST(ContextReader, LongListsReadTheSameWithAndWithoutAThreadReadingAhead) {
  // 72,900 faces and loops, 73,441 vertices and 146,340 edges: each kind in two batches or more.
  const model::Model grid = projecttest::FaceGrid(270);
  const auto bytes = document::WriteProject(grid, std::nullopt);
  ASSERT_TRUE(bytes) << bytes.error();
  ASSERT_TRUE(document::ReadsAhead(*document::format::GetSizePrefixedProject(bytes->data())->root_context()));
  document::ReadCrew withThread;
  withThread.Start(1);
  document::ReadCrew withoutThread;
  const auto ahead = ReadRoot(*bytes, withThread);
  const auto after = ReadRoot(*bytes, withoutThread);
  const std::string original = projecttest::CanonicalDump(grid);
  EXPECT_TRUE(ahead.first == original);
  EXPECT_TRUE(after.first == original);
  EXPECT_TRUE(ahead.second == after.second);
}

/// A `side` × `side` grid of unit faces whose edges and faces vary their fields with their
/// index: edge k has material k % 3 (none for 0) and the flags of k's low three bits; face k
/// none, a material, a material with a texture placement of its own, or is hidden, by k % 4.
model::Model MixedGrid(std::uint32_t side) {
  const model::ContextReservation counts = projecttest::FaceGridCounts(side);
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, counts);
  const model::Entities root = b.RootContext();
  const model::Material materials[] = {b.AddMaterial("red", {1.0f, 0.0f, 0.0f, 1.0f}, std::nullopt),
                                       b.AddMaterial("blue", {0.0f, 0.0f, 1.0f, 1.0f}, std::nullopt)};
  std::vector<model::Vertex> vertices;
  for (std::uint32_t y = 0; y <= side; ++y) {
    for (std::uint32_t x = 0; x <= side; ++x)
      vertices.push_back(b.AddVertex(root, {x * 0.5, y * 0.25, 0.125 * (x % 3)}));
  }
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return vertices[y * (side + 1) + x]; };
  std::uint64_t made = 0;
  const auto edge = [&](model::Vertex from, model::Vertex to) {
    const std::uint64_t k = made++;
    std::optional<model::Material> material;
    if (k % 3 != 0) material = materials[k % 3 - 1];
    return b.AddEdge(root, from, to, material, model::EdgeFlags{(k & 1) != 0, (k & 2) != 0, (k & 4) != 0});
  };
  std::vector<model::Edge> horizontal;
  std::vector<model::Edge> vertical;
  for (std::uint32_t y = 0; y <= side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) horizontal.push_back(edge(at(x, y), at(x + 1, y)));
  }
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x <= side; ++x) vertical.push_back(edge(at(x, y), at(x, y + 1)));
  }
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::uint64_t k = std::uint64_t{y} * side + x;
      const model::EdgeUse uses[] = {b.AddEdgeUse(root, horizontal[y * side + x], model::UseDirection::Forward),
                                     b.AddEdgeUse(root, vertical[y * (side + 1) + x + 1], model::UseDirection::Forward),
                                     b.AddEdgeUse(root, horizontal[(y + 1) * side + x], model::UseDirection::Reversed),
                                     b.AddEdgeUse(root, vertical[y * (side + 1) + x], model::UseDirection::Reversed)};
      const model::Loop loop = b.AddLoop(root, uses);
      std::optional<model::Material> material;
      std::optional<model::UvTransform> placement;
      if (k % 4 == 1 || k % 4 == 2) material = materials[k % 2];
      if (k % 4 == 2) {
        placement.emplace();
        placement->m[6] = double(k);
        placement->m[7] = 0.5;
      }
      b.AddFace(root, std::span<const model::Loop>(&loop, 1), material, model::HiddenIf(k % 4 == 3), placement);
    }
  }
  auto model = b.Finish();
  EXPECT_TRUE(model) << model.error().message;
  return std::move(*model);
}

TEST(ContextReader, EveryFieldOfLongListsReadsBackAcrossBatches) {
  // 67,600 faces, 68,121 vertices and 135,720 edges: the vertices fill a batch and start the
  // next one, the edges and faces reuse the storage the vertices left.
  const model::Model grid = MixedGrid(260);
  const auto bytes = document::WriteProject(grid, std::nullopt);
  ASSERT_TRUE(bytes) << bytes.error();
  auto read = document::ReadProject(*bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(projecttest::CanonicalDump(read->model) == projecttest::CanonicalDump(grid));
}

}  // namespace
