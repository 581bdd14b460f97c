// Creating annotations: the stored values, and each refusal as code 4 with its own message and
// nothing written.
#include <gtest/gtest.h>

#include <limits>

#include "model/Entities.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

// Adds annotations through a model's root context and reads the stored records back, then feeds
// bad arguments to the same Add methods. Both tests send their edits through Step, which hands the
// callback a ModelOperation and returns the callback's result or an error. The first test builds
// up one model, so its closing counts cover all four annotations together. The second gives each
// bad input a fresh model, so an entity count of zero shows that the refused call wrote nothing.
TEST(AnnotationCreationTest, StoredValues) {
  TopologyModel m;
  // The normal is stored at unit length whatever length is passed: (0, 0, 5) becomes (0, 0, 1).
  const auto plane = Step(m, [&](ModelOperation& op) {
    return m.Root().AddSectionPlane(op, {1, 2, 3}, {0, 0, 5}, "A", "");
  });
  ASSERT_TRUE(plane.has_value()) << plane.error().message;
  const auto& planeData = m.State().RecordAt(plane->Id()).As<detail::SectionPlaneData>();
  EXPECT_EQ(planeData.plane.normal, (Vector{0, 0, 1}));
  EXPECT_FALSE(planeData.active);
  // Adding a plane does not activate it: the record's own flag and the context's answer must agree
  // on that.
  EXPECT_FALSE(m.Root().ActiveSectionPlane().has_value());

  // Unlike the plane's normal, a guide's direction is stored as given. The length 1e-12 is still
  // accepted, while the refusal test uses 1e-13, so the two tests pin the limit from both sides.
  const auto guide = Step(m, [&](ModelOperation& op) { return m.Root().AddGuide(op, {0, 0, 0}, {1e-12, 0, 0}); });
  ASSERT_TRUE(guide.has_value()) << guide.error().message;
  EXPECT_EQ(m.State().RecordAt(guide->Id()).As<detail::GuideData>().direction, (Vector{1e-12, 0, 0}));

  // The measured direction is x, so the x part of the offset (1, 1, 0) is dropped and (0, 1, 0) is
  // stored.
  const auto dimension = Step(m, [&](ModelOperation& op) {
    return m.Root().AddLinearDimension(op, {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, "");
  });
  ASSERT_TRUE(dimension.has_value()) << dimension.error().message;
  EXPECT_EQ(m.State().RecordAt(dimension->Id()).As<detail::DimensionData>().offset, (Vector{0, 1, 0}));

  const auto screen = Step(m, [&](ModelOperation& op) {
    return m.Root().AddScreenText(op, "note", {10, 20}, TextStyle{"", 4.0, {0, 0, 0, 1}});
  });
  ASSERT_TRUE(screen.has_value()) << screen.error().message;
  const auto& text = m.State().RecordAt(screen->Id()).As<detail::TextData>();
  // Screen text keeps its place in screen_position; its model point stays at the origin.
  EXPECT_EQ(text.point, (Point{0, 0, 0}));
  EXPECT_EQ(text.screen_position, (cgmath::Point2<double>{10, 20}));
  EXPECT_EQ(m.Root().SectionPlanes().size(), 1u);
  EXPECT_EQ(m.Root().Texts().size(), 1u);
  EXPECT_EQ(m.Root().Dimensions().size(), 1u);
  EXPECT_EQ(m.Root().Guides().size(), 1u);
}

TEST(AnnotationCreationTest, EachRefusalIsCodeFourWithItsMessage) {
  const double inf = std::numeric_limits<double>::infinity();
  // A valid style; each copy below breaks one field by a small step. Size 3.9 sits just under the
  // 4.0 that the first test stores successfully.
  const TextStyle style{"", 14.0, {0, 0, 0, 1}};
  TextStyle small = style;
  small.size = 3.9;
  TextStyle translucent = style;
  translucent.color.a = 0.99f;
  TextStyle red = style;
  red.color.r = 1.01f;
  using Edit = std::function<std::expected<void, ModelError>(Entities&, ModelOperation&)>;
  // The Add methods return different handle types. Dropping the value and keeping the error lets
  // one Edit signature hold them all.
  const auto drop = [](auto result) -> std::expected<void, ModelError> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  const char* plane = "section plane requires a finite point and a nonzero normal";
  const char* guide = "guide requires finite position and valid direction";
  const char* text = "text requires a label, a finite point and leader and a valid style";
  const char* screen = "screen text requires a label, a finite position and a valid style";
  const char* dimension = "dimension requires two distinct finite points and a finite offset";
  struct Case {
    const char* name;
    Edit edit;
    const char* message;
  };
  // The last case uses context 99, which the model does not have, together with a zero direction.
  // It expects the guide message, so the arguments must be checked before the context.
  const Case cases[] = {
      {"zero normal", [&](Entities& e, ModelOperation& op) { return drop(e.AddSectionPlane(op, {0, 0, 0}, {0, 0, 0}, "", "")); }, plane},
      {"overflowing normal", [&](Entities& e, ModelOperation& op) { return drop(e.AddSectionPlane(op, {0, 0, 0}, {inf, 0, 0}, "", "")); }, plane},
      {"tiny direction", [&](Entities& e, ModelOperation& op) { return drop(e.AddGuide(op, {0, 0, 0}, {1e-13, 0, 0})); }, guide},
      {"infinite guide", [&](Entities& e, ModelOperation& op) { return drop(e.AddGuide(op, {inf, 0, 0}, {0, 0, 0})); }, guide},
      {"empty text", [&](Entities& e, ModelOperation& op) { return drop(e.AddText(op, "", {0, 0, 0}, {1, 0, 0}, style)); }, text},
      {"size 3.9", [&](Entities& e, ModelOperation& op) { return drop(e.AddText(op, "a", {0, 0, 0}, {1, 0, 0}, small)); }, text},
      {"alpha", [&](Entities& e, ModelOperation& op) { return drop(e.AddText(op, "a", {0, 0, 0}, {1, 0, 0}, translucent)); }, text},
      {"red", [&](Entities& e, ModelOperation& op) { return drop(e.AddText(op, "a", {0, 0, 0}, {1, 0, 0}, red)); }, text},
      {"screen position", [&](Entities& e, ModelOperation& op) { return drop(e.AddScreenText(op, "a", {inf, 0}, style)); }, screen},
      {"equal ends", [&](Entities& e, ModelOperation& op) { return drop(e.AddLinearDimension(op, {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, "")); }, dimension},
      {"retired context", [&](Entities&, ModelOperation& op) { Entities gone(op.State(), 99); return drop(gone.AddGuide(op, {0, 0, 0}, {0, 0, 0})); }, guide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    Entities root = m.Root();
    const auto result = Step(m, [&](ModelOperation& op) { return c.edit(root, op); });
    ASSERT_FALSE(result.has_value());
    // The comparison with a whole OperationError covers the code as well as the text.
    EXPECT_EQ(result.error(), detail::OperationError(c.message));
    EXPECT_EQ(m.State().EntityCount(), 0u);
  }
}

}  // namespace
}  // namespace model::edit_testing
