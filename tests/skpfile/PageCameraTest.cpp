// Page cameras: which pages convert, and where a parallel view's eye is fitted.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "skpfile/PageCamera.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using skpfile::Point3;

// A page that converts as it stands, so that a row below can change one field and be judged on
// that field alone. The up vector has length 2 to show whether it gets normalized.
skpfile::SkpPage Perspective() {
  return {.name = "P", .eye = Point3{0, -100, 10}, .target = Point3{0, 0, 0},
          .up = Point3{0, 0, 2}, .field_of_view = 35.0};
}

// Looks straight down the z axis at the origin, so the eye's z is its distance from the target. Up
// lies along y, since z would be parallel to the view.
skpfile::SkpPage Parallel(double height) {
  return {.name = "Top", .eye = Point3{0, 0, 100}, .target = Point3{0, 0, 0},
          .up = Point3{0, 1, 0}, .field_of_view = 35.0, .parallel = true, .height = height};
}

TEST(PageCamera, WhichPagesConvert) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* what;
    skpfile::SkpPage page;
    bool converts;
  };
  std::vector<Row> rows = {{"perspective", Perspective(), true},
                           {"parallel", Parallel(100), true},
                           {"parallel height 0", Parallel(0), false},
                           {"parallel negative height", Parallel(-5), false},
                           {"parallel infinite height", Parallel(inf), false}};
  // Changes a fresh copy of the perspective page and adds it as a row, so changes do not pile up
  // from one row to the next.
  const auto with = [&](const char* what, auto change, bool converts) {
    skpfile::SkpPage page = Perspective();
    change(page);
    rows.push_back({what, page, converts});
  };
  // The field of view must lie strictly between 0 and 180 degrees: both ends fail and 179.5
  // passes.
  with("0 degrees", [](auto& p) { p.field_of_view = 0; }, false);
  with("180 degrees", [](auto& p) { p.field_of_view = 180; }, false);
  with("179.5 degrees", [](auto& p) { p.field_of_view = 179.5; }, true);
  with("NaN field of view", [](auto& p) { p.field_of_view = std::nan(""); }, false);
  with("no up", [](auto& p) { p.up.reset(); }, false);
  with("no eye", [](auto& p) { p.eye.reset(); }, false);
  with("eye on target", [](auto& p) { p.eye = p.target; }, false);
  with("zero up", [](auto& p) { p.up = Point3{0, 0, 0}; }, false);
  with("infinite eye", [&](auto& p) { (*p.eye)[0] = inf; }, false);
  // The eye has to move as well. From the page's own eye at (0, -100, 10) an up of z is valid;
  // from straight above the target it is parallel to the view and fixes no sideways direction.
  with("up along the view", [](auto& p) {
    p.eye = Point3{0, 0, 100};
    p.up = Point3{0, 0, 1};
  }, false);
  with("height of a perspective page ignored", [&](auto& p) { p.height = -inf; }, true);
  for (const Row& row : rows) {
    EXPECT_EQ(skpimport::ConvertPageCamera(row.page).has_value(), row.converts) << row.what;
  }
}

TEST(PageCamera, ConvertsToMetres) {
  const auto perspective = skpimport::ConvertPageCamera(Perspective());
  ASSERT_TRUE(perspective);
  // Positions go from inches to metres, -100 * 0.0254 = -2.54. The up vector is a direction, so it
  // is neither scaled nor normalized.
  EXPECT_EQ(perspective->camera.GetEye(), (cgmath::Point3<double>{0, -2.54, 0.254}));
  EXPECT_EQ(perspective->camera.GetUp(), (cgmath::Vector3<double>{0, 0, 2}));
  EXPECT_TRUE(perspective->camera.IsPerspective());
  EXPECT_EQ(perspective->camera.GetFieldOfView(), 35.0);
  EXPECT_EQ(perspective->height, 0.0);
  // A perspective camera is not moved.
  const model::Camera fitted = skpimport::FitCameraEye(*perspective);
  EXPECT_EQ(fitted.GetEye(), perspective->camera.GetEye());

  // The height of 100 is still set on this page, but without the parallel flag it must come out as
  // 0.
  skpfile::SkpPage notParallel = Parallel(100);
  notParallel.parallel = false;
  EXPECT_EQ(skpimport::ConvertPageCamera(notParallel)->height, 0.0);
}

TEST(PageCamera, ParallelEyeIsFitted) {
  const auto parallel = skpimport::ConvertPageCamera(Parallel(100));
  ASSERT_TRUE(parallel);
  EXPECT_NEAR(parallel->camera.GetEye().z, 2.54, 1e-12);
  EXPECT_NEAR(parallel->height, 2.54, 1e-12);
  EXPECT_FALSE(parallel->camera.IsPerspective());
  const model::Camera fitted = skpimport::FitCameraEye(*parallel);
  // The eye moves along the view until the field of view spans the view height: 1.27 / tan(17.5°)
  // = 4.0279, where 1.27 is half of 2.54. Target, field of view and projection stay as they were.
  EXPECT_NEAR(fitted.GetEye().z, 4.0279, 1e-4);
  EXPECT_NEAR(fitted.GetEye().x, 0.0, 1e-12);
  EXPECT_EQ(fitted.GetTarget(), (cgmath::Point3<double>{0, 0, 0}));
  EXPECT_FALSE(fitted.IsPerspective());
  EXPECT_EQ(fitted.GetFieldOfView(), 35.0);

  // At 90 degrees the eye stands half the view height from the target.
  skpfile::SkpPage wide = Parallel(100);
  wide.field_of_view = 90;
  EXPECT_NEAR(skpimport::FitCameraEye(*skpimport::ConvertPageCamera(wide)).GetEye().z, 1.27,
              1e-12);
}

}  // namespace
