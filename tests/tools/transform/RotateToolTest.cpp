// The Rotate tool driven through its slots as the session drives it: the clicks that place the
// center, the reference and the angle; typed angles and slopes; copies and copy arrays that
// amend one undo step; angle snapping, the protractor's colour and size, the axis drag and the
// lock keys; what a click takes when nothing is selected; the grip rotation; and the guards of
// copy arrays and of a selection refused after a commit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "tools/CopyArray.h"
#include "tools/RotateTool.h"
#include "tools/transform/TransformSupport.h"

namespace tools {
namespace {

using namespace transform_testing;

// Converts degrees to radians: the tool reports and reads degrees, while std::cos, std::sin and
// Affine::RotationAbout take radians.
constexpr double kDegree = std::numbers::pi / 180.0;
const P3 kCenter{-6, -6, 0};
const P3 kGroupOrigin{6, -8, 0};

// Degrees run counterclockwise from +x, seen from above. ToAngleStep puts the reference on the +x
// side, so a pointer at Around(center, r, a) should make the tool report a, apart from snapping.
P3 Around(const P3& center, double radius, double degrees) {
  return center + V3{std::cos(degrees * kDegree), std::sin(degrees * kDegree), 0} * radius;
}

void ExpectNear(const P3& a, const P3& b, double tolerance = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

struct RotateRig {
  TransformScene s;
  RotateTool tool;

  // Runs one tool event and then updates the view's scene. Without the CatchUp, the next event
  // would pick against the geometry from before a commit.
  ToolAnswer Event(const std::function<ToolAnswer(const ToolContext&)>& event) {
    const ToolAnswer answer = event(s.Context());
    s.CatchUp();
    return answer;
  }
  ToolAnswer Move(Pixel at, Modifiers modifiers = 0) {
    return Event([&](const ToolContext& c) { return tool.OnPointerMove(c, modifiers, at); });
  }
  ToolAnswer Press(Pixel at) {
    return Event([&](const ToolContext& c) { return tool.OnLeftButtonDown(c, 0, at); });
  }
  ToolAnswer Release(Pixel at) {
    return Event([&](const ToolContext& c) { return tool.OnLeftButtonUp(c, 0, at); });
  }
  // The answer is that of the release, where a click's commit shows up. Press and release share
  // one pixel, so this never counts as a drag from the center.
  ToolAnswer Click(Pixel at) {
    EXPECT_TRUE(Move(at).has_value());
    EXPECT_TRUE(Press(at).has_value());
    return Release(at);
  }
  ToolAnswer ClickAt(const P3& p) { return Click(s.ScreenOf(p)); }
  ToolAnswer Key(ToolKey key, bool repeat = false) {
    return Event([&](const ToolContext& c) { return tool.OnKeyDown(c, key, repeat, 0); });
  }
  // Returns the answer to the last character only; an empty text gives a default result without
  // any event reaching the tool.
  ToolAnswer Type(std::string_view text) {
    ToolAnswer answer = ToolResult{};
    for (const char c : text) {
      answer =
          Event([&](const ToolContext& context) { return tool.OnCharacter(context, static_cast<unsigned char>(c)); });
    }
    return answer;
  }
  ToolAnswer TypeAndEnter(std::string_view text) {
    EXPECT_TRUE(Type(text).has_value());
    return Key(ToolKey::Enter);
  }
  void Draw() {
    // The overlay is cleared first, so that what is found in it afterwards comes from this one
    // draw.
    s.view.ResetOverlay();
    tool.Draw(s.Context());
  }

  /// Center at `center`, reference to its +x side: the tool waits for the angle. Returns the
  /// center the tool placed.
  P3 ToAngleStep(const P3& center = kCenter) {
    EXPECT_TRUE(ClickAt(center).has_value());
    EXPECT_EQ(tool.CurrentStep(), RotateTool::Step::Reference);
    EXPECT_TRUE(tool.Center().has_value());
    // The function returns a value, so it can't use ASSERT, which returns void. A missing center
    // is recorded as a failure above, and value_or avoids reading an empty optional.
    const P3 placed = tool.Center().value_or(P3{});
    EXPECT_TRUE(ClickAt(center + V3{2, 0, 0}).has_value());
    EXPECT_EQ(tool.CurrentStep(), RotateTool::Step::Angle);
    return placed;
  }

  P3 GroupOrigin() const { return s.group.Transformation().Origin(); }
};

/// The world origin of a group copy.
P3 OriginOf(const model::DrawingElement& element) {
  // Builds the group again from the element's own state and id, as the copies are handed out as
  // plain drawing elements.
  return model::Group(element.State(), element.Id()).Transformation().Origin();
}

TEST(RotateTool, ClickedRotationThenATypedAngleIsOneUndoStepThatUndoRestoresExactly) {
  RotateRig r;
  r.s.Select({r.s.group});
  const std::uint64_t tableEnd = r.s.TableEnd();
  const std::string before = r.s.Dump();
  const P3 center = r.ToAngleStep();
  ExpectNear(center, kCenter, 1e-6);
  ASSERT_TRUE(r.Move(r.s.ScreenOf(Around(center, 2, 90))).has_value());
  EXPECT_NEAR(r.tool.Angle(), 90.0, 1e-6);
  const ToolAnswer committed = r.ClickAt(Around(center, 2, 90));
  ASSERT_TRUE(committed.has_value()) << committed.error().message;
  EXPECT_TRUE(committed->changeSet.has_value());
  EXPECT_EQ(r.tool.CurrentStep(), RotateTool::Step::Adjust);
  EXPECT_EQ(r.s.model.GetUndoCount(), 1u);
  EXPECT_EQ(r.s.model.GetUndoName(), "Rotate");
  // Uses the angle the tool measured instead of 90: the pointer passes through a pixel, so the
  // committed angle is only known to be near 90.
  const Affine quarter = Affine::RotationAbout(center, {0, 0, 1}, r.tool.Angle() * kDegree);
  ExpectNear(r.GroupOrigin(), quarter.ApplyPoint(kGroupOrigin));

  // After the commit, a typed angle replaces the clicked one instead of adding to it: the group
  // ends at 60 degrees from its start, not 150, and the undo count stays at 1.
  const ToolAnswer adjusted = r.TypeAndEnter("60");
  ASSERT_TRUE(adjusted.has_value()) << adjusted.error().message;
  EXPECT_TRUE(adjusted->changeSet.has_value());
  EXPECT_EQ(r.s.model.GetUndoCount(), 1u);
  EXPECT_EQ(r.tool.ValueText(), "60.00°");
  const Affine sixty = Affine::RotationAbout(center, {0, 0, 1}, 60 * kDegree);
  ExpectNear(r.GroupOrigin(), sixty.ApplyPoint(kGroupOrigin));
  const Affine turned = r.s.group.Transformation();
  // The origin alone would not show whether the group itself turned or merely travelled along the
  // arc, so its x axis is compared too.
  ExpectNear(AsPoint(turned.x_axis), AsPoint(sixty.x_axis));
  model::topology_testing::ExpectValid(*r.s.model.State());

  ASSERT_TRUE(r.s.model.Undo().has_value());
  EXPECT_EQ(r.s.DumpTo(tableEnd), before);
}

// The first copy is at 30 degrees. "x3" repeats that step to 30, 60, 90; "/3" divides it into 10,
// 20, 30. With 80%, each copy is scaled from the one before: 0.8, 0.64, 0.512.
TEST(RotateTool, CopyArraysReplaceTheCopiesInTheSameStepAndBecomeTheSelection) {
  const struct {
    const char* text;
    std::vector<double> degrees;
    std::vector<double> scales;
  } cases[] = {
      {"x3", {30, 60, 90}, {1, 1, 1}},
      {"/3", {10, 20, 30}, {1, 1, 1}},
      {"x3 80%", {30, 60, 90}, {0.8, 0.64, 0.512}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RotateRig r;
    r.s.Select({r.s.group});
    const std::uint64_t tableEnd = r.s.TableEnd();
    const std::string before = r.s.Dump();
    ASSERT_TRUE(r.Key(ToolKey::Ctrl).has_value());
    ASSERT_TRUE(r.tool.IsCopyMode());
    const P3 center = r.ToAngleStep();
    const ToolAnswer first = r.TypeAndEnter("30");
    ASSERT_TRUE(first.has_value()) << first.error().message;
    ASSERT_TRUE(first->changeSet.has_value());
    EXPECT_EQ(r.s.model.GetUndoName(), "Rotate Copy");
    ASSERT_EQ(r.tool.LastCopies().size(), 1u);
    EXPECT_EQ(r.tool.Guidance().prompt, "Type a count to add copies.");

    ASSERT_TRUE(r.Type(c.text).has_value());
    EXPECT_EQ(r.tool.ValueBox().label, "Copies");
    const ToolAnswer arrayed = r.Key(ToolKey::Enter);
    ASSERT_TRUE(arrayed.has_value()) << arrayed.error().message;
    ASSERT_TRUE(arrayed->changeSet.has_value());
    // The array amends the first copy's step, so a single undo below takes away all the copies.
    EXPECT_EQ(r.s.model.GetUndoCount(), 1u);
    ExpectNear(r.GroupOrigin(), kGroupOrigin, 0.0);  // the original stays
    const std::vector<model::DrawingElement>& copies = r.tool.LastCopies();
    ASSERT_EQ(copies.size(), c.degrees.size());
    ASSERT_EQ(r.s.selection.Elements().size(), copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(r.s.selection.Elements()[i] == copies[i]);
      // Reads from right to left: place the group at its origin, scale about the center, then
      // rotate about the center. Because the scaling is also about the center, copies shrink
      // towards it as they turn, so the second copy of "x3 80%" stands at 0.64 of the original
      // distance.
      const Affine expected = Affine::RotationAbout(center, {0, 0, 1}, c.degrees[i] * kDegree) *
                              ScaleAbout(center, c.scales[i]) * Affine::Translation(kGroupOrigin.AsVector());
      ExpectNear(OriginOf(copies[i]), expected.Origin());
      const Affine placed = model::Group(copies[i].State(), copies[i].Id()).Transformation();
      // A rotation keeps lengths, so the length of the x axis is the scale alone.
      EXPECT_NEAR(cgmath::Length(placed.x_axis), c.scales[i], 1e-12);
    }
    model::topology_testing::ExpectValid(*r.s.model.State());
    ASSERT_TRUE(r.s.model.Undo().has_value());
    EXPECT_EQ(r.s.DumpTo(tableEnd), before);
  }
}

// The typed sign is relative to the drag: after a drag to -30, "45" gives -45 and "-45" gives 45.
// A slope is the arctangent of rise over run, so "1:2" gives about 26.565 and "1:0" gives 90,
// while "0:0" has no direction and is refused. 360000 is still accepted and 360000.1 is not.
TEST(RotateTool, TypedAnglesAndSlopesKeepTheSignInForceAndRefuseTheRest) {
  constexpr std::string_view kRefused = "Enter a finite decimal angle in degrees or a rise:run slope.";
  const struct {
    double dragged;
    const char* text;
    std::optional<double> angle;  // none: refused
    // When false, only the angle shown while typing is checked and Enter is not pressed. For
    // refused texts the flag is not read.
    bool commit;
  } cases[] = {
      {-30, "45", -45, true},
      {-30, "-45", 45, true},
      {30, "1:2", 26.565051177077986, true},
      {30, "-1:2", -26.565051177077986, true},
      {30, "1:0", 90, false},
      {30, "0:0", std::nullopt, true},
      {30, "1:", std::nullopt, true},
      {30, "360000.1", std::nullopt, true},
      {30, "360000", 360000, false},
      {30, "+45", 45, false},
      {30, "++45", std::nullopt, true},
      {30, "+-45", std::nullopt, true},
      {30, "1e1", 10, false},
      {30, "540", 540, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RotateRig r;
    r.s.Select({r.s.group});
    const P3 center = r.ToAngleStep();
    ASSERT_TRUE(r.Move(r.s.ScreenOf(Around(center, 2, c.dragged))).has_value());
    // Asserted before typing, because the sign of the dragged angle decides the sign of the typed
    // one.
    ASSERT_NEAR(r.tool.Angle(), c.dragged, 1e-9);
    ASSERT_TRUE(r.Type(c.text).has_value());
    const ValueBoxState box = r.tool.ValueBox();
    if (!c.angle) {
      EXPECT_EQ(box.state, ValueBoxState::kRefused);
      EXPECT_EQ(box.message, "Not an angle or slope");
      EXPECT_EQ(r.tool.Guidance().prompt, "Click the end angle.");  // not replaced while invalid
      // Refusing is not an error: the answer has a value but no change set, and the typed text
      // stays in the box next to the message.
      const ToolAnswer entered = r.Key(ToolKey::Enter);
      ASSERT_TRUE(entered.has_value());
      EXPECT_FALSE(entered->changeSet.has_value());
      EXPECT_EQ(r.tool.Message(), kRefused);
      EXPECT_EQ(r.tool.ValueText(), c.text);
      EXPECT_EQ(r.s.model.GetUndoCount(), 0u);
      continue;
    }
    EXPECT_EQ(box.state, ValueBoxState::kTyping);
    // The typed angle is in force before Enter, so the preview already follows it.
    EXPECT_NEAR(r.tool.Angle(), *c.angle, 1e-9);
    if (!c.commit) continue;
    const ToolAnswer entered = r.Key(ToolKey::Enter);
    ASSERT_TRUE(entered.has_value()) << entered.error().message;
    EXPECT_TRUE(entered->changeSet.has_value());
    // The tool keeps 540 as typed, but the geometry depends only on the angle modulo 360. Here
    // std::remainder gives -180, since 1.5 turns round to the even 2, and that is the same
    // rotation as 180.
    const Affine rotation = Affine::RotationAbout(center, {0, 0, 1}, std::remainder(*c.angle, 360.0) * kDegree);
    ExpectNear(r.GroupOrigin(), rotation.ApplyPoint(kGroupOrigin));
  }
}

TEST(RotateTool, AZeroAngleRotatesNothingButCopiesInPlace) {
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy);
    RotateRig r;
    r.s.Select({r.s.group});
    if (copy) ASSERT_TRUE(r.Key(ToolKey::Ctrl).has_value());
    r.ToAngleStep();
    const ToolAnswer entered = r.TypeAndEnter("0");
    ASSERT_TRUE(entered.has_value());
    // A zero rotation has nothing to commit, so a plain rotate stays at the Angle step. In copy
    // mode it does change the model: the copy lands exactly on the original, and the tool goes on
    // to Adjust.
    EXPECT_EQ(entered->changeSet.has_value(), copy);
    EXPECT_EQ(r.tool.CurrentStep(), copy ? RotateTool::Step::Adjust : RotateTool::Step::Angle);
    EXPECT_EQ(r.s.model.GetUndoCount(), copy ? 1u : 0u);
    if (copy) {
      ASSERT_EQ(r.tool.LastCopies().size(), 1u);
      ExpectNear(OriginOf(r.tool.LastCopies()[0]), kGroupOrigin);
    }
  }
}

// Both distances matter. At 1.2 radii, 44 is one degree from 45 and snaps, while 41 is four
// degrees away and does not. At 1.45 radii, 46.5 still snaps; at 1.6 radii even 44 stays free.
TEST(RotateTool, AnglesSnapToFifteenDegreesOnlyNearTheProtractor) {
  const struct {
    double radius;  // in protractor radii
    double degrees;
    double expected;
  } cases[] = {{1.2, 44, 45}, {1.2, 41, 41}, {1.2, -133, -135}, {1.45, 46.5, 45}, {1.6, 44, 44}, {3, 44, 44}};
  // Seen from above, the pointer heading for the view's middle would meet the blue axis
  // through the center; these directions stay clear of it.
  const P3 center{-6, 6, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.radius << " radii at " << c.degrees);
    RotateRig r;
    r.s.Select({r.s.group});
    ASSERT_NEAR(cgmath::Length(r.ToAngleStep(center) - center), 0.0, 1e-6);
    // The radius in model units depends on the view, so it is read from the tool once the center
    // is placed and used as the unit for the pointer's distance.
    const double unit = r.tool.ProtractorRadius(r.s.view);
    ASSERT_TRUE(r.Move(r.s.ScreenOf(Around(center, c.radius * unit, c.degrees))).has_value());
    // A snapped angle must be exact, hence tolerance 0 for multiples of 15. A free angle comes
    // from a pixel and may be off by up to 0.05 degrees.
    EXPECT_NEAR(r.tool.Angle(), c.expected, c.expected == std::round(c.expected / 15) * 15 ? 0.0 : 0.05);
  }
}

/// The protractor circle: the 73-point strip of the overlay.
const viewport::OverlayPrimitive* Circle(const viewport::View& view) {
  // Overlay items carry no name here, so the circle is recognised by its kind and point count. The
  // result points into the view's overlay and must be used before the next Draw resets it; it is
  // null when no circle was drawn.
  for (const viewport::OverlayItem& item : view.OverlayItems()) {
    const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item);
    if (primitive && primitive->kind == viewport::OverlayPrimitiveKind::LineStrip && primitive->points.size() == 73) {
      return primitive;
    }
  }
  return nullptr;
}

TEST(RotateTool, TheProtractorTakesTheColourOfTheAxisItTurnsAbout) {
  // Sine and cosine of one degree make a unit axis tilted by one degree from blue. That is already
  // too far to count as the blue axis, so the protractor takes its other colour.
  const double off = std::sin(kDegree);
  const struct {
    const char* name;
    V3 axis;
    viewport::Rgba color;
  } cases[] = {
      {"blue", {0, 0, 1}, {0.1f, 0.25f, 0.9f, 1.0f}},
      {"red", {1, 0, 0}, {0.85f, 0.1f, 0.1f, 1.0f}},
      {"green, reversed", {0, -1, 0}, {0.1f, 0.65f, 0.15f, 1.0f}},
      {"one degree off blue", {off, 0, std::cos(kDegree)}, {0.7f, 0.2f, 0.7f, 1.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RotateRig r;
    r.s.Select({r.s.group});
    // A cross product with the axis is perpendicular to it, so the start never lies on the axis.
    // For blue it is (-0.4, 0.3, 0) from the center.
    const P3 start = kCenter + cgmath::Cross(c.axis, V3{0.3, 0.4, 0.5});
    const auto begun = r.tool.BeginGripRotation(r.s.Context(), kCenter, c.axis, start, r.s.ScreenOf(kCenter));
    // Two checks in one: the call must not fail, and the bool it returns must say that the
    // rotation began.
    ASSERT_TRUE(begun.has_value() && *begun);
    r.Draw();
    const viewport::OverlayPrimitive* circle = Circle(r.s.view);
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->color, c.color);
    const double radius = r.tool.ProtractorRadius(r.s.view);
    for (const P3& p : circle->points) {
      // Together the two checks define the circle: each point is one radius from the center and
      // lies in the plane through it perpendicular to the axis.
      EXPECT_NEAR(cgmath::Length(p - kCenter), radius, 1e-9);
      EXPECT_NEAR(cgmath::Dot(p - kCenter, c.axis), 0.0, 1e-9);
    }
  }
}

TEST(RotateTool, TheProtractorShowsSixtyPixelsAtItsCenter) {
  RotateRig r;
  // From 10 units above with a 90 degree view angle, the camera sees 2 * 10 * tan(45°) = 20 units
  // over 600 pixels. That is 30 pixels per unit, so 60 pixels are 2 units.
  r.s.view.Camera() = model::Camera({-6, -6, 10}, kCenter, {0, 1, 0}, true, 90.0);
  r.s.view.SetSize({600, 600}, {600, 600}, 1.0f);
  r.s.Select({r.s.group});
  ASSERT_TRUE(r.ClickAt(kCenter).has_value());
  ASSERT_TRUE(r.tool.Center().has_value());
  EXPECT_NEAR(r.tool.ProtractorRadius(r.s.view), 2.0, 1e-9);
  r.Draw();
  const viewport::OverlayPrimitive* circle = Circle(r.s.view);
  ASSERT_NE(circle, nullptr);
  EXPECT_NEAR(cgmath::Length(circle->points[0] - *r.tool.Center()), 2.0, 1e-9);
}

TEST(RotateTool, ADragFromTheCenterSwingsTheAxisOnlyPastFourPixels) {
  const struct {
    float pixels;
    bool swings;
  } cases[] = {{5, true}, {4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixels);
    RotateRig r;
    r.s.Select({r.s.group});
    const Pixel press = r.s.ScreenOf(kCenter);
    const Pixel to{press.x + c.pixels, press.y};
    ASSERT_TRUE(r.Move(press).has_value());
    ASSERT_TRUE(r.Press(press).has_value());
    ASSERT_TRUE(r.Move(to).has_value());
    ASSERT_TRUE(r.Release(to).has_value());
    // With or without a swing, the release places the center and moves on to the reference. Only
    // the axis differs: a drag to the right turns it to +x, a shorter one leaves it at blue.
    EXPECT_EQ(r.tool.CurrentStep(), RotateTool::Step::Reference);
    if (c.swings) {
      EXPECT_NEAR(r.tool.Axis().x, 1.0, 1e-6);
    } else {
      EXPECT_EQ(r.tool.Axis(), (V3{0, 0, 1}));
    }
  }
}

TEST(RotateTool, ArrowsLockAndUnlockAxesAndCtrlTogglesCopyOutsideAdjust) {
  RotateRig r;
  r.s.Select({r.s.group});
  ASSERT_TRUE(r.Move(r.s.ScreenOf(kCenter)).has_value());
  ASSERT_TRUE(r.Key(ToolKey::Up)->handled);
  EXPECT_EQ(r.tool.LockedAxis(), (V3{0, 0, 1}));
  // The same arrow pressed again releases its lock, while a different arrow replaces it.
  ASSERT_TRUE(r.Key(ToolKey::Up)->handled);
  EXPECT_FALSE(r.tool.LockedAxis().has_value());
  ASSERT_TRUE(r.Key(ToolKey::Right)->handled);
  EXPECT_EQ(r.tool.LockedAxis(), (V3{1, 0, 0}));
  EXPECT_EQ(r.tool.Axis(), (V3{1, 0, 0}));
  ASSERT_TRUE(r.Key(ToolKey::Down)->handled);  // locks the axis shown, replacing the red lock
  EXPECT_EQ(r.tool.LockedAxis(), (V3{1, 0, 0}));
  ASSERT_TRUE(r.Key(ToolKey::Down)->handled);
  EXPECT_FALSE(r.tool.LockedAxis().has_value());

  ASSERT_TRUE(r.Key(ToolKey::Ctrl)->handled);
  EXPECT_TRUE(r.tool.IsCopyMode());
  ASSERT_TRUE(r.Key(ToolKey::Ctrl)->handled);
  EXPECT_FALSE(r.tool.IsCopyMode());
  r.ToAngleStep();
  EXPECT_FALSE(r.Key(ToolKey::Up)->handled);  // no locks once the center is placed
  ASSERT_TRUE(r.TypeAndEnter("30")->changeSet.has_value());
  // In Adjust the copy or move is already committed, so Ctrl is left unhandled and copy mode stays
  // off.
  EXPECT_FALSE(r.Key(ToolKey::Ctrl)->handled);
  EXPECT_FALSE(r.tool.IsCopyMode());
}

TEST(RotateTool, WithNothingSelectedAClickTakesTheObjectInsideTheEditContext) {
  RotateRig r;
  const P3 onGroupFace{6.5, -7.5, 0};
  // With nothing selected, this one click does two jobs: it selects the group and places the
  // center. The next click is therefore already the reference.
  const ToolAnswer pressed = r.Click(r.s.ScreenOf(onGroupFace));
  ASSERT_TRUE(pressed.has_value()) << pressed.error().message;
  ASSERT_EQ(r.s.selection.Elements().size(), 1u);
  EXPECT_TRUE(r.s.selection.Elements()[0] == r.s.group);
  ASSERT_TRUE(r.ClickAt(onGroupFace + V3{2, 0, 0}).has_value());
  ASSERT_TRUE(r.TypeAndEnter("90")->changeSet.has_value());
  EXPECT_NE(r.GroupOrigin(), kGroupOrigin);

  // Inside the open group, the root square lies outside the edit context: nothing to take.
  RotateRig inside;
  inside.s.EditIn(inside.s.inGroup);
  // A click that finds nothing is not an error. The answer has a value, the prompt becomes a
  // message, and the tool stays at Center, ready for another try.
  const ToolAnswer outside = inside.Click(inside.s.ScreenOf({1, 1, 0}));
  ASSERT_TRUE(outside.has_value()) << outside.error().message;
  EXPECT_TRUE(inside.s.selection.Elements().empty());
  EXPECT_EQ(inside.tool.Guidance().prompt, "Select geometry or click an object to rotate.");
  EXPECT_TRUE(inside.tool.Guidance().promptIsMessage);
  EXPECT_EQ(inside.tool.CurrentStep(), RotateTool::Step::Center);
}

// A start straight along the axis, such as (0, 0, 3) from the center, gives no direction to
// measure the angle from. The valid case has an axis of length 2, so callers need not normalise
// it. A refusal is the value false, not an error.
TEST(RotateTool, GripRotationsStartOnlyWithAnAxisAndAStartOffIt) {
  const struct {
    const char* name;
    V3 axis;
    P3 start;
    bool select;
    bool begins;
  } cases[] = {
      {"zero axis", {0, 0, 0}, kCenter + V3{1, 0, 0}, true, false},
      {"start on the axis", {0, 0, 1}, kCenter + V3{0, 0, 3}, true, false},
      {"nothing selected", {0, 0, 1}, kCenter + V3{1, 0, 0}, false, false},
      {"valid", {0, 0, 2}, kCenter + V3{1, 0, 0}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RotateRig r;
    if (c.select) r.s.Select({r.s.group});
    const auto begun = r.tool.BeginGripRotation(r.s.Context(), kCenter, c.axis, c.start, r.s.ScreenOf(kCenter));
    ASSERT_TRUE(begun.has_value());
    EXPECT_EQ(*begun, c.begins);
    EXPECT_EQ(r.tool.IsEngaged(), c.begins);
    if (!c.begins) continue;
    EXPECT_EQ(r.tool.CurrentStep(), RotateTool::Step::Angle);
    EXPECT_EQ(r.tool.Guidance().prompt, "Drag to rotate; release to finish.");
    const Pixel far = r.s.ScreenOf(Around(kCenter, 4, 90));
    ASSERT_TRUE(r.Move(far).has_value());
    // No press is sent: the grip rotation begins as a drag, so a move and the release are enough
    // to commit and finish it.
    const ToolAnswer released = r.Release(far);
    ASSERT_TRUE(released.has_value()) << released.error().message;
    EXPECT_TRUE(released->changeSet.has_value());
    EXPECT_TRUE(r.tool.IsFinished());
    const Affine quarter = Affine::RotationAbout(kCenter, {0, 0, 1}, 90 * kDegree);
    ExpectNear(r.GroupOrigin(), quarter.ApplyPoint(kGroupOrigin), 1e-6);
  }
}

TEST(RotateTool, AnUndoAfterTheCommitResetsTheToolAtItsNextEvent) {
  RotateRig r;
  r.s.Select({r.s.group});
  r.ToAngleStep();
  ASSERT_TRUE(r.TypeAndEnter("45")->changeSet.has_value());
  // The undo goes straight to the model, behind the tool's back. The tool notices at its next
  // event and drops the step it would have amended, so the typed 3 is not handled and creates no
  // new step.
  ASSERT_TRUE(r.s.model.Undo().has_value());
  r.s.CatchUp();
  const ToolAnswer typed = r.Type("3");
  ASSERT_TRUE(typed.has_value());
  EXPECT_FALSE(typed->handled);
  EXPECT_EQ(r.tool.CurrentStep(), RotateTool::Step::Center);
  EXPECT_EQ(r.s.model.GetUndoCount(), 0u);
}

/// A model of `count` instances of one short edge in a column, all selected. (Copies of loose
/// edges are merged with the context, which costs far more than the guard needs here.)
struct Instances {
  // The root path and the selection are made from the model, which is why model is declared before
  // them below.
  explicit Instances(int count) : model(Build(count)), root(*model::InstancePath::Root(model)), selection(root) {
    view.Camera() = model::Camera({0, 0, 20}, {0, 0, 0}, {0, 1, 0}, true, 60.0);
    view.SetSize({800, 800}, {800, 800}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    (void)model.TakeChanges();
    EXPECT_TRUE(selection.Apply(model.RootContext().Elements(), model::SelectionMode::Replace).has_value());
  }
  static model::Model Build(int count) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities top = b.RootContext();
    const model::ComponentDefinition part = b.AddDefinition("part", {});
    b.AddEdge(part.Entities(), b.AddVertex(part.Entities(), {0, 0, 0}), b.AddVertex(part.Entities(), {0.5, 0, 0}),
              std::nullopt, {});
    // All instances share one definition, so each adds a single element to the root. They spread
    // over y from -2 to just under 2, with 4.0 keeping the division from being done in integers,
    // and at x = 1 they stay clear of the clicked points.
    for (int i = 0; i < count; ++i) {
      b.AddComponentInstance(top, "", part, Affine::Translation({1, -2 + 4.0 * i / count, 0}), std::nullopt,
                             model::Visibility::Visible);
    }
    return std::move(*b.Finish());
  }
  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, root}}; }
  void CatchUp() {
    std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    if (!changes) return;
    auto next = view.PrepareQueryScene(model, &*changes);
    ASSERT_TRUE(next.has_value());
    view.InstallQueryScene(std::move(*next));
  }
  ToolAnswer Event(RotateTool& tool, const std::function<ToolAnswer(const ToolContext&)>& event) {
    ToolAnswer answer = event(Context());
    CatchUp();
    return answer;
  }

  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;
};

std::uint64_t OverlayPointCount(const viewport::View& view) {
  // Counts the points of primitives and of point items; other kinds of overlay items add nothing.
  std::uint64_t count = 0;
  for (const viewport::OverlayItem& item : view.OverlayItems()) {
    if (const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item)) count += primitive->points.size();
    if (const auto* points = std::get_if<viewport::OverlayPoints>(&item)) count += points->points.size();
  }
  return count;
}

TEST(RotateTool, ACopyArrayTooLargeForTheSelectionIsRefusedAndItsPreviewStaysInBudget) {
  // Each copy would add more elements than the bound allows for a thousand copies.
  const int instances = static_cast<int>(kCopyEntityBound / CopyArray::kMaxCopies) + 1;
  Instances m(instances);
  ASSERT_EQ(m.selection.Elements().size(), static_cast<std::size_t>(instances));
  RotateTool tool;
  const auto event = [&](const std::function<ToolAnswer(const ToolContext&)>& e) { return m.Event(tool, e); };
  const auto click = [&](const P3& p) {
    const Pixel at = *m.view.ProjectToScreen(p);
    EXPECT_TRUE(event([&](const ToolContext& c) { return tool.OnPointerMove(c, 0, at); }).has_value());
    EXPECT_TRUE(event([&](const ToolContext& c) { return tool.OnLeftButtonDown(c, 0, at); }).has_value());
    return event([&](const ToolContext& c) { return tool.OnLeftButtonUp(c, 0, at); });
  };
  const auto type = [&](std::string_view text) {
    for (const char ch : text) {
      EXPECT_TRUE(
          event([&](const ToolContext& c) { return tool.OnCharacter(c, static_cast<unsigned char>(ch)); }).has_value());
    }
    return event([&](const ToolContext& c) { return tool.OnKeyDown(c, ToolKey::Enter, false, 0); });
  };
  ASSERT_TRUE(event([&](const ToolContext& c) { return tool.OnKeyDown(c, ToolKey::Ctrl, false, 0); }).has_value());
  ASSERT_TRUE(click({-5, -5, 0}).has_value());
  ASSERT_TRUE(click({-3, -5, 0}).has_value());
  ASSERT_TRUE(type("30")->changeSet.has_value());
  // Taken after the first copy, which is allowed: the refused array must leave exactly this state,
  // with the first copies still in place.
  const std::uint64_t tableEnd = m.model.State()->EntityCount();
  const std::string afterFirst = model::edit_testing::ExactDump(*m.model.State());

  // Typed without Enter, so the array is only previewed while the overlay is drawn and counted.
  for (const char ch : std::string_view("x1000")) {
    ASSERT_TRUE(tool.OnCharacter(m.Context(), static_cast<unsigned char>(ch)).has_value());
  }
  EXPECT_EQ(tool.ValueBox().message, "→ 1000 copies");
  m.view.ResetOverlay();
  tool.Draw(m.Context());
  const std::uint64_t drawn = OverlayPointCount(m.view);
  EXPECT_LE(drawn, kCopyPreviewPointBudget + 1000);  // the protractor's few points besides
  // The budget trims the preview of a thousand copies but does not drop it: more must be drawn
  // than the targets' own preview point count.
  EXPECT_GT(drawn, tool.Targets().PreviewPointCount(true));

  const ToolAnswer refused = event([&](const ToolContext& c) { return tool.OnKeyDown(c, ToolKey::Enter, false, 0); });
  ASSERT_TRUE(refused.has_value()) << refused.error().message;
  EXPECT_FALSE(refused->changeSet.has_value());
  EXPECT_EQ(tool.Guidance().prompt, kTooManyCopiesMessage);
  EXPECT_EQ(model::edit_testing::ExactDump(*m.model.State(), tableEnd), afterFirst);
  EXPECT_EQ(m.model.GetUndoCount(), 1u);
  // LastCopies still holds the first copy of each instance, because the refusal neither removed
  // nor replaced them.
  EXPECT_EQ(tool.LastCopies().size(), static_cast<std::size_t>(instances));
}

}  // namespace
}  // namespace tools
