// Camera, glide-time and padding checks at their edges.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "application/CameraCheck.h"

namespace application {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The cases compare the whole message, so rewording it in the checked code breaks this test until
// the text here follows.
const std::string kNotFinite = "Camera values must be finite.";
const std::string kDegenerate = "Camera must have a valid direction, up vector, and field of view.";

TEST(CameraCheck, CamerasAtTheEdgesOfValidity) {
  struct Case {
    const char* what;
    model::Camera camera;
    std::optional<std::string> error;
  };
  const cgmath::Point3<double> eye{0.0, -10.0, 2.0};
  const cgmath::Point3<double> target{0.0, 0.0, 0.0};
  const cgmath::Vector3<double> up{0.0, 0.0, 1.0};
  // The error column also fixes which check answers. A NaN field of view expects kDegenerate, so
  // kNotFinite speaks only for eye, target and up. In "up parallel to the view", target minus eye
  // is (0, 10, -2), exactly the up vector, so the two span no plane. In the overflow case each
  // coordinate is finite, but 1e200 squared exceeds the largest double and becomes infinity.
  const Case cases[] = {
      {"an ordinary camera", {eye, target, up, true, 45.0}, std::nullopt},
      {"a parallel camera, its field of view unused but checked", {eye, target, up, false, 30.0}, std::nullopt},
      {"a field of view near 180", {eye, target, up, true, 179.999}, std::nullopt},
      {"a NaN eye", {{kNaN, 0.0, 0.0}, target, up, true, 45.0}, kNotFinite},
      {"an infinite target", {eye, {0.0, kInf, 0.0}, up, true, 45.0}, kNotFinite},
      {"a NaN up", {eye, target, {0.0, kNaN, 1.0}, true, 45.0}, kNotFinite},
      {"up parallel to the view", {eye, target, {0.0, 10.0, -2.0}, true, 45.0}, kDegenerate},
      {"up against the view", {{0.0, 0.0, 5.0}, target, up, true, 45.0}, kDegenerate},
      {"a zero up", {eye, target, {0.0, 0.0, 0.0}, true, 45.0}, kDegenerate},
      {"eye on the target", {target, target, up, true, 45.0}, kDegenerate},
      {"a field of view of 0", {eye, target, up, true, 0.0}, kDegenerate},
      {"a field of view of 180", {eye, target, up, true, 180.0}, kDegenerate},
      {"a NaN field of view", {eye, target, up, true, kNaN}, kDegenerate},
      {"a direction whose square overflows", {{0.0, -1e200, 0.0}, target, up, true, 45.0}, kDegenerate},
  };
  for (const Case& c : cases) {
    const auto checked = ValidateCamera(c.camera);
    if (!c.error) {
      EXPECT_TRUE(checked.has_value()) << c.what << ": " << checked.error().message;
      continue;
    }
    // The assertion must end the test here, because reading error() from a result that holds a
    // value is undefined.
    ASSERT_FALSE(checked.has_value()) << c.what;
    EXPECT_EQ(checked.error().code, document::DocumentErrorCode::kInvalidArgument) << c.what;
    EXPECT_EQ(checked.error().message, *c.error) << c.what;
  }
}

TEST(CameraCheck, GlideTimeAndPaddingLimitsAreInclusive) {
  for (const double seconds : {0.0, 1.5, 60.0}) EXPECT_TRUE(ValidateGlideTime(seconds).has_value()) << seconds;
  // The refused values sit one millionth outside 0 and 60, so a limit that turned exclusive or
  // moved slightly shows up. NaN needs its own entry: it compares false with both limits, so a
  // check written as "below 0 or above 60" would let it through.
  for (const double seconds : {-0.000001, 60.000001, kNaN, kInf}) {
    const auto checked = ValidateGlideTime(seconds);
    ASSERT_FALSE(checked.has_value()) << seconds;
    EXPECT_EQ(checked.error().message, "The glide time is out of range");
  }
  for (const double padding : {0.0, 0.2, 0.4}) EXPECT_TRUE(ValidateFramePadding(padding).has_value()) << padding;
  // The accepted range is 0 to 0.4 with both ends included; 0.41 and -0.01 lie just past it.
  for (const double padding : {-0.01, 0.41, kNaN}) {
    const auto checked = ValidateFramePadding(padding);
    ASSERT_FALSE(checked.has_value()) << padding;
    EXPECT_EQ(checked.error().message, "The padding is out of range.");
    EXPECT_EQ(checked.error().code, document::DocumentErrorCode::kInvalidArgument);
  }
}

}  // namespace
}  // namespace application
