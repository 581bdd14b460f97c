// Shared pieces of the scene tests: faces built from 2D rings placed in 3D, edits run in one
// model operation, and render scene builds checked for the invariants every scene keeps.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/SectionSupport.h"
#include "render/RenderScene.h"
#include "scene/RenderSceneBuilder.h"

namespace scene::testing {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;
using Ring2 = std::vector<cgmath::Point2<double>>;
using model::section_testing::ShellWriter;

inline std::string SourceDir() {
  const char* dir = std::getenv("PLENORA_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

inline std::vector<Point> Placed(const Ring2& ring, const Transform& placement) {
  std::vector<Point> points;
  for (const auto& p : ring) points.push_back(placement.ApplyPoint({p.x, p.y, 0.0}));
  return points;
}

/// A regular n-gon of radius r about (cx, cy), counter-clockwise.
inline Ring2 RegularPolygon(int n, double r, double cx = 0.0, double cy = 0.0) {
  Ring2 ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n;
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return ring;
}

inline Transform Move(double x, double y = 0.0, double z = 0.0) { return Transform::Translation({x, y, z}); }

/// Runs `edit` inside one operation and commits it; returns the change set.
inline model::ModelChangeSet Edit(model::Model& model, const std::function<void(model::ModelOperation&)>& edit) {
  auto op = model.BeginOperation("edit");
  EXPECT_TRUE(op.has_value());
  edit(*op);
  auto changes = op->Commit();
  EXPECT_TRUE(changes.has_value()) << changes.error().message;
  return std::move(*changes);
}

/// The invariants of every built scene.
inline void ExpectSceneInvariants(const drawing::RenderScene& scene) {
  ASSERT_EQ(scene.meshKeys.size(), scene.meshes.size());
  ASSERT_FALSE(scene.meshKeys.empty());
  EXPECT_EQ(scene.meshKeys.front(), 0u);
  EXPECT_EQ(std::set<std::uint64_t>(scene.meshKeys.begin(), scene.meshKeys.end()).size(), scene.meshKeys.size());
  EXPECT_EQ(scene.meshCount, scene.meshes.size());
  EXPECT_EQ(scene.instanceCount, scene.instances.size());
  std::uint64_t uniqueTriangles = 0;
  std::uint64_t uniqueEdges = 0;
  for (const auto& mesh : scene.meshes) {
    ASSERT_NE(mesh, nullptr);
    uniqueTriangles += mesh->triangleCount;
    uniqueEdges += mesh->edgeCount;
  }
  EXPECT_EQ(scene.uniqueTriangleCount, uniqueTriangles);
  EXPECT_EQ(scene.uniqueEdgeCount, uniqueEdges);
  std::uint64_t drawnTriangles = 0;
  std::uint64_t drawnEdges = 0;
  for (const auto& instance : scene.instances) {
    ASSERT_LT(instance.meshIndex, scene.meshes.size());
    const auto& mesh = *scene.meshes[instance.meshIndex];
    EXPECT_TRUE(mesh.HasDrawables());
    drawnTriangles += mesh.triangleCount;
    drawnEdges += mesh.edgeCount;
  }
  EXPECT_EQ(scene.drawnTriangleCount, drawnTriangles);
  EXPECT_EQ(scene.drawnEdgeCount, drawnEdges);
}

/// A built scene, checked for the invariants; an empty scene after a failed build.
inline drawing::RenderScene Build(const model::Model& model, const drawing::RenderScene* previous = nullptr,
                                  const model::ModelChangeSet* changes = nullptr,
                                  const drawing::PreparedMeshes* prepared = nullptr) {
  auto scene = BuildRenderScene(model, previous, changes, prepared);
  EXPECT_TRUE(scene) << scene.error().message;
  if (!scene) return {};
  ExpectSceneInvariants(*scene);
  return std::move(*scene);
}

}  // namespace scene::testing
