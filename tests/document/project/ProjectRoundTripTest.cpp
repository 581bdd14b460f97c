// Saving and reopening models: the reopened model equals the saved one record for record,
// resaving gives the same bytes, and large models over a million tables still open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/ExternalTool.h"
#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"
#include "document/project/support/ProjectDump.h"
#include "document/project/support/ProjectModels.h"
#include "document/src/project/ReleasingRead.h"
#include "model/ModelBuilder.h"

namespace {

using projecttest::CanonicalDump;

TEST(ProjectRoundTrip, RichModelReopensAsSaved) {
  const model::Model original = projecttest::RichModel();
  const auto bytes = document::WriteProject(original, projecttest::SavedCamera());
  ASSERT_TRUE(bytes) << bytes.error();

  const auto first = document::ReadProject(*bytes);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(CanonicalDump(first->model), CanonicalDump(original));
  ASSERT_TRUE(first->camera);
  EXPECT_EQ(first->camera->GetEye().x, 3.0);
  EXPECT_EQ(first->camera->GetTarget().y, 0.5);
  EXPECT_FALSE(first->camera->IsPerspective());
  EXPECT_EQ(first->camera->GetFieldOfView(), 30.0);

  const auto resaved = document::WriteProject(first->model, first->camera);
  ASSERT_TRUE(resaved) << resaved.error();
  EXPECT_EQ(*resaved, *bytes);

  const auto second = document::ReadProject(*bytes);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(projecttest::IdDump(second->model), projecttest::IdDump(first->model));
}

TEST(ProjectRoundTrip, FixtureHoldsWhatTheDumpCompares) {
  // Guards the round trip above against an empty comparison.
  const std::string dump = CanonicalDump(projecttest::RichModel());
  for (const char* needle : {"texture [137,80,78,71", "arc center", "circle true", "group 'inner'",
                             "instance 'left'", "instance 'right'", "screen (0.1,0.9)",
                             "section (0,0,0.5)", "layers [1]", "sections [0,1] true false true",
                             "data {a.plugin=", "units 2 2 false", "transition 1 2.5 0"}) {
    EXPECT_NE(dump.find(needle), std::string::npos) << needle;
  }
}

TEST(ProjectRoundTrip, SavingTwiceGivesTheSameBytes) {
  const model::Model model = projecttest::RichModel();
  const auto a = document::WriteProject(model, std::nullopt);
  const auto b = document::WriteProject(model, std::nullopt);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  const auto read = document::ReadProject(*a);
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->camera);
}

TEST(ProjectRoundTrip, EmptyModel) {
  const model::Model empty = model::Model::CreateEmpty();
  const auto bytes = document::WriteProject(empty, std::nullopt);
  ASSERT_TRUE(bytes) << bytes.error();
  const auto read = document::ReadProject(*bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(CanonicalDump(read->model), CanonicalDump(empty));
}

TEST(ProjectRoundTrip, FourHundredThousandFacesOverAMillionTables) {
  // 633 × 633 faces: 400,689 faces, 400,689 loops and 801,378 edges, so about 1.6 million
  // tables, more than the verifier's fixed floor of 1,000,000.
  const model::Model grid = projecttest::FaceGrid(633);
  const auto bytes = document::WriteProject(grid, std::nullopt);
  ASSERT_TRUE(bytes) << bytes.error();
  const auto read = document::ReadProject(*bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->model.RootContext().Faces().size(), 633u * 633u);
  EXPECT_EQ(read->model.RootContext().Edges().size(), 2u * 633u * 634u);
}

// Edges and faces with layers and plugin data spread over several of the reader's batches:
// each element reopens with its own.
TEST(ProjectRoundTrip, LayersAndPluginDataOfLongListsReopenOnTheirElements) {
  // 270 × 270 faces: 72,900 faces and 146,340 edges.
  const model::Model grid = projecttest::FaceGrid(270, 1'000);
  const auto bytes = document::WriteProject(grid, std::nullopt);
  ASSERT_TRUE(bytes) << bytes.error();
  const auto read = document::ReadProject(*bytes);
  ASSERT_TRUE(read) << read.error();
  // The dumps are long: a difference is shown by the lines around its start.
  const std::string reopened = projecttest::CanonicalDump(read->model);
  const std::string original = projecttest::CanonicalDump(grid);
  const std::size_t at = static_cast<std::size_t>(std::ranges::mismatch(reopened, original).in1 - reopened.begin());
  const std::size_t from = at < 200 ? 0 : at - 200;
  EXPECT_TRUE(reopened == original) << "reopened: " << reopened.substr(from, 400) << "\nsaved: "
                                    << original.substr(from, 400);
}

// The reader lets go of the bytes once the model is built, before it is validated: bytes
// overwritten from then on change nothing read. A file refused by a check is not released.
TEST(ProjectRoundTrip, NothingIsReadFromTheBytesOnceTheyAreReleased) {
  std::vector<std::vector<std::uint8_t>> files;
  for (const model::Model& model : {projecttest::SmallModel(), projecttest::FaceGrid(40, 50)}) {
    auto bytes = document::WriteProject(model, projecttest::SavedCamera());
    ASSERT_TRUE(bytes) << bytes.error();
    files.push_back(std::move(*bytes));
  }
  for (const std::vector<std::uint8_t>& file : files) {
    const auto expected = document::ReadProject(file);
    ASSERT_TRUE(expected) << expected.error();
    std::vector<std::uint8_t> buffer = file;
    int released = 0;
    const auto read = document::detail::ReadProjectReleasing(buffer, [&] {
      ++released;
      std::ranges::fill(buffer, std::uint8_t{0xA5});
    });
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(CanonicalDump(read->model), CanonicalDump(expected->model));
    // The camera too: both save to the same bytes.
    EXPECT_TRUE(document::WriteProject(read->model, read->camera) == document::WriteProject(expected->model, expected->camera));
    EXPECT_EQ(read->notices, expected->notices);
  }
  std::vector<std::uint8_t> truncated(files[0].begin(), files[0].end() - 8);
  int released = 0;
  const auto refused = document::detail::ReadProjectReleasing(truncated, [&] { ++released; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), document::ReadProject(truncated).error());
  EXPECT_EQ(released, 0);
}

}  // namespace

namespace {

/// A definition's square face whose records lie far apart in id order: between any two of
/// them the root context gets `spread` vertices, so the definition's ids fill little of their
/// range.
model::Model SparseContext(int spread) {
  model::ModelBuilder b(model::LengthUnit::Metres, 1, 0, 0, {});
  const model::ComponentDefinition definition = b.AddDefinition("sparse", {});
  const model::Entities inner = definition.Entities();
  double spacer = 0;
  const auto pad = [&] {
    for (int i = 0; i < spread; ++i) b.AddVertex(b.RootContext(), {spacer++, 5, 5});
  };
  std::vector<model::Vertex> corners;
  for (const cgmath::Point3<double>& p : {cgmath::Point3<double>{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) {
    pad();
    corners.push_back(b.AddVertex(inner, p));
  }
  std::vector<model::Edge> edges;
  for (std::size_t i = 0; i < 4; ++i) {
    pad();
    edges.push_back(b.AddEdge(inner, corners[(i + 1) % 4], corners[i], std::nullopt, {}));
  }
  std::vector<model::EdgeUse> uses;
  for (const model::Edge& edge : edges) {
    pad();
    uses.push_back(b.AddEdgeUse(inner, edge, model::UseDirection::Reversed));
  }
  pad();
  const model::Loop loop = b.AddLoop(inner, uses);
  pad();
  b.AddFace(inner, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible,
            std::nullopt);
  b.AddGroup(b.RootContext(), "g", definition, cgmath::Affine3<double>::Identity(), std::nullopt,
             model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// `count` separate faces, rows of 300: face i has 3 + i % 4 corners, and every fifth one a
/// triangular hole, so that loops of different lengths and faces of one and two loops follow
/// each other through the reader's batches.
model::Model Polygons(std::uint32_t count) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  // A loop of `corners` points on a circle about `centre`, counterclockwise unless `clockwise`.
  const auto ring = [&](cgmath::Point3<double> centre, double radius, std::uint32_t corners, bool clockwise) {
    std::vector<model::Vertex> vertices;
    for (std::uint32_t k = 0; k < corners; ++k) {
      const double angle = (clockwise ? -1.0 : 1.0) * 2.0 * std::numbers::pi * k / corners;
      vertices.push_back(
          b.AddVertex(root, {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), 0}));
    }
    std::vector<model::EdgeUse> uses;
    for (std::uint32_t k = 0; k < corners; ++k) {
      const model::Edge edge = b.AddEdge(root, vertices[k], vertices[(k + 1) % corners], std::nullopt, {});
      uses.push_back(b.AddEdgeUse(root, edge, model::UseDirection::Forward));
    }
    return b.AddLoop(root, uses);
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const cgmath::Point3<double> centre{3.0 * (i % 300), 3.0 * (i / 300), 0};
    std::vector<model::Loop> loops{ring(centre, 1.0, 3 + i % 4, false)};
    if (i % 5 == 0) loops.push_back(ring(centre, 0.25, 3, true));
    b.AddFace(root, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

TEST(ProjectRoundTrip, EveryModelSavesOpensAndSavesTheSameBytes) {
  struct Case {
    const char* name;
    std::function<model::Model()> make;
    std::optional<model::Camera> camera;
  };
  const Case cases[] = {
      {"rich", projecttest::RichModel, projecttest::SavedCamera()},
      {"small", projecttest::SmallModel, std::nullopt},
      {"empty", model::Model::CreateEmpty, std::nullopt},
      {"grid", [] { return projecttest::FaceGrid(30); }, std::nullopt},
      // 80,400 edges: the writer reads them in three batches, the last one short.
      {"grid of a few edge batches", [] { return projecttest::FaceGrid(200); }, std::nullopt},
      // 67,600 faces and loops, 68,121 vertices and 135,720 edges: every kind in more than one
      // batch, each read while the one before it is written.
      {"grid of several batches of each kind", [] { return projecttest::FaceGrid(260); }, std::nullopt},
      // 336,620 edges, 168,100 loops and faces: more batches of each kind than are read ahead
      // at once, so every batch's memory is read into again while its pass goes on.
      {"grid of more batches than are read ahead", [] { return projecttest::FaceGrid(410); }, std::nullopt},
      {"boxes", [] { return projecttest::Boxes(1500); }, projecttest::SavedCamera()},
      // 70,000 faces and 84,000 loops of 3 to 6 edge uses: batches of lists of different lengths.
      {"polygons with holes over several batches", [] { return Polygons(70'000); }, std::nullopt},
      // Numbered from a table over the ids' range, then, too far spread for one, by search.
      {"sparse context", [] { return SparseContext(40); }, std::nullopt},
      {"far sparse context", [] { return SparseContext(300); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Model original = c.make();
    const auto first = document::WriteProject(original, c.camera);
    ASSERT_TRUE(first) << first.error();
    const auto read = document::ReadProject(*first);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(CanonicalDump(read->model), CanonicalDump(original));
    const auto second = document::WriteProject(read->model, read->camera);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, *first);
    // Reading numbers entities in file order: the same file gives the same ids.
    const auto again = document::ReadProject(*second);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(projecttest::IdDump(again->model), projecttest::IdDump(read->model));
  }
}

TEST(ProjectRoundTrip, GoldenFileOpensAndSavesAsItIs) {
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::vector<std::uint8_t> golden = testing_support::ReadBytes(
      std::filesystem::path(source) / "tests/document/project/data/small.plen");
  const auto read = document::ReadProject(golden);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(CanonicalDump(read->model), CanonicalDump(projecttest::SmallModel()));
  const auto saved = document::WriteProject(read->model, read->camera);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, golden);
}

TEST(ProjectRoundTrip, BytesAnywhereInMemory) {
  // The reader needs the file's first byte on 8 bytes; elsewhere it reads from a copy.
  const auto bytes = document::WriteProject(projecttest::SmallModel(), std::nullopt);
  ASSERT_TRUE(bytes);
  std::vector<std::uint8_t> shifted(bytes->size() + 3);
  std::copy(bytes->begin(), bytes->end(), shifted.begin() + 3);
  const auto read = document::ReadProject(std::span(shifted).subspan(3));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(CanonicalDump(read->model), CanonicalDump(projecttest::SmallModel()));
}

}  // namespace
