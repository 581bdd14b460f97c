// Opening files in the background: the old document stays on screen until the load is
// installed in one frame; damaged files; recovery copies; the file's camera or the default.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "application/SessionDocument.h"
#include "application/support/SessionFixture.h"
#include "document/ExternalTool.h"
#include "support/FaceGrid.h"

namespace application {
namespace {

using document::DocumentErrorCode;

// Checks loading through a session by driving it frame by frame. Open only starts or refuses a
// load; the result arrives in a later frame, so a test runs Frame or FinishLoad before it looks at
// the model, the message or LoadStatus. The suite shares one folder: the large grid file is
// written there once, and the tests add small files under names of their own. The large file keeps
// a load running long enough to be watched or shut down, while the small ones cover stored
// cameras, failures and recovery copies.
class SessionLoadTest : public SessionFixture {
 protected:
  static void SetUpTestSuite() {
    // Must be set before BigPath is called, because that function reads the folder through this
    // pointer.
    folder_ = new testing_support::TempDir;
    WriteProjectAt(BigPath(), benchsupport::FaceGrid(1'000'000), std::nullopt);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::filesystem::path Folder() { return folder_->Path(); }
  static std::filesystem::path BigPath() { return folder_->Path() / "million.plen"; }

 private:
  static testing_support::TempDir* folder_;
};

testing_support::TempDir* SessionLoadTest::folder_ = nullptr;

cgmath::Vector3<double> Unit(const cgmath::Vector3<double>& v) { return v / cgmath::Length(v); }

/// Each corner's lateral offset over the frustum's half width at its depth; above 1 is outside.
double WidestCornerRatio(const model::Camera& camera, const cgmath::BBox3<double>& box, double aspect) {
  // The camera's up vector need not be perpendicular to the view direction. So right is taken from
  // the cross product and normalised, and up is rebuilt from right and d, which are already unit
  // length and perpendicular.
  const cgmath::Vector3<double> d = Unit(camera.GetTarget() - camera.GetEye());
  const cgmath::Vector3<double> right = Unit(cgmath::Cross(d, camera.GetUp()));
  const cgmath::Vector3<double> up = cgmath::Cross(right, d);
  // The field of view is used as the full vertical angle in degrees. With 45 degrees, tanV is
  // tan(22.5°), about 0.414, and the horizontal half width follows from the aspect ratio.
  const double tanV = std::tan(camera.GetFieldOfView() / 180.0 * M_PI * 0.5);
  const double tanH = aspect * tanV;
  double widest = 0.0;
  for (const double x : {box.min.x, box.max.x}) {
    for (const double y : {box.min.y, box.max.y}) {
      for (const double z : {box.min.z, box.max.z}) {
        const cgmath::Vector3<double> q = cgmath::Point3<double>{x, y, z} - camera.GetEye();
        // Depth is measured along the view direction, not as the distance to the eye. The ratio
        // has a meaning only for corners in front of the eye, where depth is positive.
        const double depth = cgmath::Dot(q, d);
        widest = std::max({widest, std::abs(cgmath::Dot(q, right)) / (tanH * depth),
                           std::abs(cgmath::Dot(q, up)) / (tanV * depth)});
      }
    }
  }
  return widest;
}

TEST_F(SessionLoadTest, AMillionEntityFileLoadsBehindTheOldModelAndInstallsInOneFrame) {
  const std::uint64_t oldId = session.GetModel().GetId();
  // These three values are set before the load so that the checks after it can tell which view
  // settings are reset and which stay.
  session.View().SetShowsHiddenGeometry(true);
  session.View().SetShowsGuides(false);
  session.View().SetShowsAxes(false);

  ASSERT_TRUE(session.Open(BigPath()).has_value());
  EXPECT_TRUE(session.IsLoading());
  EXPECT_EQ(session.LoadStatus(), LoadStatus::Running);
  EXPECT_EQ(session.LoadingPath(), BigPath());
  // The three middle flags go off while the load runs, and the first and last stay on. All five
  // are on again once the file is installed.
  EXPECT_EQ(session.Availability(), (SessionAvailability{true, false, false, false, true}));
  // A second Open during a load is refused, not queued. Save is refused as well, and it must not
  // leave a file behind.
  const auto second = session.Open(BigPath());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), (document::DocumentError{DocumentErrorCode::kUnavailable, "Document is unavailable"}));
  EXPECT_EQ(session.Save(Folder() / "during.plen").error().code, DocumentErrorCode::kUnavailable);
  EXPECT_FALSE(std::filesystem::exists(Folder() / "during.plen"));

  int framesWhileLoading = 0;
  // The limit turns a load that never ends into a failed assertion instead of a hang: 60000 passes
  // of at least 2 ms make about two minutes.
  for (int i = 0; i < 60000 && session.IsLoading(); ++i) {
    Frame();
    // The frame that ends the load has already swapped the model, so it must skip the checks for
    // the old id below.
    if (!session.IsLoading()) break;
    ++framesWhileLoading;
    ASSERT_EQ(session.GetModel().GetId(), oldId);
    ASSERT_EQ(session.PresentedScene()->modelId, oldId);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(session.IsLoading());
  // Proves that the loop really saw the old document during the load; without it, a load that
  // ended in the first frame would pass unnoticed.
  EXPECT_GT(framesWhileLoading, 0);

  // The frame that took the load installed it.
  const model::Model& model = session.GetModel();
  EXPECT_NE(model.GetId(), oldId);
  EXPECT_EQ(session.LoadStatus(), LoadStatus::Installed);
  EXPECT_EQ(model.RootContext().Faces().size(), 333u * 333u);
  ASSERT_TRUE(session.PresentedScene().has_value());
  EXPECT_EQ(session.PresentedScene()->modelId, model.GetId());
  // The last scene handed to the presenter is the new model's, so no scene of the old model
  // followed it.
  EXPECT_EQ(presenter.offered.back().modelId, model.GetId());
  EXPECT_EQ(session.DocumentPath(), BigPath());
  EXPECT_FALSE(session.IsModified());
  EXPECT_TRUE(session.LoadingPath().empty());
  EXPECT_EQ(session.Availability(), (SessionAvailability{true, true, true, true, true}));
  EXPECT_EQ(session.UsageCounters().imports, 0u);  // a project is not an import
  // Hidden geometry and guides come back opposite to what was set before the load, while the axes
  // stay off as they were set.
  EXPECT_FALSE(session.View().ShowsHiddenGeometry());
  EXPECT_TRUE(session.View().ShowsGuides());
  EXPECT_FALSE(session.View().ShowsAxes());

  // Without a camera in the file: the default direction, aimed at the grid's centre, every
  // corner inside the view with the 5 % margin.
  const model::Camera& camera = session.View().Camera();
  // The grid runs from 0 to 333 in x and y at height 0, so its centre is 333 / 2 = 166.5.
  EXPECT_NEAR(camera.GetTarget().x, 166.5, 1e-6);
  EXPECT_NEAR(camera.GetTarget().y, 166.5, 1e-6);
  EXPECT_NEAR(camera.GetTarget().z, 0.0, 1e-6);
  const cgmath::Vector3<double> direction = Unit(camera.GetTarget() - camera.GetEye());
  // The view looks down by 15 degrees: sin 15° is 0.2588, and the remaining cos 15° = 0.9659 is
  // split evenly over x and y, 0.9659 × 0.7071 = 0.6830. The eye therefore stands on the +x, -y
  // side, above the target.
  EXPECT_NEAR(direction.x, -0.6830127018922194, 1e-9);
  EXPECT_NEAR(direction.y, 0.6830127018922194, 1e-9);
  EXPECT_NEAR(direction.z, -0.25881904510252074, 1e-9);
  EXPECT_DOUBLE_EQ(camera.GetFieldOfView(), 45.0);
  const double widest = WidestCornerRatio(camera, cgmath::BBox3<double>{{0, 0, 0}, {333, 333, 0}},
                                          double(kWidth) / double(kHeight));
  // A 5 % margin puts the widest corner near 0.95. The upper bound catches a cut-off grid, the
  // lower one a camera placed too far away.
  EXPECT_LT(widest, 1.0);
  EXPECT_GT(widest, 0.9);
}

TEST_F(SessionLoadTest, AFileWithACameraOpensWithExactlyThatCamera) {
  // Parallel projection and a 30 degree field of view differ from the default camera's 45 degrees,
  // so a fallback to the default would show.
  const model::Camera stored({3, -4, 5}, {1, 1, 0}, {0, 0, 1}, false, 30.0);
  model::Model small = std::move(*MakeEmptyModel({}));
  WriteProjectAt(Folder() / "camera.plen", small, stored);
  ASSERT_TRUE(session.Open(Folder() / "camera.plen").has_value());
  ASSERT_TRUE(FinishLoad());
  const model::Camera& camera = session.View().Camera();
  // Exact comparison on purpose: the numbers must pass through the file without rounding, and no
  // fit to the model may move the camera.
  EXPECT_EQ(camera.GetEye(), stored.GetEye());
  EXPECT_EQ(camera.GetTarget(), stored.GetTarget());
  EXPECT_EQ(camera.GetUp(), stored.GetUp());
  EXPECT_FALSE(camera.IsPerspective());
  EXPECT_EQ(camera.GetFieldOfView(), 30.0);
}

TEST_F(SessionLoadTest, ADamagedFileLeavesTheOldDocumentUntouched) {
  const std::filesystem::path damaged = Folder() / "damaged.plen";
  testing_support::WriteBytes(damaged, {0x10, 0, 0, 0, 'P', 'L', 'E', 'N', 1, 2, 3});
  // The reader's own sentence becomes the expected text, so this test does not depend on how the
  // reader words the damage.
  const auto readerSentence = document::ReadProjectFile(damaged);
  ASSERT_FALSE(readerSentence.has_value());
  const std::uint64_t oldId = session.GetModel().GetId();
  const std::uint64_t oldRevision = session.GetModel().GetRevision();
  const std::uint64_t serial = session.MessageSerial();

  // Open succeeds even for a damaged file, because the file's content is judged by the load.
  // FinishLoad is true for a failed load too; only LoadStatus tells the outcomes apart.
  ASSERT_TRUE(session.Open(damaged).has_value());
  ASSERT_TRUE(FinishLoad());
  EXPECT_EQ(session.Message(), "Could not load the model: " + readerSentence.error());
  // One step of the serial means that the failure was reported exactly once.
  EXPECT_EQ(session.MessageSerial(), serial + 1);
  EXPECT_EQ(session.LoadStatus(), LoadStatus::Failed);
  EXPECT_EQ(session.GetModel().GetId(), oldId);
  EXPECT_EQ(session.GetModel().GetRevision(), oldRevision);
  EXPECT_EQ(session.PresentedScene()->modelId, oldId);
  EXPECT_TRUE(session.DocumentPath().empty());
  EXPECT_EQ(session.Availability(), (SessionAvailability{true, true, true, true, true}));
}

TEST_F(SessionLoadTest, AMissingFileIsNamedInTheMessage) {
  const std::filesystem::path missing = Folder() / "missing.plen";
  ASSERT_TRUE(session.Open(missing).has_value());
  ASSERT_TRUE(FinishLoad());
  EXPECT_EQ(session.Message(), "Could not load the model: Could not open project '" + missing.string() + "'");
}

TEST_F(SessionLoadTest, ARecoveryCopyCarriesTheProjectsPathAndIsModified) {
  model::Model saved = std::move(*MakeEmptyModel({}));
  {
    auto op = saved.BeginOperation("Line");
    ASSERT_TRUE(op.has_value());
    // The single edge marks this model, so that the loaded content can be told from an empty
    // document.
    ASSERT_TRUE(saved.RootContext().AddEdge(*op, {0, 0, 0}, {1, 0, 0}, std::nullopt, model::FaceFill{}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  const std::filesystem::path copy = Folder() / "recovery-1.plen";
  const std::filesystem::path project = Folder() / "house.plen";
  WriteProjectAt(copy, saved, std::nullopt);

  // The content comes from the copy, while the second path only becomes the document's path. No
  // file exists there until Save writes it below.
  ASSERT_TRUE(session.OpenRecovered(copy, project).has_value());
  ASSERT_TRUE(FinishLoad());
  EXPECT_EQ(session.LoadStatus(), LoadStatus::Installed);
  EXPECT_EQ(session.GetModel().RootContext().Edges().size(), 1u);
  EXPECT_EQ(session.DocumentPath(), project);
  EXPECT_EQ(session.OpenedDocumentPath(), project);
  EXPECT_TRUE(session.IsModified());

  // Saving to the project ends the modified state.
  ASSERT_TRUE(session.Save(project).has_value());
  EXPECT_FALSE(session.IsModified());
  EXPECT_TRUE(std::filesystem::exists(project));
}

TEST_F(SessionLoadTest, ShutdownWaitsForARunningLoadAndInstallsNothing) {
  const std::uint64_t oldId = session.GetModel().GetId();
  ASSERT_TRUE(session.Open(BigPath()).has_value());
  // No frame runs between Open and Shutdown, so the session has no frame in which to install the
  // file.
  session.Shutdown();
  EXPECT_FALSE(session.IsLoading());
  EXPECT_TRUE(session.LoadingPath().empty());
  EXPECT_FALSE(session.HasDocument());
  // The same session can be started again. The frame after it would show a late result of the
  // abandoned load, yet the document is new and has no path.
  ASSERT_TRUE(session.Initialize().has_value());
  Frame();
  EXPECT_NE(session.GetModel().GetId(), oldId);
  EXPECT_TRUE(session.DocumentPath().empty());
}

}  // namespace
}  // namespace application
