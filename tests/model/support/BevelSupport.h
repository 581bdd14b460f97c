// Shared fixtures of the bevel tests: boxes and prisms laid out as closed solids, edge and face
// handles by position, options of each profile, a planning run kept for inspection, and the
// volume and closedness of the one solid of the root context.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "model/Bevel.h"
#include "model/src/bevel/BevelPlanner.h"
#include "model/src/bevel/BevelRecords.h"
#include "model/support/EditSupport.h"

namespace model::bevel_testing {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;
using topology_testing::P;
using topology_testing::TopologyModel;

inline BevelOptions Fillet(double radius, int segments = 6) {
  BevelOptions options;
  options.profile = BevelProfile::Fillet;
  options.distance = radius;
  options.segments = segments;
  return options;
}

inline BevelOptions Chamfer(double distance) {
  BevelOptions options;
  options.profile = BevelProfile::Chamfer;
  options.distance = distance;
  options.segments = 1;
  return options;
}

inline BevelOptions AngledBevel(double distance, double angle, std::optional<double> second = std::nullopt) {
  BevelOptions options;
  options.profile = BevelProfile::Bevel;
  options.distance = distance;
  options.segments = 1;
  options.angle = angle;
  options.secondDistance = second;
  return options;
}

/// The unit cube [0, 1]³ with its faces outward, in the root context.
struct Cube {
  TopologyModel m;
  std::vector<EntityId> faces;  // bottom, top, y = 0, y = 1, x = 0, x = 1

  explicit Cube(const Point& lo = P(0, 0, 0), const Point& hi = P(1, 1, 1))
      : faces(edit_testing::AddBox(m, lo, hi)) {}

  Edge EdgeOf(const Point& a, const Point& b) { return Edge(m.GetModel().State(), m.EdgeAt(a, b)); }
  Face FaceOf(std::size_t index) { return Face(m.GetModel().State(), faces[index]); }
  std::vector<Edge> AllEdges() { return m.Root().Edges(); }
};

/// A right prism along x from 0 to `length` over the convex cross-section `section` (points
/// (y, z), counter-clockwise seen from +x), faces outward.
inline void AddPrism(TopologyModel& m, const std::vector<std::pair<double, double>>& section,
                     double length) {
  m.Setup([&] {
    std::vector<Point> near;
    std::vector<Point> far;
    for (const auto& [y, z] : section) {
      near.push_back(P(0, y, z));
      far.push_back(P(length, y, z));
    }
    std::vector<Point> nearLoop(near.rbegin(), near.rend());
    m.Face({nearLoop});
    m.Face({far});
    for (std::size_t i = 0; i < section.size(); ++i) {
      const std::size_t j = (i + 1) % section.size();
      m.Face({{near[i], near[j], far[j], far[i]}});
    }
  });
}

/// The faces of the root context's one solid: closed with opposite uses; its volume.
inline double SolidVolume(TopologyModel& m) {
  const std::vector<edit_testing::Shell> shells = edit_testing::ShellsOf(m.State(), 0);
  EXPECT_EQ(shells.size(), 1u);
  if (shells.empty()) return 0.0;
  EXPECT_TRUE(shells.front().closed);
  EXPECT_TRUE(shells.front().opposite);
  return edit_testing::SignedVolume(m.State(), shells.front().faces);
}

/// Runs the planner on a fresh planning state, which stays for inspection.
struct PlanningRun {
  detail::BevelPlanningState state;
  std::expected<detail::BevelPlanData, ModelError> plan = std::unexpected(MakeModelError("not run"));

  PlanningRun(TopologyModel& m, const BevelOptions& options, const std::vector<EntityId>& edges,
              const std::vector<EntityId>& referenceFaces = {},
              const Transform& measurement = Transform::Identity()) {
    state.model = m.GetModel().State();
    state.contextIndex = 0;
    state.measurement = measurement;
    state.options = options;
    plan = detail::PlanBevel(state, edges, referenceFaces);
  }

  const detail::BevelEdgePlan& EdgePlan(EntityId edge) const { return state.edgePlans.at(edge); }
  /// The section of `edge` at `vertex`.
  const detail::SampleLoop& Section(EntityId edge, EntityId vertex) const {
    const detail::BevelEdgePlan& plan = EdgePlan(edge);
    return plan.start == vertex ? plan.startSection : plan.endSection;
  }
  std::vector<const detail::BevelWorkFace*> Patches() const {
    std::vector<const detail::BevelWorkFace*> patches;
    for (const detail::BevelWorkFace& face : state.workFaces) {
      if (face.kind == detail::BevelWorkFaceKind::CornerPatch) patches.push_back(&face);
    }
    return patches;
  }
};

inline EntityId VertexAt(TopologyModel& m, const Point& p) {
  for (EntityId id : topology_testing::LiveIds(m.State(), detail::ContextList::Vertices)) {
    if (edit_testing::PositionOf(m.State(), id) == p) return id;
  }
  ADD_FAILURE() << "no vertex at the point";
  return EntityId::Invalid();
}

inline void ExpectNear(const Point& actual, const Point& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace model::bevel_testing
