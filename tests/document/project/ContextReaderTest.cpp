// The context reader's long lists: read ahead on the crew's thread or, with no thread, batch
// after batch on the caller, they give the same model.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
