// The point query over the element indexes: flat boxes, rotated occurrences, and a
// brute-force scan of random scenes.
#include "viewport/PointQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/QueryScene.h"
#include "viewport/support/BuiltScene.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;

using testing::AddEdge;
using testing::BuildScene;
using testing::Built;

// Radius 5 around the origin leaves ample room for a hit, so an empty answer shows there was
// nothing to find. A default-constructed index, which never went through BuildScene, must answer
// the same way.
TEST(PointQueryTest, AnEmptySceneFindsNothing) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const Built built = BuildScene(b);
  EXPECT_TRUE(QueryPoint(built.scene->edgeIndex, {{0, 0, 0}, 5}).empty());
  EXPECT_TRUE(QueryPoint(built.scene->faceIndex, {{0, 0, 0}, 5}).empty());
  EXPECT_TRUE(QueryPoint(ElementIndex{}, {{0, 0, 0}, 5}).empty());
}

// An edge along x and a face in z = 0 have flat boxes; radius 0 still finds them on them.
TEST(PointQueryTest, ARadiusOfZeroFindsFlatBoxesThePointLiesOn) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  AddEdge(b, b.RootContext(), {0, 5, 0}, {4, 5, 0});
  AddPolygonFace(b, b.RootContext(), Rectangle(0, 0, 2, 2, 0));
  const Built built = BuildScene(b);
  // Edges and faces are numbered separately, each in its own index, so the single edge and the
  // single face are both element 0.
  EXPECT_EQ(QueryPoint(built.scene->edgeIndex, {{2, 5, 0}, 0}), std::vector<std::uint64_t>{0});
  EXPECT_EQ(QueryPoint(built.scene->faceIndex, {{1, 1, 0}, 0}), std::vector<std::uint64_t>{0});
  // The face's box is about 2.83 across, so a relative slack of 1e-7, as in the scan below, is
  // about 2.8e-7. That is far less than the 1e-3 gap, while the radius of 2e-3 on the next line
  // bridges it.
  EXPECT_TRUE(QueryPoint(built.scene->faceIndex, {{1, 1, 1e-3}, 0}).empty());
  EXPECT_EQ(QueryPoint(built.scene->faceIndex, {{1, 1, 1e-3}, 2e-3}), std::vector<std::uint64_t>{0});
}

// An instance turned 45 degrees about z carries the local edge (0,0)–(2,1) to
// (0,0)–(0.71,2.12); a second edge far along widens the occurrence's box.
TEST(PointQueryTest, ARotatedOccurrenceIsTestedByItsWorldBoxes) {
  const cgmath::Affine3<double> turn = cgmath::Affine3<double>::Rotation({0, 0, 1}, std::numbers::pi / 4);
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::ComponentDefinition definition = b.AddDefinition("Bar", {});
  AddEdge(b, definition.Entities(), {0, 0, 0}, {2, 1, 0});
  // Its ends turn to about (2.47, 1.06) and (2.40, 1.13). The occurrence's box then reaches x =
  // 2.47, so the point (1.2, 1) below lies inside it and has to be turned down by the edge's own
  // box.
  AddEdge(b, definition.Entities(), {2.5, -1, 0}, {2.5, -0.9, 0});
  b.AddComponentInstance(b.RootContext(), "", definition, turn, std::nullopt, model::Visibility::Visible);
  const Built built = BuildScene(b);
  // (0.1, 2) turned back lies at y = 1.34, off the local box.
  EXPECT_EQ(QueryPoint(built.scene->edgeIndex, {{0.1, 2, 0}, 0}), std::vector<std::uint64_t>{0});
  // Inside the local box carried over conservatively (x up to 1.41), outside the box of the
  // turned ends (x up to 0.71).
  EXPECT_TRUE(TransformedBoxContainsPoint({turn, {{1.2, 1, 0}, 0}}, cgmath::BBox3<double>{{0, 0, 0}, {2, 1, 0}}));
  EXPECT_TRUE(QueryPoint(built.scene->edgeIndex, {{1.2, 1, 0}, 0}).empty());
}

// The expected ids come from testing every element of every occurrence directly, without the
// indexes. The fixed seed repeats the same scenes on a given standard library.
TEST(PointQueryTest, RandomScenesAgreeWithABruteForceScan) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(-3, 3);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::ComponentDefinition definition = b.AddDefinition("Piece", {});
    for (int i = 0; i < 12; ++i) {
      const P3 s{coordinate(random), coordinate(random), coordinate(random)};
      AddEdge(b, definition.Entities(), s, {s.x + unit(random), s.y + unit(random), s.z + unit(random)});
    }
    for (int i = 0; i < 4; ++i) {
      // x and y are drawn into variables because each is used for two sides of the rectangle.
      const double x = coordinate(random);
      const double y = coordinate(random);
      AddPolygonFace(b, definition.Entities(), Rectangle(x, y, x + 1, y + 0.5, coordinate(random)));
    }
    for (int i = 0; i < 5; ++i) {
      AddEdge(b, b.RootContext(), {coordinate(random), coordinate(random), 0}, {coordinate(random), 0, 1});
    }
    for (int i = 0; i < 4; ++i) {
      // The z part of 1 keeps the vector's length at 1 or more, so normalizing never meets a zero
      // vector.
      const cgmath::Vector3<double> axis = *cgmath::Normalized(cgmath::Vector3<double>{unit(random), unit(random), 1});
      cgmath::Affine3<double> placement = cgmath::Affine3<double>::Rotation(axis, 3 * unit(random));
      placement.translation = {coordinate(random), coordinate(random), coordinate(random)};
      b.AddComponentInstance(b.RootContext(), "", definition, placement, std::nullopt, model::Visibility::Visible);
    }
    const Built built = BuildScene(b);
    const QueryScene& scene = *built.scene;
    for (int q = 0; q < 60; ++q) {
      // Every third query has radius 0 to exercise the slack alone; the others range from 0 to
      // 0.8.
      const QuerySphere sphere{{coordinate(random), coordinate(random), coordinate(random)},
                               q % 3 == 0 ? 0.0 : 0.4 * (unit(random) + 1)};
      // The box grows by g on each axis, so this is not a true sphere test: at radius 0.4, a point
      // 0.3 beyond a corner on all three axes counts although it is 0.52 away. The slack and the
      // radius are not added; the larger one applies.
      const auto contains = [&](const cgmath::BBox3<double>& box) {
        const double g = std::max(1e-7 * std::max(cgmath::Length(box.max - box.min), 1.0), sphere.radius);
        const P3& c = sphere.centre;
        return c.x >= box.min.x - g && c.x <= box.max.x + g && c.y >= box.min.y - g && c.y <= box.max.y + g &&
               c.z >= box.min.z - g && c.z <= box.max.z + g;
      };
      std::vector<std::uint64_t> edges;
      std::vector<std::uint64_t> faces;
      for (std::size_t k = 0; k < scene.occurrences.size(); ++k) {
        const QueryOccurrence& o = scene.occurrences[k];
        for (std::size_t i = 0; i < o.geometry->edges.size(); ++i) {
          cgmath::BBox3<double> box;
          // The ends are transformed first and boxed afterwards. Boxing the local edge and turning
          // that box would give a looser box and extra hits, as the rotated case above shows.
          box.Extend(o.transform.ApplyPoint(o.geometry->edges[i].startPosition));
          box.Extend(o.transform.ApplyPoint(o.geometry->edges[i].endPosition));
          // The occurrence's first number plus the local position gives the scene-wide id: first
          // edge 12 and i = 3 give 15.
          if (contains(box)) edges.push_back(scene.occurrences.FirstEdge(k) + i);
        }
        for (std::size_t i = 0; i < o.geometry->faces.size(); ++i) {
          cgmath::BBox3<double> box;
          for (const auto& loop : o.geometry->faces[i].loops) {
            for (const P3& p : loop) box.Extend(o.transform.ApplyPoint(p));
          }
          if (contains(box)) faces.push_back(scene.occurrences.FirstFace(k) + i);
        }
      }
      // The vectors are compared element by element, so QueryPoint must return its ids in
      // ascending order and without duplicates.
      std::sort(edges.begin(), edges.end());
      std::sort(faces.begin(), faces.end());
      EXPECT_EQ(QueryPoint(scene.edgeIndex, sphere), edges);
      EXPECT_EQ(QueryPoint(scene.faceIndex, sphere), faces);
    }
  }
}

}  // namespace
}  // namespace viewport::detail
