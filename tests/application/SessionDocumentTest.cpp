// Making session documents: empty models in the chosen units, records, restored documents,
// the file's camera and the default framing.
#include "application/SessionDocument.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"

namespace application {
namespace {

// The fields are the unit code, the number of decimals and whether the suffix is shown. Each one
// differs from the {4, 3, true} a session starts with, so a test comparing against this value
// cannot pass on the default.
constexpr model::UnitSettings kMillimetres{2, 1, false};
const ViewGeometry kGeometry{{800, 600}, {800, 600}, 1.0f, {0.0f, 0.0f, 800.0f, 600.0f}};

// Measures from the origin, not from the camera's target. The two agree for the default framing
// because that framing looks at the origin.
double DistanceFromOrigin(const model::Camera& camera) {
  const cgmath::Point3<double>& e = camera.GetEye();
  return std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
}

TEST(SessionDocumentTest, AnInitialDocumentIsAnEmptyUnmodifiedModelInTheGivenUnits) {
  const auto record = CreateInitialDocument(kMillimetres);
  ASSERT_TRUE(record.has_value());
  // The first dereference unwraps the expected, the second the handle it holds to the record.
  const SessionDocument& doc = **record;
  EXPECT_EQ(doc.document.Model().UnitSettings(), kMillimetres);
  EXPECT_TRUE(doc.document.Path().empty());
  EXPECT_FALSE(doc.document.IsModified());
  EXPECT_TRUE(doc.editContext.path.IsRoot());
  EXPECT_TRUE(doc.editContext.selection.Elements().empty());
  EXPECT_TRUE(doc.hideHistory.empty());
  EXPECT_EQ(doc.modelId, doc.document.Model().GetId());
}

TEST(SessionDocumentTest, RefusedUnitsAreAModelFailure) {
  // Unit code 9 is refused here; the NewDocument case below uses the valid code 4 with 12
  // decimals. The two functions also report differently: a DocumentError with a code here, plain
  // text there.
  const auto record = CreateInitialDocument(model::UnitSettings{9, 3, true});
  ASSERT_FALSE(record.has_value());
  EXPECT_EQ(record.error().code, document::DocumentErrorCode::kFailed);
  EXPECT_FALSE(record.error().message.empty());
  const auto opened = NewDocument(kGeometry, model::UnitSettings{4, 12, true});
  ASSERT_FALSE(opened.has_value());
  EXPECT_FALSE(opened.error().empty());
}

TEST(SessionDocumentTest, ANewDocumentOpensInTheDefaultFraming) {
  const auto opened = NewDocument(kGeometry, kMillimetres);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->record->document.Model().UnitSettings(), kMillimetres);
  EXPECT_EQ(opened->view.Size(), (viewport::PixelSize{800, 600}));
  EXPECT_TRUE(opened->notices.empty());
  const model::Camera& camera = opened->view.Camera();
  // No bounds: radius 5 seen through a 45 degree cone (aspect above 1), margin 1.15.
  EXPECT_NEAR(DistanceFromOrigin(camera), 5.0 / std::sin(0.7853981633974483 / 2.0) * 1.15, 1e-9);
  EXPECT_EQ(camera.GetTarget(), (cgmath::Point3<double>{0, 0, 0}));
  // Opposite x and y put the eye on a diagonal of the ground plane, and the z ratio puts it 15
  // degrees above that plane. At a distance of about 15.03 the eye's height is about 3.89.
  EXPECT_NEAR(camera.GetEye().x, -camera.GetEye().y, 1e-12);
  EXPECT_NEAR(camera.GetEye().z / DistanceFromOrigin(camera), std::sin(15.0 / 180.0 * M_PI), 1e-12);
}

TEST(SessionDocumentTest, DefaultFramingUsesTheCornerDistanceFromTheOriginAndTheAspect) {
  // The camera starts in parallel projection, so the perspective and 45 degree checks below prove
  // that the framing resets the projection as well as the position.
  model::Camera camera({1, 2, 3}, {0, 0, 1}, {0, 0, 1}, false, 30.0);
  // A small box far out: framed on its farthest corner from the origin, |(101, 1, 1)|.
  FrameDefaultCamera(camera, cgmath::BBox3<double>{{100, 0, 0}, {101, 1, 1}}, 2.0);
  EXPECT_TRUE(camera.IsPerspective());
  EXPECT_EQ(camera.GetFieldOfView(), 45.0);
  // The radius is sqrt(10203), about 101.01, which gives a distance of about 303.5. Half the box's
  // own diagonal would be only about 0.87 and would put the eye far too close.
  EXPECT_NEAR(DistanceFromOrigin(camera), std::sqrt(101.0 * 101 + 2) / std::sin(M_PI / 8) * 1.15, 1e-6);

  // A narrow view (aspect 0.5) uses the horizontal half angle instead, so it stands farther off.
  FrameDefaultCamera(camera, std::nullopt, 0.5);
  // The constant is tan(22.5 degrees). Scaled by the aspect it gives a half angle of about 11.7
  // degrees and a distance of about 28.35, against 15.03 for a wide view.
  const double h = std::atan(0.5 * 0.41421356237309503);
  EXPECT_NEAR(DistanceFromOrigin(camera), 5.0 / std::sin(h) * 1.15, 1e-9);
}

// The edge lies away from the origin, so a view fitted to it can be told from the default framing,
// whose target is the origin.
model::Model ModelWithOneEdge() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Vertex v0 = b.AddVertex(b.RootContext(), {1, 1, 0});
  const model::Vertex v1 = b.AddVertex(b.RootContext(), {2, 1, 0});
  (void)b.AddEdge(b.RootContext(), v0, v1, std::nullopt, {});
  return std::move(*b.Finish());
}

TEST(SessionDocumentTest, APendingDocumentKeepsItsCameraPathAndNotices) {
  PendingDocument pending{ModelWithOneEdge(), {}, "/tmp/a.plen", {"converted"}, std::nullopt, false};
  const model::Camera fileCamera({5, 6, 7}, {1, 1, 1}, {0, 0, 1}, false, 30.0);
  pending.camera = fileCamera;
  // The id is read before the move below, because the pending document must not be relied on
  // afterwards.
  const std::uint64_t modelId = pending.model.GetId();
  const auto opened = OpenPendingDocument(std::move(pending), kGeometry);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->view.Camera().GetEye(), fileCamera.GetEye());
  // A parallel projection here shows that the file's camera was kept, since the default framing
  // would have made it perspective.
  EXPECT_FALSE(opened->view.Camera().IsPerspective());
  EXPECT_EQ(opened->record->document.Path(), std::filesystem::path("/tmp/a.plen"));
  EXPECT_EQ(opened->record->modelId, modelId);
  EXPECT_FALSE(opened->record->document.IsModified());
  EXPECT_EQ(opened->notices, std::vector<std::string>{"converted"});
}

TEST(SessionDocumentTest, ARestoredDocumentCountsAsModified) {
  // The last field marks the document as restored. It alone makes the result modified, even though
  // a path is given.
  const auto opened = OpenPendingDocument(PendingDocument{ModelWithOneEdge(), {}, "/tmp/p.plen", {}, std::nullopt, true},
                                          kGeometry);
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->record->document.IsModified());
}

TEST(SessionDocumentTest, WithoutACameraTheSceneBoundsAreFittedIntoTheVisibleRect) {
  PendingDocument pending{ModelWithOneEdge(), {}, {}, {}, std::nullopt, false};
  // The bounds are set by hand to the edge's extent, as the scene is otherwise left empty. Their
  // centre is ((1 + 2) / 2, 1, 0), the target expected below.
  pending.scene.bounds = cgmath::BBox3<double>{{1, 1, 0}, {2, 1, 0}};
  const auto opened = OpenPendingDocument(std::move(pending), kGeometry);
  ASSERT_TRUE(opened.has_value());
  // The whole view is visible: the fit centres the box.
  const cgmath::Point3<double>& target = opened->view.Camera().GetTarget();
  EXPECT_NEAR(target.x, 1.5, 1e-9);
  EXPECT_NEAR(target.y, 1.0, 1e-9);
  EXPECT_NEAR(target.z, 0.0, 1e-9);
}

}  // namespace
}  // namespace application
