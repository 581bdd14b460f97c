// What the random drawing tests draw saves, through the session's check and mend, to bytes
// that read back as the same model without a notice: the writer's promise that what it
// returns always reads back, over drawings at and near the tolerance.
// PLENORA_DRAWING_SEEDS and PLENORA_DRAWING_FIRST_SEED choose the seeds as for the drawing
// tests (model/support/RandomDrawing.h).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"
#include "document/project/support/ProjectDump.h"
#include "model/FaceRepair.h"
#include "model/support/RandomDrawing.h"

namespace {

using namespace model::drawing_testing;

void SaveAndReadBack(model::Model& model) {
  const auto mended = model::MendChangedContexts(model);
  ASSERT_TRUE(mended) << mended.error().message;
  EXPECT_EQ(mended->Total(), 0u) << "the drawing left faces to mend";
  const auto bytes = document::WriteProject(model, std::nullopt);
  ASSERT_TRUE(bytes) << bytes.error();
  const auto read = document::ReadProject(*bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->repaired);
  EXPECT_TRUE(read->notices.empty());
  EXPECT_EQ(projecttest::CanonicalDump(read->model), projecttest::CanonicalDump(model));
}

void DrawSaveAndReadBack(const Surface& surface, Points points) {
  if (!SurfaceKept(surface)) return;
  SCOPED_TRACE(surface.name);
  const unsigned first = FirstSeed();
  for (unsigned seed = first; seed < first + SeedCount(6); ++seed) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    RandomDrawing drawing(seed, surface, points);
    drawing.Run(30);
    SaveAndReadBack(drawing.GetModel());
  }
}

// One case per surface and kind of points, named as the drawing tests' own, so that a long
// run can draw, save and read back with the same filter (scripts/drawing-long-run).
class ProjectDrawingSave : public ::testing::TestWithParam<std::size_t> {
 protected:
  static Surface Drawn() { return Surfaces()[GetParam()]; }
};

TEST_P(ProjectDrawingSave, PlainPointsReadBack) { DrawSaveAndReadBack(Drawn(), Points::Plain); }

TEST_P(ProjectDrawingSave, NearCoincidentPointsReadBack) { DrawSaveAndReadBack(Drawn(), Points::NearCoincident); }

TEST_P(ProjectDrawingSave, OffPlanePointsReadBack) { DrawSaveAndReadBack(Drawn(), Points::OffPlane); }

INSTANTIATE_TEST_SUITE_P(Surfaces, ProjectDrawingSave, ::testing::Range<std::size_t>(0, Surfaces().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = Surfaces()[info.param].name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
