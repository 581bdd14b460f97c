// A file whose faces a rounding bent out of their plane opens with those faces mended, and
// the mended model saves and reads back as it is; faults of structure still refuse the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/ExternalTool.h"
#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"
#include "document/project/support/ProjectDump.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/TopologySupport.h"

namespace {

using projecttest::CanonicalDump;

std::vector<std::uint8_t> Fixture(const char* name) {
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  if (source == nullptr) return {};
  return testing_support::ReadBytes(std::filesystem::path(source) / "tests/document/project/data" / name);
}

// Drawn through the editing API near the tolerance: one face in z = 0 took in corners at
// z = 2e-9 and 6.2e-10, which no plane holds within 1e-9.
TEST(ProjectMend, BentFaceOpensMendedAndSavesWithoutANotice) {
  const std::vector<std::uint8_t> bytes = Fixture("bent-face.plen");
  ASSERT_FALSE(bytes.empty());
  const auto read = document::ReadProject(bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->repaired);
  EXPECT_EQ(read->notices, std::vector<std::string>{"Repaired 1 face that was out of plane"});
  EXPECT_EQ(model::detail::ValidateModel(*read->model.State(), model::detail::HoleCheck::Complete),
            std::nullopt);

  const auto saved = document::WriteProject(read->model, read->camera);
  ASSERT_TRUE(saved) << saved.error();
  const auto again = document::ReadProject(*saved);
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(again->repaired);
  EXPECT_TRUE(again->notices.empty());
  EXPECT_EQ(CanonicalDump(again->model), CanonicalDump(read->model));
}

// A face written over another in its plane, on the same side of an edge they share: the
// reader deletes the covered face, says so, and the model validates and saves as it is.
TEST(ProjectMend, AFaceCoveredByAnotherInItsPlaneIsRemoved) {
  using model::topology_testing::P;
  model::topology_testing::TopologyModel drawn;
  drawn.Setup([&] {
    drawn.Face({{P(0, 0), P(2, 0), P(2, 2), P(0, 2)}});
    drawn.Face({{P(0, 0), P(2, 0), P(1, 1)}});
  });
  ASSERT_TRUE(model::detail::ValidateModel(drawn.State(), model::detail::HoleCheck::Complete).has_value());
  const auto bytes = document::WriteProject(drawn.GetModel(), std::nullopt);
  ASSERT_TRUE(bytes) << bytes.error();

  const auto read = document::ReadProject(*bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->repaired);
  EXPECT_EQ(read->notices, std::vector<std::string>{"Removed 1 face that another face in its plane covered"});
  EXPECT_EQ(model::detail::ValidateModel(*read->model.State(), model::detail::HoleCheck::Complete), std::nullopt);
  EXPECT_EQ(read->model.RootContext().Faces().size(), 1u);
  EXPECT_EQ(read->model.RootContext().Edges().size(), 6u);
  const auto saved = document::WriteProject(read->model, read->camera);
  ASSERT_TRUE(saved) << saved.error();
  const auto again = document::ReadProject(*saved);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->notices.empty());
}

// A face whose triangular hole runs along its outline, the hole filled by a face of its own: the
// reader gives the hole back to the face and deletes the filling face, as a commit does, and
// the mended model validates and saves as it is.
TEST(ProjectMend, AHoleAlongTheOutlineGoesBackToItsFace) {
  using model::topology_testing::P;
  model::topology_testing::TopologyModel drawn;
  drawn.Setup([&] {
    drawn.Face({{P(0, 0), P(2, 0), P(2, 2), P(0, 2)}, {P(0.5, 0), P(1, 1), P(1.5, 0)}});
    drawn.Face({{P(0.5, 0), P(1.5, 0), P(1, 1)}});
  });
  const auto refused = model::detail::ValidateModel(drawn.State(), model::detail::HoleCheck::Complete);
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->message.find("has a hole crossing"), std::string::npos) << refused->message;
  const auto bytes = document::WriteProject(drawn.GetModel(), std::nullopt);
  ASSERT_TRUE(bytes) << bytes.error();

  const auto read = document::ReadProject(*bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->repaired);
  EXPECT_EQ(read->notices, std::vector<std::string>{"Removed 1 face that another face in its plane covered"});
  EXPECT_EQ(model::detail::ValidateModel(*read->model.State(), model::detail::HoleCheck::Complete), std::nullopt);
  const std::vector<model::Face> faces = read->model.RootContext().Faces();
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces.front().Loops().size(), 1u);
  // The hole's edges stay as lines.
  EXPECT_EQ(read->model.RootContext().Edges().size(), 7u);

  const auto saved = document::WriteProject(read->model, read->camera);
  ASSERT_TRUE(saved) << saved.error();
  const auto again = document::ReadProject(*saved);
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(again->repaired);
  EXPECT_TRUE(again->notices.empty());
  EXPECT_EQ(CanonicalDump(again->model), CanonicalDump(read->model));
}

}  // namespace
