// Boxes: emptiness, extension and the exact, bounds-inclusive tests.
#include "cgmath/BBox3.h"

#include <gtest/gtest.h>

#include "cgmath/Plane3.h"

namespace {

using B = cgmath::BBox3<double>;

TEST(BBox3, EmptyBoxExtendsToWhatIsAdded) {
  B box;
  EXPECT_TRUE(box.IsEmpty());
  // Adding an empty box must not pull its placeholder bounds into the result.
  box.Extend(B{});
  EXPECT_TRUE(box.IsEmpty());
  box.Extend(cgmath::Point3<double>{1, 2, 3});
  EXPECT_FALSE(box.IsEmpty());
  EXPECT_EQ(box, B::FromPoint({1, 2, 3}));
  // Each axis is merged on its own: y keeps 2 from the earlier point and takes 6 from the new box.
  box.Extend(B{{-1, 5, 0}, {0, 6, 1}});
  EXPECT_EQ(box, (B{{-1, 2, 0}, {1, 6, 3}}));
}

TEST(BBox3, ContainmentAndOverlapIncludeTheBounds) {
  const B box{{0, 0, 0}, {1, 1, 1}};
  EXPECT_TRUE(box.Contains({1, 0.5, 0}));
  // 1 + 1e-15 is a distinct double just above 1, so containment has no tolerance.
  EXPECT_FALSE(box.Contains({1 + 1e-15, 0.5, 0}));
  EXPECT_TRUE(box.Overlaps(B{{1, 1, 1}, {2, 2, 2}}));  // touching at a corner
  EXPECT_FALSE(box.Overlaps(B{{1.5, 0, 0}, {2, 1, 1}}));
}

TEST(Plane3, ClassifiesWithinTolerance) {
  // The plane lies at z = 1; the probes place the tolerance between 0.5e-9 and 2e-9.
  const cgmath::Plane3<double> plane{{0, 0, 1}, {0, 0, 1}};
  EXPECT_EQ(plane.Classify({5, 5, 1 + 0.5e-9}), cgmath::Side::On);
  EXPECT_EQ(plane.Classify({5, 5, 1 + 2e-9}), cgmath::Side::Above);
  EXPECT_EQ(plane.Classify({5, 5, 0}), cgmath::Side::Below);
  // Three points on one line fix no plane, so the result is empty.
  EXPECT_FALSE(cgmath::PlaneThrough<double>({0, 0, 0}, {1, 0, 0}, {2, 0, 0}).has_value());
}

}  // namespace
