// Smooth normals: a cylinder's sides shade radially, a flipped facet keeps its own side,
// holes of either winding join alike, and lookups by handle and index agree.
#include <gtest/gtest.h>

#include <cmath>

#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "scene/FaceRenderVertices.h"
#include "scene/SmoothNormals.h"
#include "scene/support/SceneFixtures.h"

namespace scene::testing {
namespace {

constexpr int kSides = 24;

Point RingPoint(int i, double z) {
  const double a = 2.0 * M_PI * (i % kSides) / kSides;
  return {std::cos(a), std::sin(a), z};
}

Vector Radial(const Point& p) { return {p.x, p.y, 0.0}; }

/// A closed 24-sided cylinder; side `flipped` (if any) is wound inward.
model::Model Cylinder(int flipped) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  ShellWriter w(b, b.RootContext());
  for (int i = 0; i < kSides; ++i) {
    std::vector<Point> side = {RingPoint(i, 0), RingPoint(i + 1, 0), RingPoint(i + 1, 1), RingPoint(i, 1)};
    w.Polygon(i == flipped ? ShellWriter::Reversed(side) : side);
  }
  std::vector<Point> top, bottom;
  for (int i = 0; i < kSides; ++i) top.push_back(RingPoint(i, 1));
  for (int i = kSides; i > 0; --i) bottom.push_back(RingPoint(i, 0));
  w.Polygon(top);
  w.Polygon(bottom);
  auto built = b.Finish();
  EXPECT_TRUE(built) << built.error().message;
  return std::move(*built);
}

/// Sets the smooth flag on every edge of the root context that `pick` accepts.
void Smooth(model::Model& model, const std::function<bool(const model::Edge&)>& pick) {
  Edit(model, [&](model::ModelOperation& op) {
    for (const model::Edge& e : model.RootContext().Edges()) {
      if (pick(e)) ASSERT_TRUE(e.SetSmooth(op, true));
    }
  });
}

bool IsVertical(const model::Edge& e) {
  const Point a = e.Start().Position();
  const Point b = e.End().Position();
  return a.x == b.x && a.y == b.y;
}

struct Solved {
  std::vector<model::Face> faces;
  std::vector<FaceRenderVertices> render;
  SmoothNormals normals;
};

Solved Solve(const model::Entities& context, bool descending = false) {
  Solved s;
  s.faces = context.Faces();
  if (descending) std::reverse(s.faces.begin(), s.faces.end());
  for (const model::Face& f : s.faces) {
    auto r = BuildFaceRenderVertices(f);
    EXPECT_TRUE(r);
    s.normals.AddFace(f, r->normal);
    s.render.push_back(std::move(*r));
  }
  s.normals.Solve(context);
  return s;
}

void ExpectNear(const Vector& a, const Vector& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(SmoothNormals, CylinderSidesAreRadialAndFlippedFacetKeepsItsSide) {
  for (const int flipped : {-1, 5}) {
    SCOPED_TRACE(flipped);
    model::Model model = Cylinder(flipped);
    Smooth(model, IsVertical);
    const Solved s = Solve(model.RootContext());
    int sides = 0;
    for (std::uint32_t f = 0; f < s.faces.size(); ++f) {
      const Vector n = s.render[f].normal;
      const bool cap = std::abs(n.z) > 0.5;
      sides += cap ? 0 : 1;
      for (const Point& p : s.render[f].positions) {
        const Vector smooth = s.normals.NormalAt(p, f);
        if (cap) {
          ExpectNear(smooth, n);  // rims are not smooth
          continue;
        }
        // Each face's normal on its own side: inward for the flipped one.
        ExpectNear(smooth, cgmath::Dot(n, Radial(p)) > 0.0 ? Radial(p) : -Radial(p));
        EXPECT_EQ(*s.normals.NormalAt(p, s.faces[f]), smooth);
      }
    }
    EXPECT_EQ(sides, kSides);
  }
}

TEST(SmoothNormals, FlatWithoutSmoothEdgesAndSoftAloneJoinsNothing) {
  model::Model model = Cylinder(-1);
  Edit(model, [&](model::ModelOperation& op) {
    for (const model::Edge& e : model.RootContext().Edges()) ASSERT_TRUE(e.SetSoft(op, true));
  });
  const Solved s = Solve(model.RootContext());
  for (std::uint32_t f = 0; f < s.faces.size(); ++f) {
    for (const Point& p : s.render[f].positions) EXPECT_EQ(s.normals.NormalAt(p, f), s.render[f].normal);
  }
}

/// A square face with a square hole, and a wall hanging from the hole's y = 1 side, joined
/// to it by a smooth edge. `holeLikeOuter` winds the hole the same way as the outer loop.
model::Model Well(bool holeLikeOuter) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  ShellWriter w(b, b.RootContext());
  std::vector<Point> hole = {{1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}};
  if (holeLikeOuter) hole = ShellWriter::Reversed(hole);
  w.Polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {hole});
  w.Polygon({{1, 1, 0}, {3, 1, 0}, {3, 1, -1}, {1, 1, -1}});  // faces +y, into the well
  auto built = b.Finish();
  EXPECT_TRUE(built) << built.error().message;
  model::Model model = std::move(*built);
  Smooth(model, [](const model::Edge& e) { return e.Start().Position().y == 1 && e.End().Position().y == 1 &&
                                                  e.Start().Position().z == 0 && e.End().Position().z == 0; });
  return model;
}

TEST(SmoothNormals, HoleWindingsJoinAlike) {
  const Vector joined{0.0, std::sqrt(0.5), std::sqrt(0.5)};
  for (const bool likeOuter : {false, true}) {
    SCOPED_TRACE(likeOuter);
    const model::Model model = Well(likeOuter);
    const Solved s = Solve(model.RootContext());
    ASSERT_EQ(s.faces.size(), 2u);
    for (std::uint32_t f = 0; f < 2; ++f) {
      ExpectNear(s.normals.NormalAt({1, 1, 0}, f), joined);
      ExpectNear(s.normals.NormalAt({3, 1, 0}, f), joined);
      EXPECT_EQ(s.normals.NormalAt({1, 3, 0}, f), s.render[f].normal);
    }
  }
}

TEST(SmoothNormals, LookupByHandleInEitherAdditionOrder) {
  model::Model model = Cylinder(-1);
  Smooth(model, IsVertical);
  const Solved ascending = Solve(model.RootContext());
  const Solved descending = Solve(model.RootContext(), true);
  for (std::uint32_t f = 0; f < ascending.faces.size(); ++f) {
    for (const Point& p : ascending.render[f].positions) {
      const auto viaHandle = descending.normals.NormalAt(p, ascending.faces[f]);
      ASSERT_TRUE(viaHandle);
      EXPECT_EQ(*viaHandle, ascending.normals.NormalAt(p, f));
    }
  }
  // A face never added is an error value, not an exception.
  for (const Solved* s : {&ascending, &descending}) {
    const auto missing = s->normals.NormalAt({0, 0, 0}, model::Face(model.State(), model::EntityId(999999)));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "face has no smooth normals");
  }
}

}  // namespace
}  // namespace scene::testing
