// The value rules: strict UTF-8, the project camera rule and the arc checks with their
// tolerances.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "document/ProjectFormat.h"
#include "document/ProjectReader.h"
#include "document/project/support/RawProject.h"

namespace {

// Checks value rules by running tables of named good and bad inputs, with bad ones set just beyond
// a limit where the limit itself matters. The text and camera rules are called directly as
// predicates. The arc rules are reached through a whole read: ArcProject builds matching geometry,
// a callback may alter the arc record, and the encoded result goes to ReadProject. Comparing the
// exact error text shows which check refused the file, not merely that one did.
TEST(ProjectRules, StrictUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // The explicit length 3 keeps the zero byte and the b after it; built from the literal alone,
  // the string would end at a. The overlong forms spell values that fit in fewer bytes: C1 BF
  // would be U+007F, and E0 9F BF would be U+07FF, one below the lowest three-byte value.
  const Case kCases[] = {
      {"empty", "", true},
      {"ascii with a zero byte", std::string("a\0b", 3), true},
      {"two bytes", "\xC3\xA9", true},
      {"three bytes", "\xE2\x9C\x93", true},
      {"four bytes, highest", "\xF4\x8F\xBF\xBF", true},
      {"lowest three-byte", "\xE0\xA0\x80", true},
      {"overlong two bytes", "\xC1\xBF", false},
      {"overlong three bytes", "\xE0\x9F\xBF", false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead F5", "\xF5\x80\x80\x80", false},
      {"lone continuation", "\x80", false},
      {"cut short", "\xE2\x9C", false},
      {"bad continuation", "\xC3\x28", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(document::IsValidUtf8(c.bytes.data(), c.bytes.size()), c.valid);
  }
}

TEST(ProjectRules, ProjectCamera) {
  struct Case {
    const char* name;
    model::Camera camera;
    bool valid;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The two short views bracket the least accepted length between 1e-11 and 1e-9. With 1e200 each
  // coordinate is finite, but its square, 1e400, exceeds the range of a double.
  const Case kCases[] = {
      {"ordinary", model::Camera({0, -5, 1}, {0, 0, 0}, {0, 0, 1}, true, 45), true},
      {"up along the view", model::Camera({0, 0, 5}, {0, 0, 0}, {0, 0, 1}, true, 45), false},
      {"eye at the target", model::Camera({1, 2, 3}, {1, 2, 3}, {0, 0, 1}, true, 45), false},
      {"zero up", model::Camera({0, -5, 0}, {0, 0, 0}, {0, 0, 0}, true, 45), false},
      {"view 1e-11 long", model::Camera({0, 0, 0}, {1e-11, 0, 0}, {0, 0, 1}, true, 45), false},
      {"view 1e-9 long", model::Camera({0, 0, 0}, {1e-9, 0, 0}, {0, 0, 1}, true, 45), true},
      {"squared length overflows", model::Camera({0, 0, 0}, {1e200, 0, 0}, {0, 0, 1}, true, 45), false},
      {"infinite eye", model::Camera({inf, 0, 0}, {0, 0, 0}, {0, 0, 1}, true, 45), false},
      {"field of view 180", model::Camera({0, -5, 1}, {0, 0, 0}, {0, 0, 1}, true, 180), false},
      {"field of view 0", model::Camera({0, -5, 1}, {0, 0, 0}, {0, 0, 1}, false, 0), false},
      {"field of view 179.9", model::Camera({0, -5, 1}, {0, 0, 0}, {0, 0, 1}, false, 179.9), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(document::IsValidProjectCamera(c.camera), c.valid);
  }
}

/// A context whose edges run along a circle of `radius` about the origin in the xy plane,
/// from angle 0 in `count` steps of `step`, with one arc record over them.
projecttest::RawProject ArcProject(double radius, int count, double step,
                                   const std::function<void(projecttest::RawArc&)>& edit) {
  projecttest::RawProject p;
  projecttest::RawContext& c = p.root;
  c.vertices.clear();
  c.edges.clear();
  c.loops.clear();
  c.faces.clear();
  // One more vertex than edges: a count of 4 gives vertices 0 to 4 and edges 0-1 up to 3-4.
  for (int i = 0; i <= count; ++i) {
    c.vertices.push_back({radius * std::cos(i * step), radius * std::sin(i * step), 0});
  }
  projecttest::RawArc arc;
  for (int i = 0; i < count; ++i) {
    c.edges.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1), -1, {}});
    arc.edges.push_back(static_cast<std::uint32_t>(i));
  }
  arc.radius = radius;
  arc.start = 0;
  arc.end = count * step;
  // The edit runs after the vertices are placed, so a changed radius or angle disagrees with them,
  // and before push_back copies the record, or the change would be lost.
  edit(arc);
  c.arcs.push_back(arc);
  return p;
}

TEST(ProjectRules, ArcChecks) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* name;
    double radius;
    std::function<void(projecttest::RawArc&)> edit;
    const char* message;  // null: the file opens
  };
  // The tilted axis still has unit length (0.81 + 0.19 = 1), so its lean is what gets refused. An
  // excess of 2e-6 fails at radius 0.5 while 5e-4 passes at radius 1000, so the tolerance grows
  // with size. The short end angle leaves the vertices on the circle and moves only the end, by
  // about 0.005.
  const Case kCases[] = {
      {"sound", 0.5, [](auto&) {}, nullptr},
      {"zero radius", 0.5, [](auto& a) { a.radius = 0; }, "Project contains invalid arc geometry"},
      {"NaN end angle", 0.5, [](auto& a) { a.end = std::nan(""); },
       "Project contains invalid arc geometry"},
      {"normal not unit", 0.5, [](auto& a) { a.normal = {0, 0, 1.01}; },
       "Project contains an invalid analytic arc frame or angle range"},
      {"axis not in the plane", 0.5, [](auto& a) { a.xAxis = {0.9, 0, 0.43588989435406733}; },
       "Project contains an invalid analytic arc frame or angle range"},
      {"equal angles", 0.5, [](auto& a) { a.end = a.start; },
       "Project contains an invalid analytic arc frame or angle range"},
      {"radius 0.5 off by 2e-6", 0.5, [](auto& a) { a.radius += 2e-6; },
       "Project arc vertices do not match its analytic circle"},
      {"radius 0.5 off by 5e-7", 0.5, [](auto& a) { a.radius += 5e-7; }, nullptr},
      {"radius 1000 off by 5e-4", 1000, [](auto& a) { a.radius += 5e-4; }, nullptr},
      {"end angle short", 0.5, [&](auto& a) { a.end -= 0.01; },
       "Project arc endpoints do not match its analytic angles"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto read = document::ReadProject(projecttest::Encode(ArcProject(c.radius, 4, pi / 8, c.edit)));
    if (c.message == nullptr) {
      EXPECT_TRUE(read) << read.error();
    } else {
      // Stops the test here, because there is no error to read from a successful result.
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.message);
    }
  }
}

TEST(ProjectRules, CircleSpanningLessThanAFullTurn) {
  // The first and last vertices coincide, but the angles span 2π − 2e-6.
  auto project = ArcProject(1.0, 8, std::numbers::pi / 4, [](projecttest::RawArc& a) {
    a.circle = true;
    a.end = 2 * std::numbers::pi - 2e-6;
  });
  // The ninth vertex, at angle 2π, repeats the first up to rounding. Once it is gone, index 8 is
  // out of range, so the last edge must close on vertex 0.
  project.root.vertices.pop_back();
  project.root.edges.back().end = 0;
  const auto read = document::ReadProject(projecttest::Encode(project));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Project arc endpoints do not match its analytic angles");
}

}  // namespace
