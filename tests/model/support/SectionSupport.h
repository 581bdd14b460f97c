// Closed shells built through the model builder for the section tests: boxes, a box with a
// hole, a hollow box and a house, with shared vertices and edges; and measures of cut output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "cgmath/Point3.h"
#include "model/ModelBuilder.h"
#include "model/SectionCuts.h"

namespace model::section_testing {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;
using Ring = std::vector<Point>;

/// Faces of one context over shared vertices and edges (found by exact position).
class ShellWriter {
 public:
  ShellWriter(ModelBuilder& builder, Entities context) : builder_(builder), context_(std::move(context)) {}

  /// A face from its outer ring and holes, each ring counter-clockwise as seen from where
  /// it faces.
  Face Polygon(const Ring& outer, const std::vector<Ring>& holes = {}) {
    std::vector<Loop> loops{LoopOf(outer)};
    for (const Ring& hole : holes) loops.push_back(LoopOf(hole));
    return builder_.AddFace(context_, loops, std::nullopt, Visibility::Visible, std::nullopt);
  }

  /// The six faces of the box between `low` and `high`, facing out (or in, for a cavity).
  void Box(const Point& low, const Point& high, bool facingIn = false) {
    const double x0 = low.x, y0 = low.y, z0 = low.z, x1 = high.x, y1 = high.y, z1 = high.z;
    const std::vector<Ring> faces = {
        {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},  // bottom, facing -z
        {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},  // top
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},  // front, -y
        {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},  // back, +y
        {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},  // left, -x
        {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},  // right, +x
    };
    for (const Ring& ring : faces) Polygon(facingIn ? Reversed(ring) : ring);
  }

  static Ring Reversed(Ring ring) {
    std::reverse(ring.begin(), ring.end());
    return ring;
  }

 private:
  Vertex VertexAt(const Point& p) {
    const auto key = std::tuple{p.x, p.y, p.z};
    if (auto it = vertices_.find(key); it != vertices_.end()) return it->second;
    return vertices_.emplace(key, builder_.AddVertex(context_, p)).first->second;
  }

  EdgeUse UseBetween(const Vertex& a, const Vertex& b) {
    const auto forward = std::pair{a.Id(), b.Id()};
    if (auto it = edges_.find(forward); it != edges_.end()) return builder_.AddEdgeUse(context_, it->second, UseDirection::Forward);
    if (auto it = edges_.find(std::pair{b.Id(), a.Id()}); it != edges_.end()) {
      return builder_.AddEdgeUse(context_, it->second, UseDirection::Reversed);
    }
    const Edge edge = builder_.AddEdge(context_, a, b, std::nullopt, EdgeFlags{});
    edges_.emplace(forward, edge);
    return builder_.AddEdgeUse(context_, edge, UseDirection::Forward);
  }

  Loop LoopOf(const Ring& ring) {
    std::vector<EdgeUse> uses;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      uses.push_back(UseBetween(VertexAt(ring[i]), VertexAt(ring[(i + 1) % ring.size()])));
    }
    return builder_.AddLoop(context_, uses);
  }

  ModelBuilder& builder_;
  Entities context_;
  std::map<std::tuple<double, double, double>, Vertex> vertices_;
  std::map<std::pair<EntityId, EntityId>, Edge> edges_;
};

/// A closed house: plan 4 × 6 (x, y from the origin), 3 m walls, the roof ridge at 5 m over
/// x = 2 along y.
inline void House(ShellWriter& w) {
  w.Polygon({{0, 0, 0}, {0, 6, 0}, {4, 6, 0}, {4, 0, 0}});                 // floor
  w.Polygon({{0, 0, 0}, {4, 0, 0}, {4, 0, 3}, {2, 0, 5}, {0, 0, 3}});      // gable, -y
  w.Polygon({{0, 6, 0}, {0, 6, 3}, {2, 6, 5}, {4, 6, 3}, {4, 6, 0}});      // gable, +y
  w.Polygon({{0, 0, 0}, {0, 0, 3}, {0, 6, 3}, {0, 6, 0}});                 // wall, -x
  w.Polygon({{4, 0, 0}, {4, 6, 0}, {4, 6, 3}, {4, 0, 3}});                 // wall, +x
  w.Polygon({{0, 0, 3}, {2, 0, 5}, {2, 6, 5}, {0, 6, 3}});                 // roof, -x
  w.Polygon({{4, 0, 3}, {4, 6, 3}, {2, 6, 5}, {2, 0, 5}});                 // roof, +x
}

inline ModelBuilder NewBuilder() { return ModelBuilder(LengthUnit::Metres, 0, 0, 0, ContextReservation{}); }

inline Model Finish(ModelBuilder& builder) {
  auto model = builder.Finish();
  EXPECT_TRUE(model.has_value()) << model.error().message;
  return std::move(*model);
}

/// A section plane that is active.
inline SectionPlane ActivePlane(ModelBuilder& builder, const Entities& context, const Point& point,
                                const Vector& normal) {
  return builder.AddSectionPlane(context, cgmath::Plane3<double>{point, normal}, "Section", "S", SectionActivity::Active,
                                 Visibility::Visible);
}

/// Sum of the triangles' areas.
inline double TriangleArea(const std::vector<Point>& triangles) {
  double area = 0.0;
  for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
    area += cgmath::Length(cgmath::Cross(triangles[i + 1] - triangles[i], triangles[i + 2] - triangles[i])) / 2.0;
  }
  return area;
}

/// Sum of the segments' lengths.
inline double SegmentLength(const std::vector<Point>& segments) {
  double length = 0.0;
  for (std::size_t i = 0; i + 1 < segments.size(); i += 2) length += cgmath::Distance(segments[i], segments[i + 1]);
  return length;
}

inline std::vector<SectionCut> CutsOf(const Model& model, SectionFills fills = SectionFills::Included) {
  auto cuts = ComputeSectionCuts(model, fills);
  EXPECT_TRUE(cuts.has_value()) << cuts.error().message;
  return cuts ? std::move(*cuts) : std::vector<SectionCut>{};
}

}  // namespace model::section_testing
