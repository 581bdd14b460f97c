// Shared fixture of the solid tests: closed meshes placed as groups through real operations,
// the tool runner with its undo checks, and an independent ray-parity classifier and signed
// volume computed from the loops.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/MeshInput.h"
#include "model/Model.h"
#include "model/Occurrences.h"
#include "model/SolidBooleans.h"
#include "model/Solids.h"
#include "model/support/EditSupport.h"
#include "model/support/SolidMeshes.h"

namespace model::solid_testing {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;
using edit_testing::ExactDump;
using topology_testing::TopologyModel;

/// Adds the mesh's faces to `context` inside `operation`.
inline void AddMeshTo(ModelOperation& operation, Entities context, const Mesh& mesh) {
  std::vector<MeshPolygon> polygons;
  for (const auto& corners : mesh.polygons) polygons.push_back({corners, std::nullopt});
  const auto faces = context.AddMesh(operation, mesh.points, polygons, MeshOptions{});
  ASSERT_TRUE(faces.has_value()) << faces.error().message;
}

/// A new group in the root holding the mesh, placed by `placement`, in one committed
/// operation.
inline Group AddSolidGroup(TopologyModel& m, const Mesh& mesh,
                           const Transform& placement = Transform::Identity()) {
  auto operation = m.GetModel().BeginOperation("setup");
  EXPECT_TRUE(operation.has_value());
  auto group = m.Root().AddGroup(*operation);
  EXPECT_TRUE(group.has_value());
  AddMeshTo(*operation, group->Definition().Entities(), mesh);
  if (!(placement == Transform::Identity())) {
    EXPECT_TRUE(group->SetTransformation(*operation, placement).has_value());
  }
  EXPECT_TRUE(operation->Commit().has_value());
  return *group;
}

inline Transform Translation(const Vector& offset) {
  Transform t = Transform::Identity();
  t.translation = offset;
  return t;
}

/// The group's faces in root coordinates.
inline std::vector<std::vector<std::vector<Point>>> PlacedLoops(const Group& group) {
  std::vector<std::vector<std::vector<Point>>> faces;
  const Transform t = group.Transformation();
  for (const Face& face : group.Definition().Entities().Faces()) {
    faces.push_back(FaceLoopPoints(face, t));
  }
  return faces;
}

/// The signed volume the group's faces bound, from their loops in root coordinates:
/// positive when the fronts face outward.
inline double SignedGroupVolume(const Group& group) {
  double volume = 0.0;
  for (const auto& loops : PlacedLoops(group)) {
    const Vector origin = loops.front().front().AsVector();
    for (const auto& loop : loops) {
      Vector newell{0, 0, 0};
      for (std::size_t i = 0; i < loop.size(); ++i) {
        newell += cgmath::Cross(loop[i].AsVector(), loop[(i + 1) % loop.size()].AsVector());
      }
      volume += cgmath::Dot(origin, newell) / 6.0;
    }
  }
  return volume;
}

/// The test's own point classifier over a group's faces in root coordinates: ray parity
/// along a fixed skew direction with an even-odd test in each face's dominant projection,
/// and the distance to the nearest face.
class PlacedSolid {
 public:
  explicit PlacedSolid(const Group& group) {
    for (auto& loops : PlacedLoops(group)) {
      Vector newell{0, 0, 0};
      const auto& outer = loops.front();
      for (std::size_t i = 0; i < outer.size(); ++i) {
        newell += cgmath::Cross(outer[i].AsVector(), outer[(i + 1) % outer.size()].AsVector());
      }
      faces_.push_back({std::move(loops), newell / cgmath::Length(newell)});
    }
  }

  bool Inside(const Point& p) const {
    const Vector d{0.3162277660168379, 0.5477225575051661, 0.7745966692414834};
    int count = 0;
    for (const PlacedFace& face : faces_) {
      const double denom = cgmath::Dot(d, face.normal);
      if (std::abs(denom) < 1e-14) continue;
      const double t = cgmath::Dot(face.loops.front().front() - p, face.normal) / denom;
      if (t > 0.0 && InFace(face, p + t * d)) ++count;
    }
    return count % 2 == 1;
  }

  /// Distance to the nearest face: to its plane where the foot lies inside it, else to its
  /// nearest boundary segment.
  double Distance(const Point& p) const {
    double best = std::numeric_limits<double>::infinity();
    for (const PlacedFace& face : faces_) {
      const double along = cgmath::Dot(p - face.loops.front().front(), face.normal);
      if (std::abs(along) >= best) continue;
      if (InFace(face, p - along * face.normal)) {
        best = std::abs(along);
        continue;
      }
      for (const auto& loop : face.loops) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
          best = std::min(best, SegmentDistance(p, loop[i], loop[(i + 1) % loop.size()]));
        }
      }
    }
    return best;
  }

 private:
  struct PlacedFace {
    std::vector<std::vector<Point>> loops;
    Vector normal;
  };

  static bool InFace(const PlacedFace& face, const Point& q) {
    const Vector& n = face.normal;
    // Drop the coordinate along which the normal is largest.
    const int drop = std::abs(n.x) > std::abs(n.y) ? (std::abs(n.x) > std::abs(n.z) ? 0 : 2)
                                                   : (std::abs(n.y) > std::abs(n.z) ? 1 : 2);
    const auto project = [drop](const Point& p) {
      return drop == 0 ? std::pair{p.y, p.z} : drop == 1 ? std::pair{p.z, p.x} : std::pair{p.x, p.y};
    };
    const auto [qx, qy] = project(q);
    bool inside = false;
    for (const auto& loop : face.loops) {
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const auto [ax, ay] = project(loop[i]);
        const auto [bx, by] = project(loop[(i + 1) % loop.size()]);
        if ((ay > qy) != (by > qy) && qx < ax + (bx - ax) * (qy - ay) / (by - ay)) inside = !inside;
      }
    }
    return inside;
  }

  static double SegmentDistance(const Point& p, const Point& a, const Point& b) {
    const Vector ab = b - a;
    const double t = std::clamp(cgmath::Dot(p - a, ab) / cgmath::Dot(ab, ab), 0.0, 1.0);
    return cgmath::Distance(p, a + t * ab);
  }

  std::vector<PlacedFace> faces_;
};

/// Runs `tool` in one operation. On success: the validator and undo back to the exact dump
/// before (a result's orientation is ExpectSolid's: a cavity shell rightly faces inward).
/// On failure: nothing recorded and the dump unchanged.
template <typename Tool>
auto RunTool(TopologyModel& m, Tool&& tool) {
  detail::ModelState& state = m.State();
  const std::uint64_t tableBefore = state.EntityCount();
  const std::string before = ExactDump(state);
  const std::uint64_t undoCount = m.GetModel().GetUndoCount();
  auto operation = m.GetModel().BeginOperation("solid tool");
  EXPECT_TRUE(operation.has_value());
  auto result = tool(*operation);
  EXPECT_TRUE(operation->Commit().has_value());
  if (!result) {
    EXPECT_EQ(m.GetModel().GetUndoCount(), undoCount);
    EXPECT_EQ(ExactDump(state, tableBefore), before);
    return result;
  }
  topology_testing::ExpectValid(state);
  const std::uint64_t tableAfter = state.EntityCount();
  const std::string after = ExactDump(state);
  EXPECT_EQ(m.GetModel().GetUndoCount(), undoCount + 1);
  EXPECT_TRUE(m.GetModel().Undo().has_value());
  EXPECT_EQ(ExactDump(state, tableBefore), before);
  EXPECT_TRUE(m.GetModel().Redo().has_value());
  EXPECT_EQ(ExactDump(state, tableAfter), after);
  return result;
}

/// A result group: a closed solid whose signed volume is positive and equals `volume`.
inline void ExpectSolid(const Group& group, double volume, double tolerance = 1e-9) {
  ASSERT_TRUE(group.IsValid());
  EXPECT_TRUE(IsSolid(group.Definition().Entities()));
  const double signedVolume = SignedGroupVolume(group);
  EXPECT_GT(signedVolume, 0.0);
  EXPECT_NEAR(signedVolume, volume, tolerance * std::max(1.0, volume));
  const std::optional<double> measured = SolidVolume(group.Definition().Entities(), group.Transformation());
  ASSERT_TRUE(measured.has_value());
  EXPECT_NEAR(*measured, signedVolume, 1e-9 * std::max(1.0, volume));
}

}  // namespace model::solid_testing
